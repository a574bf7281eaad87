// The command renderer's frame.
#include "render/TaRendererCmds.h"

#include "core/TaLog.h"
#include "effects/TaEffectDef.h"
#include "render/TaPostAntialias.h"
#include "render/TaRenderLightBuffer.h"
#include "render/TaRenderServices.h"
#include "render/TaRendererCtxAdv.h"
#include "render/TaRendererLpp.h"
#include "render/TaRendererManager.h"

#include <cstdio>

using namespace irr;

CTaRendererCmds::CTaRendererCmds(IrrlichtDevice* device, CTaRendererCtxAdv* context, CTaRenderServices* services,
                                 ITaVideoDriverExt* driverExt)
    : m_device(device), m_context(context), m_services(services), m_driverExt(driverExt)
{
    if (m_context)
        m_context->grab();
}

CTaRendererCmds::~CTaRendererCmds()
{
    m_commands.clear();
    if (m_context)
        m_context->drop();
}

STaFrameOptions* CTaRendererCmds::getFrameOptions()
{
    return m_context ? m_context->getFrameOptions() : nullptr;
}

STaRenderSettings* CTaRendererCmds::getRenderSettings()
{
    return m_context ? m_context->getRenderSettings() : nullptr;
}

CTaPostChain* CTaRendererCmds::getPostChain()
{
    return m_context ? m_context->postChain() : nullptr;
}

bool CTaRendererCmds::init(const STaRenderCommandList& list)
{
    if (m_initialised)
        return false;
    static const char* const names[kTargets] = {"DepthRTT",      "NormalRTT",     "LightRTT",         "HalfScreen[0]",
                                                "HalfScreen[1]", "HalfScreen[2]", "QuarterScreen[0]", "QuarterScreen[1]"};
    video::IVideoDriver* driver = m_device->getVideoDriver();
    for (int i = 0; i < kTargets; ++i) {
        m_targets[i] = driver->findTexture(names[i]);
        if (!m_targets[i]) {
            taPrint(ETALOG_ERROR, "CTaRendererCmds failed to find render targets");
            return false;
        }
    }
    m_opaqueFile = list.opaqueFile;
    m_transparentFile = list.transparentFile;
    if (!initCommands(list))
        return false;
    m_initialised = true;
    return true;
}

bool CTaRendererCmds::initCommands(const STaRenderCommandList& list)
{
    STaRenderCmdCreateCtx ctx;
    ctx.driver = m_device->getVideoDriver();
    ctx.driverExt = m_driverExt;
    ctx.context = m_context;
    ctx.flipFlops = &m_flipFlops;
    for (const STaRenderCommand& command : list.commands) {
        if (command.type == "Create Texture")
            continue;
        std::unique_ptr<CTaRenderCmd> object(taCreateRenderCmd(command.type));
        if (!object) {
            taPrint(ETALOG_ERROR, "CTaRendererCmds command '%s' is not supported", command.type.c_str());
            return false;
        }
        if (!object->parse(ctx, command))
            return false;
        m_commands.push_back(std::move(object));
    }
    // History buffers: a pair one of whose textures a Create Texture command made with DoNotReset
    // keeps its buffer from frame to frame.
    for (const STaRenderCommand& command : list.commands) {
        if (command.type != "Create Texture" || command.getInt("DoNotReset", 0) != 1)
            continue;
        const std::string name = command.getString("Name", "");
        for (STaFlipFlop& pair : m_flipFlops)
            for (video::ITexture* texture : pair.textures)
                if (texture && name == texture->getName().getPath().c_str())
                    pair.doNotReset = true;
    }
    return true;
}

bool CTaRendererCmds::getMaterialEffect(char* effectFile, int effectFileSize, STaFxMacro* macros, int* macroCount,
                                        video::E_MATERIAL_TYPE materialType)
{
    if (!macroCount || *macroCount < 2 || !macros) {
        taPrint(ETALOG_ERROR, "CTaRendererCmds::getMaterialEffect not enough space for macros");
        return false;
    }
    video::IMaterialRenderer* renderer = m_device->getVideoDriver()->getMaterialRenderer(materialType);
    const bool transparent = renderer && renderer->isTransparent();
    if (effectFile && effectFileSize > 0)
        snprintf(effectFile, size_t(effectFileSize), "%s", (transparent ? m_transparentFile : m_opaqueFile).c_str());
    macros[0].name = "USE_OUTDEPTH";
    macros[0].value = "";
    macros[1].name = nullptr;
    macros[1].value = nullptr;
    *macroCount = 1;
    return true;
}

void CTaRendererCmds::drawThumbnail(video::ITexture* texture, int x, int y, int w, int h)
{
    if (!texture)
        return;
    const core::dimension2du size = texture->getOriginalSize();
    m_device->getVideoDriver()->draw2DImage(texture, core::rect<s32>(x, y, x + w, y + h),
                                            core::rect<s32>(0, 0, s32(size.Width), s32(size.Height)));
}

void CTaRendererCmds::drawDebugBuffers()
{
    if (!m_initialised)
        return;
    drawThumbnail(m_targets[kNormal], 0, 0, 160, 120);
    drawThumbnail(m_targets[kDepth], 180, 0, 160, 120);
    drawThumbnail(m_targets[kLight], 360, 0, 160, 120);
    if (m_context && CTaRendererCtxAdv::kShadowMaps > 1)
        drawThumbnail(m_context->getShadowMaps()[1].texture, 540, 0, 160, 120);
    drawThumbnail(m_targets[kHalf1], 0, 140, 160, 120);
    drawThumbnail(m_targets[kQuarter0], 0, 270, 160, 120);
    drawThumbnail(m_targets[kQuarter1], 0, 400, 160, 120);
}

bool CTaRendererCmds::render(video::ITexture* target)
{
    if (!m_initialised || !m_context || !m_services)
        return false;
    video::IVideoDriver* driver = m_device->getVideoDriver();
    scene::ISceneManager* scene = m_device->getSceneManager();
    m_context->updateFrame();
    const STaRenderSettings& settings = *m_context->getRenderSettings();
    const STaFrameOptions& options = *m_context->getFrameOptions();
    if (m_context->lightBuffer()) {
        m_context->lightBuffer()->setEpsilonOverride(settings.shadowEpsilonOverride, settings.shadowEpsilon);
        m_context->lightBuffer()->setDebug(options.showDebugBuffers);
    }

    // The animators and transforms, the camera and the light block, as the built-in frame has them.
    scene->getRootSceneNode()->OnAnimate(m_device->getTimer()->getTime());
    scene::ICameraSceneNode* camera = scene->getActiveCamera();
    if (camera) {
        camera->OnRegisterSceneNode();
        camera->render();
    }
    taFillLightBlock(scene);
    m_services->getLightList(m_lists[ETARNL_LIGHTS]);
    m_services->getSolidList(m_lists[ETARNL_SOLID]);
    m_services->getTransparentList(m_lists[ETARNL_TRANSPARENT]);
    m_services->getTransparentEffectList(m_lists[ETARNL_TRANSPARENT_EFFECT]);
    m_services->collectVisibleNodes(m_lists[ETARNL_VISIBLE]);
    m_services->filterShadowCasters(m_lists[ETARNL_SHADOW_CASTERS], m_lists[ETARNL_VISIBLE]);

    STaRenderCmdExecCtx ctx;
    ctx.driver = driver;
    ctx.driverExt = m_driverExt;
    ctx.scene = scene;
    ctx.sceneTimeMs = m_device->getTimer()->getTime();
    ctx.context = m_context;
    ctx.services = m_services;
    ctx.finalTarget = target;
    ctx.flipFlops = &m_flipFlops;
    ctx.cameraCut = !target && m_lastFrame && camera && m_lastFrame->isCameraCut(camera->getViewMatrix(), 1, 20);
    for (int i = 0; i < ETARNL_COUNT; ++i)
        ctx.lists[i] = &m_lists[i];

    const core::matrix4 projection = driver->getTransform(video::ETS_PROJECTION);
    CTaPostAntialias* antialias = m_context->getAntialiasHistory();
    if (!target && antialias && antialias->jitter != 0) {
        const core::dimension2du size = m_targets[kDepth]->getSize();
        driver->setTransform(video::ETS_PROJECTION, CTaPostAntialias::jitterMatrix(antialias->jitter,
                                                                                   CTaRendererLpp::advanceJitterFrame(),
                                                                                   size.Width, size.Height) *
                                                        projection);
    }
    m_context->releaseShadowMaps();
    for (STaFlipFlop& pair : m_flipFlops)
        if (!pair.doNotReset)
            pair.current = 0;

    for (const auto& command : m_commands)
        command->execute(ctx);

    if (m_driverExt)
        m_driverExt->setCubeFaceRenderTarget(nullptr, 0);
    if (!target)
        driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
    if (options.showDebugBuffers && !target)
        drawDebugBuffers();
    driver->setTransform(video::ETS_PROJECTION, projection);
    return true;
}
