// The command kinds of render command lists, their texture references and "Create Texture".
#include "render/TaRenderCmds.h"

#include "core/TaLog.h"
#include "driver/TaVideoDriverExt.h"
#include "effects/TaEffect.h"
#include "render/TaPostAntialias.h"
#include "render/TaPostChain.h"
#include "render/TaPostDof.h"
#include "render/TaPostEffect.h"
#include "render/TaPostGlow.h"
#include "render/TaRenderLightPass.h"
#include "render/TaRenderLightVolumetric.h"
#include "render/TaRenderServices.h"
#include "render/TaRendererCtxAdv.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

using namespace irr;

// --- The list ---------------------------------------------------------------------------------------

const STaRenderCommandParam* STaRenderCommand::find(const char* name, ETaRenderParamKind kind) const
{
    // A linear search in which the first parameter matching both kind and name wins. A name stored
    // under another kind is not found, so getInt on a float parameter returns the fallback.
    for (const STaRenderCommandParam& p : parameters)
        if (p.kind == kind && p.name == name)
            return &p;
    return nullptr;
}

// The fallback also serves as a marker for a missing value. For example, getInt("RenderList", -1)
// returns -1 when the parameter is absent.
int STaRenderCommand::getInt(const char* name, int fallback) const
{
    const STaRenderCommandParam* p = find(name, ETARENDERPARAM_INT);
    return p ? p->integer : fallback;
}

float STaRenderCommand::getFloat(const char* name, float fallback) const
{
    const STaRenderCommandParam* p = find(name, ETARENDERPARAM_FLOAT);
    return p ? p->number : fallback;
}

std::string STaRenderCommand::getString(const char* name, const std::string& fallback) const
{
    const STaRenderCommandParam* p = find(name, ETARENDERPARAM_STRING);
    return p ? p->text : fallback;
}

CTaEffect* STaRenderCommand::getEffect(const char* name) const
{
    const STaRenderCommandParam* p = find(name, ETARENDERPARAM_EFFECT);
    return p ? p->effect : nullptr;
}

// --- Texture references ---------------------------------------------------------------------------

video::ITexture* STaTextureSlot::get(const STaRenderCmdExecCtx& ctx) const
{
    // A display slot yields ctx.finalTarget, which may be null; a null there means the back
    // buffer, as outputIsBackBuffer reads it.
    if (display)
        return ctx.finalTarget;
    // A flip-flop index that is out of range, or a context with no flip-flop list, falls through
    // to the slot's own texture.
    if (flipFlop >= 0 && ctx.flipFlops && flipFlop < int(ctx.flipFlops->size()))
        return (*ctx.flipFlops)[size_t(flipFlop)].get();
    return texture;
}

namespace {

// Does the same bounds checks as STaTextureSlot::get, but returns the pair itself so that callers
// can toggle it.
STaFlipFlop* pairOf(const STaRenderCmdExecCtx& ctx, const STaTextureSlot& slot)
{
    if (slot.flipFlop < 0 || !ctx.flipFlops || slot.flipFlop >= int(ctx.flipFlops->size()))
        return nullptr;
    return &(*ctx.flipFlops)[size_t(slot.flipFlop)];
}

// The number after `prefix` in `name` ("Color%d", "s%d"), or -1 when it does not read so.
int numbered(const std::string& name, const char* prefix)
{
    // Builds a format such as "Color%d" from the prefix, so that "Color3" reads as 3 and "Color"
    // or "Colorx" read as -1.
    char format[16];
    snprintf(format, sizeof format, "%s%%d", prefix);
    int n = -1;
    if (sscanf(name.c_str(), format, &n) != 1)
        return -1;
    return n;
}

} // namespace

bool CTaRenderCmd::resolve(const STaRenderCmdCreateCtx& ctx, const std::pair<std::string, std::string>& pair,
                           bool output, STaTextureSlot& slot) const
{
    // The slot is reset first so that nothing from an earlier use remains. The name and value are
    // kept for lookups and messages.
    slot = STaTextureSlot();
    slot.name = pair.first;
    slot.value = pair.second;
    const char* kind = output ? "output" : "input";
    // "Display" is special only as an output. As an input it falls through to an ordinary texture
    // lookup under that name.
    if (output && pair.second == "Display") {
        slot.display = true;
        return true;
    }
    // "[]" marks a flip-flop pair. For example, "HalfScreen[]" has the base "HalfScreen" and the
    // textures "HalfScreen[0]" and "HalfScreen[1]".
    const size_t brackets = pair.second.find("[]");
    if (brackets != std::string::npos) {
        const std::string base = pair.second.substr(0, brackets);
        // A pair already registered under the same base is reused. Every command naming it then
        // shares one entry and one toggle state.
        if (ctx.flipFlops)
            for (size_t i = 0; i < ctx.flipFlops->size(); ++i)
                if ((*ctx.flipFlops)[i].baseName == base) {
                    slot.flipFlop = int(i);
                    return true;
                }
        video::ITexture* first = ctx.driver ? ctx.driver->findTexture((base + "[0]").c_str()) : nullptr;
        video::ITexture* second = ctx.driver ? ctx.driver->findTexture((base + "[1]").c_str()) : nullptr;
        // A new pair needs both textures to exist and a list to append to. Otherwise the slot
        // fails and so does the parse of the command.
        if (!first || !second || !ctx.flipFlops) {
            taPrint(ETALOG_ERROR, "Failed to find flip flop textures '%s' for %s '%s' of command '%s' ",
                    pair.second.c_str(), kind, pair.first.c_str(), m_name.c_str());
            return false;
        }
        STaFlipFlop entry;
        entry.baseName = base;
        entry.textures[0] = first;
        entry.textures[1] = second;
        ctx.flipFlops->push_back(entry);
        // The new pair is the last entry of the list, so its index is size - 1.
        slot.flipFlop = int(ctx.flipFlops->size()) - 1;
        return true;
    }
    // A plain name is looked up among the driver's textures. With no driver, the lookup fails like
    // a missing texture.
    slot.texture = ctx.driver ? ctx.driver->findTexture(pair.second.c_str()) : nullptr;
    if (!slot.texture) {
        taPrint(ETALOG_ERROR, "failed find texture '%s' for %s '%s' of command '%s' ", pair.second.c_str(), kind,
                pair.first.c_str(), m_name.c_str());
        return false;
    }
    return true;
}

bool CTaRenderCmd::firstInput(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command,
                              STaTextureSlot& slot) const
{
    // Only the first input is used. An empty input list makes the parse fail.
    if (command.inputs.empty()) {
        taPrint(ETALOG_ERROR, "Missing input for command '%s' ", m_name.c_str());
        return false;
    }
    return resolve(ctx, command.inputs[0], false, slot);
}

bool CTaRenderCmd::firstOutput(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command,
                               STaTextureSlot& slot) const
{
    // Only the first output is used, and it may be "Display". An empty output list makes the parse
    // fail.
    if (command.outputs.empty()) {
        taPrint(ETALOG_ERROR, "Missing output for command '%s' ", m_name.c_str());
        return false;
    }
    return resolve(ctx, command.outputs[0], true, slot);
}

bool CTaRenderCmd::colourOutputs(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command,
                                 std::vector<std::pair<int, STaTextureSlot>>& slots) const
{
    // Every output must be named ColorN, with N from 0 to TA_RENDER_CMD_COLOURS - 1. One bad name
    // or one unresolved texture fails the whole parse.
    for (const auto& pair : command.outputs) {
        const int n = numbered(pair.first, "Color");
        if (n < 0 || n >= TA_RENDER_CMD_COLOURS) {
            taPrint(ETALOG_ERROR, "Invalid name of output '%s' of command '%s' ", pair.first.c_str(), m_name.c_str());
            return false;
        }
        STaTextureSlot slot;
        if (!resolve(ctx, pair, true, slot))
            return false;
        slots.emplace_back(n, slot);
    }
    return true;
}

bool CTaRenderCmd::parse(const STaRenderCmdCreateCtx&, const STaRenderCommand& command)
{
    // Records only the name, the type and DisabledWhenBaking, and always succeeds. Each derived
    // parse calls it first.
    m_name = command.name;
    m_type = command.type;
    m_disabledWhenBaking = command.getInt("DisabledWhenBaking", 0) != 0;
    return true;
}

void CTaRenderCmd::bindColourOutputs(const STaRenderCmdExecCtx& ctx,
                                     const std::vector<std::pair<int, STaTextureSlot>>& slots)
{
    // The targets start as null, so gaps stay null. For example, outputs Color0 and Color2 bind
    // targets[1] as null with a count of 3.
    video::ITexture* targets[TA_RENDER_CMD_COLOURS] = {};
    int count = 0;
    for (const auto& slot : slots) {
        targets[slot.first] = slot.second.get(ctx);
        count = std::max(count, slot.first + 1);
    }
    ctx.services->setRenderTargets(targets, count);
}

void CTaRenderCmd::bindTarget(const STaRenderCmdExecCtx& ctx, video::ITexture* output, bool clearColour,
                              bool clearDepth, video::SColor colour)
{
    // Any cube-face target is unbound first, so that the 2D target set next takes effect.
    if (ctx.driverExt)
        ctx.driverExt->setCubeFaceRenderTarget(nullptr, 0);
    // A null output means the back buffer. The same call also clears, as asked.
    if (output)
        ctx.driver->setRenderTarget(output, clearColour, clearDepth, colour);
    else
        ctx.driver->setRenderTarget(video::ERT_FRAME_BUFFER, clearColour, clearDepth, colour);
}

void CTaRenderCmd::passThrough(const STaRenderCmdExecCtx& ctx, const STaTextureSlot& input, const STaTextureSlot& output)
{
    // Input and output in the same flip-flop pair are already the same current buffer, so there is
    // nothing to copy.
    if (output.samePair(input))
        return;
    // The source texture is read before the target is bound, and it is then copied onto that
    // target.
    video::ITexture* source = input.get(ctx);
    bindTarget(ctx, output.get(ctx));
    ctx.services->copyTexture(source);
}

void CTaRenderCmd::flipForOutput(const STaRenderCmdExecCtx& ctx, const STaTextureSlot& input, const STaTextureSlot& output)
{
    // The pair moves to its other buffer only when the output shares the input's pair. Callers
    // read the input texture before this call, so they read the old buffer and write the new one.
    if (STaFlipFlop* pair = output.samePair(input) ? pairOf(ctx, output) : nullptr)
        pair->toggle();
}

namespace {

// A one-effect stage from `input` into `output`, the back buffer included.
void drawStage(const STaRenderCmdExecCtx& ctx, CTaPostEffect* stage, video::ITexture* output, video::ITexture* input)
{
    if (!stage)
        return;
    // With a null output the stage cannot use its own run. It draws its effect as a quad onto the
    // frame buffer, with the input as its one texture.
    if (output) {
        stage->run(output, input);
    } else {
        ctx.driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
        ctx.services->drawEffectQuad(stage->effect(), 0, 0, &input, 1);
    }
}

bool glowActive(const STaRenderSettings& settings)
{
    // Glow counts as active only when it is enabled and its intensity is non-zero. DownSample,
    // Glow and PostProc all test this.
    return settings.glowEnabled && settings.glowIntensity != 0;
}

const STaRenderSettings& settingsOf(const STaRenderCmdExecCtx& ctx)
{
    // With no renderer context, a default-constructed settings object stands in, so callers always
    // get a reference.
    static const STaRenderSettings none;
    return ctx.context ? *ctx.context->getRenderSettings() : none;
}

// --- Clear ---
class CTaRenderCmd_Clear : public CTaRenderCmd
{
public:
    bool parse(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command) override
    {
        CTaRenderCmd::parse(ctx, command);
        if (!firstOutput(ctx, command, m_output))
            return false;
        // Switches absent from a command are off, the colour black.
        m_clearTarget = command.getInt("ClearTarget", 0) != 0;
        m_clearDepth = command.getInt("ClearZBuffer", 0) != 0;
        m_useBackground = command.getInt("UseBgColor", 0) != 0;
        if (const STaRenderCommandParam* c = command.find("ClearColor", ETARENDERPARAM_VECTOR3)) {
            // Each channel is clamped to 0..1, scaled to 255 and rounded. For example, 0.5 gives
            // 127.5 + 0.5, which truncates to 128.
            const auto channel = [](float v) { return u32(core::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
            m_colour = video::SColor(255, channel(c->vector[0]), channel(c->vector[1]), channel(c->vector[2]));
        }
        return true;
    }
    void execute(const STaRenderCmdExecCtx& ctx) override
    {
        video::SColor colour = m_colour;
        // The background colour replaces ClearColor only when there is a context to read it from.
        if (m_useBackground && ctx.context) {
            // Opaque: the picture's alpha is 1 - glow, and a cleared picture does not glow.
            colour = video::SColor(ctx.context->getFrameOptions()->backgroundColour);
            colour.setAlpha(255);
        }
        // bindTarget both selects the target and performs the clears that were asked for.
        bindTarget(ctx, m_output.get(ctx), m_clearTarget, m_clearDepth, colour);
    }

private:
    STaTextureSlot m_output;
    bool m_clearTarget = false, m_clearDepth = false, m_useBackground = false;
    video::SColor m_colour = video::SColor(255, 0, 0, 0);
};

// --- Render Objects ---
class CTaRenderCmd_RenderObjects : public CTaRenderCmd
{
public:
    bool parse(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command) override
    {
        CTaRenderCmd::parse(ctx, command);
        if (!colourOutputs(ctx, command, m_outputs))
            return false;
        static const ETaRenderNodeList lists[] = {ETARNL_VISIBLE, ETARNL_SOLID, ETARNL_TRANSPARENT,
                                                  ETARNL_TRANSPARENT_EFFECT, ETARNL_SHADOW_CASTERS};
        // RenderList 0 to 4 picks the list in the order shown. Any other value, including an
        // absent parameter read as -1, fails the parse.
        const int list = command.getInt("RenderList", -1);
        if (list < 0 || list > 4) {
            taPrint(ETALOG_ERROR, "Missing node list of command '%s' ", m_name.c_str());
            return false;
        }
        m_list = lists[list];
        static const scene::E_SCENE_NODE_RENDER_PASS passes[] = {scene::ESNRP_SOLID, scene::ESNRP_TRANSPARENT,
                                                                 scene::ESNRP_TRANSPARENT_EFFECT};
        const int pass = command.getInt("RenderPass", 0);
        // A RenderPass outside 0 to 2 falls back to the solid pass without a message.
        m_pass = pass >= 0 && pass <= 2 ? passes[pass] : scene::ESNRP_SOLID;
        m_technique = command.getString("Technique", "");
        // "Default" in any letter case means no technique, the same as an empty string.
        if (strcasecmp(m_technique.c_str(), "Default") == 0)
            m_technique.clear();
        m_hideSet = u32(command.getInt("HideSet", 0));
        m_showSet = u32(command.getInt("ShowSet", 0));

        video::SMaterial& m = m_override.Material;
        m_override.EnableFlags = 0;
        m_override.EnablePasses = 0;
        // A value of 0 or an absent parameter leaves that material state alone. For example,
        // ZBuffer 3 stores comparison 2, while 8 or -1 store ECFN_ALWAYS.
        if (const int z = command.getInt("ZBuffer", 0)) {
            m.ZBuffer = z >= 1 && z <= 7 ? u8(z - 1) : u8(video::ECFN_ALWAYS); // 1 never ... 7 greater
            m_override.EnableFlags |= video::EMF_ZBUFFER;
        }
        if (const int w = command.getInt("ZWrite", 0)) {
            // Only 1 turns the state on. Any other non-zero value, such as 2, turns it off and
            // still overrides it.
            m.ZWriteEnable = w == 1;
            m_override.EnableFlags |= video::EMF_ZWRITE_ENABLE;
        }
        if (const int b = command.getInt("BackFaceCulling", 0)) {
            m.BackfaceCulling = b == 1;
            m_override.EnableFlags |= video::EMF_BACK_FACE_CULLING;
        }
        if (const int f = command.getInt("FrontFaceCulling", 0)) {
            m.FrontfaceCulling = f == 1;
            m_override.EnableFlags |= video::EMF_FRONT_FACE_CULLING;
        }
        // The override is passed to rendering only when at least one of the four flags was set.
        m_override.Enabled = m_override.EnableFlags != 0;
        return true;
    }
    void execute(const STaRenderCmdExecCtx& ctx) override
    {
        const core::array<scene::ISceneNode*>* nodes = ctx.lists[m_list];
        // The targets are bound even when the node list is missing, so the command still switches
        // render targets.
        bindColourOutputs(ctx, m_outputs);
        if (!nodes)
            return;
        int drawn = 0;
        // The drawn count renderNodes reports is not kept.
        ctx.services->renderNodes(*nodes, m_pass, m_technique.c_str(), m_override.Enabled ? &m_override : nullptr,
                                  m_hideSet, m_showSet, drawn);
    }

    // For tests: what the parameters chose.
    const video::SOverrideMaterial& overrideMaterial() const { return m_override; }
    scene::E_SCENE_NODE_RENDER_PASS pass() const { return m_pass; }

private:
    std::vector<std::pair<int, STaTextureSlot>> m_outputs;
    ETaRenderNodeList m_list = ETARNL_VISIBLE;
    scene::E_SCENE_NODE_RENDER_PASS m_pass = scene::ESNRP_SOLID;
    std::string m_technique;
    u32 m_hideSet = 0, m_showSet = 0;
    video::SOverrideMaterial m_override;
};

// --- Shader ---
class CTaRenderCmd_Shader : public CTaRenderCmd
{
public:
    ~CTaRenderCmd_Shader() override
    {
        if (m_effect)
            m_effect->drop();
    }
    bool parse(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command) override
    {
        CTaRenderCmd::parse(ctx, command);
        // Samplers past what the driver binds are refused one by one: the rest of the pass still
        // draws (before, s8 and up were written past the material's eight layers).
        const int samplers = ctx.driverExt ? int(ctx.driverExt->maxPixelSamplers()) : TA_RENDER_CMD_SAMPLERS;
        for (const auto& pair : command.inputs) {
            const int n = numbered(pair.first, "s");
            // A name that is not sN with N below TA_RENDER_CMD_SAMPLERS fails the whole parse. An
            // input is resolved before the driver limit is checked, so a missing texture fails
            // even when its sampler would be skipped.
            if (n < 0 || n >= TA_RENDER_CMD_SAMPLERS) {
                taPrint(ETALOG_ERROR, "Invalid name of input '%s' of command '%s' ", pair.first.c_str(), m_name.c_str());
                return false;
            }
            STaTextureSlot slot;
            if (!resolve(ctx, pair, false, slot))
                return false;
            if (n >= samplers) {
                taPrint(ETALOG_WARN,
                        "Input '%s' of command '%s' is left out: the driver binds samplers s0 to s%d only",
                        pair.first.c_str(), m_name.c_str(), samplers - 1);
                continue;
            }
            m_inputs.emplace_back(n, slot);
        }
        if (!colourOutputs(ctx, command, m_outputs))
            return false;
        // The effect is grabbed here and dropped in the destructor, so the command keeps its own
        // reference.
        m_effect = command.getEffect("Shader");
        if (m_effect)
            m_effect->grab();
        m_useStartEnd = command.getInt("UseStartEnd", 0) != 0;
        m_start = command.getFloat("StartTime", 0);
        m_end = command.getFloat("EndTime", 0);
        return true;
    }
    void execute(const STaRenderCmdExecCtx& ctx) override
    {
        // The checks run in order: baking, the time window, then the effect. Any of them skips the
        // draw entirely.
        if (m_disabledWhenBaking && settingsOf(ctx).baking)
            return;
        if (m_useStartEnd) {
            // The window is half-open, in seconds of scene time. For example, StartTime 1 and
            // EndTime 2 draw at t = 1.0 but not at 2.0, and an EndTime at or before StartTime
            // never draws.
            const float t = float(ctx.sceneTimeMs) / 1000.0f;
            if (!(m_start <= t && t < m_end))
                return;
        }
        if (!m_effect)
            return;
        // Inputs are placed at their sampler numbers. For example, s0 and s3 give a count of 4,
        // with samplers 1 and 2 null.
        video::ITexture* inputs[TA_RENDER_CMD_SAMPLERS] = {};
        int inputCount = 0;
        // Input textures are read before any toggle, so they name the buffers being read.
        for (const auto& in : m_inputs) {
            inputs[in.first] = in.second.get(ctx);
            inputCount = std::max(inputCount, in.first + 1);
        }
        // An output that is also read moves to the pair's other buffer, once for every input
        // that reads it (two readers: back to the buffer they read).
        for (const auto& out : m_outputs)
            if (STaFlipFlop* pair = pairOf(ctx, out.second))
                for (const auto& in : m_inputs)
                    if (in.second.samePair(out.second))
                        pair->toggle();
        // Outputs are bound after the toggles, so a shared pair is written through its other
        // buffer.
        bindColourOutputs(ctx, m_outputs);
        ctx.services->drawEffectQuad(m_effect, 0, 0, inputs, inputCount);
    }

private:
    std::vector<std::pair<int, STaTextureSlot>> m_inputs, m_outputs;
    CTaEffect* m_effect = nullptr;
    bool m_useStartEnd = false;
    float m_start = 0, m_end = 0;
};

// --- Gamma, DownSample and Glow: first input into first output ---
class CTaRenderCmd_OneToOne : public CTaRenderCmd
{
public:
    bool parse(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command) override
    {
        CTaRenderCmd::parse(ctx, command);
        if (!firstInput(ctx, command, m_input) || !firstOutput(ctx, command, m_output))
            return false;
        // When 0 always runs the stage. A non-zero value ties the stage to the render settings.
        m_when = command.getInt("When", 0);
        return true;
    }

protected:
    STaTextureSlot m_input, m_output;
    int m_when = 0;
};

class CTaRenderCmd_Gamma : public CTaRenderCmd_OneToOne
{
public:
    void execute(const STaRenderCmdExecCtx& ctx) override
    {
        // With gamma correction off, the input is copied to the output instead of being skipped,
        // so later commands still find the image there.
        if (m_when != 0 && !settingsOf(ctx).gammaCorrect) {
            passThrough(ctx, m_input, m_output);
            return;
        }
        // The input is read before the flip, so the stage reads the old buffer and writes the new
        // one.
        video::ITexture* input = m_input.get(ctx);
        flipForOutput(ctx, m_input, m_output);
        drawStage(ctx, ctx.context ? ctx.context->gamma() : nullptr, m_output.get(ctx), input);
    }
};

class CTaRenderCmd_DownSample : public CTaRenderCmd_OneToOne
{
public:
    void execute(const STaRenderCmdExecCtx& ctx) override
    {
        // Unlike Gamma, an inactive DownSample does nothing, and its output keeps whatever it
        // held.
        if (m_when != 0 && !glowActive(settingsOf(ctx)))
            return;
        video::ITexture* input = m_input.get(ctx);
        flipForOutput(ctx, m_input, m_output);
        drawStage(ctx, ctx.context ? ctx.context->downSample() : nullptr, m_output.get(ctx), input);
    }
};

class CTaRenderCmd_Glow : public CTaRenderCmd_OneToOne
{
public:
    bool parse(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command) override
    {
        if (!CTaRenderCmd_OneToOne::parse(ctx, command))
            return false;
        // Intensity defaults to 1 and Radius to 16. These are used only when When is 0.
        m_intensity = command.getFloat("Intensity", 1.0f);
        m_radius = command.getFloat("Radius", 16.0f);
        return true;
    }
    void execute(const STaRenderCmdExecCtx& ctx) override
    {
        const STaRenderSettings& settings = settingsOf(ctx);
        if (m_when != 0 && !glowActive(settings))
            return;
        video::ITexture* input = m_input.get(ctx);
        flipForOutput(ctx, m_input, m_output);
        video::ITexture* output = m_output.get(ctx);
        if (!ctx.context || !ctx.context->glow() || !output)
            return; // the glow is added onto a texture; the back buffer cannot be read
        // With When set, the radius, intensity and streaks come from the render settings.
        // Otherwise the command's own values are used, without streaks.
        if (m_when != 0)
            ctx.context->glow()->run(output, input, settings.glowRadius, settings.glowIntensity, settings.glowStreaks,
                                     ctx.context->getStreakParameters());
        else
            ctx.context->glow()->run(output, input, m_radius, m_intensity, false, ctx.context->getStreakParameters());
    }

private:
    float m_intensity = 1.0f, m_radius = 16.0f;
};

// --- Depth of Field, Antialias and Post Processing: named inputs ---
class CTaRenderCmd_Named : public CTaRenderCmd
{
public:
    bool parse(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command) override
    {
        CTaRenderCmd::parse(ctx, command);
        // Every input is resolved, and a failure fails the parse. Only Source, Depth, Work and
        // History are kept; any other name is resolved and then ignored.
        for (const auto& pair : command.inputs) {
            STaTextureSlot slot;
            if (!resolve(ctx, pair, false, slot))
                return false;
            if (pair.first == "Source")
                m_source = slot, m_hasSource = true;
            else if (pair.first == "Depth")
                m_depth = slot;
            else if (pair.first == "Work")
                m_work = slot;
            else if (pair.first == "History")
                m_history = slot;
        }
        return firstOutput(ctx, command, m_output);
    }

protected:
    // A display output with no final target means drawing onto the back buffer itself.
    bool outputIsBackBuffer(const STaRenderCmdExecCtx& ctx) const { return m_output.display && !ctx.finalTarget; }

    STaTextureSlot m_source, m_depth, m_work, m_history, m_output;
    bool m_hasSource = false;
};

class CTaRenderCmd_DepthOfField : public CTaRenderCmd_Named
{
public:
    void execute(const STaRenderCmdExecCtx& ctx) override
    {
        const STaRenderSettings& settings = settingsOf(ctx);
        // With depth of field disabled, or no stage to run, the source is copied through to the
        // output.
        if (!settings.dofEnabled || !ctx.context || !ctx.context->depthOfField()) {
            passThrough(ctx, m_source, m_output);
            return;
        }
        video::ITexture* source = m_source.get(ctx);
        flipForOutput(ctx, m_source, m_output);
        video::ITexture* output = m_output.get(ctx);
        video::ITexture* depth = m_depth.get(ctx);
        video::ITexture* work = m_work.get(ctx);
        if (!output || !source || !depth || !work)
            return; // the stage draws between textures only
        // dofAdvanced 0 runs the physical model. Any other value runs the artist model with the
        // radius scale.
        if (settings.dofAdvanced == 0)
            ctx.context->depthOfField()->runPhysical(output, source, depth, work);
        else
            ctx.context->depthOfField()->runArtist(output, source, depth, work, settings.dofRadiusScale);
    }
};

class CTaRenderCmd_Antialias : public CTaRenderCmd_Named
{
public:
    bool parse(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command) override
    {
        if (!CTaRenderCmd_Named::parse(ctx, command))
            return false;
        m_when = command.getInt("When", 0);
        m_sourceColourSpace = command.getInt("SourceColorSpace", 0);
        return true;
    }
    void execute(const STaRenderCmdExecCtx& ctx) override
    {
        const STaRenderSettings& settings = settingsOf(ctx);
        CTaPostAntialias* antialias = ctx.context ? ctx.context->getAntialiasHistory() : nullptr;
        const bool available = ctx.context && ctx.context->antialiasEnabled() && antialias && antialias->available();
        // When 0 always antialiases. When 1 or 2 antialiases only when it equals
        // antialiasLocation, and any other value is never selected, so the source is copied
        // through.
        const bool selected = m_when == 0 || ((m_when == 1 || m_when == 2) && settings.antialiasLocation == m_when);
        if (!available || !selected) {
            passThrough(ctx, m_source, m_output);
            return;
        }
        video::ITexture* work = m_work.get(ctx);
        video::ITexture* history = m_history.get(ctx);
        video::ITexture* source = m_source.get(ctx);
        bool toggled = false;
        // Sharing the source's pair moves the output to the other buffer. toggled remembers this
        // so that it can be undone if the stage writes nothing.
        if (STaFlipFlop* pair = m_output.samePair(m_source) ? pairOf(ctx, m_output) : nullptr) {
            pair->toggle();
            toggled = true;
        }
        video::ITexture* output = m_output.get(ctx);
        const bool backBuffer = outputIsBackBuffer(ctx);
        video::ITexture* destination = output;
        // When drawing to the back buffer, the stage is given the other buffer of the source's
        // pair as its destination, with backBuffer set.
        if (backBuffer) {
            destination = nullptr;
            if (STaFlipFlop* pair = pairOf(ctx, m_source)) {
                pair->toggle();
                destination = pair->get();
            } else {
                taPrint(ETALOG_ERROR,
                        "CTaRenderCmd_Antialias command '%s' : Failed. Use flipflop texture([]) as input when output is Display",
                        m_name.c_str());
            }
        }
        if (!destination || !source) {
            // Nowhere to antialias into: the frame goes on unantialiased rather than the stage
            // drawing through a missing texture.
            if (source) {
                bindTarget(ctx, output);
                ctx.services->copyTexture(source);
            }
            return;
        }
        // SourceColorSpace 1 is linear, 2 is linear only when gamma correction is on, and any
        // other value is not linear.
        const bool linear = m_sourceColourSpace == 1 || (m_sourceColourSpace == 2 && settings.gammaCorrect);
        video::ITexture* result =
            antialias->run(destination, source, work, history, backBuffer, linear, ctx.cameraCut);
        // A result equal to the source means the stage did not write the output. A shared pair is
        // toggled back to the source's buffer; otherwise the source is copied.
        if (result == source && output) {
            if (toggled)
                pairOf(ctx, m_output)->toggle();
            else {
                bindTarget(ctx, output);
                ctx.services->copyTexture(source);
            }
        }
    }

private:
    int m_when = 0, m_sourceColourSpace = 0;
};

class CTaRenderCmd_PostProc : public CTaRenderCmd_Named
{
public:
    bool parse(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command) override
    {
        if (!CTaRenderCmd_Named::parse(ctx, command))
            return false;
        m_render = command.getString("Render", "");
        // The glow buffer is looked up once, when the command is parsed, under a fixed name. It is
        // handed to the chain only while glow is active, and may be null.
        m_glowBuffer = ctx.driver ? ctx.driver->findTexture("HalfScreen[1]") : nullptr;
        return true;
    }
    void execute(const STaRenderCmdExecCtx& ctx) override
    {
        CTaPostChain* chain = ctx.context ? ctx.context->postChain() : nullptr;
        video::ITexture* work = m_work.get(ctx);
        video::ITexture* source = m_source.get(ctx);
        // copy is false when the output is the other half of the source's pair. It is passed on to
        // the chain as it stands.
        bool copy = true;
        if (STaFlipFlop* pair = m_output.samePair(m_source) ? pairOf(ctx, m_output) : nullptr) {
            pair->toggle();
            copy = false;
        }
        video::ITexture* output = m_output.get(ctx);
        video::ITexture* destination = output;
        bool noDestination = false;
        // When drawing to the back buffer without a work texture, the chain draws into the other
        // buffer of the source's pair.
        if (outputIsBackBuffer(ctx) && !work) {
            if (STaFlipFlop* pair = pairOf(ctx, m_source)) {
                pair->toggle();
                destination = pair->get();
            } else {
                taPrint(ETALOG_ERROR,
                        "CTaRenderCmd_PostProc command '%s' : Failed. when output is Display, need to use flipflop "
                        "texture([]) as source or set a Work",
                        m_name.c_str());
                noDestination = true;
            }
        }
        // This case is only logged, and the command still runs.
        if (source == output && !work)
            taPrint(ETALOG_ERROR, "CTaRenderCmd_PostProc command '%s' : Failed. when source=target need to use a work texture",
                    m_name.c_str());
        // Without a destination and a work texture the chain has nowhere to draw: the source goes
        // to the output as it is.
        video::ITexture* result = source;
        if (chain && source && !noDestination)
            result = chain->run(ctx.services, destination, source, work, m_render.empty() ? nullptr : m_render.c_str(),
                                copy, glowActive(settingsOf(ctx)) ? m_glowBuffer : nullptr);
        // The command is done when the chain's result already is the output, or when there is no
        // result.
        if (result == output || !result)
            return;
        // When output and source share a pair, the pair is toggled again instead of copying.
        // Otherwise the result is copied into the output.
        if (m_output.samePair(m_source)) {
            pairOf(ctx, m_output)->toggle();
        } else {
            bindTarget(ctx, output);
            ctx.services->copyTexture(result);
        }
    }

private:
    std::string m_render;
    video::ITexture* m_glowBuffer = nullptr;
};

// --- Light Pass and Light Volumetric ---
class CTaRenderCmd_LightPass : public CTaRenderCmd
{
public:
    bool parse(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command) override
    {
        CTaRenderCmd::parse(ctx, command);
        return firstOutput(ctx, command, m_output);
    }
    void execute(const STaRenderCmdExecCtx& ctx) override
    {
        video::ITexture* output = m_output.get(ctx);
        // The light pass needs both the light list and the shadow-caster list. If either is
        // missing, the command draws nothing.
        if (!ctx.context || !ctx.context->lightPass() || !output || !ctx.lists[ETARNL_LIGHTS] ||
            !ctx.lists[ETARNL_SHADOW_CASTERS])
            return;
        ctx.context->lightPass()->renderLights(output, *ctx.lists[ETARNL_LIGHTS], *ctx.lists[ETARNL_SHADOW_CASTERS],
                                               ctx.context->getShadowMaps(), CTaRendererCtxAdv::kShadowMaps);
    }

protected:
    STaTextureSlot m_output;
};

// Parses the same way as the light pass, taking its first output, and needs only the light list.
class CTaRenderCmd_LightVolumetric : public CTaRenderCmd_LightPass
{
public:
    void execute(const STaRenderCmdExecCtx& ctx) override
    {
        video::ITexture* output = m_output.get(ctx);
        if (!ctx.context || !ctx.context->volumetric() || !output || !ctx.lists[ETARNL_LIGHTS])
            return;
        ctx.context->volumetric()->renderVolumetricLights(output, *ctx.lists[ETARNL_LIGHTS], ctx.context->getShadowMaps(),
                                                          CTaRendererCtxAdv::kShadowMaps);
    }
};

} // namespace

// Type names match exactly, including case and spaces. An unknown type yields nullptr.
CTaRenderCmd* taCreateRenderCmd(const std::string& type)
{
    if (type == "Clear")
        return new CTaRenderCmd_Clear();
    if (type == "Render Objects")
        return new CTaRenderCmd_RenderObjects();
    if (type == "Shader")
        return new CTaRenderCmd_Shader();
    if (type == "Gamma")
        return new CTaRenderCmd_Gamma();
    if (type == "DownSample")
        return new CTaRenderCmd_DownSample();
    if (type == "Glow")
        return new CTaRenderCmd_Glow();
    if (type == "Depth of Field")
        return new CTaRenderCmd_DepthOfField();
    if (type == "Antialias")
        return new CTaRenderCmd_Antialias();
    if (type == "Post Processing")
        return new CTaRenderCmd_PostProc();
    if (type == "Light Pass")
        return new CTaRenderCmd_LightPass();
    if (type == "Light Volumetric")
        return new CTaRenderCmd_LightVolumetric();
    return nullptr;
}

// --- Create Texture -----------------------------------------------------------------------------

bool taCreateCommandTexture(video::IVideoDriver* driver, ITaVideoDriverExt* driverExt, const STaRenderCommand& command,
                            const core::dimension2du& screen)
{
    const char* name = command.name.c_str();
    const std::string textureName = command.getString("Name", "");
    // All five parameters must be present as integers. An explicit value of -1 counts as missing
    // too.
    static const char* const required[] = {"ColorFormat", "Size", "SizeWidth", "SizeHeight", "OwnZBuffer"};
    bool missing = textureName.empty();
    for (const char* key : required)
        missing = missing || command.getInt(key, -1) == -1; // -1 marks a value left out
    if (missing || !driver) {
        taPrint(ETALOG_ERROR, "Create texture '%s' failed : missing parameters", name);
        return false;
    }
    const int colourFormat = command.getInt("ColorFormat", 0);
    video::ECOLOR_FORMAT format = video::ECF_A8R8G8B8;
    switch (colourFormat) {
    case 0:
        // Format 0 follows the format of BackRTT[0], and stays A8R8G8B8 when that texture is
        // absent. Format 4 and unknown values give A8R8G8B8.
        if (video::ITexture* back = driver->findTexture("BackRTT[0]"))
            format = back->getColorFormat();
        break;
    case 1: format = video::ECF_A1R5G5B5; break;
    case 2: format = video::ECF_R5G6B5; break;
    case 3: format = video::ECF_R8G8B8; break;
    case 5: format = video::ECF_R16F; break;
    case 6: format = video::ECF_G16R16F; break;
    case 7: format = video::ECF_A16B16G16R16F; break;
    case 8: format = video::ECF_R32F; break;
    case 9: format = video::ECF_G32R32F; break;
    case 10: format = video::ECF_A32B32G32R32F; break;
    default: format = video::ECF_A8R8G8B8; break;
    }
    // Kept as long long so that the range check below compares the values as signed, before any
    // conversion to u32.
    long long width = int(screen.Width), height = int(screen.Height);
    const int size = command.getInt("Size", 1);
    if (size == 0) {
        width = command.getInt("SizeWidth", 0);
        height = command.getInt("SizeHeight", 0);
    } else if (size >= 2 && size <= 6) {
        // Sizes 2 to 6 divide the screen by 2^(size - 1) with integer division. For example, size
        // 3 on 1920x1080 gives 480x270. Size 1 and unknown sizes keep the full screen size.
        const int divisor = 1 << (size - 1);
        width /= divisor;
        height /= divisor;
    }
    // A side of 0, a negative one or one past the driver's largest would make no texture, or one the
    // driver refuses later in the middle of a frame.
    const u32 largest = driverExt ? driverExt->maxTextureSize(ETATEXKIND_2D) : 0;
    if (width <= 0 || height <= 0 || (largest && (width > largest || height > largest))) {
        taPrint(ETALOG_ERROR, "Create texture '%s' failed : texture '%s' would be %lldx%lld, outside 1 to %u texels a side",
                name, textureName.c_str(), width, height, largest ? largest : 0x7FFFFFFFu);
        return false;
    }
    const core::dimension2du dimension{u32(width), u32(height)};
    const bool ownDepth = command.getInt("OwnZBuffer", 0) != 0;

    // An existing texture is accepted only if it is a render target with the same format, size and
    // own-depth setting. Any mismatch fails, and nothing is recreated.
    if (video::ITexture* existing = driver->findTexture(textureName.c_str())) {
        const char* text = textureName.c_str();
        if (!existing->isRenderTarget()) {
            taPrint(ETALOG_ERROR, "Create texture '%s' failed: texture '%s' already exist but is not a render target. Use another name",
                    name, text);
            return false;
        }
        if (existing->getColorFormat() != format) {
            taPrint(ETALOG_ERROR, "Create texture '%s' failed: texture '%s' already exist with different color format. Restart engine may be necessary",
                    name, text);
            return false;
        }
        if (existing->getSize() != dimension) {
            taPrint(ETALOG_ERROR, "Create texture '%s' failed: texture '%s' already exist with different dimension. Restart engine may be necessary",
                    name, text);
            return false;
        }
        // Without the driver extension, an existing texture counts as having no depth buffer of
        // its own.
        const bool existingOwn = driverExt && driverExt->hasOwnDepth(existing);
        if (existingOwn != ownDepth) {
            taPrint(ETALOG_ERROR, "Create texture '%s' failed: texture '%s' already exist with different own z-buffer.  Restart engine may be necessary",
                    name, text);
            return false;
        }
        return true;
    }
    // The mip-map creation flag is saved, turned off while the target is made, and restored
    // afterwards, whichever branch ran.
    const bool mipMaps = driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS);
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
    video::ITexture* made = nullptr;
    if (ownDepth)
        made = driverExt ? driverExt->addRenderTargetWithOwnDepth(dimension, textureName.c_str(), format) : nullptr;
    else {
        // A target sharing the stencil is tried first. The driver's plain render target is made
        // when that fails or there is no extension.
        made = driverExt ? driverExt->addRenderTargetWithSharedStencil(dimension, textureName.c_str(), format) : nullptr;
        if (!made)
            made = driver->addRenderTargetTexture(dimension, textureName.c_str(), format);
    }
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, mipMaps);
    if (!made) {
        taPrint(ETALOG_ERROR, "Create texture '%s' : failed to add render target texture '%s'", name, textureName.c_str());
        return false;
    }
    return true;
}
