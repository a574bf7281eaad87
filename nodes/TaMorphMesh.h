// Morph meshes: the morph map (a mesh's base shape and the per-vertex deltas of its targets), the
// ways to build one (from a morph file or from a sequence of whole meshes) and
// CTaMorphMeshSceneNode, the scene node that draws a mesh deformed by weighted targets.
//
// Sections: records and requests; CTaMorphMeshMorphMap; building maps; CTaMorphMeshSceneNode.
//
// Everything here runs on the main thread. The geometry is recomputed on the CPU only when the
// weights or the frame change: base positions and normals are written into the drawn vertices, then
// the weighted deltas of the active targets are added (normals are not renormalised), and a
// skinned map then skins the result with its joints at the node's frame.
#pragma once

#include "nodes/TaMesh.h"

#include <irrlicht.h>

#include <cstddef>
#include <string>
#include <vector>

// --- Records and requests -----------------------------------------------------------------------

// One vertex of one target: the mesh vertex and its position and normal deltas. Packed (28 bytes):
// an update streams every record of every active target, so its cost follows the bytes read, and
// padding the deltas to aligned four-float groups (48 bytes) made it 1.7 times the bytes of the
// deltas themselves for no gain in arithmetic (measured with bench/BenchMorph.cpp).
struct STaMorphRecord {
    irr::s32 vertex;
    irr::f32 position[3];
    irr::f32 normal[3];
};
static_assert(sizeof(STaMorphRecord) == 28, "a morph record is 28 bytes");

// The weights asked for: at most kMaxMorphs pairs of a 1-based target number and its weight.
// Target 0, a target beyond the map's and a weight of 0 add nothing.
struct STaMorphRequest {
    static constexpr int kMaxMorphs = 60;
    int count = 0;
    int indices[kMaxMorphs] = {};
    irr::f32 weights[kMaxMorphs] = {};
};

// --- CTaMorphMeshMorphMap -----------------------------------------------------------------------

// A base shape and its targets: per target and mesh buffer, the records of the vertices it moves.
// Immutable once built, so one map serves every node (and clone) that draws it; each node deforms a
// copy of the base mesh of its own (createDrawnMesh).
class CTaMorphMeshMorphMap : public irr::IReferenceCounted
{
public:
    // `base` (grabbed) is the rest shape whose buffers the records index.
    explicit CTaMorphMeshMorphMap(irr::scene::IMesh* base);
    ~CTaMorphMeshMorphMap() override;

    irr::scene::IMesh* baseMesh() const { return m_base; }
    irr::u32 targetCount() const { return irr::u32(m_targets.size()); }
    // The number of frames of the shape: the skinned mesh's, else 1.
    irr::u32 frameCount() const;
    const std::string& targetName(irr::u32 target) const { return m_targets[target].name; }
    const std::vector<STaMorphRecord>& records(irr::u32 target, irr::u32 buffer) const
    {
        return m_targets[target].buffers[buffer].records;
    }

    // Adds a target; `records[b]` are its records in buffer b (as many lists as the base has
    // buffers, each vertex index below that buffer's vertex count, else the target stays empty).
    void addTarget(const char* name, std::vector<std::vector<STaMorphRecord>> records);

    // A copy of the base mesh for one node to deform (the caller drops it): a CTaMesh with the base's
    // buffer extras when it has them; vertex buffers are marked as streamed.
    CTaMesh* createDrawnMesh(irr::scene::IMeshManipulator* manipulator) const;
    // Skins the shape with the joints of `skin` (grabbed), whose buffers are the base's, at rest
    // pose: each joint's matrix is its animated global matrix times its inverse bind matrix; a
    // vertex takes at most kMaxJoints joints of weight above 0.0001 (the first overflow warned about
    // once), a vertex of none keeps its place. A buffer attached to a joint moves with it as a whole.
    static constexpr int kMaxJoints = 8;
    void setSkin(irr::scene::ISkinnedMesh* skin);
    bool isSkinned() const { return m_skin != nullptr; }

    // Writes the base shape plus the request's weighted deltas into `drawn` (made by createDrawnMesh),
    // skinned at `frame` when the map has a skin, and marks its vertices changed. False with a
    // message in the log when `drawn` no longer matches.
    bool apply(const STaMorphRequest& request, irr::f32 frame, irr::scene::IMesh* drawn) const;

private:
    // The joints of one skinned vertex: joint numbers (the joint count stands for the identity) and
    // their weights.
    struct SInfluence {
        irr::s32 count = 0;
        irr::s32 joints[kMaxJoints] = {};
        irr::f32 weights[kMaxJoints] = {};
    };
    // Skins the rest shape with the deltas already in `drawn` at `frame`.
    void skin(irr::f32 frame, irr::scene::IMesh* drawn) const;

    // Position and normal of a base vertex, side by side: the reset is one sequential read.
    struct SBaseVertex {
        irr::core::vector3df position;
        irr::core::vector3df normal;
    };
    struct SBuffer {
        std::vector<SBaseVertex> vertices;
        irr::core::aabbox3df box;
    };
    struct STargetBuffer {
        std::vector<STaMorphRecord> records;
        // The most negative and most positive delta per axis (0 at least on each side): how far the
        // target can move the box's edges.
        irr::core::vector3df lowest;
        irr::core::vector3df highest;
    };
    struct STarget {
        std::string name;
        std::vector<STargetBuffer> buffers;
    };

    irr::scene::IMesh* m_base;
    std::vector<SBuffer> m_buffers;
    std::vector<STarget> m_targets;
    irr::scene::ISkinnedMesh* m_skin = nullptr;
    // Per buffer and vertex (skinned maps only), and the joint each buffer is attached to (-1: none).
    std::vector<std::vector<SInfluence>> m_influences;
    std::vector<irr::s32> m_attachedJoint;
    // Scratch for the joints' matrices of one skinning (the last one the identity): maps are used on
    // the main thread only, one apply at a time.
    mutable std::vector<irr::core::matrix4> m_matrices;
};

// --- Building maps ------------------------------------------------------------------------------

// A morph map from a morph file's bytes against `mesh`, whose buffers must carry the LightWave point
// of every vertex (CTaMesh extras). `fileName` names the file in messages. nullptr with the reasons
// logged ("CTaMorphMapLoader: failed to open morphmap file %s", ...).
CTaMorphMeshMorphMap* taCreateMorphMapFromFile(const void* data, size_t size, irr::scene::IMesh* mesh,
                                               const char* fileName);

// A morph map from a sequence of meshes: `sequence[0]` is the first mesh (".morph1"), every later one
// gives a target of the deltas from it; the deltas apply to `base` (the object's own mesh). A target
// whose buffer or vertex counts differ from the first mesh's is kept empty, with an error in the log;
// nullptr when `base` and the first mesh differ so. `names` name the meshes in messages.
CTaMorphMeshMorphMap* taCreateMorphMapFromSequence(irr::scene::IMesh* base,
                                                   const std::vector<irr::scene::IMesh*>& sequence,
                                                   const std::vector<std::string>& names);

// The morph map of a mesh file: its morph file (the extension replaced by ".tmorph") when one
// exists, else the sequence of meshes (".morph1" + extension, ".morph2" ...) when the first exists,
// else nullptr without a message. Files are found and meshes loaded through `sceneManager` (its file
// system and mesh cache); `mesh` is `file`'s own mesh, already loaded. An animated skinned mesh
// gives a skinned map; its buffers (and those of its sequence) are held at rest pose from then on,
// since the morph nodes skin their own copies.
CTaMorphMeshMorphMap* taCreateMorphMapForFile(irr::scene::ISceneManager* sceneManager, const char* file,
                                              irr::scene::IAnimatedMesh* mesh);

// Finds the file a morph source would be read from: the ".tmorph" file of `file`, or the first mesh of
// its sequence; "" when neither exists.
std::string taMorphSourceOfFile(irr::io::IFileSystem* fileSystem, const char* file);

// --- CTaMorphMeshSceneNode ----------------------------------------------------------------------

// Scene-node type of morph mesh nodes ("morp").
constexpr irr::u32 TA_MORPH_MESH_SCENE_NODE_TYPE = MAKE_IRR_ID('m', 'o', 'r', 'p');

// A mesh scene node over a morph map: it draws its own copy of the map's base mesh, deformed by the
// current request whenever the request or the frame changed (in OnAnimate). Registers for the solid
// pass when a buffer's material is solid and for the transparent pass when one is transparent, and
// draws in each pass the buffers of that kind.
class CTaMorphMeshSceneNode : public irr::scene::IMeshSceneNode
{
public:
    CTaMorphMeshSceneNode(CTaMorphMeshMorphMap* map, irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager,
                          irr::s32 id);
    ~CTaMorphMeshSceneNode() override;

    // Frames (fractions interpolate a skinned mesh's animation): clamped to [start, end]; the node is
    // marked dirty when the frame changed.
    void setFrame(irr::f32 frame);
    // Both clamped to 0 ... frame count - 1 of the map, the smaller becomes the start; then
    // setFrame(start).
    void setFrameLoop(irr::s32 start, irr::s32 end);
    irr::s32 getStartFrame() const { return m_start; }
    irr::s32 getEndFrame() const { return m_end; }
    irr::f32 getFrame() const { return m_frame; }
    // Stores the request (count clamped to 0 ... 60) and marks the node dirty unless it equals the
    // stored one.
    void setMorph(int count, const int* indices, const irr::f32* weights);
    // Replaces the map (grabbed), makes a new drawn mesh from it and marks the node dirty.
    void setMorphMap(CTaMorphMeshMorphMap* map);
    CTaMorphMeshMorphMap* getMorphMap() const { return m_map; }
    // The number of targets of the map.
    irr::u32 morphCount() const { return m_map ? m_map->targetCount() : 0; }
    // Whether the geometry waits for the next OnAnimate.
    bool isDirty() const { return m_dirty; }
    // How many times the geometry was recomputed (for tests and statistics).
    irr::u32 updateCount() const { return m_updates; }
    // Recomputes the geometry now when dirty (what OnAnimate does).
    void update();

    // ISceneNode and IMeshSceneNode.
    void OnRegisterSceneNode() override;
    void OnAnimate(irr::u32 timeMs) override;
    void render() override;
    const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override;
    irr::video::SMaterial& getMaterial(irr::u32 i) override;
    irr::u32 getMaterialCount() const override;
    irr::scene::ESCENE_NODE_TYPE getType() const override
    {
        return static_cast<irr::scene::ESCENE_NODE_TYPE>(TA_MORPH_MESH_SCENE_NODE_TYPE);
    }
    irr::scene::ISceneNode* clone(irr::scene::ISceneNode* newParent = nullptr,
                                  irr::scene::ISceneManager* newManager = nullptr) override;
    // The drawn mesh is the node's own: another mesh cannot replace it (use setMorphMap).
    void setMesh(irr::scene::IMesh*) override {}
    // Up to date with the request even when the caller draws it outside the scene manager's pass.
    irr::scene::IMesh* getMesh() override
    {
        update();
        return m_drawn;
    }
    irr::scene::IShadowVolumeSceneNode* addShadowVolumeSceneNode(const irr::scene::IMesh* = nullptr, irr::s32 = -1,
                                                                 bool = true, irr::f32 = 1000.0f) override
    {
        return nullptr;
    }
    void setReadOnlyMaterials(bool) override {}
    bool isReadOnlyMaterials() const override { return false; }

private:
    CTaMorphMeshMorphMap* m_map = nullptr;
    CTaMesh* m_drawn = nullptr;
    irr::core::array<irr::video::SMaterial> m_materials;
    STaMorphRequest m_request;
    irr::f32 m_frame = 0;
    irr::s32 m_start = 0;
    irr::s32 m_end = 0;
    bool m_dirty = true;
    irr::u32 m_updates = 0;
    irr::s32 m_passCount = 0;
};
