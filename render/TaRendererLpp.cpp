// The light pre-pass renderer's frame.
#include "render/TaRendererLpp.h"

#include "core/TaLog.h"
#include "effects/TaEffectDef.h"
#include "render/TaPostAntialias.h"
#include "render/TaPostChain.h"
#include "render/TaPostDof.h"
#include "render/TaPostEffect.h"
#include "render/TaPostGlow.h"
#include "render/TaRenderLightBuffer.h"
#include "render/TaRenderLightPass.h"
#include "render/TaRenderLightVolumetric.h"
#include "render/TaRenderServices.h"
#include "render/TaRendererCtxAdv.h"
#include "render/TaRendererManager.h"

#include <cstdio>

using namespace irr;

// Shared by every light pre-pass renderer and, through advanceJitterFrame, by the command
// renderers. The jitter sequence therefore continues across renderers rather than restarting for
// each instance.
unsigned CTaRendererLpp::s_jitterFrame = 0;

CTaRendererLpp::CTaRendererLpp(IrrlichtDevice* device, CTaRendererCtxAdv* context, CTaRenderServices* services)
    : CTaRendererAdvanced(device, context, services, "CTaRendererLpp")
{
    // The second opaque pass redraws surfaces whose depth the depth pass already wrote, so the
    // test must pass on equal depth. LESSEQUAL lets the same fragment through where LESS would
    // reject it.
    m_solidOverride.Material.ZBuffer = video::ECFN_LESSEQUAL;
    m_solidOverride.EnableFlags = video::EMF_ZBUFFER;
    // EnablePasses 0 ties the override to no scene-manager pass; it applies only where render
    // hands it to renderNodes.
    m_solidOverride.EnablePasses = 0;
    m_solidOverride.Enabled = true;
    // Transparent surfaces test depth but do not write it, so one transparent surface does not
    // hide another drawn after it.
    m_transparentOverride.Material.ZWriteEnable = false;
    m_transparentOverride.EnableFlags = video::EMF_ZWRITE_ENABLE;
    m_transparentOverride.EnablePasses = 0;
    m_transparentOverride.Enabled = true;
}

bool CTaRendererLpp::init(const char* opaqueFile, const char* transparentFile)
{
    if (m_initialised)
        return false;
    // A null file name is stored as an empty string.
    m_opaqueFile = opaqueFile ? opaqueFile : "";
    m_transparentFile = transparentFile ? transparentFile : "";
    static const char* const names[kTargets] = {"BackRTT[0]", "BackRTT[1]", "BackRTT[2]", "BackRTT[3]",
                                                "DepthRTT",   "NormalRTT",  "LightRTT",   "HalfScreen[0]",
                                                "HalfScreen[1]", "HalfScreen[2]", "QuarterScreen[0]", "QuarterScreen[1]"};
    if (!findTargets(names, kTargets, m_targets))
        return false;
    // Checked after the targets, so a missing target is reported before an unready context.
    if (!m_context || !m_context->isInitialised() || !m_services) {
        taPrint(ETALOG_ERROR, "CTaRendererLpp: the advanced context is not initialised");
        return false;
    }
    m_initialised = true;
    return true;
}

bool CTaRendererLpp::render(video::ITexture* target)
{
    if (!m_initialised)
        return false;
    video::IVideoDriver* driver = m_device->getVideoDriver();
    scene::ICameraSceneNode* camera = prepareFrame();
    const STaRenderSettings& settings = *m_context->getRenderSettings();
    const STaFrameOptions& options = *m_context->getFrameOptions();
    core::array<scene::ISceneNode*> lights, solid, transparent, transparentEffect, casters;
    m_services->getLightList(lights);
    m_services->getSolidList(solid);
    m_services->getTransparentList(transparent);
    m_services->getTransparentEffectList(transparentEffect);
    m_services->collectShadowCasters(casters);

    // An intensity of 0 turns glow off even when it is enabled. No half-screen buffer is then
    // handed to the final chain.
    const bool glowActive = settings.glowEnabled && settings.glowIntensity != 0;
    const bool cameraCut = !target && m_lastFrame && camera &&
                           m_lastFrame->isCameraCut(camera->getViewMatrix(), 1, 20);
    CTaPostAntialias* antialias = m_context->getAntialiasHistory();
    CTaPostChain* chain = m_context->postChain();
    video::ITexture* const glowBuffer = glowActive ? m_targets[kHalf1] : nullptr;
    // Ping-pong between the first two back buffers: BackRTT[0] gives BackRTT[1], and any other
    // texture, including BackRTT[2], gives BackRTT[0].
    const auto other = [this](video::ITexture* p) { return p == m_targets[kBack0] ? m_targets[kBack1] : m_targets[kBack0]; };

    // The projection, moved by a sub-pixel offset on frames drawn to the window with jitter.
    const core::matrix4 projection = driver->getTransform(video::ETS_PROJECTION);
    if (!target && antialias && antialias->jitter != 0) {
        const core::dimension2du size = m_targets[kBack0]->getSize();
        // The shared counter is stepped before use, so the first jittered frame uses 1.
        ++s_jitterFrame;
        driver->setTransform(video::ETS_PROJECTION,
                             CTaPostAntialias::jitterMatrix(antialias->jitter, s_jitterFrame, size.Width, size.Height) *
                                 projection);
    }

    // The geometry buffers: cleared to "nothing here", then the opaque surfaces' depth technique. The
    // picture's alpha keeps 1 - glow (the material pass writes it): cleared to 1, nothing glows.
    video::SColor background(options.backgroundColour);
    background.setAlpha(255);
    driver->setRenderTarget(m_targets[kBack0], true, true, background);
    video::ITexture* geometry[2] = {m_targets[kNormal], m_targets[kDepth]};
    m_services->setRenderTargets(geometry, 2);
    // The clear effect draws into both geometry targets at once, which is why they are bound as a
    // pair just before.
    m_services->drawEffectQuad(m_context->shadowMapRenderer()->clearEffect(), 0, 0);
    int drawn = 0;
    m_services->renderNodes(solid, scene::ESNRP_SOLID, "depth", nullptr, 0, 0, drawn);

    // Every light into the light buffer, and the camera effects that work on it.
    m_context->releaseShadowMaps();
    m_context->lightPass()->renderLights(m_targets[kLight], lights, casters, m_context->getShadowMaps(),
                                         CTaRendererCtxAdv::kShadowMaps);
    // The "lightpost" chain works in place on LightRTT, with BackRTT[1] as its scratch buffer,
    // before any surface reads the light.
    chain->run(m_services, m_targets[kLight], m_targets[kLight], m_targets[kBack1], "lightpost", true, nullptr);

    // The opaque surfaces reading the light buffer, then the transparent ones.
    video::ITexture* colourAndDepth[2] = {m_targets[kBack0], m_targets[kDepth]};
    m_services->setRenderTargets(colourAndDepth, 2);
    m_services->renderNodes(solid, scene::ESNRP_SOLID, "", &m_solidOverride, 0, 0, drawn);
    chain->run(m_services, m_targets[kBack0], m_targets[kBack0], m_targets[kBack1], "solidpost", true, nullptr);
    // The targets are bound again because the chain may have bound its own.
    m_services->setRenderTargets(colourAndDepth, 2);
    m_services->renderNodes(transparent, scene::ESNRP_TRANSPARENT, "", &m_transparentOverride, 0, 0, drawn);
    // From here p is whichever texture holds the picture. Every later stage reads p and may hand
    // back a different texture.
    video::ITexture* p =
        chain->run(m_services, m_targets[kBack1], m_targets[kBack0], nullptr, "prepost", false, nullptr);

    // The volumetric lights over the picture; antialiasing here when it runs before the glow.
    m_context->volumetric()->renderVolumetricLights(p, lights, m_context->getShadowMaps(),
                                                    CTaRendererCtxAdv::kShadowMaps);
    const bool antialiasOn = m_context->antialiasEnabled() && antialias && antialias->available();
    // antialiasLocation 2 runs antialiasing before glow and depth of field, and 1 runs it after
    // gamma; any other value leaves it off.
    if (antialiasOn && settings.antialiasLocation == 2)
        p = antialias->run(other(p), p, m_targets[kBack2], m_targets[kBack3], false, settings.gammaCorrect, cameraCut);

    // The glow's source before the transparent effects, which do not glow; the glow onto the picture.
    if (glowActive)
        m_context->downSample()->downSample(m_targets[kHalf2], p);
    video::ITexture* pictureAndDepth[2] = {p, m_targets[kDepth]};
    m_services->setRenderTargets(pictureAndDepth, 2);
    m_services->renderNodes(transparentEffect, scene::ESNRP_TRANSPARENT_EFFECT, "", &m_transparentOverride, 0, 0, drawn);
    if (glowActive)
        m_context->glow()->run(p, m_targets[kHalf2], settings.glowRadius, settings.glowIntensity, settings.glowStreaks,
                               m_context->getStreakParameters());

    // Depth of field, the final camera effects, gamma and the late antialiasing.
    if (settings.dofEnabled) {
        // Example: with p at BackRTT[0], the blur writes BackRTT[1] and p becomes BackRTT[1].
        // dofAdvanced 0 selects the physical model; any other value selects the artist model with
        // its radius scale.
        video::ITexture* out = other(p);
        if (settings.dofAdvanced == 0)
            m_context->depthOfField()->runPhysical(out, p, m_targets[kDepth], m_targets[kBack2]);
        else
            m_context->depthOfField()->runArtist(out, p, m_targets[kDepth], m_targets[kBack2], settings.dofRadiusScale);
        p = out;
    }
    // The final chain runs with no name; glowBuffer is HalfScreen[1] when glow is on, else
    // nullptr.
    p = chain->run(m_services, other(p), p, nullptr, nullptr, false, glowBuffer);
    const bool lateAntialias = antialiasOn && settings.antialiasLocation == 1;
    if (settings.gammaCorrect) {
        // When late antialiasing follows, gamma goes into the other back buffer for it to read.
        // Otherwise gamma goes straight into target, or into the back buffer when target is null,
        // in which case p ends as nullptr.
        video::ITexture* out = lateAntialias ? other(p) : target;
        if (out) {
            m_context->gamma()->gamma(out, p);
        } else {
            driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
            m_services->drawEffectQuad(m_context->gamma()->effect(), 0, 0, &p, 1);
        }
        p = out;
    }
    if (lateAntialias) {
        // The result goes to target, or to BackRTT[2] when drawing to the window.
        antialias->run(target ? target : m_targets[kBack2], p, other(p), m_targets[kBack3], !target, false, cameraCut);
    } else if (!settings.gammaCorrect) {
        if (target)
            driver->setRenderTarget(target, false, false);
        else
            driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
        m_services->copyTexture(p);
    }
    // The back buffer is bound again for the thumbnails, since the last stage may have left
    // another target bound.
    if (!target)
        driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
    if (options.showDebugBuffers && !target)
        drawDebugBuffers();
    // The unjittered projection goes back, so the next frame does not jitter an already jittered
    // matrix.
    driver->setTransform(video::ETS_PROJECTION, projection);
    return true;
}
