// HLSL to GLSL: glslang turns HLSL (Direct3D 9 dialect) into SPIR-V, SPIRV-Cross turns that into
// GLSL 3.30 compatibility. Stage inputs and outputs are matched by their HLSL semantic: vertex
// attributes read the fixed-function arrays Irrlicht fills, varyings are named after their
// semantic so the two stages link by name, and each stage's globals become one uniform struct.
#include "driver/TaShaderTranslator.h"

#include "driver/TaHlslSource.h"

#include "platform/TaPlatform.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

namespace {

// The first line of every translated result, written by crossCompile ahead of the GLSL code and
// returned by tag().
const char* const kTag = "// TaGLSL 3 glslang SPIRV-Cross";

// Helpers that give HLSL's fmod (the sign of x) instead of GLSL's mod (the sign of y).
const char* const kPreamble = "#pragma pack_matrix(row_major)\n"
                              "#define TA_GLSL 1\n";
// Appended to the preamble last, after the request's macros, so the fmod macro is live for the
// whole source; trunc rounds toward zero, so ta_fmod(-5, 3) is -5 - 3 * trunc(-1.67) = -5 + 3 =
// -2, where GLSL's mod gives 1. The ta_unreached overloads accept any float width and always yield
// 0.0.
const char* const kFmod = "float ta_fmod(float x, float y) { return x - y * trunc(x / y); }\n"
                          "float2 ta_fmod(float2 x, float2 y) { return x - y * trunc(x / y); }\n"
                          "float3 ta_fmod(float3 x, float3 y) { return x - y * trunc(x / y); }\n"
                          "float4 ta_fmod(float4 x, float4 y) { return x - y * trunc(x / y); }\n"
                          "#define fmod ta_fmod\n"
                          // Stands for intrinsics the entry point never reaches (see the pre-pass).
                          "float ta_unreached(float x) { return 0.0; }\n"
                          "float ta_unreached(float2 x) { return 0.0; }\n"
                          "float ta_unreached(float3 x) { return 0.0; }\n"
                          "float ta_unreached(float4 x) { return 0.0; }\n";

// Returns an upper-case copy so semantics compare case-insensitively; each char goes through
// unsigned char because toupper is undefined for negative values.
std::string upper(std::string text)
{
    for (char& c : text)
        c = char(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Builds the GLSL text that turns an expression of `available` components into `wanted`: 4 to 2
// gives "(e).xy", 3 to 4 gives "vec4(e, 1.0)", 2 to 4 gives "vec4(e, 0.0, 1.0)", and 1 to 3 gives
// "vec3(e, 0.0, 0.0)".
std::string swizzle(const std::string& expression, int available, int wanted)
{
    if (wanted == available)
        return expression;
    if (wanted < available)
        return "(" + expression + ")." + std::string("xyzw").substr(0, size_t(wanted));
    // Fewer components than asked: pad like Direct3D 9 does (0 for y and z, 1 for w).
    std::string padded = "vec" + std::to_string(wanted) + "(" + expression;
    for (int k = available; k < wanted; ++k)
        padded += k == 3 ? ", 1.0" : ", 0.0";
    return padded + ")";
}

// The fixed-function attribute a vertex input semantic reads, and its size.
bool vertexAttribute(const std::string& semantic, std::string& expression, int& size)
{
    const std::string s = upper(semantic);
    // Every attribute is four-wide except gl_Normal; the size is what swizzle pads or cuts from.
    size = 4;
    if (s == "POSITION" || s == "POSITION0" || s == "SV_POSITION")
        expression = "gl_Vertex";
    else if (s == "NORMAL" || s == "NORMAL0")
        expression = "gl_Normal", size = 3;
    else if (s == "COLOR" || s == "COLOR0")
        expression = "gl_Color";
    else if (s == "COLOR1")
        expression = "gl_SecondaryColor";
    else if (s == "TANGENT" || s == "TANGENT0")
        expression = "gl_MultiTexCoord1";
    else if (s == "BINORMAL" || s == "BINORMAL0")
        expression = "gl_MultiTexCoord2";
    else if (s.compare(0, 8, "TEXCOORD") == 0) {
        // A bare TEXCOORD means index 0; only one digit from 0 to 7 is taken, so TEXCOORD12 or
        // TEXCOORD8 has no attribute and fails.
        const std::string index = s.substr(8).empty() ? "0" : s.substr(8);
        if (index.size() != 1 || index[0] < '0' || index[0] > '7')
            return false;
        expression = "gl_MultiTexCoord" + index;
    } else {
        return false;
    }
    return true;
}

// The index of a per-instance input semantic (INSTANCE0 to INSTANCE3), or -1.
int instanceInput(const std::string& semantic)
{
    const std::string s = upper(semantic);
    if (s.compare(0, 8, "INSTANCE") != 0)
        return -1;
    // A bare INSTANCE means index 0; the digit must be below TA_INSTANCE_ATTRIBUTE_COUNT, and two
    // digits are always refused.
    const std::string index = s.substr(8).empty() ? "0" : s.substr(8);
    if (index.size() != 1 || index[0] < '0' || index[0] >= '0' + TA_INSTANCE_ATTRIBUTE_COUNT)
        return -1;
    return index[0] - '0';
}

// A varying carried four-wide between the stages: a float scalar or vector, not an array.
bool widened(const spirv_cross::SPIRType& type)
{
    // Matrices, arrays and int, uint or bool varyings are not widened; they keep their own
    // declaration and link by name only.
    return type.basetype == spirv_cross::SPIRType::Float && type.columns == 1 && type.array.empty() && type.vecsize <= 4;
}

// The generic attribute a skinning input semantic reads, or -1.
int blendInput(const std::string& semantic)
{
    const std::string s = upper(semantic);
    // Only the unsuffixed or 0 forms count, so BLENDWEIGHT1 falls through to the fixed-function
    // lookup and fails there.
    if (s == "BLENDWEIGHT" || s == "BLENDWEIGHT0")
        return TA_BLEND_WEIGHT_ATTRIBUTE;
    if (s == "BLENDINDICES" || s == "BLENDINDICES0")
        return TA_BLEND_INDICES_ATTRIBUTE;
    return -1;
}

// The GLSL name of a scalar or vector of float, int or uint, e.g. Int with vecsize 3 gives
// "ivec3"; any other base type gives an empty string.
std::string typeName(const spirv_cross::SPIRType& type)
{
    if (type.basetype == spirv_cross::SPIRType::Float)
        return type.vecsize == 1 ? "float" : "vec" + std::to_string(type.vecsize);
    if (type.basetype == spirv_cross::SPIRType::Int)
        return type.vecsize == 1 ? "int" : "ivec" + std::to_string(type.vecsize);
    if (type.basetype == spirv_cross::SPIRType::UInt)
        return type.vecsize == 1 ? "uint" : "uvec" + std::to_string(type.vecsize);
    return "";
}

// The texts of the includes a source may ask for, fetched in the engine's own process (so the
// request's callback runs there) before the translation starts. Keyed by (requested, includer).
struct STaIncludeText {
    // The name the request's include callback reported; it becomes the includer key of the texts
    // this one includes and the header name glslang sees.
    std::string resolved;
    std::string content;
};
using TaIncludeMap = std::map<std::pair<std::string, std::string>, STaIncludeText>;

// The names of the #include directives of a text ("..." and <...>).
std::vector<std::string> includeNames(const std::string& text)
{
    // Every "#include" in the text counts, wherever it stands, since comments and preprocessor
    // conditions are not looked at; e.g. `#include "a.h"` yields a.h and `#include <b.h>` yields
    // b.h.
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = text.find("#include", at)) != std::string::npos) {
        at += 8;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        // Anything but a quote or angle bracket after the directive is skipped; the search resumes
        // past the word.
        if (at >= text.size() || (text[at] != '"' && text[at] != '<'))
            continue;
        const char close = text[at] == '"' ? '"' : '>';
        // The closing mark must come before the end of the line; an unterminated name is skipped.
        const size_t end = text.find_first_of(std::string(1, close) + "\r\n", at + 1);
        if (end == std::string::npos || text[end] != close)
            continue;
        names.push_back(text.substr(at + 1, end - at - 1));
    }
    return names;
}

// Fetches includes depth-first so the isolated child can resolve them from the map alone;
// recursion stops past 32 levels, and nothing is fetched without a callback.
void prefetchIncludes(const STaShaderRequest& request, const std::string& text, const std::string& includer,
                      int depth, TaIncludeMap& map)
{
    if (!request.include || depth > 32)
        return;
    for (const std::string& name : includeNames(text)) {
        const auto key = std::make_pair(name, includer);
        // A (name, includer) pair already fetched is not asked for again, which also ends mutual
        // includes from the same includer.
        if (map.count(key))
            continue;
        STaIncludeText include;
        // A refused include is left out of the map; glslang's includer then gets nullptr for it
        // and the parse reports the missing file.
        if (!request.include(name.c_str(), includer.c_str(), include.content, include.resolved, request.includeUser))
            continue;
        // Copies taken before `include` is moved into the map, since both are needed for the
        // recursion after the move.
        const std::string resolved = include.resolved;
        const std::string content = include.content;
        map[key] = std::move(include);
        prefetchIncludes(request, content, resolved, depth + 1, map);
    }
}

// glslang's includer over the prefetched texts; keeps every included text alive until released.
class CTaIncluder : public glslang::TShader::Includer
{
public:
    // Keeps references only: the map, the resolved-name list and the reachable set must outlive
    // the parse.
    CTaIncluder(const TaIncludeMap& map, std::vector<std::string>& resolved, const std::set<std::string>* reachable)
        : m_map(map), m_resolved(resolved), m_reachable(reachable)
    {
    }

    // Quoted and angle-bracket includes resolve through the same map lookup, so the two forms
    // behave the same.
    IncludeResult* includeLocal(const char* name, const char* includer, size_t depth) override
    {
        return include(name, includer, depth);
    }
    IncludeResult* includeSystem(const char* name, const char* includer, size_t depth) override
    {
        return include(name, includer, depth);
    }
    // userData is the std::string allocated in include() whose bytes the result points at;
    // deleting it here keeps the text valid from include to release.
    void releaseInclude(IncludeResult* result) override
    {
        if (result)
            delete static_cast<std::string*>(result->userData);
        delete result;
    }

private:
    IncludeResult* include(const char* name, const char* includer, size_t)
    {
        // A null includer is looked up under the empty name.
        const auto found = m_map.find(std::make_pair(std::string(name), std::string(includer ? includer : "")));
        if (found == m_map.end())
            return nullptr;
        // Every successful lookup is recorded, so a text included twice is listed twice in the
        // translation's includes.
        m_resolved.push_back(found->second.resolved);
        std::string error;
        // Included texts go through the same pre-pass as the main source, with the same reachable
        // set.
        auto* text = new std::string(taPrepareHlsl(found->second.content, found->second.resolved, error, m_reachable));
        // Only the first pre-pass error is kept; later ones are dropped.
        if (!error.empty() && m_error.empty())
            m_error = error;
        return new IncludeResult(found->second.resolved, text->data(), text->size(), text);
    }

    const TaIncludeMap& m_map;
    std::vector<std::string>& m_resolved;
    const std::set<std::string>* m_reachable;

public:
    // Read by compile() right after the parse, before the parse result itself.
    std::string m_error; // the pre-pass's error on an included text
};

class CTaHlslToGlsl : public ITaShaderTranslator
{
public:
    CTaHlslToGlsl()
    {
        // A function-local once_flag is shared by every instance, so glslang is initialised and
        // warmed up once per process however many translators are made; the first instance's
        // translateHere does the work.
        static std::once_flag once;
        std::call_once(once, [this] {
            glslang::InitializeProcess();
            // The front end builds its tables of built-in functions on its first parse of each
            // stage. Do that here, once, on a known source, so that the child processes inherit
            // them instead of building them again for every shader.
            STaShaderRequest warm;
            // The warm-up runs in this process, not isolated, and its results are discarded; the
            // second call switches to the pixel stage and its entry point.
            warm.fileName = "warm-up";
            warm.source = "float4 vs_main(float4 p : POSITION) : POSITION { return p; }\n"
                          "float4 ps_main() : COLOR0 { return 1; }\n";
            warm.entryPoint = "vs_main";
            translateHere(warm, TaIncludeMap());
            warm.entryPoint = "ps_main";
            warm.stage = ETASHADERSTAGE_PIXEL;
            translateHere(warm, TaIncludeMap());
        });
    }

    const char* tag() const override { return kTag; }

    // The front end crashes on some malformed sources (found by fuzzing), so each translation runs
    // in a child process and only its result crosses back.
    STaShaderTranslation translate(const STaShaderRequest& request) override
    {
        // Includes are fetched here, in the calling process, so the callback never runs in the
        // child; the top-level includer is the file name, the same name compile() gives glslang.
        TaIncludeMap includes;
        prefetchIncludes(request, request.source, request.fileName, 0, includes);
        std::string packed, failure;
        // The child only returns the packed text; a crash or other failure there becomes an error
        // translation, with the failure text from the platform layer inside the message.
        if (!taPlatformRunIsolated([&] { return pack(translateHere(request, includes)); }, packed, failure)) {
            STaShaderTranslation out;
            out.error = request.fileName + ": the shader translator " + failure + " on this source";
            return out;
        }
        STaShaderTranslation out;
        // A partly read result is thrown away, so the caller never sees half-filled constants or
        // samplers.
        if (!unpack(packed, out)) {
            out = STaShaderTranslation();
            out.error = request.fileName + ": the shader translator returned no readable result";
        }
        return out;
    }

private:
    // The result as length-prefixed fields, and back.
    static void put(std::string& out, const std::string& field)
    {
        // Writes the decimal length, a colon and the bytes: "ok" becomes "2:ok" and an empty field
        // "0:".
        out += std::to_string(field.size()) + ":" + field;
    }
    static bool get(const std::string& in, size_t& at, std::string& field)
    {
        const size_t colon = in.find(':', at);
        // The length must be one to twelve characters long; e.g. in "2:ok5:hello" from 0 the field
        // is "ok" and `at` moves to 4.
        if (colon == std::string::npos || colon == at || colon - at > 12)
            return false;
        const unsigned long long length = std::stoull(in.substr(at, colon - at));
        // The length may not run past the end of the input.
        if (length > in.size() - colon - 1)
            return false;
        field = in.substr(colon + 1, size_t(length));
        at = colon + 1 + size_t(length);
        return true;
    }
    static bool getInt(const std::string& in, size_t& at, int& value)
    {
        std::string field;
        // Up to eleven characters, enough for "-2147483648".
        if (!get(in, at, field) || field.empty() || field.size() > 11)
            return false;
        value = std::atoi(field.c_str());
        return true;
    }
    static std::string pack(const STaShaderTranslation& t)
    {
        // Order: ok flag, code, error, constant count then six fields each, sampler count then
        // four fields each, include count then each name; unpack reads in exactly this order.
        std::string out;
        put(out, t.ok ? "1" : "0");
        put(out, t.code);
        put(out, t.error);
        put(out, std::to_string(t.constants.size()));
        for (const auto& c : t.constants) {
            put(out, c.hlslName);
            put(out, c.glName);
            put(out, std::to_string(int(c.kind)));
            put(out, std::to_string(c.rows));
            put(out, std::to_string(c.columns));
            put(out, std::to_string(c.arraySize));
        }
        put(out, std::to_string(t.samplers.size()));
        for (const auto& s : t.samplers) {
            put(out, s.hlslName);
            put(out, s.glName);
            put(out, std::to_string(s.unit));
            put(out, std::to_string(s.dimensions));
        }
        put(out, std::to_string(t.includes.size()));
        for (const auto& include : t.includes)
            put(out, include);
        return out;
    }
    static bool unpack(const std::string& in, STaShaderTranslation& t)
    {
        size_t at = 0;
        std::string ok;
        int count = 0, kind = 0;
        // Any missing or malformed field fails the whole result; negative counts are refused.
        if (!get(in, at, ok) || !get(in, at, t.code) || !get(in, at, t.error) || !getInt(in, at, count) || count < 0)
            return false;
        t.ok = ok == "1";
        for (int i = 0; i < count; ++i) {
            STaShaderConstant c;
            if (!get(in, at, c.hlslName) || !get(in, at, c.glName) || !getInt(in, at, kind) ||
                !getInt(in, at, c.rows) || !getInt(in, at, c.columns) || !getInt(in, at, c.arraySize))
                return false;
            c.kind = ETaConstantKind(kind);
            t.constants.push_back(c);
        }
        if (!getInt(in, at, count) || count < 0)
            return false;
        for (int i = 0; i < count; ++i) {
            STaShaderSampler s;
            if (!get(in, at, s.hlslName) || !get(in, at, s.glName) || !getInt(in, at, s.unit) || !getInt(in, at, s.dimensions))
                return false;
            t.samplers.push_back(s);
        }
        if (!getInt(in, at, count) || count < 0)
            return false;
        for (int i = 0; i < count; ++i) {
            std::string include;
            if (!get(in, at, include))
                return false;
            t.includes.push_back(include);
        }
        // Bytes left over after the last include also count as malformed.
        return at == in.size();
    }

    STaShaderTranslation translateHere(const STaShaderRequest& request, const TaIncludeMap& includes)
    {
        STaShaderTranslation out;
        const bool vertex = request.stage == ETASHADERSTAGE_VERTEX;
        // Any stage other than vertex is compiled as a fragment shader.
        const EShLanguage language = vertex ? EShLangVertex : EShLangFragment;
        std::vector<unsigned> spirv;
        // On a front-end error, out carries the error and ok keeps its default value.
        if (!compile(request, includes, language, spirv, out))
            return out;
        try {
            // SPIRV-Cross reports problems by throwing; these become an error with ok false
            // instead of leaving the process.
            crossCompile(std::move(spirv), vertex, out);
        } catch (const std::exception& problem) {
            out.ok = false;
            out.error = request.fileName + ": cannot be written as GLSL: " + problem.what();
        }
        return out;
    }

    bool compile(const STaShaderRequest& request, const TaIncludeMap& includes, EShLanguage language,
                 std::vector<unsigned>& spirv, STaShaderTranslation& out)
    {
        // Reachability is computed over the source and every prefetched include, starting at the
        // entry point, so the pre-pass knows which functions the entry point can call.
        std::vector<std::string> texts{request.source};
        for (const auto& include : includes)
            texts.push_back(include.second.content);
        const std::set<std::string> reachable = taHlslReachableFunctions(texts, request.entryPoint);
        // Any pre-pass error on the main source stops the translation before glslang runs.
        const std::string source = taPrepareHlsl(request.source, request.fileName, out.error, &reachable);
        if (!out.error.empty())
            return false;
        std::string preamble = kPreamble;
        // The platform macros found in the source and its includes are undefined first; the
        // request's macros come after, so a request macro of the same name stays defined.
        std::vector<std::string> platformMacros = taHlslPlatformMacros(request.source);
        for (const auto& include : includes) {
            const std::vector<std::string> more = taHlslPlatformMacros(include.second.content);
            platformMacros.insert(platformMacros.end(), more.begin(), more.end());
        }
        for (const std::string& name : platformMacros)
            preamble += "#undef " + name + "\n";
        for (const auto& macro : request.macros)
            preamble += "#define " + macro.first + " " + macro.second + "\n";
        preamble += kFmod;

        glslang::TShader shader(language);
        const char* text = source.c_str();
        const int length = int(source.size());
        const char* name = request.fileName.c_str();
        // One string, named after the file, so diagnostics and the includer key for top-level
        // includes both use request.fileName.
        shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
        shader.setPreamble(preamble.c_str());
        shader.setEntryPoint(request.entryPoint.c_str());
        shader.setSourceEntryPoint(request.entryPoint.c_str());
        // HLSL in, SPIR-V 1.0 out for a Vulkan client; the HLSL functionality extension makes
        // glslang keep each variable's semantic as the UserSemantic decoration that crossCompile
        // reads.
        shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
        shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
        shader.setEnvTargetHlslFunctionality1();
        // Auto-mapped bindings give every sampler the binding crossCompile turns into a texture
        // unit; locations are auto-mapped too but removed again later.
        shader.setAutoMapBindings(true);
        shader.setAutoMapLocations(true);
        shader.setHlslIoMapping(true);
        // The DX9 compatibility flag makes glslang accept the Direct3D 9 dialect.
        const EShMessages messages =
            EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);
        // Resolved include names land directly in out.includes.
        CTaIncluder includer(includes, out.includes, &reachable);
        const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages, includer);
        // A pre-pass error in an include is reported ahead of the parse log, as it is likely what
        // made the parse fail.
        if (!includer.m_error.empty()) {
            out.error = includer.m_error;
            return false;
        }
        if (!parsed) {
            out.error = shader.getInfoLog();
            return false;
        }
        glslang::TProgram program;
        program.addShader(&shader);
        if (!program.link(messages)) {
            out.error = program.getInfoLog();
            return false;
        }
        // The front end makes an empty program when the entry point is not in the source.
        if (program.getIntermediate(language)->getNumEntryPoints() < 1) {
            out.error = request.fileName + ": no entry point '" + request.entryPoint + "'";
            return false;
        }
        glslang::SpvOptions options;
        // The SPIR-V optimizer stays on.
        options.disableOptimizer = false;
        glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &options);
        return true;
    }

    void crossCompile(std::vector<unsigned> spirv, bool vertex, STaShaderTranslation& out)
    {
        spirv_cross::CompilerGLSL glsl(std::move(spirv));
        const spirv_cross::ShaderResources resources = glsl.get_shader_resources();
        // Declarations to rewrite after compiling: variable name -> replacement text.
        std::vector<std::pair<std::string, std::string>> rewrites;
        std::string varyingCopies; // narrow vertex outputs into their four-wide varyings

        // Vertex inputs become ta_in_ names that a later rewrite maps to attributes; pixel inputs
        // become ta_pin_, ta_cin_ or ta_var_ names that match the vertex outputs by semantic.
        for (const auto& input : resources.stage_inputs) {
            const std::string semantic = glsl.get_decoration_string(input.id, spv::DecorationUserSemantic);
            const spirv_cross::SPIRType& type = glsl.get_type(input.type_id);
            // Locations are dropped so the stages link by name; only instance inputs and skinning
            // attributes get locations back.
            glsl.unset_decoration(input.id, spv::DecorationLocation);
            if (vertex && instanceInput(semantic) >= 0) {
                if (type.basetype != spirv_cross::SPIRType::Float) {
                    out.error = "vertex input semantic '" + semantic + "' must be of a float type";
                    return;
                }
                glsl.set_name(input.id, "ta_in_" + upper(semantic));
                // E.g. INSTANCE2 is placed at location TA_INSTANCE_ATTRIBUTE + 2; its declaration
                // is kept, with no rewrite.
                glsl.set_decoration(input.id, spv::DecorationLocation,
                                    uint32_t(TA_INSTANCE_ATTRIBUTE + instanceInput(semantic)));
                continue;
            }
            if (vertex && blendInput(semantic) >= 0 && type.columns > 1) {
                // A matrix under a skinning semantic (per-instance transforms, as some samples
                // feed them): the identity, as no stream feeds it.
                const std::string name = "ta_in_" + upper(semantic);
                glsl.set_name(input.id, name);
                // E.g. columns 4 and vecsize 4 give "mat4x4(1.0)"; the declaration becomes a
                // define of that identity matrix.
                const std::string matrix = "mat" + std::to_string(type.columns) + "x" + std::to_string(type.vecsize);
                rewrites.emplace_back(name, "#define " + name + " " + matrix + "(1.0)");
                continue;
            }
            if (vertex && blendInput(semantic) >= 0) {
                // Skinning inputs read generic attributes the engine's meshes do not fill: their
                // current values (joint 0 with weight 1), set by the material renderer.
                const std::string attribute = "ta_attr_" + upper(semantic);
                // E.g. a float3 BLENDWEIGHT reads "(ta_attr_BLENDWEIGHT).xyz" and an int4
                // BLENDINDICES reads "ivec4(ta_attr_BLENDINDICES)".
                std::string value = swizzle(attribute, 4, int(type.vecsize));
                if (type.basetype != spirv_cross::SPIRType::Float)
                    value = typeName(type) + "(" + value + ")";
                const std::string name = "ta_in_" + upper(semantic);
                glsl.set_name(input.id, name);
                // The declaration is replaced by a vec4 attribute at the skinning location plus a
                // define that reads it at the input's own type.
                rewrites.emplace_back(name, "layout(location = " + std::to_string(blendInput(semantic)) + ") in vec4 " +
                                                attribute + ";\n#define " + name + " " + value);
                continue;
            }
            if (vertex) {
                std::string expression;
                int size = 4;
                // An unknown semantic or a non-float input ends the translation with an error; ok
                // is never set then.
                if (!vertexAttribute(semantic, expression, size) || type.basetype != spirv_cross::SPIRType::Float) {
                    out.error = "vertex input semantic '" + semantic + "' has no OpenGL attribute";
                    return;
                }
                const std::string name = "ta_in_" + upper(semantic);
                glsl.set_name(input.id, name);
                // E.g. a float3 POSITION reads "(gl_Vertex).xyz" and a float4 NORMAL reads
                // "vec4(gl_Normal, 1.0)".
                rewrites.emplace_back(name, "#define " + name + " " + swizzle(expression, size, int(type.vecsize)));
                continue;
            }
            const std::string s = upper(semantic);
            if (s == "VPOS" || s == "POSITION" || s == "SV_POSITION") {
                // Direct3D 9 gives integer pixel positions; GL gives pixel centres. The position
                // comes from the clip position every vertex stage passes on, not from
                // gl_FragCoord, whose row order Mesa fixes per program by the first kind of
                // target it draws to (measured: window first, then render targets upside down).
                const std::string name = "ta_in_VPOS";
                glsl.set_name(input.id, name);
                // ta_ClipPos is the output every vertex stage gains below, and ta_TargetSize a
                // uniform set outside this code; e.g. the centre of pixel 0 on an 800-wide target
                // has NDC x -1 + 1/800, giving ((-0.99875 * 0.5 + 0.5) * 800) - 0.5 = 0.
                rewrites.emplace_back(name, "in vec4 ta_ClipPos;\nuniform vec2 ta_TargetSize;\n#define " + name + " " +
                                                swizzle("vec4((ta_ClipPos.xy / ta_ClipPos.w * 0.5 + 0.5) * ta_TargetSize "
                                                        "- 0.5, gl_FragCoord.zw)",
                                                        4, int(type.vecsize)));
            } else if (s == "VFACE") {
                glsl.set_name(input.id, "ta_in_VFACE");
                // Front faces read 1.0 and back faces -1.0.
                rewrites.emplace_back("ta_in_VFACE", "#define ta_in_VFACE (gl_FrontFacing ? 1.0 : -1.0)");
            } else if (s.compare(0, 5, "COLOR") == 0 && widened(type)) {
                // Direct3D 9 clamps colour varyings; GL does not.
                const std::string varying = "ta_var_" + s;
                const std::string name = "ta_cin_" + s;
                glsl.set_name(input.id, name);
                // E.g. a float3 COLOR0 reads "clamp((ta_var_COLOR0).xyz, 0.0, 1.0)" from a vec4
                // varying.
                rewrites.emplace_back(name, "in vec4 " + varying + ";\n#define " + name + " clamp(" +
                                                swizzle(varying, 4, int(type.vecsize)) + ", 0.0, 1.0)");
            } else if (widened(type)) {
                // Varyings are four-wide between the stages, as Direct3D 9's registers are: a
                // vertex stage may write more components than the pixel stage reads.
                const std::string varying = "ta_var_" + s;
                const std::string name = "ta_pin_" + s;
                glsl.set_name(input.id, name);
                rewrites.emplace_back(name, "in vec4 " + varying + ";\n#define " + name + " " +
                                                swizzle(varying, 4, int(type.vecsize)));
            } else {
                // Matrices, arrays and non-float varyings keep their declaration and match the
                // vertex output of the same semantic by name.
                glsl.set_name(input.id, "ta_var_" + s);
            }
        }
        for (const auto& output : resources.stage_outputs) {
            const std::string semantic = upper(glsl.get_decoration_string(output.id, spv::DecorationUserSemantic));
            if (!vertex)
                continue; // pixel outputs keep their COLORn locations
            // Vertex outputs lose their locations so they link to pixel inputs by name.
            glsl.unset_decoration(output.id, spv::DecorationLocation);
            if (semantic == "POSITION" || semantic == "POSITION0" || semantic == "SV_POSITION") {
                glsl.set_name(output.id, "ta_out_POSITION");
                // The user variable's declaration is removed and its name redirected to the
                // built-in.
                rewrites.emplace_back("ta_out_POSITION", "#define ta_out_POSITION gl_Position");
            } else if (semantic == "PSIZE" || semantic == "PSIZE0") {
                glsl.set_name(output.id, "ta_out_PSIZE");
                rewrites.emplace_back("ta_out_PSIZE", "#define ta_out_PSIZE gl_PointSize");
            } else if (widened(glsl.get_type(output.type_id)) && glsl.get_type(output.type_id).vecsize < 4) {
                const spirv_cross::SPIRType& type = glsl.get_type(output.type_id);
                const std::string name = "ta_vout_" + semantic, varying = "ta_var_" + semantic;
                glsl.set_name(output.id, name);
                rewrites.emplace_back(name, typeName(type) + " " + name + ";\nout vec4 " + varying + ";");
                varyingCopies += "    " + varying + " = " + swizzle(name, int(type.vecsize), 4) + ";\n";
            } else {
                // Four-wide and other outputs are only renamed, so a float4 varying is declared
                // directly as ta_var_<semantic>.
                glsl.set_name(output.id, "ta_var_" + semantic);
            }
        }

        // Globals: one uniform struct per stage, addressed by the HLSL names of its members.
        const std::string block = vertex ? "vsG" : "psG";
        for (const auto& buffer : resources.uniform_buffers) {
            // Each uniform buffer gets the stage's instance and type names; with plain uniforms
            // enabled below, they come out as one struct uniform.
            glsl.set_name(buffer.id, block);
            glsl.set_name(buffer.base_type_id, vertex ? "vsGlobals" : "psGlobals");
            const spirv_cross::SPIRType& type = glsl.get_type(buffer.base_type_id);
            for (uint32_t m = 0; m < type.member_types.size(); ++m) {
                const spirv_cross::SPIRType& member = glsl.get_type(type.member_types[m]);
                STaShaderConstant constant;
                constant.hlslName = glsl.get_member_name(buffer.base_type_id, m);
                constant.glName = block + "." + constant.hlslName;
                // A global the code assigns to is fed under its HLSL name.
                const size_t prefix = strlen(TA_HLSL_WRITABLE_PREFIX);
                // The writable prefix is stripped from hlslName only; glName keeps the full member
                // name, so the value goes to the renamed member under the plain HLSL name.
                if (constant.hlslName.compare(0, prefix, TA_HLSL_WRITABLE_PREFIX) == 0 && constant.hlslName.size() > prefix)
                    constant.hlslName = constant.hlslName.substr(prefix);
                // Any base type other than int, uint and bool, doubles included, is reported as
                // float.
                constant.kind = member.basetype == spirv_cross::SPIRType::Int    ? ETACONST_INT
                                : member.basetype == spirv_cross::SPIRType::UInt ? ETACONST_UINT
                                : member.basetype == spirv_cross::SPIRType::Boolean ? ETACONST_BOOL
                                                                                    : ETACONST_FLOAT;
                constant.rows = int(member.vecsize);
                constant.columns = int(member.columns);
                // Only the first array dimension is reported; 0 means not an array.
                constant.arraySize = member.array.empty() ? 0 : int(member.array[0]);
                out.constants.push_back(constant);
            }
        }
        for (const auto& sampler : resources.sampled_images) {
            STaShaderSampler s;
            s.hlslName = sampler.name;
            s.glName = sampler.name;
            const int binding = int(glsl.get_decoration(sampler.id, spv::DecorationBinding));
            // Vertex samplers use the units after the eight of the pixel stage.
            s.unit = vertex ? 8 + binding % 4 : binding;
            const spirv_cross::SPIRType& type = glsl.get_type(sampler.type_id);
            // A cube reports 6; anything other than 1D, 3D or cube reports 2.
            s.dimensions = type.image.dim == spv::Dim1D ? 1 : type.image.dim == spv::Dim3D ? 3 : type.image.dim == spv::DimCube ? 6 : 2;
            // The binding is removed so the output carries no binding qualifier; units travel in
            // out.samplers instead.
            glsl.unset_decoration(sampler.id, spv::DecorationBinding);
            out.samplers.push_back(s);
        }

        // Direct3D 10 style textures and SamplerStates (Texture2D.Sample): GLSL samples through one
        // combined sampler per pair, named after (and fed as) the texture.
        if (!resources.separate_images.empty()) {
            glsl.build_combined_image_samplers();
            std::map<std::string, int> uses;
            for (const spirv_cross::CombinedImageSampler& pair : glsl.get_combined_image_samplers()) {
                STaShaderSampler s;
                s.hlslName = glsl.get_name(pair.image_id);
                // The first pairing of a texture is named after the texture; later ones add the
                // sampler name, e.g. tex with samplers A then B gives "tex" and "tex_B".
                s.glName = uses[s.hlslName]++ ? s.hlslName + "_" + glsl.get_name(pair.sampler_id) : s.hlslName;
                glsl.set_name(pair.combined_id, s.glName);
                const int binding = int(glsl.get_decoration(pair.image_id, spv::DecorationBinding));
                // The unit comes from the texture's binding, not the sampler's.
                s.unit = vertex ? 8 + binding % 4 : binding;
                const spirv_cross::SPIRType& type = glsl.get_type_from_variable(pair.image_id);
                s.dimensions = type.image.dim == spv::Dim1D ? 1 : type.image.dim == spv::Dim3D ? 3 : type.image.dim == spv::DimCube ? 6 : 2;
                out.samplers.push_back(s);
            }
        }

        spirv_cross::CompilerGLSL::Options options;
        // Desktop GLSL 3.30 without the 420pack extension, with uniform buffers written as plain
        // uniforms.
        options.version = 330;
        options.es = false;
        options.emit_uniform_buffer_as_plain_uniforms = true;
        options.enable_420pack_extension = false;
        glsl.set_common_options(options);
        std::string code = glsl.compile();

        // The fixed-function names need the compatibility profile.
        const std::string version = "#version 330";
        // Only a leading "#version 330" is changed.
        if (code.compare(0, version.size(), version) == 0)
            code.replace(0, version.size(), "#version 330 compatibility");
        // Every vertex stage passes its clip position on, for the pixel position (VPOS).
        if (vertex) {
            const size_t main = code.find("void main()");
            if (main != std::string::npos) {
                // The entry is renamed so a new main can run it and then copy gl_Position and the
                // narrow outputs; the copies must follow the call, as ta_main sets them.
                code.replace(main, 11, "void ta_main()");
                // The declaration goes right after the version line, ahead of any use.
                code.insert(code.find('\n', code.find("#version")) + 1, "out vec4 ta_ClipPos;\n");
                code += "\nvoid main()\n{\n    ta_main();\n    ta_ClipPos = gl_Position;\n" + varyingCopies + "}\n";
            }
        }
        for (const auto& rewrite : rewrites) {
            // Matches the declaration with an optional layout and flat or noperspective qualifier;
            // the type is lower-case letters and digits, as in vec4 or mat4x4.
            const std::regex declaration("(layout\\([^)]*\\) )?(flat |noperspective )?(in|out) [a-z0-9]+ " +
                                         rewrite.first + ";");
            code = std::regex_replace(code, declaration, rewrite.second);
        }
        // The reflection travels with the code, as comments GL skips.
        std::string reflection = "// reflection\n";
        for (const auto& c : out.constants)
            reflection += "//@constant " + c.hlslName + " " + c.glName + " " + std::to_string(int(c.kind)) + " " +
                          std::to_string(c.rows) + " " + std::to_string(c.columns) + " " + std::to_string(c.arraySize) + "\n";
        for (const auto& sampler : out.samplers)
            reflection += "//@sampler " + sampler.hlslName + " " + sampler.glName + " " + std::to_string(sampler.unit) +
                          " " + std::to_string(sampler.dimensions) + "\n";
        out.code = std::string(kTag) + "\n" + code + reflection;
        out.ok = true;
    }

public:
    // Clears both lists, then reads the lines after the last marker; names are
    // whitespace-separated, so none may contain a space.
    bool readReflection(const std::string& code, std::vector<STaShaderConstant>& constants,
                        std::vector<STaShaderSampler>& samplers) const override
    {
        constants.clear();
        samplers.clear();
        static const std::string marker = "\n// reflection\n";
        const size_t start = code.rfind(marker);
        if (start == std::string::npos)
            return false;
        std::istringstream lines(code.substr(start + marker.size()));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string kind;
            fields >> kind;
            if (kind == "//@constant") {
                STaShaderConstant c;
                int valueKind = 0;
                // The kind must lie between ETACONST_FLOAT and ETACONST_BOOL; a bad line returns
                // false with the entries read so far still in the lists.
                if (!(fields >> c.hlslName >> c.glName >> valueKind >> c.rows >> c.columns >> c.arraySize) ||
                    valueKind < ETACONST_FLOAT || valueKind > ETACONST_BOOL)
                    return false;
                c.kind = ETaConstantKind(valueKind);
                constants.push_back(c);
            } else if (kind == "//@sampler") {
                STaShaderSampler sampler;
                if (!(fields >> sampler.hlslName >> sampler.glName >> sampler.unit >> sampler.dimensions))
                    return false;
                samplers.push_back(sampler);
            } else if (!line.empty()) {
                return false;
            }
        }
        return true;
    }

private:
};

} // namespace

// Each call makes a new translator; only the first one built in the process runs glslang's setup
// and warm-up.
std::unique_ptr<ITaShaderTranslator> taCreateHlslToGlslTranslator()
{
    return std::make_unique<CTaHlslToGlsl>();
}
