// Render command lists on the OpenGL device (run under Xvfb): a frame of clears, objects drawn into
// two targets, full-screen shaders through a work pair and gamma, checked against the same picture
// worked out here; samplers s9 and s19; flip-flop pairs over frames with and without DoNotReset;
// and the light pre-pass frame spelt out as commands, drawing the sample city as the built-in
// renderer does.
#include "TaTestSupport.h"
#include "render/TaRenderCmdsTestSupport.h"
#include "render/TaPostTestSupport.h"

#include "effects/TaEffect.h"
#include "effects/TaEffectManager.h"
#include "engine/TaEngine.h"
#include "engine/TaManager.h"
#include "engine/TaRenderers.h"
#include "files/TaFile.h"
#include "render/TaRenderCmds.h"
#include "render/TaRenderLightPass.h"
#include "render/TaRendererCmds.h"
#include "render/TaRendererCtxAdv.h"
#include "render/TaRendererManager.h"
#include "engine/TaEffects.h"
#include "scene/TaSceneManager.h"
#include "scene/TaScenes.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace irr;

// Builds a three-float parameter under the given name, used here for the ClearColor of Clear
// commands; the colour components go into the first three slots of `vector` in red, green, blue
// order.
STaRenderCommandParam colourParam(const char* name, float r, float g, float b)
{
    STaRenderCommandParam p;
    p.name = name;
    p.kind = ETARENDERPARAM_VECTOR3;
    p.vector[0] = r;
    p.vector[1] = g;
    p.vector[2] = b;
    return p;
}

// Wraps an effect as the parameter that Shader commands read, always under the name "Shader". Only
// the pointer is stored; the effects made by this fixture stay alive through m_effects until
// TearDown drops them.
STaRenderCommandParam effectParam(CTaEffect* effect)
{
    STaRenderCommandParam p;
    p.name = "Shader";
    p.kind = ETARENDERPARAM_EFFECT;
    p.effect = effect;
    return p;
}

// A screen-sized float target made by a Create Texture command.
STaRenderCommand floatTexture(const char* name, int doNotReset = 0)
{
    // Size 1 with a width and height of 0 is the screen-sized form; the CreateTexture test below
    // uses Size 0 to give its own width and height. DoNotReset is 0 unless a caller passes it, and
    // the pair test passes it only for the first buffer of a pair.
    return command(name, "Create Texture", {}, {},
                   {stringParam("Name", name), intParam("ColorFormat", 10), intParam("Size", 1),
                    intParam("SizeWidth", 0), intParam("SizeHeight", 0), intParam("OwnZBuffer", 0),
                    intParam("DoNotReset", doNotReset)});
}

// Encodes a linear value with the standard sRGB curve, which is what the Gamma command is expected
// to produce; for example srgb(0.5) = 1.055 * 0.5^(1/2.4) - 0.055 ≈ 0.735, or about 187.5 out of
// 255.
float srgb(float c)
{
    // Values outside 0 to 1 are clamped first, so a sum that overshoots still maps to full white
    // and never feeds a negative base to pow.
    c = std::min(std::max(c, 0.0f), 1.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

// Each test gets a fresh OpenGL engine and its own scratch directory; effects written during a
// test are compiled from that directory's shaders folder.
class TaRenderCmdsGLTest : public TaScratchTest
{
protected:
    // The small window keeps the per-pixel loops short. The first test's square coordinates depend
    // on these sizes, since its orthographic camera spans 64 by 48 units, one unit a pixel.
    static constexpr int kWidth = 64, kHeight = 48;

    void SetUp() override
    {
        TaScratchTest::SetUp();
        taRegisterSceneTable(); // before start-up: the engine's managers find the scene table then
        ASSERT_EQ(taSetup(taTestGLSetup(m_dir + "/", kWidth, kHeight, true)), 0) << "no OpenGL device: run under xvfb-run";
        m_driver = taEngine().videoDriver;
        // createRendererCmds in use() needs the advanced renderer context, so a test cannot run
        // without it.
        ASSERT_NE(taGetRendererCtxAdv(), nullptr);
    }
    void TearDown() override
    {
        // The engine holds the current renderer, so releasing it here lets it go before the
        // effects its commands name are dropped and before the engine shuts down.
        taSetCurrentRenderer(nullptr);
        // Each effect returned by createEffect carries a reference that this fixture owns and
        // gives back here.
        for (CTaEffect* effect : m_effects)
            effect->drop();
        taShutdown();
        TaScratchTest::TearDown();
    }
    // A full-screen effect whose pixel stage returns `body` (samplers declared in `samplers`).
    CTaEffect* effect(const char* name, const std::string& samplers, const std::string& body)
    {
        const std::string path = m_dir + "/shaders/" + name;
        // The file opens with the header block the effect manager reads, between TARV_BEGIN and
        // TARV_END. It then includes PostQuad.hlsli, which supplies POST_OUTPUT with its uv, and
        // ends with a ps_main whose only statement is `body`.
        std::ofstream(path) << "/*\n[TARV_BEGIN]\n//title " << name << "\n[TARV_END]\n*/\n#include \"PostQuad.hlsli\"\n"
                            << samplers << "\nfloat4 ps_main(POST_OUTPUT input) : COLOR0\n{\n    " << body << "\n}\n";
        CTaEffect* made = taGetManager()->getEffectManager()->createEffect(path.c_str(), -1, nullptr);
        // A failed compile is recorded but not fatal here; callers check the returned pointer with
        // ASSERT so that their test stops.
        EXPECT_NE(made, nullptr) << name;
        if (made)
            m_effects.push_back(made);
        return made;
    }
    // The list's textures, then its renderer made current.
    CTaRendererCmds* use(const STaRenderCommandList& list)
    {
        CTaRendererManager* manager = taGetManager()->getRendererManager();
        // The targets named by Create Texture commands must exist before the renderer is built
        // from the list, because commands refer to them by name.
        EXPECT_TRUE(manager->createCommandTextures(list));
        ITaRenderer* renderer = manager->createRendererCmds(taGetRendererCtxAdv(), list);
        EXPECT_NE(renderer, nullptr);
        if (!renderer)
            return nullptr;
        // Once set current, the engine runs this list on every Sync until another renderer is set
        // or TearDown clears it.
        taSetCurrentRenderer(renderer);
        renderer->drop(); // the engine holds it while current
        // The cast relies on createRendererCmds always returning a command renderer.
        return static_cast<CTaRendererCmds*>(renderer);
    }
    // Draws one frame, saves the window to `file` and reads it back from disk. Each call
    // overwrites the same default file, and the caller must drop the returned image.
    video::IImage* frame(const char* file = "frame.png")
    {
        EXPECT_TRUE(Sync());
        EXPECT_EQ(taScreenshot(file), 0);
        return m_driver->createImageFromFile(file);
    }

    video::IVideoDriver* m_driver = nullptr;
    std::vector<CTaEffect*> m_effects;
};

// With a cleared to (0.2, 0.4, 0.6) and B to (0, 0.5, 1), the square writes its colour into both
// targets. Invert then fills the work pair with 1 - A, mix averages that with B, and Gamma encodes
// the result for the window.
TEST_F(TaRenderCmdsGLTest, ClearObjectsShadersAndGammaMatchThePictureWorkedOutHere)
{
    CTaEffect* invert = effect("Invert.hlsl", "sampler2D Source : register(s0);",
                               "return float4(1 - tex2D(Source, input.uv).rgb, 1);");
    CTaEffect* mix = effect("Mix.hlsl", "sampler2D First : register(s0); sampler2D Second : register(s1);",
                            "return float4((tex2D(First, input.uv).rgb + tex2D(Second, input.uv).rgb) * 0.5, 1);");
    ASSERT_TRUE(invert && mix);

    // A square seen through an orthographic camera, one unit a pixel: columns 10 to 29, rows 8 to 27.
    scene::ISceneManager* scene = taEngine().sceneManager;
    scene::ICameraSceneNode* camera = scene->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    core::matrix4 ortho;
    // Width and height equal to the window's pixel count make one world unit exactly one pixel,
    // which the square's expected columns and rows rely on.
    ortho.buildProjectionMatrixOrthoLH(float(kWidth), float(kHeight), 1, 100);
    camera->setProjectionMatrix(ortho, true);
    scene->setActiveCamera(camera);
    // A cube of side 20 centred at x = -12 spans x = -22 to -2, which lands on columns 32 - 22 =
    // 10 to 29. Centred at y = 6 it spans y = -4 to 16, and with y pointing up that is rows 24 -
    // 16 = 8 to 27.
    scene::IMeshSceneNode* cube = scene->addCubeSceneNode(20, nullptr, -1, core::vector3df(-12, 6, 50));
    // Without lighting the faces keep the vertex colour exactly, so the expected value inside the
    // square is that colour.
    cube->setMaterialFlag(video::EMF_LIGHTING, false);
    const video::SColor square(255, 200, 100, 50);
    scene->getMeshManipulator()->setVertexColors(cube->getMesh(), square);

    STaRenderCommandList list;
    list.commands = {
        floatTexture("A"), floatTexture("B"), floatTexture("Work[0]"), floatTexture("Work[1]"),
        command("clear A", "Clear", {}, {{"Color0", "A"}},
                {intParam("ClearTarget", 1), intParam("ClearZBuffer", 1), colourParam("ClearColor", 0.2f, 0.4f, 0.6f)}),
        command("clear B", "Clear", {}, {{"Color0", "B"}}, {intParam("ClearTarget", 1), colourParam("ClearColor", 0, 0.5f, 1)}),
        command("objects", "Render Objects", {}, {{"Color0", "A"}, {"Color1", "B"}}, {intParam("RenderList", 0)}),
        command("invert", "Shader", {{"s0", "A"}}, {{"Color0", "Work[]"}}, {effectParam(invert)}),
        command("mix", "Shader", {{"s0", "Work[]"}, {"s1", "B"}}, {{"Color0", "Work[]"}}, {effectParam(mix)}),
        command("gamma", "Gamma", {{"Source", "Work[]"}}, {{"Color0", "Display"}}),
    };
    ASSERT_NE(use(list), nullptr);
    video::IImage* shot = frame();
    ASSERT_NE(shot, nullptr);

    // Inside the square both A and B hold c, so (1 - c + c) / 2 = 0.5 in every channel, or about
    // 187 after gamma. Outside, red is srgb((0.8 + 0) / 2) = srgb(0.4) ≈ 0.665, or about 170.
    const float a[3] = {0.2f, 0.4f, 0.6f}, b[3] = {0, 0.5f, 1};
    const float c[3] = {square.getRed() / 255.0f, square.getGreen() / 255.0f, square.getBlue() / 255.0f};
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Two pixels on each side of every edge are skipped, because rasterisation and
            // sampling can put those pixels on either side.
            const bool nearEdge = x == 9 || x == 10 || x == 29 || x == 30 || y == 7 || y == 8 || y == 27 || y == 28;
            if (nearEdge)
                continue;
            // Strict bounds keep only pixels fully inside the 10..29 by 8..27 square; every other
            // pixel that is not skipped is treated as background.
            const bool in = x > 10 && x < 29 && y > 8 && y < 27;
            float expected[3];
            for (int k = 0; k < 3; ++k)
                expected[k] = srgb(((1 - (in ? c[k] : a[k])) + (in ? c[k] : b[k])) * 0.5f) * 255;
            const video::SColor got = shot->getPixel(u32(x), u32(y));
            const int channels[3] = {int(got.getRed()), int(got.getGreen()), int(got.getBlue())};
            // ASSERT stops at the first wrong pixel, so a broken stage reports one pixel instead
            // of thousands.
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(channels[k], expected[k], 1.0) << "pixel " << x << "," << y << " channel " << k;
            (in ? inside : outside)++;
        }
    // These counts prove that both regions were actually compared: 18 by 18 = 324 pixels are
    // strictly inside, and far more than 1500 lie outside.
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 1500);
    shot->drop();
}

TEST_F(TaRenderCmdsGLTest, SamplersNineAndNineteenAreBound)
{
    CTaEffect* far = effect("Far.hlsl",
                            "sampler2D Near : register(s0); sampler2D Ninth : register(s9); sampler2D Last : register(s19);",
                            "return float4(tex2D(Ninth, input.uv).r, tex2D(Last, input.uv).g, tex2D(Near, input.uv).b, 1);");
    ASSERT_NE(far, nullptr);
    // Each sampler gets a uniform 4x4 picture with distinct channel values, so every output
    // channel shows which texture reached which register.
    taTestPicture(m_driver, "X", 4, 4, [](u32, u32) { return video::SColor(255, 10, 20, 30); });
    taTestPicture(m_driver, "Y", 4, 4, [](u32, u32) { return video::SColor(255, 40, 50, 60); });
    taTestPicture(m_driver, "Z", 4, 4, [](u32, u32) { return video::SColor(255, 70, 80, 90); });
    STaRenderCommandList list;
    list.commands = {floatTexture("Out"),
                     command("far", "Shader", {{"s0", "X"}, {"s9", "Y"}, {"s19", "Z"}}, {{"Color0", "Out"}}, {effectParam(far)})};
    ASSERT_NE(use(list), nullptr);
    ASSERT_TRUE(Sync());
    // Out is a float target, so its first texel holds the shader's output without 8-bit rounding.
    // The expected values are red from Y on s9, green from Z on s19 and blue from X on s0, within
    // half an 8-bit step.
    const std::vector<float> out = taTestTexels(m_driver, m_driver->findTexture("Out"));
    EXPECT_NEAR(out[0], 40 / 255.0f, 0.5f / 255); // s9
    EXPECT_NEAR(out[1], 80 / 255.0f, 0.5f / 255); // s19
    EXPECT_NEAR(out[2], 30 / 255.0f, 0.5f / 255); // s0
}

// The step shader reads the pair and writes the pair, so each run reads one buffer, writes the
// other adding 0.25, and leaves `current` on the written one.
TEST_F(TaRenderCmdsGLTest, APairStartsEveryFrameFromItsFirstBufferUnlessDoNotReset)
{
    CTaEffect* step = effect("Step.hlsl", "sampler2D Source : register(s0);",
                             "return tex2D(Source, input.uv) + float4(0.25, 0.25, 0.25, 0.25);");
    ASSERT_NE(step, nullptr);
    // Without DoNotReset, every frame reads buffer 0, which stays at 0, so buffer 1 holds 0.25
    // every time. With it the frames chain: 0 to 0.25 in [1], then 0.5 in [0], then 0.75 in [1].
    const struct {
        const char* what;
        int doNotReset;
        int current[3];   // the buffer holding the pair's content after each frame
        float value[3];   // what it holds
    } cases[] = {
        {"reset every frame", 0, {1, 1, 1}, {0.25f, 0.25f, 0.25f}},
        {"DoNotReset", 1, {1, 0, 1}, {0.25f, 0.5f, 0.75f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Distinct names per case give each case textures of its own instead of finding the
        // previous case's targets with the other DoNotReset setting.
        const std::string base = std::string("Acc") + std::to_string(c.doNotReset);
        const std::string first = base + "[0]", second = base + "[1]", pair = base + "[]";
        STaRenderCommandList list;
        list.commands = {floatTexture(first.c_str(), c.doNotReset), floatTexture(second.c_str()),
                         command("step", "Shader", {{"s0", pair}}, {{"Color0", pair}}, {effectParam(step)})};
        CTaRendererCmds* renderer = use(list);
        ASSERT_NE(renderer, nullptr);
        for (const std::string& name : {first, second}) {
            // Both buffers are cleared to zero before the first frame, so the expected sums start
            // from 0. The frame buffer is restored so that Sync draws to the window again.
            m_driver->setRenderTarget(m_driver->findTexture(name.c_str()), true, true, video::SColor(0, 0, 0, 0));
            m_driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
        }
        for (int f = 0; f < 3; ++f) {
            ASSERT_TRUE(Sync());
            // The list has a single pair, so it is entry 0; at() throws rather than reading past
            // an empty table.
            const STaFlipFlop& entry = renderer->flipFlops().at(0);
            EXPECT_EQ(entry.current, c.current[f]) << "frame " << f;
            const std::vector<float> texels = taTestTexels(m_driver, entry.get());
            EXPECT_NEAR(texels[0], c.value[f], 1e-4) << "frame " << f;
        }
    }
}

TEST_F(TaRenderCmdsGLTest, AShownSceneDrawsThroughItsOwnList)
{
    // The list's effect swaps red and blue of what the list's own texture was cleared to.
    std::ofstream(m_dir + "/shaders/Swap.hlsl")
        << "/*\n[TARV_BEGIN]\n//title Swap\n[TARV_END]\n*/\n#include \"PostQuad.hlsli\"\n"
           "sampler2D Source : register(s0);\n"
           "float4 ps_main(POST_OUTPUT input) : COLOR0\n{\n    return float4(tex2D(Source, input.uv).bgr, 1);\n}\n";
    // The scene carries its own command list: it makes SceneTexture, clears it to (0.25, 0.5,
    // 0.75), then runs Swap.hlsl from SceneTexture to the Display.
    writeFile("own.tscn", R"({ Scene
  { Cameras
    { Camera
    }
  }
  { TarvRenderCommands
    { Commands
      { C0
        name STR scene texture
        cmd STR Create Texture
        { Parameters
          { P0
            name STR Name
            value STR SceneTexture
          }
          { P1
            name STR ColorFormat
            value I4 10
          }
          { P2
            name STR Size
            value I4 1
          }
          { P3
            name STR SizeWidth
            value I4 0
          }
          { P4
            name STR SizeHeight
            value I4 0
          }
          { P5
            name STR OwnZBuffer
            value I4 0
          }
        }
      }
      { C1
        name STR clear
        cmd STR Clear
        { Outputs
          { O
            name STR Color0
            value STR SceneTexture
          }
        }
        { Parameters
          { P0
            name STR ClearTarget
            value I4 1
          }
          { P1
            name STR ClearColor
            value FP 0.25 0.5 0.75
          }
        }
      }
      { C2
        name STR swap
        cmd STR Shader
        { Inputs
          { I
            name STR s0
            value STR SceneTexture
          }
        }
        { Outputs
          { O
            name STR Color0
            value STR Display
          }
        }
        { Parameters
          { P
            name STR Shader
            { Effect
              filename STR Swap.hlsl
            }
          }
        }
      }
    }
  }
}
)");
    ASSERT_EQ(LoadScene((m_dir + "/own.tscn").c_str(), 0, 1, 1, 1, 1, 1, 5, 40, false, "own"), 0);
    // The shown code expects renderer ID 5 and effect ID 40 to be created by LoadScene, and the
    // same two IDs are checked again after DeleteScene.
    EXPECT_TRUE(taRendererExists(5));
    EXPECT_TRUE(EffectExist(40));
    ITaRenderer* builtIn = taGetCurrentRenderer();
    // Showing the scene makes its own list's renderer current in place of the built-in one.
    ShowScene(0);
    EXPECT_NE(taGetCurrentRenderer(), builtIn);
    video::IImage* shot = frame();
    ASSERT_NE(shot, nullptr);
    const video::SColor centre = shot->getPixel(kWidth / 2, kHeight / 2);
    // The swapped colour is (0.75, 0.5, 0.25), and with no Gamma command in the list it reaches
    // the window as 0.75*255 ≈ 191, 128 and 0.25*255 ≈ 64.
    EXPECT_NEAR(centre.getRed(), 191, 1);
    EXPECT_NEAR(centre.getGreen(), 128, 1);
    EXPECT_NEAR(centre.getBlue(), 64, 1);
    shot->drop();
    // Hiding the scene gives the built-in renderer back, and deleting it removes both the renderer
    // and the effect.
    HideScene(0);
    EXPECT_EQ(taGetCurrentRenderer(), builtIn);
    DeleteScene(0);
    EXPECT_FALSE(taRendererExists(5));
    EXPECT_FALSE(EffectExist(40));
}

TEST_F(TaRenderCmdsGLTest, CreateTextureKeepsAMatchingTargetAndRefusesAnother)
{
    // Size 0 makes the command use SizeWidth and a fixed height of 8 instead of the screen size.
    // Format 8 produces ECF_R32F, as the checks below show.
    auto make = [](const char* name, int format, int width, int own) {
        return command("make", "Create Texture", {}, {},
                       {stringParam("Name", name), intParam("ColorFormat", format), intParam("Size", 0),
                        intParam("SizeWidth", width), intParam("SizeHeight", 8), intParam("OwnZBuffer", own)});
    };
    ITaVideoDriverExt* ext = taGetManager()->getVideoDriverExt();
    // "Made" shares the depth buffer and "Own" has one of its own, so later cases can try each the
    // other way.
    ASSERT_TRUE(taCreateCommandTexture(m_driver, ext, make("Made", 8, 16, 0), m_driver->getScreenSize()));
    ASSERT_TRUE(taCreateCommandTexture(m_driver, ext, make("Own", 8, 16, 1), m_driver->getScreenSize()));
    video::ITexture* made = m_driver->findTexture("Made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getColorFormat(), video::ECF_R32F);
    EXPECT_EQ(made->getSize(), core::dimension2du(16, 8));
    EXPECT_FALSE(made->hasMipMaps());
    // Each case asks again for a name that already exists, or for one too large. A request that
    // matches in format, size and depth buffer is accepted without change; any mismatch is refused
    // and logged.
    const struct {
        const char* what;
        STaRenderCommand command;
        bool made;
        const char* message;
    } cases[] = {
        {"the same again", make("Made", 8, 16, 0), true, nullptr},
        {"another colour format", make("Made", 10, 16, 0), false,
         "Create texture 'make' failed: texture 'Made' already exist with different color format. Restart engine may be necessary"},
        {"another size", make("Made", 8, 32, 0), false,
         "Create texture 'make' failed: texture 'Made' already exist with different dimension. Restart engine may be necessary"},
        {"a depth buffer of its own", make("Made", 8, 16, 1), false,
         "Create texture 'make' failed: texture 'Made' already exist with different own z-buffer.  Restart engine may be necessary"},
        {"a shared depth buffer", make("Own", 8, 16, 0), false,
         "Create texture 'make' failed: texture 'Own' already exist with different own z-buffer.  Restart engine may be necessary"},
        {"past the driver's largest texture", make("Huge", 8, 1 << 20, 0), false,
         "Create texture 'make' failed : texture 'Huge' would be 1048576x8"},
    };
    for (const auto& c : cases) {
        TaLogCapture log;
        EXPECT_EQ(taCreateCommandTexture(m_driver, ext, c.command, m_driver->getScreenSize()), c.made) << c.what;
        // Messages are matched as substrings. On a miss, the last logged line is printed to show
        // what was said instead.
        if (c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.what << ": " << (log.lines.empty() ? "" : log.lines.back());
        }
    }
    // The refused requests neither replace nor rebuild the first texture, and the oversized one is
    // never created.
    EXPECT_EQ(m_driver->findTexture("Made"), made); // kept, never made again
    EXPECT_EQ(m_driver->findTexture("Huge"), nullptr);
}

TEST_F(TaRenderCmdsGLTest, AListRunsOnceIntoATexture)
{
    STaRenderCommandList list;
    // The list draws to Display, which taRenderCommandsToTarget sends into the given target
    // instead of the window.
    list.commands = {floatTexture("Once"),
                     command("clear", "Clear", {}, {{"Color0", "Display"}},
                             {intParam("ClearTarget", 1), colourParam("ClearColor", 0.5f, 0.25f, 1)})};
    video::ITexture* target = taTestFloatTarget(m_driver, "OnceTarget", 8, 8);
    ITaRenderer* before = taGetCurrentRenderer();
    // The one-off run happens inside a scene begun and ended here, outside the per-frame Sync.
    ASSERT_TRUE(taBeginScene());
    EXPECT_EQ(taRenderCommandsToTarget(list, target), 0);
    taEndScene();
    // Running a list into a target leaves the current renderer as it was.
    EXPECT_EQ(taGetCurrentRenderer(), before);
    const std::vector<float> texels = taTestTexels(m_driver, target);
    // The expected values are the clear colour rounded to 8-bit steps (0.5 gives 128/255 and 0.25
    // gives 64/255), which a tolerance of 1e-3 would not accept for the raw 0.5 and 0.25.
    EXPECT_NEAR(texels[0], 128 / 255.0f, 1e-3);
    EXPECT_NEAR(texels[1], 64 / 255.0f, 1e-3);
    EXPECT_NEAR(texels[2], 1.0f, 1e-3);
}

// Antialiasing and the post chain with nowhere to draw: said, and the picture goes to the window as
// it is instead of the stage drawing through a missing texture.
class TaRenderCmdsNoDestinationGLTest : public TaRenderCmdsGLTest
{
protected:
    void SetUp() override
    {
        // This skips TaRenderCmdsGLTest::SetUp so that the engine can start with antialiasing on;
        // the inherited TearDown still releases the renderer and the effects.
        TaScratchTest::SetUp();
        STaSetupParams params = taTestGLSetup(m_dir + "/", kWidth, kHeight, true);
        params.antialias = 1;
        ASSERT_EQ(taSetup(params), 0) << "no OpenGL device: run under xvfb-run";
        m_driver = taEngine().videoDriver;
        ASSERT_NE(taGetRendererCtxAdv(), nullptr);
    }
};

TEST_F(TaRenderCmdsNoDestinationGLTest, AntialiasAndPostProcessingToTheWindowFromAPlainTexture)
{
    // A plain 4x4 texture, not a flip-flop pair, is the source that the Display-bound stages
    // refuse.
    taTestPicture(m_driver, "Picture", 4, 4, [](u32, u32) { return video::SColor(255, 30, 120, 210); });
    const struct {
        const char* what;
        STaRenderCommand command;
        const char* message;
    } cases[] = {
        {"antialias", command("aa", "Antialias", {{"Source", "Picture"}, {"Work", "BackRTT[2]"}, {"History", "BackRTT[3]"}},
                              {{"Color0", "Display"}}),
         "CTaRenderCmd_Antialias command 'aa' : Failed. Use flipflop texture([]) as input when output is Display"},
        {"post processing", command("post", "Post Processing", {{"Source", "Picture"}}, {{"Color0", "Display"}}),
         "CTaRenderCmd_PostProc command 'post' : Failed. when output is Display, need to use flipflop texture([]) as "
         "source or set a Work"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STaRenderCommandList list;
        // The clear runs before the failing stage, yet the centre still shows the picture's
        // colour, so the refused stage passes its source to the window as it is.
        list.commands = {command("clear", "Clear", {}, {{"Color0", "Display"}}, {intParam("ClearTarget", 1)}), c.command};
        ASSERT_NE(use(list), nullptr);
        // The capture starts before frame(), because the stage reports its failure while the frame
        // is drawn.
        TaLogCapture log;
        video::IImage* shot = frame();
        ASSERT_NE(shot, nullptr);
        EXPECT_TRUE(log.contains(c.message));
        const video::SColor centre = shot->getPixel(kWidth / 2, kHeight / 2);
        EXPECT_NEAR(centre.getRed(), 30, 1);
        EXPECT_NEAR(centre.getGreen(), 120, 1);
        EXPECT_NEAR(centre.getBlue(), 210, 1);
        shot->drop();
    }
}

// The sample city, drawn by the built-in light pre-pass frame and by a command list that spells it out.
class TaRenderCmdsCityGLTest : public TaScratchTest
{
protected:
    void SetUp() override
    {
        TaScratchTest::SetUp();
        // Both frames draw the same sample city copied into the scratch directory.
        ASSERT_TRUE(taTestUseSampleCity(m_dir, TARV_SAMPLES_DIR));
        ASSERT_EQ(taSetup(taTestGLSetup(m_dir + "/", 160, 120, true)), 0) << "no OpenGL device: run under xvfb-run";
        // A stopped timer set to 0 gives the built-in frame and the command frame the same
        // animation time.
        taEngine().device->getTimer()->stop();
        taEngine().device->getTimer()->setTime(0);
    }
    void TearDown() override
    {
        taSetCurrentRenderer(nullptr);
        taShutdown();
        TaScratchTest::TearDown();
    }
    // Each frame starts from targets filled with a colour neither frame makes, so that a step one
    // of them leaves out cannot borrow what the other drew.
    video::IImage* frame(const char* file)
    {
        video::IVideoDriver* driver = taEngine().videoDriver;
        // Only targets in the table that already exist are filled; each fill is followed by a
        // return to the frame buffer so that Sync draws to the window.
        for (const STaRenderTargetSpec& spec : taRenderTargetTable(video::ECF_A16B16G16R16F, driver->getScreenSize()))
            if (video::ITexture* target = driver->findTexture(spec.name.c_str())) {
                driver->setRenderTarget(target, true, false, video::SColor(255, 255, 0, 255));
                driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
            }
        EXPECT_TRUE(Sync());
        EXPECT_EQ(taScreenshot(file), 0);
        return taEngine().videoDriver->createImageFromFile(file);
    }
};

TEST_F(TaRenderCmdsCityGLTest, TheLightPrePassFrameSpeltOutAsCommandsDrawsTheSamePicture)
{
    ASSERT_EQ(LoadScene("city.tscn", 0, 1, 1, 1, 1, 1, 1, 1, false, "city"), 0);
    ShowScene(0);
    // The scene is advanced a fixed 2000 before either frame, so both draw the same state.
    ASSERT_EQ(AnimateScene(0, 2000), 0);
    CTaRendererCtxAdv* context = taGetRendererCtxAdv();
    ASSERT_NE(context, nullptr);

    // The geometry steps write normals and depth. The picture steps draw into the back pair and
    // also name DepthRTT as their second output.
    const TaPairs geometry = {{"Color0", "NormalRTT"}, {"Color1", "DepthRTT"}};
    const TaPairs picture = {{"Color0", "BackRTT[]"}, {"Color1", "DepthRTT"}};
    STaRenderCommandList list;
    // Object materials are drawn with Lpp.hlsl for opaque objects and Forward.hlsl for transparent
    // ones, which the commands pick through their Technique and RenderPass parameters.
    list.opaqueFile = taFindFile("Lpp.hlsl");
    list.transparentFile = taFindFile("Forward.hlsl");
    // The order follows a light pre-pass frame: clear, geometry into normals and depth, lights and
    // their post effects, solid objects, then transparent objects, volumetric light, glow,
    // effects, depth of field and finally gamma to the window.
    list.commands = {
        command("clear", "Clear", {}, {{"Color0", "BackRTT[]"}},
                {intParam("ClearTarget", 1), intParam("ClearZBuffer", 1), intParam("UseBgColor", 1)}),
        command("clear geometry", "Shader", {}, geometry, {effectParam(context->shadowMapRenderer()->clearEffect())}),
        command("geometry", "Render Objects", {}, geometry,
                {intParam("RenderList", 1), intParam("RenderPass", 0), stringParam("Technique", "depth")}),
        command("lights", "Light Pass", {}, {{"Color0", "LightRTT"}}),
        command("light effects", "Post Processing", {{"Source", "LightRTT"}, {"Work", "BackRTT[1]"}},
                {{"Color0", "LightRTT"}}, {stringParam("Render", "lightpost")}),
        command("solid", "Render Objects", {}, picture,
                {intParam("RenderList", 1), stringParam("Technique", "Default"), intParam("ZBuffer", 2)}),
        command("transparent", "Render Objects", {}, picture,
                {intParam("RenderList", 2), intParam("RenderPass", 1), intParam("ZWrite", 2)}),
        command("volumetric", "Light Volumetric", {}, {{"Color0", "BackRTT[]"}}),
        command("glow source", "DownSample", {{"Source", "BackRTT[]"}}, {{"Color0", "HalfScreen[2]"}}, {intParam("When", 1)}),
        command("effects", "Render Objects", {}, picture,
                {intParam("RenderList", 3), intParam("RenderPass", 2), intParam("ZWrite", 2)}),
        command("glow", "Glow", {{"Source", "HalfScreen[2]"}}, {{"Color0", "BackRTT[]"}}, {intParam("When", 1)}),
        command("dof", "Depth of Field", {{"Source", "BackRTT[]"}, {"Depth", "DepthRTT"}, {"Work", "BackRTT[2]"}},
                {{"Color0", "BackRTT[]"}}),
        command("gamma", "Gamma", {{"Source", "BackRTT[]"}}, {{"Color0", "Display"}}, {intParam("When", 1)}),
    };
    ITaRenderer* commands = taGetManager()->getRendererManager()->createRendererCmds(context, list);
    ASSERT_NE(commands, nullptr);

    // The built-in renderer is still current here, so this frame is the reference; the command
    // renderer is set current only afterwards.
    video::IImage* builtIn = frame("built-in.png");
    taSetCurrentRenderer(commands);
    video::IImage* spelt = frame("commands.png");
    // The engine holds the renderer while it is current, so this drop does not free it; TearDown
    // releases it.
    commands->drop();
    ASSERT_TRUE(builtIn && spelt);
    int differing = 0, lit = 0, worst = 0;
    const core::dimension2du size = builtIn->getDimension();
    for (u32 y = 0; y < size.Height; ++y)
        for (u32 x = 0; x < size.Width; ++x) {
            const video::SColor p = builtIn->getPixel(x, y), q = spelt->getPixel(x, y);
            // A pixel's difference is the largest of its three channel differences, and anything
            // above 2 counts as differing.
            const int d = std::max({std::abs(int(p.getRed()) - int(q.getRed())), std::abs(int(p.getGreen()) - int(q.getGreen())),
                                    std::abs(int(p.getBlue()) - int(q.getBlue()))});
            worst = std::max(worst, d);
            differing += d > 2 ? 1 : 0;
            // The lit count uses the built-in picture only, so two equally black pictures cannot
            // pass: more than a quarter of 160 by 120, that is 4800 pixels, must be brighter than
            // 20.
            lit += p.getLuminance() > 20 ? 1 : 0;
        }
    EXPECT_EQ(differing, 0) << "worst difference " << worst;
    EXPECT_GT(lit, int(size.Width * size.Height / 4)) << "the city is drawn";
    builtIn->drop();
    spelt->drop();
}

} // namespace
