// A scene frame by frame: every track evaluated straight from the key records at one sample position
// and pushed into the camera, lights, emitters, objects and render settings; the scene's cube maps
// rendered at their times.
#include "scene/TaScenes.h"

#include "core/TaLog.h"
#include "scene/TaSceneOps.h"

#include <climits>

namespace {

using irr::core::vector3df;

// Reads a scalar track at a sample. A missing track reads as 0, so callers can pass optional keys
// without checking them.
float at(const TF_Node* entry, float sample)
{
    return entry ? TF_FP_Lerp(entry, sample) : 0.0f;
}

// Reads a vector track at a sample. A missing track gives the zero vector.
vector3df at3(const TF_Node* entry, float sample)
{
    if (!entry)
        return {0, 0, 0};
    const TF_Float3 v = TF_FP3_Lerp(entry, sample);
    return {v.x, v.y, v.z};
}

// A rotation track at a sample, in degrees.
vector3df at3Rotation(const TF_Node* entry, float sample)
{
    // Unlike at and at3, there is no null check here, so the caller must pass an existing track
    // (animateEmitters tests keys.rotation first). The track gives radians, and multiplying by
    // 180/π turns them into degrees: 1.5708 becomes 90.
    const TF_Float3 v = TF_FP3_Slerp_HPB_To_XYZ(entry, sample);
    return vector3df(v.x, v.y, v.z) * 57.295776f;
}

// Indices into a slot's lastApplied.
enum { LAST_GLOW, LAST_STREAK, LAST_DOF, LAST_DOF_ADVANCED, LAST_BLOOM, LAST_SSAO, LAST_SHADOW, LAST_AA };

} // namespace

// Picks the camera whose keys apply at the sample. A negative index leaves `position` as the
// caller set it. For an extra scene only the position track is read, and nothing is pushed to the
// camera itself.
void CTaSceneTable::animateCamera(STaSceneSlot& slot, float sample, vector3df& position)
{
    const STaSceneDesc& desc = *slot.desc;
    const int camera = taSceneCameraIndex(desc, sample);
    if (camera < 0)
        return;
    const STaSceneCameraKeys& keys = desc.cameraKeys[size_t(camera)];
    if (slot.extra) {
        position = at3(keys.position, sample);
        return;
    }
    const STaSceneCameraState state = taSceneEvaluateCamera(keys, sample);
    position = state.position;
    m_ops.setCameraFOV(state.fieldOfView);
    const int dof = state.depthOfField ? 1 : 0;
    // The setting is sent when it has changed or while it is on, because then its parameters can
    // move every frame. When it is off it is sent once on the switch and then skipped. For
    // example, lastApplied 1 and dof 0 gives one call with 0, and later frames make no call.
    if (dof != slot.lastApplied[LAST_DOF] || dof) {
        m_ops.setCameraDOF(dof, state.focalDistance, state.fStop);
        slot.lastApplied[LAST_DOF] = dof;
    }
    const TF_Node* const* rs = desc.renderSettingKeys;
    // The enable flag comes through taSceneInt with default 0, so a scene without the track counts
    // as off. The four distances are read at the sample only when a call is made.
    const int advanced = taSceneInt(rs[ETASRS_DOF_ADVANCED_ENABLE], 0);
    if (advanced != slot.lastApplied[LAST_DOF_ADVANCED] || advanced) {
        m_ops.setCameraAdvancedDOF(advanced, at(rs[ETASRS_DOF_MINFOCUSDIST], sample),
                                   at(rs[ETASRS_DOF_MAXFOCUSDIST], sample), at(rs[ETASRS_DOF_FOCUSEDDIST], sample),
                                   at(rs[ETASRS_DOF_RADIUSSCALE], sample));
        slot.lastApplied[LAST_DOF_ADVANCED] = advanced;
    }
    // Stereo is set on every frame; when it is off, zeros replace the separation and convergence
    // values.
    if (state.stereo)
        m_ops.setCameraStereo(1, state.separation, state.usingConvergencePoint, state.convergencePoint);
    else
        m_ops.setCameraStereo(0, 0, 0, 0);
    m_ops.positionCamera(state.position);
    m_ops.rotateCamera(state.rotation);
}

void CTaSceneTable::animateLights(STaSceneSlot& slot, float sample)
{
    const STaSceneDesc& desc = *slot.desc;
    // Light IDs are consecutive from bases.light, one per lightKeys entry, so entry k drives light
    // bases.light + k. Unlike emitters, their existence is not checked.
    for (size_t k = 0; k < desc.lightKeys.size(); ++k) {
        const STaSceneLightKeys& keys = desc.lightKeys[k];
        const int id = slot.bases.light + int(k);
        const STaSceneLightState state = taSceneEvaluateLight(keys, sample);
        m_ops.positionLight(id, state.position);
        m_ops.rotateLight(id, state.rotation);
        m_ops.colorLight(id, state.colour);
        m_ops.setLightRawColor(id, state.rawColour);
        m_ops.setLightIntensity(id, state.intensity);
        // Only type 2 takes cone angles; other types keep whatever cone they have.
        if (state.type == 2)
            m_ops.setSpotLight(id, state.innerCone, state.outerCone);
        // The range is applied only when the falloff value is non-zero, so a light without falloff
        // keeps its range.
        if (taSceneInt(keys.falloff, 0) != 0)
            m_ops.setLightRange(id, state.range);
        // Only lights with bit 0x20 of their flags get the volumetric density and base.
        if (taSceneInt(keys.flags, 0) & 0x20)
            m_ops.setLightVolumetricShape(id, at(keys.volDensity, sample), at(keys.volBase, sample));
    }
}

void CTaSceneTable::animateEmitters(STaSceneSlot& slot, float sample)
{
    const STaSceneDesc& desc = *slot.desc;
    for (size_t k = 0; k < desc.emitterKeys.size(); ++k) {
        const STaSceneEmitterKeys& keys = desc.emitterKeys[k];
        // Emitter IDs follow the same scheme as lights: entry k is emitter bases.emitter + k.
        const int id = slot.bases.emitter + int(k);
        // One that was not made (or that a script deleted) has nothing to animate.
        if (!m_emitters.exists(id))
            continue;
        m_emitters.position(id, at3(keys.position, sample));
        // A missing rotation track gives zero rotation here, because at3Rotation cannot take null.
        m_emitters.rotate(id, keys.rotation ? at3Rotation(keys.rotation, sample) : vector3df(0, 0, 0));
        m_emitters.setVelocity(id, at3(keys.velocity, sample));
        m_emitters.setParentMotion(id, at(keys.parentMotion, sample));
        m_emitters.setGravity(id, at3(keys.gravity, sample));
        m_emitters.setBirthRate(id, at(keys.birthRate, sample));
        m_emitters.setLifeTime(id, at(keys.lifeTime, sample), at(keys.lifeTimeVariation, sample));
        m_emitters.setExplosion(id, at(keys.explosion, sample));
        m_emitters.setWeight(id, at(keys.weight, sample));
        m_emitters.setResistance(id, at(keys.resistance, sample));
        m_emitters.setVibration(id, at(keys.vibration, sample));
        m_emitters.setRandomVelocity(id, at(keys.randomVelocity, sample));
        m_emitters.setCurlNoisePower(id, at(keys.curlNoisePower, sample));
        m_emitters.setCurlNoiseFrequency(id, at(keys.curlNoiseFrequency, sample));
        if (keys.hasEffect)
            m_emitters.setEffectParameters(id, taSceneEvaluateBlock(keys.effect, sample), false);
    }
    m_emitters.takeMessage();
}

// Entry `index` of objectKeys drives object bases.object + index: base 100 and index 3 give object
// 103.
void CTaSceneTable::animateObjectAt(STaSceneSlot& slot, int index, float sample, float frame,
                                    const vector3df& cameraPosition)
{
    const STaSceneDesc& desc = *slot.desc;
    const STaSceneObjectKeys& keys = desc.objectKeys[size_t(index)];
    const int id = slot.bases.object + index;
    // Frames of an animated mesh and morph weights.
    const int frames = m_ops.totalObjectFrames(id);
    // Only animated meshes (more than one frame) get a frame. The frame is clamped to 0..frames,
    // so with 30 frames 42.5 becomes 30 and -1 becomes 0.
    if (frames > 1)
        m_ops.setObjectFrame(id, frame < 0 ? 0.0f : frame > float(frames) ? float(frames) : frame);
    // Morph weights are sent only when the scene has morph tracks and the object really is a morph
    // mesh.
    if (!keys.morphs.empty() && m_ops.objectMorphCount(id) > 0) {
        int targets[60];
        float weights[60];
        int count = 0;
        // Zero weights are dropped, and targets are numbered from 1. Weights 0, 0.5, 0, 1 give
        // targets {2,4}, weights {0.5,1} and count 2. At most 60 non-zero weights fit the arrays,
        // which matches the 60 that SetObjectMorph keeps.
        for (size_t k = 0; k < keys.morphs.size() && count < 60; ++k) {
            const float w = at(keys.morphs[k], sample);
            if (w != 0.0f) {
                targets[count] = int(k) + 1;
                weights[count++] = w;
            }
        }
        m_ops.setObjectMorph(id, count, targets, weights);
    }
    const STaSceneObjectState state = taSceneEvaluateObject(keys, sample);
    // In an extra scene the object is placed relative to the scene camera: object (10,0,5) with
    // camera (4,0,1) goes to (6,0,4).
    m_ops.positionObject(id, slot.extra ? state.position - cameraPosition : state.position);
    m_ops.rotateObject(id, state.rotation);
    m_ops.scaleObject(id, state.scale);
    // An influence of -1 means no cube map. Otherwise the map ID is bases.cubeMap + in.cubeMap.
    // Box correction needs both box tracks; if either is missing, box is false and zero vectors
    // are passed.
    if (state.influence >= 0) {
        const STaSceneObjectKeys::SInfluence& in = keys.influences[size_t(state.influence)];
        const bool box = in.aabbPosition && in.aabbScale;
        m_ops.setObjectCubeMap(id, slot.bases.cubeMap + in.cubeMap, box, box ? at3(in.aabbPosition, sample) : vector3df(),
                               box ? at3(in.aabbScale, sample) : vector3df());
    }
    // Surfaces whose values are all constant were applied at load.
    if (keys.mesh >= 0 && size_t(keys.mesh) < slot.meshAnimated.size() && slot.meshAnimated[size_t(keys.mesh)])
        applySurfaces(slot, index, sample, false);
}

// Each effect follows animateCamera's rule: it is sent on a change or while on, and lastApplied
// remembers what was last sent.
void CTaSceneTable::animateRenderSettings(STaSceneSlot& slot, float sample)
{
    const STaSceneDesc& desc = *slot.desc;
    const TF_Node* const* rs = desc.renderSettingKeys;
    int* last = slot.lastApplied;

    const int glow = taSceneInt(desc.glowEffect, 0);
    if (glow != last[LAST_GLOW] || glow) {
        m_ops.setGlow(glow, at(desc.glowIntensity, sample), at(desc.glowRadius, sample));
        last[LAST_GLOW] = glow;
    }
    const int streak = taSceneInt(rs[ETASRS_STREAK_ENABLE], 0);
    if (streak != last[LAST_STREAK] || streak) {
        // The array stays zeroed when streaks are off, so the call that switches them off carries
        // zeros. The order is: glow minimum, key RGB, key match, colourise RGB, attenuation, angle
        // and compose.
        float v[11] = {};
        if (streak) {
            const vector3df key = at3(rs[ETASRS_STREAK_COLORKEY], sample);
            const vector3df colourise = at3(rs[ETASRS_STREAK_COLORIZE], sample);
            const float values[11] = {at(rs[ETASRS_STREAK_GLOWMIN], sample), key.X, key.Y, key.Z,
                                      at(rs[ETASRS_STREAK_COLORKEYMATCH], sample), colourise.X, colourise.Y,
                                      colourise.Z, at(rs[ETASRS_STREAK_ATTENUATION], sample),
                                      at(rs[ETASRS_STREAK_ANGLE], sample), at(rs[ETASRS_STREAK_COMPOSE], sample)};
            for (int i = 0; i < 11; ++i)
                v[i] = values[i];
        }
        m_ops.setStreaks(streak, v);
        last[LAST_STREAK] = streak;
    }
    const int bloom = taSceneInt(rs[ETASRS_BLOOM_ENABLE], 0);
    if (bloom != last[LAST_BLOOM] || bloom) {
        m_ops.setBloom(bloom, bloom ? at(rs[ETASRS_BLOOM_SPECULARMIN], sample) : 0.0f,
                       bloom ? at(rs[ETASRS_BLOOM_COMPOSE], sample) : 0.0f);
        last[LAST_BLOOM] = bloom;
    }
    const int ssao = taSceneInt(rs[ETASRS_SSAO_ENABLE], 0);
    if (ssao != last[LAST_SSAO] || ssao) {
        float v[4] = {};
        if (ssao) {
            v[0] = at(rs[ETASRS_SSAO_DISTANCEREACH], sample);
            v[1] = at(rs[ETASRS_SSAO_MAXDEPTHDECLINE], sample);
            v[2] = at(rs[ETASRS_SSAO_DEPTHALIASINGEPSILON], sample);
            v[3] = at(rs[ETASRS_SSAO_OUTPUTMULTIPLIER], sample);
        }
        m_ops.setSSAO(ssao, v);
        last[LAST_SSAO] = ssao;
    }
    const int shadow = taSceneInt(rs[ETASRS_SHADOW_ENABLE], 0);
    if (shadow != last[LAST_SHADOW] || shadow) {
        m_ops.setShadowSettings(shadow, shadow ? at(rs[ETASRS_SHADOW_EPSILON], sample) : 0.0f);
        last[LAST_SHADOW] = shadow;
    }
    // Defaults are 1 for location and mode and 0 for the rest. These values are not read at the
    // sample, so they are sent only when one differs from the last call, with no "while on"
    // clause.
    const int aa[6] = {taSceneInt(rs[ETASRS_AA_JITTER], 0),   taSceneInt(rs[ETASRS_AA_LOCATION], 1),
                       taSceneInt(rs[ETASRS_AA_MODE], 1),     taSceneInt(rs[ETASRS_AA_BLENDING], 0),
                       taSceneInt(rs[ETASRS_AA_BLENDING_WEIGHT], 0), taSceneInt(rs[ETASRS_AA_VLIMIT_ENABLE], 0)};
    // The limit is key value 0 of its track, read once and not at the sample, so it stays constant
    // across the scene.
    const float limit = rs[ETASRS_AA_VLIMIT_VAL] ? TF_FP_Get(rs[ETASRS_AA_VLIMIT_VAL], 0) : 0.0f;
    // Exact float comparison: any change of the limit resends all the antialias settings.
    bool changed = limit != slot.lastAaLimit;
    for (int i = 0; i < 6; ++i)
        changed = changed || aa[i] != last[LAST_AA + i];
    if (changed) {
        m_ops.setAntialias(aa, limit);
        for (int i = 0; i < 6; ++i)
            last[LAST_AA + i] = aa[i];
        slot.lastAaLimit = limit;
    }
}

// The order matters. Render settings and the camera come first, and the camera pass yields the
// position that objects of an extra scene are placed against. Lights and emitters follow, then
// objects, then camera shaders. lastTime is recorded last.
int CTaSceneTable::animate(int id, int timeMs)
{
    STaSceneSlot* s = slot(id);
    if (!s) {
        taErrorCode(2, "Invalid Scene ID %d", id);
        return -1;
    }
    const STaSceneDesc& desc = *s->desc;
    // `sample` evaluates the tracks, while `frame` drives mesh frames and the frame ranges of
    // camera shaders.
    const float sample = taSceneSampleAt(desc, timeMs);
    const float frame = taSceneFrameAt(desc, timeMs);
    // The render effects of the scene's own renderer.
    if (!s->extra && s->rendererMade) {
        // Only effects that were actually made are updated, and never more than the description
        // lists.
        for (int k = 0; k < s->renderEffectsMade && k < int(desc.renderEffects.size()); ++k)
            m_ops.setRenderEffectParameters(s->bases.effect + k, taSceneEvaluateBlock(desc.renderEffects[size_t(k)], sample));
        m_ops.takeMessage();
    }
    if (!s->extra)
        animateRenderSettings(*s, sample);
    vector3df camera(0, 0, 0);
    animateCamera(*s, sample, camera);
    if (!s->extra) {
        // An extra scene brings no lighting of its own: it must not black out the ambient light.
        m_ops.colorAmbientLight(taSceneColour(at3(desc.ambient, sample)));
        animateLights(*s, sample);
    }
    animateEmitters(*s, sample);
    // A scene that starts again starts its particles afresh.
    if (timeMs <= 0 && timeMs != s->lastTime) {
        for (int k = 0; k < int(desc.emitterKeys.size()); ++k)
            if (m_emitters.exists(s->bases.emitter + k))
                m_emitters.reset(s->bases.emitter + k);
        m_emitters.takeMessage();
    }
    for (int k = 0; k < int(desc.objectKeys.size()); ++k)
        animateObjectAt(*s, k, sample, frame, camera);
    if (!s->extra)
        animateCameraShadersAt(*s, sample, frame);
    s->lastTime = timeMs;
    return 0;
}

// Updates one object only and leaves the camera alone. The object ID is turned into an index, so
// with base 100 and five objects, 104 works and 105 fails with code 3.
int CTaSceneTable::animateObject(int id, int timeMs, int objectId)
{
    STaSceneSlot* s = slot(id);
    if (!s) {
        taErrorCode(2, "Invalid Scene ID %d", id);
        return -1;
    }
    const int index = objectId - s->bases.object;
    if (index < 0 || index >= int(s->desc->objectKeys.size())) {
        taErrorCode(3, "Invalid Object ID %d", objectId);
        return -1;
    }
    const float sample = taSceneSampleAt(*s->desc, timeMs);
    // animateCamera does not run here, so the camera position for extra-scene placement comes from
    // taSceneCameraPosition.
    animateObjectAt(*s, index, sample, taSceneFrameAt(*s->desc, timeMs), taSceneCameraPosition(*s->desc, sample));
    return 0;
}

// Updates the render settings only; an extra scene has none of its own, so for it this does
// nothing but check the ID.
int CTaSceneTable::animateProcessing(int id, int timeMs)
{
    STaSceneSlot* s = slot(id);
    if (!s) {
        taErrorCode(2, "Invalid Scene ID %d", id);
        return -1;
    }
    if (!s->extra)
        animateRenderSettings(*s, taSceneSampleAt(*s->desc, timeMs));
    return 0;
}

int CTaSceneTable::animateCameraShaders(int id, int timeMs)
{
    STaSceneSlot* s = slot(id);
    if (!s) {
        taErrorCode(2, "Invalid Scene ID %d", id);
        return -1;
    }
    if (!s->extra)
        animateCameraShadersAt(*s, taSceneSampleAt(*s->desc, timeMs), taSceneFrameAt(*s->desc, timeMs));
    return 0;
}

// Effects that do not exist are skipped. With useFrame set, a shader shows when start <=
// int(frame) < end: with start 10 and end 20, frame 19.9 shows it and frame 20 hides it.
void CTaSceneTable::animateCameraShadersAt(STaSceneSlot& slot, float sample, float frame)
{
    const STaSceneDesc& desc = *slot.desc;
    for (int k = 0; k < int(desc.cameraShaders.size()); ++k) {
        const STaSceneCameraShaderKeys& shader = desc.cameraShaders[size_t(k)];
        const int id = slot.bases.cameraShader + k;
        if (!m_ops.cameraEffectExists(id))
            continue;
        bool visible = true;
        if (taSceneInt(shader.useFrame, 0) != 0) {
            const int f = int(frame);
            visible = int(at(shader.startFrame, sample)) <= f && f < int(at(shader.endFrame, sample));
        }
        // Showing and hiding happen only on a change, tracked in cameraShaderShown, while
        // parameters are pushed on every frame the shader is visible.
        if (visible != slot.cameraShaderShown[k]) {
            if (visible)
                m_ops.showCameraEffect(id);
            else
                m_ops.hideCameraEffect(id);
            slot.cameraShaderShown[k] = visible;
        }
        if (visible)
            m_ops.setCameraEffectParameters(id, taSceneEvaluateBlock(shader.effect, sample), false);
    }
    m_ops.takeMessage();
}

// --- Cube maps ---------------------------------------------------------------------------------------

void CTaSceneTable::renderCubeMap(STaSceneSlot& slot, int index, int timeMs)
{
    // A non-empty showList hides every object and then shows only those listed. The hideList then
    // hides its objects in either case. List entries are indices offset by bases.object.
    const STaSceneDesc& desc = *slot.desc;
    const STaSceneCubeMapKeys& cube = desc.cubeMaps[size_t(index)];
    const float sample = taSceneSampleAt(desc, timeMs);
    const vector3df position = at3(cube.position, sample) + at3(cube.cameraOffset, sample);
    const int objects = int(desc.objectKeys.size());
    if (!cube.showList.empty()) {
        for (int k = 0; k < objects; ++k)
            if (m_ops.objectExists(slot.bases.object + k))
                m_ops.hideObject(slot.bases.object + k);
        for (int k : cube.showList)
            if (m_ops.objectExists(slot.bases.object + k))
                m_ops.showObject(slot.bases.object + k);
    }
    for (int k : cube.hideList)
        if (m_ops.objectExists(slot.bases.object + k))
            m_ops.hideObject(slot.bases.object + k);
    std::vector<int> switchedOff;
    for (int k = 0; !slot.extra && k < int(desc.lightKeys.size()); ++k) {
        const STaSceneLightKeys& light = desc.lightKeys[size_t(k)];
        const int id = slot.bases.light + k;
        if (!(taSceneInt(light.flags, 0) & 0x20) || !m_ops.lightExists(id))
            continue;
        // showVolumetric 0 hides every volumetric light, and 1 hides only those whose type reads 1
        // (the default when the track is missing). Any other value keeps them all visible.
        const bool off = cube.showVolumetric == 0 || (cube.showVolumetric == 1 && taSceneInt(light.type, 1) == 1);
        if (off) {
            m_ops.setLightVolumetricVisible(id, false);
            switchedOff.push_back(id);
        }
        if (cube.clampVolumetric != 0)
            m_ops.setLightVolumetricClamp(id, true, cube.clampVolumetricMax);
    }
    m_ops.takeMessage();
    // A failed render is reported but does not stop the restore below.
    if (m_ops.renderCubeMap(slot.bases.cubeMap + index, position) != 0)
        report(slot, ETALOG_ERROR, "Failed to render cube map");
    // Afterwards every existing scene object is shown, whatever its visibility was before the
    // render.
    for (int k = 0; k < objects; ++k)
        if (m_ops.objectExists(slot.bases.object + k))
            m_ops.showObject(slot.bases.object + k);
    for (int id : switchedOff)
        m_ops.setLightVolumetricVisible(id, true);
    // Clamping is undone with the limit 1000000 on the same volumetric lights it was applied to.
    if (cube.clampVolumetric != 0)
        for (int k = 0; !slot.extra && k < int(desc.lightKeys.size()); ++k)
            if ((taSceneInt(desc.lightKeys[size_t(k)].flags, 0) & 0x20) && m_ops.lightExists(slot.bases.light + k))
                m_ops.setLightVolumetricClamp(slot.bases.light + k, false, 1000000.0f);
}

// Re-renders only maps of renderType 1, at the given time. An unknown scene ID does nothing and
// sets no error.
void CTaSceneTable::updateCubeMaps(int id, int timeMs)
{
    STaSceneSlot* s = slot(id);
    for (int i = 0; s && i < int(s->desc->cubeMaps.size()); ++i)
        if (s->desc->cubeMaps[size_t(i)].renderType == 1)
            renderCubeMap(*s, i, timeMs);
}

// Clears every map, then renders each one with the scene animated to that map's render time. At
// the end the scene is put back at the time it had on entry.
void CTaSceneTable::renderCubeMaps(int id, bool all)
{
    STaSceneSlot* s = slot(id);
    if (!s || s->desc->cubeMaps.empty())
        return;
    const STaSceneDesc& desc = *s->desc;
    const int entryTime = s->lastTime;
    for (int i = 0; i < int(desc.cubeMaps.size()); ++i)
        m_ops.clearCubeMap(s->bases.cubeMap + i);
    // Particles are not reflected: they would freeze into the maps.
    setEmittersVisible(*s, false);
    // Render times count from the scene start: frameStart 30 at 30 fps gives a 1 s start, so
    // renderTime 2.5 becomes 1500 ms.
    const float start = desc.framesPerSecond > 0 ? float(desc.frameStart) / desc.framesPerSecond : 0.0f;
    int previous = INT_MIN;
    // The second pass sees the reflections the first one rendered.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < int(desc.cubeMaps.size()); ++i) {
            const float ms = (desc.cubeMaps[size_t(i)].renderTime - start) * 1000.0f;
            // A time outside the int range falls back to 0.
            const int t = ms > -2147483648.0f && ms < 2147483647.0f ? int(ms) : 0;
            // Without `all`, a map the ops report as already rendered is skipped.
            if (!all && m_ops.cubeMapRendered(s->bases.cubeMap + i))
                continue;
            // Consecutive maps with the same time animate the scene only once.
            if (t != previous)
                animate(id, t);
            previous = t;
            renderCubeMap(*s, i, t);
        }
    // Back as the scene has them: a hidden scene (a live update of one) keeps its emitters hidden.
    if (s->shown)
        setEmittersVisible(*s, true);
    // The animate calls above moved lastTime, so this call restores the entry time's state.
    animate(id, entryTime);
}
