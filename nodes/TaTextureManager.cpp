// The texture manager.
#include "nodes/TaTextureManager.h"

#include "core/TaLog.h"
#include "driver/TaVideoDriverExt.h"
#include "effects/TaEffectDef.h"
#include "files/TaFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace irr;

namespace {

// Sets the driver's mip-map creation flag for the life of the guard, then puts the old value back.
class CMipMapFlag
{
public:
    // Reads the current flag before changing it, so guards nested in one another each put back the
    // value they found, in reverse order of creation.
    CMipMapFlag(video::IVideoDriver* driver, bool value)
        : m_driver(driver), m_old(driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS))
    {
        m_driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, value);
    }
    ~CMipMapFlag() { m_driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, m_old); }

private:
    video::IVideoDriver* m_driver;
    bool m_old;
};

// True when the name ends in ".dds" in any letter case; a name shorter than four characters never
// matches, which also keeps `file + length - 4` inside the string.
bool isDds(const char* file)
{
    const size_t length = strlen(file);
    return length >= 4 && strcasecmp(file + length - 4, ".dds") == 0;
}

// The generator of the random textures: s <- s * 214013 + 2531011 (mod 2^32), each draw the bits
// 16 to 30 of the new state; a fresh one with seed 0 for each texture.
class CRandom
{
public:
    u32 next()
    {
        m_state = m_state * 214013u + 2531011u;
        // The mask keeps 15 bits, so each draw is 0 to 32767, which is why both generators divide
        // by 32767 to scale a draw into 0 to 1.
        return (m_state >> 16) & 0x7FFFu;
    }

private:
    u32 m_state = 0;
};

// Irrlicht's float-to-byte colour conversion: the low 8 bits of floor(255 * value + 0.5), so a
// value above 1 wraps (1.5 gives 127).
u32 toByte(float value)
{
    // Going through s32 keeps a negative result defined before the mask: -1 gives floor(-254.5) =
    // -255, whose low byte is 1.
    return static_cast<u32>(static_cast<s32>(std::floor(255.0f * value + 0.5f))) & 0xFFu;
}

u32 colourWord(float red, float green, float blue, float alpha)
{
    // Alpha lands in the top byte and blue in the low byte, so (1, 0, 0, 1) gives 0xFFFF0000.
    return toByte(alpha) << 24 | toByte(red) << 16 | toByte(green) << 8 | toByte(blue);
}

// Copies one row at a time at the image's pitch, because a row of the image may be longer than
// side * 4 bytes; `pixels` must hold side * side words, and the caller drops the returned image.
video::IImage* imageOf(video::IVideoDriver* driver, const std::vector<u32>& pixels, u32 side)
{
    video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(side, side));
    if (!image)
        return nullptr;
    auto* target = static_cast<u8*>(image->lock());
    for (u32 y = 0; y < side; ++y)
        memcpy(target + image->getPitch() * y, pixels.data() + size_t(y) * side, side * 4);
    image->unlock();
    return image;
}

// Sums in 64 bits and clamps to the u32 maximum, so a count too large for 32 bits becomes
// 0xFFFFFFFF and fails the later size check rather than wrapping to a small number.
u32 vertexCount(scene::IMesh* mesh)
{
    u64 count = 0;
    for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b)
        count += mesh->getMeshBuffer(b)->getVertexCount();
    return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(count);
}

// Vertex k of a buffer (every vertex type starts with the standard vertex's fields).
video::S3DVertex* vertexAt(scene::IMeshBuffer* buffer, u32 k)
{
    // Steps by the pitch of the buffer's own vertex type, so the k-th vertex of a two-coordinate
    // or tangent buffer is found correctly even though it is read as a standard vertex.
    return reinterpret_cast<video::S3DVertex*>(static_cast<u8*>(buffer->getVertices()) +
                                               size_t(k) * video::getVertexPitchFromType(buffer->getVertexType()));
}

} // namespace

bool taCubeFaceFiles(const std::string& file, std::string faces[6])
{
    // Example: "sky00.png" has its dot at 5 with '0' at 4, so the base is "sky" and the faces are
    // "sky00.png" to "sky05.png".
    const size_t dot = file.rfind('.');
    // Rejects a name with no dot, an empty extension, or fewer than three characters before the
    // dot.
    if (dot == std::string::npos || dot < 3 || dot + 1 == file.size())
        return false;
    if (file[dot - 1] != '0' && file[dot - 2] != '0')
        return false;
    const std::string base = file.substr(0, dot - 2), extension = file.substr(dot + 1);
    for (int d = 0; d < 6; ++d)
        faces[d] = base + "0" + char('0' + d) + "." + extension;
    return true;
}

std::vector<uint32_t> taRandRotPixels()
{
    const u32 side = 64;
    std::vector<uint32_t> pixels(side * side);
    CRandom random;
    // x is the outer loop, so consecutive draws fill a column; changing the loop order changes
    // every texel.
    for (u32 x = 0; x < side; ++x)
        for (u32 y = 0; y < side; ++y) {
            // Scales a draw to an angle from 0 to 2π (6.2831855 is 2π as a float).
            const float angle = float(random.next()) * 6.2831855f / 32767.0f;
            pixels[y * side + x] = colourWord(std::cos(angle) * 0.5f + 1.0f, std::sin(angle) * 0.5f + 1.0f, 0.0f, 1.0f);
        }
    return pixels;
}

std::vector<uint32_t> taRandVecPixels()
{
    const u32 side = 512;
    std::vector<uint32_t> pixels(side * side);
    CRandom random;
    for (u32 x = 0; x < side; ++x)
        for (u32 y = 0; y < side; ++y) {
            float a, b, c;
            // Redraws all three values until (a, b, c) lies inside the unit sphere, so each stored
            // vector has length at most 1 and no negative component; a rejected try consumes three
            // draws, which shifts every later texel.
            do {
                a = float(random.next()) / 32767.0f;
                b = float(random.next()) / 32767.0f;
                c = float(random.next()) / 32767.0f;
            } while (a * a + b * b + c * c > 1.0f);
            pixels[y * side + x] = colourWord(a, b, c, 1.0f);
        }
    return pixels;
}

// Each call builds the pixels again; because each generator starts from seed 0, the same name
// always gives the same image.
video::IImage* taCreateGeneratedImage(video::IVideoDriver* driver, const char* name)
{
    if (!driver || !name)
        return nullptr;
    if (strcmp(name, "RandRot") == 0)
        return imageOf(driver, taRandRotPixels(), 64);
    if (strcmp(name, "RandVec") == 0)
        return imageOf(driver, taRandVecPixels(), 512);
    return nullptr;
}

// Example: 1000 vertices, width 256 with normals gives 128 vertices per row and ceil(1000 / 128) =
// 8 rows; the row count is taken in 64 bits so vertices + perRow - 1 cannot overflow.
bool taMeshVertexTextureSize(u32 vertices, u32 width, bool withNormals, u32 maxHeight, u32& perRow, u32& height)
{
    perRow = withNormals ? width / 2 : width;
    if (!vertices || !perRow)
        return false;
    const u64 rows = (u64(vertices) + perRow - 1) / perRow;
    if (rows > maxHeight)
        return false;
    height = static_cast<u32>(rows);
    return true;
}

void taFillMeshVertexImage(scene::IMesh* mesh, u32 perRow, bool withNormals, STaTextureImage& image)
{
    // Any format other than A16B16G16R16F is written as 32-bit floats, so each texel is 8 bytes in
    // the half format and 16 bytes otherwise.
    const bool half = image.format == video::ECF_A16B16G16R16F;
    auto put = [&](u32 x, u32 y, const core::vector3df& value) {
        // A texel outside the image is skipped, so an image smaller than the layout loses vertices
        // instead of being written past its end.
        if (x >= image.width || y >= image.height)
            return;
        u8* texel = image.pixel(x, y);
        const float values[4] = {value.X, value.Y, value.Z, 0.0f};
        for (int c = 0; c < 4; ++c) {
            if (half) {
                const uint16_t word = taFloatToHalfTruncate(values[c]);
                memcpy(texel + c * 2, &word, 2);
            } else {
                memcpy(texel + c * 4, &values[c], 4);
            }
        }
    };
    // k runs over every buffer in turn, so a buffer's vertices continue where the previous buffer
    // stopped; this is the same order in which taNumberMeshVertices numbers them.
    u64 k = 0;
    for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
        scene::IMeshBuffer* buffer = mesh->getMeshBuffer(b);
        for (u32 i = 0; i < buffer->getVertexCount(); ++i, ++k) {
            const video::S3DVertex* vertex = vertexAt(buffer, i);
            // Example: 128 per row and k = 300 gives row 2, column 44; with normals the position
            // goes to x 88 and the normal to x 89.
            const u32 row = static_cast<u32>(k / perRow), column = static_cast<u32>(k % perRow);
            if (withNormals) {
                put(column * 2, row, vertex->Pos);
                put(column * 2 + 1, row, vertex->Normal);
            } else {
                put(column, row, vertex->Pos);
            }
        }
    }
}

void taNumberMeshVertices(scene::IMesh* mesh)
{
    if (!mesh)
        return;
    u32 k = 0;
    for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
        scene::IMeshBuffer* buffer = mesh->getMeshBuffer(b);
        for (u32 i = 0; i < buffer->getVertexCount(); ++i)
            vertexAt(buffer, i)->Color = video::SColor(k++);
        // Marks the vertices as changed, so any copy of the buffer kept by the driver picks up the
        // new colours.
        buffer->setDirty(scene::EBT_VERTEX);
    }
}

// The device is dereferenced here and must not be null.
CTaTextureManager::CTaTextureManager(IrrlichtDevice* device, ITaVideoDriverExt* driverExt)
    : m_device(device), m_driver(device->getVideoDriver()), m_driverExt(driverExt)
{
}

void CTaTextureManager::checkMipMaps(video::ITexture* texture, bool mipMaps, const char* file)
{
    // The null driver's own textures have no levels at all: there is nothing to compare.
    if (!texture || (texture->getDriverType() == video::EDT_NULL && !dynamic_cast<CTaTexture*>(texture)))
        return;
    // Only warns: the texture already made under that name is returned in the mode it has.
    if (texture->hasMipMaps() != mipMaps)
        taPrint(ETALOG_WARN,
                "WARN: Cannot get MipMap mode %s for texture %s. Same texture is already created in the other mode",
                mipMaps ? "ENABLED" : "DISABLED", file);
}

video::ITexture* CTaTextureManager::loadFile(const char* file, bool mipMaps)
{
    // The lookup comes before the flag is set, so a texture already made keeps its mode whatever
    // `mipMaps` asks; checkMipMaps then reports the mismatch.
    if (video::ITexture* existing = m_driverExt->findTexture(file))
        return existing;
    // The guard lives until the function returns, so it covers both Irrlicht's loader and the DDS
    // path.
    CMipMapFlag flag(m_driver, mipMaps);
    if (!isDds(file))
        return m_driver->getTexture(file);
    // A DDS file is read whole and made by the driver extension (cube and volume files, the file's
    // own levels, compressed pixels); the reason of a refusal is logged like the driver's own.
    const STaFileBlock block = taReadWholeFile(file);
    if (!block.data) {
        taPrint(ETALOG_ERROR, "Could not open file of texture: %s", file);
        return nullptr;
    }
    std::string error;
    // On refusal the extension fills `error`, and that text goes into the log.
    video::ITexture* texture = m_driverExt->addDdsTexture(file, block.data.get(), block.size, mipMaps, error);
    if (!texture)
        taPrint(ETALOG_ERROR, "Could not load texture '%s': %s", file, error.c_str());
    return texture;
}

video::ITexture* CTaTextureManager::getTexture(const char* file, bool mipMaps)
{
    // A null or empty name yields nullptr without reaching the driver.
    if (!file || !*file)
        return nullptr;
    video::ITexture* texture = loadFile(file, mipMaps);
    checkMipMaps(texture, mipMaps, file);
    return texture;
}

video::ITexture* CTaTextureManager::getTextureByType(const char* file, int effectTextureType)
{
    // A volume type goes to getVolumeTexture, a cube type to a mip-mapped cube, and any other
    // value to a mip-mapped 2D texture.
    if (effectTextureType == ETAFX_TYPE_TEXTURE3D)
        return getVolumeTexture(file);
    if (effectTextureType == ETAFX_TYPE_TEXTURECUBE)
        return getCubeTexture(file, true);
    return getTexture(file, true);
}

video::ITexture* CTaTextureManager::getCubeTexture(const char* file, bool mipMaps)
{
    if (!file || !*file)
        return nullptr;
    // The "_cube" suffix keeps the cube apart from the 2D texture that the first face file may
    // also be loaded as.
    const std::string name = std::string(file) + "_cube";
    if (video::ITexture* existing = m_driverExt->findTexture(name.c_str()))
        return existing;
    std::string faces[6];
    if (!taCubeFaceFiles(file, faces))
        return nullptr;
    io::IFileSystem* fileSystem = m_device->getFileSystem();
    // All six face files must exist before any of them is read.
    for (const std::string& face : faces)
        if (!fileSystem->existFile(face.c_str()))
            return nullptr;
    video::IImage* images[6] = {};
    // Drops each image made so far and clears its slot, so calling it a second time drops nothing
    // twice.
    auto dropImages = [&images] {
        for (video::IImage*& image : images)
            if (image) {
                image->drop();
                image = nullptr;
            }
    };
    for (int d = 0; d < 6; ++d)
        if (!(images[d] = m_driver->createImageFromFile(faces[d].c_str()))) {
            dropImages();
            return nullptr;
        }
    video::ITexture* texture;
    std::string error;
    {
        CMipMapFlag flag(m_driver, mipMaps);
        texture = m_driverExt->addCubeTexture(name.c_str(), images, mipMaps, error);
    }
    if (!texture)
        taPrint(ETALOG_ERROR, "Fail to create cube texture for '%s': %s", file, error.c_str());
    checkMipMaps(texture, mipMaps, file);
    // The manager's references to the six images are released whether or not the texture was made.
    dropImages();
    return texture;
}

video::ITexture* CTaTextureManager::getTextureOrCube(const char* file, bool mipMaps)
{
    if (!file || !*file)
        return nullptr;
    std::string faces[6];
    // A name in face form whose six files all exist becomes a cube; otherwise, including when only
    // some faces exist, the file is loaded as a 2D texture.
    if (taCubeFaceFiles(file, faces)) {
        io::IFileSystem* fileSystem = m_device->getFileSystem();
        if (std::all_of(faces, faces + 6, [fileSystem](const std::string& face) { return fileSystem->existFile(face.c_str()); }))
            return getCubeTexture(file, mipMaps);
    }
    return getTexture(file, mipMaps);
}

video::ITexture* CTaTextureManager::getR32FTexture(const char* file)
{
    if (!file || !*file)
        return nullptr;
    video::IImage* image = m_driver->createImageFromFile(file);
    if (!image)
        return nullptr;
    // The "_r32f" suffix keeps the float copy apart from the plain texture of the same file.
    const std::string name = std::string(file) + "_r32f";
    if (video::ITexture* existing = m_driverExt->findTexture(name.c_str())) {
        image->drop();
        return existing;
    }
    STaTextureImage floats;
    const bool converted = taImageToR32F(image, floats);
    // The image is dropped before the result is tested, so both outcomes release it.
    image->drop();
    if (!converted)
        return nullptr;
    CMipMapFlag flag(m_driver, false);
    std::string error;
    video::ITexture* texture = m_driverExt->addImageTexture(name.c_str(), floats, false, error);
    if (!texture)
        taPrint(ETALOG_ERROR, "Fail to create float texture for '%s': %s", file, error.c_str());
    return texture;
}

video::ITexture* CTaTextureManager::getVolumeTexture(const char* file)
{
    if (!file || !*file)
        return nullptr;
    // Only a cached texture of volume kind is reused; a 2D texture under the same name does not
    // count.
    if (auto* existing = dynamic_cast<CTaTexture*>(m_driverExt->findTexture(file)))
        if (existing->getKind() == ETATEXKIND_VOLUME)
            return existing;
    // Volume textures follow the driver's current mip-map flag rather than a value of their own.
    const bool mipMaps = m_driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS);
    if (isDds(file))
        return loadFile(file, mipMaps);
    video::IImage* strip = m_driver->createImageFromFile(file);
    if (!strip)
        return nullptr;
    const core::dimension2du size = strip->getDimension();
    // The strip holds `side` squares of side x side in one row, slice z starting at column z *
    // side; a 16-high strip must therefore be 256 wide. `side` is 64-bit so side * side cannot
    // overflow.
    const u64 side = size.Height;
    if (strip->getColorFormat() != video::ECF_R8G8B8) {
        taPrint(ETALOG_ERROR, "Fail to create 3D tex for '%s': convertion 2D->3D requires R8G8B8 format", file);
        strip->drop();
        return nullptr;
    }
    if (size.Width != side * side) {
        taPrint(ETALOG_ERROR, "Fail to create 3D tex for '%s': 2D image Width != Height x Height", file);
        strip->drop();
        return nullptr;
    }
    // The volume must fit the driver before anything is allocated for it.
    STaTextureImage volume;
    // The size is checked against the driver's limit before `allocate` is tried, so an oversized
    // strip fails without allocating.
    if (side > m_driverExt->maxTextureSize(ETATEXKIND_VOLUME) ||
        !volume.allocate(ETATEXKIND_VOLUME, video::ECF_A8R8G8B8, size.Height, size.Height, size.Height)) {
        taPrint(ETALOG_ERROR, "Fail to create 3D tex for '%s'", file);
        strip->drop();
        return nullptr;
    }
    const u32 h = size.Height;
    const auto* pixels = static_cast<const u8*>(strip->lock());
    const u32 pitch = strip->getPitch();
    for (u32 z = 0; z < h; ++z)
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < h; ++x) {
                // Irrlicht's R8G8B8 holds red first; the volume is A8R8G8B8 (B, G, R, A bytes).
                const u8* from = pixels + size_t(y) * pitch + (size_t(z) * h + x) * 3;
                u8* to = volume.pixel(x, y, z);
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                // R8G8B8 has no alpha, so every voxel is made opaque.
                to[3] = 255;
            }
    strip->unlock();
    strip->drop();
    std::string error;
    // Stored under the file's own name, which is the name the lookup at the top checks.
    video::ITexture* texture = m_driverExt->addImageTexture(file, volume, mipMaps, error);
    if (!texture)
        taPrint(ETALOG_ERROR, "Fail to create 3D tex for '%s'", file);
    return texture;
}

video::ITexture* CTaTextureManager::getRandRotTexture()
{
    // The fixed name is the one getNamedTexture tests, so either path finds the texture made by
    // the other.
    if (video::ITexture* existing = m_driverExt->findTexture("RandRot"))
        return existing;
    video::IImage* image = taCreateGeneratedImage(m_driver, "RandRot");
    if (!image)
        return nullptr;
    CMipMapFlag flag(m_driver, false);
    video::ITexture* texture = m_driver->addTexture("RandRot", image);
    // The texture has been made from the image by now, so the manager's reference is dropped at
    // once.
    image->drop();
    return texture;
}

video::ITexture* CTaTextureManager::getRandVecTexture()
{
    if (video::ITexture* existing = m_driverExt->findTexture("RandVec"))
        return existing;
    video::IImage* image = taCreateGeneratedImage(m_driver, "RandVec");
    if (!image)
        return nullptr;
    CMipMapFlag flag(m_driver, false);
    video::ITexture* texture = m_driver->addTexture("RandVec", image);
    image->drop();
    return texture;
}

video::ITexture* CTaTextureManager::getCurlNoiseTexture()
{
    if (auto* existing = dynamic_cast<CTaTexture*>(m_driverExt->findTexture("CurlNoise3D")))
        if (existing->getKind() == ETATEXKIND_VOLUME)
            return existing;
    // Texel (i, j, k) holds voxel (i, j, k) biased to unsigned bytes: red x, green y, blue z.
    int edge = 0;
    const int8_t* vectors = nullptr;
    STaTextureImage image;
    // A missing source, a refusing source, an edge below 1, null vectors or a failed allocation
    // all end in the same log line and nullptr.
    if (!m_curlSource || !m_curlSource(m_curlUser, edge, vectors) || edge < 1 || !vectors ||
        !image.allocate(ETATEXKIND_VOLUME, video::ECF_A8R8G8B8, u32(edge), u32(edge), u32(edge))) {
        taPrint(ETALOG_ERROR, "Failed to get Curl noise image");
        return nullptr;
    }
    // The source must supply three bytes for each of the edge³ voxels.
    const size_t count = size_t(edge) * edge * edge;
    for (size_t v = 0; v < count; ++v) {
        uint8_t* texel = image.bytes.data() + v * 4;
        // Vector components x, y, z go to bytes 2, 1, 0 (A8R8G8B8 is stored B, G, R, A); adding
        // 128 after promotion to int maps -128 to 0 and 127 to 255.
        texel[0] = uint8_t(vectors[v * 3 + 2] + 128);
        texel[1] = uint8_t(vectors[v * 3 + 1] + 128);
        texel[2] = uint8_t(vectors[v * 3 + 0] + 128);
        texel[3] = 255;
    }
    std::string error;
    CTaTexture* texture = m_driverExt->addImageTexture("CurlNoise3D", image, false, error);
    if (!texture)
        taPrint(ETALOG_ERROR, "Failed to create Curl noise texture");
    return texture;
}

video::ITexture* CTaTextureManager::getNamedTexture(const char* name)
{
    if (!name || !*name)
        return nullptr;
    // Any texture already under the name is returned, even one not made by these generators.
    if (video::ITexture* existing = m_driverExt->findTexture(name))
        return existing;
    if (strcmp(name, "RandRot") == 0)
        return getRandRotTexture();
    if (strcmp(name, "RandVec") == 0)
        return getRandVecTexture();
    if (strcmp(name, "CurlNoise3D") == 0)
        return getCurlNoiseTexture();
    // Any other name gives nullptr; no file is loaded here.
    return nullptr;
}

video::ITexture* CTaTextureManager::getRenderTarget(const core::dimension2du& size, video::ECOLOR_FORMAT format)
{
    // The key's texture is null, because only width, height and format take part in the
    // comparison.
    const SRenderTarget key = {size.Width, size.Height, static_cast<u32>(format), nullptr};
    auto before = [](const SRenderTarget& a, const SRenderTarget& b) {
        if (a.width != b.width)
            return a.width < b.width;
        if (a.height != b.height)
            return a.height < b.height;
        return a.format < b.format;
    };
    auto found = std::lower_bound(m_renderTargets.begin(), m_renderTargets.end(), key, before);
    // lower_bound gives the first entry not ordered before the key; if the key is not ordered
    // before it either, the two are equal and the cached target is shared.
    if (found != m_renderTargets.end() && !before(key, *found))
        return found->texture;
    video::ITexture* texture;
    {
        CMipMapFlag flag(m_driver, false);
        // Every target is named "rt"; reuse goes only through m_renderTargets, so each new size
        // and format pair makes a separate texture.
        texture = m_driver->addRenderTargetTexture(size, "rt", format);
    }
    if (!texture)
        return nullptr;
    m_renderTargets.push_back({size.Width, size.Height, static_cast<u32>(format), texture});
    // Sorting again after each append keeps the order that lower_bound relies on.
    std::sort(m_renderTargets.begin(), m_renderTargets.end(), before);
    return texture;
}

video::ITexture* CTaTextureManager::createMeshVertexTexture(scene::IMesh* mesh, const char* name, bool floatFormat,
                                                            u32 width, bool withNormals)
{
    if (!mesh || !name || !*name)
        return nullptr;
    // Unlike the other getters, an existing name is an error here: the caller must pick a new
    // name.
    if (m_driverExt->findTexture(name)) {
        taPrint(ETALOG_ERROR, "ERROR: Mesh vertex texture '%s' already exist", name);
        return nullptr;
    }
    const u32 vertices = vertexCount(mesh);
    const u32 maxSide = m_driverExt->maxTextureSize(ETATEXKIND_2D);
    u32 perRow = 0, height = 0;
    // A width above the driver's limit fails first, and the height is limited to the same maximum
    // side.
    if (width > maxSide || !taMeshVertexTextureSize(vertices, width, withNormals, maxSide, perRow, height)) {
        taPrint(ETALOG_ERROR, "Mesh vertex texture '%s': %u vertices do not fit a texture %u texels wide%s", name,
                vertices, width, withNormals ? " with normals" : "");
        return nullptr;
    }
    STaTextureImage image;
    // floatFormat selects 32-bit floats; otherwise the channels are 16-bit halves.
    if (!image.allocate(ETATEXKIND_2D, floatFormat ? video::ECF_A32B32G32R32F : video::ECF_A16B16G16R16F, width, height, 1))
        return nullptr;
    taFillMeshVertexImage(mesh, perRow, withNormals, image);
    CMipMapFlag flag(m_driver, false);
    std::string error;
    video::ITexture* texture = m_driverExt->addImageTexture(name, image, false, error);
    if (!texture)
        taPrint(ETALOG_ERROR, "Mesh vertex texture '%s': %s", name, error.c_str());
    return texture;
}
