// CTaParticleSystemSceneNode: the scene node of a particle emitter. It owns a CTaFxEmitter, moves it
// with the node and steps it at every animation, and draws its live particles as camera-facing quads
// of one instanced draw per 4096 particles (at most 65,536 a frame), the look of a particle coming
// from the node's material: the particle effect built for its HyperVoxel surface.
#pragma once

#include "particles/TaFxEmitter.h"

#include <irrlicht.h>

#include <string>

class CTaCurlNoise;
class ITaVideoDriverExt;

constexpr irr::u32 TA_PARTICLE_NODE_TYPE = MAKE_IRR_ID('f', 'x', 'e', 'm');

// Where a node's particles come from.
enum ETaParticleSource {
    ETAPS_SHARED,  // the process-wide pool: box, sphere and parent emitters
    ETAPS_PRIVATE, // a pool of its own: emitters on a mesh's vertices or surface
    ETAPS_STATIC,  // one particle per vertex of the mesh, for ever
};

class CTaParticleSystemSceneNode : public irr::scene::ISceneNode
{
public:
    static constexpr irr::u32 kMaxDrawn = 65536;
    static constexpr irr::u32 kBatch = 4096;

    // `staticMesh` gives the fixed particles of ETAPS_STATIC (its vertices in all buffers). The curl
    // noise may be null (no curl noise).
    CTaParticleSystemSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager,
                               ITaVideoDriverExt* driverExt, ETaParticleSource source, const CTaCurlNoise* curl,
                               irr::scene::IMesh* staticMesh = nullptr, irr::s32 id = -1);
    ~CTaParticleSystemSceneNode() override;

    // --- The scene node ---
    void OnRegisterSceneNode() override;
    // The animators and the absolute transformation, then (while visible) the emitter follows the
    // node and the active camera and steps to `timeMs`.
    void OnAnimate(irr::u32 timeMs) override;
    void render() override;
    // Hiding gives the particles of a node on the shared pool back (a private pool keeps its own), so
    // that showing it again starts afresh.
    void setVisible(bool visible) override;
    // Particles live in world space anywhere: the node is never culled by its box.
    const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return m_box; }
    irr::u32 getMaterialCount() const override { return 1; }
    irr::video::SMaterial& getMaterial(irr::u32) override { return m_material; }
    irr::scene::ESCENE_NODE_TYPE getType() const override
    {
        return static_cast<irr::scene::ESCENE_NODE_TYPE>(TA_PARTICLE_NODE_TYPE);
    }

    // --- Its own ---
    void setDrawEnabled(bool on) { m_drawEnabled = on; }
    CTaFxEmitter* getEmitter() { return &m_emitter; }
    ETaParticleSource source() const { return m_source; }
    // What the last render drew: particles and batches (counted on the null driver too).
    irr::u32 lastDrawn() const { return m_lastDrawn; }
    irr::u32 lastBatches() const { return m_lastBatches; }
    // The effect file built for the node's surface, rebuilt in the surface's variant whenever it
    // changes ("" when the effect is one the caller gave as it is), and the variant it was built for.
    std::string effectFile, effectVariant;

private:
    ITaVideoDriverExt* m_driverExt;
    ETaParticleSource m_source;
    CTaFxEmitter m_emitter;
    irr::video::SMaterial m_material;
    irr::core::aabbox3d<irr::f32> m_box;
    bool m_drawEnabled = true;
    irr::u32 m_lastDrawn = 0, m_lastBatches = 0;
};
