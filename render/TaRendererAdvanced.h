// CTaRendererAdvanced: what the renderers on the advanced context share (the light pre-pass renderer
// and the command renderer): the counted context, the material files and the effect they give to
// surfaces, the last frame's record, and the debug thumbnails of the frame's buffers.
#pragma once

#include "render/TaRenderer.h"

#include <string>

class CTaLastFrameInfo;
class CTaRenderServices;
class CTaRendererCtxAdv;

class CTaRendererAdvanced : public ITaRenderer
{
public:
    // Keeps a reference to `context`; `name` prefixes the renderer's messages ("CTaRendererLpp").
    CTaRendererAdvanced(irr::IrrlichtDevice* device, CTaRendererCtxAdv* context, CTaRenderServices* services,
                        const char* name);
    ~CTaRendererAdvanced() override;

    using ITaRenderer::init;
    // Opaque materials draw with the opaque file, transparent ones with the transparent file, both
    // with "USE_OUTDEPTH" (the material pass also writes the depth buffer).
    bool getMaterialEffect(char* effectFile, int effectFileSize, struct STaFxMacro* macros, int* macroCount,
                           irr::video::E_MATERIAL_TYPE materialType) override;
    STaFrameOptions* getFrameOptions() override;
    STaRenderSettings* getRenderSettings() override;
    CTaPostChain* getPostChain() override;
    CTaRendererCtxAdv* context() const { return m_context; }

    // The previous frame's camera, for the camera-cut test of the temporal antialiasing (none: no cut).
    void setLastFrameInfo(const CTaLastFrameInfo* info) { m_lastFrame = info; }
    // The buffers as 160x120 thumbnails over the current target: NormalRTT at (0, 0), DepthRTT at
    // (180, 0), LightRTT at (360, 0), the second shadow map at (540, 0), HalfScreen[1] at (0, 140),
    // QuarterScreen[0] at (0, 270) and QuarterScreen[1] at (0, 400). A frame draws them itself into
    // the back buffer when its options say showDebugBuffers.
    void drawDebugBuffers();
    // The whole texture into the screen rectangle (x, y)-(x + w, y + h).
    void drawThumbnail(irr::video::ITexture* texture, int x, int y, int w, int h);

protected:
    // What every frame does first: the context's bind semantics and shadow settings for the frame,
    // the animators and absolute transforms of every node (as the scene manager's own draw does
    // first), the camera's transforms and the light block the transparent surfaces read. The active
    // camera, or nullptr.
    irr::scene::ICameraSceneNode* prepareFrame();
    // Each named texture into `targets`: false with "<name> failed to find render targets" when one
    // is missing.
    bool findTargets(const char* const* names, int count, irr::video::ITexture** targets);

    irr::IrrlichtDevice* m_device;
    CTaRendererCtxAdv* m_context;
    CTaRenderServices* m_services;
    const char* m_name;
    std::string m_opaqueFile, m_transparentFile;
    const CTaLastFrameInfo* m_lastFrame = nullptr;
    bool m_initialised = false;
};
