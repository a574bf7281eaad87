// CTaRendererCmds: the renderer that runs a render command list every frame (a scene's own frame
// recipe in place of the light pre-pass renderer's).
#pragma once

#include "render/TaRenderCmds.h"
#include "render/TaRenderer.h"

#include <memory>
#include <string>
#include <vector>

class CTaLastFrameInfo;
class CTaRenderServices;
class CTaRendererCtxAdv;
class ITaVideoDriverExt;

class CTaRendererCmds : public ITaRenderer
{
public:
    // Keeps a reference to `context` and owns a new, empty flip-flop table.
    CTaRendererCmds(irr::IrrlichtDevice* device, CTaRendererCtxAdv* context, CTaRenderServices* services,
                    ITaVideoDriverExt* driverExt);
    ~CTaRendererCmds() override;

    using ITaRenderer::init;
    // Finds the eight targets the frame and its thumbnails use ("CTaRendererCmds failed to find
    // render targets"), copies the material files and makes the command objects (initCommands).
    // False on a second call or any failure.
    bool init(const STaRenderCommandList& list);
    // One object per command in list order ("Create Texture" makes none): false at the first type
    // that has no kind ("CTaRendererCmds command '%s' is not supported") or the first failed parse.
    // Then "DoNotReset" of the Create Texture commands marks the pairs holding their "Name".
    bool initCommands(const STaRenderCommandList& list);

    // Runs every command in order; false when not initialised.
    bool render(irr::video::ITexture* target) override;
    // As the light pre-pass renderer: the transparent material file for transparent materials, else
    // the opaque one, with "USE_OUTDEPTH".
    bool getMaterialEffect(char* effectFile, int effectFileSize, struct STaFxMacro* macros, int* macroCount,
                           irr::video::E_MATERIAL_TYPE materialType) override;
    STaFrameOptions* getFrameOptions() override;
    STaRenderSettings* getRenderSettings() override;
    CTaPostChain* getPostChain() override;
    // NormalRTT, DepthRTT, LightRTT, the second shadow map, HalfScreen[1], QuarterScreen[0] and
    // QuarterScreen[1] as 160x120 thumbnails (the places of the light pre-pass renderer's).
    void drawDebugBuffers();
    void drawThumbnail(irr::video::ITexture* texture, int x, int y, int w, int h);

    // The previous frame's camera, for the camera-cut flag (none: never a cut).
    void setLastFrameInfo(const CTaLastFrameInfo* info) { m_lastFrame = info; }
    const TaFlipFlopTable& flipFlops() const { return m_flipFlops; }
    size_t commandCount() const { return m_commands.size(); }

private:
    enum { kDepth, kNormal, kLight, kHalf0, kHalf1, kHalf2, kQuarter0, kQuarter1, kTargets };

    irr::IrrlichtDevice* m_device;
    CTaRendererCtxAdv* m_context;
    CTaRenderServices* m_services;
    ITaVideoDriverExt* m_driverExt;
    std::string m_opaqueFile, m_transparentFile;
    irr::video::ITexture* m_targets[kTargets] = {};
    std::vector<std::unique_ptr<CTaRenderCmd>> m_commands;
    TaFlipFlopTable m_flipFlops;
    irr::core::array<irr::scene::ISceneNode*> m_lists[ETARNL_COUNT]; // refilled every frame
    const CTaLastFrameInfo* m_lastFrame = nullptr;
    bool m_initialised = false;
};
