// Render command lists on the null driver: the messages of malformed lists, texture references and
// flip-flop pairs, "Create Texture" and its refusals, samplers past what the driver binds, and
// renderers under IDs.
#include "TaTestSupport.h"
#include "render/TaRenderCmdsTestSupport.h"

#include "core/TaLog.h"
#include "driver/TaNullVideoDriverExt.h"
#include "engine/TaEngine.h"
#include "engine/TaRenderers.h"
#include "render/TaRenderCmds.h"
#include "render/TaRendererCmds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace irr;


// The null driver makes no render targets: plain textures stand in for them, found by name alike.
class TaRenderCmdsTest : public TaNullEngineTest
{
protected:
    // Registers a 4x4 texture for each name the tests use. Names ending in "[0]"/"[1]" are the two
    // halves of a flip-flop pair written as "BackRTT[]" or "Work[]" in commands.
    void SetUp() override
    {
        TaNullEngineTest::SetUp();
        m_driver = taEngine().videoDriver;
        for (const char* name : {"A", "B", "BackRTT[0]", "BackRTT[1]", "Work[0]", "Work[1]", "DepthRTT", "NormalRTT",
                                 "LightRTT", "HalfScreen[0]", "HalfScreen[1]", "HalfScreen[2]", "QuarterScreen[0]",
                                 "QuarterScreen[1]"})
            texture(name);
    }
    // Adds a 4x4 A8R8G8B8 texture under the given name and returns it. The image is dropped after
    // addTexture because createImage hands the caller a reference it must release.
    video::ITexture* texture(const char* name)
    {
        video::IImage* image = m_driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(4, 4));
        video::ITexture* made = m_driver->addTexture(name, image);
        image->drop();
        return made;
    }
    video::IVideoDriver* m_driver = nullptr;
};

// Each case is tried in a fresh renderer and log capture, as the second command after a valid
// Clear to Display, so the refusal comes from the case's own command. Messages are matched as
// substrings, including their trailing space.
TEST_F(TaRenderCmdsTest, MalformedListsAreRefusedWithTheirMessage)
{
    const STaRenderCommandParam solid = intParam("RenderList", 1);
    const struct {
        const char* what;
        STaRenderCommand command;
        const char* message;
    } cases[] = {
        {"a type in other letter case", command("c", "clear", {}, {{"Color0", "A"}}),
         "CTaRendererCmds command 'clear' is not supported"},
        {"a Clear without output", command("c", "Clear", {}, {}), "Missing output for command 'c' "},
        {"a Gamma without input", command("g", "Gamma", {}, {{"Color0", "A"}}), "Missing input for command 'g' "},
        {"a Gamma without output", command("g", "Gamma", {{"Source", "A"}}, {}), "Missing output for command 'g' "},
        {"an output past Color4", command("r", "Render Objects", {}, {{"Color5", "A"}}, {solid}),
         "Invalid name of output 'Color5' of command 'r' "},
        {"an output not named Color", command("r", "Render Objects", {}, {{"Target", "A"}}, {solid}),
         "Invalid name of output 'Target' of command 'r' "},
        {"Render Objects without RenderList", command("r", "Render Objects", {}, {{"Color0", "A"}}),
         "Missing node list of command 'r' "},
        {"Render Objects with RenderList 5", command("r", "Render Objects", {}, {{"Color0", "A"}}, {intParam("RenderList", 5)}),
         "Missing node list of command 'r' "},
        {"a sampler past s19", command("s", "Shader", {{"s20", "A"}}, {{"Color0", "B"}}),
         "Invalid name of input 's20' of command 's' "},
        {"an input not named s", command("s", "Shader", {{"t0", "A"}}, {{"Color0", "B"}}),
         "Invalid name of input 't0' of command 's' "},
        {"an unknown texture", command("s", "Shader", {{"s0", "Nowhere"}}, {{"Color0", "B"}}),
         "failed find texture 'Nowhere' for input 's0' of command 's' "},
        {"an input named Display", command("s", "Shader", {{"s0", "Display"}}, {{"Color0", "B"}}),
         "failed find texture 'Display' for input 's0' of command 's' "},
        {"a pair with one texture missing", command("s", "Shader", {{"s0", "A"}}, {{"Color0", "Half[]"}}),
         "Failed to find flip flop textures 'Half[]' for output 'Color0' of command 's' "},
    };
    // The cases show that command types match case-sensitively, that RenderList 5 is refused like
    // a missing RenderList, and that Display is found as an output but not as an input. SetUp
    // registers neither "Half[0]" nor "Half[1]", so "Half[]" has no pair to find.
    for (const auto& c : cases) {
        CTaRendererCmds renderer(taEngine().device, nullptr, nullptr, nullptr);
        STaRenderCommandList list;
        list.commands = {command("ok", "Clear", {}, {{"Color0", "Display"}}), c.command};
        TaLogCapture log;
        EXPECT_FALSE(renderer.initCommands(list)) << c.what;
        // On failure this prints the last captured line, which is usually the message actually
        // logged.
        EXPECT_TRUE(log.contains(c.message)) << c.what << ": " << (log.lines.empty() ? "" : log.lines.back());
    }
}

// Pairs are listed in order of first use: "BackRTT[]" is the input of "one" before "Work[]" is its
// output. Three uses of "BackRTT[]" and two of "Work[]" still give only two entries.
TEST_F(TaRenderCmdsTest, PairsAreSharedByBaseNameAndPlainNamesStayPlain)
{
    CTaRendererCmds renderer(taEngine().device, nullptr, nullptr, nullptr);
    STaRenderCommandList list;
    STaRenderCommand history = command("history", "Create Texture", {}, {},
                                       {stringParam("Name", "Work[1]"), intParam("DoNotReset", 1)});
    // In "two", "BackRTT[0]" names one texture of the pair directly; this adds no pair of its own.
    list.commands = {command("one", "Shader", {{"s0", "BackRTT[]"}}, {{"Color0", "Work[]"}}),
                     command("two", "Gamma", {{"Source", "BackRTT[]"}}, {{"Color0", "BackRTT[0]"}}),
                     command("three", "Shader", {{"s0", "Work[]"}, {"s1", "BackRTT[]"}}, {{"Color0", "BackRTT[]"}}),
                     history};
    ASSERT_TRUE(renderer.initCommands(list));
    EXPECT_EQ(renderer.commandCount(), 3u); // Create Texture makes no command
    // This is read after initCommands, before anything is rendered, so current is still 0.
    const TaFlipFlopTable& pairs = renderer.flipFlops();
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].baseName, "BackRTT");
    EXPECT_EQ(pairs[0].textures[0], m_driver->findTexture("BackRTT[0]"));
    EXPECT_EQ(pairs[0].textures[1], m_driver->findTexture("BackRTT[1]"));
    EXPECT_FALSE(pairs[0].doNotReset);
    EXPECT_EQ(pairs[1].baseName, "Work");
    EXPECT_TRUE(pairs[1].doNotReset); // a Create Texture of one of its textures asked for it
    EXPECT_EQ(pairs[1].current, 0);
}

TEST_F(TaRenderCmdsTest, CreateTextureRefusals)
{
    // Builds a "Create Texture" command named "make" with no inputs or outputs, carrying only the
    // given parameters.
    auto create = [](std::vector<STaRenderCommandParam> parameters) {
        return command("make", "Create Texture", {}, {}, std::move(parameters));
    };
    // Parameters always come in the same order: Name, ColorFormat, Size, SizeWidth, SizeHeight,
    // OwnZBuffer. That fixed order is what lets index 4 below be erased by position.
    auto full = [](const char* name, int format, int size, int width, int height, int own) {
        return std::vector<STaRenderCommandParam>{stringParam("Name", name), intParam("ColorFormat", format),
                                                  intParam("Size", size),    intParam("SizeWidth", width),
                                                  intParam("SizeHeight", height), intParam("OwnZBuffer", own)};
    };
    // An empty Name counts as missing, like an absent parameter.
    std::vector<STaRenderCommandParam> noName = full("", 4, 1, 0, 0, 0);
    std::vector<STaRenderCommandParam> noHeight = full("T", 4, 1, 0, 0, 0);
    // Index 4 is SizeHeight, so this list lacks exactly that parameter.
    noHeight.erase(noHeight.begin() + 4);
    // With Size 0, SizeWidth and SizeHeight are checked as given, e.g. 0x16 or 16x-8. With Size 1,
    // zero values pass on to the name check, as the "A" case shows. 1 << 20 is 1048576, logged as
    // the width.
    const struct {
        const char* what;
        std::vector<STaRenderCommandParam> parameters;
        const char* message;
    } cases[] = {
        {"no name", noName, "Create texture 'make' failed : missing parameters"},
        {"no SizeHeight", noHeight, "Create texture 'make' failed : missing parameters"},
        {"SizeWidth -1 marks a missing value, whatever Size says", full("T", 4, 1, -1, 16, 0),
         "Create texture 'make' failed : missing parameters"},
        {"a width of 0", full("T", 4, 0, 0, 16, 0), "Create texture 'make' failed : texture 'T' would be 0x16"},
        {"a negative height", full("T", 4, 0, 16, -8, 0), "Create texture 'make' failed : texture 'T' would be 16x-8"},
        {"wider than the driver takes", full("T", 4, 0, 1 << 20, 16, 0),
         "Create texture 'make' failed : texture 'T' would be 1048576x16"},
        {"a name taken by a plain texture", full("A", 4, 1, 0, 0, 0),
         "Create texture 'make' failed: texture 'A' already exist but is not a render target. Use another name"},
        {"a driver that makes no render targets", full("T", 4, 0, 16, 16, 0),
         "Create texture 'make' : failed to add render target texture 'T'"},
    };
    // A fresh extension and log capture per case keeps one refusal's messages out of the next
    // case's check.
    for (const auto& c : cases) {
        TaLogCapture log;
        CTaNullVideoDriverExt ext(m_driver);
        // 640x480 is passed as the screen size. Every case must fail: the last one passes all
        // checks but the null driver cannot add a render target.
        EXPECT_FALSE(taCreateCommandTexture(m_driver, &ext, create(c.parameters), core::dimension2du(640, 480))) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what << ": " << (log.lines.empty() ? "" : log.lines.back());
    }
}

// A driver that binds only the eight material layers.
class CEightSamplerExt : public CTaNullVideoDriverExt
{
public:
    using CTaNullVideoDriverExt::CTaNullVideoDriverExt;
    // Eight samplers means only s0 to s7 bind; any input from s8 up exceeds this driver.
    u32 maxPixelSamplers() override { return 8; }
};

// Inputs past what the driver binds are logged and dropped, but initCommands still succeeds. s7,
// the last bound sampler, raises no warning.
TEST_F(TaRenderCmdsTest, SamplersPastWhatTheDriverBindsAreLeftOutWithAWarning)
{
    CEightSamplerExt ext(m_driver);
    CTaRendererCmds renderer(taEngine().device, nullptr, nullptr, &ext);
    STaRenderCommandList list;
    // Both bound and unbound samplers appear in one command, so a single initCommands call
    // exercises both sides of the limit.
    list.commands = {command("many", "Shader", {{"s0", "A"}, {"s7", "B"}, {"s8", "A"}, {"s19", "B"}}, {{"Color0", "Work[]"}})};
    TaLogCapture log;
    EXPECT_TRUE(renderer.initCommands(list));
    EXPECT_TRUE(log.contains("Input 's8' of command 'many' is left out: the driver binds samplers s0 to s7 only"));
    EXPECT_TRUE(log.contains("Input 's19' of command 'many' is left out: the driver binds samplers s0 to s7 only"));
    EXPECT_FALSE(log.contains("Input 's7'"));
    // The null driver's own extension binds all twenty.
    TaLogCapture quiet;
    CTaNullVideoDriverExt all(m_driver);
    CTaRendererCmds twenty(taEngine().device, nullptr, nullptr, &all);
    EXPECT_TRUE(twenty.initCommands(list));
    EXPECT_FALSE(quiet.contains("is left out"));
}

// taCreateSceneRenderer returns -1 on failure and leaves a message for taGetLastError. The second
// message shows the table takes IDs below 1000.
TEST_F(TaRenderCmdsTest, SceneRenderersUnderIds)
{
    STaRenderCommandList list;
    list.commands = {command("c", "Clear", {}, {{"Color0", "Display"}})};
    const struct {
        const char* what;
        int id;
        const char* error;
    } cases[] = {
        {"a negative ID", -1, "invalid Renderer ID -1 : invalid negative ID -1"},
        {"an ID past the table", 1000, "invalid Renderer ID 1000 : invalid ID 1000 greater or equals than 1000"},
        // The null driver runs the simple renderer: there is no advanced context to draw with.
        {"no advanced context", 3, "Failed to create renderer, context not avaiable"},
    };
    for (const auto& c : cases) {
        // Clearing first stops an error left by an earlier case from satisfying this case's check.
        taClearLastError();
        EXPECT_EQ(taCreateSceneRenderer(c.id, 100, list), -1) << c.what;
        // A null result is compared as an empty string, so "no error set" fails the match instead
        // of crashing.
        const char* error = taGetLastError(nullptr);
        EXPECT_STREQ(error ? error : "", c.error) << c.what;
        // A refused creation must not reserve the ID; ID 3 is valid but still stays free when its
        // renderer cannot be made.
        EXPECT_FALSE(taRendererExists(c.id)) << c.what << ": the ID stays free";
    }
    // An effect parameter whose render effect does not exist is said and left out.
    STaRenderCommandParam shader;
    shader.name = "Shader";
    shader.kind = ETARENDERPARAM_EFFECT;
    shader.effectIndex = 2;
    list.commands.push_back(command("s", "Shader", {{"s0", "A"}}, {{"Color0", "B"}}, {shader}));
    TaLogCapture log;
    // Creation still returns -1 on this driver; the point of the check is the logged message about
    // the missing effect.
    EXPECT_EQ(taCreateSceneRenderer(4, 100, list), -1);
    EXPECT_TRUE(log.contains("Renderer Command : missing effect for param 'Shader'"));
}

} // namespace
