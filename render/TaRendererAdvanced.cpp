// What the renderers on the advanced context share.
#include "render/TaRendererAdvanced.h"

#include "core/TaLog.h"
#include "effects/TaEffectDef.h"
#include "render/TaRenderLightBuffer.h"
#include "render/TaRenderServices.h"
#include "render/TaRendererCtxAdv.h"

#include <cstdio>

using namespace irr;

CTaRendererAdvanced::CTaRendererAdvanced(IrrlichtDevice* device, CTaRendererCtxAdv* context,
                                         CTaRenderServices* services, const char* name)
    : m_device(device), m_context(context), m_services(services), m_name(name)
{
    // The renderer holds its own reference to the context from construction on, and the destructor
    // drops it, so the shared context outlives every renderer built on it.
    if (m_context)
        m_context->grab();
}

CTaRendererAdvanced::~CTaRendererAdvanced()
{
    if (m_context)
        m_context->drop();
}

bool CTaRendererAdvanced::getMaterialEffect(char* effectFile, int effectFileSize, STaFxMacro* macros,
                                            int* macroCount, video::E_MATERIAL_TYPE materialType)
{
    // `*macroCount` comes in as the room in `macros` and goes out as the number filled. Two slots
    // are needed because one macro is written plus a null entry that ends the list.
    if (!macroCount || *macroCount < 2 || !macros) {
        taPrint(ETALOG_ERROR, "%s::getMaterialEffect not enough space for macros", m_name);
        return false;
    }
    video::IMaterialRenderer* renderer = m_device->getVideoDriver()->getMaterialRenderer(materialType);
    // A material type without a renderer counts as opaque, so it gets the opaque effect file.
    const bool transparent = renderer && renderer->isTransparent();
    // The file name is cut to `effectFileSize - 1` characters, and it is not written at all when
    // no buffer is given.
    if (effectFile && effectFileSize > 0)
        snprintf(effectFile, size_t(effectFileSize), "%s", (transparent ? m_transparentFile : m_opaqueFile).c_str());
    macros[0].name = "USE_OUTDEPTH";
    macros[0].value = "";
    macros[1].name = nullptr;
    macros[1].value = nullptr;
    *macroCount = 1;
    return true;
}

STaFrameOptions* CTaRendererAdvanced::getFrameOptions()
{
    return m_context ? m_context->getFrameOptions() : nullptr;
}

STaRenderSettings* CTaRendererAdvanced::getRenderSettings()
{
    return m_context ? m_context->getRenderSettings() : nullptr;
}

CTaPostChain* CTaRendererAdvanced::getPostChain()
{
    return m_context ? m_context->postChain() : nullptr;
}

scene::ICameraSceneNode* CTaRendererAdvanced::prepareFrame()
{
    // The context is updated before its settings are read, so the light buffer gets this frame's
    // shadow epsilon and debug flag.
    m_context->updateFrame();
    const STaRenderSettings& settings = *m_context->getRenderSettings();
    if (CTaRenderLightBuffer* lights = m_context->lightBuffer()) {
        lights->setEpsilonOverride(settings.shadowEpsilonOverride, settings.shadowEpsilon);
        lights->setDebug(m_context->getFrameOptions()->showDebugBuffers);
    }
    scene::ISceneManager* scene = m_device->getSceneManager();
    // Animators run from the root with the timer's time before the camera is rendered. This way
    // the view it sets comes from its animated position.
    scene->getRootSceneNode()->OnAnimate(m_device->getTimer()->getTime());
    scene::ICameraSceneNode* camera = scene->getActiveCamera();
    if (camera) {
        camera->OnRegisterSceneNode();
        // Rendering the camera sets the driver's view and projection, which the later passes and
        // the light block rely on. The result is null when the scene has no active camera.
        camera->render();
    }
    taFillLightBlock(scene);
    return camera;
}

bool CTaRendererAdvanced::findTargets(const char* const* names, int count, video::ITexture** targets)
{
    video::IVideoDriver* driver = m_device->getVideoDriver();
    // The loop stops at the first name not found. Earlier slots keep their textures and later ones
    // are not written.
    for (int i = 0; i < count; ++i) {
        targets[i] = driver->findTexture(names[i]);
        if (!targets[i]) {
            taPrint(ETALOG_ERROR, "%s failed to find render targets", m_name);
            return false;
        }
    }
    return true;
}

void CTaRendererAdvanced::drawThumbnail(video::ITexture* texture, int x, int y, int w, int h)
{
    if (!texture)
        return;
    const core::dimension2du size = texture->getOriginalSize();
    // The whole texture is scaled into the `w` by `h` rectangle at (x, y).
    m_device->getVideoDriver()->draw2DImage(texture, core::rect<s32>(x, y, x + w, y + h),
                                            core::rect<s32>(0, 0, s32(size.Width), s32(size.Height)));
}

void CTaRendererAdvanced::drawDebugBuffers()
{
    if (!m_initialised)
        return;
    video::IVideoDriver* driver = m_device->getVideoDriver();
    // Thumbnails are 160 by 120, with a 180-pixel step along the top row and steps of 140 and 130
    // down the left column.
    drawThumbnail(driver->findTexture("NormalRTT"), 0, 0, 160, 120);
    drawThumbnail(driver->findTexture("DepthRTT"), 180, 0, 160, 120);
    drawThumbnail(driver->findTexture("LightRTT"), 360, 0, 160, 120);
    // The second shadow map is shown only when the context keeps more than one.
    if (m_context && CTaRendererCtxAdv::kShadowMaps > 1)
        drawThumbnail(m_context->getShadowMaps()[1].texture, 540, 0, 160, 120);
    drawThumbnail(driver->findTexture("HalfScreen[1]"), 0, 140, 160, 120);
    drawThumbnail(driver->findTexture("QuarterScreen[0]"), 0, 270, 160, 120);
    drawThumbnail(driver->findTexture("QuarterScreen[1]"), 0, 400, 160, 120);
}
