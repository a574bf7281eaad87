// Making a loaded scene's entities: cube maps, objects with shared meshes, surfaces, lights, particle
// emitters, camera shaders, and the scene's own renderer from its render command list.
#include "scene/TaScenes.h"

#include "core/TaLog.h"
#include "scene/TaSceneOps.h"
#include "scene/TaSurfaces.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <strings.h>

namespace {

// Turns a loaded scene description into engine entities for one scene slot. Each entity's ID is a
// per-kind base in the slot plus its index in the description, so cube maps, objects, lights,
// emitters, camera shaders and render effects can refer to each other by index. taSceneCreate sets
// the order: cube maps, then objects (loaded from their file, or instanced or cloned from an
// object another slot of the same scene name already made), then the renderer, then surfaces at
// sample 0, lights, emitters and their parents, and camera shaders, and it leaves the scene
// hidden. Most steps clear the engine's pending message before a call and take it afterwards, so a
// message belongs to that call, and they pass failures to report.
TaSceneLoadCallback g_callback = nullptr;
void* g_callbackUser = nullptr;
// When false, report logs every message at debug level whatever its level. When true, errors go
// through taError and other messages keep their level.
bool g_errorReport = false;

bool sameTextNoCase(const char* a, const char* b)
{
    // False when either text is null, so a missing file name never matches anything.
    return a && b && strcasecmp(a, b) == 0;
}

irr::core::vector3df vec(const TF_Float3& v)
{
    return {v.x, v.y, v.z};
}

irr::core::vector3df at0(const TF_Node* entry)
{
    // First sample of a three-float key, or the origin when the key is absent.
    return entry ? vec(TF_FP3_Get(entry, 0)) : irr::core::vector3df(0, 0, 0);
}

// An entry whose values may change over time: a track of more than one sample, or an array.
bool animated(const TF_Node* value)
{
    if (!value)
        return false;
    if (value->kind == TF_KIND_ARRAY)
        return true;
    // Any other value, such as a string or a plain FP list, counts as constant.
    return value->kind == TF_KIND_VALUE && value->type == TF_TYPE_FP_C && value->count > 1;
}

bool blockAnimated(const STaSceneEffectBlock& block)
{
    // True as soon as one entry is animated. A block with no entries is constant.
    for (const STaSceneEffectBlock::SEntry& e : block.entries)
        if (animated(e.value))
            return true;
    return false;
}

} // namespace

void taSetSceneLoadCallback(TaSceneLoadCallback callback, void* user)
{
    g_callback = callback;
    // The user pointer is dropped along with the callback, so a stale pointer is never passed on
    // later.
    g_callbackUser = callback ? user : nullptr;
}

void taSetSceneLoadErrorReport(bool on)
{
    g_errorReport = on;
}

int taSceneLoadProgress(int percent)
{
    // A nonzero answer from the callback makes taSceneCreate stop creating objects and return 1.
    // With no callback the answer is always 0.
    return g_callback ? g_callback(percent, g_callbackUser) : 0;
}

void CTaSceneTable::report(STaSceneSlot& slot, int level, const char* format, ...)
{
    // Longer text is truncated to the buffer size by vsnprintf.
    char text[TA_LOG_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The message is kept on the slot whatever the reporting mode, so callers can read every
    // problem from slot.messages.
    slot.messages.push_back(text);
    if (!g_errorReport)
        taPrint(ETALOG_DEBUG, "%s", text);
    else if (level >= ETALOG_ERROR)
        taError("%s", text);
    else
        taPrint(level, "%s", text);
}

// The surface records of a mesh at a sample position, each with the effect block that applies to it:
// none for applyToSurface 3; else the block of the mesh's last surface with applyToSurface 2; else the
// surface's own; else the block of the last surface with applyToSurface 1.
static std::vector<STaSurfaceRecord> sceneSurfaceRecords(const STaSceneMeshDesc& mesh, float sample)
{
    // Each record starts out with its own surface's values and its own evaluated effect, and there
    // is one record per kept surface.
    std::vector<STaSurfaceRecord> records = taSceneEvaluateSurfaces(mesh, sample);
    // Surface indices. The loop overwrites them, so the last matching surface wins. A surface
    // without an effect can't supply a block, even when its applyToSurface asks for it.
    int forAll = -1, fallback = -1;
    for (size_t s = 0; s < mesh.surfaces.size(); ++s) {
        if (!mesh.surfaces[s].hasEffect)
            continue;
        if (mesh.surfaces[s].applyToSurface == 2)
            forAll = int(s);
        else if (mesh.surfaces[s].applyToSurface == 1)
            fallback = int(s);
    }
    for (size_t s = 0; s < records.size(); ++s) {
        const STaSceneSurfaceDesc& desc = mesh.surfaces[s];
        int chosen = -1;
        // Example: surfaces 0 (applyToSurface 1, with effect), 1 (0, no effect) and 2 (2, with
        // effect) give forAll 2 and fallback 0. Surfaces 0 and 1 then take surface 2's block, and
        // surface 2 keeps its own.
        if (desc.applyToSurface != 3)
            chosen = forAll >= 0 ? forAll : desc.hasEffect ? int(s) : fallback;
        // The field is rewritten as a flag: 1 when some block applies to the surface, else 0.
        records[s].applyToSurface = chosen >= 0 ? 1 : 0;
        // When the chosen block is the surface's own, the record already holds it at this sample,
        // so it isn't evaluated again.
        if (chosen >= 0 && chosen != int(s))
            records[s].effect = taSceneEvaluateBlock(mesh.surfaces[size_t(chosen)].effect, sample);
        else if (chosen < 0)
            records[s].effect = STaEffectParamBlock();
    }
    return records;
}

void CTaSceneTable::applySurfaces(STaSceneSlot& slot, int index, float sample, bool recreateShaders)
{
    const STaSceneDesc& desc = *slot.desc;
    const STaSceneObjectKeys& object = desc.objectKeys[size_t(index)];
    const int id = slot.bases.object + index;
    // Objects without a mesh entry, or whose creation failed, are skipped quietly.
    if (object.mesh < 0 || !m_ops.objectExists(id))
        return;
    const STaSceneMeshDesc& mesh = desc.meshes[size_t(object.mesh)];
    // surfaceCount counts every surface in the document, but readMesh keeps at most
    // TA_SCENE_MAX_SURFACES of them. The warning is only given when shaders are recreated, so it
    // isn't repeated on every sample update.
    if (recreateShaders && mesh.surfaceCount > TA_SCENE_MAX_SURFACES)
        report(slot, ETALOG_WARN, "The object id=%d '%s' numSurfaces=%d > NOF_SURFACE_MAX=%d. Will result in corruption",
               id, taSceneString(object.xfilename) ? taSceneString(object.xfilename) : "", mesh.surfaceCount,
               TA_SCENE_MAX_SURFACES);
    // Empties the message buffer, so the message taken below comes only from setting these
    // surfaces.
    m_ops.takeMessage();
    m_ops.setSurfaces(id, sceneSurfaceRecords(mesh, sample), recreateShaders);
    if (recreateShaders)
        m_ops.updateObjectFromSurfaces(id);
    const std::string message = m_ops.takeMessage();
    // Messages from plain sample updates (recreateShaders false) are thrown away.
    if (recreateShaders && !message.empty())
        report(slot, ETALOG_WARN, "The object id=%d surfaces: %s", id, message.c_str());
}

void CTaSceneTable::createCubeMaps(STaSceneSlot& slot)
{
    // Must run before objects are made: createObject points objects at slot.bases.cubeMap plus a
    // description index. A nonzero return from createCubeMap means failure.
    for (size_t i = 0; i < slot.desc->cubeMaps.size(); ++i) {
        const STaSceneCubeMapKeys& cube = slot.desc->cubeMaps[i];
        const int id = slot.bases.cubeMap + int(i);
        if (m_ops.createCubeMap(id, cube.textureSize, cube.useLatLong != 0) != 0)
            report(slot, ETALOG_ERROR, "The cubemap id=%d cannot be created", id);
    }
}

void CTaSceneTable::objectNodeSettings(STaSceneSlot& slot, int index)
{
    const STaSceneObjectKeys& object = slot.desc->objectKeys[size_t(index)];
    const int id = slot.bases.object + index;
    // Only bit value 2 of shadowOpts makes the object cast shadows.
    m_ops.setObjectShadowCaster(id, (object.shadowOpts & 2) != 0);
    m_ops.setObjectSelectionMask(id, unsigned(object.selectionMask));
    const char* vertexTexture = taSceneString(object.vertexTextureName);
    if (vertexTexture && *vertexTexture)
        m_ops.setObjectVertexTexture(id, vertexTexture,
                                     (slot.updatedLive ? 1u : 0u) | (object.vertexTextureFormat ? 2u : 0u) |
                                         (object.vertexTextureContent ? 4u : 0u));
}

void CTaSceneTable::createObject(STaSceneSlot& slot, int index, bool reuse, bool share)
{
    const STaSceneDesc& desc = *slot.desc;
    const STaSceneObjectKeys& object = desc.objectKeys[size_t(index)];
    const int id = slot.bases.object + index;
    // meshSource holds one entry per object: -2 when not made, -1 when loaded from its own file,
    // otherwise the ID of the object whose mesh it shares. It is resized whenever the object count
    // has changed, with new entries set to -2.
    if (slot.meshSource.size() != desc.objectKeys.size())
        slot.meshSource.assign(desc.objectKeys.size(), -2);
    // Marked as not made until the load below succeeds.
    slot.meshSource[size_t(index)] = -2;
    const char* file = taSceneString(object.xfilename);
    if (!file || !*file) {
        report(slot, ETALOG_ERROR, "The object id=%d '%s' cannot be loaded: it names no mesh file (xfilename)", id,
               "");
        return;
    }
    // A mesh already loaded by a scene of this name (this one's earlier objects included).
    int found = -1;
    // Looks through every in-use slot whose scene name matches without regard to case. In this
    // slot only objects before index are searched, since later ones aren't made yet. A candidate
    // must match on xfilename (case ignored) and must still exist.
    for (int s = 0; share && found < 0 && s < TA_SCENE_SLOTS; ++s) {
        const STaSceneSlot& other = m_slots[s];
        if (!other.inUse || !other.desc || strcasecmp(other.name.c_str(), slot.name.c_str()) != 0)
            continue;
        const size_t count = &other == &slot ? size_t(index) : other.desc->objectKeys.size();
        for (size_t k = 0; k < count; ++k) {
            const int candidate = other.bases.object + int(k);
            if (sameTextNoCase(taSceneString(other.desc->objectKeys[k].xfilename), file) &&
                m_ops.objectExists(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    m_ops.takeMessage();
    // With no match the mesh is loaded from file, as a point cloud when pointCloudCount is
    // nonzero. Otherwise reuse picks instancing over cloning the found object.
    if (found < 0 || found == id) {
        if (object.pointCloudCount != 0)
            m_ops.loadPointCloud(id, file, object.pointCloudCount);
        else
            m_ops.loadObject(id, file);
    } else if (reuse) {
        m_ops.instanceObject(id, found);
    } else {
        m_ops.cloneObject(id, found);
    }
    const bool made = m_ops.objectExists(id);
    slot.meshSource[size_t(index)] = !made ? -2 : found < 0 || found == id ? -1 : found;
    if (!made) {
        // Taken after the buffer was cleared before loading, so it holds only this load's
        // explanation.
        const std::string why = m_ops.takeMessage();
        report(slot, ETALOG_ERROR, "The object id=%d '%s' cannot be loaded%s%s", id, file, why.empty() ? "" : "\n",
               why.c_str());
        return;
    }
    // The first influence with a cube map and a box, else the first with a cube map, at sample 0.
    int influence = -1;
    // Example: influences [no cube map, cube map 0 without a box, cube map 1 with position and
    // scale] pick index 2. Without the third one, index 1 would be picked.
    for (size_t k = 0; k < object.influences.size(); ++k) {
        const STaSceneObjectKeys::SInfluence& in = object.influences[k];
        if (in.cubeMap < 0)
            continue;
        if (in.aabbPosition && in.aabbScale) {
            influence = int(k);
            break;
        }
        if (influence < 0)
            influence = int(k);
    }
    if (influence >= 0) {
        const STaSceneObjectKeys::SInfluence& in = object.influences[size_t(influence)];
        const bool box = in.aabbPosition && in.aabbScale;
        // The box corners come from the first samples of the keys. Without a box, zero vectors are
        // passed along with box false.
        m_ops.setObjectCubeMap(id, slot.bases.cubeMap + in.cubeMap, box, at0(in.aabbPosition), at0(in.aabbScale));
    }
    objectNodeSettings(slot, index);
    // Extra slots have their objects locked. Objects of a slot that isn't shown start hidden.
    if (slot.extra)
        m_ops.lockObjectOn(id);
    if (!slot.shown)
        m_ops.hideObject(id);
}

void CTaSceneTable::setUpLight(STaSceneSlot& slot, int index)
{
    const STaSceneLightKeys& light = slot.desc->lightKeys[size_t(index)];
    const int id = slot.bases.light + index;
    // A missing type counts as 1, so any type other than 0 and 2 becomes a point light.
    const int type = taSceneInt(light.type, 1);
    if (type == 0) {
        m_ops.setDirectionalLight(id);
    } else if (type == 2) {
        // Both angles, or none: a key of one angle (which TF_FP_VectorShape takes) gives (0, 0).
        const TF_Node* angles = light.coneAngles;
        // TF_FP_VectorShape accepting a shape of 2 isn't enough: a plain value must also hold at
        // least two floats.
        const bool pair = angles && TF_FP_VectorShape(angles, 2) &&
                          (angles->kind != TF_KIND_VALUE || angles->count >= 2);
        const TF_Float2 cone = pair ? TF_FP2_Get(angles, 0) : TF_Float2{0, 0};
        // (cone, edge) in radians become the inner and outer angles in degrees, as animation gives them.
        m_ops.setSpotLight(id, (cone.x - cone.y) * 57.295776f, cone.x * 57.295776f);
    } else {
        m_ops.setPointLight(id);
    }
    const int falloff = taSceneInt(light.falloff, 0);
    // Falloff 0 means the light reaches 10000000 units. A nonzero falloff without a range key
    // gives range 0.
    m_ops.setLightRange(id, falloff == 0 ? 10000000.0f : light.range ? TF_FP_Get(light.range, 0) : 0.0f);
    const irr::core::vector3df colour = at0(light.rawColor);
    const float intensity = light.intensity ? TF_FP_Get(light.intensity, 0) : 0.0f;
    // The colour is the raw colour times the intensity, with each channel clamped to 0..255 by
    // taSceneColour. For example, raw (1, 0.5, 0) at intensity 2 becomes (2, 1, 0), which gives
    // 0xFFFF00. The raw colour and intensity are also stored separately.
    m_ops.colorLight(id, taSceneColour(colour * intensity));
    m_ops.setLightRawColor(id, colour);
    m_ops.setLightIntensity(id, intensity);
    const int shadowType = taSceneInt(light.shadowType, 0);
    // Shadows are switched on only for shadow type 2, but the shadow colour and map settings are
    // set for any nonzero type.
    m_ops.setLightShadow(id, shadowType == 2);
    if (shadowType != 0) {
        m_ops.colorLightShadow(id, taSceneColour(at0(light.shadowColor)));
        m_ops.setShadowMapSize(id, taSceneInt(light.shadMapSize, 0));
        m_ops.setShadowMapFuzz(id, light.shadMapFuzz ? TF_FP_Get(light.shadMapFuzz, 0) : 0.0f);
    }
    // Clears the buffer so a failing projection image is reported as this light's error.
    m_ops.takeMessage();
    m_ops.setLightProjectionImage(id, taSceneString(light.projImage));
    const std::string why = m_ops.takeMessage();
    if (!why.empty())
        report(slot, ETALOG_ERROR, "%s", why.c_str());
    const bool volumetric = (taSceneInt(light.flags, 0) & 0x20) != 0;
    // Colour needs a Volumetric section and a nonzero element 4 in its flags. The mode is element
    // 1 of those flags, or 0 when the section is absent.
    const bool colourOn = light.volumetric && taSceneIntAt(light.volFlags, 4, 0) != 0;
    const int mode = light.volumetric ? taSceneIntAt(light.volFlags, 1, 0) : 0;
    // Volumetric lighting is switched on by bit 0x20 of the light's own flags. Colour counts only
    // while that bit is set.
    m_ops.setLightVolumetric(id, volumetric, volumetric && colourOn, at0(light.volColor), mode);
}

void CTaSceneTable::createLight(STaSceneSlot& slot, int index)
{
    const int id = slot.bases.light + index;
    m_ops.takeMessage();
    // A nonzero return and a light that doesn't exist afterwards are both failures. Setup is then
    // skipped entirely.
    if (m_ops.makeLight(id) != 0 || !m_ops.lightExists(id)) {
        const std::string why = m_ops.takeMessage();
        report(slot, ETALOG_ERROR, "The light id=%d cannot be created%s%s", id, why.empty() ? "" : ": ", why.c_str());
        return;
    }
    setUpLight(slot, index);
}

namespace {

// The text for an emitter's image in messages.
const char* clipText(const STaSceneEmitterKeys& emitter)
{
    const char* clip = taSceneString(emitter.clipFilename);
    return clip ? clip : "<no clip file>";
}

// The keys of a gradient (5 floats each) as the document lists them; none unless it is an FP list.
int gradientKeys(const TF_Node* gradient, const float*& keys)
{
    // Reset first, so callers get null keys together with a count of 0.
    keys = nullptr;
    if (!gradient || gradient->kind != TF_KIND_VALUE || gradient->type != TF_TYPE_FP || !gradient->data)
        return 0;
    keys = static_cast<const float*>(gradient->data);
    // The count rounds down: 12 floats give 2 keys, and the last 2 floats are ignored.
    return int(gradient->count / 5);
}

} // namespace

void CTaSceneTable::createEmitter(STaSceneSlot& slot, int j)
{
    const STaSceneEmitterKeys& emitter = slot.desc->emitterKeys[size_t(j)];
    const int id = slot.bases.emitter + j;
    const char* image = taSceneString(emitter.clipFilename);
    // A missing type reads as -1, which matches no branch. The emitter then doesn't exist, and the
    // creation error below is reported.
    const int type = taSceneInt(emitter.type, -1);
    const int nozzle = taSceneInt(emitter.nozzle, 0);
    // Empties the buffer, so the message read after the make call belongs to it.
    m_emitters.takeMessage();
    if (type == 0 && (nozzle == 0 || nozzle == 1)) {
        // Box (nozzle 0) or sphere (nozzle 1), sized by the first sample of generatorSize.
        const irr::core::vector3df size = at0(emitter.generatorSize);
        if (nozzle == 0)
            m_emitters.makeBox(id, image, size);
        else
            m_emitters.makeSphere(id, image, size);
    } else if ((type == 0 && (nozzle == 2 || nozzle == 3 || nozzle == 5)) || type == 1) {
        // The object of the emitter's name that emits.
        const int object = objectIdByName(slot, taSceneString(emitter.name));
        if (object < 0)
            report(slot, ETALOG_ERROR, "fxemitter mesh id=%d image file='%s' cannot find object ", id,
                   clipText(emitter));
        else if (type == 1)
            m_emitters.makeMeshStatic(id, image, object);
        else if (nozzle == 2)
            m_emitters.makeMeshVertices(id, image, object);
        else if (nozzle == 3)
            m_emitters.makeMeshNormal(id, image, object);
        else
            m_emitters.makeMeshSurface(id, image, object);
    } else if (type == 0 && (nozzle == 8 || nozzle == 9)) {
        // Nozzles 8 and 9 are made here without a parent. assignEmitterParents links parents once
        // every emitter exists, since a parent may come later in the list.
        m_emitters.makeFromParent(id, image, nozzle == 9);
    } else if (type == 0) {
        report(slot, ETALOG_ERROR, "Unsupported Nozzle type %d for fxemitter id=%d (image file='%s')", nozzle, id,
               clipText(emitter));
    }
    // Taken before the existence check: a message from a call that still made the emitter is
    // reported as a warning below rather than an error.
    const std::string why = m_emitters.takeMessage();
    if (!m_emitters.exists(id)) {
        report(slot, ETALOG_ERROR, "The fxemitter id=%d (image file='%s') cannot be created%s%s", id, clipText(emitter),
               why.empty() ? "" : "\n", why.c_str());
        return;
    }
    // A picture that did not load leaves the emitter made, without it.
    if (!why.empty())
        report(slot, ETALOG_WARN, "The fxemitter id=%d: %s", id, why.c_str());
    setUpEmitter(slot, j);
    if (slot.extra)
        m_emitters.lockOn(id);
    if (!slot.shown)
        m_emitters.hide(id);
    // Discards messages from locking and hiding.
    m_emitters.takeMessage();
}

void CTaSceneTable::setUpEmitter(STaSceneSlot& slot, int j)
{
    const STaSceneEmitterKeys& emitter = slot.desc->emitterKeys[size_t(j)];
    const int id = slot.bases.emitter + j;
    const auto float0 = [](const TF_Node* key) { return key ? TF_FP_Get(key, 0) : 0.0f; };
    // Each setting reads the first sample of its key. Missing keys give 0.
    m_emitters.setSelectionMask(id, unsigned(taSceneInt(emitter.selectionMask, 0)));
    m_emitters.setParticleSize(id, float0(emitter.particleSize));
    m_emitters.setLifeTime(id, float0(emitter.lifeTime), float0(emitter.lifeTimeVariation));
    m_emitters.setExplosion(id, float0(emitter.explosion));
    m_emitters.setParticleLimit(id, taSceneInt(emitter.particleLimit, 0));
    m_emitters.setBlendMode(id, taSceneInt(emitter.clipAlpha, 0));
    // Bit value 2 of clipFlags uses the image's own colour. Otherwise the key's colour is used,
    // forced fully opaque by the 0xFF000000 alpha.
    if (taSceneInt(emitter.clipFlags, 0) & 2)
        m_emitters.useImageColour(id);
    else
        m_emitters.setColour(id, 0xFF000000u | taSceneColour(at0(emitter.colour)));
    m_emitters.setRotation(id, float0(emitter.clipRotation));
    const float* keys = nullptr;
    int count = gradientKeys(emitter.sizeGradient, keys);
    // A missing or non-FP gradient passes null keys with a count of 0.
    m_emitters.setSizeGradient(id, keys, count);
    count = gradientKeys(emitter.colourGradient, keys);
    m_emitters.setColourGradient(id, keys, count);
    // The default effect is set first, so emitters without an effect block keep it. A block's
    // parameters are applied on top at sample 0.
    m_emitters.useDefaultEffect(id);
    if (emitter.hasEffect)
        m_emitters.setEffectParameters(id, taSceneEvaluateBlock(emitter.effect, 0), true);
    const std::string why = m_emitters.takeMessage();
    if (!why.empty())
        report(slot, ETALOG_WARN, "The fxemitter id=%d: %s", id, why.c_str());
}

void CTaSceneTable::assignEmitterParents(STaSceneSlot& slot)
{
    const STaSceneDesc& desc = *slot.desc;
    for (int j = 0; j < int(desc.emitterKeys.size()); ++j) {
        const STaSceneEmitterKeys& emitter = desc.emitterKeys[size_t(j)];
        const int nozzle = taSceneInt(emitter.nozzle, 0);
        // Only type 0 emitters with nozzles 7 to 9 take a parent.
        if (taSceneInt(emitter.type, -1) != 0 || nozzle < 7 || nozzle > 9)
            continue;
        const int id = slot.bases.emitter + j;
        // Looked up by name among every emitter of the slot, which is why this runs after all
        // emitters are created. An unknown name still passes -1 to setParent.
        const int parent = emitterIdByName(slot, taSceneString(emitter.parentName));
        if (parent < 0)
            report(slot, ETALOG_WARN, "fxemitter parent-emitter id=%d cannot find parent emitter", id);
        // Nozzle 7 makes no emitter: there is nothing to give the parent to.
        if (m_emitters.exists(id))
            m_emitters.setParent(id, parent);
    }
    m_emitters.takeMessage();
}

void CTaSceneTable::createCameraShaders(STaSceneSlot& slot)
{
    const STaSceneDesc& desc = *slot.desc;
    // cameraShaderCount counts every entry in the document, while cameraShaders keeps only the
    // first TA_SCENE_MAX_CAMERA_SHADERS. Each index past the limit is reported and skipped, so
    // createCameraShader never indexes past the kept list.
    for (int i = 0; i < desc.cameraShaderCount; ++i) {
        if (i >= TA_SCENE_MAX_CAMERA_SHADERS) {
            report(slot, ETALOG_ERROR, "Camera shader i=%d > max %d camera shaders", i, TA_SCENE_MAX_CAMERA_SHADERS);
            continue;
        }
        createCameraShader(slot, i);
    }
}

void CTaSceneTable::updateCameraShaders(STaSceneSlot& slot, const STaSceneDesc& old)
{
    const STaSceneDesc& desc = *slot.desc;
    const auto text = [](const char* t) { return std::string(t ? t : ""); };
    // Null file names compare as empty text. A change in count or in any file name drops every old
    // shader and rebuilds them all.
    bool same = old.cameraShaderCount == desc.cameraShaderCount && old.cameraShaders.size() == desc.cameraShaders.size();
    for (size_t k = 0; same && k < desc.cameraShaders.size(); ++k)
        same = text(old.cameraShaders[k].effect.fileName) == text(desc.cameraShaders[k].effect.fileName);
    if (!same) {
        dropCameraShaders(slot, int(old.cameraShaders.size()));
        createCameraShaders(slot);
        return;
    }
    for (int k = 0; k < int(desc.cameraShaders.size()); ++k) {
        const int id = slot.bases.cameraShader + k;
        // A shader whose compile flags changed, or whose effect is gone, is hidden if shown,
        // deleted and rebuilt, and its shown flag is cleared. The others only get new parameters
        // at sample 0.
        if (text(old.cameraShaders[size_t(k)].effect.compileFlags) != text(desc.cameraShaders[size_t(k)].effect.compileFlags) ||
            !m_ops.cameraEffectExists(id)) {
            if (slot.cameraShaderShown[k] && m_ops.cameraEffectExists(id))
                m_ops.hideCameraEffect(id);
            slot.cameraShaderShown[k] = false;
            m_ops.deleteCameraEffect(id);
            createCameraShader(slot, k);
        } else {
            m_ops.setCameraEffectParameters(id, taSceneEvaluateBlock(desc.cameraShaders[size_t(k)].effect, 0), true);
        }
    }
    m_ops.takeMessage();
}

void CTaSceneTable::createCameraShader(STaSceneSlot& slot, int k)
{
    const STaSceneCameraShaderKeys& shader = slot.desc->cameraShaders[size_t(k)];
    const int id = slot.bases.cameraShader + k;
    const STaEffectParamBlock block = taSceneEvaluateBlock(shader.effect, 0);
    // Both a missing effect and a nonzero return count as failure. The report is at info level,
    // and the file name is empty when there is no effect.
    if (!shader.hasEffect || m_ops.makeCameraEffect(id, block) != 0) {
        m_ops.takeMessage();
        report(slot, ETALOG_INFO, "The camera shader id=%d file='%s' cannot be loaded", id, block.fileName.c_str());
        return;
    }
    m_ops.setCameraEffectParameters(id, block, true);
    m_ops.takeMessage();
}

void CTaSceneTable::createRenderer(STaSceneSlot& slot)
{
    // Extra slots and scenes without render commands keep whatever renderer is current.
    if (slot.extra || !slot.desc->hasRenderer)
        return;
    // Dropping any earlier renderer first means a live update rebuilds it rather than leaving the
    // old effects behind.
    dropRenderer(slot);
    const STaSceneDesc& desc = *slot.desc;
    // Textures and effects first: the commands find them by name and ID when they are parsed.
    if (!m_ops.createCommandTextures(taSceneRenderCommandList(desc, true))) {
        m_ops.takeMessage();
        // The detail of the texture failure is dropped, so the message gives no reason.
        report(slot, ETALOG_WARN, "Create renderer textures failed : %s", "");
        return;
    }
    const int effects = int(desc.renderEffects.size());
    // Effect k gets ID bases.effect + k, matching the effect index readCommands stored in the
    // command parameters. On the first failure, the effects made so far are deleted.
    for (int k = 0; k < effects; ++k)
        if (m_ops.makeRenderEffect(slot.bases.effect + k, taSceneEvaluateBlock(desc.renderEffects[size_t(k)], 0)) != 0) {
            report(slot, ETALOG_WARN, "Load renderer from scene failed : %s", m_ops.takeMessage().c_str());
            for (int j = 0; j < k; ++j)
                m_ops.deleteRenderEffect(slot.bases.effect + j);
            return;
        }
    if (m_ops.createSceneRenderer(slot.bases.renderer, slot.bases.effect, taSceneRenderCommandList(desc)) != 0) {
        report(slot, ETALOG_WARN, "Load renderer from scene failed : %s", m_ops.takeMessage().c_str());
        // All effects were made at this point, so all are deleted when the renderer itself fails.
        for (int k = 0; k < effects; ++k)
            m_ops.deleteRenderEffect(slot.bases.effect + k);
        return;
    }
    // These two fields are what dropRenderer relies on to delete exactly what was made.
    slot.rendererMade = true;
    slot.renderEffectsMade = effects;
    // Current while the scene is shown: a scene being loaded is hidden at the end of its creation,
    // one updated live while shown draws through its new list at once.
    if (slot.shown)
        m_ops.useRenderer(slot.bases.renderer);
    m_ops.takeMessage();
}

void CTaSceneTable::dropRenderer(STaSceneSlot& slot)
{
    // Does nothing when no renderer was made. The fields are reset afterwards, so calling it twice
    // is harmless.
    if (!slot.rendererMade)
        return;
    m_ops.deleteRenderer(slot.bases.renderer);
    for (int k = 0; k < slot.renderEffectsMade; ++k)
        m_ops.deleteRenderEffect(slot.bases.effect + k);
    slot.rendererMade = false;
    slot.renderEffectsMade = 0;
}

void taSceneMarkAnimatedMeshes(STaSceneSlot& slot)
{
    const STaSceneDesc& desc = *slot.desc;
    // One flag per mesh. A mesh counts as animated when any present channel or any effect entry of
    // any kept surface holds changing values.
    slot.meshAnimated.assign(desc.meshes.size(), false);
    for (size_t m = 0; m < desc.meshes.size(); ++m)
        for (const STaSceneSurfaceDesc& surface : desc.meshes[m].surfaces) {
            for (const STaSceneSurfaceDesc::SChannel& channel : surface.channels)
                if (channel.present && animated(channel.value))
                    slot.meshAnimated[m] = true;
            if (surface.hasEffect && blockAnimated(surface.effect))
                slot.meshAnimated[m] = true;
        }
}

int taSceneCreate(CTaSceneTable& table, int id, bool reuse)
{
    STaSceneSlot* slot = table.slot(id);
    // -1 when there is no slot for the ID.
    if (!slot)
        return -1;
    const STaSceneDesc& desc = *slot->desc;
    // A scene without a camera is still created: the problem is only shown and recorded.
    if (desc.cameraKeys.empty()) {
        taPrint(ETALOG_WARN | ETALOG_MESSAGEBOX, "There is no camera in the scene");
        slot->messages.push_back("There is no camera in the scene");
    }
    table.createCubeMaps(*slot);

    const int objects = int(desc.objectKeys.size());
    for (int i = 0; i < objects; ++i) {
        // Progress runs from 0 upward, for example 0, 25, 50 and 75 for four objects. With no
        // objects the loop doesn't run, so there is no division by zero. A stop request leaves the
        // objects made so far and skips every later step.
        if (taSceneLoadProgress(100 * i / objects) != 0)
            return 1;
        table.createObject(*slot, i, reuse, true);
    }
    table.createRenderer(*slot);

    taSceneMarkAnimatedMeshes(*slot);
    // Surfaces are applied with shaders recreated, at sample 0.
    for (int i = 0; i < objects; ++i)
        table.applySurfaces(*slot, i, 0.0f, true);

    // Extra slots get no lights and no camera shaders.
    if (!slot->extra)
        for (int i = 0; i < int(desc.lightKeys.size()); ++i)
            table.createLight(*slot, i);

    for (int j = 0; j < int(desc.emitterKeys.size()); ++j)
        table.createEmitter(*slot, j);
    table.assignEmitterParents(*slot);
    if (!slot->extra)
        table.createCameraShaders(*slot);
    // Every created scene starts hidden.
    table.hide(id);
    return 0;
}
