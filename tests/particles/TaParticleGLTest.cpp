// Particles on the OpenGL device (run under Xvfb): the instanced draw's batches and triangles, and
// a particle seen where its emitter is, in its gradients' colour and size at fixed times of its life.
#include "TaTestSupport.h"
#include "render/TaPostTestSupport.h"

#include "engine/TaCamera.h"
#include "engine/TaEngine.h"
#include "engine/TaManager.h"
#include "driver/TaVideoDriverExt.h"
#include "particles/TaParticleSystemSceneNode.h"
#include "scene/TaFxEmitters.h"
#include "scene/TaObjects.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

using namespace irr;

constexpr int kSize = 128;

class TaParticleGLTest : public TaScratchTest
{
protected:
    void SetUp() override
    {
        TaScratchTest::SetUp();
        ASSERT_EQ(taSetup(taTestGLSetup(m_dir + "/", kSize, kSize, false)), 0) << "no OpenGL device: run under xvfb-run";
        timer = taEngine().device->getTimer();
        timer->stop();
        PositionCamera(0, 0, -10);
        RotateCamera(0, 0, 0);
        ColorBackdrop(0x000000);
    }
    void TearDown() override
    {
        taShutdown();
        TaScratchTest::TearDown();
    }
    // A frame at `ms` of the timer, as the window showed it.
    video::IImage* frameAt(u32 ms)
    {
        timer->setTime(ms);
        EXPECT_TRUE(Sync());
        return taGetManager()->getVideoDriverExt()->grabFrame();
    }
    // The box of the pixels that are not dark, and the colour at its centre (the image is dropped).
    struct SBlob {
        int x0 = kSize, y0 = kSize, x1 = -1, y1 = -1;
        float colour[3] = {0, 0, 0};
        float width() const { return float(x1 - x0 + 1); }
        float centreX() const { return (x0 + x1 + 1) / 2.0f; }
        float centreY() const { return (y0 + y1 + 1) / 2.0f; }
    };
    static SBlob blob(video::IImage* image)
    {
        SBlob b;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const video::SColor c = image->getPixel(u32(x), u32(y));
                if (c.getRed() + c.getGreen() + c.getBlue() < 96)
                    continue;
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            }
        if (b.x1 >= 0) {
            const video::SColor c = image->getPixel(u32(b.centreX()), u32(b.centreY()));
            b.colour[0] = c.getRed() / 255.0f, b.colour[1] = c.getGreen() / 255.0f, b.colour[2] = c.getBlue() / 255.0f;
        }
        image->drop();
        return b;
    }
    ITimer* timer = nullptr;
};

TEST_F(TaParticleGLTest, SeventyThousandParticlesDrawAsMuchAsOneFrameTakesInBatches)
{
    ASSERT_EQ(MakeFxEmitterBox(1, "", 4, 4, 4), 0);
    SetFxEmitterParticleLimit(1, 70000);
    SetFxEmitterBirthRate(1, 1e7f);
    SetFxEmitterLifeTime(1, 100, 0);
    frameAt(1000)->drop();
    frameAt(1100)->drop();
    CTaParticleSystemSceneNode* node = taGetFxEmitter(1);
    ASSERT_EQ(node->getEmitter()->getParticleCount(), 70000u);

    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    node->render();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);
    EXPECT_EQ(node->lastDrawn(), 65536u);
    EXPECT_EQ(node->lastBatches(), 16u);
    // Two triangles an instance, and the one triangle without area that makes the material current.
    EXPECT_EQ(primitives, 131072u + 1u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TaParticleGLTest, AParticleIsWhereItsEmitterIsInItsGradientsColourAndSize)
{
    // An opaque white square image: the drawn quad is the whole particle.
    video::IVideoDriver* driver = taEngine().videoDriver;
    video::IImage* square = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(16, 16));
    square->fill(video::SColor(255, 255, 255, 255));
    const std::string image = m_dir + "/square.png";
    ASSERT_TRUE(driver->writeImageToFile(square, image.c_str()));
    square->drop();

    ASSERT_EQ(MakeFxEmitterBox(1, image.c_str(), 0, 0, 0), 0);
    PositionFxEmitter(1, 2, 1, 0);
    SetFxEmitterParticleLimit(1, 1);
    SetFxEmitterLifeTime(1, 2, 0);
    SetFxEmitterBlendMode(1, 1);
    SetFxEmitterColor(1, 0xFFFFFF);
    const float colours[] = {0, 1, 0, 0, 1, /**/ 1, 0, 0, 1, 1};
    const float sizes[] = {0, 1, 0, 0, 0, /**/ 1, 3, 0, 0, 0};
    ASSERT_EQ(taSetFxEmitterColorGradient(1, colours, 2), 0);
    ASSERT_EQ(taSetFxEmitterSizeGradient(1, sizes, 2), 0);

    frameAt(1000)->drop(); // the emitter starts
    // Born at 1.016 s, dies at 3.016 s: the times below are 0, a half and almost all of its life.
    const SBlob born = blob(frameAt(1016));
    ASSERT_GE(born.x1, 0) << "no particle drawn";
    const SBlob half = blob(frameAt(2016));
    const SBlob old = blob(frameAt(3000));
    ASSERT_GE(half.x1, 0);
    ASSERT_GE(old.x1, 0);

    // Where the emitter is, seen from the camera, and staying there (it does not move).
    const core::position2di expected = taEngine().sceneManager->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(
        core::vector3df(2, 1, 0), taEngine().camera);
    for (const SBlob* b : {&born, &half, &old}) {
        EXPECT_NEAR(b->centreX(), expected.X, 1.5);
        EXPECT_NEAR(b->centreY(), expected.Y, 1.5);
    }
    EXPECT_GT(born.centreX(), kSize / 2) << "right of the centre";
    EXPECT_LT(born.centreY(), kSize / 2) << "above the centre";

    // Red to blue, 1 to 3 units wide.
    EXPECT_NEAR(born.colour[0], 1.0f, 0.03f);
    EXPECT_NEAR(born.colour[2], 0.0f, 0.03f);
    EXPECT_NEAR(half.colour[0], 0.5f, 0.03f);
    EXPECT_NEAR(half.colour[2], 0.5f, 0.03f);
    EXPECT_NEAR(old.colour[0], 0.0f, 0.03f);
    EXPECT_NEAR(old.colour[2], 1.0f, 0.03f);
    EXPECT_GT(born.width(), 4.0f);
    EXPECT_NEAR(half.width() / born.width(), 2.0f, 0.25f);
    EXPECT_NEAR(old.width() / born.width(), 2.98f, 0.3f);

    // After its death nothing is drawn.
    const SBlob gone = blob(frameAt(3100));
    EXPECT_LT(gone.x1, 0);
}

TEST_F(TaParticleGLTest, TheLightPrePassRendererDrawsParticlesOverThePictureAndNotIntoItsDepth)
{
    taShutdown();
    ASSERT_EQ(taSetup(taTestGLSetup(m_dir + "/", kSize, kSize, true)), 0);
    timer = taEngine().device->getTimer();
    timer->stop();
    PositionCamera(0, 0, -10);
    RotateCamera(0, 0, 0);
    ColorBackdrop(0x000000);
    ASSERT_EQ(MakeFxEmitterBox(1, "", 0, 0, 0), 0);
    SetFxEmitterParticleLimit(1, 1);
    SetFxEmitterLifeTime(1, 10, 0);
    SetFxEmitterParticleSize(1, 2);
    SetFxEmitterColor(1, 0x00FF00); // the default soft spot in green, added
    frameAt(1000)->drop();
    video::IImage* shown = frameAt(1016);
    const video::SColor centre = shown->getPixel(kSize / 2, kSize / 2), corner = shown->getPixel(2, 2);
    shown->drop();
    EXPECT_GT(centre.getGreen(), 150u);
    EXPECT_LT(centre.getRed(), 40u);
    EXPECT_LT(corner.getGreen(), 10u);

    // The depth buffer the later stages read (depth of field) is what the surfaces wrote.
    video::IVideoDriver* driver = taEngine().videoDriver;
    video::ITexture* depth = driver->findTexture("DepthRTT");
    ASSERT_NE(depth, nullptr);
    const std::vector<float> withParticle = taTestTexels(driver, depth);
    HideFxEmitter(1);
    frameAt(1032)->drop();
    EXPECT_EQ(taTestTexels(driver, depth), withParticle);
}

} // namespace
