// Render command lists: the in-memory list a renderer is built from, the texture references and
// flip-flop pairs its commands use, the command kinds, and "Create Texture".
//
// Index:
//   - The list: STaRenderCommandParam, STaRenderCommand, STaRenderCommandList
//   - Texture references: STaFlipFlop, STaTextureSlot
//   - Contexts: STaRenderCmdCreateCtx (parse), STaRenderCmdExecCtx (every frame)
//   - Commands: CTaRenderCmd and taCreateRenderCmd
//   - Create Texture: taCreateCommandTexture
#pragma once

#include <irrlicht.h>

#include <string>
#include <utility>
#include <vector>

class CTaEffect;
class CTaRenderServices;
class CTaRendererCtxAdv;
class ITaVideoDriverExt;

// --- The list ---------------------------------------------------------------------------------------

// Sampler inputs a Shader command may name: s0 to s19.
constexpr int TA_RENDER_CMD_SAMPLERS = 20;
// Outputs Color0 to Color4.
constexpr int TA_RENDER_CMD_COLOURS = 5;

enum ETaRenderParamKind { ETARENDERPARAM_FLOAT, ETARENDERPARAM_VECTOR3, ETARENDERPARAM_INT, ETARENDERPARAM_STRING,
                          ETARENDERPARAM_EFFECT };

// One parameter of a command: a name, a kind and the value slot of that kind. A command reads a
// parameter from the slot of the kind it expects; another kind gives the command's default.
struct STaRenderCommandParam {
    std::string name;
    ETaRenderParamKind kind = ETARENDERPARAM_INT;
    float number = 0;                 // float
    float vector[3] = {0, 0, 0};      // vector3
    int integer = 0;                  // int
    std::string text;                 // string
    CTaEffect* effect = nullptr;      // effect (not held: the list's maker keeps it alive)
    int effectIndex = -1;             // effect: the scene's render effect it names, until resolved
};

struct STaRenderCommand {
    std::string name; // free text for messages
    std::string type; // the command kind, compared exactly ("Clear", "Render Objects", ...)
    std::vector<std::pair<std::string, std::string>> inputs, outputs; // {name, texture reference}
    std::vector<STaRenderCommandParam> parameters;

    // The first parameter of that name and kind, or nullptr.
    const STaRenderCommandParam* find(const char* name, ETaRenderParamKind kind) const;
    int getInt(const char* name, int fallback) const;
    float getFloat(const char* name, float fallback) const;
    std::string getString(const char* name, const std::string& fallback) const;
    CTaEffect* getEffect(const char* name) const;
};

// What a command renderer is made from.
struct STaRenderCommandList {
    std::string opaqueFile, transparentFile; // the material files ("Lpp.hlsl", "Forward.hlsl")
    std::vector<STaRenderCommand> commands;  // in frame order
};

// --- Texture references ---------------------------------------------------------------------------

// Two textures used alternately ("Name[]" names the pair of "Name[0]" and "Name[1]").
struct STaFlipFlop {
    std::string baseName;
    irr::video::ITexture* textures[2] = {nullptr, nullptr};
    int current = 0;         // the buffer that holds the pair's latest content
    bool doNotReset = false; // keeps its buffer from frame to frame (history buffers)
    irr::video::ITexture* get() const { return textures[current]; }
    void toggle() { current = 1 - current; }
};
using TaFlipFlopTable = std::vector<STaFlipFlop>;

struct STaRenderCmdExecCtx;

// How a command holds one input or output: resolved once, when the command is made.
struct STaTextureSlot {
    std::string name, value;
    irr::video::ITexture* texture = nullptr;
    int flipFlop = -1;    // index in the renderer's flip-flop table, -1 for none
    bool display = false; // the frame's final target
    // The texture this slot means now: the final target (nullptr: the back buffer), the pair's
    // current buffer, or the plain texture.
    irr::video::ITexture* get(const STaRenderCmdExecCtx& ctx) const;
    // Whether the slot is the very pair `other` is (never for plain textures).
    bool samePair(const STaTextureSlot& other) const { return flipFlop >= 0 && flipFlop == other.flipFlop; }
};

// --- Contexts ------------------------------------------------------------------------------------

// Node lists of a frame, in this order.
enum ETaRenderNodeList { ETARNL_LIGHTS, ETARNL_SOLID, ETARNL_TRANSPARENT, ETARNL_TRANSPARENT_EFFECT,
                         ETARNL_SHADOW_CASTERS, ETARNL_VISIBLE, ETARNL_COUNT };

// Handed to parse.
struct STaRenderCmdCreateCtx {
    irr::video::IVideoDriver* driver = nullptr;
    ITaVideoDriverExt* driverExt = nullptr; // may be null: every sampler input is taken then
    CTaRendererCtxAdv* context = nullptr;
    TaFlipFlopTable* flipFlops = nullptr;
};

// Handed to execute, rebuilt every frame.
struct STaRenderCmdExecCtx {
    irr::video::IVideoDriver* driver = nullptr;
    ITaVideoDriverExt* driverExt = nullptr;
    irr::scene::ISceneManager* scene = nullptr;
    irr::u32 sceneTimeMs = 0; // the time Shader commands test StartTime and EndTime against
    CTaRendererCtxAdv* context = nullptr;
    CTaRenderServices* services = nullptr;
    irr::video::ITexture* finalTarget = nullptr; // nullptr: the window's back buffer
    TaFlipFlopTable* flipFlops = nullptr;
    bool cameraCut = false;
    const irr::core::array<irr::scene::ISceneNode*>* lists[ETARNL_COUNT] = {};
};

// --- Commands -----------------------------------------------------------------------------------

// The base of every command kind.
class CTaRenderCmd
{
public:
    virtual ~CTaRenderCmd() = default;
    // Reads the command's inputs, outputs and parameters; false with the reason logged.
    virtual bool parse(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command);
    virtual void execute(const STaRenderCmdExecCtx& ctx) = 0;

    const std::string& name() const { return m_name; }
    const std::string& type() const { return m_type; }

protected:
    // Resolves one {name, value} pair into `slot`: "Display" (outputs only), a flip-flop pair or a
    // texture by name. False with "Failed to find flip flop textures ..." or "failed find texture ...".
    bool resolve(const STaRenderCmdCreateCtx& ctx, const std::pair<std::string, std::string>& pair, bool output,
                 STaTextureSlot& slot) const;
    // The first input or output resolved, or false with "Missing input/output for command '%s' ".
    bool firstInput(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command, STaTextureSlot& slot) const;
    bool firstOutput(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command, STaTextureSlot& slot) const;
    // Outputs named Color0 to Color4 into `slots`; false with "Invalid name of output ...".
    bool colourOutputs(const STaRenderCmdCreateCtx& ctx, const STaRenderCommand& command,
                       std::vector<std::pair<int, STaTextureSlot>>& slots) const;
    // Binds outputs (slot N takes ColorN; the count is the highest N + 1); none: the back buffer.
    static void bindColourOutputs(const STaRenderCmdExecCtx& ctx, const std::vector<std::pair<int, STaTextureSlot>>& slots);
    // Makes `output` the render target (the back buffer for a display without a final target).
    static void bindTarget(const STaRenderCmdExecCtx& ctx, irr::video::ITexture* output, bool clearColour = false,
                           bool clearDepth = false, irr::video::SColor colour = irr::video::SColor(0));
    // The switched-off path of Gamma, Depth of Field and Antialias: nothing when the output is the
    // input's pair, else the input copied into the output.
    static void passThrough(const STaRenderCmdExecCtx& ctx, const STaTextureSlot& input, const STaTextureSlot& output);
    // The flip-flop rule: when the output is the input's pair, the pair toggles, so that the output
    // is the other buffer. Read the input before calling it.
    static void flipForOutput(const STaRenderCmdExecCtx& ctx, const STaTextureSlot& input, const STaTextureSlot& output);

    std::string m_name, m_type;
    bool m_disabledWhenBaking = false;
};

// A new command object for a type string (exact), or nullptr for a type that has none ("Create
// Texture" included: it runs before the renderer exists).
CTaRenderCmd* taCreateRenderCmd(const std::string& type);

// --- Create Texture -----------------------------------------------------------------------------

// Runs one "Create Texture" command: makes its render target, or takes an existing one of the
// same properties. `screen` is the size screen fractions divide. False with the command's message.
bool taCreateCommandTexture(irr::video::IVideoDriver* driver, ITaVideoDriverExt* driverExt,
                            const STaRenderCommand& command, const irr::core::dimension2du& screen);
