// A morph mesh drawn on the OpenGL device (run under Xvfb) by the simple and the light pre-pass
// renderer: a cube loaded with its morph file, its two targets at several weights, seen from the front. Points just outside the rest shape are lit
// exactly when the weights move the cube's faces over them.
#include "TaTestSupport.h"
#include "nodes/TaMorphTestSupport.h"

#include "engine/Ta2D.h"
#include "engine/TaCamera.h"
#include "engine/TaEngine.h"
#include "scene/TaObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace irr;
using namespace tamorphtest;

class TaMorphMeshGLTest : public TaScratchTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        TaScratchTest::SetUp();
        ASSERT_EQ(taSetup(taTestGLSetup(m_dir + "/", 160, 120, GetParam())), 0) << "no OpenGL device: run under xvfb-run";
    }
    void TearDown() override
    {
        taShutdown();
        TaScratchTest::TearDown();
    }
    video::IImage* frame()
    {
        EXPECT_TRUE(Sync());
        EXPECT_EQ(taScreenshot("frame.png"), 0);
        return taEngine().videoDriver->createImageFromFile("frame.png");
    }
};

TEST_P(TaMorphMeshGLTest, CubeDrawnAtItsWeights)
{
    writeFile("cube.lwo", cubeObject());
    writeFile("cube.tmorph", morphFile(cubeMorphs()));
    ASSERT_EQ(LoadObject("cube.lwo", 1), 0);
    ASSERT_EQ(GetObjectMorphCount(1), 2);
    scene::ISceneNode* node = taGetObject(1);
    for (u32 i = 0; i < node->getMaterialCount(); ++i)
        node->getMaterial(i).BackfaceCulling = false;
    ColorBackdrop(0x0000FF);
    PositionCamera(0, 0, -10);
    RotateCamera(0, 0, 0);
    SetCameraFOV(60);
    video::IImage* first = frame();
    ASSERT_NE(first, nullptr);
    first->drop();

    // Probe points on the plane of the front face (z = -1), a quarter unit inside or outside the
    // moved edges: the rest shape spans -1 ... 1, stretch moves its right edge to 1 + weight, lift
    // its top edge to 1 + 2 x weight.
    struct SProbe {
        const char* name;
        core::vector3df at;
    };
    const SProbe centre{"centre", {0, 0, -1}}, right1{"x 1.25", {1.25f, 0, -1}}, right2{"x 1.75", {1.75f, 0, -1}},
        top1{"y 1.5", {0, 1.5f, -1}}, top2{"y 2.5", {0, 2.5f, -1}}, corner{"x 1.5 y 2.5", {1.5f, 2.5f, -1}},
        left{"x -1.5", {-1.5f, 0, -1}};
    struct {
        const char* what;
        std::vector<int> indices;
        std::vector<f32> weights;
        std::vector<SProbe> lit, dark;
    } cases[] = {
        {"rest", {}, {}, {centre}, {right1, top1, corner, left}},
        {"stretch 0.5", {1}, {0.5f}, {centre, right1}, {right2, top1, left}},
        {"stretch 1", {1}, {1}, {right1, right2}, {top1, corner, left}},
        {"lift 0.5", {2}, {0.5f}, {top1}, {top2, right1, left}},
        {"lift 1", {2}, {1}, {top1, top2}, {right1, corner, left}},
        {"both at 1", {1, 2}, {1, 1}, {right2, top2, corner}, {left}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetObjectMorph(1, int(c.indices.size()), c.indices.data(), c.weights.data()), 0);
        video::IImage* shot = frame();
        ASSERT_NE(shot, nullptr) << c.what;
        auto drawn = [&](const SProbe& probe) {
            int x = 0, y = 0;
            PositionToScreen(probe.at.X, probe.at.Y, probe.at.Z, &x, &y);
            EXPECT_TRUE(x >= 0 && y >= 0 && u32(x) < shot->getDimension().Width && u32(y) < shot->getDimension().Height)
                << c.what << " " << probe.name;
            const video::SColor pixel = shot->getPixel(u32(x), u32(y));
            return !(pixel.getRed() < 16 && pixel.getGreen() < 16 && pixel.getBlue() > 240);
        };
        for (const SProbe& probe : c.lit)
            EXPECT_TRUE(drawn(probe)) << c.what << ": " << probe.name << " shows the backdrop";
        for (const SProbe& probe : c.dark)
            EXPECT_FALSE(drawn(probe)) << c.what << ": " << probe.name << " is covered";
        shot->drop();
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, TaMorphMeshGLTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "LightPrePass" : "Simple"; });

} // namespace
