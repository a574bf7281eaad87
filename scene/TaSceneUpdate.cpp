// Live update: a loaded scene brought in step with its re-exported file under the same IDs, re-making
// only what changed (meshes, node settings, surfaces, lights, emitters, cube maps), so that a scene
// being edited can be exported again while it is shown.
#include "scene/TaScenes.h"

#include "core/TaLog.h"
#include "scene/TaSceneOps.h"

#include <cstring>
#include <strings.h>

namespace {

// Equal texts without regard to case; two absent texts are equal, one absent is not.
bool sameText(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    return strcasecmp(a, b) == 0;
}

bool sameTextExact(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    return strcmp(a, b) == 0;
}

// Reads the first sample of a three-float key. An absent key reads as the origin, so an absent key
// and an explicit (0, 0, 0) compare equal.
TF_Float3 at0(const TF_Node* entry)
{
    return entry ? TF_FP3_Get(entry, 0) : TF_Float3{0, 0, 0};
}

bool sameFloat3(const TF_Float3& a, const TF_Float3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Compares two optional effect blocks as evaluated at sample 0. If only one block is present, that
// is a change; two absent blocks are no change. Only the effect file (case-insensitive), the entry
// count and each entry's kind, text and colour space are compared. A block whose plain values
// alone changed is therefore not reported here.
bool blocksDiffer(bool hasA, const STaSceneEffectBlock& a, bool hasB, const STaSceneEffectBlock& b)
{
    if (hasA != hasB)
        return true;
    if (!hasA)
        return false;
    const STaEffectParamBlock x = taSceneEvaluateBlock(a, 0), y = taSceneEvaluateBlock(b, 0);
    if (strcasecmp(x.fileName.c_str(), y.fileName.c_str()) != 0 || x.entries.size() != y.entries.size())
        return true;
    // Entries are paired by position, so the same entries in another order count as a difference.
    for (size_t i = 0; i < x.entries.size(); ++i) {
        const STaEffectParamEntry& p = x.entries[i];
        const STaEffectParamEntry& q = y.entries[i];
        if (p.kind != q.kind || p.text != q.text || p.colourSpace != q.colourSpace)
            return true;
    }
    return false;
}

const STaSceneMeshDesc* meshOf(const STaSceneDesc& desc, const STaSceneObjectKeys& object)
{
    // A negative mesh index means the object has no mesh. Any other index is used directly into
    // desc.meshes.
    return object.mesh >= 0 ? &desc.meshes[size_t(object.mesh)] : nullptr;
}

// Reads a channel's value at sample 0 as a float and converts integer channels. An absent channel,
// or one without a value, reads as 0; an integer channel holding 3 reads 3.0f.
float channelFloat(const STaSceneSurfaceDesc& s, int channel)
{
    const STaSceneSurfaceDesc::SChannel& c = s.channels[channel];
    if (!c.present || !c.value)
        return 0.0f;
    return c.kind == ETAPARAM_INT ? float(taSceneInt(c.value, 0)) : TF_FP_Get(c.value, 0);
}

// Decides whether a surface differs in a way that needs its shader built again. The checks are the
// presence and file of its effect, the image file of every channel, and a few channel values
// compared coarsely.
bool surfacesChanged(const STaSceneSurfaceDesc& a, const STaSceneSurfaceDesc& b)
{
    if (a.hasEffect != b.hasEffect)
        return true;
    if (a.hasEffect && !sameText(a.effect.fileName, b.effect.fileName))
        return true;
    for (int c = 0; c < ETASC_COUNT; ++c)
        if (!sameText(a.channels[c].imageFile, b.channels[c].imageFile))
            return true;
    // Transparency and translucency count only as zero versus non-zero: 0.2 to 0.5 is no change, 0
    // to 0.2 is. Reflection options count only by which side of 2 they fall on, so 0 and 1 are
    // alike while 1 and 2 differ. Outline and line size must match exactly.
    auto zeroOnOneSide = [&](int c) { return (channelFloat(a, c) == 0.0f) != (channelFloat(b, c) == 0.0f); };
    return zeroOnOneSide(ETASC_TRANSPARENCY) || zeroOnOneSide(ETASC_TRANSLUCENCY) ||
           (channelFloat(a, ETASC_REFLECTIONOPTIONS) < 2) != (channelFloat(b, ETASC_REFLECTIONOPTIONS) < 2) ||
           channelFloat(a, ETASC_RENDEROUTLINES) != channelFloat(b, ETASC_RENDEROUTLINES) ||
           channelFloat(a, ETASC_LINESIZE) != channelFloat(b, ETASC_LINESIZE);
}

// Whether an object's mesh must be loaded again: its file, point count, surface structure or the
// kind of cube-map influences changed.
bool meshChanged(const STaSceneDesc& oldDesc, const STaSceneObjectKeys& a, const STaSceneDesc& newDesc,
                 const STaSceneObjectKeys& b)
{
    // The mesh file name is compared without regard to case.
    if (!sameText(taSceneString(a.xfilename), taSceneString(b.xfilename)) || a.pointCloudCount != b.pointCloudCount)
        return true;
    const STaSceneMeshDesc* ma = meshOf(oldDesc, a);
    const STaSceneMeshDesc* mb = meshOf(newDesc, b);
    // An object without a mesh counts as having no surfaces. Gaining or losing a mesh with
    // surfaces is therefore a change.
    const int countA = ma ? ma->surfaceCount : 0, countB = mb ? mb->surfaceCount : 0;
    if (countA != countB)
        return true;
    // The surface counts already match here; surfaces are compared pairwise by position.
    for (size_t s = 0; ma && mb && s < ma->surfaces.size() && s < mb->surfaces.size(); ++s)
        if (surfacesChanged(ma->surfaces[s], mb->surfaces[s]))
            return true;
    // Influences matter only through their presence and two traits: whether any of them is
    // box-shaped, and whether any uses a lat-long cube map.
    if (a.influences.empty() != b.influences.empty())
        return true;
    if (!a.influences.empty()) {
        // An influence counts as box-shaped only when it has both an AABB position key and an AABB
        // scale key.
        auto anyBox = [](const STaSceneObjectKeys& o) {
            for (const auto& in : o.influences)
                if (in.aabbPosition && in.aabbScale)
                    return true;
            return false;
        };
        // The cube-map index is looked up in the description passed in. Old influences are read
        // against the old cube maps and new ones against the new.
        auto anyLatLong = [](const STaSceneDesc& d, const STaSceneObjectKeys& o) {
            for (const auto& in : o.influences)
                if (in.cubeMap >= 0 && d.cubeMaps[size_t(in.cubeMap)].useLatLong != 0)
                    return true;
            return false;
        };
        if (anyBox(a) != anyBox(b) || anyLatLong(oldDesc, a) != anyLatLong(newDesc, b))
            return true;
    }
    return false;
}

// These are node settings that can be applied to the existing object without loading its mesh
// again: shadow options, selection mask and vertex texture name (case-insensitive).
bool nodeSettingsChanged(const STaSceneObjectKeys& a, const STaSceneObjectKeys& b)
{
    return a.shadowOpts != b.shadowOpts || a.selectionMask != b.selectionMask ||
           !sameText(taSceneString(a.vertexTextureName), taSceneString(b.vertexTextureName));
}

bool lightChanged(const STaSceneLightKeys& a, const STaSceneLightKeys& b)
{
    // Absent keys read as defaults (type 1, the others 0), so an absent key and an explicit
    // default compare equal.
    if (taSceneInt(a.type, 1) != taSceneInt(b.type, 1) || taSceneInt(a.shadowType, 0) != taSceneInt(b.shadowType, 0) ||
        taSceneInt(a.falloff, 0) != taSceneInt(b.falloff, 0) || taSceneInt(a.flags, 0) != taSceneInt(b.flags, 0))
        return true;
    // A light with a shadow map is always set up again (its map may have to be made anew).
    if (taSceneInt(b.shadowType, 0) == 2)
        return true;
    // The projection image is compared with case, unlike mesh and emitter names.
    if (!sameTextExact(taSceneString(a.projImage), taSceneString(b.projImage)))
        return true;
    if ((a.volumetric != nullptr) != (b.volumetric != nullptr))
        return true;
    // Only entries 1 and 4 of the volumetric flags are compared. The volumetric colour counts only
    // when entry 4 of the new flags is non-zero.
    if (taSceneIntAt(a.volFlags, 1, 0) != taSceneIntAt(b.volFlags, 1, 0) ||
        taSceneIntAt(a.volFlags, 4, 0) != taSceneIntAt(b.volFlags, 4, 0))
        return true;
    return taSceneIntAt(b.volFlags, 4, 0) != 0 && !sameFloat3(at0(a.volColor), at0(b.volColor));
}

// Reads the first float of a key, or 0 when the key is absent.
float float0(const TF_Node* key)
{
    return key ? TF_FP_Get(key, 0) : 0.0f;
}

// Whether an emitter must be made again: its kind, its image, the object it emits from, its generator
// or its effect file changed. (An image or object name that comes or goes counts as a change too: the
// emitter would otherwise keep the old one.)
bool emitterStructureChanged(const STaSceneEmitterKeys& a, const STaSceneEmitterKeys& b)
{
    return (a.hyperVoxel != nullptr) != (b.hyperVoxel != nullptr) ||
           !sameText(taSceneString(a.clipFilename), taSceneString(b.clipFilename)) ||
           taSceneInt(a.type, -1) != taSceneInt(b.type, -1) || taSceneInt(a.nozzle, 0) != taSceneInt(b.nozzle, 0) ||
           !sameText(taSceneString(a.name), taSceneString(b.name)) ||
           !sameFloat3(at0(a.generatorSize), at0(b.generatorSize)) || a.hasShader != b.hasShader ||
           !sameText(a.effect.fileName, b.effect.fileName);
}

// Equal lists of gradient floats (absent and empty alike).
bool sameFloats(const TF_Node* a, const TF_Node* b)
{
    // A node counts as a list only when it is a float value with data. Anything else reads as an
    // empty list.
    const auto count = [](const TF_Node* n) {
        return n && n->kind == TF_KIND_VALUE && n->type == TF_TYPE_FP && n->data ? n->count : 0u;
    };
    if (count(a) != count(b))
        return false;
    // The counts match here, so the floats are compared exactly, item by item.
    for (uint32_t i = 0; i < count(a); ++i)
        if (static_cast<const float*>(a->data)[i] != static_cast<const float*>(b->data)[i])
            return false;
    return true;
}

// Whether any value the emitter set-up reads (at sample 0) changed, its effect block included.
bool emitterParametersChanged(const STaSceneEmitterKeys& a, const STaSceneEmitterKeys& b)
{
    // Absent integer and float keys read as 0, so a key that is dropped but was explicitly 0
    // causes no set-up.
    if (taSceneInt(a.selectionMask, 0) != taSceneInt(b.selectionMask, 0) ||
        float0(a.particleSize) != float0(b.particleSize) || float0(a.lifeTime) != float0(b.lifeTime) ||
        float0(a.lifeTimeVariation) != float0(b.lifeTimeVariation) || float0(a.explosion) != float0(b.explosion) ||
        taSceneInt(a.particleLimit, 0) != taSceneInt(b.particleLimit, 0) ||
        taSceneInt(a.clipAlpha, 0) != taSceneInt(b.clipAlpha, 0) ||
        taSceneInt(a.clipFlags, 0) != taSceneInt(b.clipFlags, 0) || !sameFloat3(at0(a.colour), at0(b.colour)) ||
        float0(a.clipRotation) != float0(b.clipRotation) || !sameFloats(a.sizeGradient, b.sizeGradient) ||
        !sameFloats(a.colourGradient, b.colourGradient) || a.hasEffect != b.hasEffect)
        return true;
    if (!a.hasEffect)
        return false;
    // Unlike blocksDiffer, every part of each entry is compared here, including name, integer,
    // vector and reference. A changed numeric value therefore sets the emitter up again.
    const STaEffectParamBlock x = taSceneEvaluateBlock(a.effect, 0), y = taSceneEvaluateBlock(b.effect, 0);
    if (x.compileFlags != y.compileFlags || x.entries.size() != y.entries.size())
        return true;
    for (size_t i = 0; i < x.entries.size(); ++i) {
        const STaEffectParamEntry& p = x.entries[i];
        const STaEffectParamEntry& q = y.entries[i];
        if (p.name != q.name || p.kind != q.kind || p.integer != q.integer || p.text != q.text ||
            p.colourSpace != q.colourSpace || p.reference != q.reference || p.vector[0] != q.vector[0] ||
            p.vector[1] != q.vector[1] || p.vector[2] != q.vector[2])
            return true;
    }
    return false;
}

// The mesh kinds: static (type 1), vertices, normals and surface (type 0, nozzles 2, 3 and 5).
bool emitsFromMesh(const STaSceneEmitterKeys& e)
{
    // An absent type reads as -1 and never matches a mesh kind. Type 0 with nozzle 3 emits from a
    // mesh; type 0 with nozzle 1 does not.
    const int type = taSceneInt(e.type, -1), nozzle = taSceneInt(e.nozzle, 0);
    return type == 1 || (type == 0 && (nozzle == 2 || nozzle == 3 || nozzle == 5));
}

// Cube maps are matched by position and exact name. Size or lat-long changes alone are handled in
// update by re-making single cube maps.
bool cubeMapListsDiffer(const STaSceneDesc& a, const STaSceneDesc& b)
{
    if (a.cubeMaps.size() != b.cubeMaps.size())
        return true;
    for (size_t i = 0; i < a.cubeMaps.size(); ++i)
        if (!sameTextExact(taSceneString(a.cubeMaps[i].name), taSceneString(b.cubeMaps[i].name)))
            return true;
    return false;
}

// Whether every object must be made again: their count, the colour space of 8-bit files, or any
// object's mesh file changed.
bool objectListsDiffer(const STaSceneDesc& a, const STaSceneDesc& b)
{
    // A change in the colour space of 8-bit files is treated like a list change: every object is
    // deleted and created again.
    if (taSceneInt(a.colourSpace8BitFiles, 0) != taSceneInt(b.colourSpace8BitFiles, 0) ||
        a.objectKeys.size() != b.objectKeys.size())
        return true;
    for (size_t i = 0; i < a.objectKeys.size(); ++i)
        if (!sameText(taSceneString(a.objectKeys[i].xfilename), taSceneString(b.objectKeys[i].xfilename)))
            return true;
    return false;
}

} // namespace

// Returns -1 when the id names no slot in use or when the file fails to load; the old description
// then stays in place. Otherwise it returns 0.
int CTaSceneTable::update(const char* path, int id)
{
    STaSceneSlot* s = slot(id);
    if (!s)
        return -1;
    // This is set before loading, so it stays set even when the load fails.
    s->updatedLive = true;
    std::string why;
    STaSceneDesc* fresh = taSceneDescLoad(path, why);
    if (!fresh)
        return -1;
    STaSceneDesc* old = s->desc;
    // The slot takes the new description first, because the create and apply calls below read it
    // from the slot. The old description stays alive until the end: it is needed for the
    // comparisons and for updateCameraShaders.
    s->desc = fresh;
    const STaSceneDesc& desc = *fresh;

    // Scene settings are applied again only for a scene that is shown and not extra.
    if (!s->extra && s->shown)
        applySceneSettings(*s);

    // Cube maps.
    bool cubeMapsMade = false;
    if (cubeMapListsDiffer(*old, desc)) {
        // The old ids are deleted by the old count, so a shorter new list leaves none of the old
        // cube maps behind. createCubeMaps then makes the whole new list from the slot's
        // description.
        for (int i = 0; i < int(old->cubeMaps.size()); ++i)
            m_ops.deleteCubeMap(s->bases.cubeMap + i);
        createCubeMaps(*s);
        cubeMapsMade = true;
    } else {
        // The lists match in count and names here. A cube map is made again only when its texture
        // size or lat-long mode changed.
        for (size_t i = 0; i < desc.cubeMaps.size(); ++i) {
            const STaSceneCubeMapKeys& a = old->cubeMaps[i];
            const STaSceneCubeMapKeys& b = desc.cubeMaps[i];
            if (a.textureSize == b.textureSize && a.useLatLong == b.useLatLong)
                continue;
            const int cubeId = s->bases.cubeMap + int(i);
            m_ops.deleteCubeMap(cubeId);
            // A failed creation is reported, and the update goes on. The cube map still counts as
            // made, so the cube maps are rendered at the end.
            if (m_ops.createCubeMap(cubeId, b.textureSize, b.useLatLong != 0) != 0)
                report(*s, ETALOG_ERROR, "The cubemap id=%d cannot be created", cubeId);
            cubeMapsMade = true;
        }
    }

    // Objects, then their surfaces.
    const int objects = int(desc.objectKeys.size());
    // reloaded marks objects made anew, which emitters that emit from them rely on. surfacesAgain
    // marks objects whose shaders must be built again.
    std::vector<bool> reloaded(size_t(objects), false), surfacesAgain(size_t(objects), false);
    if (objectListsDiffer(*old, desc)) {
        for (int i = 0; i < int(old->objectKeys.size()); ++i)
            m_ops.deleteObject(s->bases.object + i);
        for (int i = 0; i < objects; ++i) {
            createObject(*s, i, false, false);
            reloaded[size_t(i)] = surfacesAgain[size_t(i)] = true;
        }
    } else {
        for (int i = 0; i < objects; ++i) {
            const STaSceneObjectKeys& a = old->objectKeys[size_t(i)];
            const STaSceneObjectKeys& b = desc.objectKeys[size_t(i)];
            // An object made again is built from the new description. The node-setting and
            // surface-block checks below are skipped for it.
            if (meshChanged(*old, a, desc, b)) {
                m_ops.deleteObject(s->bases.object + i);
                createObject(*s, i, false, false);
                reloaded[size_t(i)] = surfacesAgain[size_t(i)] = true;
                continue;
            }
            if (nodeSettingsChanged(a, b))
                objectNodeSettings(*s, i);
            const STaSceneMeshDesc* ma = meshOf(*old, a);
            const STaSceneMeshDesc* mb = meshOf(desc, b);
            // A changed effect block on any surface has the object's shaders built again without
            // loading its mesh again.
            for (size_t k = 0; ma && mb && k < ma->surfaces.size() && k < mb->surfaces.size(); ++k)
                if (blocksDiffer(ma->surfaces[k].hasEffect, ma->surfaces[k].effect, mb->surfaces[k].hasEffect,
                                 mb->surfaces[k].effect))
                    surfacesAgain[size_t(i)] = true;
        }
    }
    if (desc.hasRenderer && !s->extra)
        createRenderer(*s);
    taSceneMarkAnimatedMeshes(*s);
    for (int i = 0; i < objects; ++i) {
        if (surfacesAgain[size_t(i)])
            applySurfaces(*s, i, 0.0f, true);
        else
            // New values of constant surfaces (a changed colour) without re-making shaders.
            applySurfaces(*s, i, 0.0f, false);
    }

    // Lights.
    if (!s->extra) {
        // With the same light count, only lights that changed and still exist are set up again. A
        // different count deletes every old light and creates every new one.
        if (old->lightKeys.size() == desc.lightKeys.size()) {
            for (size_t i = 0; i < desc.lightKeys.size(); ++i)
                if (lightChanged(old->lightKeys[i], desc.lightKeys[i]) && m_ops.lightExists(s->bases.light + int(i)))
                    setUpLight(*s, int(i));
        } else {
            for (int i = 0; i < int(old->lightKeys.size()); ++i)
                m_ops.deleteLight(s->bases.light + i);
            for (int i = 0; i < int(desc.lightKeys.size()); ++i) {
                createLight(*s, i);
                // A new light of a scene that is not shown is hidden at once, like the rest of
                // that scene.
                if (!s->shown && m_ops.lightExists(s->bases.light + i))
                    m_ops.hideLight(s->bases.light + i);
            }
        }
    }
    // Emitters: with the count unchanged only those whose structure changed are made again (and those
    // that emit from an object that was loaded again, or that were not made), the others set up again
    // when a value changed; their particles go on, only the emitted counts start again.
    const int emitters = int(desc.emitterKeys.size());
    if (int(old->emitterKeys.size()) == emitters) {
        bool parentsAgain = false;
        for (int j = 0; j < emitters; ++j) {
            const STaSceneEmitterKeys& a = old->emitterKeys[size_t(j)];
            const STaSceneEmitterKeys& b = desc.emitterKeys[size_t(j)];
            const int emitterId = s->bases.emitter + j;
            // An emitter that does not exist, for example one whose creation failed before, is
            // made again as well.
            bool remake = emitterStructureChanged(a, b) || !m_emitters.exists(emitterId);
            if (!remake && emitsFromMesh(b)) {
                // objectIdByName gives -1 when no existing object has the name, and the range
                // check rejects that index. With object base 100 and id 103, the index is 3.
                const int object = objectIdByName(id, taSceneString(b.name)) - s->bases.object;
                remake = object >= 0 && object < objects && reloaded[size_t(object)];
            }
            if (remake) {
                m_emitters.remove(emitterId);
                createEmitter(*s, j);
                // A re-made emitter has lost its parent link, so the parents are assigned again.
                parentsAgain = true;
            } else if (emitterParametersChanged(a, b)) {
                setUpEmitter(*s, j);
            }
            if (!sameText(taSceneString(a.parentName), taSceneString(b.parentName)))
                parentsAgain = true;
        }
        // Every existing emitter has its emitted count started again, whether or not it was
        // re-made.
        for (int j = 0; j < emitters; ++j)
            if (m_emitters.exists(s->bases.emitter + j))
                m_emitters.resetEmittedCount(s->bases.emitter + j);
        if (parentsAgain)
            assignEmitterParents(*s);
    } else {
        for (int j = 0; j < int(old->emitterKeys.size()); ++j)
            m_emitters.remove(s->bases.emitter + j);
        for (int j = 0; j < emitters; ++j)
            createEmitter(*s, j);
        assignEmitterParents(*s);
    }
    // The message kept by the emitter operations is taken here and dropped.
    m_emitters.takeMessage();
    // Camera shaders are compared against the old description, so this must run before the old
    // description is freed.
    if (!s->extra)
        updateCameraShaders(*s, *old);

    taSceneDescFree(old);
    s->frameStart = desc.frameStart;
    // With frames 0 to 3 the difference is 3, so the scene is long; with frames 0 to 2 it is not.
    // longScene also becomes the all flag of renderCubeMaps.
    const bool longScene = desc.frameEnd - desc.frameStart > 2;
    if (cubeMapsMade || longScene)
        renderCubeMaps(id, longScene);
    return 0;
}
