// Particle emitters as scene nodes in the engine (null driver): what a frame draws and in how many
// batches, hiding and showing, static meshes, parents going away, and what the emitter functions
// put into the surface and the effect.
#include "TaTestSupport.h"

#include "engine/TaEngine.h"
#include "nodes/TaSceneNodeExt.h"
#include "nodes/TaSurface.h"
#include "particles/TaParticleSystemSceneNode.h"
#include "scene/TaFxEmitters.h"
#include "scene/TaObjects.h"

namespace {

using namespace irr;

class TaParticleNodeTest : public TaNullEngineTest
{
protected:
    void SetUp() override
    {
        TaNullEngineTest::SetUp();
        timer = taEngine().device->getTimer();
        timer->stop();
    }
    // One animation of the scene graph at `ms`, then the node drawn as a renderer would.
    void frame(u32 ms)
    {
        timer->setTime(ms);
        taEngine().sceneManager->getRootSceneNode()->OnAnimate(ms);
    }
    const STaSurfaceLightwaveHVData& surface(int id)
    {
        return static_cast<CTaSurfaceLightwaveHV*>(taGetSceneNodeExt(taGetFxEmitter(id))->getSurface(0))->getData();
    }
    ITimer* timer = nullptr;
};

TEST_F(TaParticleNodeTest, AFrameDrawsAtMost65536ParticlesIn4096Batches)
{
    struct {
        int live;
        u32 drawn, batches;
    } cases[] = {{1, 1, 1}, {4096, 4096, 1}, {4097, 4097, 2}, {70000, 65536, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.live);
        ASSERT_EQ(MakeFxEmitterBox(1, "", 1, 1, 1), 0);
        SetFxEmitterParticleLimit(1, c.live);
        SetFxEmitterBirthRate(1, 1e7f);
        SetFxEmitterLifeTime(1, 100, 0);
        frame(1000);
        frame(1100);
        CTaParticleSystemSceneNode* node = taGetFxEmitter(1);
        ASSERT_EQ(node->getEmitter()->getParticleCount(), size_t(c.live));
        node->render();
        EXPECT_EQ(node->lastDrawn(), c.drawn);
        EXPECT_EQ(node->lastBatches(), c.batches);
        node->setDrawEnabled(false);
        node->render();
        EXPECT_EQ(node->lastDrawn(), 0u);
    }
}

TEST_F(TaParticleNodeTest, HidingASharedPoolEmitterEmptiesItAndShowingStartsAgain)
{
    ASSERT_EQ(MakeFxEmitterBox(1, "", 1, 1, 1), 0);
    frame(1000);
    frame(2000);
    CTaFxEmitter* emitter = taGetFxEmitter(1)->getEmitter();
    EXPECT_EQ(emitter->getParticleCount(), 100u);
    ASSERT_EQ(HideFxEmitter(1), 0);
    EXPECT_EQ(emitter->getParticleCount(), 0u);
    frame(3000); // hidden: not stepped
    EXPECT_EQ(emitter->emittedCount(), 100u);
    ASSERT_EQ(ShowFxEmitter(1), 0);
    frame(4000); // a first step again: nothing born
    EXPECT_EQ(emitter->getParticleCount(), 0u);
    frame(4500);
    EXPECT_EQ(emitter->getParticleCount(), 50u);
}

TEST_F(TaParticleNodeTest, StaticMeshEmittersKeepOneParticlePerVertexThroughResetsAndHiding)
{
    writeFile("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n");
    ASSERT_EQ(LoadObject((m_dir + "/tri.obj").c_str(), 5), 0);
    ASSERT_EQ(MakeFxEmitterMeshStatic(2, "", 5), 0);
    CTaFxEmitter* emitter = taGetFxEmitter(2)->getEmitter();
    const size_t vertices = emitter->getParticleCount();
    EXPECT_GE(vertices, 4u);
    SetFxEmitterBirthRate(2, 1000); // never emitted into
    frame(1000);
    frame(5000);
    EXPECT_EQ(emitter->getParticleCount(), vertices);
    HideFxEmitter(2); // a pool of its own keeps its particles
    EXPECT_EQ(emitter->getParticleCount(), vertices);
    ShowFxEmitter(2);
    FxResetEmitter(2); // the fixed particles are its shape: they come back
    EXPECT_EQ(emitter->getParticleCount(), vertices);
    frame(6000);
    frame(100000);
    EXPECT_EQ(emitter->getParticleCount(), vertices);

    TaLogCapture log;
    // An emitter on a pool of its own that is hidden for a while starts again when shown, instead
    // of bearing the whole hidden time's particles in one step.
    ASSERT_EQ(MakeFxEmitterMeshVertices(4, "", 5), 0);
    CTaFxEmitter* vertices4 = taGetFxEmitter(4)->getEmitter();
    SetFxEmitterLifeTime(4, 1000, 0);
    frame(101000); // the first step
    frame(102000);
    EXPECT_EQ(vertices4->getParticleCount(), 100u);
    HideFxEmitter(4);
    frame(200000);
    ShowFxEmitter(4);
    frame(300000);
    EXPECT_EQ(vertices4->getParticleCount(), 100u);
    frame(301000);
    EXPECT_EQ(vertices4->getParticleCount(), 200u);

    EXPECT_EQ(MakeFxEmitterMeshVertices(3, "", 99), -1);
    EXPECT_TRUE(log.contains("failed to get mesh of object ID 99"));
    EXPECT_FALSE(FxEmitterExist(3));
}

TEST_F(TaParticleNodeTest, ChildrenLetGoOfAParentThatIsDeleted)
{
    ASSERT_EQ(MakeFxEmitterBox(1, "", 1, 1, 1), 0);
    ASSERT_EQ(taMakeFxEmitterFromParent(2, "", false), 0);
    ASSERT_EQ(taSetFxEmitterParent(2, 1), 0);
    ASSERT_EQ(taSetFxEmitterParent(2, 2), 0); // never its own parent
    EXPECT_EQ(taGetFxEmitter(2)->getEmitter()->parentEmitter(), nullptr);
    ASSERT_EQ(taSetFxEmitterParent(2, 1), 0);
    frame(1000);
    frame(2000);
    EXPECT_GT(taGetFxEmitter(2)->getEmitter()->getParticleCount(), 0u);
    DeleteFxEmitter(1);
    EXPECT_EQ(taGetFxEmitter(2)->getEmitter()->parentEmitter(), nullptr);
    frame(3000); // births from no parent: at the origin, nothing read from freed memory
    TaLogCapture log;
    EXPECT_EQ(taSetFxEmitterParent(2, 1), -1);
    EXPECT_TRUE(log.contains("FxEmitter ID 1 does not exist."));
}

TEST_F(TaParticleNodeTest, TheEmitterFunctionsFillTheSurfaceAndTheEffectFollowsItsVariant)
{
    ASSERT_EQ(MakeFxEmitterSphere(1, "", 1, 2, 3), 0);
    EXPECT_TRUE(FxEmitterExist(1));
    CTaParticleSystemSceneNode* node = taGetFxEmitter(1);
    CTaSceneNodeExt* ext = taGetSceneNodeExt(node);
    ASSERT_NE(ext, nullptr);
    ASSERT_NE(ext->getEffect(0), nullptr) << "the default particle effect";
    EXPECT_NE(surface(1).texture, nullptr) << "the default particle image";
    EXPECT_EQ(node->getEmitter()->state().kind, ETAFXK_SPHERE);
    EXPECT_FLOAT_EQ(node->getEmitter()->state().generatorSize[1], 2);

    SetFxEmitterParticleSize(1, 0.5f);
    EXPECT_FLOAT_EQ(surface(1).size, 1.0f);
    EXPECT_FLOAT_EQ(node->getEmitter()->state().size, 1.0f);
    struct {
        int mode, blend;
        bool sorted;
    } modes[] = {{1, 0, true}, {3, 2, false}, {0, 1, false}, {7, 1, false}};
    for (const auto& m : modes) {
        SetFxEmitterBlendMode(1, m.mode);
        EXPECT_EQ(surface(1).blendMode, m.blend) << m.mode;
        EXPECT_EQ(node->getEmitter()->state().depthSort, m.sorted) << m.mode;
    }
    CTaEffect* additive = ext->getEffect(0);
    SetFxEmitterColor(1, 0xFF8000FF);
    EXPECT_EQ(surface(1).hasTexture, 0);
    EXPECT_FLOAT_EQ(surface(1).colour[0], 128 / 255.0f);
    EXPECT_FLOAT_EQ(surface(1).colour[2], 1.0f);
    EXPECT_EQ(ext->getEffect(0), additive) << "the same variant is not built again";
    SetFxEmitterUseImageColor(1);
    EXPECT_EQ(surface(1).hasTexture, 1);
    EXPECT_FLOAT_EQ(surface(1).colour[0], 1.0f);
    EXPECT_NE(ext->getEffect(0), additive) << "USE_TEX_COLOR is another variant";

    // Gradients keep at most 8 keys.
    float keys[10 * 5] = {};
    for (int k = 0; k < 10; ++k)
        keys[k * 5] = k / 9.0f, keys[k * 5 + 1] = float(k);
    taSetFxEmitterColorGradient(1, keys, 10);
    taSetFxEmitterSizeGradient(1, keys, 3);
    EXPECT_EQ(surface(1).colourKeyCount, 8);
    EXPECT_FLOAT_EQ(surface(1).colourKeyValues[7][0], 7);
    EXPECT_EQ(surface(1).sizeKeyCount, 3);
    EXPECT_FLOAT_EQ(surface(1).sizeKeyValues[2], 2);
    taSetFxEmitterColorGradient(1, keys, -4);
    EXPECT_EQ(surface(1).colourKeyCount, 0);

    TaLogCapture log;
    EXPECT_EQ(SetFxEmitterEffectFromFile(1, "missing.dae"), -1);
    EXPECT_TRUE(log.contains("FxEmitter ID 1: Failed to compile effect"));
    EXPECT_EQ(SetFxEmitterDefaultEffect(1), 0);
    EXPECT_EQ(LoadEffectForFxEmitter("Particle.dae", 4, 1), 0);
    EXPECT_EQ(SetFxEmitterEffect(1, 4), 0);
    EXPECT_EQ(LoadEffectForFxEmitter("Particle.dae", 4, 9), -1);
    EXPECT_TRUE(log.contains("FxEmitter ID 9 does not exist."));

    // Replacing an emitter under its ID and deleting it.
    ASSERT_EQ(MakeFxEmitterBox(1, "", 1, 1, 1), 0);
    EXPECT_EQ(taGetFxEmitter(1)->getEmitter()->state().kind, ETAFXK_BOX);
    DeleteFxEmitter(1);
    EXPECT_FALSE(FxEmitterExist(1));
    DeleteFxEmitter(1); // nothing when empty
}

} // namespace
