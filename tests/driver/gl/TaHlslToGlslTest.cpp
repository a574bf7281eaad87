// HLSL to GLSL: what the translator writes, its reflection and its errors (headless).
#include "driver/TaShaderTranslator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

const char* const kShader = R"(float4x4 WorldViewProj;
float4 Tint;
bool UseTint;
float Weights[4];
sampler2D Tex0 : register(s1) = sampler_state {
    MinFilter = Linear;
};
samplerCUBE Sky;
#include "common.h"
struct VS_IN { float3 pos : POSITION; float3 nrm : NORMAL; float2 uv : TEXCOORD0; float4 col : COLOR0; float3 tan : TANGENT; };
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; float size : PSIZE; };
VS_OUT vs_main(VS_IN i) {
    VS_OUT o;
    o.pos = mul(float4(i.pos, 1), WorldViewProj);
    o.uv = i.uv;
    o.col = i.col * Tint + float4(i.nrm + i.tan, 0) * Weights[2];
    o.size = 2;
    return o;
}
float4 ps_main(float2 uv : TEXCOORD0, float4 col : COLOR0, float2 vpos : VPOS, float face : VFACE) : COLOR0 {
    float4 c = tex2D(Tex0, uv) * col + texCUBE(Sky, float3(uv, 1)) * face;
    if (UseTint) c *= Tint;
    return c * scale(fmod(vpos.x, 2.0)) * BRIGHTNESS;
}
)";

bool includeCommon(const char* requested, const char*, std::string& content, std::string& resolved, void* user)
{
    ++*static_cast<int*>(user);
    if (std::string(requested) != "common.h")
        return false;
    content = "float scale(float x) { return x * 0.5 + 0.5; }\n";
    resolved = "shaders/common.h";
    return true;
}

STaShaderTranslation translate(const char* source, const char* entry, ETaShaderStageKind stage, int* includes = nullptr,
                               const char* file = "effect.hlsl")
{
    static int unused = 0;
    STaShaderRequest request;
    request.source = source;
    request.fileName = file;
    request.entryPoint = entry;
    request.stage = stage;
    request.macros = {{"BRIGHTNESS", "1.5"}};
    request.include = includeCommon;
    request.includeUser = includes ? includes : &unused;
    return taCreateHlslToGlslTranslator()->translate(request);
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST(TaHlslToGlslTest, VertexStage)
{
    int includes = 0;
    const STaShaderTranslation vs = translate(kShader, "vs_main", ETASHADERSTAGE_VERTEX, &includes);
    ASSERT_TRUE(vs.ok) << vs.error;
    // The translated text opens with a comment line rather than directly with the version
    // directive.
    EXPECT_EQ(vs.code.compare(0, 2, "//"), 0);
    EXPECT_TRUE(has(vs.code, "#version 330 compatibility"));
    // Vertex inputs read the compatibility built-ins, narrowed with a swizzle when the HLSL input
    // is narrower than the built-in; TANGENT has no built-in of its own and uses the second
    // texture-coordinate set. POSITION and PSIZE outputs map to gl_Position and gl_PointSize, and
    // gl_Position is also copied to ta_ClipPos for the pixel stage. Varyings are declared vec4:
    // the float2 TEXCOORD0 is padded with 0 and 1.
    for (const char* line : {"#define ta_in_POSITION (gl_Vertex).xyz", "#define ta_in_NORMAL gl_Normal",
                             "#define ta_in_TEXCOORD0 (gl_MultiTexCoord0).xy", "#define ta_in_COLOR0 gl_Color",
                             "#define ta_in_TANGENT (gl_MultiTexCoord1).xyz", "#define ta_out_POSITION gl_Position",
                             "#define ta_out_PSIZE gl_PointSize", "out vec4 ta_var_TEXCOORD0;", "out vec4 ta_var_COLOR0;",
                             "ta_var_TEXCOORD0 = vec4(ta_vout_TEXCOORD0, 0.0, 1.0);",
                             "uniform vsGlobals vsG;", "out vec4 ta_ClipPos;", "ta_ClipPos = gl_Position;"})
        EXPECT_TRUE(has(vs.code, line)) << line << "\n" << vs.code;
    // No explicit attribute locations appear, since the inputs come through the built-ins.
    EXPECT_FALSE(has(vs.code, "layout(location")) << vs.code;
    // The callback ran once, for common.h. Only the resolved path it returned, not the requested
    // name, is reported in the translation's include list.
    EXPECT_EQ(includes, 1);
    ASSERT_EQ(vs.includes.size(), 1u);
    EXPECT_EQ(vs.includes[0], "shaders/common.h");

    std::map<std::string, STaShaderConstant> constants;
    for (const auto& c : vs.constants)
        constants[c.hlslName] = c;
    ASSERT_EQ(constants.count("WorldViewProj"), 1u);
    // Vertex-stage uniforms sit in a block instance named vsG, so the GL name is qualified by it.
    EXPECT_EQ(constants["WorldViewProj"].glName, "vsG.WorldViewProj");
    // The product is checked rather than each dimension, so a float4x4 passes whichever way rows
    // and columns are reported: 4 * 4 = 16.
    EXPECT_EQ(constants["WorldViewProj"].rows * constants["WorldViewProj"].columns, 16);
    EXPECT_EQ(constants["UseTint"].kind, ETACONST_UINT); // HLSL bool arrives as uint
    EXPECT_EQ(constants["Weights"].arraySize, 4);
    // A float4 is reported with 4 rows.
    EXPECT_EQ(constants["Tint"].rows, 4);
}

// The reflection travels inside the code, so cached code needs no translation.
TEST(TaHlslToGlslTest, ReflectionReadsBackFromTheCode)
{
    auto translator = taCreateHlslToGlslTranslator();
    // Both stages of kShader go through the same round trip: translate, then read the reflection
    // back from the text alone with one translator object.
    for (const char* entry : {"vs_main", "ps_main"}) {
        const STaShaderTranslation t =
            translate(kShader, entry, entry[0] == 'v' ? ETASHADERSTAGE_VERTEX : ETASHADERSTAGE_PIXEL);
        ASSERT_TRUE(t.ok) << t.error;
        std::vector<STaShaderConstant> constants;
        std::vector<STaShaderSampler> samplers;
        ASSERT_TRUE(translator->readReflection(t.code, constants, samplers)) << entry;
        // The read-back lists must match the translation's own lists entry by entry and in the
        // same order, not merely as sets.
        ASSERT_EQ(constants.size(), t.constants.size());
        for (size_t i = 0; i < constants.size(); ++i) {
            EXPECT_EQ(constants[i].glName, t.constants[i].glName);
            EXPECT_EQ(constants[i].kind, t.constants[i].kind);
            EXPECT_EQ(constants[i].arraySize, t.constants[i].arraySize);
        }
        ASSERT_EQ(samplers.size(), t.samplers.size());
        for (size_t i = 0; i < samplers.size(); ++i)
            EXPECT_EQ(samplers[i].unit, t.samplers[i].unit);
    }
    std::vector<STaShaderConstant> constants;
    std::vector<STaShaderSampler> samplers;
    // Text without the reflection marker is rejected.
    EXPECT_FALSE(translator->readReflection("void main() {}\n", constants, samplers));
    // A marker followed by a constant line that cannot be parsed is also rejected.
    EXPECT_FALSE(translator->readReflection("x\n// reflection\n//@constant broken\n", constants, samplers));
    // A marker with nothing after it is accepted.
    EXPECT_TRUE(translator->readReflection("x\n// reflection\n", constants, samplers));
}

TEST(TaHlslToGlslTest, PixelStage)
{
    const STaShaderTranslation ps = translate(kShader, "ps_main", ETASHADERSTAGE_PIXEL);
    ASSERT_TRUE(ps.ok) << ps.error;
    // Varyings are four-wide, whatever each stage reads or writes of them.
    for (const char* line : {"in vec4 ta_var_TEXCOORD0;", "#define ta_pin_TEXCOORD0 (ta_var_TEXCOORD0).xy",
                             "in vec4 ta_var_COLOR0;",
                             "#define ta_cin_COLOR0 clamp(ta_var_COLOR0, 0.0, 1.0)",
                             "#define ta_in_VFACE (gl_FrontFacing ? 1.0 : -1.0)", "in vec4 ta_ClipPos;",
                             "(ta_ClipPos.xy / ta_ClipPos.w * 0.5 + 0.5) * ta_TargetSize - 0.5",
                             "uniform psGlobals psG;", "trunc(", "1.5"})
        EXPECT_TRUE(has(ps.code, line)) << line << "\n" << ps.code;
    // Samplers are keyed by their HLSL names so the checks below do not depend on the order they
    // are reported in.
    std::map<std::string, STaShaderSampler> samplers;
    for (const auto& s : ps.samplers)
        samplers[s.hlslName] = s;
    // Only the two samplers are reflected: Tex0 and Sky.
    ASSERT_EQ(samplers.size(), 2u);
    // The register(s1) binding on Tex0 is kept as unit 1. A cube sampler reports 6 as its
    // dimensions, against 2 for a 2D one.
    EXPECT_EQ(samplers["Tex0"].unit, 1);
    EXPECT_EQ(samplers["Tex0"].dimensions, 2);
    EXPECT_EQ(samplers["Sky"].dimensions, 6);
    // Sky has no register, so it only has to get a unit other than the one Tex0 took.
    EXPECT_NE(samplers["Sky"].unit, 1);
}

TEST(TaHlslToGlslTest, ErrorsNameFileAndLine)
{
    struct { const char* source; const char* entry; const char* expected; } cases[] = {
        {"float4 vs_main() : POSITION { return undeclared; }\n", "vs_main", "bad.hlsl:1"},
        {"\n\nfloat4 vs_main() : POSITION { return 1 }\n", "vs_main", "bad.hlsl:3"},
        {"float4 vs_main() : POSITION { return 0; }\n", "other_main", "other_main"},
        {"#include \"missing.h\"\nfloat4 vs_main() : POSITION { return 0; }\n", "vs_main", "missing.h"},
        {"float4 vs_main(float4 p : PSIZE) : POSITION { return p; }\n", "vs_main", "PSIZE"},
    };
    for (const auto& c : cases) {
        // Every case is translated as file "bad.hlsl", so the file name in the expected text comes
        // from the request.
        const STaShaderTranslation t = translate(c.source, c.entry, ETASHADERSTAGE_VERTEX, nullptr, "bad.hlsl");
        EXPECT_FALSE(t.ok) << c.source;
        EXPECT_TRUE(has(t.error, c.expected)) << c.expected << " in: " << t.error;
    }
}

// The front end crashes on this source (found by fuzzing); the engine must only see an error.
TEST(TaHlslToGlslTest, AFrontEndCrashIsAnError)
{
    // TARV_TEST_DATA_DIR comes from the build. The file is opened in binary mode so its bytes
    // reach the translator unchanged.
    FILE* file = fopen(TARV_TEST_DATA_DIR "/glslang-crash.hlsl", "rb");
    ASSERT_NE(file, nullptr);
    std::string source;
    char buffer[4096];
    size_t n;
    // The whole file is read in 4096-byte chunks. append with the count keeps any zero bytes the
    // data may hold.
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        source.append(buffer, n);
    fclose(file);
    // The error is prefixed with the request's file name, here "crash.hlsl".
    const STaShaderTranslation t = translate(source.c_str(), "vs_main", ETASHADERSTAGE_VERTEX, nullptr, "crash.hlsl");
    EXPECT_FALSE(t.ok);
    // A signal normally; under AddressSanitizer the child reports the fault and exits instead.
    EXPECT_TRUE(has(t.error, "crash.hlsl: the shader translator crashed") ||
                has(t.error, "crash.hlsl: the shader translator ended without a result"))
        << t.error;
    // And the next translation works as before.
    EXPECT_TRUE(translate(kShader, "vs_main", ETASHADERSTAGE_VERTEX).ok);
}

} // namespace
