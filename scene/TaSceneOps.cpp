// The engine's implementation of the operations scenes call.
#include "scene/TaSceneOps.h"

#include "core/TaLog.h"
#include "effects/TaEffectParams.h"
#include "engine/TaCamera.h"
#include "engine/TaCameraEffects.h"
#include "engine/TaEffects.h"
#include "engine/TaEngine.h"
#include "engine/TaRenderers.h"
#include "render/TaCubeMap.h"
#include "scene/TaCubeMaps.h"
#include "scene/TaObjects.h"
#include "scene/TaSurfaces.h"

namespace {

// Forwards each operation to the engine's ID-based calls. Results go through keep so that a
// failure's text moves into m_message and is cleared from the engine's last error. The exists,
// delete and camera calls skip keep, so they never record a message.
class CTaSceneEngineOps final : public ITaSceneOps
{
public:
    std::string takeMessage() override
    {
        std::string message;
        // Swapping leaves m_message empty. This matters because taSceneKeepMessage writes "failed"
        // only into an empty message, so an untaken message would hide later generic failures.
        message.swap(m_message);
        return message;
    }

    bool objectExists(int id) override { return ObjectExist(id); }
    // Returns the engine's status as well as keeping its message, so a caller can check the status
    // and then take the text.
    int loadObject(int id, const char* file) override { return keep(LoadObject(file, id)); }
    int loadPointCloud(int id, const char* file, int points) override
    {
        return keep(taLoadPointCloudObject(file, id, points));
    }
    int cloneObject(int id, int source) override { return keep(CloneObject(id, source)); }
    int instanceObject(int id, int source) override { return keep(InstanceObject(id, source)); }
    void deleteObject(int id) override { DeleteObject(id); }
    void showObject(int id) override { keep(ShowObject(id)); }
    void hideObject(int id) override { keep(HideObject(id)); }
    void lockObjectOn(int id) override { keep(LockObjectOn(id)); }
    void setObjectShadowCaster(int id, bool on) override { keep(taSetObjectShadowCaster(id, on)); }
    void setObjectSelectionMask(int id, unsigned mask) override { keep(taSetObjectSelectionMask(id, mask)); }
    void setObjectVertexTexture(int id, const char* name, unsigned options) override
    {
        keep(taObjectVertexTexture(id, name, options));
    }
    void setObjectCubeMap(int id, int cubeMap, bool box, const vec3& boxPosition, const vec3& boxScale) override
    {
        ITaCubeMap* cube = taGetCubeMap(cubeMap);
        // An unknown cube-map ID is recorded as a failure (-1) and the object is left untouched.
        // The object call is kept only when the lookup succeeded.
        if (keep(cube ? 0 : -1) == 0)
            keep(taSetObjectCubeMap(id, cube, box, boxPosition, boxScale));
    }
    void setSurfaces(int id, const std::vector<STaSurfaceRecord>& records, bool recreateShaders) override
    {
        // The vector is passed as a count and a pointer. An empty vector gives a count of 0.
        keep(SetSurfaces(id, int(records.size()), records.data(), recreateShaders));
    }
    void updateObjectFromSurfaces(int id) override { keep(UpdateObjectFromSurfaces(id)); }
    void positionObject(int id, const vec3& p) override { keep(PositionObject(id, p.X, p.Y, p.Z)); }
    void rotateObject(int id, const vec3& r) override { keep(RotateObject(id, r.X, r.Y, r.Z)); }
    void scaleObject(int id, const vec3& s) override { keep(ScaleObject(id, s.X, s.Y, s.Z)); }
    int totalObjectFrames(int id) override
    {
        const int frames = TotalObjectFrames(id);
        // The frame count is not a status, so keep(0) only moves any last error into the message.
        // For example, 30 frames never produces "failed".
        keep(0);
        return frames;
    }
    void setObjectFrame(int id, float frame) override { keep(SetObjectFrame(id, frame)); }
    int objectMorphCount(int id) override
    {
        const int count = GetObjectMorphCount(id);
        // Same as totalObjectFrames: the morph count is returned as is, and only a real last error
        // is recorded.
        keep(0);
        return count;
    }
    void setObjectMorph(int id, int count, const int* targets, const float* weights) override
    {
        keep(SetObjectMorph(id, count, targets, weights));
    }

    int makeLight(int id) override { return keep(MakeLight(id)); }
    bool lightExists(int id) override { return LightExist(id); }
    void deleteLight(int id) override { DeleteLight(id); }
    void showLight(int id) override { keep(ShowLight(id)); }
    void hideLight(int id) override { keep(HideLight(id)); }
    void setDirectionalLight(int id) override { keep(SetDirectionalLight(id, 0, 0, 1)); }
    void setPointLight(int id) override { keep(SetPointLight(id, 0, 0, 1)); }
    void setSpotLight(int id, float inner, float outer) override { keep(SetSpotLight(id, inner, outer)); }
    void setLightRange(int id, float range) override { keep(SetLightRange(id, range)); }
    void colorLight(int id, irr::u32 rgb) override { keep(ColorLight(id, rgb)); }
    void setLightRawColor(int id, const vec3& c) override { keep(SetLightRawColor(id, c.X, c.Y, c.Z)); }
    void setLightIntensity(int id, float intensity) override { keep(SetLightIntensity(id, intensity)); }
    void setLightShadow(int id, bool on) override { keep(SetLightShadow(id, on)); }
    void colorLightShadow(int id, irr::u32 rgb) override { keep(ColorLightShadow(id, rgb)); }
    void setShadowMapSize(int id, int size) override { keep(SetShadowMapSize(id, size)); }
    void setShadowMapFuzz(int id, float fuzz) override { keep(SetShadowMapFuzz(id, fuzz)); }
    void setLightProjectionImage(int id, const char* file) override { keep(taSetLightProjectionImage(id, file)); }
    void setLightVolumetric(int id, bool on, bool colourOn, const vec3& colour, int mode) override
    {
        keep(taSetLightVolumetric(id, on, colourOn, colour, mode));
    }
    void setLightVolumetricShape(int id, float density, float base) override
    {
        keep(taSetLightVolumetricShape(id, density, base));
    }
    void setLightVolumetricVisible(int id, bool on) override { keep(taSetLightVolumetricVisible(id, on)); }
    void setLightVolumetricClamp(int id, bool on, float value) override
    {
        keep(taSetLightVolumetricClamp(id, on, value));
    }
    void positionLight(int id, const vec3& p) override { keep(PositionLight(id, p.X, p.Y, p.Z)); }
    void rotateLight(int id, const vec3& r) override { keep(RotateLight(id, r.X, r.Y, r.Z)); }

    int createCubeMap(int id, int faceSize, bool latLong) override
    {
        // A face size of zero or less is refused before the unsigned cast, where -1 would become
        // 4294967295. The refusal is recorded as "failed" unless a message is already pending.
        return keep(faceSize > 0 ? taCreateCubeMap(id, irr::u32(faceSize), latLong) : -1);
    }
    void deleteCubeMap(int id) override { taDeleteCubeMap(id); }
    void clearCubeMap(int id) override { keep(taClearCubeMap(id)); }
    bool cubeMapRendered(int id) override { return taCubeMapRendered(id); }
    int renderCubeMap(int id, const vec3& position) override { return keep(taRenderCubeMap(id, position)); }

    // The camera and scene-look calls do not use keep, so any error they raise stays as the
    // engine's last error.
    void setCameraFOV(float degrees) override { SetCameraFOV(degrees); }
    void setCameraDOF(int on, float focalDistance, float fStop) override { SetCameraDOF(on, focalDistance, fStop); }
    void setCameraAdvancedDOF(int on, float minimum, float maximum, float focused, float radiusScale) override
    {
        SetCameraAdvancedDOF(on, minimum, maximum, focused, radiusScale);
    }
    void setCameraStereo(int on, float separation, int mode, float focus) override
    {
        SetCameraStereo(on, separation, mode, focus);
    }
    void positionCamera(const vec3& p) override { PositionCamera(p.X, p.Y, p.Z); }
    void rotateCamera(const vec3& r) override { RotateCamera(r.X, r.Y, r.Z); }
    void setCameraRange(float nearPlane, float farPlane) override { SetCameraRange(nearPlane, farPlane); }
    void colorAmbientLight(irr::u32 rgb) override { ColorAmbientLight(rgb); }
    void colorBackdrop(irr::u32 rgb) override { ColorBackdrop(rgb); }
    // Render settings are written straight into the engine's state and take effect when the
    // renderer next reads them. No status is kept.
    void setDisplayColourSpace(int space) override { taEngine().renderSettings.displayColourSpace = space; }

    void setGlow(int on, float intensity, float radius) override
    {
        STaRenderSettings& r = taEngine().renderSettings;
        // Any nonzero `on` enables the glow.
        r.glowEnabled = on != 0;
        r.glowIntensity = intensity;
        r.glowRadius = radius;
    }
    void setStreaks(int on, const float* values) override
    {
        STaRenderSettings& r = taEngine().renderSettings;
        r.glowStreaks = on != 0;
        // The streak values are read only when `on` is nonzero, so `values` may be null when
        // switching off. When on, it must hold 11 floats.
        if (on)
            for (int i = 0; i < 11; ++i)
                r.streaks[i] = values[i];
    }
    void setBloom(int on, float specularMinimum, float compose) override
    {
        STaRenderSettings& r = taEngine().renderSettings;
        r.bloomEnabled = on != 0;
        // Switching bloom off keeps the previous minimum and compose values for the next time it
        // is switched on.
        if (on) {
            r.bloomSpecularMin = specularMinimum;
            r.bloomCompose = compose;
        }
    }
    void setSSAO(int on, const float* values) override
    {
        STaRenderSettings& r = taEngine().renderSettings;
        r.ssaoEnabled = on != 0;
        // When on, `values` must hold 4 floats. When off, they are not read and the earlier values
        // stay.
        if (on)
            for (int i = 0; i < 4; ++i)
                r.ssao[i] = values[i];
    }
    void setShadowSettings(int on, float epsilon) override
    {
        STaRenderSettings& r = taEngine().renderSettings;
        r.shadowEpsilonOverride = on != 0;
        // Switching the override off keeps the last epsilon stored.
        if (on)
            r.shadowEpsilon = epsilon;
    }
    void setAntialias(const int* v, float limit) override
    {
        STaRenderSettings& r = taEngine().renderSettings;
        // `v` must hold six ints, indexes 0 to 5. The last one becomes a bool flag, and `limit` is
        // stored whether the flag is set or not.
        r.antialiasJitter = v[0];
        r.antialiasLocation = v[1];
        r.antialiasMode = v[2];
        r.antialiasBlending = v[3];
        r.antialiasBlendingWeight = v[4];
        r.antialiasVelocityLimit = v[5] != 0;
        r.antialiasVelocityLimitValue = limit;
    }

    bool cameraEffectExists(int id) override { return CameraEffectExist(id); }
    int makeCameraEffect(int id, const STaEffectParamBlock& block) override
    {
        return keep(taMakeCameraEffect(id, block.fileName.c_str(), block.compileFlags.c_str()));
    }
    void setCameraEffectParameters(int id, const STaEffectParamBlock& block, bool textures) override
    {
        // A failure is turned into keep(-1) so it leaves a message. Success does not call keep, so
        // a last error set along the way stays with the engine.
        if (!taApplyCameraEffectParameters(id, block, textures))
            keep(-1);
    }
    void showCameraEffect(int id) override { keep(ShowCameraEffect(id)); }
    void hideCameraEffect(int id) override { keep(HideCameraEffect(id)); }
    void deleteCameraEffect(int id) override { DeleteCameraEffect(id); }

    bool createCommandTextures(const STaRenderCommandList& list) override { return taCreateCommandTextures(list); }
    int makeRenderEffect(int id, const STaEffectParamBlock& block) override { return keep(taMakeRenderEffect(id, block)); }
    void setRenderEffectParameters(int id, const STaEffectParamBlock& block) override
    {
        // Values only, without textures. Failures are recorded the same way as for camera effects.
        if (!taApplyRenderEffectParameters(id, block, false))
            keep(-1);
    }
    void deleteRenderEffect(int id) override { DeleteEffect(id); }
    int createSceneRenderer(int id, int effectBase, const STaRenderCommandList& list) override
    {
        return keep(taCreateSceneRenderer(id, effectBase, list));
    }
    void useRenderer(int id) override { keep(taUseRenderer(id)); }
    void deleteRenderer(int id) override { taDeleteRenderer(id); }
    // nullptr selects the engine's default renderer.
    void useDefaultRenderer() override { taSetCurrentRenderer(nullptr); }
    void renderOffscreenFrame() override
    {
        STaEngineContext& engine = taEngine();
        // Returns without rendering or leaving a message when the engine has not started, has no
        // driver, or the driver cannot render to a texture.
        if (!engine.started || !engine.videoDriver ||
            !engine.videoDriver->queryFeature(irr::video::EVDF_RENDER_TO_TARGET))
            return;
        irr::video::ITexture* target =
            engine.videoDriver->addRenderTargetTexture(engine.videoDriver->getScreenSize(), "TaScenePrepareFrame");
        if (!target)
            return;
        taRenderToTarget(target);
        // The target is removed right after use, so each call creates and frees its own texture.
        engine.videoDriver->removeTexture(target);
    }

private:
    // Every kept result passes through the shared helper with this object's pending message.
    int keep(int result) { return taSceneKeepMessage(m_message, result); }

    // The pending failure message, held until takeMessage moves it out.
    std::string m_message;
};

} // namespace

int taSceneKeepMessage(std::string& message, int result)
{
    int code = 0;
    // An engine error always wins, even over an earlier pending message. It is cleared so the
    // script's last error does not see it.
    if (const char* text = taGetLastError(&code)) {
        message = text;
        taClearLastError();
    } else if (result != 0 && message.empty()) {
        message = "failed";
    }
    return result;
}

ITaSceneOps& taSceneEngineOps()
{
    // A function-local static is built on the first call and shared by every caller afterward.
    static CTaSceneEngineOps ops;
    return ops;
}
