// Building render command lists in tests: parameters of each kind and commands.
#pragma once

#include "render/TaRenderCmds.h"

#include <string>
#include <utility>
#include <vector>

using TaPairs = std::vector<std::pair<std::string, std::string>>;

// Only name, kind and integer are set; every other field keeps what a default-built
// STaRenderCommandParam holds, as in stringParam below, which sets text instead.
inline STaRenderCommandParam intParam(const char* name, int value)
{
    STaRenderCommandParam p;
    p.name = name;
    p.kind = ETARENDERPARAM_INT;
    p.integer = value;
    return p;
}

inline STaRenderCommandParam stringParam(const char* name, const char* value)
{
    STaRenderCommandParam p;
    p.name = name;
    p.kind = ETARENDERPARAM_STRING;
    p.text = value;
    return p;
}

// Inputs, outputs and parameters are taken by value and moved in, so braced lists and temporaries
// can be passed straight in; parameters defaults to none.
inline STaRenderCommand command(const char* name, const char* type, TaPairs inputs, TaPairs outputs,
                                std::vector<STaRenderCommandParam> parameters = {})
{
    STaRenderCommand c;
    c.name = name;
    c.type = type;
    c.inputs = std::move(inputs);
    c.outputs = std::move(outputs);
    c.parameters = std::move(parameters);
    return c;
}
