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
    : CTaRendererAdvanced(device, context, services, "CTaRendererCmds"), m_driverExt(driverExt)
{
}

CTaRendererCmds::~CTaRendererCmds()
{
    // The commands go before the base lets go of the context they were made on.
    m_commands.clear();
}

// Targets are looked up before anything else is stored. A missing target therefore leaves the
// renderer uninitialised with no commands made, and m_initialised is only set once every command
// has parsed.
bool CTaRendererCmds::init(const STaRenderCommandList& list)
{
    if (m_initialised)
        return false;
    // The order must match the enum. kDepth is index 0 here, unlike in the light pre-pass
    // renderer's table, so m_targets[kDepth] is DepthRTT.
    static const char* const names[kTargets] = {"DepthRTT",      "NormalRTT",     "LightRTT",         "HalfScreen[0]",
                                                "HalfScreen[1]", "HalfScreen[2]", "QuarterScreen[0]", "QuarterScreen[1]"};
    if (!findTargets(names, kTargets, m_targets))
        return false;
    m_opaqueFile = list.opaqueFile;
    m_transparentFile = list.transparentFile;
    if (!initCommands(list))
        return false;
    m_initialised = true;
    return true;
}

bool CTaRendererCmds::initCommands(const STaRenderCommandList& list)
{
    // The creation context hands each command the driver, the extension, the advanced context and
    // the flip-flop table it may add pairs to while parsing.
    STaRenderCmdCreateCtx ctx;
    ctx.driver = m_device->getVideoDriver();
    ctx.driverExt = m_driverExt;
    ctx.context = m_context;
    ctx.flipFlops = &m_flipFlops;
    for (const STaRenderCommand& command : list.commands) {
        // Texture creation is not a frame step here: CTaRendererManager::createCommandTextures
        // runs these commands against the driver instead.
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
        // Example: a Create Texture command with Name "History" and DoNotReset 1 marks every pair
        // holding a texture whose path is "History". render then leaves that pair's current index
        // alone, so it keeps alternating across frames instead of restarting at 0.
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

bool CTaRendererCmds::render(video::ITexture* target)
{
    if (!m_initialised || !m_context || !m_services)
        return false;
    video::IVideoDriver* driver = m_device->getVideoDriver();
    scene::ISceneManager* scene = m_device->getSceneManager();
    scene::ICameraSceneNode* camera = prepareFrame();
    // The lists and the execution context below are shared by every command, so they are filled
    // once here, before any command runs.
    const STaFrameOptions& options = *m_context->getFrameOptions();
    m_services->getLightList(m_lists[ETARNL_LIGHTS]);
    m_services->getSolidList(m_lists[ETARNL_SOLID]);
    m_services->getTransparentList(m_lists[ETARNL_TRANSPARENT]);
    m_services->getTransparentEffectList(m_lists[ETARNL_TRANSPARENT_EFFECT]);
    m_services->collectVisibleNodes(m_lists[ETARNL_VISIBLE]);
    // The shadow-caster list is the visible list filtered, so it is collected after the visible
    // list.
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
    // A camera cut is only tested on frames drawn to the window that have a previous frame on
    // record; off-screen frames never report one.
    ctx.cameraCut = !target && m_lastFrame && camera && m_lastFrame->isCameraCut(camera->getViewMatrix(), 1, 20);
    for (int i = 0; i < ETARNL_COUNT; ++i)
        ctx.lists[i] = &m_lists[i];

    const core::matrix4 projection = driver->getTransform(video::ETS_PROJECTION);
    CTaPostAntialias* antialias = m_context->getAntialiasHistory();
    // The jitter frame comes from the light pre-pass renderer's shared counter, so both kinds of
    // renderer step the same sequence. The size is DepthRTT's, a screen-sized target.
    if (!target && antialias && antialias->jitter != 0) {
        const core::dimension2du size = m_targets[kDepth]->getSize();
        driver->setTransform(video::ETS_PROJECTION, CTaPostAntialias::jitterMatrix(antialias->jitter,
                                                                                   CTaRendererLpp::advanceJitterFrame(),
                                                                                   size.Width, size.Height) *
                                                        projection);
    }
    // Shadow maps claimed by the previous frame are handed back before the commands may claim them
    // again.
    m_context->releaseShadowMaps();
    // Every pair not marked DoNotReset starts the frame on its first texture, so the command list
    // sees the same order each frame.
    for (STaFlipFlop& pair : m_flipFlops)
        if (!pair.doNotReset)
            pair.current = 0;

    for (const auto& command : m_commands)
        command->execute(ctx);

    // Unbinds any cube face a command left as the render target before the back buffer is bound.
    if (m_driverExt)
        m_driverExt->setCubeFaceRenderTarget(nullptr, 0);
    if (!target)
        driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
    if (options.showDebugBuffers && !target)
        drawDebugBuffers();
    // The unjittered projection is restored, so the next frame's getTransform does not multiply a
    // second jitter onto it.
    driver->setTransform(video::ETS_PROJECTION, projection);
    return true;
}
