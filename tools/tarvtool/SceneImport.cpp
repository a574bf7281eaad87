// The import: Assimp reads the file; its node tree is flattened into world-space tracks sampled at
// every frame (scene documents have no parents); meshes become LightWave objects (one point per
// Assimp vertex, so morph files can name them) and materials LightWave surfaces.
//
// Coordinates: glTF and Assimp are right-handed (x right, y up, z towards the viewer); the engine is
// left-handed (z forward). Every point and transform is mirrored in z: a point (x, y, z) becomes
// (x, y, -z), a matrix W becomes M W M with M = diag(1, 1, -1). LightWave polygons list their
// corners clockwise seen from the front, in left-handed coordinates; a mirrored glTF triangle's
// corners are clockwise seen from the back, so they are written in reverse order.
#include "tools/tarvtool/SceneImport.h"

#include "scene/tf/TF.h"
#include "tools/tarvtool/TfWriter.h"

#include <assimp/GltfMaterial.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <irrlicht.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// --- Small helpers ---------------------------------------------------------------------------

// A float as the document writes it: 6 significant digits (which hides the last bit of noise of a
// float sampled from matrices), no "-0".
std::string num(double value)
{
    // Non-finite values are written as 0, so the document never holds "nan" or "inf". For example,
    // 1.0000001 prints as "1", 123456789 as "1.23457e+08", and -0.0 gives "-0", which is replaced
    // by "0".
    if (!std::isfinite(value))
        value = 0;
    char text[32];
    snprintf(text, sizeof(text), "%.6g", value);
    return strcmp(text, "-0") == 0 ? "0" : text;
}

// Lowers ASCII letters byte by byte. The unsigned char cast keeps tolower defined for bytes above
// 127.
std::string lower(std::string s)
{
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// A name that works as a file name and as a document entry name: letters, digits, '-', '_' and '.'.
std::string safeName(const std::string& name, const char* fallback)
{
    std::string out;
    for (char c : name)
        out += isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ? c : '_';
    // Leading dots are dropped, so the result cannot be "." or "..", nor start with a dot. For
    // example, "..my mesh" becomes "my_mesh". A name left empty gives the fallback.
    while (!out.empty() && out[0] == '.')
        out.erase(0, 1);
    return out.empty() ? fallback : out;
}

// A name as a string value: one line, no blanks at the ends.
std::string lineOf(const std::string& name, const std::string& fallback)
{
    // Control characters below 32 become blanks, then blanks are trimmed from both ends: "\tBox
    // 1\n" gives "Box 1". A name made only of blanks and control characters gives the fallback.
    std::string out;
    for (char c : name)
        out += static_cast<unsigned char>(c) < 32 ? ' ' : c;
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return fallback;
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// Hands out names once each, comparing without case (the engine finds files in any case).
class CUniqueNames
{
public:
    std::string take(const std::string& wanted)
    {
        std::string name = wanted;
        // Lower-cased names are remembered. Taking "Box", "Box" and "box" in turn gives "Box",
        // "Box.2" and "box.3".
        for (int k = 2; !m_taken.insert(lower(name)).second; ++k)
            name = wanted + "." + std::to_string(k);
        return name;
    }

private:
    std::set<std::string> m_taken;
};

std::string extensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // Returns the lower-cased text after the last dot of the last path component. "a.b/c" and "c"
    // both give "", and "x/Y.PNG" gives "png".
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : lower(path.substr(dot + 1));
}

std::string stemOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    // A leading dot belongs to the name: ".png" stays ".png", and "a.tar.gz" gives "a.tar". Both
    // '/' and '\' count as separators.
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // Only '/' separates folders here. A bare file name gives ".", so joining it with "/" stays
    // relative to the current folder.
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool readWhole(const std::string& path, std::string& bytes)
{
    // False when the file cannot be opened. An empty file that opens gives true and "".
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}

// --- Big-endian chunks (LightWave objects and morph files) ------------------------------------

class CBigEndian
{
public:
    // Holds the bytes written so far. chunk() patches sizes into earlier positions, so only
    // appends may happen between opening a chunk and closing it.
    std::string bytes;
    // Writes the low 8 bits of v. The wider writers below emit the most significant byte first.
    void u8(unsigned v) { bytes += char(v & 0xFF); }
    void u16(unsigned v)
    {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void f32(float v)
    {
        // The float's bit pattern is copied unchanged and written as a big-endian 32-bit integer.
        uint32_t bits;
        memcpy(&bits, &v, 4);
        u32(bits);
    }
    void id(const char* four) { bytes.append(four, 4); }
    // A NUL-terminated string padded to an even length.
    void s0(const std::string& s)
    {
        bytes += s;
        bytes += '\0';
        // The NUL is counted in the length, and a pad byte is added when that total is odd. "ab"
        // writes 'a', 'b', 0, 0, while "abc" writes 'a', 'b', 'c', 0.
        if ((s.size() + 1) & 1)
            bytes += '\0';
    }
    // A point or polygon index: two bytes below 0xFF00, else four with the top byte 0xFF.
    void vx(uint32_t v)
    {
        // For example, 300 writes 01 2C, while 0x12345 writes FF 01 23 45. The leading 0xFF marks
        // the four-byte form.
        if (v < 0xFF00)
            u16(v);
        else
            u32(0xFF000000u | v);
    }
    // A chunk of `id` around what `body` writes, with a 32-bit (or 16-bit, for sub-chunks) size and a
    // pad byte after an odd body.
    template <typename F> void chunk(const char* four, F body, bool sub = false)
    {
        // The size field is written as zero first and overwritten once the body's length is known.
        // `at` stays valid because the body only appends.
        id(four);
        const size_t at = bytes.size();
        if (sub)
            u16(0);
        else
            u32(0);
        const size_t start = bytes.size();
        body();
        // The size counts the body alone, not the id, the size field or the pad. A 5-byte body is
        // recorded as 5 and followed by one pad byte.
        const size_t size = bytes.size() - start;
        if (sub) {
            bytes[at] = char(size >> 8);
            bytes[at + 1] = char(size);
        } else {
            for (int k = 0; k < 4; ++k)
                bytes[at + k] = char(size >> (24 - 8 * k));
        }
        if (size & 1)
            u8(0);
    }
    template <typename F> void sub(const char* four, F body) { chunk(four, body, true); }
};

// --- What glTF says that Assimp does not pass on ----------------------------------------------

struct STaGltfFacts {
    // Set once the file parsed as glTF JSON. Cameras use it to prefer the file's yfov and to place
    // a camera at its node's origin.
    bool gltf = false;
    // (node name, "translation" / "rotation" / "scale" / "weights") -> interpolation.
    std::map<std::pair<std::string, std::string>, std::string> interpolation;
    // Keyed by glTF node name, which is the name Assimp's node lookup is given later.
    std::map<std::string, double> lightIntensity; // by node name
    std::map<std::string, double> lightRange;     // by node name
    std::map<std::string, double> cameraYFov;     // by node name
    // Cubic-spline channels as the file holds them (Assimp keeps only their values): the key times
    // in seconds and, per key, the in-tangent, the value and the out-tangent, `width` floats each.
    struct SCubic {
        std::vector<float> times, data;
        unsigned width = 0;
    };
    std::map<std::pair<std::string, std::string>, SCubic> cubic;
    std::vector<std::string> notes;
};

// Extensions this import reads itself. Any other name in extensionsUsed gets a note.
const char* kKnownExtensions[] = {"KHR_lights_punctual", "KHR_materials_emissive_strength"};

// The JSON of a .gltf, or of a .glb's first chunk (and its binary chunk into `bin`).
bool gltfJson(const std::string& bytes, std::string& json, std::string& bin)
{
    // A .glb starts with a 12-byte header, then a chunk whose length and type "JSON" sit at bytes
    // 12 and 16. The length is checked against what remains, so substr never reads past the file.
    if (bytes.size() >= 20 && bytes.compare(0, 4, "glTF") == 0) {
        uint32_t length = 0;
        memcpy(&length, bytes.data() + 12, 4);
        if (bytes.compare(16, 4, "JSON") != 0 || length > bytes.size() - 20)
            return false;
        json = bytes.substr(20, length);
        const size_t next = 20 + size_t(length);
        // An optional second chunk typed "BIN" followed by a NUL, which is part of its four type
        // bytes. A length too large for the file leaves `bin` empty instead of failing.
        if (bytes.size() - next >= 8 && bytes.compare(next + 4, 4, std::string("BIN\0", 4)) == 0) {
            uint32_t binLength = 0;
            memcpy(&binLength, bytes.data() + next, 4);
            if (binLength <= bytes.size() - next - 8)
                bin = bytes.substr(next + 8, binLength);
        }
        return true;
    }
    // Anything without the .glb magic is taken as .gltf JSON text as it stands.
    json = bytes;
    return true;
}

double numberOr(const rapidjson::Value& object, const char* key, double fallback)
{
    // Returns the fallback for a non-object, a missing key or a non-number value, so malformed
    // JSON never reaches GetDouble.
    if (!object.IsObject() || !object.HasMember(key) || !object[key].IsNumber())
        return fallback;
    return object[key].GetDouble();
}

std::string percentDecoded(const std::string& uri)
{
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            // A '%' followed by two hex digits becomes that byte: "a%20b" gives "a b". A '%'
            // without two hex digits after it is kept, and every backslash becomes '/'.
            out += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i] == '\\' ? '/' : uri[i];
        }
    }
    return out;
}

bool base64Decoded(const std::string& text, std::string& out)
{
    uint32_t bits = 0; // the bits not yet taken, at most 12
    int have = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else if (c == '=')
            break;
        else
            return false;
        // Six bits go in per character, and a byte comes out whenever at least eight are held;
        // masking to 12 bits keeps only the bits still pending. For example, "TQ==" yields the
        // single byte 'M' and stops at the first '='. Both the standard and the URL-safe alphabets
        // are read, and any other character fails the decode.
        bits = ((bits << 6) | uint32_t(v)) & 0xFFF;
        have += 6;
        if (have >= 8) {
            have -= 8;
            out += char((bits >> have) & 0xFF);
        }
    }
    return true;
}

// The floats of a glTF accessor (normalized integers scaled as glTF says), every access checked
// against its buffer view and buffer.
class CTaGltfAccessors
{
public:
    CTaGltfAccessors(const rapidjson::Document& doc, const std::string& folder, const std::string& bin)
        : m_doc(doc), m_folder(folder), m_bin(bin)
    {
    }
    // Reads accessor `index` into `out` as count times width floats, component by component. It
    // returns false for sparse accessors, missing or mistyped fields, unknown types or component
    // types, and any element outside its view or buffer.
    bool floats(unsigned index, std::vector<float>& out, unsigned& width)
    {
        const rapidjson::Value* accessors = array("accessors");
        const rapidjson::Value* views = array("bufferViews");
        if (!accessors || !views || index >= accessors->Size() || !(*accessors)[index].IsObject())
            return false;
        const rapidjson::Value& a = (*accessors)[index];
        if (!a.HasMember("bufferView") || !a["bufferView"].IsUint() || a.HasMember("sparse") || !a.HasMember("count") ||
            !a["count"].IsUint() || !a.HasMember("componentType") || !a["componentType"].IsUint() ||
            !a.HasMember("type") || !a["type"].IsString())
            return false;
        const std::string type = a["type"].GetString();
        width = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : 0;
        const unsigned component = a["componentType"].GetUint();
        // glTF component types: 5126 is float (4 bytes), 5122 and 5123 are signed and unsigned
        // short (2), 5120 and 5121 are signed and unsigned byte (1). Any other type gets size 0
        // and is refused.
        const size_t size = component == 5126 ? 4 : component == 5122 || component == 5123 ? 2
                                                  : component == 5120 || component == 5121 ? 1 : 0;
        const unsigned viewIndex = a["bufferView"].GetUint();
        if (width == 0 || size == 0 || viewIndex >= views->Size() || !(*views)[viewIndex].IsObject())
            return false;
        const bool normalized = a.HasMember("normalized") && a["normalized"].IsBool() && a["normalized"].GetBool();
        const rapidjson::Value& view = (*views)[viewIndex];
        const std::string* buffer = view.HasMember("buffer") && view["buffer"].IsUint() ? data(view["buffer"].GetUint()) : nullptr;
        const uint64_t viewOffset = numberOr(view, "byteOffset", 0), viewLength = numberOr(view, "byteLength", 0);
        // A missing byteStride means tightly packed elements, so the stride equals the element
        // size. A stride smaller than one element is refused.
        const uint64_t element = size * width, stride = uint64_t(numberOr(view, "byteStride", double(element)));
        const uint64_t offset = uint64_t(numberOr(a, "byteOffset", 0)), count = a["count"].GetUint();
        // The last element ends at offset + stride × (count − 1) + element, which must fit in the
        // view; the view in turn must fit in the buffer. For example, 10 packed VEC3 floats need 0
        // + 12 × 9 + 12 = 120 bytes. The arithmetic is 64-bit.
        if (!buffer || viewOffset + viewLength > buffer->size() || stride < element || count == 0 ||
            offset + stride * (count - 1) + element > viewLength)
            return false;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buffer->data()) + viewOffset + offset;
        out.clear();
        for (uint64_t i = 0; i < count; ++i)
            for (unsigned c = 0; c < width; ++c) {
                const unsigned char* p = bytes + i * stride + c * size;
                float v;
                switch (component) {
                case 5126: memcpy(&v, p, 4); break;
                // Normalized signed values are divided by the type's maximum and clamped at −1.
                // Otherwise −128 / 127 would come out just below −1.
                case 5120: v = normalized ? std::max(int8_t(*p) / 127.0f, -1.0f) : float(int8_t(*p)); break;
                case 5121: v = normalized ? *p / 255.0f : float(*p); break;
                case 5122: {
                    int16_t x;
                    memcpy(&x, p, 2);
                    v = normalized ? std::max(x / 32767.0f, -1.0f) : float(x);
                    break;
                }
                default: {
                    uint16_t x;
                    memcpy(&x, p, 2);
                    v = normalized ? x / 65535.0f : float(x);
                }
                }
                // Non-finite floats read from the buffer are stored as 0.
                out.push_back(std::isfinite(v) ? v : 0.0f);
            }
        return true;
    }

private:
    const rapidjson::Value* array(const char* name) const
    {
        return m_doc.HasMember(name) && m_doc[name].IsArray() ? &m_doc[name] : nullptr;
    }
    // Buffers are decoded once and cached by index. A buffer without "uri" is taken to be the .glb
    // binary chunk, which is allowed only as buffer 0.
    const std::string* data(unsigned index)
    {
        auto known = m_buffers.find(index);
        if (known != m_buffers.end())
            return &known->second;
        const rapidjson::Value* buffers = array("buffers");
        if (!buffers || index >= buffers->Size() || !(*buffers)[index].IsObject())
            return nullptr;
        const rapidjson::Value& b = (*buffers)[index];
        std::string bytes;
        if (!b.HasMember("uri")) {
            if (index != 0)
                return nullptr;
            bytes = m_bin;
        } else if (!b["uri"].IsString()) {
            return nullptr;
        } else {
            const std::string uri = b["uri"].GetString();
            const size_t comma = uri.find(',');
            // A data URI must carry ";base64" somewhere before its comma, and its payload must
            // decode. Any other uri is a file path relative to the glTF's folder, after
            // percent-decoding.
            if (uri.compare(0, 5, "data:") == 0) {
                if (comma == std::string::npos || uri.rfind(";base64", comma) == std::string::npos ||
                    !base64Decoded(uri.substr(comma + 1), bytes))
                    return nullptr;
            } else if (!readWhole(m_folder + "/" + percentDecoded(uri), bytes)) {
                return nullptr;
            }
        }
        // Returns a pointer into m_buffers. std::map entries do not move when others are inserted,
        // so pointers handed out earlier stay valid.
        return &(m_buffers[index] = bytes);
    }

    const rapidjson::Document& m_doc;
    std::string m_folder, m_bin;
    std::map<unsigned, std::string> m_buffers;
};

std::string gltfNodeName(const rapidjson::Value& nodes, unsigned index)
{
    // An invalid index gives "". A node without a name, or with an empty one, becomes "nodes_"
    // followed by its index, for example "nodes_3".
    if (!nodes.IsArray() || index >= nodes.Size() || !nodes[index].IsObject())
        return "";
    const rapidjson::Value& node = nodes[index];
    if (node.HasMember("name") && node["name"].IsString() && node["name"].GetStringLength() > 0)
        return node["name"].GetString();
    return "nodes_" + std::to_string(index);
}

// From the file's bytes; external buffers are looked for in `folder`.
STaGltfFacts gltfFactsOf(const std::string& bytes, const std::string& folder)
{
    STaGltfFacts facts;
    std::string json, bin;
    rapidjson::Document doc;
    // The JSON is parsed with its exact length, so the .glb chunk needs no terminating NUL. Any
    // failure returns empty facts with `gltf` false.
    if (!gltfJson(bytes, json, bin) || doc.Parse(json.c_str(), json.size()).HasParseError() || !doc.IsObject())
        return facts; // Assimp says what is wrong with it
    facts.gltf = true;
    static const rapidjson::Value kEmpty(rapidjson::kArrayType);
    // A missing "nodes" member is replaced by an empty array. gltfNodeName then returns "" for
    // every index.
    const rapidjson::Value& nodes = doc.HasMember("nodes") ? doc["nodes"] : kEmpty;
    CTaGltfAccessors accessors(doc, folder, bin);
    if (doc.HasMember("animations") && doc["animations"].IsArray()) {
        for (const rapidjson::Value& animation : doc["animations"].GetArray()) {
            if (!animation.IsObject() || !animation.HasMember("channels") || !animation.HasMember("samplers") ||
                !animation["channels"].IsArray() || !animation["samplers"].IsArray())
                continue;
            const rapidjson::Value& samplers = animation["samplers"];
            for (const rapidjson::Value& channel : animation["channels"].GetArray()) {
                if (!channel.IsObject() || !channel.HasMember("target") || !channel["target"].IsObject() ||
                    !channel.HasMember("sampler") || !channel["sampler"].IsUint())
                    continue;
                const rapidjson::Value& target = channel["target"];
                const unsigned sampler = channel["sampler"].GetUint();
                if (!target.HasMember("node") || !target["node"].IsUint() || !target.HasMember("path") ||
                    !target["path"].IsString() || sampler >= samplers.Size() || !samplers[sampler].IsObject())
                    continue;
                // A sampler that names no interpolation defaults to LINEAR.
                std::string mode = "LINEAR";
                if (samplers[sampler].HasMember("interpolation") && samplers[sampler]["interpolation"].IsString())
                    mode = samplers[sampler]["interpolation"].GetString();
                const std::pair<std::string, std::string> key{gltfNodeName(nodes, target["node"].GetUint()),
                                                              target["path"].GetString()};
                // Stored per (node name, path) pair. A later channel on the same pair overwrites
                // the earlier entry.
                facts.interpolation[key] = mode;
                if (mode != "CUBICSPLINE")
                    continue;
                const rapidjson::Value& s = samplers[sampler];
                STaGltfFacts::SCubic cubic;
                unsigned timeWidth = 0;
                // An unreadable accessor, key times wider than one float, or an output count that
                // is not a multiple of 3 × keys leaves the channel out of `cubic`. collectChannels
                // then notes that it is sampled through key values.
                if (!s.HasMember("input") || !s["input"].IsUint() || !s.HasMember("output") || !s["output"].IsUint() ||
                    !accessors.floats(s["input"].GetUint(), cubic.times, timeWidth) ||
                    !accessors.floats(s["output"].GetUint(), cubic.data, cubic.width) || timeWidth != 1 ||
                    cubic.data.size() % (3 * cubic.times.size()) != 0)
                    continue; // sampled through Assimp's key values, with a note
                // For weights, the width is derived from the data. For example, 4 keys of 3
                // targets hold 4 × 3 × 3 = 36 floats, and 36 / (3 × 4) gives 3. For the other
                // paths the accessor's own width must match exactly.
                if (key.second == "weights") // one float per target: a key is 3 x targets floats
                    cubic.width = unsigned(cubic.data.size() / (3 * cubic.times.size()));
                else if (cubic.data.size() != size_t(3) * cubic.times.size() * cubic.width)
                    continue;
                facts.cubic[key] = std::move(cubic);
            }
        }
    }
    // Light definitions in file order, so that each node's "light" index can be looked up.
    std::vector<const rapidjson::Value*> lights;
    if (doc.HasMember("extensions") && doc["extensions"].IsObject() &&
        doc["extensions"].HasMember("KHR_lights_punctual") && doc["extensions"]["KHR_lights_punctual"].IsObject()) {
        const rapidjson::Value& ext = doc["extensions"]["KHR_lights_punctual"];
        if (ext.HasMember("lights") && ext["lights"].IsArray())
            for (const rapidjson::Value& light : ext["lights"].GetArray())
                lights.push_back(&light);
    }
    const rapidjson::Value* cameras = doc.HasMember("cameras") && doc["cameras"].IsArray() ? &doc["cameras"] : nullptr;
    if (nodes.IsArray()) {
        for (unsigned i = 0; i < nodes.Size(); ++i) {
            const rapidjson::Value& node = nodes[i];
            if (!node.IsObject())
                continue;
            const std::string name = gltfNodeName(nodes, i);
            if (node.HasMember("extensions") && node["extensions"].IsObject() &&
                node["extensions"].HasMember("KHR_lights_punctual")) {
                const rapidjson::Value& use = node["extensions"]["KHR_lights_punctual"];
                if (use.IsObject() && use.HasMember("light") && use["light"].IsUint() &&
                    use["light"].GetUint() < lights.size()) {
                    const rapidjson::Value& light = *lights[use["light"].GetUint()];
                    // Intensity defaults to 1 when absent. Range is stored only when the light
                    // gives one, and a missing range later means no falloff.
                    facts.lightIntensity[name] = numberOr(light, "intensity", 1.0);
                    if (light.IsObject() && light.HasMember("range") && light["range"].IsNumber())
                        facts.lightRange[name] = light["range"].GetDouble();
                }
            }
            if (cameras && node.HasMember("camera") && node["camera"].IsUint() &&
                node["camera"].GetUint() < cameras->Size()) {
                const rapidjson::Value& camera = (*cameras)[node["camera"].GetUint()];
                if (camera.IsObject() && camera.HasMember("perspective") && camera["perspective"].IsObject())
                    facts.cameraYFov[name] = numberOr(camera["perspective"], "yfov", 0.8);
            }
        }
    }
    // Extensions the engine has no counterpart for, each with what uses it.
    if (doc.HasMember("extensionsUsed") && doc["extensionsUsed"].IsArray()) {
        for (const rapidjson::Value& used : doc["extensionsUsed"].GetArray()) {
            if (!used.IsString())
                continue;
            const std::string name = used.GetString();
            if (std::find(std::begin(kKnownExtensions), std::end(kKnownExtensions), name) != std::end(kKnownExtensions))
                continue;
            // Collects the users of the extension into one text, for example "material 'Glass',
            // material '(unnamed)'". Only materials are searched.
            std::string users;
            if (doc.HasMember("materials") && doc["materials"].IsArray())
                for (const rapidjson::Value& material : doc["materials"].GetArray())
                    if (material.IsObject() && material.HasMember("extensions") && material["extensions"].IsObject() &&
                        material["extensions"].HasMember(name.c_str()))
                        users += std::string(users.empty() ? "" : ", ") + "material '" +
                                 (material.HasMember("name") && material["name"].IsString()
                                      ? material["name"].GetString() : "(unnamed)") + "'";
            // KHR_texture_transform gets no note here, because image() notes any non-identity
            // texture transform for each material instead.
            if (name == "KHR_texture_transform")
                continue; // said per material, from Assimp's texture transforms
            facts.notes.push_back("extension " + name + " is not imported" +
                                  (users.empty() ? std::string() : " (used by " + users + ")"));
        }
    }
    return facts;
}

STaGltfFacts readGltfFacts(const std::string& path)
{
    // Only .gltf and .glb files are parsed. Any other file, or one that cannot be read, gives
    // empty facts with `gltf` false.
    const std::string ext = extensionOf(path);
    std::string bytes;
    if ((ext != "gltf" && ext != "glb") || !readWhole(path, bytes))
        return STaGltfFacts();
    return gltfFactsOf(bytes, folderOf(path));
}

// --- Animation --------------------------------------------------------------------------------

enum class ETaKeys { Linear, Step, Cubic };

ETaKeys keysOf(const STaGltfFacts& facts, const std::string& node, const char* path)
{
    // A (node, path) pair without a recorded interpolation is sampled linearly.
    auto found = facts.interpolation.find({node, path});
    if (found == facts.interpolation.end())
        return ETaKeys::Linear;
    return found->second == "STEP" ? ETaKeys::Step : found->second == "CUBICSPLINE" ? ETaKeys::Cubic : ETaKeys::Linear;
}

// The key pair around `time` and the fraction between them (0 before the first key, the last key
// after the end; a step key holds until the next).
template <typename Key> void around(const Key* keys, unsigned count, double time, ETaKeys mode, unsigned& a,
                                    unsigned& b, double& f)
{
    // Example: keys at ticks 0, 10 and 20 with time 15 give a = 1, b = 2 and f = 0.5. Time 25
    // gives a = b = 2, and time −3 gives a = b = 0. count must be at least 1 for callers that read
    // keys[a].
    a = b = 0;
    f = 0;
    if (count == 0 || time <= keys[0].mTime)
        return;
    if (time >= keys[count - 1].mTime) {
        a = b = count - 1;
        return;
    }
    unsigned k = unsigned(std::upper_bound(keys, keys + count, time, [](double t, const Key& key) {
                              return t < key.mTime;
                          }) - keys) - 1;
    a = k;
    b = k + 1;
    const double span = keys[b].mTime - keys[a].mTime;
    // f stays 0 for step keys, so the earlier key holds until the next one. It also stays 0 when
    // two keys share a time, which avoids dividing by zero.
    f = mode == ETaKeys::Step || span <= 0 ? 0 : (time - keys[a].mTime) / span;
}

aiVector3D vectorAt(const aiVectorKey* keys, unsigned count, double time, ETaKeys mode)
{
    unsigned a, b;
    double f;
    around(keys, count, time, mode, a, b, f);
    // Blends the key pair linearly. When a == b, or f is 0, the result is exactly keys[a].
    return keys[a].mValue + (keys[b].mValue - keys[a].mValue) * float(f);
}

aiQuaternion rotationAt(const aiQuatKey* keys, unsigned count, double time, ETaKeys mode)
{
    unsigned a, b;
    double f;
    around(keys, count, time, mode, a, b, f);
    aiQuaternion q;
    // Uses Assimp's quaternion interpolation between the pair, then normalizes the result.
    aiQuaternion::Interpolate(q, keys[a].mValue, keys[b].mValue, float(f));
    return q.Normalize();
}

// A cubic-spline channel at `seconds` (glTF's Hermite curve through the keys and their tangents),
// `keys.width` floats into `out`.
void cubicAt(const STaGltfFacts::SCubic& keys, double seconds, float* out)
{
    const size_t n = keys.times.size();
    const unsigned w = keys.width;
    // For key k, glTF stores the in-tangent, the value and the out-tangent, each `w` floats wide.
    // `which` 0, 1 or 2 selects among them.
    auto part = [&](size_t key, int which, unsigned c) { return keys.data[(key * 3 + size_t(which)) * w + c]; };
    size_t a = 0, b = 0;
    double s = 0, span = 0;
    // At or after the last key, both ends are the last key with s = 0, which returns its value. At
    // or before the first key, a = b = 0 gives the first key's value.
    if (seconds >= keys.times[n - 1]) {
        a = b = n - 1;
    } else if (seconds > keys.times[0]) {
        a = size_t(std::upper_bound(keys.times.begin(), keys.times.end(), float(seconds)) - keys.times.begin()) - 1;
        b = a + 1;
        span = keys.times[b] - keys.times[a];
        s = span > 0 ? (seconds - keys.times[a]) / span : 0;
    }
    const double s2 = s * s, s3 = s2 * s;
    // This is the Hermite basis. At s = 0.5 the two values weigh 0.5 each, a's out-tangent +0.125
    // and b's in-tangent −0.125, and both tangents are scaled by the key span in seconds.
    for (unsigned c = 0; c < w; ++c)
        out[c] = float((2 * s3 - 3 * s2 + 1) * part(a, 1, c) + (s3 - 2 * s2 + s) * span * part(a, 2, c) +
                       (-2 * s3 + 3 * s2) * part(b, 1, c) + (s3 - s2) * span * part(b, 0, c));
}

// Holds one animated node: its Assimp channel, the animation's ticks per second, each component's
// interpolation, and where readable the file's cubic keys for translation, rotation and scale.
struct STaNodeChannel {
    const aiNodeAnim* anim = nullptr;
    double ticksPerSecond = 25;
    ETaKeys position = ETaKeys::Linear, rotation = ETaKeys::Linear, scaling = ETaKeys::Linear;
    // The file's own cubic-spline keys of translation, rotation and scale, where it has them.
    const STaGltfFacts::SCubic* cubic[3] = {nullptr, nullptr, nullptr};
};

// Holds one node's morph-weight channel, its interpolation, and the file's cubic weight keys when
// they were readable.
struct STaMorphChannel {
    const aiMeshMorphAnim* anim = nullptr;
    double ticksPerSecond = 25;
    ETaKeys mode = ETaKeys::Linear;
    const STaGltfFacts::SCubic* cubic = nullptr;
};

// Evaluates the collected channels at a time in seconds. collectChannels fills `nodes` and
// `morphs` by node name; track() and writeObjects then read them per frame.
class CTaSampler
{
public:
    std::map<std::string, STaNodeChannel> nodes;
    std::map<std::string, STaMorphChannel> morphs;

    aiMatrix4x4 local(const aiNode* node, double seconds) const
    {
        // A node without a channel keeps its static transform.
        auto found = nodes.find(node->mName.C_Str());
        if (found == nodes.end())
            return node->mTransformation;
        const STaNodeChannel& c = found->second;
        aiVector3D scaling, position;
        aiQuaternion rotation;
        // The static transform is decomposed first, so a channel that lacks some component, such
        // as rotation keys, keeps the static value for it.
        node->mTransformation.Decompose(scaling, rotation, position);
        // Assimp key times are in ticks, while the file's cubic keys are in seconds.
        const double t = seconds * c.ticksPerSecond;
        float v[4];
        if (c.cubic[0] && c.cubic[0]->width == 3) {
            cubicAt(*c.cubic[0], seconds, v);
            position = aiVector3D(v[0], v[1], v[2]);
        } else if (c.anim->mNumPositionKeys)
            position = vectorAt(c.anim->mPositionKeys, c.anim->mNumPositionKeys, t, c.position);
        if (c.cubic[1] && c.cubic[1]->width == 4) {
            cubicAt(*c.cubic[1], seconds, v);
            // glTF stores quaternions as x, y, z, w, but aiQuaternion's constructor takes w first.
            rotation = aiQuaternion(v[3], v[0], v[1], v[2]).Normalize();
        } else if (c.anim->mNumRotationKeys)
            rotation = rotationAt(c.anim->mRotationKeys, c.anim->mNumRotationKeys, t, c.rotation);
        if (c.cubic[2] && c.cubic[2]->width == 3) {
            cubicAt(*c.cubic[2], seconds, v);
            scaling = aiVector3D(v[0], v[1], v[2]);
        } else if (c.anim->mNumScalingKeys)
            scaling = vectorAt(c.anim->mScalingKeys, c.anim->mNumScalingKeys, t, c.scaling);
        return aiMatrix4x4(scaling, rotation, position);
    }

    aiMatrix4x4 world(const aiNode* node, double seconds) const
    {
        aiMatrix4x4 m = local(node, seconds);
        // Ancestors are multiplied on the left at the same time, giving root × … × parent × local.
        for (const aiNode* p = node->mParent; p; p = p->mParent)
            m = local(p, seconds) * m;
        return m;
    }

    // The weight of target `target` of the node's meshes at a time; `rest` without a channel.
    float weight(const std::string& node, unsigned target, float rest, double seconds) const
    {
        // A node without a morph channel keeps the rest weight given by the caller.
        auto found = morphs.find(node);
        if (found == morphs.end())
            return rest;
        const STaMorphChannel& c = found->second;
        // Cubic channels evaluate every target at once and pick out one. A target beyond the cubic
        // width falls back to Assimp's keys.
        if (c.cubic && target < c.cubic->width) {
            std::vector<float> all(c.cubic->width);
            cubicAt(*c.cubic, seconds, all.data());
            return all[target];
        }
        if (c.anim->mNumKeys == 0)
            return rest;
        const aiMeshMorphKey* keys = c.anim->mKeys;
        unsigned a, b;
        double f;
        around(keys, c.anim->mNumKeys, seconds * c.ticksPerSecond, c.mode, a, b, f);
        // A key that does not list the target counts as weight 0 for it.
        auto valueAt = [&](const aiMeshMorphKey& key) {
            for (unsigned k = 0; k < key.mNumValuesAndWeights; ++k)
                if (key.mValues[k] == target)
                    return float(key.mWeights[k]);
            return 0.0f;
        };
        return float(valueAt(keys[a]) + (valueAt(keys[b]) - valueAt(keys[a])) * f);
    }
};

// --- Engine coordinates -----------------------------------------------------------------------

aiVector3D mirrored(const aiVector3D& v)
{
    return aiVector3D(v.x, v.y, -v.z);
}

aiMatrix4x4 mirrored(const aiMatrix4x4& m)
{
    // M W M with M = diag(1, 1, −1) negates each entry whose row or column, but not both, is z:
    // a3, b3, c1, c2 and the z translation c4. c3 is negated twice and stays as it is.
    aiMatrix4x4 r = m;
    r.a3 = -r.a3;
    r.b3 = -r.b3;
    r.c1 = -r.c1;
    r.c2 = -r.c2;
    r.c4 = -r.c4;
    return r;
}

struct STaPose {
    float position[3], hpb[3], scale[3];
    bool sheared = false;
};

STaPose poseOf(const aiMatrix4x4& world)
{
    // Decomposes a world matrix into engine position, heading-pitch-bank and scale, after
    // mirroring z.
    const aiMatrix4x4 m = mirrored(world);
    aiVector3D scaling, position;
    aiQuaternion rotation;
    m.Decompose(scaling, rotation, position);
    STaPose pose;
    const aiMatrix3x3 r = rotation.GetMatrix();
    // The rotation's 3×3 is passed row by row to taImportHeadingPitchBank.
    const float rm[9] = {r.a1, r.a2, r.a3, r.b1, r.b2, r.b3, r.c1, r.c2, r.c3};
    taImportHeadingPitchBank(rm, pose.hpb);
    for (int k = 0; k < 3; ++k) {
        pose.position[k] = position[k];
        pose.scale[k] = scaling[k];
    }
    // Rebuilt from its parts, the matrix must come back: else a parent's non-uniform scale shears it.
    const aiMatrix4x4 back(scaling, rotation, position);
    // size starts at 1e-6, so a matrix near zero still gets a positive tolerance.
    float size = 1e-6f, worst = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            size = std::max(size, std::fabs(m[i][j]));
            worst = std::max(worst, std::fabs(m[i][j] - back[i][j]));
        }
    // The pose counts as sheared when any rebuilt 3×3 entry is off by more than 0.1 % of the
    // largest entry.
    pose.sheared = worst > 1e-3f * size;
    return pose;
}

// A frame whose -z is `look` and +y `up` (cameras and lights of Assimp look along -z by default).
aiMatrix4x4 lookFrame(const aiVector3D& position, aiVector3D look, aiVector3D up)
{
    // A zero look direction falls back to −z, the default view direction stated above.
    if (look.SquareLength() < 1e-12f)
        look = aiVector3D(0, 0, -1);
    look.Normalize();
    aiVector3D z = -look;
    // An up vector parallel to the view, or a zero one, cannot fix the roll. World y is used
    // instead, or world x when the view itself is nearly vertical.
    if (std::fabs(up * z) > 0.999f * up.Length() || up.SquareLength() < 1e-12f)
        up = std::fabs(z.y) < 0.9f ? aiVector3D(0, 1, 0) : aiVector3D(1, 0, 0);
    // x = up × z and y = z × x form an orthonormal frame with z = −look. The matrix has x, y and z
    // as its columns and `position` as its translation.
    aiVector3D x = (up ^ z).Normalize();
    aiVector3D y = z ^ x;
    return aiMatrix4x4(x.x, y.x, z.x, position.x, x.y, y.y, z.y, position.y, x.z, y.z, z.z, position.z, 0, 0, 0, 1);
}

// --- The document -----------------------------------------------------------------------------

class CTaDocument
{
public:
    void open(const std::string& name)
    {
        // Builds the text form of the document. Each open() must be matched by a close(), because
        // line() indents by two spaces per depth.
        line("{ " + name);
        ++m_depth;
    }
    void close()
    {
        --m_depth;
        line("}");
    }
    void string(const std::string& name, const std::string& value) { line(name + " STR " + value); }
    void i4(const std::string& name, std::initializer_list<long> values)
    {
        std::string text = name + " I4";
        for (long v : values)
            text += " " + std::to_string(v);
        line(text);
    }
    void fp(const std::string& name, std::initializer_list<double> values)
    {
        std::string text = name + " FP";
        for (double v : values)
            text += " " + num(v);
        line(text);
    }
    // Channels of samples: one FP value when no channel changes, else a track per channel.
    void channels(const std::string& name, const std::vector<std::vector<float>>& samples)
    {
        // Compares samples as they will be printed, so samples that differ only beyond six
        // significant digits count as constant.
        bool still = true;
        for (const std::vector<float>& c : samples)
            for (float v : c)
                still = still && num(v) == num(c[0]);
        // For example, a position constant at (1, 2, 3) writes "position FP 1 2 3". If any channel
        // changes, every channel is written as a track.
        if (still) {
            std::string text = name + " FP";
            for (const std::vector<float>& c : samples)
                text += " " + num(c[0]);
            line(text);
            return;
        }
        // A single changing channel stays on one line, for example "value FP_C DAT 2 0 0.5 RUN 3
        // 1".
        if (samples.size() == 1) {
            line(name + " FP_C " + records(samples[0]));
            return;
        }
        // Several channels are written as a bracketed block with one record line per channel, in
        // channel order.
        line(name + " FP_C [");
        ++m_depth;
        for (const std::vector<float>& c : samples)
            line(records(c));
        --m_depth;
        line("]");
    }
    const std::string& text() const { return m_text; }

private:
    void line(const std::string& text)
    {
        m_text.append(size_t(2 * m_depth), ' ');
        m_text += text;
        m_text += '\n';
    }
    // RUN for three or more equal samples in a row, DAT for the rest.
    static std::string records(const std::vector<float>& samples)
    {
        // For example, [1, 1, 1, 2, 3] gives "RUN 3 1 DAT 2 2 3". Two equal samples stay in DAT,
        // because a run needs three.
        std::vector<std::string> text;
        for (float v : samples)
            text.push_back(num(v));
        std::string out;
        std::vector<std::string> literal;
        // Emits any samples held back as a DAT record with their count. It runs before each RUN
        // and once at the end.
        auto flush = [&]() {
            if (literal.empty())
                return;
            out += (out.empty() ? "" : " ") + std::string("DAT ") + std::to_string(literal.size());
            for (const std::string& v : literal)
                out += " " + v;
            literal.clear();
        };
        for (size_t i = 0; i < text.size();) {
            size_t j = i;
            while (j < text.size() && text[j] == text[i])
                ++j;
            if (j - i >= 3) {
                flush();
                out += (out.empty() ? "" : " ") + std::string("RUN ") + std::to_string(j - i) + " " + text[i];
            } else {
                literal.insert(literal.end(), text.begin() + long(i), text.begin() + long(j));
            }
            i = j;
        }
        flush();
        return out;
    }
    int m_depth = 0;
    std::string m_text;
};

// --- Materials --------------------------------------------------------------------------------

struct STaMap {
    std::string image; // the picture in the output folder ("Images/...")
    // The UV set the map reads: 0 for the first, 1 for the second.
    unsigned uvSet = 0;
};

struct STaSurface {
    std::string name;
    // A surface starts as opaque, non-emissive, non-metallic 0.8 grey with roughness 1 and bump 1.
    // surface() overwrites only what the material defines.
    float base[3] = {0.8f, 0.8f, 0.8f};
    float alpha = 1;
    float emissive[3] = {0, 0, 0};
    float metallic = 0, roughness = 1, bump = 1;
    bool blend = false, twoSided = false;
    STaMap baseMap, emissiveMap, normalMap;
};

class CTaImport
{
public:
    // The glTF facts are read once from the input path, and their notes enter the result before
    // any others.
    CTaImport(const aiScene* scene, const std::string& input, const STaImportOptions& options, STaImportResult& result)
        : m_scene(scene), m_input(input), m_options(options), m_result(result), m_facts(readGltfFacts(input))
    {
        for (const std::string& note : m_facts.notes)
            this->note(note);
    }

    // Fills `files` with output path and bytes for the document, the objects, the morph files and
    // the pictures. It returns false with `error` set when the scene has nothing to show or the
    // binary form fails.
    bool run(std::map<std::string, std::string>& files, std::string& error);

private:
    void note(const std::string& text)
    {
        // Repeated notes are kept once. For example, a material used by many meshes yields a given
        // message a single time.
        if (std::find(m_result.notes.begin(), m_result.notes.end(), text) == m_result.notes.end())
            m_result.notes.push_back(text);
    }
    void collectChannels();
    std::string image(const aiMaterial* material, aiTextureType type, const std::string& who, STaMap& map);
    const STaSurface& surface(unsigned index);
    std::string meshFile(const aiNode* node, const std::vector<unsigned>& meshes, unsigned& targets,
                         std::vector<float>& restWeights);
    void writeObjects(CTaDocument& doc);
    void writeCameras(CTaDocument& doc);
    void writeLights(CTaDocument& doc);
    void writeSceneObjects(CTaDocument& doc);
    std::vector<std::vector<float>> track(const aiNode* node, const aiMatrix4x4& offset, bool& sheared,
                                          std::vector<std::vector<float>>& rotation,
                                          std::vector<std::vector<float>>& scale) const;
    void forEachNode(const aiNode* node, const std::function<void(const aiNode*)>& visit) const
    {
        visit(node);
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            forEachNode(node->mChildren[i], visit);
    }

    const aiScene* m_scene;
    std::string m_input;
    const STaImportOptions& m_options;
    STaImportResult& m_result;
    STaGltfFacts m_facts;
    CTaSampler m_sampler;
    // The number of samples per track. collectChannels sets it to frameEnd + 1; before that it is
    // 1.
    unsigned m_samples = 1;

    // Points at the caller's map of output path to bytes during run(). image() and meshFile() add
    // to that map.
    std::map<std::string, std::string>* m_files = nullptr;
    CUniqueNames m_fileNames;
    std::map<std::string, std::string> m_images; // source -> output path
    std::map<unsigned, STaSurface> m_surfaces;
    struct STaMeshFile {
        std::string path;
        std::vector<unsigned> surfaces; // material indices, in the order of the object's surfaces
        unsigned targets = 0;
        std::vector<float> restWeights;
    };
    // Keyed by the exact list of mesh indices, so nodes with the same meshes in the same order
    // share one .lwo file. m_meshOrder keeps the order of first writing and points into this map,
    // whose entries do not move.
    std::map<std::vector<unsigned>, STaMeshFile> m_meshFiles;
    std::vector<const STaMeshFile*> m_meshOrder;
};

void CTaImport::collectChannels()
{
    // Sets up sampling for the chosen animations and derives the frame count from the longest of
    // them.
    double longest = 0;
    bool found = false;
    for (unsigned a = 0; a < m_scene->mNumAnimations; ++a) {
        const aiAnimation* anim = m_scene->mAnimations[a];
        // With -anim, only the animation of that name is read. Without it, all animations are
        // read, and the first channel for each node wins.
        if (!m_options.animation.empty() && m_options.animation != anim->mName.C_Str())
            continue;
        found = true;
        // A ticks-per-second of 0 or less is taken as 25. The duration in ticks becomes seconds.
        const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 25.0;
        longest = std::max(longest, anim->mDuration / tps);
        const std::string animName = lineOf(anim->mName.C_Str(), "animation " + std::to_string(a + 1));
        for (unsigned c = 0; c < anim->mNumChannels; ++c) {
            const aiNodeAnim* channel = anim->mChannels[c];
            const std::string node = channel->mNodeName.C_Str();
            if (m_sampler.nodes.count(node)) {
                note("node '" + node + "' is animated by more than one animation: '" + animName + "' is left out");
                continue;
            }
            STaNodeChannel& n = m_sampler.nodes[node];
            n.anim = channel;
            n.ticksPerSecond = tps;
            n.position = keysOf(m_facts, node, "translation");
            n.rotation = keysOf(m_facts, node, "rotation");
            n.scaling = keysOf(m_facts, node, "scale");
            const char* paths[] = {"translation", "rotation", "scale"};
            for (int k = 0; k < 3; ++k) {
                auto cubic = m_facts.cubic.find({node, paths[k]});
                n.cubic[k] = cubic != m_facts.cubic.end() ? &cubic->second : nullptr;
                // A cubic channel whose tangents could not be read falls back to the sampled key
                // values.
                if (keysOf(m_facts, node, paths[k]) == ETaKeys::Cubic && !n.cubic[k])
                    note("node '" + node + "': cubic-spline " + paths[k] +
                         " keys are sampled through their key values (their tangents cannot be read)");
            }
        }
        for (unsigned c = 0; c < anim->mNumMorphMeshChannels; ++c) {
            const aiMeshMorphAnim* channel = anim->mMorphMeshChannels[c];
            std::string node = channel->mName.C_Str();
            // Some readers name the channel "node*mesh".
            if (node.find('*') != std::string::npos)
                node = node.substr(0, node.find('*'));
            // Only the first morph channel per node is kept. Later ones are dropped without a
            // note.
            if (m_sampler.morphs.count(node))
                continue;
            STaMorphChannel& m = m_sampler.morphs[node];
            m.anim = channel;
            m.ticksPerSecond = tps;
            m.mode = keysOf(m_facts, node, "weights");
            auto cubic = m_facts.cubic.find({node, "weights"});
            m.cubic = cubic != m_facts.cubic.end() ? &cubic->second : nullptr;
            if (m.mode == ETaKeys::Cubic && !m.cubic)
                note("node '" + node + "': cubic-spline morph weights are sampled through their key values (their tangents cannot be read)");
        }
        if (anim->mNumMeshChannels)
            note("animation '" + animName + "': vertex animation (mesh channels) is not imported");
    }
    if (!m_options.animation.empty() && !found)
        note("no animation is named '" + m_options.animation + "': the scene is still");
    // Two hours are more than any demo runs; a longer (or broken) duration is cut there.
    const double kLongest = 7200;
    // Written as !(longest <= kLongest), so a NaN duration, which fails every comparison, is also
    // capped.
    if (!(longest <= kLongest)) {
        note("the animation lasts " + num(longest) + " s: it is sampled up to " + num(kLongest) + " s");
        longest = kLongest;
    }
    // For example, 2 s at 30 fps gives frameEnd 60 and 61 samples. The 1e-6 keeps a duration like
    // 2.0000000001 s from adding a frame. A still scene gives frameEnd 0 and one sample.
    const double frames = std::ceil(longest * m_options.framesPerSecond - 1e-6);
    m_result.frameEnd = int(std::max(frames, 0.0));
    m_samples = unsigned(m_result.frameEnd) + 1;
}

// The picture a material's texture of `type` uses, copied into Images/, or "" (with a note).
std::string CTaImport::image(const aiMaterial* material, aiTextureType type, const std::string& who, STaMap& map)
{
    aiString path;
    aiTextureMapping mapping = aiTextureMapping_UV;
    unsigned uvSet = 0;
    // Only texture 0 of the type is used. A material without one returns "" without a note.
    if (material->GetTexture(type, 0, &path, &mapping, &uvSet) != AI_SUCCESS)
        return "";
    if (mapping != aiTextureMapping_UV)
        note(who + ": a texture is projected, not UV-mapped: its UVs are used");
    aiUVTransform transform;
    if (material->Get(AI_MATKEY_UVTRANSFORM(type, 0), transform) == AI_SUCCESS &&
        (transform.mTranslation != aiVector2D(0, 0) || transform.mScaling != aiVector2D(1, 1) || transform.mRotation != 0))
        note(who + ": texture transform of a map is not imported");
    // UV set indices above 1 fall back to set 0, since an object writes at most UV and UV2.
    if (uvSet > 1) {
        note(who + ": a map reads UV set " + std::to_string(uvSet) + ": the engine has two, the first is used");
        uvSet = 0;
    }
    map.uvSet = uvSet;
    const std::string source = path.C_Str();
    // Each source path is copied once. Later materials reuse its output path.
    auto known = m_images.find(source);
    if (known != m_images.end())
        return map.image = known->second;
    std::string bytes, name, ext;
    if (const aiTexture* embedded = m_scene->GetEmbeddedTexture(source.c_str())) {
        // An embedded texture with height 0 holds a compressed file of mWidth bytes, which is
        // copied as it is. Any other embedded texture holds raw pixels and is refused.
        if (embedded->mHeight != 0) {
            note(who + ": embedded picture '" + source + "' is raw pixels: not imported");
            return "";
        }
        bytes.assign(reinterpret_cast<const char*>(embedded->pcData), embedded->mWidth);
        ext = lower(embedded->achFormatHint);
        if (ext == "jpeg")
            ext = "jpg";
        name = embedded->mFilename.length ? stemOf(embedded->mFilename.C_Str())
                                          : "texture" + std::to_string(m_images.size() + 1);
    } else {
        const std::string decoded = percentDecoded(source);
        // Relative to the scene's folder (also a Windows path starting with a backslash), else the
        // file name alone beside the scene.
        const bool absolute = !source.empty() && source[0] == '/';
        // Example: with the scene at "/d/s.gltf" and the uri "\tex\a.png", decoding gives
        // "/tex/a.png". Since the source does not start with '/', leading slashes are skipped,
        // giving "/d/tex/a.png". If that cannot be read, "/d/a.png" beside the scene is tried.
        const size_t start = std::min(decoded.find_first_not_of('/'), decoded.size());
        const std::string full = absolute ? decoded : folderOf(m_input) + "/" + decoded.substr(start);
        if (!readWhole(full, bytes) && !readWhole(folderOf(m_input) + "/" + stemOf(decoded) + "." + extensionOf(decoded), bytes)) {
            note(who + ": picture '" + source + "' cannot be read: the map is left out");
            return "";
        }
        name = stemOf(decoded);
        ext = extensionOf(decoded);
    }
    // Pictures in other formats are still copied and only noted.
    if (ext != "png" && ext != "jpg" && ext != "bmp" && ext != "tga" && ext != "dds")
        note(who + ": picture '" + source + "' is ." + ext + ", which the engine may not read");
    // Output names are unique regardless of case. For example, two different "wood.png" sources
    // become "Images/wood.png" and "Images/wood.png.2", because the counter is appended after the
    // whole name.
    const std::string out = "Images/" + m_fileNames.take(safeName(name, "image") + "." + safeName(ext, "png"));
    (*m_files)[out] = bytes;
    ++m_result.images;
    m_images[source] = out;
    return map.image = out;
}

const STaSurface& CTaImport::surface(unsigned index)
{
    // Surfaces are built once per material index and cached. Later calls return the same object,
    // and its pictures are not copied again.
    auto found = m_surfaces.find(index);
    if (found != m_surfaces.end())
        return found->second;
    STaSurface& s = m_surfaces[index];
    const aiMaterial* m = m_scene->mMaterials[index];
    aiString name;
    m->Get(AI_MATKEY_NAME, name);
    s.name = lineOf(name.C_Str(), "Material" + std::to_string(index + 1));
    const std::string who = "material '" + s.name + "'";
    aiColor4D colour;
    // The PBR base colour is preferred, with the diffuse colour as fallback. Alpha comes from its
    // fourth component.
    if (m->Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS || m->Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS) {
        s.base[0] = colour.r;
        s.base[1] = colour.g;
        s.base[2] = colour.b;
        s.alpha = colour.a;
    }
    float opacity;
    // An opacity below 1 can only lower alpha, never raise it.
    if (m->Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && opacity < 1)
        s.alpha = std::min(s.alpha, opacity);
    aiColor3D emissive;
    if (m->Get(AI_MATKEY_COLOR_EMISSIVE, emissive) == AI_SUCCESS) {
        s.emissive[0] = emissive.r;
        s.emissive[1] = emissive.g;
        s.emissive[2] = emissive.b;
    }
    float strength;
    // A strength scales all three emissive components. The glTF emissive-strength key is tried
    // before the generic emissive intensity.
    if (m->Get("$mat.gltf.emissiveStrength", 0, 0, strength) == AI_SUCCESS || m->Get(AI_MATKEY_EMISSIVE_INTENSITY, strength) == AI_SUCCESS)
        for (float& e : s.emissive)
            e *= strength;
    float value;
    if (m->Get(AI_MATKEY_METALLIC_FACTOR, value) == AI_SUCCESS)
        s.metallic = value;
    // Without a roughness factor, a Blinn-Phong exponent is converted. For example, shininess 98
    // gives sqrt(2 / 100), about 0.141.
    if (m->Get(AI_MATKEY_ROUGHNESS_FACTOR, value) == AI_SUCCESS)
        s.roughness = value;
    else if (m->Get(AI_MATKEY_SHININESS, value) == AI_SUCCESS && value > 0)
        s.roughness = std::sqrt(2.0f / (value + 2.0f)); // Blinn-Phong power to roughness
    int twoSided = 0;
    if (m->Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS)
        s.twoSided = twoSided != 0;
    aiString alphaMode;
    // glTF's alpha mode decides blending: only BLEND blends, and MASK is noted and drawn opaque.
    // Without a mode, any alpha below 1 blends.
    if (m->Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS) {
        const std::string mode = alphaMode.C_Str();
        s.blend = mode == "BLEND";
        if (mode == "MASK")
            note(who + ": alpha mode MASK (cut-out) is drawn opaque");
    } else {
        s.blend = s.alpha < 1;
    }
    // The factor multiplies the map, in glTF as in the engine's surfaces.
    if (image(m, aiTextureType_BASE_COLOR, who, s.baseMap).empty())
        image(m, aiTextureType_DIFFUSE, who, s.baseMap);
    image(m, aiTextureType_EMISSIVE, who, s.emissiveMap);
    // A normal-map scale applies only when a normal map was found. A height map found instead is
    // noted and dropped.
    if (image(m, aiTextureType_NORMALS, who, s.normalMap).empty()) {
        STaMap height;
        if (!image(m, aiTextureType_HEIGHT, who, height).empty())
            note(who + ": a height map is not a normal map: it is left out");
    } else {
        float scale;
        if (m->Get(AI_MATKEY_GLTF_TEXTURE_SCALE(aiTextureType_NORMALS, 0), scale) == AI_SUCCESS)
            s.bump = scale;
    }
    // These maps are looked up only to note them. image() still copies their pictures into Images/
    // and counts them.
    STaMap unused;
    if (!image(m, aiTextureType_METALNESS, who, unused).empty() ||
        !image(m, aiTextureType_DIFFUSE_ROUGHNESS, who, unused).empty() ||
        !image(m, aiTextureType_UNKNOWN, who, unused).empty())
        note(who + ": the metallic-roughness map is not imported (its factors are)");
    if (!image(m, aiTextureType_LIGHTMAP, who, unused).empty() ||
        !image(m, aiTextureType_AMBIENT_OCCLUSION, who, unused).empty())
        note(who + ": the occlusion map is not imported");
    if (s.blend && !s.baseMap.image.empty())
        note(who + ": transparency comes from the base colour's alpha factor, not from its map");
    return s;
}

// The LightWave object (and morph file) of a node's meshes, written once per set of meshes.
std::string CTaImport::meshFile(const aiNode* node, const std::vector<unsigned>& meshes, unsigned& targets,
                                std::vector<float>& restWeights)
{
    // A set of meshes already written returns its path, target count and rest weights without
    // writing anything.
    auto found = m_meshFiles.find(meshes);
    if (found != m_meshFiles.end()) {
        targets = found->second.targets;
        restWeights = found->second.restWeights;
        return found->second.path;
    }
    STaMeshFile& file = m_meshFiles[meshes];
    const aiMesh* first = m_scene->mMeshes[meshes[0]];
    // The stem goes through m_fileNames together with the "Objects/" prefix, so object names never
    // clash with pictures.
    const std::string stem =
        m_fileNames.take("Objects/" + safeName(first->mName.length ? first->mName.C_Str() : node->mName.C_Str(), "mesh"));
    file.path = stem + ".lwo";
    ++m_result.meshes;

    // Surfaces: one per material, in the order the meshes first use them.
    for (unsigned index : meshes) {
        const unsigned material = m_scene->mMeshes[index]->mMaterialIndex;
        if (std::find(file.surfaces.begin(), file.surfaces.end(), material) == file.surfaces.end())
            file.surfaces.push_back(material);
    }
    // Surface names are unique within the object: two materials named "Metal" become "Metal" and
    // "Metal.2". writeSceneObjects repeats the same sequence, so both files give the same names.
    std::vector<std::string> names;
    CUniqueNames surfaceNames;
    for (unsigned material : file.surfaces)
        names.push_back(surfaceNames.take(surface(material).name));

    bool secondUv = false;
    unsigned targetCount = 0;
    for (unsigned index : meshes) {
        const aiMesh* mesh = m_scene->mMeshes[index];
        // The object gets a second UV map when any of its meshes has one.
        secondUv = secondUv || mesh->HasTextureCoords(1);
        // The object gets as many targets as its largest mesh. A mesh with fewer targets
        // contributes nothing to the higher ones.
        targetCount = std::max(targetCount, mesh->mNumAnimMeshes);
        if (mesh->HasBones())
            note("node '" + std::string(node->mName.C_Str()) + "': mesh '" + mesh->mName.C_Str() + "' is skinned (" +
                 std::to_string(mesh->mNumBones) + " joints): the engine draws it in its bind pose");
        if (mesh->HasTextureCoords(2))
            note("mesh '" + std::string(mesh->mName.C_Str()) + "': UV sets beyond the second are not imported");
    }

    CBigEndian lwo;
    // Chunk order inside the FORM: TAGS, LAYR, PNTS, one or two VMAPs, POLS, PTAG, CLIPs, SURFs. A
    // TAGS entry's index is the tag that PTAG and SURF use.
    lwo.chunk("FORM", [&]() {
        lwo.id("LWO2");
        lwo.chunk("TAGS", [&]() {
            for (const std::string& name : names)
                lwo.s0(name);
        });
        lwo.chunk("LAYR", [&]() {
            // Writes layer 0 with flags 0, a pivot at the origin and an empty name.
            lwo.u16(0);
            lwo.u16(0);
            for (int k = 0; k < 3; ++k)
                lwo.f32(0);
            lwo.s0("");
        });
        // Point numbers run through every mesh's vertices in order, so a point's number is the
        // running base plus its vertex index. The VMAPs, POLS and the morph file all use this
        // numbering.
        lwo.chunk("PNTS", [&]() {
            for (unsigned index : meshes) {
                const aiMesh* mesh = m_scene->mMeshes[index];
                for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                    const aiVector3D p = mirrored(mesh->mVertices[v]);
                    lwo.f32(p.x);
                    lwo.f32(p.y);
                    lwo.f32(p.z);
                }
            }
        });
        for (unsigned set = 0; set < (secondUv ? 2u : 1u); ++set) {
            lwo.chunk("VMAP", [&]() {
                lwo.id("TXUV");
                lwo.u16(2);
                lwo.s0(set == 0 ? "UV" : "UV2");
                uint32_t base = 0;
                for (unsigned index : meshes) {
                    const aiMesh* mesh = m_scene->mMeshes[index];
                    // A mesh without this UV set writes no entries but still advances the base.
                    if (mesh->HasTextureCoords(set))
                        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                            lwo.vx(base + v);
                            lwo.f32(mesh->mTextureCoords[set][v].x);
                            lwo.f32(1.0f - mesh->mTextureCoords[set][v].y); // LightWave's v runs up
                        }
                    base += mesh->mNumVertices;
                }
            });
        }
        lwo.chunk("POLS", [&]() {
            lwo.id("FACE");
            uint32_t base = 0;
            for (unsigned index : meshes) {
                const aiMesh* mesh = m_scene->mMeshes[index];
                for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                    const aiFace& face = mesh->mFaces[f];
                    lwo.u16(face.mNumIndices);
                    // Backwards: mirrored, glTF's counter-clockwise front would face away.
                    for (unsigned k = face.mNumIndices; k-- > 0;)
                        lwo.vx(base + face.mIndices[k]);
                }
                base += mesh->mNumVertices;
            }
        });
        lwo.chunk("PTAG", [&]() {
            lwo.id("SURF");
            // Polygons are numbered in POLS order. Each is tagged with its mesh material's index
            // in file.surfaces, which is also that surface's TAGS index.
            uint32_t polygon = 0;
            for (unsigned index : meshes) {
                const aiMesh* mesh = m_scene->mMeshes[index];
                const unsigned tag = unsigned(
                    std::find(file.surfaces.begin(), file.surfaces.end(), mesh->mMaterialIndex) - file.surfaces.begin());
                for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                    lwo.vx(polygon++);
                    lwo.u16(tag);
                }
            }
        });
        // Clips: the pictures the surfaces' maps show, numbered from 1.
        std::vector<std::string> clips;
        // Numbers pictures from 1 in order of first use. Called again while writing SURF, it
        // returns the same numbers.
        auto clipOf = [&](const std::string& image) {
            auto at = std::find(clips.begin(), clips.end(), image);
            if (at != clips.end())
                return unsigned(at - clips.begin()) + 1;
            clips.push_back(image);
            return unsigned(clips.size());
        };
        // All clips are registered before any SURF is written, because the CLIP chunks come first
        // in the file.
        for (unsigned material : file.surfaces) {
            const STaSurface& s = surface(material);
            for (const STaMap* map : {&s.baseMap, &s.emissiveMap, &s.normalMap})
                if (!map->image.empty())
                    clipOf(map->image);
        }
        for (size_t k = 0; k < clips.size(); ++k)
            lwo.chunk("CLIP", [&]() {
                lwo.u32(uint32_t(k + 1));
                lwo.sub("STIL", [&]() { lwo.s0(clips[k]); });
            });
        for (size_t k = 0; k < file.surfaces.size(); ++k) {
            const STaSurface& s = surface(file.surfaces[k]);
            lwo.chunk("SURF", [&]() {
                // Writes the surface name, then an empty source name.
                lwo.s0(names[k]);
                lwo.s0("");
                lwo.sub("COLR", [&]() {
                    for (float c : s.base)
                        lwo.f32(c);
                    lwo.vx(0);
                });
                lwo.sub("DIFF", [&]() {
                    lwo.f32(1);
                    lwo.vx(0);
                });
                // A smoothing angle of pi.
                lwo.sub("SMAN", [&]() { lwo.f32(float(M_PI)); });
                const struct {
                    const STaMap* map;
                    const char* channel;
                } layers[] = {{&s.baseMap, "COLR"}, {&s.emissiveMap, "LUMI"}, {&s.normalMap, "BUMP"}};
                for (const auto& layer : layers) {
                    if (layer.map->image.empty())
                        continue;
                    // A map uses UV2 only when it asked for set 1 and the object actually wrote a
                    // second UV map. Otherwise it uses UV.
                    const bool useSecond = layer.map->uvSet == 1 && secondUv;
                    lwo.sub("BLOK", [&]() {
                        lwo.sub("IMAP", [&]() {
                            lwo.s0("\x80");
                            lwo.sub("CHAN", [&]() { lwo.id(layer.channel); });
                            lwo.sub("ENAB", [&]() { lwo.u16(1); });
                        });
                        lwo.sub("PROJ", [&]() { lwo.u16(5); });
                        lwo.sub("IMAG", [&]() { lwo.vx(clipOf(layer.map->image)); });
                        lwo.sub("VMAP", [&]() { lwo.s0(useSecond ? "UV2" : "UV"); });
                    });
                }
            });
        }
    });
    (*m_files)[file.path] = lwo.bytes;

    // The morph file: per target, the points it moves, keyed by the object's point numbers.
    file.restWeights.assign(targetCount, 0.0f);
    // Writes the morph file only when some mesh has targets. Without it, the object gets no
    // .tmorph file and no Morphs entry.
    if (targetCount > 0) {
        CBigEndian morph;
        uint32_t maxPoints = 0;
        std::vector<std::string> chunks;
        for (unsigned t = 0; t < targetCount; ++t) {
            std::vector<uint32_t> points;
            std::vector<aiVector3D> moves, turns;
            std::string name;
            uint32_t base = 0;
            for (unsigned index : meshes) {
                const aiMesh* mesh = m_scene->mMeshes[index];
                if (t < mesh->mNumAnimMeshes) {
                    const aiAnimMesh* target = mesh->mAnimMeshes[t];
                    // The first non-empty target name from any mesh wins. The rest weight is that
                    // of the last mesh that has the target.
                    if (name.empty() && target->mName.length)
                        name = target->mName.C_Str();
                    file.restWeights[t] = target->mWeight;
                    // Vertices past the shorter of the two vertex counts are ignored.
                    const unsigned count = std::min(target->mNumVertices, mesh->mNumVertices);
                    for (unsigned v = 0; v < count; ++v) {
                        const aiVector3D move = target->HasPositions() ? target->mVertices[v] - mesh->mVertices[v] : aiVector3D();
                        const aiVector3D turn = target->HasNormals() && mesh->HasNormals()
                                                    ? target->mNormals[v] - mesh->mNormals[v] : aiVector3D();
                        // Points that neither move nor turn, with squared change below 1e-14, are
                        // left out, so a target lists only the points it changes. Deltas are
                        // mirrored like the points.
                        if (move.SquareLength() < 1e-14f && turn.SquareLength() < 1e-14f)
                            continue;
                        points.push_back(base + v);
                        moves.push_back(mirrored(move));
                        turns.push_back(mirrored(turn));
                    }
                }
                base += mesh->mNumVertices;
            }
            // Target names are cut to 127 bytes.
            if (name.size() > 127)
                name.resize(127);
            maxPoints = std::max(maxPoints, uint32_t(points.size()));
            CBigEndian c;
            c.chunk("VMOR", [&]() {
                c.chunk("NAME", [&]() {
                    // Unnamed targets become "Target1", "Target2" and so on, by position.
                    c.bytes += name.empty() ? "Target" + std::to_string(t + 1) : name;
                    c.bytes += '\0';
                });
                c.chunk("MMAP", [&]() {
                    // MMAP holds the point count, all point numbers, then all position deltas,
                    // then all normal deltas, each delta as three floats.
                    c.u32(uint32_t(points.size()));
                    for (uint32_t p : points)
                        c.u32(p);
                    for (const std::vector<aiVector3D>* list : {&moves, &turns})
                        for (const aiVector3D& d : *list) {
                            c.f32(d.x);
                            c.f32(d.y);
                            c.f32(d.z);
                        }
                });
            });
            chunks.push_back(c.bytes);
        }
        // The TMOR header holds the target count and the largest point count of any target,
        // followed by the VMOR chunks in target order.
        morph.chunk("FORM", [&]() {
            morph.id("TMOR");
            morph.u32(targetCount);
            morph.u32(maxPoints);
            for (const std::string& c : chunks)
                morph.bytes += c;
        });
        (*m_files)[stem + ".tmorph"] = morph.bytes;
        m_result.morphTargets += int(targetCount);
    }
    file.targets = targetCount;
    targets = targetCount;
    restWeights = file.restWeights;
    m_meshOrder.push_back(&file);
    return file.path;
}

// Position, rotation and scale samples of a node (times `offset`, its own frame of a camera or light).
std::vector<std::vector<float>> CTaImport::track(const aiNode* node, const aiMatrix4x4& offset, bool& sheared,
                                                 std::vector<std::vector<float>>& rotation,
                                                 std::vector<std::vector<float>>& scale) const
{
    // Returns m_samples values for each of the three position channels and fills the rotation and
    // scale channels the same way.
    std::vector<std::vector<float>> position(3, std::vector<float>(m_samples));
    rotation.assign(3, std::vector<float>(m_samples));
    scale.assign(3, std::vector<float>(m_samples));
    sheared = false;
    float previous[3] = {0, 0, 0};
    for (unsigned k = 0; k < m_samples; ++k) {
        // Sample k is taken at k / fps seconds. `offset` applies in the node's own frame, after
        // its world transform.
        const STaPose pose = poseOf(m_sampler.world(node, k / double(m_options.framesPerSecond)) * offset);
        sheared = sheared || pose.sheared;
        for (int c = 0; c < 3; ++c) {
            position[size_t(c)][k] = pose.position[c];
            scale[size_t(c)][k] = pose.scale[c];
            // Keep heading and bank continuous (a turn of 2 pi apart is the same rotation).
            float angle = pose.hpb[c];
            // Pitch (c == 1) is left as it is. Heading and bank move by whole turns toward the
            // previous sample, so 179° then −179° becomes 179° then 181° and interpolation never
            // spins the long way.
            if (k > 0 && c != 1) {
                while (angle - previous[c] > float(M_PI))
                    angle -= float(2 * M_PI);
                while (angle - previous[c] < -float(M_PI))
                    angle += float(2 * M_PI);
            }
            rotation[size_t(c)][k] = previous[c] = angle;
        }
    }
    return position;
}

void CTaImport::writeObjects(CTaDocument& doc)
{
    CUniqueNames entries;
    doc.open("Objects");
    // Nodes are visited depth first from the root, so object numbers follow the node tree.
    forEachNode(m_scene->mRootNode, [&](const aiNode* node) {
        std::vector<unsigned> meshes;
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const aiMesh* mesh = m_scene->mMeshes[node->mMeshes[i]];
            // Meshes without triangles or without faces are skipped with a note. A node with no
            // mesh left makes no object.
            if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || mesh->mNumFaces == 0) {
                note("node '" + std::string(node->mName.C_Str()) + "': mesh '" + mesh->mName.C_Str() +
                     "' holds points or lines only: not imported");
                continue;
            }
            meshes.push_back(node->mMeshes[i]);
        }
        if (meshes.empty())
            return;
        unsigned targets = 0;
        std::vector<float> rest;
        const std::string file = meshFile(node, meshes, targets, rest);
        // An unnamed node is named after the next object number, for example "Object3".
        const std::string name = lineOf(node->mName.C_Str(), "Object" + std::to_string(m_result.objects + 1));
        bool sheared;
        std::vector<std::vector<float>> rotation, scale;
        const std::vector<std::vector<float>> position = track(node, aiMatrix4x4(), sheared, rotation, scale);
        if (sheared)
            note("node '" + name + "': its parents' non-uniform scale shears it: drawn without the shear");
        // Entry names are unique regardless of case, while the "name" string keeps the node's own
        // text.
        doc.open(entries.take(safeName(name, "Object")));
        doc.string("name", name);
        doc.string("xfilename", file);
        doc.string("filename", file);
        doc.channels("position", position);
        doc.channels("rotation", rotation);
        doc.channels("scale", scale);
        doc.i4("shadowOpts", {2});
        if (targets > 0) {
            doc.open("Morphs");
            for (unsigned t = 0; t < targets; ++t) {
                // One weight per sample. Targets without a channel keep their rest weight
                // throughout, which channels() writes as a single FP value.
                std::vector<float> weights(m_samples);
                for (unsigned k = 0; k < m_samples; ++k)
                    weights[k] = m_sampler.weight(node->mName.C_Str(), t, rest[t], k / double(m_options.framesPerSecond));
                doc.open("Target" + std::to_string(t + 1));
                doc.channels("value", {weights});
                doc.close();
            }
            doc.close();
        }
        doc.close();
        ++m_result.objects;
    });
    doc.close();
}

void CTaImport::writeCameras(CTaDocument& doc)
{
    doc.open("Cameras");
    for (unsigned i = 0; i < m_scene->mNumCameras; ++i) {
        const aiCamera* camera = m_scene->mCameras[i];
        const std::string name = lineOf(camera->mName.C_Str(), "Camera" + std::to_string(i + 1));
        // A camera belongs to the node of the same name, searched for through the whole tree.
        const aiNode* node = m_scene->mRootNode->FindNode(camera->mName);
        if (!node) {
            note("camera '" + name + "' belongs to no node: not imported");
            continue;
        }
        if (camera->mOrthographicWidth > 0)
            note("camera '" + name + "' is orthographic: imported as a perspective camera");
        // The engine keeps the horizontal field of view of its zoom factor: 2 atan(width / (zoom height)).
        double aspect = camera->mAspect > 0 ? camera->mAspect : 4.0 / 3.0;
        double zoom;
        auto yfov = m_facts.cameraYFov.find(node->mName.C_Str());
        // For example, glTF yfov 0.8 gives zoom 1 / tan(0.4), about 2.37.
        if (m_facts.gltf && yfov != m_facts.cameraYFov.end() && yfov->second > 0)
            zoom = 1.0 / std::tan(yfov->second / 2); // with the resolution's aspect, its vertical field is yfov
        else
            zoom = camera->mHorizontalFOV > 0 ? aspect / std::tan(camera->mHorizontalFOV / 2) : aspect / std::tan(M_PI / 6);
        bool sheared;
        std::vector<std::vector<float>> rotation, scale;
        // Assimp copies a glTF camera's node translation into the camera as well: a glTF camera sits at
        // its node's origin by definition.
        const aiVector3D at = m_facts.gltf ? aiVector3D() : camera->mPosition;
        const std::vector<std::vector<float>> position =
            track(node, lookFrame(at, camera->mLookAt, camera->mUp), sheared, rotation, scale);
        doc.open("Camera");
        doc.string("name", name);
        doc.channels("position", position);
        doc.channels("rotation", rotation);
        doc.fp("zoomFactor", {zoom});
        // The resolution is 480 high and as wide as the aspect ratio gives: 640 for 4:3, 853 for
        // 16:9.
        doc.i4("resolution", {long(std::lround(480 * aspect)), 480});
        doc.close();
        ++m_result.cameras;
    }
    doc.close();
}

void CTaImport::writeLights(CTaDocument& doc)
{
    CUniqueNames entries;
    doc.open("Lights");
    for (unsigned i = 0; i < m_scene->mNumLights; ++i) {
        const aiLight* light = m_scene->mLights[i];
        const std::string name = lineOf(light->mName.C_Str(), "Light" + std::to_string(i + 1));
        const aiNode* node = m_scene->mRootNode->FindNode(light->mName);
        // Engine light types: 0 directional, 1 point, 2 spot. Any other Assimp type is skipped.
        int type;
        switch (light->mType) {
        case aiLightSource_DIRECTIONAL: type = 0; break;
        case aiLightSource_POINT: type = 1; break;
        case aiLightSource_SPOT: type = 2; break;
        default:
            note("light '" + name + "' is an ambient or area light: not imported");
            continue;
        }
        if (!node) {
            note("light '" + name + "' belongs to no node: not imported");
            continue;
        }
        // The colour at full strength; glTF's intensity apart (Assimp drops it), others' folded in.
        float colour[3] = {light->mColorDiffuse.r, light->mColorDiffuse.g, light->mColorDiffuse.b};
        double intensity = 1;
        auto gltfIntensity = m_facts.lightIntensity.find(node->mName.C_Str());
        if (gltfIntensity != m_facts.lightIntensity.end()) {
            intensity = gltfIntensity->second;
        } else {
            // Outside glTF, the brightest component becomes the intensity and the colour is scaled
            // to peak at 1. For example, (2, 1, 0.5) becomes colour (1, 0.5, 0.25) with intensity
            // 2, which then gets the note below.
            const float peak = std::max({colour[0], colour[1], colour[2]});
            if (peak > 0) {
                intensity = peak;
                for (float& c : colour)
                    c /= peak;
            }
        }
        if (intensity > 1)
            note("light '" + name + "': intensity " + num(intensity) +
                 " is above 1, where the engine's lights reach their full colour");
        double range = 0;
        auto gltfRange = m_facts.lightRange.find(node->mName.C_Str());
        if (gltfRange != m_facts.lightRange.end())
            range = gltfRange->second;
        bool sheared;
        std::vector<std::vector<float>> rotation, scale;
        // Without an up vector, the light's frame uses world +y.
        const aiVector3D up = light->mUp.SquareLength() > 0 ? light->mUp : aiVector3D(0, 1, 0);
        const std::vector<std::vector<float>> position =
            track(node, lookFrame(light->mPosition, light->mDirection, up), sheared, rotation, scale);
        doc.open(entries.take(safeName(name, "Light")));
        doc.i4("type", {type});
        doc.channels("position", position);
        doc.channels("rotation", rotation);
        doc.fp("rawColor", {colour[0], colour[1], colour[2]});
        doc.fp("intensity", {intensity});
        // Falloff is turned on only when glTF gave a positive range.
        doc.i4("falloff", {range > 0 ? 1 : 0});
        if (range > 0)
            doc.fp("range", {range});
        if (type == 2) {
            // Writes the outer angle and the width of the soft edge, outer minus inner. An inner
            // cone wider than the outer one is clamped to it, giving an edge of 0.
            const double outer = light->mAngleOuterCone, inner = std::min(light->mAngleInnerCone, light->mAngleOuterCone);
            doc.fp("coneAngles", {outer, outer - inner});
        }
        doc.i4("shadowType", {0});
        doc.fp("shadowColor", {0, 0, 0});
        doc.i4("flags", {0});
        doc.close();
        ++m_result.lights;
    }
    doc.close();
}

void CTaImport::writeSceneObjects(CTaDocument& doc)
{
    // Writes one entry per mesh file, in order of first writing, with surfaces S0, S1 and so on in
    // the object's TAGS order.
    doc.open("SceneObjects");
    CUniqueNames entries;
    for (const STaMeshFile* file : m_meshOrder) {
        doc.open(entries.take(safeName(stemOf(file->path), "Mesh")));
        doc.string("filename", file->path);
        doc.open("Surfaces");
        CUniqueNames surfaceNames;
        int k = 0;
        for (unsigned material : file->surfaces) {
            const STaSurface& s = surface(material);
            doc.open("S" + std::to_string(k++));
            // The same CUniqueNames sequence as in meshFile, so these names match the .lwo's TAGS.
            doc.string("name", surfaceNames.take(s.name));
            doc.open("Parameters");
            // Writes one surface channel with its value. A map's picture is added when there is
            // one, and marked sRGB when `srgb` is set.
            auto channel = [&](const char* name, std::initializer_list<double> value, const STaMap* map, bool srgb) {
                doc.open(name);
                doc.fp("value", value);
                if (map && !map->image.empty()) {
                    doc.string("img_filename", map->image);
                    if (srgb)
                        doc.i4("img_colorspace", {1});
                }
                doc.close();
            };
            channel("BaseColor", {s.base[0], s.base[1], s.base[2]}, &s.baseMap, true);
            // Luminosity is the strongest emissive component. With an emissive map it is at least
            // 1, so the map shows at full strength.
            const double luminosity = std::max({s.emissive[0], s.emissive[1], s.emissive[2]});
            if (luminosity > 0 || !s.emissiveMap.image.empty())
                channel("Luminosity", {s.emissiveMap.image.empty() ? luminosity : std::max(luminosity, 1.0)},
                        &s.emissiveMap, true);
            // Diffuse drops to 0.25 for a full metal. Specularity blends smoothness and metalness,
            // for example roughness 0.5 and metallic 0 give 0.25. Glossiness is 1 minus roughness.
            channel("Diffuse", {1.0 - 0.75 * s.metallic}, nullptr, false);
            channel("Specularity", {std::min(1.0, 0.5 * (1.0 - s.roughness) + 0.5 * s.metallic)}, nullptr, false);
            channel("Glossiness", {1.0 - s.roughness}, nullptr, false);
            if (!s.normalMap.image.empty())
                channel("Bump", {s.bump}, &s.normalMap, false);
            if (s.blend)
                channel("Transparency", {1.0 - s.alpha}, nullptr, false);
            if (s.twoSided) {
                doc.open("Sidedness");
                doc.i4("value", {3});
                doc.close();
            }
            doc.close();
            doc.close();
        }
        doc.close();
        doc.close();
    }
    doc.close();
}

bool CTaImport::run(std::map<std::string, std::string>& files, std::string& error)
{
    m_files = &files;
    collectChannels();
    CTaDocument doc;
    CTaDocument body;
    // Sections are written into `body` first, so their counts are known before the header. A scene
    // with no object, camera or light then fails before any file is written.
    writeCameras(body);
    writeLights(body);
    writeObjects(body);
    writeSceneObjects(body);
    if (m_result.objects == 0 && m_result.cameras == 0 && m_result.lights == 0) {
        error = "the file holds no mesh, camera or light the engine can show";
        return false;
    }
    // The header names the input by stem and lower-cased extension only, never by its folder.
    std::string text = "# Imported by tarvtool import from " + stemOf(m_input) + "." + extensionOf(m_input) +
                       ": import it again rather than editing.\n"
                       "# Engine coordinates (z mirrored); every sample k of a track is frame k.\n"
                       "{ Scene\n";
    CTaDocument info;
    info.open("SceneInfo");
    info.i4("frameStart", {0});
    info.i4("frameEnd", {m_result.frameEnd});
    info.i4("frameStep", {1});
    info.fp("framesPerSecond", {m_options.framesPerSecond});
    info.fp("renderCamera", {0});
    info.close();
    info.open("LightInfo");
    info.fp("ambient", {0.1, 0.1, 0.1});
    info.close();
    // Indent the sections one level into the scene node.
    for (const std::string* part : {&info.text(), &body.text()}) {
        std::istringstream lines(*part);
        std::string line;
        while (std::getline(lines, line))
            text += "  " + line + "\n";
    }
    text += "}\n";
    // The document is named after the input's stem, for example "car.tscn" for "car.glb",
    // whichever form is written.
    m_result.document = safeName(stemOf(m_input), "scene") + ".tscn";
    if (!m_options.binary) {
        files[m_result.document] = text;
        return true;
    }
    // The binary form re-reads the text document and writes that tree, so both forms hold the same
    // content. A text the reader refuses fails the import.
    TF_Document* parsed = TF_LoadMemory(text.data(), text.size());
    if (!parsed) {
        error = "the document made does not read back (a fault of the import)";
        return false;
    }
    std::string binary;
    const bool ok = tfWriteBinary(TF_GetRoot(parsed), binary, error);
    TF_Free(parsed);
    if (!ok)
        return false;
    files[m_result.document] = binary;
    return true;
}

// --- Writing the files ------------------------------------------------------------------------

bool makeFolders(const std::string& path, std::string& error)
{
    // The search starts at index 1, so a leading '/' never yields an empty part. For example,
    // "out/Objects" creates "out", then "out/Objects". A folder that already exists is accepted.
    for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make folder '" + part + "': " + strerror(errno);
            return false;
        }
        if (at == std::string::npos)
            return true;
    }
}

// Every file to a temporary name beside its place, then all renamed: a failure removes what was
// written and leaves the old files.
bool writeAll(const std::string& outDir, const std::map<std::string, std::string>& files, std::string& error)
{
    std::vector<std::string> temporaries;
    auto undo = [&]() {
        for (const std::string& t : temporaries)
            unlink(t.c_str());
    };
    for (const auto& file : files) {
        const std::string path = outDir + "/" + file.first;
        if (!makeFolders(folderOf(path), error)) {
            undo();
            return false;
        }
        // Each file is first written as "<path>.importing" beside its final place. undo() unlinks
        // every temporary name created so far.
        const std::string temporary = path + ".importing";
        FILE* out = fopen(temporary.c_str(), "wb");
        if (!out) {
            error = "cannot write '" + temporary + "': " + strerror(errno);
            undo();
            return false;
        }
        temporaries.push_back(temporary);
        const bool written = fwrite(file.second.data(), 1, file.second.size(), out) == file.second.size();
        if (fclose(out) != 0 || !written) {
            error = "cannot write '" + temporary + "': " + strerror(errno);
            undo();
            return false;
        }
    }
    // Something other than a file in the way of one: fail before any file is replaced.
    for (const auto& file : files) {
        const std::string path = outDir + "/" + file.first;
        struct stat st;
        // Checked before any rename, so a folder or link standing where a file should go stops the
        // import before any file is replaced.
        if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            error = "cannot write '" + path + "': something other than a file is in its place";
            undo();
            return false;
        }
    }
    for (const auto& file : files) {
        const std::string path = outDir + "/" + file.first;
        // Files are renamed in the map's path order.
        if (rename((path + ".importing").c_str(), path.c_str()) != 0) {
            error = "cannot rename '" + path + ".importing': " + strerror(errno);
            undo();
            return false;
        }
    }
    return true;
}

// Euler angles in the engine's conventions (the document's rotation reader): a quaternion from
// three angles and back.
struct STaQuat {
    double x, y, z, w;
};

// Builds a quaternion from x, y and z half-angles. toEuler reads the angles back: z first, then x,
// then y through an asin clamped to [−1, 1].
STaQuat fromEuler(double x, double y, double z)
{
    const double sx = std::sin(x / 2), cx = std::cos(x / 2), sy = std::sin(y / 2), cy = std::cos(y / 2),
                 sz = std::sin(z / 2), cz = std::cos(z / 2);
    return {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
}

void toEuler(const STaQuat& q, double e[3])
{
    e[2] = std::atan2(2 * (q.x * q.y + q.z * q.w), q.x * q.x - q.y * q.y - q.z * q.z + q.w * q.w);
    e[0] = std::atan2(2 * (q.y * q.z + q.x * q.w), -q.x * q.x - q.y * q.y + q.z * q.z + q.w * q.w);
    e[1] = std::asin(std::min(1.0, std::max(-1.0, 2 * (q.y * q.w - q.x * q.z))));
}

} // namespace

size_t taImportGltfFacts(const std::string& bytes, const std::string& folder)
{
    // Runs the glTF fact reader on in-memory bytes and returns how many facts and notes it found.
    const STaGltfFacts facts = gltfFactsOf(bytes, folder);
    size_t count = facts.interpolation.size() + facts.lightIntensity.size() + facts.lightRange.size() +
                   facts.cameraYFov.size() + facts.notes.size();
    for (const auto& cubic : facts.cubic) {
        // Every key of a cubic channel must be readable where the sampler would read it.
        float value[64];
        // Evaluates each cubic channel of up to 64 floats halfway to its last key time, reading
        // its keys as the sampler would. Every cubic channel adds one to the count whether or not
        // it is evaluated.
        if (cubic.second.width <= 64 && !cubic.second.times.empty())
            cubicAt(cubic.second, cubic.second.times.back() / 2, value);
        ++count;
    }
    return count;
}

void taImportHeadingPitchBank(const float m[9], float hpb[3])
{
    // The Irrlicht rotation (XYZ Euler angles) of the matrix, as scene nodes take it.
    irr::core::matrix4 irr;
    // Copies the 3×3 into the Irrlicht matrix transposed: row r, column c of `m` goes to index c ×
    // 4 + r.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            irr[c * 4 + r] = m[r * 3 + c];
    const irr::core::vector3df xyz = irr.getRotationDegrees() * irr::core::DEGTORAD64;
    // The engine turns heading, pitch and bank into a quaternion, swaps its x and y and reads XYZ
    // angles from it: the same steps backwards.
    const STaQuat s = fromEuler(xyz.X, xyz.Y, xyz.Z);
    double e[3];
    // Swapping x and y, then converting back to Euler angles, gives heading, pitch and bank in the
    // engine's order.
    toEuler(STaQuat{s.y, s.x, s.z, s.w}, e);
    for (int k = 0; k < 3; ++k)
        hpb[k] = float(e[k]);
}

bool taImportScene(const std::string& input, const std::string& outDir, const STaImportOptions& options,
                   STaImportResult& result, std::string& error)
{
    // The result is reset first, so a failed import never carries counts or notes from an earlier
    // call.
    result = STaImportResult();
    if (!(options.framesPerSecond > 0 && options.framesPerSecond <= 1000)) {
        error = "frames per second must be above 0 and at most 1000";
        return false;
    }
    struct stat st;
    if (stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read '" + input + "': " + (errno ? strerror(errno) : "not a file");
        return false;
    }
    Assimp::Importer importer;
    // With SortByPType, point and line primitives are removed. A file of only those fails with
    // Assimp's "No meshes remaining", which is replaced by a clearer message below.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene = importer.ReadFile(input, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                                        aiProcess_SortByPType | aiProcess_ValidateDataStructure);
    if (!scene || !scene->mRootNode) {
        const std::string reason = importer.GetErrorString();
        error = "cannot read '" + input + "': " +
                (reason == "No meshes remaining" ? "it holds only points and lines, which the engine does not draw" : reason);
        return false;
    }
    std::map<std::string, std::string> files;
    CTaImport import(scene, input, options, result);
    // The output folder is made only after the import succeeded, so a scene that fails to convert
    // leaves outDir untouched.
    if (!import.run(files, error) || !makeFolders(outDir, error) || !writeAll(outDir, files, error))
        return false;
    // Files are listed in the map's sorted path order.
    for (const auto& file : files)
        result.files.push_back(file.first);
    return true;
}
