// CTaNullVideoDriverExt: the video-driver extension of the null driver, which has no pixels.
#pragma once

#include "driver/TaVideoDriverExt.h"

// Every render state is accepted and has no effect (there is nothing to draw on); there is no
// frame to keep or grab and no window to move. Shader material types are real material types
// whose renderer draws nothing, and engine textures are made after the same checks as on OpenGL
// (sizes, formats and mip levels, without pixels), so that effects, renderers and the texture
// manager build exactly as on OpenGL.
class CTaNullVideoDriverExt : public ITaVideoDriverExt
{
public:
    // m_driver may be null; then both render-target variants that defer to it return nullptr.
    explicit CTaNullVideoDriverExt(irr::video::IVideoDriver* driver = nullptr) : m_driver(driver) {}

    void setSeparateAlphaBlend(bool) override {}
    void setSrcBlendAlpha(int) override {}
    void setAlphaBlend(int, int, int) override {}
    void setBlendFactor(irr::u32) override {}
    void setDepthBias(float, float) override {}
    void setStencil(bool) override {}
    void setStencilPass(int) override {}
    void setStencilFunc(int) override {}
    void reapplyRawStates() override {}
    void restoreState() override {}
    void keepFrame() override {}
    void framePresented() override {}
    // No frame is ever kept, so grabFrame has nothing to return and answers nullptr, the
    // interface's "none" case.
    irr::video::IImage* grabFrame() override { return nullptr; }
    // The empty string is the interface's answer for "nothing missing", so the null driver never
    // blocks startup on capabilities.
    std::string checkCapabilities() override { return ""; }
    irr::s32 addShaderMaterial(const STaShaderProgramDesc& program, irr::video::IShaderConstantSetCallBack* callback,
                               irr::video::E_MATERIAL_TYPE baseMaterial, irr::s32 userData,
                               std::string& error) override;
    bool replaceShaderMaterial(irr::s32 materialType, const STaShaderProgramDesc& program, std::string& error) override;
    // With no program there are no constants to describe or set: false and nullptr are the answers
    // the interface reserves for a driver that keeps none.
    bool describeShaderMaterial(irr::s32, std::string&) override { return false; }
    ITaShaderConstants* shaderConstants(irr::s32) override { return nullptr; }
    irr::video::ITexture* findTexture(const irr::io::path& name) override;
    CTaTexture* addCubeTexture(const irr::io::path& name, irr::video::IImage* const faces[6], bool mipMaps,
                               std::string& error) override;
    CTaTexture* addImageTexture(const irr::io::path& name, const STaTextureImage& image, bool mipMaps,
                                std::string& error) override;
    CTaTexture* addDdsTexture(const irr::io::path& name, const void* data, size_t size, bool mipMaps,
                              std::string& error) override;
    irr::u32 maxTextureSize(ETaTextureKind kind) override;
    bool bindTexture(irr::u32 unit, irr::video::ITexture* texture, bool srgb) override;
    // Nothing is ever bound through a draw here, so any non-null texture counts as prepared, and
    // both queries agree.
    bool prepareTexture(irr::video::ITexture* texture, bool) override { return texture != nullptr; }
    bool texturePrepared(irr::video::ITexture* texture, bool) override { return texture != nullptr; }
    irr::video::ITexture* addRenderTargetWithOwnDepth(const irr::core::dimension2du& size, const irr::io::path& name,
                                                     irr::video::ECOLOR_FORMAT format) override
    {
        // There is no depth buffer to separate, so this is Irrlicht's plain render target of the
        // wrapped driver, and hasOwnDepth keeps answering false for it.
        return m_driver ? m_driver->addRenderTargetTexture(size, name, format) : nullptr;
    }
    irr::video::ITexture* addRenderTargetWithSharedStencil(const irr::core::dimension2du& size,
                                                          const irr::io::path& name,
                                                          irr::video::ECOLOR_FORMAT format) override
    {
        // Likewise no shared stencil: the wrapped driver's ordinary render target stands in, as
        // the interface allows for the null driver.
        return m_driver ? m_driver->addRenderTargetTexture(size, name, format) : nullptr;
    }
    irr::video::ITexture* addRenderTarget(const irr::core::dimension2du& size, const irr::io::path& name,
                                         irr::video::ECOLOR_FORMAT format) override;
    CTaTexture* addCubeRenderTarget(const irr::io::path& name, irr::u32 side, irr::video::ECOLOR_FORMAT format,
                                    std::string& error) override;
    // Only targets held in m_targets are let go of; any other texture is left as it is.
    void removeRenderTarget(irr::video::ITexture* texture) override { m_targets.remove(texture); }
    bool setCubeFaceRenderTarget(CTaTexture* cube, int face, bool clear, irr::video::SColor colour) override;
    irr::u32 drawInstancedQuads(const irr::f32* instances, irr::u32 count, irr::u32 floatsPerInstance,
                                irr::u32 batchSize) override
    {
        // The same rejections as a real draw: null data, no instances, a zero batch, or a
        // per-instance size other than 3, 6, 9 or 12 floats each give 0 batches.
        if (!instances || count == 0 || batchSize == 0 || floatsPerInstance == 0 || floatsPerInstance % 3 != 0 ||
            floatsPerInstance > 12)
            return 0;
        // Rounds up, so a partial last batch counts: count 10 with batchSize 4 gives (10 + 3) / 4
        // = 3 batches.
        return (count + batchSize - 1) / batchSize;
    }
    // There is no window or swap chain, so each of these reports that the driver cannot do it.
    bool setSwapInterval(int) override { return false; }
    bool moveWindow(int, int) override { return false; }
    bool hideWindow() override { return false; }
    bool showWindow() override { return false; }

private:
    CTaTexture* keep(CTaTexture* texture);

    irr::video::IVideoDriver* m_driver;
    // Engine textures, kept under their names until the extension goes; findTexture looks here
    // first.
    CTaTextureTable m_textures;
    // Targets made by addRenderTarget or addCubeRenderTarget, held until removeRenderTarget.
    CTaTargetList m_targets;
};
