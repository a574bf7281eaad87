// CTaRendererLpp: the light pre-pass renderer. Opaque geometry writes its normals and depths, every
// light is drawn into the light buffer (shadow maps on demand), the opaque geometry is drawn again
// reading the light buffer, then the transparent geometry, the volumetric lights, the transparent
// effects and the post-processing stages: the camera effects of each chain, glow with light streaks,
// depth of field, gamma and antialiasing (SMAA and the temporal blend, with a jittered projection).
#pragma once

#include "render/TaRendererAdvanced.h"

class CTaRendererLpp : public CTaRendererAdvanced
{
public:
    CTaRendererLpp(irr::IrrlichtDevice* device, CTaRendererCtxAdv* context, CTaRenderServices* services);

    // The material files and the twelve render targets the frame uses: false on a second call or
    // when a target is missing ("CTaRendererLpp failed to find render targets").
    bool init(const char* opaqueFile, const char* transparentFile) override;
    bool render(irr::video::ITexture* target) override;
    // The frames drawn with a jittered projection so far (all light pre-pass renderers together).
    static unsigned jitterFrame() { return s_jitterFrame; }
    // The next jittered frame's number (command renderers count on the same clock).
    static unsigned advanceJitterFrame() { return ++s_jitterFrame; }

private:
    enum { kBack0, kBack1, kBack2, kBack3, kDepth, kNormal, kLight, kHalf0, kHalf1, kHalf2, kQuarter0, kQuarter1, kTargets };

    irr::video::ITexture* m_targets[kTargets] = {};
    irr::video::SOverrideMaterial m_solidOverride, m_transparentOverride;
    static unsigned s_jitterFrame;
};
