// CTaRendererCmds: the renderer that runs a render command list every frame (a scene's own frame
// recipe in place of the light pre-pass renderer's).
#pragma once

#include "render/TaRenderCmds.h"
#include "render/TaRendererAdvanced.h"

#include <memory>
#include <vector>

class ITaVideoDriverExt;

class CTaRendererCmds : public CTaRendererAdvanced
{
public:
    // Keeps a reference to `context` and owns a new, empty flip-flop table.
    CTaRendererCmds(irr::IrrlichtDevice* device, CTaRendererCtxAdv* context, CTaRenderServices* services,
                    ITaVideoDriverExt* driverExt);
    ~CTaRendererCmds() override;

    using CTaRendererAdvanced::init;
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
    const TaFlipFlopTable& flipFlops() const { return m_flipFlops; }
    size_t commandCount() const { return m_commands.size(); }

private:
    enum { kDepth, kNormal, kLight, kHalf0, kHalf1, kHalf2, kQuarter0, kQuarter1, kTargets };

    ITaVideoDriverExt* m_driverExt;
    irr::video::ITexture* m_targets[kTargets] = {};
    std::vector<std::unique_ptr<CTaRenderCmd>> m_commands;
    TaFlipFlopTable m_flipFlops;
    irr::core::array<irr::scene::ISceneNode*> m_lists[ETARNL_COUNT]; // refilled every frame
};
