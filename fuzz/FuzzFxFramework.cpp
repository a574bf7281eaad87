// Fuzz target: effect-framework files, through the HLSL pre-pass the translator runs on every
// source and through the .fx loader (whole model walked).
#include "driver/TaHlslSource.h"
#include "effects/TaEffectDefFx.h"
#include "fuzz/FuzzFxCommon.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::string prepared = taPrepareHlsl(text, "fuzz.fx", error);
    // The pre-pass keeps every line where it was.
    if (error.empty() && std::count(prepared.begin(), prepared.end(), '\n') != std::count(text.begin(), text.end(), '\n') &&
        text.compare(0, 3, "\xEF\xBB\xBF") != 0)
        __builtin_trap();
    taHlslPlatformMacros(text);
    CTaEffectDefLoaderFx loader;
    fuzzEffectLoader(loader, "fuzz.fx", data, size, true);
    return 0;
}
