// The HLSL pre-pass on its own: what it removes and rewrites, that every line stays where it was, and
// the lexer under it.
#include "driver/TaHlslSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// True when `part` occurs anywhere in `text`, so a case can check one piece of the output without
// matching the spacing of the rest.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// Counts newline characters only. Equal counts between input and output are how the cases check
// that no rewrite adds or removes a line: the first case has five newlines going in and must still
// have five coming out.
long lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Each case runs one source through the pre-pass and checks three things: it gives no error, it
// keeps the same number of lines, and the listed substrings are present or absent in the output.
TEST(TaHlslSourceTest, FrameworkSyntaxIsRemovedAndRewritesStayOnTheirLines)
{
    // `present` holds fragments that must survive, possibly rewritten, and `absent` holds
    // fragments that must be gone. A rewrite that moved text across a line break would fail the
    // `present` check for strings that include "\n".
    struct {
        const char* name;
        const char* source;
        std::vector<const char*> present, absent;
    } cases[] = {
        {"sampler_state", "sampler2D a = sampler_state\n{\n  Filter = Linear;\n};\nsampler2D b;\n",
         {"sampler2D a", "sampler2D b;"}, {"sampler_state", "Filter"}},
        {"sampler_state after a line break", "sampler2D a =\n  sampler_state { Texture = <T>; };\n", {"sampler2D a"},
         {"sampler_state", "="}},
        {"sampler_state in a macro",
         "#define SAMP(n, t) sampler2D n = sampler_state \\\n{ Texture = <t>; \\\n};\nSAMP(s, T)\n",
         {"#define SAMP(n, t) sampler2D n", "\\\n", "SAMP(s, T)"}, {"sampler_state", "Texture"}},
        {"texture declarations",
         "texture Diffuse : DIFFUSE <string ResourceName = \"a.png\";>;\nuniform texture2D Other;\ntextureCUBE Sky;\n"
         "Texture2D Kept;\n",
         {"Texture2D Kept;"}, {"Diffuse", "Other", "Sky", "uniform"}},
        {"texture in a macro", "#define TEX(n) texture n##Tex; \\\n  sampler n = sampler_state { Texture = <n##Tex>; };\n",
         {"#define TEX(n)", "sampler n"}, {"n##Tex;", "sampler_state"}},
        {"techniques and passes",
         "float4 ps() : COLOR0 { return 1; }\ntechnique T <string Script = \"x\";> {\n pass P {\n  PixelShader = "
         "compile ps_2_0 ps();\n  AlphaBlendEnable = true;\n }\n}\ntechnique10 U { pass { } }\n",
         {"float4 ps() : COLOR0 { return 1; }"}, {"technique", "pass", "compile", "AlphaBlendEnable"}},
        {"annotations of any spelling",
         "float4 Tint : DIFFUSE <String UIName = \"Tint\"; float UIMin = 0;> = {1, 1, 1, 1};\nbool b < > = true;\n"
         "float f = a < b ? 1 : 2;\n",
         {"float4 Tint : DIFFUSE", "= {1, 1, 1, 1};", "bool b", "a < b ? 1 : 2"}, {"UIName", "UIMin", "< >"}},
        {"string and shader variables",
         "string Name = \"x\";\nPixelShader ps = compile ps_2_0 main();\nfloat4 k;\n", {"float4 k;"},
         {"Name", "compile"}},
        {"flat array initialisers",
         "static const float2 taps[2] = { -0.5, 0.5, 0.5,\n -0.5 };\nfloat3 c[] = {1, 2, 3};\n"
         "float2 ok[2] = { float2(1, 2), float2(3, 4) };\nfloat4x4 m[1] = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};\n",
         {"{ float2(-0.5, 0.5), float2(0.5,\n -0.5) }", "{float3(1, 2, 3)}", "{ float2(1, 2), float2(3, 4) }",
          "{float4x4(1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1)}"},
         {}},
        {"vector to array casts",
         "float4 v;\nfloat f(int i) { float a[4] = (float[4])v; return ((float[4])v)[i] + a[i]; }\n",
         {"float a[4] = { (v)[0], (v)[1], (v)[2], (v)[3] };", "((float4)v)[i]"}, {"float[4]"}},
        {"SamplerState read by tex2D",
         "SamplerState S;\nSamplerState C;\nSamplerState Kept;\nfloat4 f(float2 uv) { return tex2Dlod(S, float4(uv, 0, 0)) "
         "+ texCUBE(C, uv.xyx); }\n",
         {"sampler2D S;", "samplerCUBE C;", "SamplerState Kept;"}, {}},
        {"globals a function assigns to",
         "float4 Color : DIFFUSE;\nfloat Scale = 2, Other;\nfloat Kept;\nstatic float Own;\n"
         "float4 f() { Color.rgb *= Scale; Scale++; Own = 1; float Kept = 3; return Color * Kept; }\n",
         {"float4 ta_u_Color : DIFFUSE; static float4 Color = ta_u_Color;",
          "float ta_u_Scale = 2, Other; static float Scale = ta_u_Scale;", "static float Own;"},
         {"ta_u_Other", "ta_u_Own"}},
        {"globals filled through out parameters",
         "float3 W[4];\nfloat3 R[4];\nvoid fill(in int n, out float3 w[4]) { w[0] = n; }\n"
         "float4 f() { fill(2, W); return float4(W[0] + R[0], 1); }\n",
         {"float3 ta_u_W[4]; static float3 W[4] = ta_u_W;", "float3 R[4];"}, {"ta_u_R"}},
        {"matrix swizzles",
         "float4x4 V;\nstruct S { float4x4 m; } s[2];\nfloat3 f() { return -V._m30_m31_m32 + s[1].m._41_42.xyx + V._m00; }\n",
         {"-float3(V._m30, V._m31, V._m32)", "float2(s[1].m._41, s[1].m._42).xyx", "+ V._m00;"}, {}},
        {"a generic sampler read by tex1D",
         "sampler Ramp;\nsampler Plain;\nfloat4 f(float u) { return tex1D(Ramp, u) + tex2D(Plain, u.xx); }\n",
         {"sampler1D Ramp;", "sampler Plain;"}, {}},
    };
    for (const auto& c : cases) {
        std::string error;
        // Arguments are the source text, the file name used in error messages, and an out-string
        // that stays empty when the pass succeeds.
        const std::string out = taPrepareHlsl(c.source, "case.hlsl", error);
        EXPECT_TRUE(error.empty()) << c.name << ": " << error;
        // The output is printed on failure so that a lost or added line can be spotted. The
        // "sampler_state in a macro" case, for example, must keep both backslash-newline
        // continuations.
        EXPECT_EQ(lines(out), lines(c.source)) << c.name << ":\n" << out;
        // Each case is reported by name, so one failing construct does not hide the others.
        for (const char* part : c.present)
            EXPECT_TRUE(has(out, part)) << c.name << ": '" << part << "' missing from\n" << out;
        for (const char* part : c.absent)
            EXPECT_FALSE(has(out, part)) << c.name << ": '" << part << "' left in\n" << out;
    }
}

// A UTF-8 byte-order mark at the start is dropped and the rest passes through unchanged. The macro
// scan collects identifiers named in conditional directives, both inside defined() and bare as in
// `|| VULKAN`.
TEST(TaHlslSourceTest, ByteOrderMarkAndPlatformMacros)
{
    std::string error;
    // The two literals are adjacent so that the hex escape ends before the 'f' of "float".
    EXPECT_EQ(taPrepareHlsl("\xEF\xBB\xBF" "float4 k;\n", "bom.hlsl", error), "float4 k;\n");
    const std::vector<std::string> names = taHlslPlatformMacros(
        "#if defined(GL_ARB_gpu_shader5) || VULKAN\n#endif\n#ifdef GL_ES\n#endif\nfloat GL_not_a_directive;\n");
    // The expected list is in sorted order, not source order: VULKAN comes before GL_ES in the
    // text but last here. GL_not_a_directive is absent because it appears only in a declaration.
    EXPECT_EQ(names, (std::vector<std::string>{"GL_ARB_gpu_shader5", "GL_ES", "VULKAN"}));
}

TEST(TaHlslSourceTest, UnsupportedIntrinsicsNameTheirLine)
{
    std::string error;
    // On an unsupported intrinsic the whole output is empty, not partly translated.
    EXPECT_TRUE(taPrepareHlsl("float4 f(float2 uv) {\n  return noise(uv);\n}\n", "n.hlsl", error).empty());
    // The message carries the file name and the 1-based line of the call; here that is the second
    // line.
    EXPECT_EQ(error, "ERROR: n.hlsl:2: 'noise' : this intrinsic has no OpenGL translation\n");
    // A function of the file's own under that name is not the intrinsic.
    taPrepareHlsl("float noise(float2 p) { return p.x; }\nfloat4 f(float2 uv) { return noise(uv); }\n", "own.hlsl", error);
    EXPECT_TRUE(error.empty()) << error;
}

// Direct3D 9 compiles only what the entry point reaches: an intrinsic elsewhere is no error.
TEST(TaHlslSourceTest, IntrinsicsOutsideTheEntryPointsReachAreLeftOut)
{
    // `fill` calls an unsupported intrinsic and `helper` does not. Only the entry point's call
    // graph decides whether that matters.
    const std::string include = "float fill(float3 p) { return noise(p); }\nfloat helper(float x) { return x; }\n";
    // Both functions carry a COLOR0 semantic, so either can serve as the entry point.
    const std::string source = "float4 draw(float x) : COLOR0 { return helper(x); }\n"
                               "float4 other(float3 p) : COLOR0 { return fill(p); }\n";
    // Calls are followed across both texts together. `draw` reaches `helper` only, so `fill` is
    // left out of the set.
    const std::set<std::string> fromDraw = taHlslReachableFunctions({source, include}, "draw");
    EXPECT_EQ(fromDraw, (std::set<std::string>{"draw", "helper"}));
    std::string error;
    // When given the reachable set, the pre-pass rewrites the intrinsic inside an unreached
    // function into a call to ta_unreached with the same arguments, and it reports nothing.
    EXPECT_TRUE(has(taPrepareHlsl(include, "inc.hlsl", error, &fromDraw), "return ta_unreached(p);"));
    EXPECT_TRUE(error.empty()) << error;
    // The same texts from the other entry point, which calls `fill`.
    const std::set<std::string> fromOther = taHlslReachableFunctions({source, include}, "other");
    EXPECT_TRUE(fromOther.count("fill"));
    taPrepareHlsl(include, "inc.hlsl", error, &fromOther);
    EXPECT_EQ(error, "ERROR: inc.hlsl:1: 'noise' : this intrinsic has no OpenGL translation\n");
}

TEST(TaHlslSourceTest, LexerJoinsContinuationsAndMarksDefineBodies)
{
    // One macro continued over a backslash-newline, then a line and a block comment, then a string
    // holding an escaped quote.
    const std::string text = "#define M(a) a + \\\n  1\nint x = M(2); // c\n/* b\n */ \"s\\\"t\"";
    // Tokens record begin/end offsets into `text`, a 1-based line, a kind and whether they lie
    // inside a #define body.
    const std::vector<STaHlslToken> tokens = taHlslTokens(text);
    std::vector<std::string> body, code;
    for (const STaHlslToken& t : tokens)
        (t.defineBody ? body : code).push_back(text.substr(t.begin, t.end - t.begin));
    // Only the replacement list counts as the body: the "1" after the continuation belongs to it,
    // and the macro's name and parameter list do not.
    EXPECT_EQ(body, (std::vector<std::string>{"a", "+", "1"}));
    // Both comments produce no token. The string with its escaped quote stays a single token.
    EXPECT_EQ(code, (std::vector<std::string>{"#", "define", "M", "(", "a", ")", "int", "x", "=", "M", "(", "2", ")", ";",
                                              "\"s\\\"t\""}));
    EXPECT_EQ(tokens.back().line, 5);
    // The escaped quote did not end the string early, since the last token is still classed as a
    // STRING.
    EXPECT_EQ(tokens.back().kind, STaHlslToken::STRING);
}

} // namespace
