// The renderer manager.
#include "render/TaRendererManager.h"
#include "render/TaRendererCmds.h"

#include "core/TaLog.h"
#include "driver/TaVideoDriverExt.h"
#include "render/TaRendererCtxAdv.h"
#include "render/TaRendererLpp.h"

#include <algorithm>

#include <cmath>

using namespace irr;

void CTaLastFrameInfo::update(u32 nowMs, const core::matrix4& view, const core::matrix4& projection)
{
    // The matrices are stored on every call, including the first.
    m_view = view;
    m_projection = projection;
    if (!m_started) {
        m_started = true;
        m_previous = nowMs;
        return;
    }
    // Unsigned subtraction gives the right elapsed time even when the millisecond timer wraps past
    // its maximum.
    const u32 duration = nowMs - m_previous;
    m_previous = nowMs;
    // A ring buffer of the last 30 durations: once it is full, the oldest, at m_next, leaves the
    // total before its slot is overwritten. Example: calls 2 to 31 fill all 30 slots, and call 32
    // replaces slot 0.
    if (m_count == kFrames)
        m_total -= m_durations[m_next];
    else
        ++m_count;
    m_durations[m_next] = duration;
    m_total += duration;
    m_next = (m_next + 1) % kFrames;
    // Example: 30 durations summing 500 ms give 500 / (30 * 1000) = 0.0167 s, or about 60 frames
    // per second. An average of 0 leaves the rate at 0.
    m_averageSeconds = static_cast<float>(m_total) / (m_count * 1000.0f);
    m_framesPerSecond = m_averageSeconds > 0 ? 1.0f / m_averageSeconds : 0.0f;
}

bool CTaLastFrameInfo::isCameraCut(const core::matrix4& view, float maxDistance, float maxAngleDegrees) const
{
    core::matrix4 current, previous;
    // The inverse view is the camera's world transform; a view that cannot be inverted is used as
    // it stands.
    if (!view.getInverse(current))
        current = view;
    if (!m_view.getInverse(previous))
        previous = m_view;
    // Squared distances avoid a square root. With the renderers' maxDistance of 1, a camera 1.5
    // units from its last position is a cut.
    if (current.getTranslation().getDistanceFromSQ(previous.getTranslation()) > maxDistance * maxDistance)
        return true;
    // (0, 0, 1) rotated by each transform gives each camera's forward direction; a zero-length
    // result counts as no cut.
    core::vector3df u(0, 0, 1), v(0, 0, 1);
    current.rotateVect(u);
    previous.rotateVect(v);
    const float lengths = u.getLength() * v.getLength();
    if (lengths <= 0.0f)
        return false;
    // Rounding can take the cosine of two equal directions past 1.
    const float cosine = core::clamp(u.dotProduct(v) / lengths, -1.0f, 1.0f);
    // 57.29578 is degrees per radian. With the renderers' maxAngleDegrees of 20, a turn of 25
    // degrees is a cut.
    return std::fabs(std::acos(cosine) * 57.29578f) > maxAngleDegrees;
}

CTaRendererManager::CTaRendererManager(IrrlichtDevice* device, ITaVideoDriverExt* driverExt)
    : m_device(device), m_driverExt(driverExt)
{
}

CTaRendererManager::~CTaRendererManager() = default;

std::vector<STaRenderTargetSpec> taRenderTargetTable(video::ECOLOR_FORMAT format, const core::dimension2du& screen)
{
    // Shifted sides of at least 1: a small screen still gets targets the driver can make.
    auto shifted = [&screen](int shift) {
        // Example: for 1280x720, the SixtyFourthScreen pair (shift 6) is 20x11; a 2x2 screen gives
        // 1x1 for every shift from 1 on.
        return core::dimension2du(std::max(screen.Width >> shift, 1u), std::max(screen.Height >> shift, 1u));
    };
    std::vector<STaRenderTargetSpec> table;
    auto add = [&table](const std::string& name, core::dimension2du size, video::ECOLOR_FORMAT f, bool own) {
        table.push_back({name, size, f, own});
    };
    // 26 entries in all: four back buffers; the depth, normal and light buffers; three half-screen
    // targets; five pairs from a quarter down to a sixty-fourth; two R32F targets; and four shadow
    // maps. DepthRTT and the R32F targets use ECF_R32F whatever `format` is.
    for (int i = 0; i < 4; ++i)
        add("BackRTT[" + std::to_string(i) + "]", shifted(0), format, false);
    add("DepthRTT", shifted(0), video::ECF_R32F, false);
    add("NormalRTT", shifted(0), format, false);
    add("LightRTT", shifted(0), format, false);
    for (int i = 0; i < 3; ++i)
        add("HalfScreen[" + std::to_string(i) + "]", shifted(1), format, false);
    static const char* const pairs[] = {"QuarterScreen", "EighthScreen", "SixTeenthScreen", "ThirtyTwothScreen",
                                        "SixtyFourthScreen"};
    for (int p = 0; p < 5; ++p)
        for (int i = 0; i < 2; ++i)
            add(std::string(pairs[p]) + "[" + std::to_string(i) + "]", shifted(p + 2), format, false);
    add("QuarterScreenR32F", shifted(2), video::ECF_R32F, false);
    add("EighthScreenR32F", shifted(3), video::ECF_R32F, false);
    add("ShadowMap.256", core::dimension2du(256, 256), video::ECF_R32F, true);
    add("ShadowMap.512", core::dimension2du(512, 512), video::ECF_R32F, true);
    add("ShadowMap.512.1", core::dimension2du(512, 512), video::ECF_R32F, true);
    add("ShadowMap.1024", core::dimension2du(1024, 1024), video::ECF_R32F, true);
    return table;
}

bool CTaRendererManager::createRenderTargets(video::ECOLOR_FORMAT format, const core::dimension2du* size)
{
    video::IVideoDriver* driver = m_device->getVideoDriver();
    if (format == video::ECF_UNKNOWN)
        format = video::ECF_A8R8G8B8;
    const core::dimension2du screen = size ? *size : driver->getScreenSize();
    const bool mipMaps = driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS);
    // Mip maps are turned off while the targets are made, so none of them gets a mip chain.
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
    bool targetsMade = true, shadowMapsMade = true;
    for (const STaRenderTargetSpec& spec : taRenderTargetTable(format, screen)) {
        // A target is remade only when it is missing or when its kind, size or format differs. A
        // mismatched one is removed first, so its name can be used again.
        video::ITexture* existing = driver->findTexture(spec.name.c_str());
        if (existing && existing->isRenderTarget() && existing->getSize() == spec.size &&
            existing->getColorFormat() == spec.format)
            continue;
        if (existing)
            driver->removeTexture(existing);
        video::ITexture* made = nullptr;
        // Without the driver extension the targets are plain render-target textures. Shadow maps
        // need the extension and are only attempted while every earlier target has succeeded.
        // Because they come last in the table, targetsMade then covers all the others; otherwise
        // they count as failed.
        if (!spec.ownDepth)
            made = m_driverExt ? m_driverExt->addRenderTargetWithSharedStencil(spec.size, spec.name.c_str(), spec.format)
                               : driver->addRenderTargetTexture(spec.size, spec.name.c_str(), spec.format);
        else if (targetsMade && m_driverExt)
            made = m_driverExt->addRenderTargetWithOwnDepth(spec.size, spec.name.c_str(), spec.format);
        if (!made)
            (spec.ownDepth ? shadowMapsMade : targetsMade) = false;
    }
    // The flag goes back on every path (a failure used to leave it off).
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, mipMaps);
    // Ordinary targets are reported first, so a failed screen target hides the shadow-map message.
    if (!targetsMade) {
        taPrint(ETALOG_ERROR, "CTaRenderTargets failed to create render targets");
        return false;
    }
    if (!shadowMapsMade) {
        taPrint(ETALOG_ERROR, "CTaRenderTargets failed to create shadow map render targets");
        return false;
    }
    return true;
}

CTaRendererCtxAdv* CTaRendererManager::createCtxAdv(const STaRendererStartupFiles& files, CTaEffectManager* effects)
{
    // The context receives m_services as it stands, which is nullptr until setRenderServices has
    // run.
    auto* context = new CTaRendererCtxAdv(m_device, effects, m_services, m_driverExt);
    if (!context->init(files)) {
        // drop releases the reference that new gave, so the half-made context is not returned.
        context->drop();
        return nullptr;
    }
    return context;
}

ITaRenderer* CTaRendererManager::createRendererLpp(CTaRendererCtxAdv* context, const char* opaqueFile,
                                                   const char* transparentFile)
{
    auto* renderer = new CTaRendererLpp(m_device, context, m_services);
    // The renderer keeps a pointer to the manager's own record, so that record lives only as long
    // as the manager.
    renderer->setLastFrameInfo(&m_lastFrame);
    if (!renderer->init(opaqueFile, transparentFile)) {
        renderer->drop();
        return nullptr;
    }
    return renderer;
}

ITaRenderer* CTaRendererManager::createRendererCmds(CTaRendererCtxAdv* context, const STaRenderCommandList& list)
{
    auto* renderer = new CTaRendererCmds(m_device, context, m_services, m_driverExt);
    renderer->setLastFrameInfo(&m_lastFrame);
    if (!renderer->init(list)) {
        renderer->drop();
        return nullptr;
    }
    return renderer;
}

bool CTaRendererManager::createCommandTextures(const STaRenderCommandList& list)
{
    video::IVideoDriver* driver = m_device->getVideoDriver();
    // Textures are sized against the driver's screen, not against any size passed to
    // createRenderTargets.
    for (const STaRenderCommand& command : list.commands)
        if (command.type == "Create Texture" &&
            !taCreateCommandTexture(driver, m_driverExt, command, driver->getScreenSize()))
            return false;
    return true;
}

CTaRendererCtx* CTaRendererManager::createCtx()
{
    return new CTaRendererCtx();
}

ITaRenderer* CTaRendererManager::createRendererSimple(CTaRendererCtx* context)
{
    return new CTaRendererSimple(m_device, context);
}
