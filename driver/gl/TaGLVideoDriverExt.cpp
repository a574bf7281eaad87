// The OpenGL video-driver extension.
#include "driver/gl/TaGLVideoDriverExt.h"

#include "platform/TaWindow.h"
#include "driver/TaNullVideoDriverExt.h"
#include "driver/gl/TaGLCapabilities.h"
#include "driver/gl/TaGLShaderMaterialRenderer.h"
#include "driver/gl/TaGLTexture.h"
#include "driver/TaDdsReader.h"

// Makes glext.h declare the post-1.1 entry points (framebuffers, renderbuffers, instancing,
// sampler state) as plain prototypes, so the calls below are made directly rather than through
// fetched pointers.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace irr;

// Maps an integer blend factor to its GL enum by position in the table; for example 6 gives
// GL_SRC_ALPHA.
unsigned taGLBlendFactor(int factor)
{
    static const unsigned factors[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_COLOR,
                                       GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                       GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
    // Values 0 to 10 index the table; only TA_BLEND_CONSTANT_FACTOR is accepted outside it, and
    // every other value yields TA_GL_NO_STATE, which callers treat as "leave the current setting".
    if (factor >= 0 && factor <= 10)
        return factors[factor];
    return factor == TA_BLEND_CONSTANT_FACTOR ? GL_CONSTANT_COLOR : TA_GL_NO_STATE;
}

unsigned taGLBlendOperation(int operation)
{
    // Several inputs share one GL equation: 4, 6 and 8 all give GL_MIN, and 5, 7 and 9 all give
    // GL_MAX; 0 and anything above 9 give TA_GL_NO_STATE.
    switch (operation) {
    case 1: return GL_FUNC_ADD;
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_FUNC_REVERSE_SUBTRACT;
    case 4: case 6: case 8: return GL_MIN;
    case 5: case 7: case 9: return GL_MAX;
    default: return TA_GL_NO_STATE;
    }
}

unsigned taGLStencilOperation(int operation)
{
    static const unsigned operations[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
                                          GL_DECR_WRAP};
    // The input is one-based: 1 gives GL_KEEP and 8 gives GL_DECR_WRAP, while 0 or anything out of
    // range gives TA_GL_NO_STATE.
    return operation >= 1 && operation <= 8 ? operations[operation - 1] : TA_GL_NO_STATE;
}

unsigned taGLComparison(int comparison)
{
    static const unsigned comparisons[] = {GL_ALWAYS, GL_LEQUAL, GL_EQUAL, GL_LESS, GL_NOTEQUAL, GL_GEQUAL,
                                           GL_GREATER, GL_ALWAYS, GL_NEVER};
    // Zero-based; both 0 and 7 map to GL_ALWAYS, and values outside 0 to 8 give TA_GL_NO_STATE.
    return comparison >= 0 && comparison <= 8 ? comparisons[comparison] : TA_GL_NO_STATE;
}

ITaVideoDriverExt* taCreateVideoDriverExt(IrrlichtDevice* device)
{
    // Only a device whose driver is OpenGL gets the GL extension; a missing device, a missing
    // driver or another driver type gets the null extension, which is handed the driver or null.
    if (device && device->getVideoDriver() && device->getVideoDriver()->getDriverType() == video::EDT_OPENGL)
        return new CTaGLVideoDriverExt(device);
    return new CTaNullVideoDriverExt(device ? device->getVideoDriver() : nullptr);
}

CTaGLVideoDriverExt::CTaGLVideoDriverExt(IrrlichtDevice* device) : m_device(device), m_driver(device->getVideoDriver())
{
    GLint count = 0;
    // m_compressedUpload is set only when the indexed extension list names S3TC exactly; it is
    // later passed to DDS texture creation.
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        if (name && strcmp(name, "GL_EXT_texture_compression_s3tc") == 0)
            m_compressedUpload = true;
    }
    // Clears any error flag left by the queries, so later checks that test glGetError (keepFrame,
    // attachDepthStencil, grabFrame) do not see an error raised here.
    glGetError();
}

CTaGLVideoDriverExt::~CTaGLVideoDriverExt()
{
    // Every depth-stencil renderbuffer made by makeDepthStencil is recorded in m_depthBuffers,
    // whether owned by one target or shared by size, and all are freed together here.
    if (!m_depthBuffers.empty())
        glDeleteRenderbuffers(static_cast<GLsizei>(m_depthBuffers.size()), m_depthBuffers.data());
    m_textures.clear();
    // A zero value records that no sRGB copy was made for that texture, so only non-zero names are
    // deleted.
    for (auto& entry : m_irrlichtSrgb)
        if (entry.second)
            glDeleteTextures(1, &entry.second);
    // Balances the grab taken in irrlichtTextureName, which kept each cached texture alive so its
    // pointer key could not be reused.
    for (auto& entry : m_irrlichtNames)
        entry.first->drop();
    // The three buffers are created together on the first instanced draw; zero means that draw
    // never happened.
    const unsigned buffers[3] = {m_quadBuffer, m_quadIndices, m_instanceBuffer};
    for (unsigned buffer : buffers)
        if (buffer)
            glDeleteBuffers(1, &buffer);
    if (m_frameBuffer)
        glDeleteFramebuffers(1, &m_frameBuffer);
    if (m_colourBuffer)
        glDeleteRenderbuffers(1, &m_colourBuffer);
}

// Alpha factors apply only while separate alpha blending is on; off, the alpha channel follows the
// colour factors as Irrlicht set them.
void CTaGLVideoDriverExt::applyAlphaBlend()
{
    // The colour factors and equation are not tracked here; they are read back from GL as Irrlicht
    // last set them, and the defaults stand only if a query fails.
    GLint sourceRgb = GL_ONE, destinationRgb = GL_ZERO, equationRgb = GL_FUNC_ADD;
    glGetIntegerv(GL_BLEND_SRC_RGB, &sourceRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &destinationRgb);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equationRgb);
    if (m_separateAlpha) {
        // Each alpha value that is still TA_GL_NO_STATE falls back to the matching colour value,
        // so enabling separate alpha with nothing set reproduces the colour blend.
        glBlendFuncSeparate(sourceRgb, destinationRgb,
                            m_alphaSource != TA_GL_NO_STATE ? GLenum(m_alphaSource) : GLenum(sourceRgb),
                            m_alphaDestination != TA_GL_NO_STATE ? GLenum(m_alphaDestination) : GLenum(destinationRgb));
        glBlendEquationSeparate(equationRgb,
                                m_alphaEquation != TA_GL_NO_STATE ? GLenum(m_alphaEquation) : GLenum(equationRgb));
    } else {
        // Rewriting the colour settings through the non-separate calls also resets the alpha
        // factors and equation to match them, undoing any earlier separate alpha state.
        glBlendFunc(sourceRgb, destinationRgb);
        glBlendEquation(equationRgb);
    }
}

void CTaGLVideoDriverExt::setSeparateAlphaBlend(bool enable)
{
    m_separateAlpha = enable;
    applyAlphaBlend();
}

void CTaGLVideoDriverExt::setSrcBlendAlpha(int factor)
{
    // An unrecognised factor changes nothing and issues no GL call.
    const unsigned value = taGLBlendFactor(factor);
    if (value != TA_GL_NO_STATE) {
        m_alphaSource = value;
        applyAlphaBlend();
    }
}

void CTaGLVideoDriverExt::setAlphaBlend(int operation, int sourceFactor, int destinationFactor)
{
    // Each of the three parts is taken only when it maps to a GL value; invalid parts keep their
    // previous values, yet the blend is re-applied in every case.
    if (const unsigned value = taGLBlendOperation(operation); value != TA_GL_NO_STATE)
        m_alphaEquation = value;
    if (const unsigned value = taGLBlendFactor(sourceFactor); value != TA_GL_NO_STATE)
        m_alphaSource = value;
    if (const unsigned value = taGLBlendFactor(destinationFactor); value != TA_GL_NO_STATE)
        m_alphaDestination = value;
    applyAlphaBlend();
}

void CTaGLVideoDriverExt::setBlendFactor(u32 colour)
{
    // The u32 is read as an Irrlicht SColor, and each 0 to 255 channel is scaled to 0 to 1; for
    // example 0x80FF0000 gives red 1.0 and alpha 128/255, about 0.502.
    const video::SColor c(colour);
    glBlendColor(c.getRed() / 255.0f, c.getGreen() / 255.0f, c.getBlue() / 255.0f, c.getAlpha() / 255.0f);
}

void CTaGLVideoDriverExt::setDepthBias(float bias, float slopeScale)
{
    // Zero for both turns polygon offset off altogether rather than leaving it enabled with zero
    // offsets.
    if (bias == 0.0f && slopeScale == 0.0f) {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0.0f, 0.0f);
        return;
    }
    // Direct3D's bias is in depth-buffer units of [0, 1]; GL's units are the smallest resolvable
    // step of the 24-bit depth buffer.
    glEnable(GL_POLYGON_OFFSET_FILL);
    // glPolygonOffset takes the slope factor first and the constant units second; a bias of 0.0001
    // becomes 0.0001 × 16777215, about 1677.7 units.
    glPolygonOffset(slopeScale, bias * 16777215.0f);
}

void CTaGLVideoDriverExt::applyStencil()
{
    // Re-sent in full every time: the reference is 1 while stencil testing is on and 0 when it is
    // off, the mask covers all bits, and only the depth-pass operation is configurable, since
    // stencil-fail and depth-fail always keep.
    if (m_stencil)
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    glStencilFunc(m_stencilFunc, m_stencil ? 1 : 0, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, m_stencilPass);
}

void CTaGLVideoDriverExt::setStencil(bool enable)
{
    m_stencil = enable;
    applyStencil();
}

void CTaGLVideoDriverExt::setStencilPass(int operation)
{
    if (const unsigned value = taGLStencilOperation(operation); value != TA_GL_NO_STATE) {
        m_stencilPass = value;
        applyStencil();
    }
}

void CTaGLVideoDriverExt::setStencilFunc(int comparison)
{
    if (const unsigned value = taGLComparison(comparison); value != TA_GL_NO_STATE) {
        m_stencilFunc = value;
        applyStencil();
    }
}

void CTaGLVideoDriverExt::reapplyRawStates()
{
    // Only enabled states are pushed again; disabled ones are left untouched, so GL keeps whatever
    // blend or stencil state was set in the meantime.
    if (m_separateAlpha)
        applyAlphaBlend();
    if (m_stencil)
        applyStencil();
}

void CTaGLVideoDriverExt::restoreState()
{
    // The tracked alpha state must be cleared before applyAlphaBlend, so that call takes the
    // non-separate path and ties alpha back to the colour factors.
    m_separateAlpha = false;
    m_alphaSource = m_alphaDestination = m_alphaEquation = TA_GL_NO_STATE;
    applyAlphaBlend();
    // Forces the colour equation to addition as well, since applyAlphaBlend only re-issues
    // whatever equation GL currently holds.
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(0, 0, 0, 0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 0.0f);
    m_stencil = false;
    m_stencilPass = GL_KEEP;
    m_stencilFunc = GL_ALWAYS;
    applyStencil();
}

void CTaGLVideoDriverExt::keepFrame()
{
    // Copies the back buffer into a private renderbuffer so that grabFrame can read it later, even
    // after the buffers have been swapped.
    const core::dimension2du size = m_driver->getScreenSize();
    const int width = static_cast<int>(size.Width), height = static_cast<int>(size.Height);
    if (width <= 0 || height <= 0)
        return;
    // All three bindings are saved and restored at the end, so Irrlicht's view of the bound
    // framebuffer and renderbuffer stays correct.
    GLint readBinding = 0, drawBinding = 0, renderbufferBinding = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbufferBinding);
    // The colour storage is reallocated only on first use or when the screen size changes, for
    // example after a resize from 800×600 to 1024×768.
    if (!m_frameBuffer || width != m_frameWidth || height != m_frameHeight) {
        if (!m_frameBuffer)
            glGenFramebuffers(1, &m_frameBuffer);
        if (!m_colourBuffer)
            glGenRenderbuffers(1, &m_colourBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_colourBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frameBuffer);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colourBuffer);
        m_frameWidth = width;
        m_frameHeight = height;
    }
    // The presented picture is the window's back buffer (a multisampled one resolves in the blit).
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frameBuffer);
    GLint readBuffer = GL_BACK;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(GL_BACK);
    // The blit obeys the scissor test, so scissoring is switched off for the copy to take the
    // whole frame, and switched back on only if it was on before.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glReadBuffer(readBuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readBinding);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawBinding);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbufferBinding);
    // A frame counts as kept only if no GL error is pending at this point; otherwise grabFrame
    // returns null.
    m_hasFrame = glGetError() == GL_NO_ERROR;
}

void CTaGLVideoDriverExt::framePresented()
{
    const video::SExposedVideoData& data = m_driver->getExposedVideoData();
    // Hands the X11 display of the current window to the platform layer after a present.
    taPlatformSyncWindow(data.OpenGLLinux.X11Display);
}

video::IImage* CTaGLVideoDriverExt::grabFrame()
{
    // Returns null until a keepFrame has succeeded; the size used is the size of the kept frame,
    // not the current screen size.
    if (!m_hasFrame)
        return nullptr;
    const int width = m_frameWidth, height = m_frameHeight;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    GLint readBinding = 0, packAlignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_frameBuffer);
    // A pack alignment of 1 keeps the RGB rows tightly packed: at width 101 each row is 303 bytes
    // rather than being padded to 304, which matches the row stride the flip below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readBinding);
    if (glGetError() != GL_NO_ERROR)
        return nullptr;
    video::IImage* image = m_driver->createImage(video::ECF_R8G8B8, core::dimension2du(width, height));
    if (!image)
        return nullptr;
    // GL rows run bottom-up; the image's top-down. Irrlicht's R8G8B8 holds red first.
    unsigned char* target = static_cast<unsigned char*>(image->lock());
    // The image pitch can be larger than width × 3, so each row is copied to pitch × y; image row
    // 0 comes from GL row height − 1.
    const size_t pitch = image->getPitch(), row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        memcpy(target + pitch * y, pixels.data() + row * (height - 1 - y), row);
    image->unlock();
    return image;
}

std::string CTaGLVideoDriverExt::checkCapabilities()
{
    // The version, shading-language and extension strings go unchanged to taGLCapabilityText,
    // which builds the report.
    return taGLCapabilityText(reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                              reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)),
                              reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
}

video::IMaterialRenderer* CTaGLVideoDriverExt::bridgeFor(video::E_MATERIAL_TYPE baseMaterial)
{
    // Each base type is tried only once: a failed creation is cached as −1, so later calls return
    // null without trying again.
    auto found = m_bridges.find(baseMaterial);
    if (found == m_bridges.end()) {
        // A GLSL material of Irrlicht's own on the base type: drawing through it sets the base
        // type's render states and binds the material's texture layers the way Irrlicht does.
        static const char* const vertex = "void main() { gl_Position = ftransform(); }";
        static const char* const pixel = "void main() { gl_FragColor = vec4(1.0); }";
        video::IGPUProgrammingServices* gpu = m_driver->getGPUProgrammingServices();
        // The shader output does not matter, because this material only supplies render states and
        // texture bindings before the shader renderer's own program takes over.
        const s32 type = gpu ? gpu->addHighLevelShaderMaterial(vertex, "main", video::EVST_VS_1_1, pixel, "main",
                                                               video::EPST_PS_1_1, nullptr, baseMaterial, 0)
                             : -1;
        found = m_bridges.emplace(baseMaterial, type).first;
    }
    // Looks the renderer up by its registered type number each time rather than caching the
    // pointer.
    return found->second >= 0 ? m_driver->getMaterialRenderer(found->second) : nullptr;
}

CTaGLShaderMaterialRenderer* CTaGLVideoDriverExt::shaderRenderer(s32 materialType)
{
    auto found = m_shaderRenderers.find(materialType);
    return found != m_shaderRenderers.end() ? found->second : nullptr;
}

s32 CTaGLVideoDriverExt::addShaderMaterial(const STaShaderProgramDesc& program,
                                           video::IShaderConstantSetCallBack* callback,
                                           video::E_MATERIAL_TYPE baseMaterial, s32 userData, std::string& error)
{
    // Without a bridge there is no way to get Irrlicht to set the base states, so no renderer is
    // built.
    video::IMaterialRenderer* bridge = bridgeFor(baseMaterial);
    if (!bridge) {
        error = "the driver cannot make GLSL materials";
        return -1;
    }
    auto* renderer = new CTaGLShaderMaterialRenderer(m_driver, this, callback, bridge,
                                                     m_driver->getMaterialRenderer(baseMaterial), userData);
    // On a failed link the only reference, the creation one, is dropped, and `error` keeps the
    // message from link.
    if (!renderer->link(program, error)) {
        renderer->drop();
        return -1;
    }
    const s32 type = m_driver->addMaterialRenderer(renderer, "TaShader");
    // The creation reference is released once the driver has registered the renderer;
    // m_shaderRenderers keeps a plain pointer keyed by its type.
    renderer->drop();
    if (type < 0) {
        error = "the driver refused a new material renderer";
        return -1;
    }
    m_shaderRenderers[type] = renderer;
    return type;
}

bool CTaGLVideoDriverExt::replaceShaderMaterial(s32 materialType, const STaShaderProgramDesc& program,
                                                std::string& error)
{
    // Only types registered by addShaderMaterial are found; a built-in or unknown type is refused
    // with a message and nothing changes.
    CTaGLShaderMaterialRenderer* renderer = shaderRenderer(materialType);
    if (!renderer) {
        error = "material type " + std::to_string(materialType) + " is not a shader material";
        return false;
    }
    // The material type stays the same, and link keeps the old program if the new one fails.
    return renderer->link(program, error);
}

bool CTaGLVideoDriverExt::describeShaderMaterial(s32 materialType, std::string& text)
{
    // For a type that is not a shader material, `text` is left unchanged and false is returned.
    CTaGLShaderMaterialRenderer* renderer = shaderRenderer(materialType);
    if (!renderer)
        return false;
    text = renderer->describe();
    return true;
}

namespace {
// Creates a 24-bit depth, 8-bit stencil renderbuffer of the given size and restores the previous
// renderbuffer binding, so the caller's binding state is undisturbed.
unsigned makeDepthStencil(const core::dimension2du& size)
{
    GLuint depth = 0;
    GLint previous = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.Width, size.Height);
    glBindRenderbuffer(GL_RENDERBUFFER, previous);
    return depth;
}
} // namespace

// On any failure the target texture is removed from the driver, so the caller must not use its
// pointer after a null return.
video::ITexture* CTaGLVideoDriverExt::attachDepthStencil(video::ITexture* target, unsigned depth)
{
    // Irrlicht keeps the target's frame buffer to itself; selecting the target binds it.
    if (!m_driver->setRenderTarget(target, false, false)) {
        m_driver->removeTexture(target);
        return nullptr;
    }
    GLint frameBuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &frameBuffer);
    // A binding of 0 means selecting the target did not bind a framebuffer object, so there is
    // nothing to attach to.
    bool ok = frameBuffer != 0;
    if (ok) {
        // The texture-based depth attachment is detached first, so that only the combined
        // depth-stencil renderbuffer remains as the depth source.
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        ok = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
    }
    // Switches back to the window's framebuffer whether or not the attachment worked, so
    // Irrlicht's target state stays consistent.
    m_driver->setRenderTarget(video::ERT_FRAME_BUFFER, false, false);
    if (!ok) {
        m_driver->removeTexture(target);
        return nullptr;
    }
    return target;
}

video::ITexture* CTaGLVideoDriverExt::addRenderTargetWithOwnDepth(const core::dimension2du& size,
                                                                 const io::path& name, video::ECOLOR_FORMAT format)
{
    video::ITexture* target = m_driver->addRenderTargetTexture(size, name, format);
    if (!target)
        return nullptr;
    // Its shared depth attachment is replaced by a depth-stencil buffer of the target's own.
    const unsigned depth = makeDepthStencil(size);
    // attachDepthStencil has already removed the texture on failure, so only the unused
    // renderbuffer is left to delete here.
    if (!attachDepthStencil(target, depth)) {
        glDeleteRenderbuffers(1, &depth);
        return nullptr;
    }
    // Records the target so that hasOwnDepth can tell it apart from targets that share depth.
    m_depthBuffers.push_back(depth);
    m_ownDepthTargets.push_back(target);
    return target;
}

bool CTaGLVideoDriverExt::hasOwnDepth(video::ITexture* texture)
{
    // A removed target's address may come back for a new texture: only one still in the driver's
    // list under its name counts.
    return texture && std::find(m_ownDepthTargets.begin(), m_ownDepthTargets.end(), texture) != m_ownDepthTargets.end() &&
           m_driver->findTexture(texture->getName().getPath()) == texture;
}

video::ITexture* CTaGLVideoDriverExt::addRenderTargetWithSharedStencil(const core::dimension2du& size,
                                                                      const io::path& name,
                                                                      video::ECOLOR_FORMAT format)
{
    video::ITexture* target = m_driver->addRenderTargetTexture(size, name, format);
    if (!target)
        return nullptr;
    unsigned depth = 0;
    // At most one buffer exists per size, because one is added only when none matched; all targets
    // of that size share its depth and stencil contents.
    for (const SSharedDepth& shared : m_sharedDepth)
        if (shared.size == size)
            depth = shared.buffer;
    // Once created, a shared buffer stays in both lists even if this attach fails, ready for the
    // next target of that size, and it is freed only in the destructor.
    if (!depth) {
        depth = makeDepthStencil(size);
        m_depthBuffers.push_back(depth);
        m_sharedDepth.push_back({size, depth});
    }
    return attachDepthStencil(target, depth);
}

video::ITexture* CTaGLVideoDriverExt::addRenderTarget(const core::dimension2du& size, const io::path& name,
                                                      video::ECOLOR_FORMAT format)
{
    // A plain Irrlicht target that keeps the driver's own depth attachment.
    return m_driver->addRenderTargetTexture(size, name, format);
}

CTaTexture* CTaGLVideoDriverExt::addCubeRenderTarget(const io::path& name, u32 side, video::ECOLOR_FORMAT format,
                                                     std::string& error)
{
    // Cube targets are kept in their own collection so that setCubeFaceRenderTarget and
    // removeRenderTarget can recognise them.
    CTaGLCubeTarget* cube = taGLMakeCubeTarget(name, side, format, error);
    if (cube)
        m_cubeTargets.add(cube);
    return cube;
}

void CTaGLVideoDriverExt::removeRenderTarget(video::ITexture* texture)
{
    if (!texture)
        return;
    // A bound cube face is released first, which rebinds the window framebuffer, so that removing
    // a target never leaves its framebuffer bound.
    if (m_cubeFaceBound)
        setCubeFaceRenderTarget(nullptr, 0, false, video::SColor(0));
    if (!m_cubeTargets.remove(texture))
        m_driver->removeTexture(texture); // nothing when it is not one of the driver's
}

bool CTaGLVideoDriverExt::setCubeFaceRenderTarget(CTaTexture* cube, int face, bool clear, video::SColor colour)
{
    // A null cube means returning to the window: the framebuffer and the full-screen viewport are
    // restored only if a face was bound, and the call returns true either way.
    if (!cube) {
        if (m_cubeFaceBound) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            const core::dimension2du& screen = m_driver->getScreenSize();
            glViewport(0, 0, screen.Width, screen.Height);
            m_cubeFaceBound = false;
        }
        return true;
    }
    auto* target = dynamic_cast<CTaGLCubeTarget*>(cube);
    // Rejects anything that is not a GL cube target from this extension and any face outside 0 to
    // 5.
    if (!target || face < 0 || face >= 6 || !m_cubeTargets.contains(cube))
        return false;
    // Irrlicht lets go of its own target first (it binds the back buffer only when it had one).
    m_driver->setRenderTarget(static_cast<video::ITexture*>(nullptr), false, false);
    glBindFramebuffer(GL_FRAMEBUFFER, target->frameBuffer(face));
    glViewport(0, 0, cube->getSize().Width, cube->getSize().Height);
    m_cubeFaceBound = true;
    if (clear) {
        // Irrlicht's cached masks stay true to GL: what is opened for the clear is put back.
        GLboolean colourMask[4], depthMask = GL_TRUE;
        GLint stencilMask = ~0;
        glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(~0u);
        glClearColor(colour.getRed() / 255.0f, colour.getGreen() / 255.0f, colour.getBlue() / 255.0f,
                     colour.getAlpha() / 255.0f);
        // Depth clears to the far value 1.0 and stencil clears to 0, with the colour taken from
        // the argument.
        glClearDepth(1.0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
        glDepthMask(depthMask);
        glStencilMask(static_cast<GLuint>(stencilMask));
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
    }
    return true;
}

ITaShaderConstants* CTaGLVideoDriverExt::shaderConstants(s32 materialType)
{
    // Returns null for any type that is not a shader material; the renderer itself serves as the
    // constants interface.
    return shaderRenderer(materialType);
}

bool CTaGLVideoDriverExt::setSwapInterval(int interval)
{
    // GLX_EXT_swap_control names the drawable and works for direct and indirect contexts alike;
    // GLX_MESA_swap_control is the current context's. Each is looked up, never assumed (a virtual
    // display offers neither).
    const video::SExposedVideoData& data = m_driver->getExposedVideoData();
    auto* display = static_cast<Display*>(data.OpenGLLinux.X11Display);
    if (!display)
        return false;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    // Matches whole, space-delimited names only: finding "GLX_EXT_swap_control" inside
    // "GLX_EXT_swap_control_tear" fails the end check because the next character is '_', and the
    // search moves on.
    auto has = [extensions](const char* name) {
        if (!extensions)
            return false;
        const size_t length = strlen(name);
        for (const char* at = extensions; (at = strstr(at, name)) != nullptr; at += length)
            if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0))
                return true;
        return false;
    };
    if (has("GLX_EXT_swap_control")) {
        auto swapInterval = reinterpret_cast<void (*)(Display*, GLXDrawable, int)>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        GLXDrawable drawable = glXGetCurrentDrawable();
        // Reports success once the call is made, since that entry point returns nothing; it needs
        // a current drawable.
        if (swapInterval && drawable) {
            swapInterval(display, drawable, interval);
            return true;
        }
    }
    if (has("GLX_MESA_swap_control")) {
        auto swapInterval = reinterpret_cast<int (*)(unsigned)>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        if (swapInterval)
            return swapInterval(static_cast<unsigned>(interval < 0 ? 0 : interval)) == 0;
    }
    // The SGI call goes through the X server with the context's tag: right only for an indirect
    // context, and it cannot turn vsync off.
    GLXContext context = glXGetCurrentContext();
    if (has("GLX_SGI_swap_control") && context && !glXIsDirect(display, context) && interval > 0) {
        auto swapInterval = reinterpret_cast<int (*)(int)>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalSGI")));
        if (swapInterval)
            return swapInterval(interval) == 0;
    }
    // False when no extension applies, for example when the display offers none of them or the SGI
    // path is excluded.
    return false;
}

bool CTaGLVideoDriverExt::moveWindow(int x, int y)
{
    const video::SExposedVideoData& data = m_driver->getExposedVideoData();
    // The X11 display and window of the current device are passed straight to the platform layer;
    // the same holds for hideWindow and showWindow.
    return taPlatformMoveWindow(data.OpenGLLinux.X11Display, data.OpenGLLinux.X11Window, x, y);
}

bool CTaGLVideoDriverExt::hideWindow()
{
    const video::SExposedVideoData& data = m_driver->getExposedVideoData();
    return taPlatformHideWindow(data.OpenGLLinux.X11Display, data.OpenGLLinux.X11Window);
}

bool CTaGLVideoDriverExt::showWindow()
{
    const video::SExposedVideoData& data = m_driver->getExposedVideoData();
    return taPlatformShowWindow(data.OpenGLLinux.X11Display, data.OpenGLLinux.X11Window);
}

video::ITexture* CTaGLVideoDriverExt::findTexture(const io::path& name)
{
    // Textures made by this extension are searched first, so one of them shadows an Irrlicht
    // texture with the same name.
    if (CTaTexture* own = m_textures.find(name))
        return own;
    return m_driver->findTexture(name);
}

CTaTexture* CTaGLVideoDriverExt::addCubeTexture(const io::path& name, video::IImage* const faces[6], bool mipMaps,
                                                std::string& error)
{
    u32 side = 0;
    // The face size is checked against the cube-map limit and, on success, the common side length
    // is written to `side`.
    if (!taCheckTextureName(m_textures, name, error) || !taCheckCubeFaces(faces, maxTextureSize(ETATEXKIND_CUBE), side, error))
        return nullptr;
    CTaGLTexture* texture = taGLMakeCubeTexture(name, faces, side, mipMaps, error);
    if (texture) {
        // After add, the creation reference is dropped; the returned pointer is not a reference
        // the caller owns.
        m_textures.add(texture);
        texture->drop();
    }
    return texture;
}

CTaTexture* CTaGLVideoDriverExt::addImageTexture(const io::path& name, const STaTextureImage& image, bool mipMaps,
                                                 std::string& error)
{
    if (!taCheckTextureName(m_textures, name, error) || !taCheckTextureImage(image, maxTextureSize(image.kind), error))
        return nullptr;
    CTaGLTexture* texture = taGLMakeImageTexture(name, image, mipMaps, error);
    if (texture) {
        m_textures.add(texture);
        texture->drop();
    }
    return texture;
}

CTaTexture* CTaGLVideoDriverExt::addDdsTexture(const io::path& name, const void* data, size_t size, bool mipMaps,
                                               std::string& error)
{
    STaDdsImage dds;
    if (!taCheckTextureName(m_textures, name, error) ||
        !taCheckDds(data, size, maxTextureSize(ETATEXKIND_2D),
                    maxTextureSize(ETATEXKIND_VOLUME), dds, error))
        return nullptr;
    // taCheckDds tests only against the 2D and volume limits, so a cube's face width is checked
    // here against the separate cube limit.
    if (dds.kind == ETADDS_CUBE && (dds.width > maxTextureSize(ETATEXKIND_CUBE))) {
        error = "its faces are beyond the driver's largest cube face (" + std::to_string(maxTextureSize(ETATEXKIND_CUBE)) + ")";
        return nullptr;
    }
    // m_compressedUpload, set in the constructor, is passed on to DDS texture creation.
    CTaGLTexture* texture = taGLMakeDdsTexture(name, data, size, dds, mipMaps, m_compressedUpload, error);
    if (texture) {
        m_textures.add(texture);
        texture->drop();
    }
    return texture;
}

u32 CTaGLVideoDriverExt::maxPixelSamplers()
{
    // The extra layers take units TA_EXTRA_TEXTURE_UNIT and up; a pixel stage reads at most
    // GL_MAX_TEXTURE_IMAGE_UNITS samplers.
    GLint combined = 0, pixel = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &combined);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &pixel);
    // extra = clamp(combined − TA_EXTRA_TEXTURE_UNIT, 0, TA_MATERIAL_EXTRA_LAYERS), the extra
    // layers that fit below the combined unit limit; the result is TA_MATERIAL_LAYERS + extra,
    // capped at the per-stage limit and never negative.
    const int extra = std::max(0, std::min<int>(TA_MATERIAL_EXTRA_LAYERS, combined - TA_EXTRA_TEXTURE_UNIT));
    return static_cast<u32>(std::max(0, std::min<int>(TA_MATERIAL_LAYERS + extra, pixel)));
}

u32 CTaGLVideoDriverExt::maxTextureSize(ETaTextureKind kind)
{
    GLint value = 0;
    glGetIntegerv(kind == ETATEXKIND_VOLUME ? GL_MAX_3D_TEXTURE_SIZE
                  : kind == ETATEXKIND_CUBE ? GL_MAX_CUBE_MAP_TEXTURE_SIZE
                                        : GL_MAX_TEXTURE_SIZE,
                  &value);
    // A failed query leaves 0 and a negative value is treated as 0, so every size check then fails
    // rather than passing.
    return value > 0 ? static_cast<u32>(value) : 0;
}

unsigned CTaGLVideoDriverExt::irrlichtTextureName(video::ITexture* texture)
{
    // Only OpenGL textures have a GL name; null and other driver types give 0.
    if (!texture || texture->getDriverType() != video::EDT_OPENGL)
        return 0;
    auto found = m_irrlichtNames.find(texture);
    if (found != m_irrlichtNames.end())
        return found->second;
    // Irrlicht keeps the GL name to itself; it binds a material's first layer on unit 0 when it
    // draws, so a triangle of no area (which draws nothing) shows it. Through Irrlicht's own draw,
    // its cache of bindings stays true.
    video::SMaterial material;
    material.Lighting = false;
    // A depth test that never passes, together with a zero-area triangle, ensures nothing reaches
    // the framebuffer while Irrlicht binds layer 0.
    material.ZBuffer = video::ECFN_NEVER;
    material.ZWriteEnable = false;
    material.setTexture(0, texture);
    m_driver->setMaterial(material);
    const video::S3DVertex vertices[3];
    const u16 indices[3] = {0, 1, 2};
    m_driver->drawVertexPrimitiveList(vertices, 3, indices, 1, video::EVT_STANDARD, scene::EPT_TRIANGLES,
                                      video::EIT_16BIT);
    GLint active = GL_TEXTURE0, name = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    // The active unit is restored so the driver's state is left as it was.
    glActiveTexture(active);
    if (name <= 0 || !glIsTexture(name))
        return 0;
    // The grab keeps the texture alive while its pointer is a cache key; a name of 0 is not
    // cached, so the probe is repeated next time.
    texture->grab();
    m_irrlichtNames[texture] = static_cast<unsigned>(name);
    return static_cast<unsigned>(name);
}

bool CTaGLVideoDriverExt::prepareTexture(video::ITexture* texture, bool srgb)
{
    if (!texture)
        return false;
    // Textures made by this extension already own a GL name and any sRGB copy, so nothing is
    // needed for them.
    if (dynamic_cast<CTaGLTexture*>(texture))
        return true;
    const unsigned name = irrlichtTextureName(texture);
    // An sRGB copy is made only for A8R8G8B8 textures, and only once; even a zero result is
    // stored, which stops repeated attempts.
    if (name && srgb && texture->getColorFormat() == video::ECF_A8R8G8B8 && !m_irrlichtSrgb.count(texture))
        m_irrlichtSrgb.emplace(texture, taGLMakeSrgbCopy(name, texture->hasMipMaps()));
    return name != 0;
}

// Answers the same question as prepareTexture without drawing or creating anything, so it is free
// of side effects.
bool CTaGLVideoDriverExt::texturePrepared(video::ITexture* texture, bool srgb)
{
    if (!texture)
        return false;
    if (dynamic_cast<CTaGLTexture*>(texture))
        return true;
    if (!m_irrlichtNames.count(texture))
        return false;
    return !srgb || texture->getColorFormat() != video::ECF_A8R8G8B8 || m_irrlichtSrgb.count(texture);
}

bool CTaGLVideoDriverExt::bindTexture(u32 unit, video::ITexture* texture, bool srgb)
{
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    // Units beyond the combined image-unit limit are refused without any GL call.
    if (static_cast<GLint>(unit) >= units)
        return false;
    GLenum target = GL_TEXTURE_2D;
    unsigned name = 0;
    if (texture) {
        if (auto* own = dynamic_cast<CTaGLTexture*>(texture)) {
            target = own->target();
            name = own->glName();
            // With srgb requested, the texture's sRGB copy is used when it has one; otherwise the
            // plain name is used.
            if (srgb)
                if (const unsigned copy = own->srgbName())
                    name = copy;
        } else if (prepareTexture(texture, srgb)) {
            name = m_irrlichtNames[texture];
            auto found = m_irrlichtSrgb.find(texture);
            if (srgb && found != m_irrlichtSrgb.end() && found->second)
                name = found->second;
        }
        // Irrlicht's cache covers 2D bindings on units 0 to 3, so a 2D bind there is refused; cube
        // and volume textures may still use those units.
        if (!name || (target == GL_TEXTURE_2D && unit < 4))
            return false;
    }
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + unit);
    if (texture) {
        glBindTexture(target, name);
    } else {
        // Unbinding clears cube and 3D on any unit, but 2D only from unit 4 upward, for the same
        // cache reason.
        if (unit >= 4)
            glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        glBindTexture(GL_TEXTURE_3D, 0);
    }
    glActiveTexture(active);
    return true;
}

u32 CTaGLVideoDriverExt::drawInstancedQuads(const f32* instances, u32 count, u32 floatsPerInstance, u32 batchSize)
{
    // Each instance must be whole vec3 attributes: with 9 floats there are three attributes, a
    // stride of 36 bytes, and at most TA_INSTANCE_ATTRIBUTE_COUNT of them.
    if (!instances || count == 0 || batchSize == 0 || floatsPerInstance == 0 || floatsPerInstance % 3 != 0 ||
        floatsPerInstance > 3 * TA_INSTANCE_ATTRIBUTE_COUNT)
        return 0;
    // The material through Irrlicht's own draw (its states, the shader program and its constants),
    // with a triangle of no area, which draws nothing; the program stays in use after it.
    const video::S3DVertex nothing[3];
    const u16 nothingIndices[3] = {0, 1, 2};
    m_driver->drawVertexPrimitiveList(nothing, 3, nothingIndices, 1, video::EVT_STANDARD, scene::EPT_TRIANGLES,
                                      video::EIT_16BIT);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // Without a current program the per-instance attributes would have no shader to read them, so
    // nothing is drawn and 0 is returned.
    if (program == 0)
        return 0;
    if (!m_quadBuffer) {
        // The four corners (0,0), (0,1), (1,1) and (1,0) serve as both position and texture
        // coordinate, and the indices split the quad into triangles 0-1-2 and 0-2-3.
        static const f32 corners[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        static const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        glGenBuffers(1, &m_quadBuffer);
        glGenBuffers(1, &m_quadIndices);
        glGenBuffers(1, &m_instanceBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    }
    const GLsizei stride = static_cast<GLsizei>(floatsPerInstance * sizeof(f32));
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
    // Re-specifying the store with null data and then filling it avoids waiting on draws that may
    // still read the previous contents.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * stride, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count) * stride, instances);

    glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndices);
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
    const u32 inputs = floatsPerInstance / 3;
    for (u32 a = 0; a < inputs; ++a) {
        glEnableVertexAttribArray(TA_INSTANCE_ATTRIBUTE + a);
        // A divisor of 1 advances each instance attribute once per quad instead of once per
        // vertex.
        glVertexAttribDivisor(TA_INSTANCE_ATTRIBUTE + a, 1);
    }
    u32 batches = 0;
    // Batches are bounded by batchSize: 10 instances with a batch size of 4 draw 4, 4 and 2 and
    // return 3; each batch moves the attribute offsets to first × stride.
    for (u32 first = 0; first < count; first += batchSize, ++batches) {
        const u32 n = count - first < batchSize ? count - first : batchSize;
        for (u32 a = 0; a < inputs; ++a)
            glVertexAttribPointer(TA_INSTANCE_ATTRIBUTE + a, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(size_t(first) * stride + a * 3 * sizeof(f32)));
        glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(n));
    }
    // Divisors are reset to 0 before the arrays are disabled, so later non-instanced draws on
    // these attribute slots read per vertex again.
    for (u32 a = 0; a < inputs; ++a) {
        glVertexAttribDivisor(TA_INSTANCE_ATTRIBUTE + a, 0);
        glDisableVertexAttribArray(TA_INSTANCE_ATTRIBUTE + a);
    }
    // Irrlicht draws from client memory and expects no buffer bound.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return batches;
}
