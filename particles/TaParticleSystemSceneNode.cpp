// The particle emitter's scene node.
#include "particles/TaParticleSystemSceneNode.h"

#include "driver/TaVideoDriverExt.h"

#include <vector>

using namespace irr;

namespace {

// The instance records of the node being drawn (9 floats a particle), shared by all nodes and freed
// with the last one.
std::vector<f32>* g_instances = nullptr;
// Counts the live nodes, so that the destructor of the last one can free the instance buffer all
// of them share.
int g_nodes = 0;

} // namespace

CTaParticleSystemSceneNode::CTaParticleSystemSceneNode(scene::ISceneNode* parent, scene::ISceneManager* manager,
                                                       ITaVideoDriverExt* driverExt, ETaParticleSource source,
                                                       const CTaCurlNoise* curl, scene::IMesh* staticMesh, s32 id)
    : scene::ISceneNode(parent, manager, id), m_driverExt(driverExt), m_source(source),
      m_box(-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f)
{
    // Counted before anything else, so the matching decrement in the destructor runs for every
    // node made.
    ++g_nodes;
    setAutomaticCulling(scene::EAC_OFF);
    m_material.Lighting = false;
    m_material.ZWriteEnable = false;
    m_material.BackfaceCulling = false;
    m_material.MaterialType = video::EMT_TRANSPARENT_ADD_COLOR;
    m_emitter.setCurlNoise(curl);
    // A static node gets a private pool sized to the vertices of all mesh buffers, with one fixed
    // particle per vertex. For example, buffers of 100 and 50 vertices give a pool of 150
    // particles holding 150 fixed particles. With no mesh, or a mesh without vertices, init is not
    // called.
    if (source == ETAPS_STATIC) {
        u32 vertices = 0;
        for (u32 b = 0; staticMesh && b < staticMesh->getMeshBufferCount(); ++b)
            vertices += staticMesh->getMeshBuffer(b)->getVertexCount();
        if (vertices > 0 && m_emitter.init(vertices, false))
            for (u32 b = 0; b < staticMesh->getMeshBufferCount(); ++b) {
                scene::IMeshBuffer* buffer = staticMesh->getMeshBuffer(b);
                for (u32 v = 0; v < buffer->getVertexCount(); ++v) {
                    const core::vector3df& p = buffer->getPosition(v);
                    const f32 position[3] = {p.X, p.Y, p.Z};
                    m_emitter.addFixedParticle(position);
                }
            }
    } else {
        // A count of 0 asks for the default pool size of a private pool. The flag picks the shared
        // pool only for ETAPS_SHARED.
        m_emitter.init(0, source == ETAPS_SHARED);
    }
}

CTaParticleSystemSceneNode::~CTaParticleSystemSceneNode()
{
    // The last node to go frees the shared buffer, and nulls it so that a later node allocates it
    // again.
    if (--g_nodes == 0) {
        delete g_instances;
        g_instances = nullptr;
    }
}

void CTaParticleSystemSceneNode::OnRegisterSceneNode()
{
    if (IsVisible)
        SceneManager->registerNodeForRendering(this, scene::ESNRP_TRANSPARENT_EFFECT);
    ISceneNode::OnRegisterSceneNode();
}

void CTaParticleSystemSceneNode::OnAnimate(u32 timeMs)
{
    ISceneNode::OnAnimate(timeMs);
    if (!IsVisible)
        return;
    // The transform and camera are set before update, so particles born in this step use the
    // node's current placement and eye.
    m_emitter.setTransform(AbsoluteTransformation.pointer());
    if (scene::ICameraSceneNode* camera = SceneManager->getActiveCamera()) {
        const core::vector3df eye = camera->getAbsolutePosition();
        m_emitter.setCameraPosition(eye.X, eye.Y, eye.Z);
    }
    m_emitter.update(timeMs);
}

void CTaParticleSystemSceneNode::setVisible(bool visible)
{
    // Hidden, the emitter is not stepped: shown again, it starts from the time it is shown instead of
    // bearing the births of the whole time it was hidden in one step.
    if (!visible && IsVisible) {
        // release(true) returns the dead list, and the live particles too unless the pool is
        // private. restartClock makes the next update only record the time, with no step.
        m_emitter.release(true);
        m_emitter.restartClock();
    }
    ISceneNode::setVisible(visible);
}

void CTaParticleSystemSceneNode::render()
{
    m_lastDrawn = m_lastBatches = 0;
    if (!m_drawEnabled || !m_driverExt)
        return;
    // Allocated on the first draw: kMaxDrawn records of 9 floats, 589,824 floats in all. It is
    // reused by every node, because each node fills it and draws from it within its own render.
    if (!g_instances)
        g_instances = new std::vector<f32>(size_t(kMaxDrawn) * 9);
    const size_t n = m_emitter.fillInstances(g_instances->data(), kMaxDrawn);
    if (n == 0)
        return;
    video::IVideoDriver* driver = SceneManager->getVideoDriver();
    // The world transform is identity because the instance positions are already in world space.
    driver->setTransform(video::ETS_WORLD, core::IdentityMatrix);
    driver->setMaterial(m_material);
    // For example, 10,000 particles at a batch of 4096 go out in three draws. A result of 0
    // batches means nothing was drawn, and the drawn count is then reported as 0.
    m_lastBatches = m_driverExt->drawInstancedQuads(g_instances->data(), u32(n), 9, kBatch);
    m_lastDrawn = m_lastBatches ? u32(n) : 0;
}
