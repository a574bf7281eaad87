// The scene table: slots, loading and deleting, showing and hiding, the queries, and the operations
// on the engine's own table.
#include "scene/TaScenes.h"

#include "core/TaLog.h"
#include "effects/TaEffectParams.h"
#include "engine/TaEngine.h"
#include "engine/TaManager.h"
#include "nodes/TaSceneNodeExt.h"
#include "nodes/TaTextureManager.h"
#include "particles/TaParticleSystemSceneNode.h"
#include "scene/TaFxEmitters.h"
#include "scene/TaSceneManager.h"
#include "scene/TaSceneOps.h"

#include <strings.h>

CTaSceneTable::CTaSceneTable(ITaSceneOps& ops, ITaSceneEmitterOps& emitters) : m_ops(ops), m_emitters(emitters)
{
    // Every slot starts with its last applied values marked as unknown.
    for (STaSceneSlot& slot : m_slots)
        resetLastApplied(slot);
}

CTaSceneTable::~CTaSceneTable()
{
    // The description of every slot is freed, whether the slot is in use or not.
    for (STaSceneSlot& slot : m_slots)
        taSceneDescFree(slot.desc);
}

STaSceneSlot* CTaSceneTable::slot(int id)
{
    // An id out of range, or a slot not in use, gives nullptr.
    return id >= 0 && id < TA_SCENE_SLOTS && m_slots[id].inUse ? &m_slots[id] : nullptr;
}

const STaSceneSlot* CTaSceneTable::slot(int id) const
{
    return id >= 0 && id < TA_SCENE_SLOTS && m_slots[id].inUse ? &m_slots[id] : nullptr;
}

int CTaSceneTable::count() const
{
    int n = 0;
    for (const STaSceneSlot& slot : m_slots)
        n += slot.inUse ? 1 : 0;
    return n;
}

void CTaSceneTable::resetLastApplied(STaSceneSlot& slot)
{
    // -1 marks each last applied value as unknown, and the anti-aliasing limit goes back to 0.
    for (int& v : slot.lastApplied)
        v = -1;
    slot.lastAaLimit = 0;
}

int CTaSceneTable::load(const char* path, int id, const STaSceneBases& bases, bool reuse, const char* name,
                        bool extra)
{
    // Returns 1 without touching the slot when taSceneLoadProgress(0) is non-zero. It returns -1
    // with an error code for a bad id, a slot in use or a file that fails to load. Otherwise it
    // returns taSceneCreate's result.
    if (taSceneLoadProgress(0) != 0)
        return 1;
    if (id < 0 || id >= TA_SCENE_SLOTS) {
        taErrorCode(2, "Invalid Scene ID %d", id);
        return -1;
    }
    STaSceneSlot& slot = m_slots[id];
    if (slot.inUse) {
        taErrorCode(2, "Scene ID %d is already in use", id);
        return -1;
    }
    // The slot is cleared before loading, so a failed load leaves it not in use.
    slot = STaSceneSlot();
    slot.extra = extra;
    std::string why;
    slot.desc = taSceneDescLoad(path, why);
    if (!slot.desc) {
        taErrorCode(1, "Failed to load scene file '%s'%s%s", path ? path : "", why.empty() ? "" : "\n", why.c_str());
        return -1;
    }
    // The name is cut to at most 255 characters, and a null name becomes empty.
    slot.name = std::string(name ? name : "").substr(0, 255);
    slot.inUse = true;
    resetLastApplied(slot);
    slot.frameStart = slot.desc->frameStart;
    slot.bases = bases;
    // The scene is hidden at the end of its creation.
    return taSceneCreate(*this, id, reuse);
}

void CTaSceneTable::remove(int id)
{
    STaSceneSlot* s = slot(id);
    if (!s)
        return;
    // A shown scene is hidden first: the engine leaves the scene's renderer before it goes.
    if (s->shown)
        hide(id);
    // IDs are freed by the counts of the slot's own description, so the ranges match what was
    // created from it.
    const STaSceneDesc& desc = *s->desc;
    for (int i = 0; i < int(desc.cubeMaps.size()); ++i)
        m_ops.deleteCubeMap(s->bases.cubeMap + i);
    for (int i = 0; i < int(desc.objectKeys.size()); ++i)
        m_ops.deleteObject(s->bases.object + i);
    if (!s->extra)
        for (int i = 0; i < int(desc.lightKeys.size()); ++i)
            m_ops.deleteLight(s->bases.light + i);
    for (int i = 0; i < int(desc.emitterKeys.size()); ++i)
        m_emitters.remove(s->bases.emitter + i);
    m_emitters.takeMessage();
    if (!s->extra)
        dropCameraShaders(*s, int(s->desc->cameraShaders.size()));
    if (!s->extra)
        dropRenderer(*s);
    taSceneDescFree(s->desc);
    *s = STaSceneSlot();
    resetLastApplied(*s);
}

void CTaSceneTable::applySceneSettings(STaSceneSlot& slot)
{
    const STaSceneDesc& desc = *slot.desc;
    // An absent zenith key gives a black backdrop.
    const TF_Float3 zenith = desc.zenith ? TF_FP3_Get(desc.zenith, 0) : TF_Float3{0, 0, 0};
    m_ops.colorBackdrop(taSceneColour(irr::core::vector3df(zenith.x, zenith.y, zenith.z)));
    m_ops.setDisplayColourSpace(taSceneInt(desc.colourSpaceViewer, 0));
    // The camera range is set only when enabled. A missing minimum or maximum reads as 0.
    if (taSceneInt(desc.renderSettingKeys[ETASRS_CAMERARANGE_ENABLE], 0) != 0) {
        const TF_Node* minimum = desc.renderSettingKeys[ETASRS_CAMERARANGE_MIN];
        const TF_Node* maximum = desc.renderSettingKeys[ETASRS_CAMERARANGE_MAX];
        m_ops.setCameraRange(minimum ? TF_FP_Get(minimum, 0) : 0.0f, maximum ? TF_FP_Get(maximum, 0) : 0.0f);
    }
}

void CTaSceneTable::show(int id)
{
    STaSceneSlot* s = slot(id);
    if (!s)
        return;
    const STaSceneDesc& desc = *s->desc;
    // Only objects that exist are shown. Lights, scene settings and the renderer are touched only
    // for a scene that is not extra.
    for (int i = 0; i < int(desc.objectKeys.size()); ++i)
        if (m_ops.objectExists(s->bases.object + i))
            m_ops.showObject(s->bases.object + i);
    if (!s->extra) {
        for (int i = 0; i < int(desc.lightKeys.size()); ++i)
            if (m_ops.lightExists(s->bases.light + i))
                m_ops.showLight(s->bases.light + i);
        applySceneSettings(*s);
        if (s->rendererMade)
            m_ops.useRenderer(s->bases.renderer);
    }
    setEmittersVisible(*s, true);
    s->shown = true;
}

void CTaSceneTable::hide(int id)
{
    STaSceneSlot* s = slot(id);
    if (!s)
        return;
    const STaSceneDesc& desc = *s->desc;
    // Objects and lights that do not exist are skipped, as in show.
    for (int i = 0; i < int(desc.objectKeys.size()); ++i)
        if (m_ops.objectExists(s->bases.object + i))
            m_ops.hideObject(s->bases.object + i);
    if (!s->extra)
        for (int i = 0; i < int(desc.lightKeys.size()); ++i)
            if (m_ops.lightExists(s->bases.light + i))
                m_ops.hideLight(s->bases.light + i);
    setEmittersVisible(*s, false);
    // Camera shaders are hidden here, not deleted; remove deletes them.
    dropCameraShaders(*s, 0);
    if (!s->extra && s->rendererMade)
        m_ops.useDefaultRenderer();
    // A hidden scene keeps none of its last applied values, as if it were a new slot.
    resetLastApplied(*s);
    s->shown = false;
}

void CTaSceneTable::dropCameraShaders(STaSceneSlot& slot, int removeCount)
{
    // Every camera shader in the whole range that is marked shown and exists is hidden, and all
    // marks are cleared. Then the first removeCount ids are deleted; 0 only hides them.
    for (int k = 0; k < TA_SCENE_MAX_CAMERA_SHADERS; ++k) {
        const int id = slot.bases.cameraShader + k;
        if (slot.cameraShaderShown[k] && m_ops.cameraEffectExists(id))
            m_ops.hideCameraEffect(id);
        slot.cameraShaderShown[k] = false;
    }
    for (int k = 0; k < removeCount; ++k)
            m_ops.deleteCameraEffect(slot.bases.cameraShader + k);
    // Any message kept by the scene operations is taken and dropped.
    m_ops.takeMessage();
}

void CTaSceneTable::park(int id)
{
    STaSceneSlot* s = slot(id);
    if (!s)
        return;
    // Objects are moved far along the negative z axis instead of being hidden. Lights, the
    // renderer and the shown flag are left as they are.
    for (int i = 0; i < int(s->desc->objectKeys.size()); ++i)
        if (m_ops.objectExists(s->bases.object + i))
            m_ops.positionObject(s->bases.object + i, irr::core::vector3df(0, 0, -1000000.0f));
    setEmittersVisible(*s, false);
    dropCameraShaders(*s, 0);
}

void CTaSceneTable::showEmitters(int id)
{
    if (STaSceneSlot* s = slot(id))
        setEmittersVisible(*s, true);
}

// Only emitters that exist are touched. The message kept by the emitter operations is dropped at
// the end.
void CTaSceneTable::setEmittersVisible(STaSceneSlot& slot, bool visible)
{
    for (int i = 0; i < int(slot.desc->emitterKeys.size()); ++i) {
        const int id = slot.bases.emitter + i;
        if (!m_emitters.exists(id))
            continue;
        if (visible) {
            m_emitters.show(id);
        } else {
            // Its particles go with it, and its clock too: shown again, it starts afresh rather than
            // making up for the time it was away in one step.
            m_emitters.hide(id);
            m_emitters.reset(id);
        }
    }
    m_emitters.takeMessage();
}

int CTaSceneTable::prepareRender(int id)
{
    STaSceneSlot* s = slot(id);
    if (!s) {
        taErrorCode(2, "Invalid Scene ID %d", id);
        return -1;
    }
    // The order is: show, animate at time 0, render one offscreen frame, render all cube maps,
    // then hide again. The call returns -1 with error code 2 when the id names no slot in use.
    show(id);
    animate(id, 0);
    m_ops.renderOffscreenFrame();
    renderCubeMaps(id, true);
    hide(id);
    for (int i = 0; i < 8; ++i)
        s->lastApplied[i] = -1;
    return 0;
}

int CTaSceneTable::objectIdByName(int id, const char* name)
{
    const STaSceneSlot* s = slot(id);
    return s ? objectIdByName(*s, name) : -1;
}

int CTaSceneTable::objectIdByName(const STaSceneSlot& slot, const char* name)
{
    // Returns the first object whose name matches without regard to case and whose object exists.
    // A null name or no match gives -1.
    for (size_t i = 0; name && i < slot.desc->objectKeys.size(); ++i) {
        const char* own = taSceneString(slot.desc->objectKeys[i].name);
        const int objectId = slot.bases.object + int(i);
        if (own && strcasecmp(own, name) == 0 && m_ops.objectExists(objectId))
            return objectId;
    }
    return -1;
}

int CTaSceneTable::emitterIdByName(int id, const char* name)
{
    const STaSceneSlot* s = slot(id);
    return s ? emitterIdByName(*s, name) : -1;
}

int CTaSceneTable::emitterIdByName(const STaSceneSlot& slot, const char* name)
{
    // As for objects: the first emitter with a matching name that exists, or -1.
    for (size_t i = 0; name && i < slot.desc->emitterKeys.size(); ++i) {
        const char* own = taSceneString(slot.desc->emitterKeys[i].name);
        const int emitterId = slot.bases.emitter + int(i);
        if (own && strcasecmp(own, name) == 0 && m_emitters.exists(emitterId))
            return emitterId;
    }
    return -1;
}

// --- Time --------------------------------------------------------------------------------------------

float taSceneSampleAt(const STaSceneDesc& desc, int timeMs)
{
    // A non-positive frame rate, or NaN, fails this test and gives sample 0.
    if (!(desc.framesPerSecond > 0))
        return 0.0f;
    // A frame step below 1 counts as 1. At 1500 ms, 30 fps and step 2 the sample is 1.5 * 30 / 2 =
    // 22.5.
    const int step = desc.frameStep >= 1 ? desc.frameStep : 1;
    return (float(timeMs) / 1000.0f) * desc.framesPerSecond / float(step);
}

float taSceneFrameAt(const STaSceneDesc& desc, int timeMs)
{
    // At 1500 ms, 24 fps and frame start 10 the frame is 36 + 10 = 46. A non-positive rate gives
    // the start frame.
    const float fps = desc.framesPerSecond > 0 ? desc.framesPerSecond : 0.0f;
    return float(timeMs) * fps / 1000.0f + float(desc.frameStart);
}

irr::core::vector3df taSceneCameraPosition(const STaSceneDesc& desc, float sample)
{
    // A negative camera index, meaning no camera applies, gives the origin.
    const int camera = taSceneCameraIndex(desc, sample);
    if (camera < 0)
        return {0, 0, 0};
    return taSceneEvaluateCamera(desc.cameraKeys[size_t(camera)], sample).position;
}

// --- The engine's table ------------------------------------------------------------------------------

CTaSceneTable* taSceneTable()
{
    CTaManager* manager = taGetManager();
    CTaSceneManager* scenes = manager ? manager->getSceneManager() : nullptr;
    // Gives nullptr when there is no manager or no scene manager.
    return scenes ? &scenes->table() : nullptr;
}

namespace {

// The engine's table and the slot of a scene in use, or nullptr with "Invalid Scene ID %d" (code 2).
STaSceneSlot* usedSlot(int scene, CTaSceneTable** table = nullptr)
{
    CTaSceneTable* t = taSceneTable();
    // The error code is set whenever the slot is missing, including when no table exists. In that
    // case *table receives nullptr.
    STaSceneSlot* s = t ? t->slot(scene) : nullptr;
    if (!s)
        taErrorCode(2, "Invalid Scene ID %d", scene);
    if (table)
        *table = t;
    return s;
}

// The same lookup as usedSlot, but without setting an error code, for queries that simply return a
// default.
const STaSceneSlot* querySlot(int scene)
{
    CTaSceneTable* t = taSceneTable();
    return t ? t->slot(scene) : nullptr;
}

} // namespace

int taLoadScene(const char* file, int scene, const STaSceneBases& bases, bool reuse, const char* name, bool extra)
{
    CTaSceneTable* table = taSceneTable();
    if (!table) {
        taErrorCode(-1, "Scenes need a running engine");
        return -1;
    }
    return table->load(file, scene, bases, reuse, name, extra);
}

int LoadScene(const char* file, int scene, int objectBase, int lightBase, int emitterBase, int cubeMapBase,
              int cameraShaderBase, int rendererId, int effectBase, bool reuse, const char* name)
{
    STaSceneBases bases;
    bases.object = objectBase;
    bases.light = lightBase;
    bases.emitter = emitterBase;
    bases.cubeMap = cubeMapBase;
    bases.cameraShader = cameraShaderBase;
    bases.renderer = rendererId;
    bases.effect = effectBase;
    // Any scene already in the slot is deleted first, so loading over a used id replaces it
    // instead of failing as taLoadScene would.
    DeleteScene(scene);
    return taLoadScene(file, scene, bases, reuse, name, false);
}

void DeleteScene(int scene)
{
    if (CTaSceneTable* table = taSceneTable())
        table->remove(scene);
}

bool SceneExist(int scene)
{
    return querySlot(scene) != nullptr;
}

void ShowScene(int scene)
{
    if (CTaSceneTable* table = taSceneTable())
        table->show(scene);
}

void HideScene(int scene)
{
    if (CTaSceneTable* table = taSceneTable())
        table->hide(scene);
}

namespace {
// A count of a scene in use, or -1.
template <typename F> int sceneCount(int scene, F count)
{
    // Gives -1 for an id with no scene in use. The count is narrowed to int.
    const STaSceneSlot* s = querySlot(scene);
    return s ? int(count(*s->desc)) : -1;
}
} // namespace

int SceneTotalObjects(int scene)
{
    return sceneCount(scene, [](const STaSceneDesc& d) { return d.objectKeys.size(); });
}

int SceneTotalLights(int scene)
{
    return sceneCount(scene, [](const STaSceneDesc& d) { return d.lightKeys.size(); });
}

int SceneTotalFxEmitters(int scene)
{
    return sceneCount(scene, [](const STaSceneDesc& d) { return d.emitterKeys.size(); });
}

int SceneTotalCubeMaps(int scene)
{
    return sceneCount(scene, [](const STaSceneDesc& d) { return d.cubeMaps.size(); });
}

int SceneTotalCameraShaders(int scene)
{
    return sceneCount(scene, [](const STaSceneDesc& d) { return d.cameraShaderCount; });
}

int SceneTotalEffects(int scene)
{
    return sceneCount(scene, [](const STaSceneDesc& d) { return d.hasRenderer ? d.renderEffects.size() : 0; });
}

int taSceneHasRenderer(int scene)
{
    return sceneCount(scene, [](const STaSceneDesc& d) { return d.hasRenderer ? 1 : 0; });
}

int SceneAnimTimeEnd(int scene)
{
    const STaSceneSlot* s = querySlot(scene);
    if (!s)
        return 0;
    const float fps = s->desc->framesPerSecond;
    // The frame rate is truncated to an int. A value out of range, or NaN, gives 0, and then the
    // end time is 0.
    const int f = fps > -2147483648.0f && fps < 2147483647.0f ? int(fps) : 0;
    if (f == 0)
        return 0;
    // The arithmetic is done in 64 bits. Frames 10 to 70 at 30 fps give 60 * 1000 / 30 = 2000 ms.
    return int((long long)(s->desc->frameEnd - (long long)s->desc->frameStart) * 1000 / f);
}

int SceneFps(int scene)
{
    const STaSceneSlot* s = querySlot(scene);
    const float fps = s ? s->desc->framesPerSecond : 0.0f;
    // The rate is truncated: 29.97 gives 29. No scene, NaN or a value out of range gives 0.
    return fps > -2147483648.0f && fps < 2147483647.0f ? int(fps) : 0;
}

int SceneFrameStart(int scene)
{
    const STaSceneSlot* s = querySlot(scene);
    return s ? s->desc->frameStart : 0;
}

const char* taSceneMusic(int scene)
{
    const STaSceneSlot* s = querySlot(scene);
    const char* music = s ? taSceneString(s->desc->loadAudio) : nullptr;
    // An empty music name is returned as nullptr, the same as none.
    return music && *music ? music : nullptr;
}

int taSceneMusicStart(int scene)
{
    const STaSceneSlot* s = querySlot(scene);
    if (!s)
        return 0;
    const STaSceneDesc& desc = *s->desc;
    // Frame start 48 at 24 fps is 2 s. With an audio start of 0.5 s the result is 1500 ms, and it
    // can be negative.
    const float start = desc.framesPerSecond > 0 ? float(desc.frameStart) / desc.framesPerSecond : 0.0f;
    const float audio = desc.audioStartTime ? TF_FP_Get(desc.audioStartTime, 0) : 0.0f;
    const float ms = (start - audio) * 1000.0f;
    return ms > -2147483648.0f && ms < 2147483647.0f ? int(ms) : 0;
}

int AnimateScene(int scene, int timeMs)
{
    CTaSceneTable* table = nullptr;
    // An invalid id gives -1 with error code 2 from usedSlot; otherwise the result of the table's
    // call is returned.
    return usedSlot(scene, &table) ? table->animate(scene, timeMs) : -1;
}

int AnimateSceneObject(int scene, int timeMs, int object)
{
    CTaSceneTable* table = nullptr;
    return usedSlot(scene, &table) ? table->animateObject(scene, timeMs, object) : -1;
}

int AnimateSceneProcessing(int scene, int timeMs)
{
    CTaSceneTable* table = nullptr;
    return usedSlot(scene, &table) ? table->animateProcessing(scene, timeMs) : -1;
}

int AnimateSceneCameraShaders(int scene, int timeMs)
{
    CTaSceneTable* table = nullptr;
    return usedSlot(scene, &table) ? table->animateCameraShaders(scene, timeMs) : -1;
}

int PrepareSceneRender(int scene)
{
    CTaSceneTable* table = nullptr;
    return usedSlot(scene, &table) ? table->prepareRender(scene) : -1;
}

void taParkScene(int scene)
{
    if (CTaSceneTable* table = taSceneTable())
        table->park(scene);
}

void taShowSceneEmitters(int scene)
{
    if (CTaSceneTable* table = taSceneTable())
        table->showEmitters(scene);
}

void taUpdateSceneCubeMaps(int scene, int timeMs)
{
    if (CTaSceneTable* table = taSceneTable())
        table->updateCubeMaps(scene, timeMs);
}

void taRenderSceneCubeMaps(int scene, bool all)
{
    if (CTaSceneTable* table = taSceneTable())
        table->renderCubeMaps(scene, all);
}

int taUpdateScene(const char* path, int scene)
{
    CTaSceneTable* table = taSceneTable();
    return table ? table->update(path, scene) : -1;
}

// --- The engine's emitter operations -----------------------------------------------------------------

namespace {

// Forwards each emitter operation to the engine's emitter functions. Each result passes through
// keep, which holds a message in m_message until takeMessage hands it out.
class CTaSceneEmitterEngineOps final : public ITaSceneEmitterOps
{
public:
    std::string takeMessage() override
    {
        // Swapping hands out the kept message and leaves m_message empty for the next calls.
        std::string message;
        message.swap(m_message);
        return message;
    }

    bool exists(int id) override { return FxEmitterExist(id); }
    int makeBox(int id, const char* image, const vec3& s) override
    {
        return keep(MakeFxEmitterBox(id, image, s.X, s.Y, s.Z));
    }
    int makeSphere(int id, const char* image, const vec3& r) override
    {
        return keep(MakeFxEmitterSphere(id, image, r.X, r.Y, r.Z));
    }
    int makeMeshVertices(int id, const char* image, int object) override
    {
        return keep(MakeFxEmitterMeshVertices(id, image, object));
    }
    int makeMeshNormal(int id, const char* image, int object) override
    {
        return keep(MakeFxEmitterMeshNormal(id, image, object));
    }
    int makeMeshSurface(int id, const char* image, int object) override
    {
        return keep(taMakeFxEmitterMeshSurface(id, image, object));
    }
    int makeMeshStatic(int id, const char* image, int object) override
    {
        return keep(MakeFxEmitterMeshStatic(id, image, object));
    }
    int makeFromParent(int id, const char* image, bool deaths) override
    {
        return keep(taMakeFxEmitterFromParent(id, image, deaths));
    }
    void setParent(int id, int parent) override { keep(taSetFxEmitterParent(id, parent)); }
    // Deletion goes straight to the engine, and its result is not kept.
    void remove(int id) override { DeleteFxEmitter(id); }

    void show(int id) override { keep(ShowFxEmitter(id)); }
    void hide(int id) override { keep(HideFxEmitter(id)); }
    void lockOn(int id) override { keep(LockFxEmitterOn(id)); }
    void setSelectionMask(int id, unsigned mask) override { keep(taSetFxEmitterSelectionMask(id, mask)); }
    void position(int id, const vec3& p) override { keep(PositionFxEmitter(id, p.X, p.Y, p.Z)); }
    void rotate(int id, const vec3& r) override { keep(RotateFxEmitter(id, r.X, r.Y, r.Z)); }

    void setVelocity(int id, const vec3& v) override { keep(SetFxEmitterVelocity(id, v.X, v.Y, v.Z)); }
    void setGravity(int id, const vec3& g) override { keep(SetFxEmitterGravity(id, g.X, g.Y, g.Z)); }
    void setParentMotion(int id, float value) override { keep(SetFxEmitterParentMotion(id, value)); }
    void setBirthRate(int id, float value) override { keep(SetFxEmitterBirthRate(id, value)); }
    void setLifeTime(int id, float life, float variation) override { keep(SetFxEmitterLifeTime(id, life, variation)); }
    void setExplosion(int id, float value) override { keep(SetFxEmitterExplosion(id, value)); }
    void setWeight(int id, float value) override { keep(SetFxEmitterWeight(id, value)); }
    void setResistance(int id, float value) override { keep(SetFxEmitterResistance(id, value)); }
    void setVibration(int id, float value) override { keep(SetFxEmitterVibration(id, value)); }
    void setParticleLimit(int id, int count) override { keep(SetFxEmitterParticleLimit(id, count)); }
    void setRandomVelocity(int id, float amount) override { keep(taSetFxEmitterRandomVelocity(id, amount)); }
    void setCurlNoisePower(int id, float power) override { keep(taSetFxEmitterCurlNoisePower(id, power)); }
    void setCurlNoiseFrequency(int id, float frequency) override
    {
        keep(taSetFxEmitterCurlNoiseFrequency(id, frequency));
    }
    void reset(int id) override { keep(FxResetEmitter(id)); }
    void resetEmittedCount(int id) override { keep(FxResetEmitterEmittedCount(id)); }

    void setParticleSize(int id, float size) override { keep(SetFxEmitterParticleSize(id, size)); }
    void setBlendMode(int id, int mode) override { keep(SetFxEmitterBlendMode(id, mode)); }
    void setColour(int id, irr::u32 argb) override { keep(SetFxEmitterColor(id, argb)); }
    void useImageColour(int id) override { keep(SetFxEmitterUseImageColor(id)); }
    void setRotation(int id, float degrees) override { keep(SetFxEmitterRotation(id, degrees)); }
    void setSizeGradient(int id, const float* keys, int count) override
    {
        keep(taSetFxEmitterSizeGradient(id, keys, count));
    }
    void setColourGradient(int id, const float* keys, int count) override
    {
        keep(taSetFxEmitterColorGradient(id, keys, count));
    }
    void useDefaultEffect(int id) override { keep(SetFxEmitterDefaultEffect(id)); }
    // As a camera shader's block: the textures first, then the values, on the effect of the node's
    // one material.
    void setEffectParameters(int id, const STaEffectParamBlock& block, bool textures) override
    {
        // A missing emitter, extension, effect or manager keeps a failure (-1), and nothing is
        // applied.
        CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
        CTaSceneNodeExt* ext = node ? taGetSceneNodeExt(node) : nullptr;
        CTaEffect* effect = ext ? ext->getEffect(0) : nullptr;
        CTaManager* manager = taGetManager();
        if (!effect || !manager) {
            keep(-1);
            return;
        }
        bool ok = true;
        if (textures)
            ok = taApplyEffectTextures(effect, block, manager->getTextureManager());
        // Parameters are applied even when the textures failed. The result is 0 only when both
        // steps succeed.
        ok = taApplyEffectParameters(effect, block) && ok;
        keep(ok ? 0 : -1);
    }

private:
    // Passes the result through taSceneKeepMessage with the kept message and returns what that
    // call gives.
    int keep(int result) { return taSceneKeepMessage(m_message, result); }

    std::string m_message;
};

} // namespace

ITaSceneEmitterOps& taSceneEmitterEngineOps()
{
    // One instance is shared by every caller and made on the first call. Its kept message is
    // shared too.
    static CTaSceneEmitterEngineOps ops;
    return ops;
}
