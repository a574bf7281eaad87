// Morph maps, their builders and the morph mesh scene node.
#include "nodes/TaMorphMesh.h"

#include "core/TaLog.h"
#include "files/TaFile.h"
#include "nodes/TaMeshLoaders.h"
#include "nodes/TaMorphReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace irr;

namespace {

// The largest morph file read into memory; a bigger one is refused before anything is allocated.
constexpr long kMaxMorphFileBytes = 512L * 1024 * 1024;

// A mesh sequence stops here even when more numbers exist.
constexpr u32 kMaxSequenceMeshes = 1024;

// Mesh sequences: a vertex moves when its position moved by at least this squared distance
// (2^-46) or a normal component changed by at least kNormalEpsilon.
constexpr f32 kPositionEpsilonSquared = 1.4210855e-14f;
constexpr f32 kNormalEpsilon = 0.1f;

// Packs one vertex index with a position and normal pair. Both callers pass deltas, either read
// from a morph file or measured between sequence meshes. The zero-initialisation leaves every
// other field of the record zero.
STaMorphRecord makeRecord(u32 vertex, const core::vector3df& position, const core::vector3df& normal)
{
    STaMorphRecord record = {};
    record.vertex = s32(vertex);
    record.position[0] = position.X;
    record.position[1] = position.Y;
    record.position[2] = position.Z;
    record.normal[0] = normal.X;
    record.normal[1] = normal.Y;
    record.normal[2] = normal.Z;
    return record;
}

// Every vertex type Irrlicht has starts with S3DVertex's position and normal: one stride walk serves
// them all.
video::S3DVertex* vertexAt(u8* vertices, u32 pitch, u32 index)
{
    // The index is widened to size_t before the multiply, so index × pitch is not computed in 32
    // bits.
    return reinterpret_cast<video::S3DVertex*>(vertices + size_t(index) * pitch);
}

// Buffer and vertex counts of two meshes agree: "" or what differs.
std::string compareLayout(const scene::IMesh* a, const scene::IMesh* b)
{
    // `a` is the expected layout. The buffer count is compared first, then each buffer's vertex
    // count, and the first difference is returned. For example, buffers of 10 and 20 vertices
    // against 10 and 19 give "19 vertices in buffer 1 where 20 are expected".
    if (a->getMeshBufferCount() != b->getMeshBufferCount())
        return std::to_string(b->getMeshBufferCount()) + " buffers where " + std::to_string(a->getMeshBufferCount()) +
               " are expected";
    for (u32 i = 0; i < a->getMeshBufferCount(); ++i)
        if (a->getMeshBuffer(i)->getVertexCount() != b->getMeshBuffer(i)->getVertexCount())
            return std::to_string(b->getMeshBuffer(i)->getVertexCount()) + " vertices in buffer " + std::to_string(i) +
                   " where " + std::to_string(a->getMeshBuffer(i)->getVertexCount()) + " are expected";
    return "";
}

bool isTransparent(video::IVideoDriver* driver, const video::SMaterial& material)
{
    // A material type that has no material renderer counts as solid.
    video::IMaterialRenderer* renderer = driver->getMaterialRenderer(material.MaterialType);
    return renderer && renderer->isTransparent();
}

} // namespace

// --- CTaMorphMeshMorphMap -----------------------------------------------------------------------

CTaMorphMeshMorphMap::CTaMorphMeshMorphMap(scene::IMesh* base) : m_base(base)
{
    // Snapshots each base buffer's rest positions, normals and box. apply writes from this copy
    // every time, so earlier morphs never build up in the drawn mesh. A null base gives a map with
    // no buffers.
    if (m_base)
        m_base->grab();
    const u32 count = m_base ? m_base->getMeshBufferCount() : 0;
    m_buffers.resize(count);
    for (u32 b = 0; b < count; ++b) {
        scene::IMeshBuffer* buffer = m_base->getMeshBuffer(b);
        SBuffer& own = m_buffers[b];
        own.vertices.resize(buffer->getVertexCount());
        for (u32 v = 0; v < buffer->getVertexCount(); ++v)
            own.vertices[v] = SBaseVertex{buffer->getPosition(v), buffer->getNormal(v)};
        own.box = buffer->getBoundingBox();
    }
}

CTaMorphMeshMorphMap::~CTaMorphMeshMorphMap()
{
    if (m_skin)
        m_skin->drop();
    if (m_base)
        m_base->drop();
}

u32 CTaMorphMeshMorphMap::frameCount() const
{
    // Without a skin, or with a skin of 0 or 1 frames, the map has one frame. The count is never
    // 0, so the node's last frame index is at least 0.
    const u32 frames = m_skin ? m_skin->getFrameCount() : 1;
    return frames > 1 ? frames : 1;
}

void CTaMorphMeshMorphMap::setSkin(scene::ISkinnedMesh* skin)
{
    // The new skin is grabbed before the old one is dropped, so setting the same skin again keeps
    // it alive. The joint tables are then rebuilt from scratch.
    if (skin)
        skin->grab();
    if (m_skin)
        m_skin->drop();
    m_skin = skin;
    m_influences.clear();
    // Every buffer starts with no attached joint (-1), and this holds even when the skin is
    // removed.
    m_attachedJoint.assign(m_buffers.size(), -1);
    if (!m_skin)
        return;
    m_influences.resize(m_buffers.size());
    for (size_t b = 0; b < m_buffers.size(); ++b)
        m_influences[b].resize(m_buffers[b].vertices.size());
    const core::array<scene::ISkinnedMesh::SJoint*>& joints = m_skin->getAllJoints();
    bool warned = false;
    // Each joint marks the buffers attached to it, so a later joint overwrites an earlier one for
    // the same buffer. It then adds its weights to the influences of the vertices they name.
    for (u32 j = 0; j < joints.size(); ++j) {
        const scene::ISkinnedMesh::SJoint* joint = joints[j];
        for (u32 a = 0; a < joint->AttachedMeshes.size(); ++a)
            if (joint->AttachedMeshes[a] < m_attachedJoint.size())
                m_attachedJoint[joint->AttachedMeshes[a]] = s32(j);
        for (u32 w = 0; w < joint->Weights.size(); ++w) {
            const scene::ISkinnedMesh::SWeight& weight = joint->Weights[w];
            // Weights not above 0.0001 are skipped, and so is NaN, because the comparison is
            // negated. Weights that name a buffer or vertex outside the base are skipped as well.
            if (!(weight.strength > 0.0001f) || weight.buffer_id >= m_influences.size() ||
                weight.vertex_id >= m_influences[weight.buffer_id].size())
                continue;
            SInfluence& influence = m_influences[weight.buffer_id][weight.vertex_id];
            // A vertex keeps at most kMaxJoints influences. Any further weights are dropped, with
            // a single warning per setSkin call.
            if (influence.count == kMaxJoints) {
                if (!warned)
                    taPrint(ETALOG_WARN, "CTaMeshXM::create: Warning, too much joints > MAX %d on MeshBuffer=%d Vertice=%d",
                            kMaxJoints, int(weight.buffer_id), int(weight.vertex_id));
                warned = true;
                continue;
            }
            influence.joints[influence.count] = s32(j);
            influence.weights[influence.count++] = weight.strength;
        }
    }
    // A vertex of no joint keeps its place: the identity, after the joints' matrices.
    for (auto& buffer : m_influences)
        for (SInfluence& influence : buffer)
            if (influence.count == 0) {
                // The identity matrix sits right after the joints' matrices. With 3 joints, for
                // example, a vertex with no weights uses m_matrices[3].
                influence.count = 1;
                influence.joints[0] = s32(joints.size());
                influence.weights[0] = 1.0f;
            }
    // There is one matrix per joint plus the identity. skin() checks this count and does nothing
    // if the joint count has changed since.
    m_matrices.assign(joints.size() + 1, core::matrix4());
}

void CTaMorphMeshMorphMap::skin(f32 frame, scene::IMesh* drawn) const
{
    // Runs only with a skin set; apply calls it only then, after all morph deltas are written.
    const core::array<scene::ISkinnedMesh::SJoint*>& joints = m_skin->getAllJoints();
    if (m_matrices.size() != joints.size() + 1)
        return;
    // The joints at the frame (the skin renders nothing itself: its buffers stay at rest).
    m_skin->animateMesh(frame, 1.0f);
    m_skin->skinMesh();
    // Each matrix is the joint's animated global matrix times its inverse bind matrix, which takes
    // a rest-pose vertex to its animated place.
    for (u32 j = 0; j < joints.size(); ++j)
        m_matrices[j].setbyproduct(joints[j]->GlobalAnimatedMatrix, joints[j]->GlobalInversedMatrix);
    m_matrices[joints.size()].makeIdentity();
    for (u32 b = 0; b < m_buffers.size(); ++b) {
        scene::IMeshBuffer* buffer = drawn->getMeshBuffer(b);
        const u32 pitch = video::getVertexPitchFromType(buffer->getVertexType());
        u8* vertices = static_cast<u8*>(buffer->getVertices());
        const std::vector<SInfluence>& influences = m_influences[b];
        const s32 attached = m_attachedJoint[b];
        core::aabbox3df box;
        for (u32 v = 0; v < influences.size(); ++v) {
            video::S3DVertex* out = vertexAt(vertices, pitch, v);
            const SInfluence& influence = influences[v];
            core::matrix4 blended;
            // A single full-weight influence copies its joint's matrix. Any other influence blends
            // the matrices element by element, each scaled by its weight.
            if (influence.count == 1 && influence.weights[0] == 1.0f) {
                blended = m_matrices[size_t(influence.joints[0])];
            } else {
                f32* sum = blended.pointer();
                for (int e = 0; e < 16; ++e)
                    sum[e] = 0;
                for (int k = 0; k < influence.count; ++k) {
                    const f32* m = m_matrices[size_t(influence.joints[k])].pointer();
                    for (int e = 0; e < 16; ++e)
                        sum[e] += m[e] * influence.weights[k];
                }
            }
            // A buffer attached to a joint is also carried by that joint's animated matrix,
            // applied after the blended skin matrix.
            if (attached >= 0)
                blended = joints[u32(attached)]->GlobalAnimatedMatrix * blended;
            // Copies of the morphed position and normal are taken first, because the transforms
            // write into out->Pos and out->Normal.
            core::vector3df position = out->Pos, normal = out->Normal;
            blended.transformVect(out->Pos, position);
            blended.rotateVect(out->Normal, normal);
            // The box is rebuilt from the skinned positions and replaces the estimated box that
            // apply set.
            if (v == 0)
                box.reset(out->Pos);
            else
                box.addInternalPoint(out->Pos);
        }
        buffer->setBoundingBox(box);
    }
}

void CTaMorphMeshMorphMap::addTarget(const char* name, std::vector<std::vector<STaMorphRecord>> records)
{
    STarget target;
    // A target is always appended. When its records do not fit, its buffers stay empty, so it
    // still takes its number and later targets keep theirs.
    target.name = name ? name : "";
    target.buffers.resize(m_buffers.size());
    // Records fit only when there is one list per base buffer and every vertex index lies within
    // that buffer.
    bool fits = records.size() == m_buffers.size();
    for (size_t b = 0; fits && b < records.size(); ++b)
        for (const STaMorphRecord& record : records[b])
            fits = fits && record.vertex >= 0 && size_t(record.vertex) < m_buffers[b].vertices.size();
    if (fits)
        for (size_t b = 0; b < records.size(); ++b) {
            STargetBuffer& buffer = target.buffers[b];
            buffer.records = std::move(records[b]);
            for (const STaMorphRecord& record : buffer.records) {
                // The per-axis lowest and highest deltas of the buffer's records are tracked here;
                // apply moves the box by them.
                const core::vector3df delta(record.position[0], record.position[1], record.position[2]);
                buffer.lowest.X = std::min(buffer.lowest.X, delta.X);
                buffer.lowest.Y = std::min(buffer.lowest.Y, delta.Y);
                buffer.lowest.Z = std::min(buffer.lowest.Z, delta.Z);
                buffer.highest.X = std::max(buffer.highest.X, delta.X);
                buffer.highest.Y = std::max(buffer.highest.Y, delta.Y);
                buffer.highest.Z = std::max(buffer.highest.Z, delta.Z);
            }
        }
    m_targets.push_back(std::move(target));
}

CTaMesh* CTaMorphMeshMorphMap::createDrawnMesh(scene::IMeshManipulator* manipulator) const
{
    // Always returns a new mesh whose reference goes to the caller. The mesh is empty when there
    // is no base or no manipulator.
    auto* drawn = new CTaMesh();
    if (!m_base || !manipulator)
        return drawn;
    // The drawn mesh takes over the copy's buffers, and the copy itself is then dropped.
    scene::SMesh* copy = manipulator->createMeshCopy(m_base);
    for (u32 b = 0; b < copy->getMeshBufferCount(); ++b) {
        scene::IMeshBuffer* buffer = copy->getMeshBuffer(b);
        // The vertices change whenever the weights do; the indices never.
        buffer->setHardwareMappingHint(scene::EHM_STREAM, scene::EBT_VERTEX);
        buffer->setHardwareMappingHint(scene::EHM_STATIC, scene::EBT_INDEX);
        drawn->addMeshBuffer(buffer);
        // Each buffer's extra is copied, so the drawn mesh keeps the original point indices. A
        // buffer without an extra gets a default one.
        const STaMeshBufferExtra* extra = taMeshBufferExtra(m_base, b);
        drawn->extras.push_back(extra ? *extra : STaMeshBufferExtra());
    }
    copy->drop();
    drawn->recalculateBoundingBox();
    return drawn;
}

bool CTaMorphMeshMorphMap::apply(const STaMorphRequest& request, f32 frame, scene::IMesh* drawn) const
{
    const char* who = m_skin ? "CTaMeshXM::skinMesh" : "CTaMeshXM::copyToMesh";
    // The drawn mesh must match the base layout buffer by buffer; otherwise nothing is written and
    // false is returned.
    if (!drawn || drawn->getMeshBufferCount() != m_buffers.size()) {
        taPrint(ETALOG_ERROR, "%s: not same number of buffers", who);
        return false;
    }
    for (u32 b = 0; b < m_buffers.size(); ++b)
        if (drawn->getMeshBuffer(b)->getVertexCount() != m_buffers[b].vertices.size()) {
            taPrint(ETALOG_ERROR, "%s: not same number of vertices", who);
            return false;
        }
    // The count is clamped to the range 0 ... kMaxMorphs, whatever the request says.
    const int count = std::min(std::max(request.count, 0), STaMorphRequest::kMaxMorphs);
    for (u32 b = 0; b < m_buffers.size(); ++b) {
        scene::IMeshBuffer* buffer = drawn->getMeshBuffer(b);
        const u32 pitch = video::getVertexPitchFromType(buffer->getVertexType());
        u8* vertices = static_cast<u8*>(buffer->getVertices());
        const SBuffer& base = m_buffers[b];
        // 1. The rest shape.
        for (u32 v = 0; v < base.vertices.size(); ++v) {
            video::S3DVertex* out = vertexAt(vertices, pitch, v);
            out->Pos = base.vertices[v].position;
            out->Normal = base.vertices[v].normal;
        }
        // 2. The weighted deltas; each edge of the box moves by as far as the target can move a
        // vertex that way (exact for a target that moves the outermost vertices, never too small).
        core::aabbox3df box = base.box;
        for (int k = 0; k < count; ++k) {
            const int index = request.indices[k];
            const f32 weight = request.weights[k];
            // Target indices start at 1, so index 1 is m_targets[0]. With 3 targets, indices 0 and
            // 4, negative indices and zero weights are skipped.
            if (index < 1 || u32(index) > m_targets.size() || weight == 0.0f)
                continue;
            const STargetBuffer& target = m_targets[size_t(index - 1)].buffers[b];
            for (const STaMorphRecord& record : target.records) {
                // record.vertex is in range because addTarget admits only records within the
                // buffer.
                video::S3DVertex* out = vertexAt(vertices, pitch, u32(record.vertex));
                out->Pos.X += record.position[0] * weight;
                out->Pos.Y += record.position[1] * weight;
                out->Pos.Z += record.position[2] * weight;
                out->Normal.X += record.normal[0] * weight;
                out->Normal.Y += record.normal[1] * weight;
                out->Normal.Z += record.normal[2] * weight;
            }
            if (!target.records.empty()) {
                // A negative weight swaps the extremes. For example, with lowest.X -2, highest.X 3
                // and weight -0.5, MinEdge.X moves by 3 × -0.5 = -1.5 and MaxEdge.X moves by -2 ×
                // -0.5 = +1.
                box.MinEdge += (weight > 0 ? target.lowest : target.highest) * weight;
                box.MaxEdge += (weight > 0 ? target.highest : target.lowest) * weight;
            }
        }
        buffer->setBoundingBox(box);
        // The vertices are marked changed so the streamed hardware buffer set up in
        // createDrawnMesh is uploaded again.
        buffer->setDirty(scene::EBT_VERTEX);
    }
    if (m_skin)
        skin(frame, drawn);
    // Only a drawn mesh derived from SMesh gets its overall box recomputed from its buffers.
    if (auto* mesh = dynamic_cast<scene::SMesh*>(drawn))
        mesh->recalculateBoundingBox();
    return true;
}

// --- Building maps ------------------------------------------------------------------------------

namespace {

// The records of one target in one buffer, the buffer's vertices matched to the target's points by
// their LightWave point. An ordered buffer (strictly increasing points) is walked beside the target;
// an unordered one looks every vertex up (the entry after the last match first, then a binary search).
std::vector<STaMorphRecord> matchTarget(const STaMorphTarget& target, const std::vector<u32>& points, bool ordered)
{
    std::vector<STaMorphRecord> records;
    const std::vector<u32>& keys = target.points;
    // An empty target or an empty buffer gives no records.
    if (keys.empty() || points.empty())
        return records;
    if (ordered) {
        size_t k = 0;
        // Both point lists are walked ascending, and each key matches at most once. For example,
        // with points [2, 5, 9] and keys [1, 5, 9]: vertex 0 moves k to 1 but finds no match,
        // vertex 1 takes key 1, and vertex 2 takes key 2.
        for (u32 v = 0; v < points.size() && k < keys.size(); ++v) {
            while (k < keys.size() && keys[k] < points[v])
                ++k;
            if (k < keys.size() && keys[k] == points[v]) {
                records.push_back(makeRecord(v, target.positionDeltas[k], target.normalDeltas[k]));
                ++k;
            }
        }
        return records;
    }
    size_t last = 0;
    bool matched = false;
    // Nothing advances past a key here, so one key can serve several vertices that share a point.
    // The key after the last match is tried first, then the last match itself, then a binary
    // search over the sorted keys.
    for (u32 v = 0; v < points.size(); ++v) {
        const u32 point = points[v];
        size_t found = keys.size();
        if (matched && last + 1 < keys.size() && keys[last + 1] == point)
            found = last + 1;
        else if (matched && keys[last] == point)
            found = last;
        else {
            auto at = std::lower_bound(keys.begin(), keys.end(), point);
            if (at != keys.end() && *at == point)
                found = size_t(at - keys.begin());
        }
        if (found == keys.size())
            continue;
        last = found;
        matched = true;
        records.push_back(makeRecord(v, target.positionDeltas[found], target.normalDeltas[found]));
    }
    return records;
}

} // namespace

CTaMorphMeshMorphMap* taCreateMorphMapFromFile(const void* data, size_t size, scene::IMesh* mesh, const char* fileName)
{
    const char* name = fileName ? fileName : "";
    if (!mesh) {
        taPrint(ETALOG_ERROR, "CTaMorphMapLoader: failed to open morphmap file %s", name);
        return nullptr;
    }
    const u32 bufferCount = mesh->getMeshBufferCount();
    // These pointers point into the mesh's extras, so the mesh must stay unchanged during the
    // call.
    std::vector<const std::vector<u32>*> points(bufferCount, nullptr);
    std::vector<bool> ordered(bufferCount, true);
    static const std::vector<u32> none;
    for (u32 b = 0; b < bufferCount; ++b) {
        const u32 vertices = mesh->getMeshBuffer(b)->getVertexCount();
        const STaMeshBufferExtra* extra = taMeshBufferExtra(mesh, b);
        // An empty buffer needs no point list and matches nothing.
        if (vertices == 0) {
            points[b] = &none;
            continue;
        }
        // One non-empty buffer without exactly one point index per vertex fails the whole map.
        if (!extra || extra->OriginalVerticesIndices.size() != vertices) {
            taPrint(ETALOG_ERROR, "CTaMorphMapLoader::createMorphMap: OriginalVerticesIndices not found in mesh");
            return nullptr;
        }
        points[b] = &extra->OriginalVerticesIndices;
        // Ordered means strictly increasing, so a repeated point such as [0, 1, 1] makes the
        // buffer unordered.
        for (u32 v = 1; v < vertices && ordered[b]; ++v)
            ordered[b] = (*points[b])[v - 1] < (*points[b])[v];
        if (!ordered[b])
            taPrint(ETALOG_WARN,
                    "CTaMorphMapLoader::createMorphMap: Warning, OriginalVerticesIndices are not ordered in meshbuffer "
                    "%d, slower load",
                    int(b));
    }
    CTaLWTMorphReader reader;
    std::string error;
    if (!reader.open(data, size, error)) {
        taPrint(ETALOG_ERROR, "%s", error.c_str());
        taPrint(ETALOG_ERROR, "CTaMorphMapLoader: failed to open morphmap file %s", name);
        return nullptr;
    }
    // The deleter drops the map on every error return below; release() hands the reference to the
    // caller.
    std::unique_ptr<CTaMorphMeshMorphMap, void (*)(CTaMorphMeshMorphMap*)> map(
        new CTaMorphMeshMorphMap(mesh), [](CTaMorphMeshMorphMap* m) { m->drop(); });
    STaMorphTarget target;
    // Targets are read and added in file order as numbers 1 ... n, and one unreadable target
    // discards the whole map.
    for (u32 t = 0; t < reader.morphCount(); ++t) {
        if (!reader.readNext(target, error)) {
            taPrint(ETALOG_ERROR, "%s", error.c_str());
            taPrint(ETALOG_ERROR, "CTaMorphMapLoader: failed to read next morph");
            taPrint(ETALOG_ERROR, "CTaMorphMapLoader: failed to read morphmap file %s", name);
            return nullptr;
        }
        std::vector<std::vector<STaMorphRecord>> records(bufferCount);
        for (u32 b = 0; b < bufferCount; ++b)
            records[b] = matchTarget(target, *points[b], ordered[b]);
        map->addTarget(target.name, std::move(records));
    }
    return map.release();
}

CTaMorphMeshMorphMap* taCreateMorphMapFromSequence(scene::IMesh* base, const std::vector<scene::IMesh*>& sequence,
                                                   const std::vector<std::string>& names)
{
    auto nameOf = [&names](size_t i) { return i < names.size() ? names[i].c_str() : ""; };
    // sequence[0] is the reference shape, and each delta is measured from it. The targets are
    // sequence[1] onward, so target 1 is sequence[1]. base must share sequence[0]'s layout.
    if (!base || sequence.empty() || !sequence[0])
        return nullptr;
    scene::IMesh* first = sequence[0];
    const std::string baseDiffers = compareLayout(base, first);
    if (!baseDiffers.empty()) {
        taPrint(ETALOG_ERROR, "Morph mesh '%s' does not match its object's mesh: %s", nameOf(0), baseDiffers.c_str());
        return nullptr;
    }
    auto* map = new CTaMorphMeshMorphMap(base);
    for (size_t k = 1; k < sequence.size(); ++k) {
        scene::IMesh* mesh = sequence[k];
        const std::string differs = mesh ? compareLayout(first, mesh) : std::string("no mesh");
        if (!differs.empty()) {
            // The target keeps its number, so that the weights of the later ones still meet theirs.
            taPrint(ETALOG_ERROR, "Morph mesh '%s' does not match '%s' and is skipped: %s", nameOf(k), nameOf(0),
                    differs.c_str());
            map->addTarget(nameOf(k), {});
            continue;
        }
        std::vector<std::vector<STaMorphRecord>> records(first->getMeshBufferCount());
        for (u32 b = 0; b < first->getMeshBufferCount(); ++b) {
            scene::IMeshBuffer* from = first->getMeshBuffer(b);
            scene::IMeshBuffer* to = mesh->getMeshBuffer(b);
            for (u32 v = 0; v < from->getVertexCount(); ++v) {
                // A vertex gets a record when its position moved by at least 2^-23 in length, or
                // when any single normal component changed by at least kNormalEpsilon.
                const core::vector3df position = to->getPosition(v) - from->getPosition(v);
                const core::vector3df normal = to->getNormal(v) - from->getNormal(v);
                if (position.getLengthSQ() >= kPositionEpsilonSquared || std::fabs(normal.X) >= kNormalEpsilon ||
                    std::fabs(normal.Y) >= kNormalEpsilon || std::fabs(normal.Z) >= kNormalEpsilon)
                    records[b].push_back(makeRecord(v, position, normal));
            }
        }
        map->addTarget(nameOf(k), std::move(records));
    }
    return map;
}

namespace {

// `file` without its extension, and the extension with its dot ("" when none).
void splitExtension(const std::string& file, std::string& stem, std::string& extension)
{
    // Only a dot after the last slash starts an extension. "a/b.x" gives "a/b" and ".x", while
    // "dir.v/mesh" gives the whole path and "".
    const size_t slash = file.find_last_of("/\\");
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        stem = file;
        extension.clear();
        return;
    }
    stem = file.substr(0, dot);
    extension = file.substr(dot);
}

std::string sequenceName(const std::string& stem, u32 number, const std::string& extension)
{
    // For example, "a/b", 3 and ".x" give "a/b.morph3.x".
    return stem + ".morph" + std::to_string(number) + extension;
}

// The skinned mesh whose joints animate `mesh`, or nullptr (not skinned, no joints, or no animation).
scene::ISkinnedMesh* animatedSkin(scene::IAnimatedMesh* mesh)
{
    // A mesh whose type is not skinned, that has no joints, or that is static gives nullptr.
    if (!mesh || mesh->getMeshType() != scene::EAMT_SKINNED)
        return nullptr;
    auto* skin = dynamic_cast<scene::ISkinnedMesh*>(mesh);
    return skin && skin->getJointCount() > 0 && !skin->isStatic() ? skin : nullptr;
}

// A skinned mesh's buffers back at rest pose, where they stay: the morph node skins its own copy.
// (Irrlicht's "hardware skinning" leaves the buffers unskinned and only animates the joints.)
// Adds the mesh to `held`, so that a map that fails can let them go again.
void holdAtRest(scene::IAnimatedMesh* mesh, std::vector<scene::ISkinnedMesh*>& held)
{
    if (scene::ISkinnedMesh* skin = animatedSkin(mesh)) {
        skin->setHardwareSkinning(true);
        held.push_back(skin);
    }
}

// Irrlicht skins the meshes again (an animated mesh node of one animates as before): the next frame
// asked for is animated and skinned afresh.
void releaseFromRest(const std::vector<scene::ISkinnedMesh*>& held)
{
    for (scene::ISkinnedMesh* skin : held) {
        skin->setHardwareSkinning(false);
        skin->animateMesh(-1.0f, 1.0f);
    }
}

} // namespace

std::string taMorphSourceOfFile(io::IFileSystem* fileSystem, const char* file)
{
    // For "m.x", "m.tmorph" is preferred over a sequence, and a sequence is found only when
    // "m.morph1.x" exists. Otherwise the result is "".
    if (!fileSystem || !file || !*file)
        return "";
    std::string stem, extension;
    splitExtension(file, stem, extension);
    // Asked of the engine's file layer, which sees a packed copy's archive as the meshes' reader does
    // (Irrlicht's existFile looks archive entries up without the working directory).
    if (taFileExists((stem + ".tmorph").c_str()))
        return stem + ".tmorph";
    if (taFileExists(sequenceName(stem, 1, extension).c_str()))
        return sequenceName(stem, 1, extension);
    return "";
}

CTaMorphMeshMorphMap* taCreateMorphMapForFile(scene::ISceneManager* sceneManager, const char* file,
                                              scene::IAnimatedMesh* mesh)
{
    if (!sceneManager || !file || !mesh || !mesh->getMesh(0))
        return nullptr;
    io::IFileSystem* fileSystem = sceneManager->getFileSystem();
    const std::string source = taMorphSourceOfFile(fileSystem, file);
    if (source.empty())
        return nullptr;
    // The same skin that is held at rest here is later handed to the map, which skins the drawn
    // copy itself.
    scene::ISkinnedMesh* skin = animatedSkin(mesh);
    std::vector<scene::ISkinnedMesh*> held;
    // Every failure below calls releaseFromRest, so all the meshes held so far get Irrlicht's
    // skinning back. On success they stay held.
    holdAtRest(mesh, held);
    std::string stem, extension;
    splitExtension(file, stem, extension);
    if (source == stem + ".tmorph") {
        io::IReadFile* stream = fileSystem->createAndOpenFile(source.c_str());
        if (!stream) {
            taPrint(ETALOG_ERROR, "Failed to open Lightwave Load");
            taPrint(ETALOG_ERROR, "CTaMorphMapLoader: failed to open morphmap file %s", source.c_str());
            releaseFromRest(held);
            return nullptr;
        }
        const long size = stream->getSize();
        std::vector<unsigned char> bytes;
        // The size is checked before anything is allocated, and an unknown (negative) size is
        // refused. The read must return every byte. An empty file skips the read and is left for
        // the parser to judge.
        bool read = size >= 0 && size <= kMaxMorphFileBytes;
        if (read) {
            bytes.resize(size_t(size));
            read = size == 0 || stream->read(bytes.data(), u32(size)) == s32(size);
        }
        stream->drop();
        if (!read) {
            taPrint(ETALOG_ERROR, "CTaMorphMapLoader: failed to read morphmap file %s", source.c_str());
            releaseFromRest(held);
            return nullptr;
        }
        CTaMorphMeshMorphMap* map = taCreateMorphMapFromFile(bytes.data(), bytes.size(), mesh->getMesh(0), source.c_str());
        if (map)
            map->setSkin(skin);
        else
            releaseFromRest(held);
        return map;
    }
    std::vector<scene::IMesh*> sequence;
    std::vector<std::string> names;
    // Numbers count from 1 until the first missing file or kMaxSequenceMeshes. With morph1 ...
    // morph3 present, morph1 is the reference and morph2 and morph3 become targets 1 and 2.
    for (u32 number = 1; number <= kMaxSequenceMeshes; ++number) {
        const std::string name = sequenceName(stem, number, extension);
        if (!taFileExists(name.c_str()))
            break;
        std::string why;
        scene::IAnimatedMesh* loaded = taGetMesh(sceneManager, name.c_str(), why);
        if (!loaded || !loaded->getMesh(0)) {
            taPrint(ETALOG_ERROR, "Failed to load morph mesh '%s'", name.c_str());
            releaseFromRest(held);
            return nullptr;
        }
        // Loaded skinned morph meshes are held at rest too, so their buffers give rest-pose shapes
        // to compare.
        holdAtRest(loaded, held);
        sequence.push_back(loaded->getMesh(0));
        names.push_back(name);
    }
    CTaMorphMeshMorphMap* map = taCreateMorphMapFromSequence(mesh->getMesh(0), sequence, names);
    if (map)
        map->setSkin(skin);
    else
        releaseFromRest(held);
    return map;
}

// --- CTaMorphMeshSceneNode ----------------------------------------------------------------------

CTaMorphMeshSceneNode::CTaMorphMeshSceneNode(CTaMorphMeshMorphMap* map, scene::ISceneNode* parent,
                                             scene::ISceneManager* manager, s32 id)
    : scene::IMeshSceneNode(parent, manager, id)
{
    setMorphMap(map);
}

CTaMorphMeshSceneNode::~CTaMorphMeshSceneNode()
{
    if (m_drawn)
        m_drawn->drop();
    if (m_map)
        m_map->drop();
}

void CTaMorphMeshSceneNode::setMorphMap(CTaMorphMeshMorphMap* map)
{
    // The new map is grabbed before the old one is dropped, so passing the current map again keeps
    // it alive. Each node then builds its own drawn copy, and its materials are copied per buffer.
    if (map)
        map->grab();
    if (m_map)
        m_map->drop();
    m_map = map;
    if (m_drawn)
        m_drawn->drop();
    m_drawn = m_map ? m_map->createDrawnMesh(SceneManager ? SceneManager->getMeshManipulator() : nullptr) : nullptr;
    m_materials.clear();
    if (m_drawn)
        for (u32 b = 0; b < m_drawn->getMeshBufferCount(); ++b)
            m_materials.push_back(m_drawn->getMeshBuffer(b)->getMaterial());
    // The loop spans the whole map; setFrameLoop clamps the end to the last frame, so a one-frame
    // map gives [0, 0].
    setFrameLoop(0, m_map ? s32(m_map->frameCount()) : 0);
    m_dirty = true;
}

void CTaMorphMeshSceneNode::setFrame(f32 frame)
{
    // NaN goes to the start.
    frame = frame >= f32(m_start) ? std::min(frame, f32(m_end)) : f32(m_start);
    if (frame != m_frame) {
        m_frame = frame;
        m_dirty = true;
    }
}

void CTaMorphMeshSceneNode::setFrameLoop(s32 start, s32 end)
{
    // Both ends are clamped to 0 ... last and then ordered. With last 9, setFrameLoop(12, 3)
    // clamps the ends to 9 and 3 and stores 3 ... 9, and the frame moves to 3.
    const s32 last = m_map && m_map->frameCount() > 0 ? s32(m_map->frameCount()) - 1 : 0;
    start = std::min(std::max(start, 0), last);
    end = std::min(std::max(end, 0), last);
    m_start = std::min(start, end);
    m_end = std::max(start, end);
    setFrame(f32(m_start));
}

void CTaMorphMeshSceneNode::setMorph(int count, const int* indices, const f32* weights)
{
    STaMorphRequest request;
    request.count = std::min(std::max(count, 0), STaMorphRequest::kMaxMorphs);
    // Null arrays give an empty request.
    if (!indices || !weights)
        request.count = 0;
    for (int k = 0; k < request.count; ++k) {
        request.indices[k] = indices[k];
        request.weights[k] = weights[k];
    }
    // Byte-for-byte, as the request was given (the unused tail of both records stays zero).
    if (memcmp(&request, &m_request, sizeof(request)) == 0)
        return;
    m_request = request;
    m_dirty = true;
}

void CTaMorphMeshSceneNode::update()
{
    if (!m_dirty)
        return;
    // The dirty flag is cleared even when apply fails, so nothing is retried until the request,
    // frame or map changes again. m_updates counts only successful applications.
    m_dirty = false;
    if (m_map && m_drawn && m_map->apply(m_request, m_frame, m_drawn))
        ++m_updates;
}

void CTaMorphMeshSceneNode::OnRegisterSceneNode()
{
    // The node is registered for each pass that has at least one buffer of that kind. A mixed mesh
    // is registered twice, and render draws only the matching buffers in each pass.
    if (IsVisible && m_drawn) {
        video::IVideoDriver* driver = SceneManager->getVideoDriver();
        bool solid = false, transparent = false;
        for (u32 i = 0; i < m_materials.size(); ++i)
            (isTransparent(driver, m_materials[i]) ? transparent : solid) = true;
        if (solid)
            SceneManager->registerNodeForRendering(this, scene::ESNRP_SOLID);
        if (transparent)
            SceneManager->registerNodeForRendering(this, scene::ESNRP_TRANSPARENT);
    }
    ISceneNode::OnRegisterSceneNode();
}

void CTaMorphMeshSceneNode::OnAnimate(u32 timeMs)
{
    // An invisible node keeps its dirty state, so the pending change is applied once it animates
    // visibly or is rendered.
    if (IsVisible)
        update();
    ISceneNode::OnAnimate(timeMs);
}

void CTaMorphMeshSceneNode::render()
{
    if (!m_drawn)
        return;
    // Updating here too means a render that follows a change without an animate step still draws
    // the current shape.
    update();
    video::IVideoDriver* driver = SceneManager->getVideoDriver();
    const bool transparentPass = SceneManager->getSceneNodeRenderPass() == scene::ESNRP_TRANSPARENT;
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
    for (u32 i = 0; i < m_drawn->getMeshBufferCount(); ++i) {
        const video::SMaterial& material = m_materials[i];
        if (isTransparent(driver, material) != transparentPass)
            continue;
        driver->setMaterial(material);
        driver->drawMeshBuffer(m_drawn->getMeshBuffer(i));
    }
}

const core::aabbox3d<f32>& CTaMorphMeshSceneNode::getBoundingBox() const
{
    static const core::aabbox3d<f32> empty(0, 0, 0, 0, 0, 0);
    return m_drawn ? m_drawn->getBoundingBox() : empty;
}

video::SMaterial& CTaMorphMeshSceneNode::getMaterial(u32 i)
{
    // An index past this node's materials falls back to the base class.
    if (i >= m_materials.size())
        return ISceneNode::getMaterial(i);
    return m_materials[i];
}

u32 CTaMorphMeshSceneNode::getMaterialCount() const
{
    return m_materials.size();
}

scene::ISceneNode* CTaMorphMeshSceneNode::clone(scene::ISceneNode* newParent, scene::ISceneManager* newManager)
{
    if (!newParent)
        newParent = Parent;
    if (!newManager)
        newManager = SceneManager;
    // The twin shares the map but builds its own drawn mesh in its constructor. The materials,
    // request and frame range are then copied over the fresh ones, and m_dirty makes the next
    // update apply them.
    auto* twin = new CTaMorphMeshSceneNode(m_map, newParent, newManager, ID);
    twin->cloneMembers(this, newManager);
    twin->m_materials = m_materials;
    twin->m_request = m_request;
    twin->m_start = m_start;
    twin->m_end = m_end;
    twin->m_frame = m_frame;
    twin->m_dirty = true;
    // When a parent holds the twin, the reference from creation is dropped; without a parent, the
    // caller receives that reference.
    if (newParent)
        twin->drop();
    return twin;
}
