// The glTF test scene (tests/data/import/scene.gltf) imported by tarvtool and drawn on the OpenGL
// device (run under Xvfb) by the light pre-pass renderer at three frames: the turning box, the
// flag raised by its morph target, the green spot light's pool and the point light's glow are
// where the glTF puts them, found by projecting glTF positions through the glTF camera here.
#include "TaTestSupport.h"

#include "engine/TaEngine.h"
#include "scene/TaSceneManager.h"
#include "scene/TaScenes.h"

#include <cmath>

namespace {

using namespace irr;

struct STaRgb {
    float r, g, b;
};

class TaImportedSceneGLTest : public TaScratchTest
{
protected:
    void SetUp() override
    {
        TaScratchTest::SetUp();
        ASSERT_EQ(taTestRun(std::string(TARV_TOOL) + " import '" + TARV_TEST_DATA_DIR + "/import/scene.gltf' imported > import.txt 2>&1"), 0)
            << readFile("import.txt");
        taTestProvideEngineFiles(m_dir + "/");
        taRegisterSceneTable();
        ASSERT_EQ(chdir((m_dir + "/imported").c_str()), 0);
        ASSERT_EQ(taSetup(taTestGLSetup(m_dir + "/", 160, 120, true)), 0) << "no OpenGL device: run under xvfb-run";
    }
    void TearDown() override
    {
        if (m_shot)
            m_shot->drop();
        taShutdown();
        TaScratchTest::TearDown();
    }

    // The glTF camera at time t: at (t / 2, 3, 8), pitched 20 degrees down, 40 degrees of vertical
    // field at 4:3 (the window's shape). Where a glTF point lands on the 160 x 120 picture.
    static core::vector2df project(float t, const core::vector3df& p)
    {
        const core::vector3df d = p - core::vector3df(t / 2, 3, 8);
        const float pitch = 20 * core::DEGTORAD;
        // Into the camera's frame: the inverse of its rotation of -20 degrees about x.
        const float y = d.Y * std::cos(pitch) - d.Z * std::sin(pitch);
        const float z = d.Y * std::sin(pitch) + d.Z * std::cos(pitch);
        const float f = std::tan(20 * core::DEGTORAD);
        const float nx = d.X / -z / (f * 4 / 3), ny = y / -z / f;
        return {(nx + 1) / 2 * 160, (1 - ny) / 2 * 120};
    }
    // The mean colour of the 3 x 3 pixels around a glTF point, in 0..255.
    STaRgb at(float t, const core::vector3df& p)
    {
        const core::vector2df s = project(t, p);
        STaRgb sum{0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const video::SColor c = m_shot->getPixel(u32(int(s.X) + dx), u32(int(s.Y) + dy));
                sum.r += c.getRed() / 9.0f;
                sum.g += c.getGreen() / 9.0f;
                sum.b += c.getBlue() / 9.0f;
            }
        return sum;
    }
    void draw(int timeMs)
    {
        ASSERT_EQ(AnimateScene(0, timeMs), 0);
        ASSERT_TRUE(Sync());
        ASSERT_EQ(taScreenshot("frame.png"), 0);
        if (m_shot)
            m_shot->drop();
        m_shot = taEngine().videoDriver->createImageFromFile("frame.png");
        ASSERT_NE(m_shot, nullptr);
    }

    video::IImage* m_shot = nullptr;
};

TEST_F(TaImportedSceneGLTest, ObjectsLightsAndCameraAreWhereTheGltfPutsThem)
{
    ASSERT_EQ(LoadScene("scene.tscn", 0, 1, 1, 1, 1, 1, 1, 1, false, "imported"), 0);
    ASSERT_EQ(SceneAnimTimeEnd(0), 2000);
    ShowScene(0);
    for (int ms : {0, 1000, 2000}) {
        SCOPED_TRACE(ms);
        draw(ms);
        if (HasFatalFailure())
            return;
        const float t = ms / 1000.0f;
        // The box turns with its parent, 45 degrees a second about y from (2, 0.5, 0): orange there.
        const float turn = core::PI / 4 * t;
        const core::vector3df box(2 * std::cos(turn), 0.5f, -2 * std::sin(turn));
        const STaRgb crate = at(t, box + core::vector3df(0, 0.25f, 0));
        EXPECT_GT(crate.r, crate.g + 20) << "box at " << project(t, box).X << ", " << project(t, box).Y;
        EXPECT_GT(crate.g, crate.b);
        // Where the box stood at the start is floor once it has turned away.
        if (ms == 2000) {
            const STaRgb left = at(t, core::vector3df(2, 0.01f, 0.9f));
            EXPECT_LT(std::fabs(left.r - left.b), 25) << "the box is still where it started";
        }
        // The flag: its top edge at 1 m, raised to 2 m by its morph target from 1 s on (a step key).
        const STaRgb above = at(t, core::vector3df(-2, 1.5f, 0.01f));
        if (ms == 0)
            EXPECT_LT(above.b, above.r + 40) << "the flag is raised before its key";
        else
            EXPECT_GT(above.b, above.r + 40) << "the flag is not raised";
        const STaRgb cloth = at(t, core::vector3df(-2, 0.5f, 0.01f));
        EXPECT_GT(cloth.b, cloth.r + 40);
        // The green spot light's pool on the floor below it, at (4, 0, -4); grey floor elsewhere.
        const STaRgb pool = at(t, core::vector3df(4, 0, -4));
        EXPECT_GT(pool.g, pool.r + 30);
        const STaRgb away = at(t, core::vector3df(-2, 0, 3));
        EXPECT_LT(std::fabs(away.g - away.r), 12);
        // The white point light at (0, 2, 3), range 12: the floor below it is far brighter than the
        // floor 8 m away.
        const STaRgb near = at(t, core::vector3df(0, 0, 3));
        const STaRgb far = at(t, core::vector3df(0, 0, -5));
        EXPECT_GT(near.r, far.r + 40);
    }
}

} // namespace
