// Effect-framework files (.fx) as demo makers bring them, loaded as effects and drawn on the OpenGL
// device (run under Xvfb): a lit, textured mesh in two passes, a post effect whose techniques pass
// values to the shader's uniform parameters, and a skinned mesh.
#include "TaTestSupport.h"

#include "effects/TaEffectDefFx.h"
#include "effects/TaEffectManager.h"
#include "engine/TaEngine.h"
#include "engine/TaManager.h"
#include "nodes/TaTextureManager.h"
#include "render/TaRenderServices.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using namespace irr;

class TaEffectFxGLTest : public TaScratchTest
{
protected:
    void SetUp() override
    {
        TaScratchTest::SetUp();
        // ASSERT_EQ inside SetUp ends the test before its body runs when no OpenGL device can be
        // set up, so the tests never touch a missing driver.
        ASSERT_EQ(taSetup(taTestGLSetup(m_dir + "/", 160, 120)), 0) << "no OpenGL device: run under xvfb-run";
        driver = taEngine().videoDriver;
        manager = taGetManager()->getEffectManager();
    }
    void TearDown() override
    {
        // Each reference the fixture holds and each material extension handle is released here
        // while the engine still runs, before taShutdown tears it down.
        if (effect)
            effect->drop();
        if (shot)
            shot->drop();
        for (u32 handle : handles)
            taFreeMaterialExt(handle);
        taShutdown();
        TaScratchTest::TearDown();
    }

    // Copies an effect file of the test data beside the scratch folder's files and loads it.
    bool load(const char* name)
    {
        // The file is copied under its bare name into the scratch folder, next to the images that
        // writeImage puts there, so createEffect is given only that name.
        std::ifstream file(std::string(TARV_TEST_DATA_DIR) + "/fx/" + name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        writeFile(name, text.str());
        effect = manager->createEffect(name, -1, nullptr);
        // EXPECT rather than ASSERT because this helper returns a value; callers wrap it in
        // ASSERT_TRUE so a failed load ends the test.
        EXPECT_NE(effect, nullptr) << manager->getLastError();
        return effect != nullptr;
    }
    void writeImage(const char* file, video::SColor colour)
    {
        // A 2 x 2 image of a single colour gives the same texel wherever it is sampled, whatever
        // the filtering.
        video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(2, 2));
        image->fill(colour);
        // ASSERT_TRUE in a void helper only returns from the helper; the failure is still recorded
        // against the test.
        ASSERT_TRUE(driver->writeImageToFile(image, file));
        image->drop();
    }
    // A pass of the effect on a material, through a material extension record of its own.
    void apply(video::SMaterial& material, int technique, int pass)
    {
        // Each call takes a new handle and records it, so TearDown frees every handle the test
        // created.
        const u32 handle = taNewMaterialExt();
        handles.push_back(handle);
        STaMaterialExt* record = taGetMaterialExt(handle);
        record->effect = effect;
        record->technique = technique;
        record->pass = pass;
        STaMaterial passMaterial;
        ASSERT_TRUE(effect->getPassMaterial(technique, pass, passMaterial));
        // The pass's material and the extension handle are merged into the node's own material, so
        // the node draws with that pass from then on.
        taApplyMaterial(passMaterial, material, handle, taGetManager()->getVideoDriverExt());
    }
    // A 3 x 3 quad at z = 4 facing the camera.
    scene::IMeshSceneNode* quad()
    {
        scene::IMesh* mesh = taEngine().sceneManager->getGeometryCreator()->createPlaneMesh(
            core::dimension2df(3, 3), core::dimension2du(1, 1), nullptr, core::dimension2df(1, 1));
        scene::IMeshSceneNode* node = taEngine().sceneManager->addMeshSceneNode(mesh);
        // The scene node keeps its own reference to the mesh, so dropping the creator's reference
        // leaves the node as its owner.
        mesh->drop();
        node->setPosition(core::vector3df(0, 0, 4));
        node->setRotation(core::vector3df(-90, 0, 0));
        return node;
    }
    void screenshot()
    {
        // A frame is rendered through Sync before the screenshot; the previous image is dropped,
        // so `shot` only ever holds the latest frame.
        ASSERT_TRUE(Sync());
        ASSERT_EQ(taScreenshot("shot.png"), 0);
        if (shot)
            shot->drop();
        shot = driver->createImageFromFile("shot.png");
        ASSERT_NE(shot, nullptr);
    }
    // The pixel of the last screenshot where a world position lands.
    video::SColor at(const core::vector3df& position) const
    {
        // The projection goes through the scene's active camera, so it matches the last screenshot
        // only while the camera stays where it was.
        const core::position2di pixel =
            taEngine().sceneManager->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(position);
        return shot->getPixel(u32(pixel.X), u32(pixel.Y));
    }

    video::IVideoDriver* driver = nullptr;
    CTaEffectManager* manager = nullptr;
    CTaEffect* effect = nullptr;
    video::IImage* shot = nullptr;
    std::vector<u32> handles;
};

::testing::AssertionResult near(video::SColor got, int red, int green, int blue, int tolerance = 3)
{
    // Each colour channel must be within the tolerance on its own; alpha is not compared.
    if (std::abs(int(got.getRed()) - red) <= tolerance && std::abs(int(got.getGreen()) - green) <= tolerance &&
        std::abs(int(got.getBlue()) - blue) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.getRed() << ", " << got.getGreen() << ", " << got.getBlue()
                                         << "), want (" << red << ", " << green << ", " << blue << ")";
}

TEST_F(TaEffectFxGLTest, ALitTexturedMeshInTwoPasses)
{
    writeImage("lit-diffuse.png", video::SColor(255, 128, 102, 51));
    ASSERT_TRUE(load("lit-textured.fx"));
    ASSERT_EQ(effect->techniqueCount(), 1u);
    ASSERT_EQ(effect->passCount(0), 2u);
    // The base pass and, over it, the additive rim pass: one node each on the same quad.
    scene::IMeshSceneNode* base = quad();
    scene::IMeshSceneNode* rim = quad();
    // The rim node draws the base node's mesh, so both passes cover exactly the same pixels.
    rim->setMesh(base->getMesh());
    apply(base->getMaterial(0), 0, 0);
    apply(rim->getMaterial(0), 0, 1);

    // Lit head-on: texture x (ambient 0.2 + light 0.6), then the rim's blue added.
    screenshot();
    // With texture (128, 102, 51) and 0.2 + 0.6 = 0.8 of light: 128 x 0.8 = 102.4, 102 x 0.8 =
    // 81.6 and 51 x 0.8 = 40.8 round to (102, 82, 41), and the rim adds 128 to blue.
    EXPECT_TRUE(near(at(core::vector3df(0, 0, 4)), 102, 82, 41 + 128));
    // Pixel (2, 2) lies in the frame's corner, outside the quad, where only the black clear colour
    // shows.
    EXPECT_TRUE(near(shot->getPixel(2, 2), 0, 0, 0)); // outside the quad

    // Lit from behind: ambient only, and no rim.
    const f32 away[3] = {0, 0, -1};
    ASSERT_TRUE(effect->setFloatArray("LightDirection", away, 3));
    screenshot();
    // With ambient alone, 0.2 of (128, 102, 51) gives (25.6, 20.4, 10.2), which is (26, 20, 10).
    EXPECT_TRUE(near(at(core::vector3df(0, 0, 4)), 26, 20, 10));
}

TEST_F(TaEffectFxGLTest, APostEffectReadsItsSamplerStateTextureAndTheValuesOfItsTechniques)
{
    writeImage("post-source.png", video::SColor(255, 204, 102, 51));
    ASSERT_TRUE(load("post-tint.fx"));
    ASSERT_EQ(effect->techniqueCount(), 2u);
    // A 4 x 4 floating-point target lets glReadPixels return the channels as floats; pixel (2, 2)
    // lies inside it.
    video::ITexture* target = taGetManager()->getTextureManager()->getRenderTarget(core::dimension2du(4, 4),
                                                                                 video::ECF_A32B32G32R32F);
    ASSERT_NE(target, nullptr);
    // Technique 1's values equal the source image divided by 255: 204 / 255 = 0.8, 102 / 255 = 0.4
    // and 51 / 255 = 0.2.
    const std::array<float, 4> expected[2] = {{0.1f, 0.3f, 0.4f, 1}, {0.8f, 0.4f, 0.2f, 1}};
    for (int technique = 0; technique < 2; ++technique) {
        ASSERT_TRUE(taBeginScene());
        driver->setRenderTarget(target, true, true, video::SColor(0, 0, 0, 0));
        EXPECT_TRUE(taGetManager()->getRenderServices()->drawEffectQuad(effect, technique, 0));
        std::array<float, 4> pixel = {};
        // The read happens while the target is still bound, before the frame buffer is restored,
        // because glReadPixels reads whatever framebuffer is bound at that moment.
        glReadPixels(2, 2, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
        driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
        taEndScene();
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(pixel[c], expected[technique][c], 2.0f / 255) << "technique " << technique << " channel " << c;
    }
}

// A Direct3D 10 texture object read through a SamplerState, in an effect-framework file.
TEST_F(TaEffectFxGLTest, ATextureObjectSampledThroughASamplerState)
{
    writeImage("object.png", video::SColor(255, 51, 153, 204));
    // The ResourceName annotation ties Picture to object.png, written just above, and the pixel
    // shader samples it with the declared SamplerState.
    writeFile("object.fx", "Texture2D Picture <string ResourceName = \"object.png\";>;\nSamplerState Linear;\n"
                           "float4 vs(float4 p : POSITION, inout float2 uv : TEXCOORD0) : POSITION { return p; }\n"
                           "float4 ps(float2 uv : TEXCOORD0) : COLOR0 { return Picture.Sample(Linear, uv); }\n"
                           "technique T { pass P { VertexShader = compile vs_3_0 vs(); PixelShader = compile ps_3_0 ps(); } }\n");
    effect = manager->createEffect("object.fx", -1, nullptr);
    ASSERT_NE(effect, nullptr) << manager->getLastError();
    video::ITexture* target = taGetManager()->getTextureManager()->getRenderTarget(core::dimension2du(4, 4),
                                                                                 video::ECF_A32B32G32R32F);
    ASSERT_TRUE(taBeginScene());
    driver->setRenderTarget(target, true, true, video::SColor(0, 0, 0, 0));
    EXPECT_TRUE(taGetManager()->getRenderServices()->drawEffectQuad(effect, 0, 0));
    std::array<float, 4> pixel = {};
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
    driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
    taEndScene();
    // The expected values are the image colour (51, 153, 204) divided by 255.
    const std::array<float, 4> expected = {0.2f, 0.6f, 0.8f, 1};
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(pixel[c], expected[c], 2.0f / 255) << c;
}

TEST_F(TaEffectFxGLTest, ASkinnedMeshDrawsWithJointZeroAtWeightOne)
{
    ASSERT_TRUE(load("skinned.fx"));
    scene::IMeshSceneNode* node = quad();
    apply(node->getMaterial(0), 0, 0);
    screenshot();
    // Where the mesh is (joint 0 leaves it in place), not where joint 1 would move it.
    EXPECT_TRUE(near(at(core::vector3df(0, 0, 4)), 64, 191, 128));
    // The quad reaches 1.5 from its centre, so x = 2.6 lies outside the mesh at rest and stays
    // black unless the vertices were moved.
    EXPECT_TRUE(near(at(core::vector3df(2.6f, 0, 4)), 0, 0, 0));
    // glGetError also reports errors left over from earlier GL calls, so this checks that the
    // whole draw raised none.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Malformed framework files fail with their line; nothing of them is kept.
TEST_F(TaEffectFxGLTest, MalformedFilesFailWithTheirLine)
{
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"float4 f() : COLOR0 { return 1; }\ntechnique T {\n pass P { PixelShader = compile ps_5_0 f(); }\n}\n",
         "bad.fx(3): the compile target 'ps_5_0' is not supported"},
        {"technique T {\n pass P {\n  PixelShader = asm { ps_2_0 };\n }\n}\n", "bad.fx(3): assembly shaders are not supported"},
        {"technique T {\n pass P {\n  SrcBlend = Sometimes;\n }\n}\n", "bad.fx(3): the blend factor 'Sometimes' is not known"},
        {"technique T {\n pass P {\n  VertexShader = Missing;\n }\n}\n", "bad.fx(3): the shader 'Missing' is not declared"},
        {"technique T {\n pass P {\n", "bad.fx(1): '{' is never closed"},
        {"float4 f(float a) : COLOR0 { return a; }\ntechnique T {\n pass P { PixelShader = compile ps_2_0 f(1, 2); }\n}\n",
         "bad.fx(3): the compile line of pass 'P' passes 2 values to 'f', which takes 1 uniform parameters"},
        {"technique T {\n pass P {\n  PixelShader = compile vs_2_0 f();\n }\n}\n", "bad.fx(3): PixelShader compiled for the wrong stage"},
    };
    // The same file name is rewritten for each case, and a new loader is made each time, so no
    // state is carried from one case to the next.
    for (const auto& c : cases) {
        writeFile("bad.fx", c.text);
        CTaEffectDefLoaderFx loader;
        ASSERT_TRUE(loader.canLoad("bad.fx")) << c.text;
        const char* error = nullptr;
        // The loader is expected to hand back a definition even when it fails, with the error
        // message in `error`; the definition is then dropped.
        ITaEffectDef* definition = loader.load(nullptr, "bad.fx", nullptr, true, &error);
        ASSERT_NE(definition, nullptr);
        ASSERT_NE(error, nullptr) << c.text;
        // Only the start of the error is compared with the expected message, so further text after
        // it is allowed.
        EXPECT_EQ(std::string(error).compare(0, strlen(c.message), c.message), 0) << error;
        definition->drop();
    }
}

} // namespace
