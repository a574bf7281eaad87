// HLSL materials on the OpenGL device (run under Xvfb): a mesh drawn through a translated pair
// against Irrlicht's fixed-function path, several float targets at once, hot reload, a corpus of
// Direct3D 9 style shaders that must translate and link, the renderers' effects and the default
// particle effect in every variant, and the light pre-pass effects drawn over a synthetic scene
// against their lighting model.
#include "TaTestSupport.h"

#include "engine/TaEngine.h"
#include "core/TaLog.h"
#include "driver/TaMaterialExt.h"
#include "engine/TaManager.h"
#include "effects/TaEffect.h"
#include "effects/TaEffectDefTarv.h"
#include "effects/TaEffectManager.h"
#include "effects/TaGPUProgrammingServices.h"
#include "nodes/TaSceneNodeExt.h"
#include "nodes/TaSurface.h"
#include "platform/TaPlatform.h"
#include "render/TaRenderServices.h"
#include "render/TaRendererManager.h"

// Defined before the GL headers so that glext.h declares the post-1.1 entry points as prototypes,
// which the tests call directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace irr;

// Sets what the test shaders read: the world-view-projection, a tint and an array of values.
class CTestConstants : public video::IShaderConstantSetCallBack
{
public:
    // Builds the world-view-projection as P * V * W with Irrlicht's in-place multiply. It then
    // sends 16 floats of it to the vertex stage and the tint and value arrays to the pixel stage,
    // by name.
    void OnSetConstants(video::IMaterialRendererServices* services, s32) override
    {
        video::IVideoDriver* driver = services->getVideoDriver();
        core::matrix4 wvp = driver->getTransform(video::ETS_PROJECTION);
        wvp *= driver->getTransform(video::ETS_VIEW);
        wvp *= driver->getTransform(video::ETS_WORLD);
        services->setVertexShaderConstant("WorldViewProj", wvp.pointer(), 16);
        services->setPixelShaderConstant("Tint", tint, 4);
        services->setPixelShaderConstant("Values", values, 16);
    }
    // Defaults to white, so a shader that multiplies by Tint shows its texture unchanged until a
    // test zeroes some channels.
    f32 tint[4] = {1, 1, 1, 1};
    // Zero until the multiple-target test copies its sixteen expected values in, four per target.
    f32 values[16] = {};
};

// Each test gets a fresh 160 x 120 OpenGL device, the program's GPU services and one constant
// callback shared by every material it builds.
class TaGLShaderMaterialGLTest : public TaScratchTest
{
protected:
    void SetUp() override
    {
        TaScratchTest::SetUp();
        // Fails with a hint when no display is available instead of crashing on a null driver.
        ASSERT_EQ(taSetup(taTestGLSetup(m_dir + "/", 160, 120)), 0) << "no OpenGL device: run under xvfb-run";
        driver = taEngine().videoDriver;
        gpu = taGetManager()->getGPUProgrammingServices();
        // The fixture owns the one reference made by new. TearDown releases it.
        constants = new CTestConstants();
    }
    void TearDown() override
    {
        // The last screenshot is released while the driver that created it still exists, before
        // taShutdown.
        if (image)
            image->drop();
        taShutdown();
        // The fixture's own reference to the callback is released only after shutdown.
        constants->drop();
        TaScratchTest::TearDown();
    }

    std::string shaderPath(const char* name) const { return std::string(TARV_TEST_DATA_DIR) + "/shaders/" + name; }

    // Both stages come from the same file with entry points vs_main and ps_main. The result is a
    // material type id, negative when building fails, and `error` receives the compiler's text
    // when a pointer is given.
    s32 material(const std::string& file, std::string* error = nullptr,
                 video::E_MATERIAL_TYPE base = video::EMT_SOLID)
    {
        return gpu->getShaderMaterial(file.c_str(), "vs_main", 3, file.c_str(), "ps_main", 7, constants, base, 0,
                                      nullptr, error);
    }

    // A 4 x 4 texture of sixteen different colours.
    video::ITexture* checker()
    {
        // Red steps 40, 100, 160, 220 along x, green steps the same along y, and blue falls by 20
        // per step of x + y. That makes every one of the sixteen texels distinct, so a flipped or
        // shifted lookup shows.
        video::IImage* pattern = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(4, 4));
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 4; ++x)
                pattern->setPixel(x, y, video::SColor(255, 40 + x * 60, 40 + y * 60, 200 - (x + y) * 20));
        // The image is released as soon as the texture is made from it.
        video::ITexture* texture = driver->addTexture("checker", pattern);
        pattern->drop();
        return texture;
    }

    // A quad facing the camera at z = 4, slightly turned so that perspective shows.
    scene::IMeshSceneNode* quad(video::ITexture* texture)
    {
        // A 3 x 3 plane of one tile with the texture spread once across it.
        scene::IMesh* mesh = taEngine().sceneManager->getGeometryCreator()->createPlaneMesh(
            core::dimension2df(3, 3), core::dimension2du(1, 1), nullptr, core::dimension2df(1, 1));
        scene::IMeshSceneNode* node = taEngine().sceneManager->addMeshSceneNode(mesh);
        mesh->drop();
        node->setPosition(core::vector3df(0, 0, 4));
        // The plane mesh lies flat. Turning it -80 degrees about X leaves it 10 degrees off facing
        // the camera, and the 15 degrees about Y add the perspective the comparison should cover.
        node->setRotation(core::vector3df(-80, 15, 0));
        // Lighting is off so that the fixed-function draw shows the bare texture, which is what
        // the translated shader outputs.
        node->setMaterialFlag(video::EMF_LIGHTING, false);
        node->setMaterialTexture(0, texture);
        return node;
    }

    // Renders, writes the frame to shot.png in the scratch directory and reads it back into
    // `image`, releasing the previous shot first.
    void shoot()
    {
        ASSERT_TRUE(Sync());
        ASSERT_EQ(taScreenshot("shot.png"), 0);
        if (image)
            image->drop();
        image = driver->createImageFromFile("shot.png");
        ASSERT_NE(image, nullptr);
    }

    video::IVideoDriver* driver = nullptr;
    CTaGPUProgrammingServices* gpu = nullptr;
    CTestConstants* constants = nullptr;
    video::IImage* image = nullptr;
};

TEST_F(TaGLShaderMaterialGLTest, TexturedMeshMatchesTheFixedFunctionPath)
{
    // The first shot uses the node's default material, the fixed-function path, and becomes the
    // reference.
    scene::IMeshSceneNode* node = quad(checker());
    shoot();
    video::IImage* reference = image;
    // The reference is taken out of `image` so the next shoot() does not release it.
    image = nullptr;

    const s32 type = material(shaderPath("textured.hlsl"));
    ASSERT_GE(type, 0);
    node->setMaterialType(static_cast<video::E_MATERIAL_TYPE>(type));
    shoot();

    // `lit` counts pixels the quad covers, `different` counts pixels where any channel differs by
    // more than 2, and `worst` keeps the largest channel difference.
    int lit = 0, different = 0, worst = 0;
    for (u32 y = 0; y < 120; ++y)
        for (u32 x = 0; x < 160; ++x) {
            const video::SColor a = reference->getPixel(x, y), b = image->getPixel(x, y);
            // The difference of a pixel is its largest per-channel difference over red, green and
            // blue. Alpha is ignored.
            const int delta = std::max({std::abs(int(a.getRed()) - int(b.getRed())),
                                        std::abs(int(a.getGreen()) - int(b.getGreen())),
                                        std::abs(int(a.getBlue()) - int(b.getBlue()))});
            // Any pixel that is not opaque black counts as covered by the quad.
            lit += a.color != 0xFF000000;
            different += delta > 2;
            worst = std::max(worst, delta);
        }
    reference->drop();
    RecordProperty("lit", lit);
    RecordProperty("different", different);
    RecordProperty("worst", worst);
    EXPECT_GT(lit, 2000);          // the quad covers a good part of the frame
    // At most one lit pixel in 200 may differ. With 2000 lit pixels, up to 10 may be off by more
    // than 2.
    EXPECT_LE(different, lit / 200) << "worst channel difference " << worst;

    // The tint constant reaches the pixel shader.
    constants->tint[1] = 0;
    constants->tint[2] = 0;
    shoot();
    const video::SColor centre = image->getPixel(80, 60);
    // Every checker cell has at least 40 of red, so the centre keeps a clearly non-zero red.
    EXPECT_GT(centre.getRed(), 30u);
    EXPECT_EQ(centre.getGreen(), 0u);
    EXPECT_EQ(centre.getBlue(), 0u);
    // The translated materials and draws must leave no pending OpenGL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TaGLShaderMaterialGLTest, FourFloatTargetsAtOnce)
{
    // Four 16 x 16 RGBA 32-bit float targets, so values outside 0..1 and negative values survive
    // unclamped.
    video::ITexture* targets[4];
    for (int i = 0; i < 4; ++i) {
        targets[i] = driver->addRenderTargetTexture(core::dimension2du(16, 16), ("mrt" + std::to_string(i)).c_str(),
                                                    video::ECF_A32B32G32R32F);
        ASSERT_NE(targets[i], nullptr);
    }
    const s32 type = material(shaderPath("mrt.hlsl"));
    ASSERT_GE(type, 0);
    // Group i of four values is the RGBA that target i must hold. They include negatives, values
    // above 1 and 1e-3 to show that nothing is clamped or quantised.
    const f32 values[16] = {0.25f, -1.5f, 2.0f, 1.0f, 10.0f, 0.0f, 0.5f, -3.0f,
                            1e-3f, 100.0f, -0.125f, 7.0f, 0.75f, 0.75f, -0.75f, 64.0f};
    std::copy(values, values + 16, constants->values);

    ASSERT_TRUE(taBeginScene());
    CTaRenderServices* services = taGetManager()->getRenderServices();
    // All four targets are bound together, so one screen quad writes each output of mrt.hlsl to
    // its own target.
    ASSERT_TRUE(services->setRenderTargets(targets, 4));
    video::SMaterial quadMaterial;
    quadMaterial.MaterialType = static_cast<video::E_MATERIAL_TYPE>(type);
    services->drawScreenQuad(quadMaterial);
    for (int i = 0; i < 4; ++i) {
        // Each target is then bound on its own so that glReadPixels reads that target's colour, at
        // (8, 8) inside the quad.
        ASSERT_TRUE(driver->setRenderTarget(targets[i], false, false));
        GLfloat read[4] = {};
        glReadPixels(8, 8, 1, 1, GL_RGBA, GL_FLOAT, read);
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(read[c], values[i * 4 + c]) << "target " << i << " channel " << c;
    }
    // The window framebuffer is restored before the scene ends.
    driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
    taEndScene();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TaGLShaderMaterialGLTest, HotReloadChangesThePictureAndABrokenReloadKeepsIt)
{
    // A shader template whose pixel colour is filled in through %s. Each write replaces the file
    // on disk.
    const char* const shader = "float4x4 WorldViewProj;\n"
                               "float4 vs_main(float3 p : POSITION) : POSITION { return mul(float4(p, 1), WorldViewProj); }\n"
                               "float4 ps_main() : COLOR0 { return float4(%s); }\n";
    // Formats the template into a 512-byte buffer, which is enough for the short colours used
    // here, then writes the file.
    auto write = [&](const char* colour) {
        char text[512];
        snprintf(text, sizeof(text), shader, colour);
        writeFile("reload.hlsl", text);
    };
    write("1, 0, 0, 1");
    scene::IMeshSceneNode* node = quad(nullptr);
    const s32 type = material("reload.hlsl");
    ASSERT_GE(type, 0);
    node->setMaterialType(static_cast<video::E_MATERIAL_TYPE>(type));
    shoot();
    // The first build draws opaque red (ARGB 0xFFFF0000) at the centre of the quad.
    EXPECT_EQ(image->getPixel(80, 60).color, 0xFFFF0000);

    write("0, 1, 0, 1");
    const char* changed[] = {"reload.hlsl"};
    // Reloading by file name updates the material type the node already holds, so the same node
    // now draws green.
    taReloadShaders(1, changed);
    shoot();
    EXPECT_EQ(image->getPixel(80, 60).color, 0xFF00FF00);

    // The capture starts before the broken reload so that its log line is seen.
    TaLogCapture log;
    // "oops" is not a valid expression, so the shader fails to compile.
    write("0, 0, 1, oops");
    taReloadShaders(1, changed);
    EXPECT_TRUE(log.contains("Failed to compile reload.hlsl"));
    shoot();
    // After the failed reload the material keeps its last good program, so the picture stays
    // green.
    EXPECT_EQ(image->getPixel(80, 60).color, 0xFF00FF00);
}

// The copy pass of the render services: a render target drawn over the whole current target by
// sampling it at the pixel's own position.
const char* const kCopyShader =
    "float2 resolution; sampler2D smplr : register(s0); float4 vs_main(float4 pos:POSITION):POSITION { return "
    "pos; } float4 ps_main(float4 vp:VPOS) : COLOR0 {   float4 Color = tex2D(smplr, (vp.xy+float2(0.5,0.5) ) / "
    "resolution );   return Color; }";

// Sets `resolution` to the size of the target being drawn. The copy shader divides (VPOS + 0.5) by
// it to sample at the pixel's own texel centre: pixel 0 of 160 reads u = 0.5 / 160.
class CResolution : public video::IShaderConstantSetCallBack
{
public:
    void OnSetConstants(video::IMaterialRendererServices* services, s32) override
    {
        const core::dimension2du size = services->getVideoDriver()->getCurrentRenderTargetSize();
        const f32 resolution[2] = {f32(size.Width), f32(size.Height)};
        services->setPixelShaderConstant("resolution", resolution, 2);
    }
};

// Orientation: render targets keep OpenGL's row order (as Irrlicht's own draws do) and VPOS has
// OpenGL's lower-left origin, so a picture copied by VPOS through any number of render targets
// comes out the right way up. Checked with an asymmetric picture over odd and even chains.
TEST_F(TaGLShaderMaterialGLTest, CopyChainsKeepTheOrientation)
{
    // Red over the top-left quarter, green top-right, blue bottom-left and white bottom-right, in
    // image row order.
    video::IImage* quadrants = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(160, 120));
    for (u32 y = 0; y < 120; ++y)
        for (u32 x = 0; x < 160; ++x)
            quadrants->setPixel(x, y, y < 60 ? (x < 80 ? 0xFFFF0000 : 0xFF00FF00) : (x < 80 ? 0xFF0000FF : 0xFFFFFFFF));
    // A vertical or horizontal flip would move this black pixel away from (5, 5), and a one-pixel
    // shift would move it onto a neighbour.
    quadrants->setPixel(5, 5, 0xFF000000); // and one marked pixel
    video::ITexture* picture = driver->addTexture("quadrants", quadrants);
    quadrants->drop();
    // The copy shader is registered under a pseudo-path, so no file is read.
    gpu->store().setBuiltInSource("<test>/copy.hlsl", kCopyShader);
    CResolution* resolution = new CResolution();
    const s32 copy = gpu->getShaderMaterial("<test>/copy.hlsl", "vs_main", 3, "<test>/copy.hlsl", "ps_main", 7,
                                            resolution, video::EMT_SOLID, 0, nullptr);
    resolution->drop();
    ASSERT_GE(copy, 0);
    // Two same-size targets, used alternately for chains longer than one pass.
    video::ITexture* targets[2] = {driver->addRenderTargetTexture(core::dimension2du(160, 120), "chainA"),
                                   driver->addRenderTargetTexture(core::dimension2du(160, 120), "chainB")};

    // Bilinear filtering is off so that each pixel reads exactly one texel and a half-texel error
    // shows as a wrong colour rather than a blend.
    auto copyPass = [&](video::ITexture* source) {
        video::SMaterial material;
        material.MaterialType = static_cast<video::E_MATERIAL_TYPE>(copy);
        material.setTexture(0, source);
        material.TextureLayer[0].BilinearFilter = false;
        taGetManager()->getRenderServices()->drawScreenQuad(material);
    };
    // `passes` counts copy passes: 1 copies the first target straight to the window, and 4 goes A
    // to B to A to B before the window.
    for (int passes = 1; passes <= 4; ++passes) {
        SCOPED_TRACE(passes);
        ASSERT_TRUE(taBeginScene());
        // The picture into the first target with Irrlicht's own 2D draw.
        driver->setRenderTarget(targets[0], true, true, video::SColor(255, 0, 0, 0));
        driver->draw2DImage(picture, core::position2di(0, 0));
        // Target to target, then the last pass onto the window.
        for (int pass = 1; pass < passes; ++pass) {
            // The destination alternates by parity. With passes = 3, pass 1 copies A to B and pass
            // 2 copies B to A, and the final copy then reads targets[2 % 2], that is A.
            driver->setRenderTarget(targets[pass % 2], true, true, video::SColor(255, 0, 0, 0));
            copyPass(targets[(pass - 1) % 2]);
        }
        driver->setRenderTarget(video::ERT_FRAME_BUFFER, true, true, video::SColor(255, 0, 0, 0));
        // The final pass reads whichever target the loop last wrote, or A when no target-to-target
        // pass ran.
        copyPass(targets[(passes - 1) % 2]);
        taEndScene();
        ASSERT_EQ(taScreenshot("chain.png"), 0);
        video::IImage* shot = driver->createImageFromFile("chain.png");
        ASSERT_NE(shot, nullptr);
        // One pixel well inside each quarter must keep its colour, so an odd or even number of
        // passes shows no flip.
        EXPECT_EQ(shot->getPixel(20, 20).color, 0xFFFF0000);
        EXPECT_EQ(shot->getPixel(140, 20).color, 0xFF00FF00);
        EXPECT_EQ(shot->getPixel(20, 100).color, 0xFF0000FF);
        EXPECT_EQ(shot->getPixel(140, 100).color, 0xFFFFFFFF);
        EXPECT_EQ(shot->getPixel(5, 5).color, 0xFF000000);
        // The neighbour of the marked pixel is still red, so the mark did not move by one pixel
        // either way.
        EXPECT_EQ(shot->getPixel(6, 5).color, 0xFFFF0000);
        shot->drop();
    }
}

// Every pass of an effect file: its vertex and pixel shader as one material type.
void compileEffectPasses(CTaGPUProgrammingServices* gpu, const std::string& path, CTestConstants* constants)
{
    // Loads the effect definition and builds a material for every pass of every technique, one
    // vertex and one pixel entry point each.
    CTaEffectDefLoaderTarv loader;
    const char* errorText = nullptr;
    ITaEffectDef* effect = loader.load(nullptr, path.c_str(), nullptr, true, &errorText);
    // On a load error `errorText` is set and the test stops for this file with the message.
    ASSERT_EQ(errorText, nullptr) << path << ": " << errorText;
    const STaEffectInfo info = effect->getDesc();
    for (unsigned t = 0; t < info.techniques; ++t) {
        const STechnique* technique = effect->getTechnique(t);
        for (unsigned p = 0; p < effect->getTechniqueDesc(technique).passes; ++p) {
            const SPass* pass = effect->getPass(technique, p);
            std::string files[2], entries[2];
            for (unsigned i = 0; i < effect->getPassDesc(pass).shaders; ++i) {
                const STaShaderDesc shader = effect->getShaderDesc(effect->getShader(pass, i));
                // Any stage other than vertex is put in the pixel slot.
                const int slot = shader.stage == ETASTAGE_VERTEX ? 0 : 1;
                // A shader that names no file of its own is read from the effect file itself.
                files[slot] = shader.file && *shader.file ? shader.file : path;
                entries[slot] = shader.entryPoint ? shader.entryPoint : "";
            }
            // Passes without both a vertex and a pixel entry point cannot form one material, so
            // they are skipped.
            if (entries[0].empty() || entries[1].empty())
                continue;
            std::string error;
            // The message names the file, technique and pass, followed by the compiler's error
            // text.
            EXPECT_GE(gpu->getShaderMaterial(files[0].c_str(), entries[0].c_str(), 3, files[1].c_str(),
                                             entries[1].c_str(), 7, constants, video::EMT_SOLID, 0, nullptr, &error),
                      0)
                << path << " technique " << t << " pass " << p << "\n" << error;
        }
    }
    // The definition is released once all its passes have been built.
    effect->drop();
}

TEST_F(TaGLShaderMaterialGLTest, Direct3D9StyleShadersTranslateAndLink)
{
    // The hand-written test shaders, each built as vs_main/ps_main from one file.
    const char* const files[] = {"textured.hlsl", "mrt.hlsl", "samplers.hlsl", "screen.hlsl", "constants.hlsl",
                                 "tangents.hlsl"};
    for (const char* file : files) {
        std::string error;
        EXPECT_GE(material(shaderPath(file), &error), 0) << file << "\n" << error;
    }
    // Constructs of Direct3D 9 code as it is found (one file each): the effect framework's syntax,
    // skinning inputs, flat array initialisers, assigned globals, vector-to-array casts, byte-order
    // marks, GL extension macros, SamplerState read by tex2D.
    int constructs = 0;
    // Only plain files ending in .hlsl or .fx are built. Directories in the corpus folder are
    // skipped.
    taPlatformListDirectory(shaderPath("d3d9").c_str(), [&](const char* name, bool isDirectory) {
        if (isDirectory || !taFileHasExtension(name, {"hlsl", "fx"}))
            return;
        std::string error;
        EXPECT_GE(material(shaderPath("d3d9/") + name, &error), 0) << name << "\n" << error;
        ++constructs;
    });
    // Guards against an empty or misplaced corpus directory passing by building nothing.
    EXPECT_GE(constructs, 8);
    // The effect files under data/, every pass of every technique.
    std::vector<std::string> effects;
    // Held in a std::function so that the lambda can call itself on subdirectories.
    std::function<void(const std::string&)> walk = [&](const std::string& directory) {
        taPlatformListDirectory(directory.c_str(), [&](const char* name, bool isDirectory) {
            const std::string path = directory + "/" + name;
            if (isDirectory)
                walk(path);
            else if (taFileHasExtension(name, {"hlsl"}))
                effects.push_back(path);
        });
    };
    // Only .hlsl files are gathered here; each is loaded as an effect and every pass is built.
    walk(TARV_DATA_DIR);
    for (const std::string& path : effects)
        compileEffectPasses(gpu, path, constants);

    TaLogCapture log;
    const s32 type = material(shaderPath("constants.hlsl"));
    // Printing the constants of a linked program logs a vertex-shader section and each constant by
    // name, including the Bones and LightColors arrays.
    EXPECT_TRUE(gpu->printConstants(type));
    EXPECT_TRUE(log.contains("Vertex Shader Constants"));
    EXPECT_TRUE(log.contains("Name='Bones'"));
    EXPECT_TRUE(log.contains("Name='LightColors'"));
}

// The renderer's effects (light pre-pass and post-processing) in every variant the renderer asks for,
// built as effects: each links, holds every constant the renderer sets by name (one the compiler
// dropped would be set for nothing), reads its textures from the layers the renderer fills, and
// blends as its pass must.
TEST_F(TaGLShaderMaterialGLTest, RendererEffectsBuildInEveryVariant)
{
    using Names = std::vector<const char*>;
    using Layers = std::vector<std::pair<const char*, int>>;
    // Constant name lists, combined per case: a light-pass variant must hold the union of the
    // lists named in its row.
    const Names light = {"WorldViewProjection", "FarCorners", "LightColor"};
    const Names distant = {"LightDirection"};
    const Names point = {"LightPosition", "InvLightRadiusSqr"};
    const Names spot = {"LightPosition", "InvLightRadiusSqr", "LightDirection", "SpotlightAngles"};
    const Names shadow = {"ShadowWorldViewProj", "ShadowMaxD", "ShadowColor", "ShadowEpsilon"};
    const Names filtered = {"ShadowMapSize"}; // every filter but the single lookup steps by texels
    const Names volume = {"WorldViewProjection", "CameraPosition", "FarCornersWorld", "FarValue", "LightPosition",
                          "LightColor", "LightRadius", "LightPower", "IntensityClamp"};
    const Names cone = {"LightTanThetaSqr", "LightConeBase", "SoftEdgeRatio", "invConeTransform"};
    const Names projected = {"LightWorldViewProj"};
    // Sampler name and the texture layer it must be bound to. A variant must read exactly these
    // and no others.
    const Layers buffers = {{"NormalBuffer", 0}, {"DepthBuffer", 1}};
    const Layers shadowBuffers = {{"NormalBuffer", 0}, {"DepthBuffer", 1}, {"ShadowMap", 2}};
    const Layers depth = {{"DepthBuffer", 0}};
    const Layers depthShadow = {{"DepthBuffer", 0}, {"ShadowMap", 1}};
    const Layers depthImage = {{"DepthBuffer", 0}, {"ProjectionImage", 1}};
    const Layers depthShadowImage = {{"DepthBuffer", 0}, {"ShadowMap", 1}, {"ProjectionImage", 2}};
    // One variant: file, macros switched on, constants that must be in the program, sampler
    // layers, and whether the pass blends additively.
    struct SCase {
        const char* file;
        Names macros;
        std::vector<Names> constants;
        Layers layers;
        bool additive;
    };
    const SCase cases[] = {
        {"LppDepthClear.hlsl", {}, {{"WorldViewProjection"}}, {}, false},
        {"LppShadowDepth.hlsl", {}, {{"WorldViewProj", "WorldView"}}, {}, false},
        {"LppLightPass.hlsl", {"USE_DISTANT"}, {light, distant}, buffers, true},
        {"LppLightPass.hlsl", {"USE_POINT"}, {light, point}, buffers, true},
        {"LppLightPass.hlsl", {"USE_SPOTLIGHT"}, {light, spot}, buffers, true},
        {"LppLightPass.hlsl", {"USE_SPOTLIGHT", "USE_SHADOW", "USE_SH0"}, {light, spot, shadow}, shadowBuffers, true},
        {"LppLightPass.hlsl", {"USE_SPOTLIGHT", "USE_SHADOW", "USE_SH1"}, {light, spot, shadow, filtered}, shadowBuffers, true},
        {"LppLightPass.hlsl", {"USE_SPOTLIGHT", "USE_SHADOW", "USE_SH2"}, {light, spot, shadow, filtered}, shadowBuffers, true},
        {"LppLightPass.hlsl", {"USE_SPOTLIGHT", "USE_SHADOW", "USE_SH4"}, {light, spot, shadow, filtered}, shadowBuffers, true},
        {"LppLightPass.hlsl", {"USE_SPOTLIGHT", "USE_SHADOW", "USE_SH8"}, {light, spot, shadow, filtered}, shadowBuffers, true},
        {"LppLightPass.hlsl", {"USE_SPOTLIGHT", "USE_SHADOW", "USE_SH16"}, {light, spot, shadow, filtered}, shadowBuffers, true},
        {"LppLightPass.hlsl", {"USE_SPOTLIGHT", "USE_SHADOW", "USE_SH32"}, {light, spot, shadow, filtered}, shadowBuffers, true},
        {"VolumetricPointLight.hlsl", {}, {volume}, depth, true},
        {"VolumetricSpotLight.hlsl", {}, {volume, cone}, depth, true},
        {"VolumetricSpotLight.hlsl", {"USE_PROJIMAGE", "QUALITY_1"}, {volume, cone, projected}, depthImage, true},
        {"VolumetricSpotLight.hlsl", {"USE_SHADOW", "QUALITY_1"}, {volume, cone, projected}, depthShadow, true},
        {"VolumetricSpotLight.hlsl", {"USE_SHADOW", "USE_PROJIMAGE", "QUALITY_1"}, {volume, cone, projected}, depthShadowImage, true},
        {"VolumetricSpotLight.hlsl", {"USE_PROJIMAGE", "QUALITY_2"}, {volume, cone, projected}, depthImage, true},
        {"VolumetricSpotLight.hlsl", {"USE_SHADOW", "QUALITY_2"}, {volume, cone, projected}, depthShadow, true},
        {"VolumetricSpotLight.hlsl", {"USE_SHADOW", "USE_PROJIMAGE", "QUALITY_2"}, {volume, cone, projected}, depthShadowImage, true},
        {"VolumetricSpotLight.hlsl", {"USE_PROJIMAGE", "QUALITY_3"}, {volume, cone, projected}, depthImage, true},
        {"VolumetricSpotLight.hlsl", {"USE_SHADOW", "QUALITY_3"}, {volume, cone, projected}, depthShadow, true},
        {"VolumetricSpotLight.hlsl", {"USE_SHADOW", "USE_PROJIMAGE", "QUALITY_3"}, {volume, cone, projected}, depthShadowImage, true},
        {"VolumetricSpotLight.hlsl", {"USE_PROJIMAGE", "QUALITY_4"}, {volume, cone, projected}, depthImage, true},
        {"VolumetricSpotLight.hlsl", {"USE_SHADOW", "QUALITY_4"}, {volume, cone, projected}, depthShadow, true},
        {"VolumetricSpotLight.hlsl", {"USE_SHADOW", "USE_PROJIMAGE", "QUALITY_4"}, {volume, cone, projected}, depthShadowImage, true},
        {"Gamma.hlsl", {}, {}, {{"Source", 0}}, false},
        {"DownSampleBlur.hlsl", {}, {}, {{"Source", 0}}, false},
        {"ComposeUpSample.hlsl", {}, {{"Intensity"}}, {{"Source", 0}}, true},
        {"GaussianBlur.hlsl", {}, {{"Direction", "Radius", "Intensity"}}, {{"Source", 0}}, false},
        {"SMAA-1-LumaEdgeDetection.fx", {}, {{"TargetSize"}}, {{"Source", 0}}, false},
        {"SMAA-2-BlendingWeightCalculation.fx", {}, {{"TargetSize"}}, {{"Edges", 0}, {"Area", 1}, {"Search", 2}}, false},
        {"SMAA-3-NeighborhoodBlending.fx", {}, {{"TargetSize"}}, {{"Source", 0}, {"Weights", 1}}, false},
        {"DofCocArtist.hlsl", {}, {{"FocalRangeMin", "FocalRangeFocused", "FocalRangeMax"}}, {{"Source", 0}, {"DepthBuffer", 1}}, false},
        {"DofCocPhysical.hlsl", {}, {{"FocalDistance", "FStop", "TargetSize"}}, {{"Source", 0}, {"DepthBuffer", 1}}, false},
        {"Dof.hlsl", {}, {{"angle", "radiusScale", "TargetSize"}}, {{"Source", 0}, {"DepthBuffer", 1}}, false},
        {"BlendAntialias.hlsl", {}, {{"Blend"}}, {{"Current", 0}, {"History", 1}}, false},
        {"BlendAntialias.hlsl", {"USE_REPROJ_CAMERA"}, {{"Blend", "TargetSize", "CameraPosition", "FarCornersWorld", "FarValue", "PrevViewProj"}}, {{"Current", 0}, {"History", 1}, {"DepthBuffer", 2}}, false},
        {"BlendAntialias.hlsl", {"USE_REPROJ_CAMERA", "USE_VLIMIT"}, {{"Blend", "TargetSize", "CameraPosition", "FarCornersWorld", "FarValue", "PrevViewProj", "VLimit"}}, {{"Current", 0}, {"History", 1}, {"DepthBuffer", 2}}, false},
    };
    CTaEffectManager* effects = taGetManager()->getEffectManager();
    // The packed ONE/ONE blend parameter. A pass is additive when its material carries it together
    // with the ADD blend operation.
    const f32 oneOne = taPackBlendParameter(video::EBF_ONE, video::EBF_ONE, 1, 0);
    for (const SCase& c : cases) {
        std::string what = c.file;
        // Macros are passed as a list ending in a null name. `what` names the variant in failure
        // messages.
        std::vector<STaFxMacro> macros;
        for (const char* name : c.macros) {
            what += std::string(" ") + name;
            macros.push_back({name, nullptr});
        }
        macros.push_back({nullptr, nullptr});
        SCOPED_TRACE(what);
        const std::string path = std::string(TARV_DATA_DIR) + "/shaders/" + c.file;
        // Each variant is built from the data directory with its own macro set.
        CTaEffect* effect = effects->createEffect(path.c_str(), -1, macros.data());
        ASSERT_NE(effect, nullptr) << effects->getLastError();
        // Technique 0, pass 0 is the pass that is checked in each variant.
        const STaFxPass* pass = effect->pass(0, 0);
        ASSERT_NE(pass, nullptr);
        // Constants and samplers are gathered from every shader of the pass, so a name held by
        // either stage counts.
        std::vector<std::string> held;
        std::vector<std::pair<std::string, int>> sampled;
        for (const STaFxShader& shader : pass->shaders) {
            for (const STaFxConstBind& constant : shader.constants)
                held.push_back(constant.name);
            for (const STaFxTextureBind& sampler : shader.samplers)
                sampled.emplace_back(sampler.name, sampler.sampler);
        }
        // Every name the renderer sets must survive compilation, or setting it would have no
        // effect.
        for (const Names& names : c.constants)
            for (const char* name : names)
                EXPECT_TRUE(std::find(held.begin(), held.end(), name) != held.end()) << name << " is not in the program";
        // An equal count together with every expected pair being found means no extra sampler is
        // read.
        EXPECT_EQ(sampled.size(), c.layers.size());
        for (const auto& layer : c.layers)
            EXPECT_TRUE(std::find(sampled.begin(), sampled.end(), std::make_pair(std::string(layer.first), layer.second)) !=
                        sampled.end())
                << layer.first << " is not read from layer " << layer.second;
        const video::SMaterial& material = pass->material.material;
        // Additive and non-additive cases are both checked, so a pass that blends when it should
        // not also fails.
        EXPECT_EQ(c.additive, material.MaterialTypeParam == oneOne && material.BlendOperation == video::EBO_ADD);
        effect->drop();
    }
}

// The default particle effect in each of the 64 variants a HyperVoxel surface asks for (its four
// features in every combination, with each blend and with none), built with the macros and base
// material the surface itself gives: it links, every constant it holds is found in the program and
// fed by the bind of its semantic (and a feature's constants are held only when its macro asks for
// them), the clip image is read from layer 0, and the pass blends the way the surface's base
// material does (the effect has no blend of its own).
TEST_F(TaGLShaderMaterialGLTest, ParticleEffectBuildsInEveryVariant)
{
    const std::string path = std::string(TARV_DATA_DIR) + "/shaders/Particle.dae";
    CTaEffectManager* effects = taGetManager()->getEffectManager();
    using Held = std::map<std::string, std::string>; // constant -> bind
    // Constant name mapped to the name of the bind that must feed it. These five are expected in
    // every variant.
    const Held always = {{"ViewProjection", "Transform"},
                         {"ViewInverse", "Transform"},
                         {"Time", "Time"},
                         {"ParticleColor", "LightwaveHV"},
                         {"ParticleSize", "LightwaveHV"}};
    const Held rotation = {{"ParticleRotation", "LightwaveHV"}};
    const Held colourGradient = {
        {"ColorKeyCount", "LightwaveHV"}, {"ColorKeyPositions", "LightwaveHV"}, {"ColorKeyValues", "LightwaveHV"}};
    const Held sizeGradient = {
        {"SizeKeyCount", "LightwaveHV"}, {"SizeKeyPositions", "LightwaveHV"}, {"SizeKeyValues", "LightwaveHV"}};
    // Indexed by the surface's blendMode, 0 to 3.
    const char* const blends[4] = {"alpha", "add", "sub", "none"};
    // Bit 1 turns on the texture, bit 2 the colour gradient (3 keys), bit 4 the size gradient (2
    // keys) and bit 8 a rotation. 16 feature sets times 4 blends gives the 64 variants.
    for (int features = 0; features < 16; ++features)
        for (int blend = 0; blend < 4; ++blend) {
            STaSurfaceLightwaveHVData data;
            data.hasTexture = features & 1;
            data.colourKeyCount = features & 2 ? 3 : 0;
            data.sizeKeyCount = features & 4 ? 2 : 0;
            data.rotation = features & 8 ? 30.0f : 0.0f;
            data.blendMode = blend;
            CTaSurfaceLightwaveHV surface;
            surface.setData(data);
            video::E_MATERIAL_TYPE base = video::EMT_SOLID;
            STaFxMacro macros[8];
            int capacity = 8;
            // The surface supplies the base material type and the macros. The loop below stops at
            // the first macro with a null name.
            ASSERT_TRUE(surface.getEffectCompileParameters(base, macros, capacity, nullptr));
            std::string what = std::string("blend ") + blends[blend];
            for (const STaFxMacro* m = macros; m->name; ++m)
                what += std::string(" ") + m->name;
            SCOPED_TRACE(what);

            // Built with the surface's own base type and macros, as the surface itself would build
            // it.
            CTaEffect* effect = effects->createEffect(path.c_str(), base, macros);
            ASSERT_NE(effect, nullptr) << effects->getLastError();
            const STaFxPass* pass = effect->pass(0, 0);
            ASSERT_NE(pass, nullptr) << "the document gives no technique 0, pass 0";
            // The texture bit adds no constant, so only the gradient and rotation bits extend the
            // expected map.
            Held expected = always;
            if (features & 2)
                expected.insert(colourGradient.begin(), colourGradient.end());
            if (features & 4)
                expected.insert(sizeGradient.begin(), sizeGradient.end());
            if (features & 8)
                expected.insert(rotation.begin(), rotation.end());
            Held held;
            std::vector<std::string> samplers, missing;
            for (const STaFxShader& shader : pass->shaders) {
                for (const STaFxConstBind& constant : shader.constants) {
                    // A constant without a bind is recorded with an empty bind name, so it fails
                    // the comparison with `expected`.
                    held[constant.name] = constant.bind ? constant.bind->bindName() : "";
                    // Every constant the effect holds is expected in the vertex stage.
                    EXPECT_EQ(constant.stage, ETAFX_STAGE_VERTEX) << constant.name;
                    // A negative handle means the program has no such uniform, which the message
                    // below reports.
                    if (constant.handle < 0)
                        missing.push_back(constant.name);
                }
                for (const STaFxTextureBind& sampler : shader.samplers)
                    samplers.push_back(sampler.name + (shader.stage == ETAFX_STAGE_PIXEL ? " pixel " : " vertex ") +
                                       std::to_string(sampler.sampler));
            }
            EXPECT_EQ(held, expected);
            EXPECT_TRUE(missing.empty()) << "not found in the program: " << ::testing::PrintToString(missing);
            // Exactly one sampler, ClipImage on the pixel stage at layer 0, in every variant, with
            // or without the texture feature.
            EXPECT_EQ(samplers, std::vector<std::string>{"ClipImage pixel 0"});

            const video::SMaterial& material = pass->material.material;
            video::IMaterialRenderer* renderer = driver->getMaterialRenderer(material.MaterialType);
            ASSERT_NE(renderer, nullptr);
            // The pass is transparent exactly when the surface's base type is not solid, since the
            // effect sets no blend of its own.
            EXPECT_EQ(renderer->isTransparent(), base != video::EMT_SOLID);
            // A blended base brings the ADD operation, and a solid one brings none.
            EXPECT_EQ(material.BlendOperation, base != video::EMT_SOLID ? video::EBO_ADD : video::EBO_NONE);
            effect->drop();
        }
}

// One particle drawn with the default particle effect through a node with a HyperVoxel surface (its
// per-particle inputs given as constant attribute values, one quad drawn without instancing), seen
// at a slant over a grey background: the quad is centred on the particle, faces the camera with the
// side the surface's size (or its size gradient at the particle's age) gives, shows its image
// upright and turned by the rotation, takes its colour from the surface or the colour gradient, and
// blends as the surface's blend asks.
TEST_F(TaGLShaderMaterialGLTest, AParticleFacesTheCameraAndBlendsAsItsSurfaceAsks)
{
    // Red top left, green top right, blue bottom left, white bottom right; and plain white.
    video::IImage* picture = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(8, 8));
    // The same red, green, blue and white layout as the copy test, on 8 x 8 texels.
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            picture->setPixel(x, y, y < 4 ? (x < 4 ? 0xFFFF0000 : 0xFF00FF00) : (x < 4 ? 0xFF0000FF : 0xFFFFFFFF));
    video::ITexture* quadrants = driver->addTexture("quadrants", picture);
    // The image is filled white and then used for the second texture.
    picture->fill(video::SColor(0xFFFFFFFF));
    video::ITexture* white = driver->addTexture("white", picture);
    picture->drop();
    // The program's default particle image, used for the soft-spot case.
    video::ITexture* spot = driver->getTexture((std::string(TARV_DATA_DIR) + "/textures/TaDefaultParticle.png").c_str());
    ASSERT_NE(spot, nullptr);

    // The quad: its four corners and nothing else (the shader places them).
    scene::ISceneManager* scene = taEngine().sceneManager;
    // Positions are all zero. The vertex shader builds the quad from the particle's attributes and
    // each vertex's UV, (0,0), (0,1), (1,1) or (1,0).
    auto* buffer = new scene::SMeshBuffer();
    const f32 corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& c : corners)
        buffer->Vertices.push_back(video::S3DVertex(0, 0, 0, 0, 0, -1, video::SColor(0xFFFFFFFF), c[0], c[1]));
    // Two triangles sharing the 0-2 diagonal.
    for (u16 i : {0, 1, 2, 0, 2, 3})
        buffer->Indices.push_back(i);
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->drop();
    scene::IMeshSceneNode* node = scene->addMeshSceneNode(mesh);
    mesh->drop();
    // All the vertices sit at the origin, so the node's bounding box says nothing about where the
    // quad is drawn. Culling by it is turned off.
    node->setAutomaticCulling(scene::EAC_OFF);
    // The scene-node extension carries the surface and effect for the node's buffer 0.
    CTaSceneNodeExt* ext = taAttachSceneNodeExt(node, taGetManager()->getVideoDriverExt());
    ASSERT_NE(ext, nullptr);
    // One surface reused by every case through setData. It is released at the end.
    auto* surface = new CTaSurfaceLightwaveHV();

    // The camera and its frame, worked out here as a left-handed look-at.
    const core::vector3df eye(2, 3, -4), target(0.6f, 0.3f, 0.2f), particle(1, 0.5f, 0);
    scene::ICameraSceneNode* camera = taEngine().camera;
    camera->setPosition(eye);
    camera->setTarget(target);
    camera->setUpVector(core::vector3df(0, 1, 0));
    // A left-handed frame: right = world up x forward, up = forward x right. The quad's expected
    // corners are placed along these axes.
    const core::vector3df forward = (target - eye).normalize();
    const core::vector3df right = core::vector3df(0, 1, 0).crossProduct(forward).normalize();
    const core::vector3df up = forward.crossProduct(right);
    // The grey that alpha, additive and subtractive cases blend over, and that every point outside
    // the quad must show.
    taSetBackgroundColor(0x808080);

    // Ages: the clock (engine seconds since the start) is far from these times.
    const f32 halfLife[2] = {-1e6f, 1e6f}, unborn[2] = {1e6f, 2e6f}, dead[2] = {-2e6f, -1e6f};
    const u32 red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, whiteColour = 0xFFFFFFFF;
    struct SCase {
        const char* what;
        // Matches the surface's blendMode numbering.
        int blend; // 0 alpha, 1 add, 2 sub, 3 none
        bool texColour;
        video::ITexture* image;
        std::vector<f32> colour;
        f32 size, rotation;
        bool sizeGradient, colourGradient;
        const f32* age;
        // The side the quad must have for this case: 2 for size 2, or 1 to 3 along a gradient from
        // 1 to 3 (2 midway, 1 before the first key, 3 after the last).
        f32 side;                  // the quad's side in world units
        std::vector<u32> expected; // top left, top right, bottom left, bottom right quarters
        // The default-image case raises this to 10, since its alpha changes by about 0.04 per
        // pixel.
        int tolerance = 3;         // per channel
    };
    // Worked numbers for alpha blend: 0.8 x 0.5 + 0.502 x 0.5 = 0.651 (0xA6), 0.4 x 0.5 + 0.251 =
    // 0.451 (0x73), 0 + 0.251 (0x40). For the soft spot, alpha 0.25 gives green 0.25 + 0.75 x
    // 0.502 (0xA0) and red 0.75 x 0.502 (0x60).
    const SCase cases[] = {
        {"upright, centred and the size across", 3, true, quadrants, {1, 1, 1, 1}, 2, 0, false, false, halfLife, 2,
         {red, green, blue, whiteColour}},
        {"turned counter-clockwise", 3, true, quadrants, {1, 1, 1, 1}, 2, 90, false, false, halfLife, 2,
         {green, whiteColour, red, blue}},
        {"size gradient halfway through life", 3, true, quadrants, {1, 1, 1, 1}, 9, 0, true, false, halfLife, 2,
         {red, green, blue, whiteColour}},
        {"size gradient before its first key", 3, true, quadrants, {1, 1, 1, 1}, 9, 0, true, false, unborn, 1,
         {red, green, blue, whiteColour}},
        {"size gradient after its last key", 3, true, quadrants, {1, 1, 1, 1}, 9, 0, true, false, dead, 3,
         {red, green, blue, whiteColour}},
        {"the colour times the image", 3, true, quadrants, {1, 0.5f, 1, 1}, 2, 0, false, false, halfLife, 2,
         {red, 0xFF008000, blue, 0xFFFF80FF}},
        {"colour gradient halfway through life", 3, false, white, {0, 1, 0, 1}, 2, 0, false, true, halfLife, 2,
         std::vector<u32>(4, 0xFF800080)},
        {"the image's luminance as coverage", 0, false, quadrants, {0, 1, 0, 1}, 2, 0, false, false, halfLife, 2,
         {0xFF659B65, 0xFF24DB24, 0xFF778977, green}},
        // The default image: alpha (1 - r^2)^2, a quarter at the quarters' centres (r^2 = 1/2), where
        // a pixel's step changes it by about 0.04.
        {"the default image's soft spot", 0, false, spot, {0, 1, 0, 1}, 4, 0, false, false, halfLife, 4,
         std::vector<u32>(4, 0xFF60A060), 10},
        {"alpha blend", 0, false, white, {0.8f, 0.4f, 0, 0.5f}, 2, 0, false, false, halfLife, 2,
         std::vector<u32>(4, 0xFFA67340)},
        {"additive blend", 1, false, white, {0.8f, 0.4f, 0, 0.5f}, 2, 0, false, false, halfLife, 2,
         std::vector<u32>(4, 0xFFB39980)},
        {"subtractive blend", 2, false, white, {0.8f, 0.4f, 0, 0.5f}, 2, 0, false, false, halfLife, 2,
         std::vector<u32>(4, 0xFF4D6680)},
    };
    CTaEffectManager* effects = taGetManager()->getEffectManager();
    const std::string path = std::string(TARV_DATA_DIR) + "/shaders/Particle.dae";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        STaSurfaceLightwaveHVData data;
        // Every field the cases vary is set from the case. The rest keep the defaults of a fresh
        // data object.
        data.blendMode = c.blend;
        data.hasTexture = c.texColour;
        data.texture = c.image;
        std::copy(c.colour.begin(), c.colour.end(), data.colour);
        data.size = c.size;
        data.rotation = c.rotation;
        // Two size keys at positions 0 and 1 with values 1 and 3, so midway through life the size
        // is 2, matching the case's side.
        if (c.sizeGradient) {
            data.sizeKeyCount = 2;
            data.sizeKeyPositions[1] = 1;
            data.sizeKeyValues[0] = 1;
            data.sizeKeyValues[1] = 3;
        }
        // Two colour keys, red at 0 and blue at 1. Midway through life they give 0x80 red and 0x80
        // blue.
        if (c.colourGradient) {
            data.colourKeyCount = 2;
            data.colourKeyPositions[1] = 1;
            const f32 keys[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
            // Eight floats: two keys of RGBA each.
            std::copy(&keys[0][0], &keys[0][0] + 8, &data.colourKeyValues[0][0]);
        }
        surface->setData(data);
        ext->setSurface(0, surface);
        video::E_MATERIAL_TYPE base = video::EMT_SOLID;
        STaFxMacro macros[8];
        int capacity = 8;
        // The effect is rebuilt for each case from the surface's parameters, so the macros follow
        // that case's features.
        ASSERT_TRUE(surface->getEffectCompileParameters(base, macros, capacity, nullptr));
        CTaEffect* effect = effects->createEffect(path.c_str(), base, macros);
        ASSERT_NE(effect, nullptr) << effects->getLastError();
        ASSERT_NE(effect->pass(0, 0), nullptr) << "the document gives no technique 0, pass 0";
        // The node's buffer 0 is drawn with technique 0, pass 0 of this effect.
        ext->setEffect(0, effect, 0, 0);
        effect->drop();

        // No vertex array feeds attributes 12 to 14, so OpenGL gives every vertex these current
        // values: the particle centre, then its age pair.
        glVertexAttrib3f(12, particle.X, particle.Y, particle.Z);
        glVertexAttrib3f(13, c.age[0], c.age[1], 0);
        glVertexAttrib3f(14, 0, 0, 0);
        shoot();
        // Projects a point offset from the particle along the camera's right and up by fractions
        // of the quad's side, and returns the shot's pixel there.
        auto at = [&](f32 alongRight, f32 alongUp) {
            const core::position2di p = scene->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(
                particle + right * (alongRight * c.side) + up * (alongUp * c.side), camera);
            return image->getPixel(u32(p.X), u32(p.Y));
        };
        // The centres of the quad's four quarters, a quarter side from its centre each way:
        // top-left, top-right, bottom-left, bottom-right.
        const video::SColor quarters[4] = {at(-0.25f, 0.25f), at(0.25f, 0.25f), at(-0.25f, -0.25f), at(0.25f, -0.25f)};
        for (int q = 0; q < 4; ++q) {
            const video::SColor want(c.expected[q]);
            const video::SColor got = quarters[q];
            EXPECT_TRUE(std::abs(int(got.getRed()) - int(want.getRed())) <= c.tolerance &&
                        std::abs(int(got.getGreen()) - int(want.getGreen())) <= c.tolerance &&
                        std::abs(int(got.getBlue()) - int(want.getBlue())) <= c.tolerance)
                << "quarter " << q << ": " << std::hex << got.color << " instead of " << want.color;
        }
        // Just outside each side: the background.
        const video::SColor outside[4] = {at(-0.6f, 0), at(0.6f, 0), at(0, 0.6f), at(0, -0.6f)};
        // The edges lie half a side from the centre, so points 0.6 sides out lie just outside.
        // Alpha is masked off before comparing with the grey.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(outside[k].color & 0xFFFFFF, 0x808080u) << "side " << k << ": " << std::hex << outside[k].color;
    }
    // Effects are detached from the node before the surface's last reference is released.
    ext->removeAllEffects();
    surface->drop();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The light pre-pass effects drawn over a synthetic scene and compared with the lighting model
// computed here: a camera off the origin and turned a little, a wall at view depth 10 facing it over
// the right three quarters of the screen (nothing over the left quarter), and lights placed in view
// or world space as the renderer places them.
class TaGLShaderMaterialLppGLTest : public TaGLShaderMaterialGLTest
{
protected:
    // The frame size, which the light-pass model repeats, and the side of the ShadowMap.256
    // texture.
    static constexpr int kWidth = 160, kHeight = 120, kShadowSize = 256;
    // kNoSurfaceDepth is the depth where nothing was drawn. kGlossiness is the glossiness the wall
    // writes into the normal buffer's alpha.
    static constexpr float kWallDepth = 10, kNoSurfaceDepth = 1e8f, kGlossiness = 0.2f;

    void SetUp() override
    {
        TaGLShaderMaterialGLTest::SetUp();
        // Half-float normal, depth, light and back targets. The light and volume tests read these
        // back as floats.
        ASSERT_TRUE(taGetManager()->getRendererManager()->createRenderTargets(video::ECF_A16B16G16R16F, nullptr));
        scene::ISceneManager* scene = taEngine().sceneManager;
        camera = scene->addCameraSceneNode(nullptr, core::vector3df(1, 2, -3), core::vector3df(2.5f, 2, 7));
        scene->setActiveCamera(camera);
        camera->setAspectRatio(float(kWidth) / kHeight);
        camera->setNearValue(0.1f);
        camera->setFarValue(100);
        // Animating and rendering the camera updates its view and projection matrices and its
        // frustum before they are copied below.
        camera->OnAnimate(0);
        camera->render(); // its frustum, read by the far-corner semantics
        // Both the view and its inverse are kept: the light pass works in view space, and the
        // volumetric tests in world space.
        view = camera->getViewMatrix();
        view.getInverse(viewInverse);
        projection = camera->getProjectionMatrix();
        // The wall: the cleared buffers, then a surface where x >= 1/4 of the screen (normal towards
        // the camera, glossiness kGlossiness, depth kWallDepth).
        writeFile("wall.hlsl", "/*\n[TARV_BEGIN]\n//float2 TargetSize : TargetSize : pixel\n[TARV_END]\n*/\n"
                               "float2 TargetSize;\n"
                               "float4 vs_main(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
                               "void ps_main(float2 vpos : VPOS, out float4 n : COLOR0, out float4 d : COLOR1) {\n"
                               "    clip((vpos.x + 0.5) / TargetSize.x - 0.25);\n"
                               "    n = float4(0, 0, -1, 0.2); d = float4(10, 0, 0, 1);\n}\n");
        // A shadow map whose lower half holds casters at depth 5 (or `Near` everywhere).
        writeFile("casters.hlsl", "/*\n[TARV_BEGIN]\n//float2 TargetSize : TargetSize : pixel\n"
                                  "//float Near : 5 : pixel\n//float Everywhere : 0 : pixel\n[TARV_END]\n*/\n"
                                  "float2 TargetSize; float Near; float Everywhere;\n"
                                  "float4 vs_main(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
                                  "float4 ps_main(float2 vpos : VPOS) : COLOR0 {\n"
                                  "    bool caster = Everywhere > 0 || (vpos.y + 0.5) / TargetSize.y < 0.5;\n"
                                  "    return float4(caster ? Near : 1e8, 0, 0, 1);\n}\n");
        // The depth clear runs first, then the wall. Pixels the wall clips keep the cleared normal
        // and depth.
        CTaEffect* clear = effect((std::string(TARV_DATA_DIR) + "/shaders/LppDepthClear.hlsl").c_str(), {});
        CTaEffect* wall = effect((m_dir + "/wall.hlsl").c_str(), {});
        ASSERT_TRUE(clear && wall);
        // The two buffers the renderer created, bound together as the wall shader's COLOR0 and
        // COLOR1.
        video::ITexture* buffers[2] = {driver->findTexture("NormalRTT"), driver->findTexture("DepthRTT")};
        ASSERT_TRUE(buffers[0] && buffers[1]);
        ASSERT_TRUE(taBeginScene());
        CTaRenderServices* services = taGetManager()->getRenderServices();
        ASSERT_TRUE(services->setRenderTargets(buffers, 2));
        EXPECT_TRUE(services->drawEffectQuad(clear, 0, 0));
        EXPECT_TRUE(services->drawEffectQuad(wall, 0, 0));
        driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
        taEndScene();
        clear->drop();
        wall->drop();
    }

    // Macros end with a null name. EXPECT is used rather than ASSERT so that a null result reaches
    // the caller, which then checks it.
    CTaEffect* effect(const char* path, std::vector<const char*> names)
    {
        std::vector<STaFxMacro> macros;
        for (const char* name : names)
            macros.push_back({name, nullptr});
        macros.push_back({nullptr, nullptr});
        CTaEffectManager* effects = taGetManager()->getEffectManager();
        CTaEffect* built = effects->createEffect(path, -1, macros.data());
        EXPECT_NE(built, nullptr) << path << ": " << effects->getLastError();
        return built;
    }

    // Fills ShadowMap.256 with casters at `nearDepth` in its lower half, or everywhere.
    video::ITexture* shadowMap(float nearDepth, bool everywhere)
    {
        video::ITexture* map = driver->findTexture("ShadowMap.256");
        CTaEffect* casters = effect((m_dir + "/casters.hlsl").c_str(), {});
        // Without the map or the caster effect, nothing is drawn and the caller gets null.
        if (!map || !casters) {
            if (casters)
                casters->drop();
            return nullptr;
        }
        casters->setFloat("Near", nearDepth);
        casters->setFloat("Everywhere", everywhere ? 1.0f : 0.0f);
        taBeginScene();
        // Colour and depth are cleared before the casters are drawn into the map.
        driver->setRenderTarget(map, true, true, video::SColor(0, 0, 0, 0));
        taGetManager()->getRenderServices()->drawEffectQuad(casters, 0, 0);
        driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
        taEndScene();
        casters->drop();
        return map;
    }

    // Draws the effect additively into `target` cleared to black; the target's texels (RGBA, rows
    // from the bottom).
    std::vector<float> draw(CTaEffect* fx, const char* target)
    {
        video::ITexture* texture = driver->findTexture(target);
        // Returns all zeros when the effect or target is missing, which then fails the per-texel
        // comparisons.
        std::vector<float> out(size_t(kWidth) * kHeight * 4);
        if (!fx || !texture)
            return out;
        taBeginScene();
        // The colour is cleared to black so that the additive draw starts from zero. Depth is not
        // cleared.
        driver->setRenderTarget(texture, true, false, video::SColor(0, 0, 0, 0));
        EXPECT_TRUE(taGetManager()->getRenderServices()->drawEffectQuad(fx, 0, 0));
        // The readback covers the whole kWidth x kHeight frame, bottom row first, matching the y
        // of viewRay.
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, out.data());
        driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
        taEndScene();
        return out;
    }

    // The view-space direction through a texel's centre, scaled to view depth 1.
    core::vector3df viewRay(int x, int y) const
    {
        // The texel centre in normalised device coordinates: x = 0 gives 0.5 / 160 x 2 - 1 =
        // -0.99375.
        const float ndcX = (x + 0.5f) / kWidth * 2 - 1, ndcY = (y + 0.5f) / kHeight * 2 - 1;
        // Dividing by the projection's x and y scales gives the view-space slope at depth 1, so
        // multiplying by a depth yields the point there.
        return core::vector3df(ndcX / projection[0], ndcY / projection[5], 1);
    }
    // Mirrors the wall shader's clip on (vpos.x + 0.5) / width - 0.25: texels 40 and up are on the
    // wall, texel 39 is not (39.5 / 160 < 0.25).
    static bool onWall(int x) { return (x + 0.5f) / kWidth >= 0.25f; }
    static float clip01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
    void setVector(CTaEffect* fx, const char* name, const core::vector3df& v)
    {
        const f32 values[3] = {v.X, v.Y, v.Z};
        // A name missing from the program makes the setter return false, and the test reports it.
        EXPECT_TRUE(fx->setFloatArray(name, values, 3)) << name;
    }

    scene::ICameraSceneNode* camera = nullptr;
    core::matrix4 view, viewInverse, projection;
};

TEST_F(TaGLShaderMaterialLppGLTest, LightPassMatchesTheLightingModel)
{
    // A spot light near the camera pointing into the wall; its shadow camera as the renderer makes it.
    const core::vector3df spotAt(0.5f, 0.3f, 0), spotAxis = core::vector3df(0.1f, -0.05f, 1).normalize();
    core::matrix4 shadowView, shadowProjection;
    // The shadow camera is built from the spot's view-space position and axis, so its matrix maps
    // view-space points into the shadow's clip space.
    shadowView.buildCameraLookAtMatrixLH(spotAt, spotAt + spotAxis, core::vector3df(0, 1, 0));
    shadowProjection.buildProjectionMatrixPerspectiveFovLH(50 * core::DEGTORAD, 1, 0.01f, 100);
    const core::matrix4 shadowViewProjection = shadowProjection * shadowView; // from view space
    const core::vector3df shadowColour(0.2f, 0.1f, 0.05f);
    struct SCase {
        std::vector<const char*> macros;
        core::vector3df position, direction;
        float radius;
        float filterTexels; // -1: no shadow
    };
    // A distant light has radius 0 and no position. The point light at view depth 7 with radius 6
    // reaches the wall at depth 10 only near its centre.
    const SCase cases[] = {
        {{"USE_DISTANT"}, {}, core::vector3df(0.3f, -0.2f, 1).normalize(), 0, -1},
        {{"USE_POINT"}, {1, 0.5f, 7}, {}, 6, -1},
        {{"USE_SPOTLIGHT"}, spotAt, spotAxis, 30, -1},
        {{"USE_SPOTLIGHT", "USE_SHADOW", "USE_SH0"}, spotAt, spotAxis, 30, 0},
        {{"USE_SPOTLIGHT", "USE_SHADOW", "USE_SH1"}, spotAt, spotAxis, 30, 1},
        {{"USE_SPOTLIGHT", "USE_SHADOW", "USE_SH8"}, spotAt, spotAxis, 30, 8},
    };
    const core::vector3df colour(0.8f, 0.6f, 0.4f);
    // Inner cone 15 degrees (cos about 0.966), outer 25 degrees (cos about 0.906). The spot edge
    // is blended between these two.
    const float cosInner = std::cos(15 * core::DEGTORAD), cosOuter = std::cos(25 * core::DEGTORAD);
    // Casters at depth 5 in the lower half of the map. The wall at depth 10 lies behind them.
    video::ITexture* map = shadowMap(5, false);
    ASSERT_NE(map, nullptr);
    for (const SCase& c : cases) {
        std::string what;
        for (const char* name : c.macros)
            what += std::string(name) + " ";
        SCOPED_TRACE(what);
        CTaEffect* fx = effect((std::string(TARV_DATA_DIR) + "/shaders/LppLightPass.hlsl").c_str(), c.macros);
        ASSERT_NE(fx, nullptr);
        // `distant` is inferred from radius 0, and `spot` from the first macro.
        const bool distant = c.radius == 0, spot = c.macros.size() > 0 && std::string(c.macros[0]) == "USE_SPOTLIGHT";
        const bool shadowed = c.filterTexels >= 0;
        setVector(fx, "LightColor", colour);
        setVector(fx, "LightPosition", c.position);
        setVector(fx, "LightDirection", c.direction);
        // Radius 6 gives 1 / 36. A distant light sends 0.
        fx->setFloat("InvLightRadiusSqr", distant ? 0 : 1 / (c.radius * c.radius));
        const f32 angles[2] = {cosInner, cosOuter};
        // The angles are sent to every variant. Only the spot variant must hold them, and the
        // return value is not checked.
        fx->setFloatArray("SpotlightAngles", angles, 2);
        if (shadowed) {
            EXPECT_TRUE(fx->setMatrix("ShadowWorldViewProj", shadowViewProjection));
            EXPECT_TRUE(fx->setFloat("ShadowMaxD", 100));
            setVector(fx, "ShadowColor", shadowColour);
            const f32 mapSize[2] = {kShadowSize, kShadowSize};
            EXPECT_TRUE(fx->setFloatArray("ShadowMapSize", mapSize, 2));
            EXPECT_TRUE(fx->setFloat("ShadowEpsilon", 0.001f));
            EXPECT_TRUE(fx->setTexture("ShadowMap", map, false));
        }
        const std::vector<float> light = draw(fx, "LightRTT");
        fx->drop();

        int lit = 0, shadowedTexels = 0, checked = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float* got = &light[(size_t(y) * kWidth + x) * 4];
                if (!onWall(x)) {
                    // Where no surface was drawn, every channel must be exactly zero.
                    ASSERT_EQ(got[0] + got[1] + got[2] + got[3], 0.0f) << "no surface at " << x << ", " << y;
                    continue;
                }
                // The model: Blinn-Phong with the surfaces' exponent, (1 - d^2 / r^2)^2 falloff,
                // smooth spot edge, the shadow colour where the map holds a nearer caster.
                const core::vector3df p = viewRay(x, y) * kWallDepth, normal(0, 0, -1);
                core::vector3df toLight = -c.direction;
                float strength = 1;
                if (!distant) {
                    toLight = c.position - p;
                    // (1 - d^2 / r^2) clamped, then squared. A point at the light's radius or
                    // beyond gets zero strength.
                    const float fade = clip01(1 - toLight.getLengthSQ() / (c.radius * c.radius));
                    strength = fade * fade;
                    toLight.normalize();
                    if (spot) {
                        // Smoothstep of the cosine between the outer and inner angles: 0 outside
                        // 25 degrees, 1 inside 15 degrees.
                        const float t = clip01((-toLight.dotProduct(c.direction) - cosOuter) / (cosInner - cosOuter));
                        strength *= t * t * (3 - 2 * t);
                    }
                }
                core::vector3df tint = colour;
                if (shadowed) {
                    f32 clipPos[4];
                    shadowViewProjection.transformVect(clipPos, p);
                    // The map's vertical texture coordinate of the point. Casters fill v < 0.5.
                    const float v = clipPos[1] / clipPos[3] * 0.5f + 0.5f;
                    // Texels within filter width + 1.5 texels of the caster edge are skipped. For
                    // SH8 that is 9.5 / 256, about 0.037 either side of v = 0.5.
                    if (std::fabs(v - 0.5f) * kShadowSize < c.filterTexels + 1.5f)
                        continue; // on the filtered edge
                    // Depth is stored as w / ShadowMaxD: the wall's 10 or so becomes about 0.1. It
                    // counts as shadowed when that, less the 0.001 epsilon, exceeds the casters' 5
                    // / 100.
                    if (v < 0.5f && clipPos[3] / 100 - 0.001f > 0.05f) {
                        tint = colour * shadowColour;
                        // Only clearly lit shadowed texels count, so the shadow is shown to matter
                        // where it can be seen.
                        shadowedTexels += strength > 0.1f;
                    }
                }
                const float facing = clip01(normal.dotProduct(toLight));
                const core::vector3df halfway = (toLight + (-p).normalize()).normalize();
                // The wall's glossiness of 0.2 gives exponent 2^(10 x 0.2 + 2) = 16.
                const float specular = std::pow(clip01(normal.dotProduct(halfway)), std::exp2(10 * kGlossiness + 2));
                const float luminance = tint.X * 0.3f + tint.Y * 0.59f + tint.Z * 0.11f;
                // RGB is the diffuse light. Alpha carries the specular term scaled by the light's
                // luminance.
                const float expected[4] = {tint.X * facing * strength, tint.Y * facing * strength,
                                           tint.Z * facing * strength, luminance * specular * facing * strength};
                for (int i = 0; i < 4; ++i)
                    ASSERT_NEAR(got[i], expected[i], 0.004f + 0.01f * expected[i])
                        << "channel " << i << " at " << x << ", " << y;
                lit += expected[0] > 0.05f;
                ++checked;
            }
        EXPECT_GT(lit, 500);
        // The wall covers three quarters of the frame, so skipping only the filtered edge still
        // leaves over half the texels checked.
        EXPECT_GT(checked, kWidth * kHeight / 2);
        if (shadowed) {
            // The lower, shadowed half must hold enough strongly lit texels for the shadow test to
            // mean something.
            EXPECT_GT(shadowedTexels, 300);
        }
    }
}

TEST_F(TaGLShaderMaterialLppGLTest, VolumetricLightsMatchTheScatteringIntegral)
{
    const core::vector3df colour(0.9f, 0.7f, 0.5f);
    const float power = 3, intensityClamp = 0.8f;
    core::vector3df cameraAt = camera->getAbsolutePosition();
    // The point light 8 in front of the camera, its radius 4 reaching into the wall.
    core::vector3df pointAt(0.5f, 0, 8);
    // The point light is placed in view space, then moved to world space, where the volumetric
    // effects work.
    viewInverse.transformVect(pointAt);
    // The spot light left of the view, shining across it and into the wall.
    core::vector3df spotAt(-2, 1, 6), spotAxis(1, -0.3f, 0.6f);
    viewInverse.transformVect(spotAt);
    viewInverse.rotateVect(spotAxis);
    spotAxis.normalize();
    // A 25-degree cone 8 long. Density fades over the outer 20% of the cone's width.
    const float tanTheta = std::tan(25 * core::DEGTORAD), coneBase = 8, spotRadius = 8, softEdge = 0.2f;
    core::matrix4 spotWorld, coneFromWorld;
    // spotWorld turns +Z onto the spot axis and moves it to the spot's position. Its inverse takes
    // world points into cone space.
    spotWorld.buildRotateFromTo(core::vector3df(0, 0, 1), spotAxis);
    spotWorld.setTranslation(spotAt);
    spotWorld.getInverse(coneFromWorld);
    core::vector3df check(0, 0, 1);
    spotWorld.rotateVect(check);
    // Checks that rotating +Z really gives the axis, so the cone-space density below matches what
    // the effect sees.
    ASSERT_LT((check - spotAxis).getLength(), 1e-4f);
    core::matrix4 lightView, lightProjection;
    lightView.buildCameraLookAtMatrixLH(spotAt, spotAt + spotAxis, core::vector3df(0, 1, 0));
    lightProjection.buildProjectionMatrixPerspectiveFovLH(50 * core::DEGTORAD, 1, 0.01f, 100);
    // Used both to project the image and as the shadow camera.
    const core::matrix4 lightViewProjection = lightProjection * lightView;

    // A projected image: its top row red, its bottom row green.
    video::IImage* picture = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(1, 2));
    // A 1 x 2 image: red at v 0.25 and green at v 0.75, the two texel centres.
    picture->setPixel(0, 0, video::SColor(255, 255, 0, 0));
    picture->setPixel(0, 1, video::SColor(255, 0, 255, 0));
    video::ITexture* image = driver->addTexture("redOverGreen", picture);
    picture->drop();
    // Its colour at v (0 = top), filtered between the two texel centres.
    auto imageColour = [](float v) {
        // Linear between the centres and clamped outside them: v = 0.5 gives half red, half green.
        const float g = clip01((v - 0.25f) * 2);
        return core::vector3df(1 - g, g, 0);
    };

    // The density of the glow at a world point: the falloff to 0 at the radius, for the spot light
    // also the cone with its soft edge; and the image's colour there.
    auto density = [&](bool spot, const core::vector3df& p, core::vector3df& tint) {
        tint = core::vector3df(1, 1, 1);
        const core::vector3df centre = spot ? spotAt : pointAt;
        const float radius = spot ? spotRadius : 4;
        // 1 / (1 + 16 d^2 / r^2) - 1/17. This is 16/17 at the centre and exactly 0 at the radius,
        // since 1 / (1 + 16) = 1/17.
        const float falloff = std::max(1 / (1 + 16 * (p - centre).getLengthSQ() / (radius * radius)) - 1.0f / 17, 0.0f);
        if (!spot)
            return falloff;
        core::vector3df q = p;
        coneFromWorld.transformVect(q);
        // Outside the cone's length, from its apex to its base at 8, there is no glow.
        if (q.Z <= 0 || q.Z > coneBase)
            return 0.0f;
        // The distance from the axis over the cone's radius at that depth: 1 on the cone's
        // surface.
        const float width = std::sqrt(q.X * q.X + q.Y * q.Y) / (q.Z * tanTheta);
        f32 clipPos[4];
        lightViewProjection.transformVect(clipPos, p);
        // Clip y of +1 (the top of the light's view) maps to v = 0, the image's top row.
        tint = imageColour(0.5f - 0.5f * clipPos[1] / clipPos[3]);
        // Full density up to width 0.8, falling linearly to 0 at the surface. For example, width
        // 0.9 gives (1 - 0.9) / 0.2 = 0.5.
        return falloff * clip01((1 - width) / softEdge);
    };
    // The glow of a pixel by a fine sum along its ray up to the wall (or far beyond it).
    auto expected = [&](bool spot, bool projected, int x, int y) {
        const core::vector3df ray = viewRay(x, y);
        core::vector3df direction = ray;
        viewInverse.rotateVect(direction);
        direction.normalize();
        // The ray has z = 1 in view space, so the distance to the wall is 10 x its length. Rays
        // off the wall run out to 40, where both lights have faded.
        const float end = std::min((onWall(x) ? kWallDepth : kNoSurfaceDepth) * ray.getLength(), 40.0f);
        // A 4000-step midpoint sum, as the reference the effects' coarser marches are compared
        // against.
        const int steps = 4000;
        core::vector3df sum;
        for (int i = 0; i < steps; ++i) {
            core::vector3df tint;
            const float d = density(spot, cameraAt + direction * ((i + 0.5f) * end / steps), tint);
            sum += (projected ? tint : core::vector3df(1, 1, 1)) * d;
        }
        // The sum times step length, scaled by power over the light's radius.
        core::vector3df glow = sum * (power * end / steps / (spot ? spotRadius : 4));
        const float brightest = std::max(std::max(glow.X, glow.Y), glow.Z);
        // When any channel exceeds the clamp, all three are scaled so the brightest equals it,
        // keeping the hue.
        return colour * (brightest > intensityClamp ? glow * (intensityClamp / brightest) : glow);
    };

    struct SCase {
        const char* file;
        std::vector<const char*> macros;
        const char* shadow; // "" none, "far": no casters, "near": casters before everything
        bool projected;
    };
    const SCase cases[] = {
        {"VolumetricPointLight.hlsl", {}, "", false},
        {"VolumetricSpotLight.hlsl", {}, "", false},
        {"VolumetricSpotLight.hlsl", {"USE_SHADOW", "QUALITY_2"}, "far", false},
        {"VolumetricSpotLight.hlsl", {"USE_SHADOW", "QUALITY_4"}, "near", false},
        {"VolumetricSpotLight.hlsl", {"USE_PROJIMAGE", "QUALITY_4"}, "", true},
        {"VolumetricSpotLight.hlsl", {"USE_SHADOW", "USE_PROJIMAGE", "QUALITY_3"}, "far", true},
    };
    for (const SCase& c : cases) {
        std::string what = c.file;
        for (const char* name : c.macros)
            what += std::string(" ") + name;
        SCOPED_TRACE(what);
        // "near" puts casters at 0.001 everywhere, so every sample is shadowed and the expected
        // glow is zero.
        const bool spot = std::string(c.file) == "VolumetricSpotLight.hlsl", dark = std::string(c.shadow) == "near";
        CTaEffect* fx = effect((std::string(TARV_DATA_DIR) + "/shaders/" + c.file).c_str(), c.macros);
        ASSERT_NE(fx, nullptr);
        setVector(fx, "LightPosition", spot ? spotAt : pointAt);
        setVector(fx, "LightColor", colour);
        fx->setFloat("LightRadius", spot ? spotRadius : 4);
        fx->setFloat("LightPower", power);
        fx->setFloat("IntensityClamp", intensityClamp);
        fx->setFloat("LightTanThetaSqr", tanTheta * tanTheta);
        fx->setFloat("LightConeBase", coneBase);
        fx->setFloat("SoftEdgeRatio", softEdge);
        // The cone transform is sent transposed.
        fx->setMatrix("invConeTransform", coneFromWorld.getTransposed());
        fx->setMatrix("LightWorldViewProj", lightViewProjection);
        if (*c.shadow) {
            // The whole map is filled with casters, far (1e8, nothing occluded) or near
            // (everything occluded).
            EXPECT_TRUE(fx->setTexture("ShadowMap", shadowMap(dark ? 0.001f : 1e8f, true), false));
        }
        if (c.projected) {
            EXPECT_TRUE(fx->setTexture("ProjectionImage", image, false));
        }
        // The glow is drawn additively into the first back buffer, cleared to black.
        const std::vector<float> glow = draw(fx, "BackRTT[0]");
        fx->drop();

        float brightest = 0, worst = 0;
        // Every third texel in each direction, since each expected value costs 4000 samples.
        for (int y = 0; y < kHeight; y += 3)
            for (int x = 0; x < kWidth; x += 3) {
                const float* got = &glow[(size_t(y) * kWidth + x) * 4];
                const core::vector3df want = dark ? core::vector3df() : expected(spot, c.projected, x, y);
                brightest = std::max(brightest, want.X);
                worst = std::max({worst, std::fabs(got[0] - want.X), std::fabs(got[1] - want.Y),
                                  std::fabs(got[2] - want.Z)});
            }
        if (!dark) {
            // Lit cases must actually glow somewhere, so a black result cannot pass by matching
            // small expectations.
            EXPECT_GT(brightest, 0.2f);
        }
        // Half-float targets, and for the spot light a march of 8 to 64 steps against the fine sum.
        EXPECT_LE(worst, 0.012f);
    }
}

TEST_F(TaGLShaderMaterialLppGLTest, ShadowDepthWritesTheDepthAlongTheLightsAxisOverAClearedMap)
{
    CTaEffect* fx = effect((std::string(TARV_DATA_DIR) + "/shaders/LppShadowDepth.hlsl").c_str(), {});
    CTaEffect* clear = effect((std::string(TARV_DATA_DIR) + "/shaders/LppDepthClear.hlsl").c_str(), {});
    video::ITexture* map = driver->findTexture("ShadowMap.256");
    ASSERT_TRUE(fx && clear && map);
    // The depth clear has a second technique, which is used below to clear the shadow map.
    ASSERT_EQ(clear->techniqueCount(), 2u);
    // The light's camera, off the origin and turned; a wall before the right half of its view at
    // light-view depth z = 6 + 0.5 x, given in world space.
    core::matrix4 lightView, lightViewInverse, lightProjection;
    // The light camera sits away from the origin and looks slightly down and to the right.
    lightView.buildCameraLookAtMatrixLH(core::vector3df(3, 1, -2), core::vector3df(3.3f, 0.8f, -1),
                                        core::vector3df(0, 1, 0));
    lightView.getInverse(lightViewInverse);
    lightProjection.buildProjectionMatrixPerspectiveFovLH(50 * core::DEGTORAD, 1, 0.01f, 100);
    video::S3DVertex corners[4];
    // The wall's corners in light-view space: x from 0 to 6, y from -6 to 6, depth 6 + 0.5 x. They
    // are moved to world space because the world transform is the identity.
    const float xs[4] = {0, 6, 6, 0}, ys[4] = {-6, -6, 6, 6};
    for (int i = 0; i < 4; ++i) {
        core::vector3df p(xs[i], ys[i], 6 + 0.5f * xs[i]);
        lightViewInverse.transformVect(p);
        corners[i].Pos = p;
    }
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    // A material extension record carries the effect into an ordinary draw call.
    const u32 record = taNewMaterialExt();
    STaMaterial pass;
    ASSERT_TRUE(fx->getPassMaterial(0, 0, pass));
    video::SMaterial material;
    taApplyMaterial(pass, material, record, taGetManager()->getVideoDriverExt());
    // Set after taApplyMaterial, and cleared again before the record is freed.
    taGetMaterialExt(record)->effect = fx;
    // Culling is off so that the quad's winding as seen from the light does not matter.
    material.BackfaceCulling = false;

    ASSERT_TRUE(taBeginScene());
    driver->setRenderTarget(map, true, true, video::SColor(0, 0, 0, 0));
    // Technique 1 clears the map to the no-surface depth before the wall is drawn over it.
    EXPECT_TRUE(taGetManager()->getRenderServices()->drawEffectQuad(clear, 1, 0));
    driver->setTransform(video::ETS_WORLD, core::IdentityMatrix);
    driver->setTransform(video::ETS_VIEW, lightView);
    driver->setTransform(video::ETS_PROJECTION, lightProjection);
    driver->setMaterial(material);
    driver->drawIndexedTriangleList(corners, 4, indices, 2);
    std::vector<float> depth(size_t(kShadowSize) * kShadowSize);
    // Only the red channel, where the depth is written, is read back, bottom row first.
    glReadPixels(0, 0, kShadowSize, kShadowSize, GL_RED, GL_FLOAT, depth.data());
    driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
    taEndScene();
    taGetMaterialExt(record)->effect = nullptr;
    taFreeMaterialExt(record);
    clear->drop();
    fx->drop();

    // Along the ray through a texel, (rx z, ry z, z) meets the wall where z = 6 / (1 - 0.5 rx), for
    // rx >= 0; the left half keeps the cleared depth.
    for (int y = 0; y < kShadowSize; y += 5)
        for (int x = 0; x < kShadowSize; x += 5) {
            // The slope of the texel's ray at depth 1. Only its sign and size matter for the
            // wall's x >= 0 edge.
            const float rx = ((x + 0.5f) / kShadowSize * 2 - 1) / lightProjection[0];
            const float got = depth[size_t(y) * kShadowSize + x];
            // Left of the light's axis no surface was drawn, so the map must still hold exactly
            // the cleared depth.
            if (rx < -0.01f) {
                ASSERT_EQ(got, kNoSurfaceDepth) << x << ", " << y;
            } else if (rx > 0.01f) {
                // Along the ray, x = rx z, so z = 6 + 0.5 rx z, which gives z = 6 / (1 - 0.5 rx).
                // For rx = 0.5 that is 8. Texels within 0.01 of the edge are not checked.
                ASSERT_NEAR(got, 6 / (1 - 0.5f * rx), 0.02f) << x << ", " << y;
            }
        }
}
} // namespace
