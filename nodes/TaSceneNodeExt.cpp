// Node extensions.
#include "nodes/TaSceneNodeExt.h"

#include "core/TaLog.h"
#include "effects/TaEffect.h"
#include "effects/TaEffectBind.h"
#include "nodes/TaMesh.h"

#include <cmath>

using namespace irr;

// --- Saved effects ----------------------------------------------------------------------------------------

CTaSavedEffect::CTaSavedEffect(CTaEffect* e, int t, int p) : effect(e), technique(t), pass(p)
{
    // The saved entry holds its own reference to the effect, and the destructor releases it, so an
    // effect in a saved list stays alive even after the node lets go of it.
    if (effect)
        effect->grab();
}

// Delegating to the main constructor makes the copy take its own reference, so both entries can be
// destroyed independently.
CTaSavedEffect::CTaSavedEffect(const CTaSavedEffect& other) : CTaSavedEffect(other.effect, other.technique, other.pass)
{
}

// The new effect is grabbed before the old one is dropped, so self-assignment, or assigning an
// entry that holds the same effect, never drops the last reference before it is taken again.
CTaSavedEffect& CTaSavedEffect::operator=(const CTaSavedEffect& other)
{
    if (other.effect)
        other.effect->grab();
    if (effect)
        effect->drop();
    effect = other.effect;
    technique = other.technique;
    pass = other.pass;
    return *this;
}

CTaSavedEffect::~CTaSavedEffect()
{
    if (effect)
        effect->drop();
}

// --- The extension ----------------------------------------------------------------------------------------

namespace {

// True for static and animated mesh nodes and for the node type MAKE_IRR_ID('m', 'o', 'r', 'p');
// only these node types are searched for mesh buffer extras.
bool isMeshNodeType(scene::ISceneNode* node)
{
    const scene::ESCENE_NODE_TYPE type = node->getType();
    return type == scene::ESNT_MESH || type == scene::ESNT_ANIMATED_MESH ||
           type == static_cast<scene::ESCENE_NODE_TYPE>(MAKE_IRR_ID('m', 'o', 'r', 'p'));
}

} // namespace

// There is one record per material the node has now, and a null node gets none. Each record gets a
// fresh handle, and the record behind that handle is told its node and surface index.
CTaSceneNodeExt::CTaSceneNodeExt(scene::ISceneNode* node, ITaVideoDriverExt* driverExt)
    : m_node(node), m_driverExt(driverExt)
{
#ifdef _DEBUG
    setDebugName("CTaSceneNodeExt");
#endif
    const u32 count = node ? node->getMaterialCount() : 0;
    m_materials.resize(count);
    for (u32 i = 0; i < count; ++i) {
        m_materials[i].handle = taNewMaterialExt();
        if (STaMaterialExt* ext = record(i)) {
            ext->node = node;
            ext->surface = int(i);
        }
    }
}

CTaSceneNodeExt::~CTaSceneNodeExt()
{
    // A node that stays (the extension removed from it) must not keep naming records that another
    // node's material may get next. While the node itself goes, it has no materials left here.
    const u32 live = m_node ? std::min<u32>(m_node->getMaterialCount(), materialCount()) : 0;
    // A material keeps its handle in MaterialTypeParam2 only while no effect draws it. It is
    // zeroed only where the handle read back still matches this record's handle, and only for
    // materials both sides still have.
    for (u32 i = 0; i < live; ++i)
        if (taMaterialExtHandle(m_node->getMaterial(i)) == m_materials[i].handle)
            m_node->getMaterial(i).MaterialTypeParam2 = 0;
    // Each record gives back its effect and surface references and frees its handle, whether or
    // not the node still has that material.
    for (SMaterialRecord& r : m_materials) {
        if (r.effect)
            r.effect->drop();
        if (r.surface)
            r.surface->drop();
        taFreeMaterialExt(r.handle);
    }
    if (m_cubeMap)
        m_cubeMap->drop();
}

// Out of range gives null, which makes getTechnique and getPass fall back to 0 and makes
// setTechniqueAndPass do nothing.
STaMaterialExt* CTaSceneNodeExt::record(u32 i) const
{
    return i < m_materials.size() ? taGetMaterialExt(m_materials[i].handle) : nullptr;
}

u32 CTaSceneNodeExt::materialHandle(u32 material) const
{
    return material < m_materials.size() ? m_materials[material].handle : 0;
}


// Builds a fresh extension for the cloned node. Surfaces are cloned per material, but effects are
// shared. Only materials both nodes have are copied. If the copy cannot be prepared (a needed
// tangent conversion fails), it is dropped and null is returned.
scene::ISceneNodeAnimator* CTaSceneNodeExt::createClone(scene::ISceneNode* node, scene::ISceneManager*)
{
    if (!node)
        return nullptr;
    auto* copy = new CTaSceneNodeExt(node, m_driverExt);
    const u32 count = std::min(materialCount(), copy->materialCount());
    for (u32 j = 0; j < count; ++j) {
        if (ITaSurface* surface = m_materials[j].surface) {
            ITaSurface* twin = surface->clone();
            copy->setSurface(j, twin);
            // setSurface took its own reference, so the one held from clone() is released here and
            // the copy owns the twin.
            twin->drop();
        }
        if (CTaEffect* effect = m_materials[j].effect) {
            // The effect is set with technique 0 and pass 0 first, because setTechniqueAndPass
            // ignores a material that has no effect yet. The source's technique and pass are
            // restored next.
            copy->setEffect(j, effect, 0, 0);
            copy->setTechniqueAndPass(j, getTechnique(j), getPass(j));
        }
    }
    if (!copy->applyMaterials()) {
        copy->drop();
        return nullptr;
    }
    return copy;
}

// --- Effects ----------------------------------------------------------------------------------------------

CTaEffect* CTaSceneNodeExt::getEffect(u32 material) const
{
    return material < m_materials.size() ? m_materials[material].effect : nullptr;
}

int CTaSceneNodeExt::getTechnique(u32 material) const
{
    const STaMaterialExt* ext = record(material);
    return ext ? ext->technique : 0;
}

int CTaSceneNodeExt::getPass(u32 material) const
{
    const STaMaterialExt* ext = record(material);
    return ext ? ext->pass : 0;
}

// setEffect clears rendererEffect, so the flag and variant must be written after it. The flag is
// true only for a non-null effect, but the variant is stored either way.
void CTaSceneNodeExt::setRendererEffect(u32 i, CTaEffect* effect, const std::string& variant)
{
    if (i >= m_materials.size())
        return;
    setEffect(i, effect, 0, 0);
    m_materials[i].rendererEffect = effect != nullptr;
    m_materials[i].variant = variant;
}

// Null unless the material's current effect came through setRendererEffect. Any later setEffect or
// removeEffect hides the variant again.
const std::string* CTaSceneNodeExt::rendererVariant(u32 i) const
{
    return i < m_materials.size() && m_materials[i].rendererEffect ? &m_materials[i].variant : nullptr;
}

// Replaces the material's effect and reapplies it. The new effect is grabbed before the old one is
// removed, so passing the effect already set does not free it in between. removeEffect first
// resets the Irrlicht material to EMT_SOLID, and then applyMaterial writes the new setup.
void CTaSceneNodeExt::setEffect(u32 i, CTaEffect* effect, int technique, int pass)
{
    if (i >= m_materials.size())
        return;
    m_materials[i].rendererEffect = false;
    if (effect)
        effect->grab();
    if (m_materials[i].effect)
        removeEffect(i);
    SMaterialRecord& r = m_materials[i];
    r.effect = effect;
    // The slots of the depth, shadow and reflection techniques are cached once per effect, in this
    // order, and read back through getTechniqueIndex with which = 0, 1 or 2. With no effect, every
    // slot is -1.
    static const char* const names[3] = {"depth", "shadow", "reflection"};
    for (int k = 0; k < 3; ++k)
        r.techniqueIndex[k] = effect ? effect->definition()->getTechniqueByName(names[k]) : -1;
    if (STaMaterialExt* ext = record(i)) {
        ext->effect = effect;
        ext->technique = technique;
        ext->pass = pass;
    }
    applyMaterial(i);
}

// Only records the new technique and pass and rewrites the pass through refreshPass. The surface
// is not reapplied and the saved pass textures are not rebuilt. A material without an effect is
// left unchanged.
void CTaSceneNodeExt::setTechniqueAndPass(u32 i, int technique, int pass)
{
    STaMaterialExt* ext = record(i);
    if (!ext || !m_materials[i].effect)
        return;
    ext->technique = technique;
    ext->pass = pass;
    refreshPass(i);
}

void CTaSceneNodeExt::setTechnique(u32 i, int technique)
{
    setTechniqueAndPass(i, technique, getPass(i));
}

void CTaSceneNodeExt::setPass(u32 i, int pass)
{
    setTechniqueAndPass(i, getTechnique(i), pass);
}

// Drops the effect and clears every piece of state derived from it: flag, saved pass textures,
// technique slots and the record's technique and pass. The material goes back to EMT_SOLID with
// zero parameters, and applyMaterial then redraws it without an effect, storing the handle in
// MaterialTypeParam2.
void CTaSceneNodeExt::removeEffect(u32 i)
{
    if (i >= m_materials.size())
        return;
    SMaterialRecord& r = m_materials[i];
    if (r.effect)
        r.effect->drop();
    r.effect = nullptr;
    r.rendererEffect = false;
    r.savedTechniques.clear();
    for (int& index : r.techniqueIndex)
        index = -1;
    if (STaMaterialExt* ext = record(i)) {
        ext->effect = nullptr;
        ext->technique = 0;
        ext->pass = 0;
    }
    video::SMaterial& m = m_node->getMaterial(i);
    m.MaterialType = video::EMT_SOLID;
    m.MaterialTypeParam = 0;
    m.MaterialTypeParam2 = 0;
    applyMaterial(i);
}

void CTaSceneNodeExt::removeAllEffects()
{
    for (u32 i = 0; i < materialCount(); ++i)
        removeEffect(i);
}

// which must be 0 (depth), 1 (shadow) or 2 (reflection); anything else, or a material out of
// range, gives -1.
int CTaSceneNodeExt::getTechniqueIndex(u32 material, int which) const
{
    if (material >= m_materials.size() || which < 0 || which > 2)
        return -1;
    return m_materials[material].techniqueIndex[which];
}

// One entry per material, in material order. A material without an effect is saved with a null
// effect, so restoring it removes whatever effect is set by then.
void CTaSceneNodeExt::saveEffects(std::vector<CTaSavedEffect>& out) const
{
    out.clear();
    for (u32 i = 0; i < materialCount(); ++i)
        out.emplace_back(m_materials[i].effect, getTechnique(i), getPass(i));
}

// Only differences are applied. A different effect (null included) goes through setEffect and a
// full reapply. The same effect with another technique or pass only gets a pass refresh. Entries
// beyond the node's material count are ignored.
void CTaSceneNodeExt::restoreEffects(const std::vector<CTaSavedEffect>& saved)
{
    for (u32 i = 0; i < saved.size() && i < materialCount(); ++i) {
        const CTaSavedEffect& entry = saved[i];
        if (entry.effect != m_materials[i].effect)
            setEffect(i, entry.effect, entry.technique, entry.pass);
        else if (entry.effect && (entry.technique != getTechnique(i) || entry.pass != getPass(i)))
            setTechniqueAndPass(i, entry.technique, entry.pass);
    }
}

// Pairs with restoreMaterials: the state is saved into m_renderSaved, and restoreMaterials
// restores it and empties the list, releasing the saved effect references.
void CTaSceneNodeExt::saveMaterials()
{
    saveEffects(m_renderSaved);
}

void CTaSceneNodeExt::restoreMaterials()
{
    restoreEffects(m_renderSaved);
    m_renderSaved.clear();
}

// --- Surfaces ---------------------------------------------------------------------------------------------

ITaSurface* CTaSceneNodeExt::getSurface(u32 material) const
{
    return material < m_materials.size() ? m_materials[material].surface : nullptr;
}

// A null surface is ignored (removeSurface detaches one). The new surface is grabbed before the
// old is dropped, so setting the same surface again is harmless.
void CTaSceneNodeExt::setSurface(u32 i, ITaSurface* surface)
{
    if (!surface || i >= m_materials.size())
        return;
    surface->grab();
    if (m_materials[i].surface)
        m_materials[i].surface->drop();
    m_materials[i].surface = surface;
    applyMaterial(i);
}

void CTaSceneNodeExt::removeSurface(u32 i)
{
    // The saved pass textures came from the surface's maps, so they are cleared with it.
    if (i >= m_materials.size() || !m_materials[i].surface)
        return;
    m_materials[i].surface->drop();
    m_materials[i].surface = nullptr;
    m_materials[i].savedTechniques.clear();
    applyMaterial(i);
}

void CTaSceneNodeExt::removeAllSurfaces()
{
    for (u32 i = 0; i < materialCount(); ++i)
        removeSurface(i);
}

STaSurfaceNodeInfo CTaSceneNodeExt::surfaceNodeInfo(u32 material) const
{
    STaSurfaceNodeInfo info;
    info.hasUV2 = hasUV2();
    info.carriesTangents = needTangents();
    u32 value = 0;
    // The material index is used as the buffer index. Only the mask is kept, and it stays 0 when
    // the buffer does not exist or has no extras.
    getUV2Info(material, value, info.uv2Mask);
    info.cubeMapTexture = getCubeMapTexture();
    info.cubeMapBoxEnabled = m_boxEnabled;
    return info;
}

// --- Writing the node's materials ------------------------------------------------------------------------------

void CTaSceneNodeExt::rebuildSavedTechniques(u32 i)
{
    // Requires both an effect and a surface, and is only called when both are set. It fills
    // savedTechniques[t][p] with every pass of every technique, with the surface's textures placed
    // into that pass's layers.
    SMaterialRecord& r = m_materials[i];
    r.savedTechniques.clear();
    for (size_t t = 0; t < r.effect->techniqueCount(); ++t) {
        std::vector<STaMaterial> passes;
        for (size_t p = 0; p < r.effect->passCount(int(t)); ++p) {
            // From the pass's own layers: textures the effect binds itself (a render target named by
            // its semantic, such as the light buffer) keep their layers, and the surface's maps go
            // to theirs.
            STaMaterial layers;
            r.effect->getPassMaterial(int(t), int(p), layers);
            r.surface->setEffectTextureOnMaterial(layers, r.effect, int(t), int(p));
            passes.push_back(layers);
        }
        r.savedTechniques.push_back(std::move(passes));
    }
}

void CTaSceneNodeExt::applySavedTextures(u32 i, STaMaterial& work) const
{
    const SMaterialRecord& r = m_materials[i];
    const int technique = getTechnique(i), pass = getPass(i);
    // A technique or pass outside what was saved leaves work as takePass left it. For example,
    // technique 2 with two saved techniques copies nothing.
    if (technique < 0 || size_t(technique) >= r.savedTechniques.size() || pass < 0 ||
        size_t(pass) >= r.savedTechniques[technique].size())
        return;
    const STaMaterial& saved = r.savedTechniques[technique][pass];
    // Only layers where the saved pass has a texture are overwritten, with that texture and its
    // sRGB flag. The other layers keep the pass's own bindings.
    for (int n = 0; n < TA_MATERIAL_LAYERS; ++n)
        if (saved.layers[n].texture) {
            work.layers[n].texture = saved.layers[n].texture;
            work.layers[n].srgb = saved.layers[n].srgb;
        }
    for (int n = 0; n < TA_MATERIAL_VERTEX_LAYERS; ++n)
        if (saved.vertexLayers[n].texture) {
            work.vertexLayers[n].texture = saved.vertexLayers[n].texture;
            work.vertexLayers[n].srgb = saved.vertexLayers[n].srgb;
        }
}

namespace {

// The pass material's type and layers over `work`; false for a pass the effect does not have.
bool takePass(const CTaEffect* effect, int technique, int pass, STaMaterial& work)
{
    STaMaterial material;
    // When the effect lacks this pass, work is left as it was, and the callers go on with the
    // surface's or the node's own material values.
    if (!effect->getPassMaterial(technique, pass, material))
        return false;
    // A surface that blends by a one-texture blend of its own (a subtractive particle surface)
    // keeps its blend function when the pass gives none: a blend of nothing with nothing draws black.
    const bool surfaceBlend = work.material.MaterialType == video::EMT_ONETEXTURE_BLEND &&
                              work.material.MaterialTypeParam != 0 && material.material.MaterialTypeParam == 0;
    // The pass decides the material type, blend operation and every layer. Textures from the
    // surface come back afterwards through applySavedTextures.
    work.material.MaterialType = material.material.MaterialType;
    if (!surfaceBlend)
        work.material.MaterialTypeParam = material.material.MaterialTypeParam;
    work.material.BlendOperation = material.material.BlendOperation;
    std::copy(std::begin(material.layers), std::end(material.layers), std::begin(work.layers));
    std::copy(std::begin(material.vertexLayers), std::end(material.vertexLayers), std::begin(work.vertexLayers));
    return true;
}

} // namespace

// Order matters. The work material starts from the node's current material and the record's
// layers, the surface writes over it, and the effect's pass then overrides type and layers. The
// saved surface textures are put back last, so each layer takes a texture from the later step
// where that step has one.
void CTaSceneNodeExt::applyMaterial(u32 i)
{
    SMaterialRecord& r = m_materials[i];
    STaMaterialExt* ext = record(i);
    // Also stops when the node has fewer materials than records, for example after its mesh was
    // changed.
    if (!ext || i >= m_node->getMaterialCount())
        return;
    video::SMaterial& m = m_node->getMaterial(i);
    STaMaterial work;
    work.material = m;
    std::copy(std::begin(ext->layers), std::end(ext->layers), std::begin(work.layers));
    std::copy(std::begin(ext->vertexLayers), std::end(ext->vertexLayers), std::begin(work.vertexLayers));
    if (r.surface)
        r.surface->applyToMaterial(work);
    ext->effect = r.effect;
    ext->node = m_node;
    ext->surface = int(i);
    if (r.effect) {
        takePass(r.effect, ext->technique, ext->pass, work);
        if (r.surface) {
            // Rebuilt on every full apply, so refreshPass can later switch passes using the
            // textures saved here.
            rebuildSavedTechniques(i);
            applySavedTextures(i, work);
        }
        // The node's material takes the composed values before taApplyMaterial finishes it with
        // the record's handle.
        m = work.material;
        taApplyMaterial(work, m, r.handle, m_driverExt);
        return;
    }
    // Without an effect Irrlicht draws the material; the engine layers are kept for the record.
    m = work.material;
    // The handle is stored as a float in MaterialTypeParam2, which the destructor reads back to
    // find materials still naming this record. Only this path writes the record's layers back.
    m.MaterialTypeParam2 = static_cast<f32>(r.handle);
    std::copy(std::begin(work.layers), std::end(work.layers), std::begin(ext->layers));
    std::copy(std::begin(work.vertexLayers), std::end(work.vertexLayers), std::begin(ext->vertexLayers));
}

// The light path after a technique or pass change. It reuses the saved pass textures from the last
// applyMaterial instead of reapplying the surface.
void CTaSceneNodeExt::refreshPass(u32 i)
{
    SMaterialRecord& r = m_materials[i];
    STaMaterialExt* ext = record(i);
    if (!ext || !r.effect || i >= m_node->getMaterialCount())
        return;
    video::SMaterial& m = m_node->getMaterial(i);
    STaMaterial work;
    work.material = m;
    takePass(r.effect, ext->technique, ext->pass, work);
    if (r.surface)
        applySavedTextures(i, work);
    taApplyMaterial(work, m, r.handle, m_driverExt);
}

// --- Mesh -------------------------------------------------------------------------------------------------

scene::IMesh* CTaSceneNodeExt::mesh() const
{
    if (!m_node)
        return nullptr;
    // Animated mesh nodes are recognised by type; any other node is tried as a mesh scene node,
    // and anything else has no mesh.
    if (m_node->getType() == scene::ESNT_ANIMATED_MESH)
        return static_cast<scene::IAnimatedMeshSceneNode*>(m_node)->getMesh();
    if (auto* meshNode = dynamic_cast<scene::IMeshSceneNode*>(m_node))
        return meshNode->getMesh();
    return nullptr;
}

// The mesh whose buffers carry the loader's extras: an animated node's first frame (its animated mesh
// wraps the loaded one).
scene::IMesh* extrasMesh(scene::ISceneNode* node, scene::IMesh* mesh)
{
    // Falls back to the given mesh when frame 0 is missing or the node is not animated.
    if (node && node->getType() == scene::ESNT_ANIMATED_MESH && mesh)
        if (scene::IMesh* first = static_cast<scene::IAnimatedMesh*>(mesh)->getMesh(0))
            return first;
    return mesh;
}

bool CTaSceneNodeExt::hasUV2() const
{
    // True as soon as one buffer's extras carry a non-zero second UV mask. Buffers without extras
    // count as having none.
    if (!m_node || !isMeshNodeType(m_node))
        return false;
    scene::IMesh* own = extrasMesh(m_node, mesh());
    for (u32 b = 0; own && b < own->getMeshBufferCount(); ++b)
        if (const STaMeshBufferExtra* extra = taMeshBufferExtra(own, b))
            if (extra->uv2Mask != 0)
                return true;
    return false;
}

bool CTaSceneNodeExt::getUV2Info(u32 buffer, u32& value, u32& mask) const
{
    // Zeroed first so a failed call leaves zeros. A buffer that exists but has no extras still
    // returns true, with zeros.
    value = mask = 0;
    if (!m_node || !isMeshNodeType(m_node))
        return false;
    scene::IMesh* own = extrasMesh(m_node, mesh());
    if (!own || buffer >= own->getMeshBufferCount())
        return false;
    if (const STaMeshBufferExtra* extra = taMeshBufferExtra(own, buffer)) {
        value = extra->uv2Value;
        mask = extra->uv2Mask;
    }
    return true;
}

const std::vector<u32>* CTaSceneNodeExt::originalVertexIndices(u32 buffer) const
{
    if (!m_node || !isMeshNodeType(m_node))
        return nullptr;
    const STaMeshBufferExtra* extra = taMeshBufferExtra(extrasMesh(m_node, mesh()), buffer);
    // Null both when there are no extras and when their index list is empty.
    return extra && !extra->OriginalVerticesIndices.empty() ? &extra->OriginalVerticesIndices : nullptr;
}

bool CTaSceneNodeExt::needTangents() const
{
    // Only static mesh nodes are considered. A single buffer without indices answers false before
    // the mode is looked at, so mode 2 cannot force tangents then.
    if (!m_node || m_node->getType() != scene::ESNT_MESH)
        return false;
    scene::IMesh* own = mesh();
    if (!own)
        return false;
    for (u32 b = 0; b < own->getMeshBufferCount(); ++b)
        if (own->getMeshBuffer(b)->getIndexCount() == 0)
            return false;
    // Mode 1 forces tangents off and mode 2 forces them on. Any other value decides from the
    // materials below.
    if (m_tangentsMode == 1)
        return false;
    if (m_tangentsMode == 2)
        return true;
    bool need = false;
    for (u32 k = 0; k < own->getMeshBufferCount(); ++k) {
        // Buffers without a matching material are reported and skipped, and they never make
        // tangents needed.
        if (k == m_node->getMaterialCount()) {
            taPrint(ETALOG_WARN,
                    "CTaSceneNodeExt::needTangents : Warning, the mesh buffer %u is not pointing to any material of the node",
                    k);
        } else if (k >= m_materials.size()) {
            taPrint(ETALOG_WARN,
                    "CTaSceneNodeExt::needTangents : Warning, the mesh buffer %u use a material index out of bound", k);
        } else {
            const SMaterialRecord& r = m_materials[k];
            // One normal-mapped surface or one effect needing tangents on any buffer's material is
            // enough.
            if ((r.surface && r.surface->hasNormalMap()) || (r.effect && r.effect->needsTangents()))
                need = true;
        }
    }
    return need;
}

bool CTaSceneNodeExt::convertToTangents()
{
    // Assumes a static mesh scene node; applyMaterials only calls this for ESNT_MESH nodes.
    auto* meshNode = static_cast<scene::IMeshSceneNode*>(m_node);
    scene::IMesh* source = meshNode->getMesh();
    scene::ISceneManager* manager = m_node->getSceneManager();
    if (!source || !manager)
        return false;
    scene::IMesh* copy = manager->getMeshManipulator()->createMeshWithTangents(source, false, false, false, true);
    if (!copy)
        return false;
    // Any mismatch drops the converted copy and returns false, and the node keeps its old mesh
    // untouched.
    bool ok = copy->getMeshBufferCount() == source->getMeshBufferCount();
    if (ok && hasUV2()) {
        // The second UV set rides in the binormal's x and y; the copy must be vertex for vertex the
        // source. A buffer without a second UV set has nothing to carry.
        for (u32 b = 0; ok && b < source->getMeshBufferCount(); ++b) {
            scene::IMeshBuffer* to = copy->getMeshBuffer(b);
            scene::IMeshBuffer* from = source->getMeshBuffer(b);
            // Only buffers with a second UV set need the per-vertex check and copy; the others
            // pass as converted.
            if (from->getVertexType() != video::EVT_2TCOORDS)
                continue;
            // Both buffers must be indexed with 16-bit indices, the same index count and tangent
            // vertices in the copy. The vertices are then paired through their index lists,
            // position by position.
            ok = to->getVertexType() == video::EVT_TANGENTS && to->getIndexCount() == from->getIndexCount() &&
                 to->getIndexType() == video::EIT_16BIT && from->getIndexType() == video::EIT_16BIT;
            auto* tv = static_cast<video::S3DVertexTangents*>(to->getVertices());
            auto* fv = static_cast<const video::S3DVertex2TCoords*>(from->getVertices());
            const u16* ti = to->getIndices();
            const u16* fi = from->getIndices();
            for (u32 n = 0; ok && n < from->getIndexCount(); ++n) {
                // An index beyond its vertex array fails the whole conversion rather than reading
                // past the buffer.
                if (ti[n] >= to->getVertexCount() || fi[n] >= from->getVertexCount()) {
                    ok = false;
                    break;
                }
                video::S3DVertexTangents& t = tv[ti[n]];
                const video::S3DVertex2TCoords& f = fv[fi[n]];
                // A pair must agree in position and first UV within 1e-6. For example, a vertex at
                // X 0.5 in the copy and 0.5000005 in the source matches.
                ok = t.Pos.equals(f.Pos, 1e-6f) && std::fabs(t.TCoords.X - f.TCoords.X) <= 1e-6f &&
                     std::fabs(t.TCoords.Y - f.TCoords.Y) <= 1e-6f;
                if (ok) {
                    t.Binormal.X = f.TCoords2.X;
                    t.Binormal.Y = f.TCoords2.Y;
                }
            }
        }
    }
    if (!ok) {
        copy->drop();
        return false;
    }
    // The copy keeps the source's buffer extras; the node keeps its own materials.
    auto* result = new CTaMesh();
    for (u32 b = 0; b < copy->getMeshBufferCount(); ++b) {
        result->addMeshBuffer(copy->getMeshBuffer(b));
        const STaMeshBufferExtra* extra = taMeshBufferExtra(source, b);
        result->extras.push_back(extra ? *extra : STaMeshBufferExtra());
    }
    result->setBoundingBox(copy->getBoundingBox());
    copy->drop();
    result->setHardwareMappingHint(scene::EHM_STATIC, scene::EBT_VERTEX_AND_INDEX);
    // The node's materials are copied out before setMesh and written back after it, so their
    // effect setup and stored handles survive the mesh change.
    std::vector<video::SMaterial> materials;
    for (u32 i = 0; i < m_node->getMaterialCount(); ++i)
        materials.push_back(m_node->getMaterial(i));
    meshNode->setMesh(result);
    // The node now holds the mesh, so the reference from new is released.
    result->drop();
    for (u32 i = 0; i < materials.size() && i < m_node->getMaterialCount(); ++i)
        m_node->getMaterial(i) = materials[i];
    return true;
}

bool CTaSceneNodeExt::applyMaterials()
{
    // Only the first buffer's vertex type is checked. A tangent conversion that is needed but
    // fails returns false before any material is applied.
    if (m_node && m_node->getType() == scene::ESNT_MESH) {
        scene::IMesh* own = mesh();
        if (own && own->getMeshBufferCount() > 0 && own->getMeshBuffer(0)->getVertexType() != video::EVT_TANGENTS &&
            needTangents() && !convertToTangents())
            return false;
    }
    for (u32 i = 0; i < materialCount(); ++i)
        applyMaterial(i);
    return true;
}

// --- Cube map and render sets --------------------------------------------------------------------------------

void CTaSceneNodeExt::setCubeMap(ITaNodeCubeMap* cubeMap)
{
    // Grabbing before dropping keeps a repeated set of the same cube map alive.
    if (cubeMap)
        cubeMap->grab();
    if (m_cubeMap)
        m_cubeMap->drop();
    m_cubeMap = cubeMap;
}

video::ITexture* CTaSceneNodeExt::getCubeMapTexture() const
{
    return m_cubeMap ? m_cubeMap->texture() : nullptr;
}

void CTaSceneNodeExt::setCubeMapBoxEnabled(bool enabled)
{
    // Disabling moves the box position far away (1000000 on each axis). Enabling does not bring it
    // back, so setCubeMapBox has to be called again.
    if (m_boxEnabled && !enabled)
        m_boxPosition.set(1000000, 1000000, 1000000);
    m_boxEnabled = enabled;
}

void CTaSceneNodeExt::setCubeMapBox(const core::vector3df& position, const core::vector3df& scale)
{
    m_boxPosition = position;
    m_boxScale = scale;
}

u32 CTaSceneNodeExt::setSelectionMask(u32 mask)
{
    // The previous mask is returned so that a caller can put it back after a temporary change.
    const u32 previous = m_selectionMask;
    m_selectionMask = mask;
    return previous;
}

// --- Finding and attaching ---------------------------------------------------------------------------------

CTaSceneNodeExt* taGetSceneNodeExt(scene::ISceneNode* node)
{
    if (!node)
        return nullptr;
    // The first animator of the extension type is taken; taAttachSceneNodeExt keeps it to one per
    // node.
    for (scene::ISceneNodeAnimator* animator : node->getAnimators())
        if (animator->getType() == static_cast<scene::ESCENE_NODE_ANIMATOR_TYPE>(TA_SCENE_NODE_EXT_TYPE))
            return static_cast<CTaSceneNodeExt*>(animator);
    return nullptr;
}

CTaSceneNodeExt* taAttachSceneNodeExt(scene::ISceneNode* node, ITaVideoDriverExt* driverExt)
{
    if (!node)
        return nullptr;
    // Attaching twice returns the existing extension instead of adding a second one.
    if (CTaSceneNodeExt* existing = taGetSceneNodeExt(node))
        return existing;
    auto* ext = new CTaSceneNodeExt(node, driverExt);
    node->addAnimator(ext);
    // The node's animator list keeps the extension, so the returned pointer is valid while the
    // node keeps it.
    ext->drop();
    return ext;
}

scene::ISceneNode* taCloneSceneNode(scene::ISceneNode* node, scene::ISceneNode* parent)
{
    if (!node)
        return nullptr;
    scene::ISceneNode* twin = node->clone(parent);
    // The twin's extension comes from createClone. Its materials are rewritten from that extension
    // once the clone is complete.
    if (CTaSceneNodeExt* ext = taGetSceneNodeExt(twin))
        ext->applyMaterials();
    return twin;
}

bool taNodeBindInfoOfExtension(scene::ISceneNode* node, int surfaceIndex, STaNodeBindInfo& out)
{
    CTaSceneNodeExt* ext = taGetSceneNodeExt(node);
    if (!ext)
        return false;
    // The cube map position is zero without a cube map. The surface type stays 0 with null data
    // for a negative index, a missing surface or any other surface kind.
    out.cubeMapPosition = ext->getCubeMap() ? ext->getCubeMap()->lastPosition() : core::vector3df(0, 0, 0);
    out.cubeMapBoxPosition = ext->getCubeMapBoxPosition();
    out.cubeMapBoxScale = ext->getCubeMapBoxScale();
    out.surfaceType = 0;
    out.lightwave = nullptr;
    out.hyperVoxel = nullptr;
    ITaSurface* surface = surfaceIndex >= 0 ? ext->getSurface(u32(surfaceIndex)) : nullptr;
    if (auto* lightwave = dynamic_cast<CTaSurfaceLightwave*>(surface)) {
        out.surfaceType = ETAST_LIGHTWAVE;
        out.lightwave = &lightwave->getData();
    } else if (auto* hyperVoxel = dynamic_cast<CTaSurfaceLightwaveHV*>(surface)) {
        out.surfaceType = ETAST_LIGHTWAVEHV;
        out.hyperVoxel = &hyperVoxel->getData();
    }
    return true;
}
