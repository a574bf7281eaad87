// Effect definitions: the Tarv shader format line by line, and COLLADA FX documents.
#include "effects/TaEffectDefCollada.h"
#include "effects/TaEffectDefFx.h"
#include "effects/TaEffectDefTarv.h"
#include "effects/TaSemanticTable.h"

#include "TaTestSupport.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// A definition and its error text, dropped at the end of the scope.
struct STaLoaded {
    // The holder owns def and drops it in its destructor. error is only a pointer to the loader's
    // text and is not released here.
    CTaEffectDef* def = nullptr;
    const char* error = nullptr;
    ~STaLoaded()
    {
        if (def)
            def->drop();
    }
    // fx, param and shader dereference def, so they are only called after a load that succeeded.
    const SEffectDesc& fx() const { return def->effect(); }
    const SParameter* param(const char* name) const { return def->getParameterByName(nullptr, name); }
    // This returns the shader at `index` in the first pass of the technique at `technique`. In
    // these tests index 0 is the vertex shader and 1 the pixel shader.
    const SShader* shader(unsigned technique, unsigned index) const
    {
        return def->getShader(def->getPass(def->getTechnique(technique), 0), index);
    }
};

// writeFile and m_dir come from TaScratchTest. File names given to the loaders are resolved
// against that scratch directory, as the full path checks show.
class TaEffectDefTest : public TaScratchTest
{
protected:
    // Loads `lines` as the declaration block of a Tarv shader, with the caller's macro names.
    void tarv(STaLoaded& out, const std::string& lines, std::vector<const char*> macros = {})
    {
        // The block sits inside a C comment after a line of HLSL. A declaration follows the end
        // marker, and GlassExample checks that it is never read.
        writeFile("effect.hlsl", "float4 x;\n/*\n[TARV_BEGIN]\n" + lines + "\n[TARV_END]\n//float4 After : 1\n*/\n");
        // Each macro name gets the value "1". The list ends with a null entry, which is how the
        // loader finds its end.
        std::vector<STaFxMacro> list;
        for (const char* macro : macros)
            list.push_back(STaFxMacro{macro, "1"});
        list.push_back(STaFxMacro{nullptr, nullptr});
        CTaEffectDefLoaderTarv loader;
        // The loader returns its interface type, so the result is cast to reach the effect
        // description. The GL flag is false for Tarv files.
        out.def = static_cast<CTaEffectDef*>(loader.load(nullptr, "effect.hlsl", list.data(), false, &out.error));
    }

    void collada(STaLoaded& out, const std::string& document, bool isOpenGL = false)
    {
        // COLLADA loads take no macro list, and the GL flag picks which profile is read (see
        // ColladaGlslProfile).
        writeFile("effect.dae", document);
        CTaEffectDefLoaderCollada loader;
        out.def = static_cast<CTaEffectDef*>(loader.load(nullptr, "effect.dae", nullptr, isOpenGL, &out.error));
    }
};

// The worked example of the format, field by field through the interface.
TEST_F(TaEffectDefTest, GlassExample)
{
    STaLoaded glass;
    // The configured "depth" technique is added beside the unnamed default one, so the parameter
    // and texture checks below run once per technique.
    tarv(glass, "//title Glass\n"
                "//config techniques : depth\n"
                "//config baseMaterial : transparent\n"
                "//float4x4 WVP : WorldViewProjection : vertex\n"
                "//float4 Tint : 1,1,1,0.5 : pixel color\n"
                "//texture 0 : Color : srgb trilinear");
    ASSERT_EQ(glass.error, nullptr);
    const ITaEffectDef& d = *glass.def;
    EXPECT_EQ(std::string(d.getFileName()), m_dir + "/effect.hlsl");
    const STaEffectInfo info = d.getDesc();
    EXPECT_STREQ(info.title, "Glass");
    // There are four parameters: WVP, Tint and one texture parameter per technique.
    EXPECT_EQ(info.techniques, 2u);
    EXPECT_EQ(info.parameters, 4u);
    // The default technique is found by the empty name. Lookup is case-sensitive, so "Depth" finds
    // nothing.
    EXPECT_EQ(d.getTechniqueByName(""), 0);
    EXPECT_EQ(d.getTechniqueByName("depth"), 1);
    EXPECT_EQ(d.getTechniqueByName("Depth"), -1);

    for (unsigned t = 0; t < 2; ++t) {
        const STechnique* technique = d.getTechnique(t);
        const SPass* pass = d.getPass(technique, 0);
        ASSERT_NE(pass, nullptr);
        // Each pass has exactly two shaders, the vertex shader at index 0 and the pixel shader at
        // index 1.
        EXPECT_EQ(d.getPassDesc(pass).shaders, 2u);
        EXPECT_STREQ(d.getString(d.getAnnotationByName(pass, "baseMaterial")), "transparent");
        const STaShaderDesc vs = d.getShaderDesc(d.getShader(pass, 0));
        const STaShaderDesc ps = d.getShaderDesc(d.getShader(pass, 1));
        EXPECT_EQ(vs.stage, ETASTAGE_VERTEX);
        EXPECT_STREQ(vs.entryPoint, "vs_main");
        EXPECT_EQ(vs.target, ETATARGET_VS_3_0);
        EXPECT_EQ(ps.stage, ETASTAGE_PIXEL);
        EXPECT_STREQ(ps.entryPoint, "ps_main");
        EXPECT_EQ(ps.target, ETATARGET_PS_3_0);
        EXPECT_EQ(std::string(vs.file), m_dir + "/effect.hlsl");
        // The placement field decides binding: WVP, marked vertex, binds only to the vertex
        // shader, and Tint, marked pixel, only to the pixel shader.
        ASSERT_EQ(vs.binds, 1u);
        ASSERT_EQ(ps.binds, 1u);
        EXPECT_EQ(d.getBindParameter(d.getShaderBind(d.getShader(pass, 0), 0)), glass.param("WVP"));
        EXPECT_EQ(d.getBindParameter(d.getShaderBind(d.getShader(pass, 1), 0)), glass.param("Tint"));
        const STaStateDesc state = d.getStateDesc(d.getState(pass, 0));
        EXPECT_STREQ(state.name, "texture2D");
        EXPECT_EQ(state.index, 0);
        // Texture parameters are named "Tex_" + technique name + "_" + index. The default
        // technique's name is empty, which gives the double underscore in Tex__0.
        EXPECT_EQ(d.getStateParameter(d.getState(pass, 0)), glass.param(t == 0 ? "Tex__0" : "Tex_depth_0"));
        // Default-technique shaders get no defines; depth shaders get two.
        EXPECT_EQ(vs.defines, t == 0 ? 0u : 2u);
    }
    const char* line = nullptr;
    // The define at index 1 names the technique, and index 2 is past the end, so the call returns
    // false.
    ASSERT_TRUE(d.getShaderDefine(glass.shader(1, 1), 1, &line));
    EXPECT_STREQ(line, "#define USE_TECH_DEPTH");
    EXPECT_FALSE(d.getShaderDefine(glass.shader(1, 1), 2, &line));

    // The WorldViewProjection semantic is stored under the table's binding name, not as written.
    EXPECT_STREQ(d.getParameterDesc(glass.param("WVP")).semantic, "WorldViewProjectionTranspose");
    EXPECT_EQ(d.getParameterDesc(glass.param("WVP")).type, ETAFX_TYPE_FLOAT4X4);
    // The value string keeps each component followed by two spaces, as written in the declaration.
    EXPECT_STREQ(d.getString(glass.param("Tint")), "1  1  1  0.5  ");
    EXPECT_STREQ(d.getString(d.getAnnotationByName(glass.param("Tint"), "UIWidget")), "Color");
    float tint[4];
    // Reading exactly as many floats as the value holds succeeds.
    EXPECT_TRUE(d.getFloatArray(glass.param("Tint"), tint, 4));
    EXPECT_EQ(tint[3], 0.5f);
    float five[5];
    // Asking for five from a four-component value fails, but the fifth slot of the otherwise
    // uninitialised array still holds zero afterwards.
    EXPECT_FALSE(d.getFloatArray(glass.param("Tint"), five, 5));
    EXPECT_EQ(five[4], 0.0f);
    for (const char* texture : {"Tex__0", "Tex_depth_0"}) {
        const SParameter* p = glass.param(texture);
        ASSERT_NE(p, nullptr) << texture;
        // The Color preset becomes the LW_Tex_BaseColor semantic. "srgb" adds an SRGB annotation
        // and "trilinear" sets all three filters to LINEAR.
        EXPECT_STREQ(p->semantic.c_str(), "LW_Tex_BaseColor");
        EXPECT_STREQ(d.getString(d.getAnnotationByName(p, "SRGB")), "true");
        const STaSamplerInfo sampler = d.getSamplerInfo(p);
        EXPECT_STREQ(sampler.minFilter, "LINEAR");
        EXPECT_STREQ(sampler.magFilter, "LINEAR");
        EXPECT_STREQ(sampler.mipFilter, "LINEAR");
    }
    // The first parameter with that semantic is at index 2, after WVP and Tint. Both per-technique
    // textures share the semantic, so the collecting call counts two.
    EXPECT_EQ(d.getTextureParameterIndexBySemantic(nullptr, "LW_Tex_BaseColor"), 2);
    std::vector<const SParameter*> same;
    EXPECT_EQ(d.getParametersBySemantic(nullptr, "LW_Tex_BaseColor", same), 2u);
    EXPECT_EQ(d.getParameterIndex(glass.param("Tint")), 1);
    // The line after the end marker is not read.
    EXPECT_EQ(glass.param("After"), nullptr);
}

// Declaration lines, each checked for what it must (and must not) produce.
TEST_F(TaEffectDefTest, DeclarationLines)
{
    // Each case gives the declaration lines, the macro names passed to the loader and a check run
    // on the result.
    struct {
        const char* what;
        std::string lines;
        std::vector<const char*> macros;
        std::function<void(const STaLoaded&)> check;
    } cases[] = {
        {"separators and a spaced statement", "//----\n//====\n// float4 X : 1", {},
         [](const STaLoaded& l) { ASSERT_NE(l.param("X"), nullptr); EXPECT_EQ(l.fx().parameters.size(), 1u); }},
        {"unknown second field is a value", "//float4 M : MySemantic", {},
         [](const STaLoaded& l) { EXPECT_EQ(l.param("M")->value, "MySemantic  "); EXPECT_EQ(l.param("M")->semantic, ""); }},
        {"surface channel", "//float4 S : surface_diffuse\n//float R : Surface_Roughness", {},
         [](const STaLoaded& l) { EXPECT_EQ(l.param("S")->semantic, "LW_Diffuse"); EXPECT_EQ(l.param("R")->semantic, "LW_Roughness"); }},
        {"conditional on a macro that is set", "//TARV_PP:D:TEX_BUMP://texture 1 : Bump", {"USE_TEX_BUMP"},
         [](const STaLoaded& l) { ASSERT_NE(l.param("Tex__1"), nullptr); EXPECT_EQ(l.param("Tex__1")->semantic, "LW_Tex_Bump"); }},
        {"conditional on a macro that is not set", "//TARV_PP:D:TEX_BUMP://texture 1 : Bump", {},
         [](const STaLoaded& l) { EXPECT_EQ(l.param("Tex__1"), nullptr); }},
        {"negated conditional", "//TARV_PP:U:TEX_BUMP://float A : 1", {"TEX_BUMP"},
         [](const STaLoaded& l) { EXPECT_EQ(l.param("A"), nullptr); }},
        {"chained conditionals", "//TARV_PP:D:A://TARV_PP:U:B://float C : 1", {"A"},
         [](const STaLoaded& l) { EXPECT_NE(l.param("C"), nullptr); }},
        {"keywords in any case", "//CONFIG BaseMaterial : solid\n//Float4 F : 2", {},
         [](const STaLoaded& l) {
             // Keywords match in any case; the baseMaterial config becomes the first annotation of
             // the first pass.
             EXPECT_NE(l.param("F"), nullptr);
             EXPECT_EQ(l.fx().techniques[0].passes[0].annotations.at(0).value, "solid");
         }},
        {"entry points", "//function vertexMain : vsFancy\n//function PIXELMAIN : psFancy\n//function other : x", {},
         [](const STaLoaded& l) { EXPECT_EQ(l.shader(0, 0)->entryPoint, "vsFancy"); EXPECT_EQ(l.shader(0, 1)->entryPoint, "psFancy"); }},
        {"header keywords", "//title  My title\n//subject Sub\n//comments A comment: with colon\n//cflag FANCY", {},
         [](const STaLoaded& l) {
             // The extra space after "title" is dropped. The comments text keeps everything after
             // the keyword, including its own colon. "cflag FANCY" becomes an effect annotation
             // whose value is USE_FANCY.
             EXPECT_EQ(l.fx().title, "My title");
             EXPECT_EQ(l.fx().subject, "Sub");
             EXPECT_EQ(l.fx().comments, "A comment: with colon");
             ASSERT_EQ(l.fx().annotations.size(), 1u);
             EXPECT_EQ(l.fx().annotations[0].value, "USE_FANCY");
         }},
        {"technique configs", "//config render : post\n//config rendertarget : BackRTT[]\n//config tangents\n//config unknown : x", {},
         [](const STaLoaded& l) {
             // "tangents" with no value is stored as "true" and the unknown config is dropped,
             // which leaves three annotations in declaration order.
             const auto& a = l.fx().techniques[0].annotations;
             ASSERT_EQ(a.size(), 3u);
             EXPECT_EQ(a[0].name + "=" + a[0].value, "render=post");
             EXPECT_EQ(a[1].name + "=" + a[1].value, "rendertarget=BackRTT[]");
             EXPECT_EQ(a[2].name + "=" + a[2].value, "tangents=true");
         }},
        {"parameter placement", "//float A : 1 : pixel\n//float B : 1 : both\n//float C : 1 : vertex\n//float D : 1\n//float E : 1 : pixel vertex\n//float F : 1 : both vertex", {},
         [](const STaLoaded& l) {
             // Binds are concatenated by name per shader. D, with no placement, and B, marked
             // both, reach the vertex shader, and B also the pixel shader. With two placement
             // words only one shader gets the parameter: E goes to pixel and F to vertex.
             auto names = [](const SShader* s) { std::string out; for (auto& b : s->binds) out += b.name; return out; };
             EXPECT_EQ(names(l.shader(0, 0)), "BCDF");
             EXPECT_EQ(names(l.shader(0, 1)), "ABE");
         }},
        {"parameter annotations", "//float P : 1 : percent divider\n//float Q : 1 : color percent divafter", {},
         [](const STaLoaded& l) {
             // The widget annotation comes first and the divider second, with "divider" read as
             // before and "divafter" as after.
             EXPECT_EQ(l.param("P")->annotations.at(0).value, "Percent");
             EXPECT_EQ(l.param("P")->annotations.at(1).value, "before");
             EXPECT_EQ(l.param("Q")->annotations.at(0).value, "Color");
             EXPECT_EQ(l.param("Q")->annotations.at(1).value, "after");
         }},
        {"indexed texture does not advance the counter", "//texture 3\n//texture\n//texture", {},
         [](const STaLoaded& l) {
             // An explicit index such as 3 does not advance the running counter, so the two bare
             // textures that follow take 0 and 1.
             const auto& states = l.fx().techniques[0].passes[0].states;
             ASSERT_EQ(states.size(), 3u);
             EXPECT_EQ(states[0].parameter, "Tex__3");
             EXPECT_EQ(states[1].index, 0);
             EXPECT_EQ(states[2].parameter, "Tex__1");
         }},
        {"named vertex texture", "//texture HeightMap : height.png : vertex clamp_v filterPoint noMipMap", {},
         [](const STaLoaded& l) {
             // A named texture takes its second field as the image URL. "vertex" makes it a
             // vertex-shader bind instead of a pass state. clamp_v changes only V. filterPoint
             // sets min and mag to NEAREST, and noMipMap sets mip to NONE.
             const SParameter* p = l.param("HeightMap");
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->imageUrl, "height.png");
             EXPECT_EQ(p->wrapU + p->wrapV + p->wrapW, "REPEATCLAMPREPEAT");
             EXPECT_EQ(p->minFilter + p->magFilter + p->mipFilter, "NEARESTNEARESTNONE");
             EXPECT_EQ(l.shader(0, 0)->binds.at(0).name, "HeightMap");
             EXPECT_TRUE(l.fx().techniques[0].passes[0].states.empty());
         }},
        {"huge sampler index is clamped", "//texture 99999999999999999999", {},
         [](const STaLoaded& l) { EXPECT_EQ(l.fx().techniques[0].passes[0].states.at(0).index, 255); }},
        {"first declaration wins", "//config techniques : shadow\n//TARV_PP:U:TECH_SHADOW://float4 K : 1\n//TARV_PP:D:TECH_SHADOW://float4 K : 2", {},
         [](const STaLoaded& l) {
             // The block is parsed per technique. The default parse keeps the U:TECH_SHADOW line
             // with value 1, and that first declaration's value stays. The shadow technique's
             // vertex shader still binds K.
             EXPECT_EQ(l.param("K")->value, "1  ");
             EXPECT_EQ(l.shader(1, 0)->binds.at(0).name, "K");
         }},
        {"techniques named default", "//config techniques : default depth", {},
         [](const STaLoaded& l) {
             // Listing "default" adds a second technique of that name at index 1 with no defines,
             // beside the implicit one at index 0.
             ASSERT_EQ(l.fx().techniques.size(), 3u);
             EXPECT_EQ(l.fx().techniques[1].name, "default");
             EXPECT_TRUE(l.shader(1, 0)->defines.empty());
         }},
        {"an over-long line is read whole", "//float4 Long : " + std::string(5000, '1'), {},
         [](const STaLoaded& l) { EXPECT_EQ(l.param("Long")->value.size(), 5002u); }},
    };
    // Each case loads its own file with its own loader. SCOPED_TRACE labels failures, among them
    // the over-long line, whose value is 5000 digits plus two trailing spaces, 5002 characters.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STaLoaded loaded;
        tarv(loaded, c.lines, c.macros);
        // No case may fail to load.
        ASSERT_EQ(loaded.error, nullptr) << loaded.error;
        c.check(loaded);
    }
}

TEST_F(TaEffectDefTest, FilesWithoutABlock)
{
    // Neither text has a recognised block: the first has no marker, and the lowercase marker in
    // the second is not taken as one, so its declaration is not read.
    for (const char* text : {"float4 x;\n", "// [tarv_begin]\n//float4 X : 1\n"}) {
        writeFile("plain.fx", text);
        CTaEffectDefLoaderTarv loader;
        STaLoaded l;
        // A null macro list is accepted. Without a block the loader still builds one unnamed
        // technique with the vs_main and ps_main entry points and no parameters.
        l.def = static_cast<CTaEffectDef*>(loader.load(nullptr, "plain.fx", nullptr, false, &l.error));
        ASSERT_EQ(l.error, nullptr);
        ASSERT_EQ(l.fx().techniques.size(), 1u);
        EXPECT_EQ(l.fx().techniques[0].name, "");
        EXPECT_EQ(l.shader(0, 0)->entryPoint, "vs_main");
        EXPECT_EQ(l.shader(0, 1)->entryPoint, "ps_main");
        EXPECT_TRUE(l.fx().parameters.empty());
    }
}

TEST_F(TaEffectDefTest, TechniqueDefines)
{
    // Every technique other than default gets USE_TECH_NDFLT. depth, shadow and reflection add
    // their own define, with reflection spelled REFLECT; glow adds none; default gets nothing.
    struct { const char* technique; std::vector<std::string> defines; } cases[] = {
        {"depth", {"#define USE_TECH_NDFLT", "#define USE_TECH_DEPTH"}},
        {"shadow", {"#define USE_TECH_NDFLT", "#define USE_TECH_SHADOW"}},
        {"reflection", {"#define USE_TECH_NDFLT", "#define USE_TECH_REFLECT"}},
        {"glow", {"#define USE_TECH_NDFLT"}},
        {"default", {}},
    };
    for (const auto& c : cases) {
        STaLoaded l;
        // Each technique's own macros also steer the conditional lines of its parse.
        tarv(l, std::string("//config techniques : ") + c.technique + "\n//TARV_PP:D:TECH_NDFLT://float4 Only : 1");
        ASSERT_EQ(l.error, nullptr);
        // Index 1 is the configured technique, after the implicit default at 0, and both of its
        // shaders carry the same defines.
        EXPECT_EQ(l.shader(1, 0)->defines, c.defines) << c.technique;
        EXPECT_EQ(l.shader(1, 1)->defines, c.defines) << c.technique;
        // Only appears exactly when the technique's defines are non-empty, since only then is
        // TECH_NDFLT set for one of the parses.
        EXPECT_EQ(l.param("Only") != nullptr, !c.defines.empty()) << c.technique;
    }
}

TEST_F(TaEffectDefTest, SemanticAliases)
{
    // The table size is pinned, so any entry added or removed shows up here.
    EXPECT_EQ(taSemanticTableSize, 146u);
    // Aliases match regardless of case and underscores (Time0_X and time_0_x). Matrix names map to
    // transposed or inverted bindings, and numbered entries that are in the table map to
    // themselves.
    struct { const char* name; const char* binding; } cases[] = {
        {"Time0_X", "TimeScene"}, {"time_0_x", "TimeScene"}, {"Fps", "Fps"},
        {"Projection", "ProjectionTranspose"}, {"ProjectionTranspose", "ViewProjection"},
        {"ViewTranspose", "ViewInverse"}, {"PrevProjectionTranspose", "PrevViewProjection"},
        {"PrevViewTranspose", "PrevViewInverse"}, {"World", "WorldTranspose"}, {"WorldTranspose", "World"},
        {"LightAmbient1", "LightAmbient"}, {"ParticleTimeNow", "Time"}, {"ParticleGradSizeNum", "LWHV_SizeNumKeys"},
        {"ObjectInvTrans7", "ObjectInvTrans7"}, {"LightDir4", "LightDir4"}, {"Texture[7].Size", "Texture[7].Size"},
        {"SURFACE_REFLECTIONMAXMIP", "LW_ReflectionMaxMip"},
    };
    // Every alias becomes a float4x4 parameter P0, P1 and so on in one block, so a single load
    // checks them all.
    std::string lines;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        lines += "//float4x4 P" + std::to_string(i) + " : " + cases[i].name + "\n";
    STaLoaded l;
    tarv(l, lines);
    ASSERT_EQ(l.error, nullptr);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(l.param(("P" + std::to_string(i)).c_str())->semantic, cases[i].binding) << cases[i].name;
    // LightDir5 and ObjectPos8 are not in the table: default values instead.
    STaLoaded outside;
    // Names outside the table fall back to being a value string with the usual two trailing spaces
    // and no semantic.
    tarv(outside, "//float4 A : LightDir5\n//float4 B : ObjectPos8");
    EXPECT_EQ(outside.param("A")->value, "LightDir5  ");
    EXPECT_EQ(outside.param("B")->semantic, "");
}

TEST_F(TaEffectDefTest, TextureFlags)
{
    // Each flag string follows "texture 0 : Color :". cube takes precedence over 3d. preset keeps
    // "Color" as the semantic with no image. A general clamp yields CLAMP_TO_EDGE on V when
    // clamp_to_edge_v is also given. trilinear after noMipMap leaves mip LINEAR. A format flag is
    // stored in lower case, and without srgb the SRGB annotation is "false". An unknown word is
    // ignored.
    struct { const char* flags; std::function<void(const SParameter&, const STaLoaded&)> check; } cases[] = {
        {"cube", [](const SParameter& p, const STaLoaded& l) {
             EXPECT_EQ(p.type, ETAFX_TYPE_TEXTURECUBE);
             EXPECT_EQ(l.fx().techniques[0].passes[0].states[0].name, "textureCUBE");
         }},
        {"3d", [](const SParameter& p, const STaLoaded&) { EXPECT_EQ(p.type, ETAFX_TYPE_TEXTURE3D); }},
        {"cube 3d", [](const SParameter& p, const STaLoaded&) { EXPECT_EQ(p.type, ETAFX_TYPE_TEXTURECUBE); }},
        {"preset", [](const SParameter& p, const STaLoaded&) { EXPECT_EQ(p.semantic, "Color"); EXPECT_EQ(p.imageUrl, ""); }},
        {"repeat clamp", [](const SParameter& p, const STaLoaded&) { EXPECT_EQ(p.wrapV, "CLAMP"); }},
        {"clamp_to_edge", [](const SParameter& p, const STaLoaded&) { EXPECT_EQ(p.wrapW, "CLAMP_TO_EDGE"); }},
        {"clamp_to_edge_v clamp", [](const SParameter& p, const STaLoaded&) { EXPECT_EQ(p.wrapU + p.wrapV, "REPEATCLAMP_TO_EDGE"); }},
        {"noMipMap trilinear", [](const SParameter& p, const STaLoaded&) { EXPECT_EQ(p.mipFilter, "LINEAR"); }},
        {"R32F LINEAR", [](const SParameter& p, const STaLoaded&) {
             ASSERT_EQ(p.annotations.size(), 2u);
             EXPECT_EQ(p.annotations[0].name + "=" + p.annotations[0].value, "format=r32f");
             EXPECT_EQ(p.annotations[1].name + "=" + p.annotations[1].value, "SRGB=false");
         }},
        {"image divider", [](const SParameter& p, const STaLoaded&) {
             EXPECT_EQ(p.annotations.at(0).value, "Image");
             EXPECT_EQ(p.annotations.at(1).value, "before");
         }},
        {"imageref divafter nonsense", [](const SParameter& p, const STaLoaded&) {
             EXPECT_EQ(p.annotations.at(0).value, "ImageRef");
             EXPECT_EQ(p.annotations.at(1).value, "after");
         }},
    };
    for (const auto& c : cases) {
        STaLoaded l;
        // Every case declares texture 0, so the parameter is always Tex__0.
        tarv(l, std::string("//texture 0 : Color : ") + c.flags);
        ASSERT_EQ(l.error, nullptr) << c.flags;
        ASSERT_NE(l.param("Tex__0"), nullptr) << c.flags;
        SCOPED_TRACE(c.flags);
        c.check(*l.param("Tex__0"), l);
    }
}

TEST_F(TaEffectDefTest, ErrorTexts)
{
    // The error texts are compared verbatim. "config render" without a value gives the generic
    // text, while "config tangents" alone was accepted earlier.
    struct { const char* line; const char* error; } cases[] = {
        {"//function", "entry point has 1 tokens0 less than 2"},
        {"//function vertexMain", "entry point has 0 tokens less than 1"},
        {"//config", "config has 1 tokens0 less than 2"},
        {"//float4", "param line has 1 tokens0 less than 2"},
        {"//float4 X", "param line has 0 tokens less than 1"},
        {"//config render", "Unknown error in Tarv shader"},
    };
    for (const auto& c : cases) {
        STaLoaded l;
        // A valid line on each side of the failing one shows that the parse stops at the failure.
        tarv(l, std::string("//float4 Before : 1\n") + c.line + "\n//float4 Later : 1");
        ASSERT_NE(l.error, nullptr) << c.line;
        EXPECT_STREQ(l.error, c.error);
        // What was read before the failing line stays; nothing after it is read.
        EXPECT_NE(l.param("Before"), nullptr);
        EXPECT_EQ(l.param("Later"), nullptr);
    }
    CTaEffectDefLoaderTarv loader;
    STaLoaded missing;
    // A file that cannot be opened gives its own error text.
    missing.def = static_cast<CTaEffectDef*>(loader.load(nullptr, "missing.hlsl", nullptr, false, &missing.error));
    EXPECT_STREQ(missing.error, "Cannot open file");
    // canLoad goes by the extension in any case; ".dae" in a directory name does not count, and
    // "hlsl" without a dot is rejected.
    EXPECT_TRUE(loader.canLoad("a.HLSL"));
    EXPECT_TRUE(loader.canLoad("dir.dae/a.fx"));
    EXPECT_FALSE(loader.canLoad("a.dae"));
    EXPECT_FALSE(loader.canLoad("hlsl"));
    // The Tarv loader takes macros, unlike the COLLADA loader and the framework-file loader.
    EXPECT_TRUE(loader.usesMacros());
}

// --- COLLADA ---
const char* const kColladaDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2008/03/COLLADASchema" version="1.5.0">
  <asset><created>today</created></asset>
  <library_geometries><geometry id="g"/></library_geometries>
  <library_effects>
    <effect id="fx1" name="Metal">
      <asset>
        <title>Metal</title>
        <subject>Shiny</subject>
        <contributor><author>me</author><comments>  made by hand  </comments></contributor>
      </asset>
      <annotate name="Version"><string>2</string></annotate>
      <newparam sid="WVP"><semantic>WorldViewProjection</semantic><float4x4>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</float4x4></newparam>
      <newparam sid="Tint">
        <float3>
          0 0.5 1
        </float3>
        <annotate name="UIWidget"><string>Color</string></annotate>
      </newparam>
      <newparam sid="Tex0">
        <sampler2D>
          <instance_image url="#wood"/>
          <wrap_s>WRAP</wrap_s><wrap_t>CLAMP</wrap_t><wrap_p>MIRROR</wrap_p>
          <minfilter>LINEAR</minfilter><magfilter>NEAREST</magfilter><mipfilter>NONE</mipfilter>
        </sampler2D>
      </newparam>
      <profile_GLSL>
        <technique sid="glsl"><pass sid="p"/></technique>
      </profile_GLSL>
      <profile_CG>
        <include sid="main" url="metal.hlsl"/>
        <technique sid="t0">
          <annotate name="render"><string>post</string></annotate>
          <pass sid="p0">
            <states>
              <blend_enable value="true"/>
              <blend_func><src value="SRC_ALPHA"/><dest value="ONE_MINUS_SRC_ALPHA"/></blend_func>
              <texture2D index="1.9"><param>Tex0</param></texture2D>
              <cull_face value="BACK" index="nan"/>
            </states>
            <evaluate>
              <color_target index="1"><param ref="Tex0"/></color_target>
              <color_clear index="0">0 0 0 1</color_clear>
              <depth_target><instance_image url="#depth"/></depth_target>
              <draw>SCENE_GEOMETRY</draw>
            </evaluate>
            <program>
              <shader stage="VERTEX">
                <sources entry="vsMetal"><inline>#define FANCY 1</inline><import ref="main"/></sources>
                <compiler target="vs_3_0"/>
                <bind_uniform symbol="g_WVP"><param ref="WVP"/></bind_uniform>
              </shader>
              <shader stage="FRAGMENT">
                <sources entry="psMetal"><import ref="elsewhere.hlsl"/></sources>
                <compiler target="ps_9_9"/>
                <bind_uniform symbol="g_Tint"><param ref="Tint"/></bind_uniform>
              </shader>
            </program>
            <mystery><deeper><deepest/></deeper></mystery>
          </pass>
        </technique>
      </profile_CG>
    </effect>
  </library_effects>
  <library_visual_scenes/>
</COLLADA>
)";

TEST_F(TaEffectDefTest, ColladaDocument)
{
    STaLoaded l;
    // The loader writes its warnings to stdout, so output is captured to check the messages at the
    // end.
    testing::internal::CaptureStdout();
    collada(l, kColladaDocument);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(l.error, nullptr);
    const ITaEffectDef& d = *l.def;
    const SEffectDesc& fx = l.fx();
    EXPECT_EQ(fx.id, "fx1");
    EXPECT_EQ(fx.name, "Metal");
    EXPECT_EQ(fx.title, "Metal");
    EXPECT_EQ(fx.subject, "Shiny");
    // The surrounding spaces of the comments element are trimmed.
    EXPECT_EQ(fx.comments, "made by hand");
    // A null owner looks up the effect-level annotation.
    EXPECT_STREQ(d.getString(d.getAnnotationByName(nullptr, "Version")), "2");
    ASSERT_EQ(fx.parameters.size(), 3u);
    EXPECT_EQ(l.param("WVP")->semantic, "WorldViewProjection");
    // Element 5 is on the diagonal of the identity matrix in the document.
    EXPECT_EQ(d.getMatrix(l.param("WVP"))[5], 1.0f);
    EXPECT_EQ(l.param("Tint")->type, ETAFX_TYPE_FLOAT3);
    // The spaces and line breaks around the float3 text are trimmed.
    EXPECT_EQ(l.param("Tint")->value, "0 0.5 1");
    EXPECT_EQ(l.param("Tint")->annotations.at(0).value, "Color");
    const STaSamplerInfo sampler = d.getSamplerInfo(l.param("Tex0"));
    EXPECT_EQ(l.param("Tex0")->type, ETAFX_TYPE_TEXTURE2D);
    EXPECT_STREQ(sampler.imageUrl, "#wood");
    // Wrap and filter names are copied as written in the document.
    EXPECT_EQ(std::string(sampler.wrapU) + sampler.wrapV + sampler.wrapW, "WRAPCLAMPMIRROR");
    EXPECT_EQ(std::string(sampler.minFilter) + sampler.magFilter + sampler.mipFilter, "LINEARNEARESTNONE");

    // Only profile_CG is read, and the GLSL profile is skipped without a word.
    ASSERT_EQ(fx.techniques.size(), 1u);
    EXPECT_EQ(fx.techniques[0].name, "t0");
    // Nothing is printed about the GLSL profile.
    EXPECT_EQ(printed.find("profile_GLSL"), std::string::npos);
    EXPECT_STREQ(d.getString(d.getAnnotationByName(d.getTechnique(0), "render")), "post");
    const SPass& pass = fx.techniques[0].passes.at(0);
    EXPECT_EQ(pass.name, "p0");
    // Four state elements give five states, because blend_func splits into a src entry and a dest
    // entry.
    ASSERT_EQ(pass.states.size(), 5u);
    EXPECT_EQ(pass.states[0].name + "=" + pass.states[0].value, "blend_enable=true");
    EXPECT_EQ(pass.states[1].name + "=" + pass.states[1].value, "blend_func src=SRC_ALPHA");
    EXPECT_EQ(pass.states[2].name + "=" + pass.states[2].value, "blend_func dest=ONE_MINUS_SRC_ALPHA");
    EXPECT_EQ(pass.states[3].name, "texture2D");
    // The index "1.9" reads as 1.
    EXPECT_EQ(pass.states[3].index, 1);
    EXPECT_EQ(pass.states[3].parameter, "Tex0");
    EXPECT_EQ(d.getStateParameter(&pass.states[3]), l.param("Tex0"));
    EXPECT_EQ(pass.states[4].index, 0); // NaN reads 0
    // No state is named plain "blend_func", only the split names, so lookup by that name finds
    // nothing.
    EXPECT_EQ(d.getStateByName(&pass, "blend_func"), nullptr);

    // The evaluate entries keep document order. color_target resolves through its param ref, while
    // depth_target has only an image and so no parameter.
    ASSERT_EQ(pass.evaluates.size(), 4u);
    EXPECT_EQ(pass.evaluates[0].name + "/" + std::to_string(pass.evaluates[0].index) + "/" + pass.evaluates[0].value, "color_target/1/Tex0");
    EXPECT_EQ(d.getEvaluateParameter(&pass.evaluates[0]), l.param("Tex0"));
    EXPECT_EQ(pass.evaluates[1].value, "0 0 0 1");
    EXPECT_EQ(pass.evaluates[2].image, "#depth");
    EXPECT_EQ(d.getEvaluateParameter(&pass.evaluates[2]), nullptr);
    EXPECT_EQ(pass.evaluates[3].name + "=" + pass.evaluates[3].value, "draw=SCENE_GEOMETRY");

    ASSERT_EQ(pass.shaders.size(), 2u);
    const SShader& vs = pass.shaders[0];
    EXPECT_EQ(vs.stage, ETASTAGE_VERTEX);
    EXPECT_EQ(vs.entryPoint, "vsMetal");
    // The import ref "main" resolves through the include with that sid to metal.hlsl, and the
    // inline text becomes a define line.
    EXPECT_EQ(vs.file, "metal.hlsl");
    EXPECT_EQ(vs.target, ETATARGET_VS_3_0);
    EXPECT_EQ(vs.defines, std::vector<std::string>{"#define FANCY 1"});
    EXPECT_EQ(vs.binds.at(0).name + "<-" + vs.binds.at(0).value, "g_WVP<-WVP");
    const SShader& ps = pass.shaders[1];
    EXPECT_EQ(ps.stage, ETASTAGE_PIXEL);
    // "elsewhere.hlsl" matches no include sid and is kept as the file name. The unknown target
    // ps_9_9 becomes NONE.
    EXPECT_EQ(ps.file, "elsewhere.hlsl");
    EXPECT_EQ(ps.target, ETATARGET_NONE);
    EXPECT_EQ(d.getBindParameter(&ps.binds.at(0)), l.param("Tint"));

    // Messages: the missing include, the wrong tag inside COLLADA, the unknown element once.
    EXPECT_NE(printed.find("COLLADA Warning missing include reference for source ref 'elsewhere.hlsl'\n"), std::string::npos);
    EXPECT_NE(printed.find("COLLADA loader warning: Wrong tag usage found library_geometries\n"), std::string::npos);
    EXPECT_NE(printed.find("COLLADA skipping section mystery\n"), std::string::npos);
    // Children of the skipped element are not reported, and the recognised asset element produces
    // no message.
    EXPECT_EQ(printed.find("deeper"), std::string::npos);
    EXPECT_EQ(printed.find("asset"), std::string::npos) << printed;
}

TEST_F(TaEffectDefTest, ColladaGlslProfile)
{
    const std::string document = R"(<COLLADA><library_effects><effect id="e">
      <profile_CG><technique sid="cg"/></profile_CG>
      <profile_GLSL><technique sid="gl"><pass sid="p"><program>
        <bind_uniform symbol="early"><param ref="A"/></bind_uniform>
        <shader stage="VERTEX"><sources entry="v"/></shader>
        <shader stage="FRAGMENT"><sources entry="f"/><bind_uniform symbol="inside"><param ref="B"/></bind_uniform></shader>
        <shader stage="GEOMETRY"/>
        <bind_uniform symbol="late"><param ref="C"/></bind_uniform>
      </program></pass></technique></profile_GLSL>
    </effect></library_effects></COLLADA>)";
    STaLoaded l;
    testing::internal::CaptureStdout();
    // With the GL flag set, only profile_GLSL is read and the CG technique is ignored.
    collada(l, document, true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(l.fx().techniques.size(), 1u);
    EXPECT_EQ(l.fx().techniques[0].name, "gl");
    const auto& shaders = l.fx().techniques[0].passes.at(0).shaders;
    ASSERT_EQ(shaders.size(), 3u);
    // Without a compiler element the vertex and fragment shaders get the 2.0 targets; the geometry
    // shader gets NONE.
    EXPECT_EQ(shaders[0].target, ETATARGET_VS_2_0);
    EXPECT_EQ(shaders[1].target, ETATARGET_PS_2_0);
    EXPECT_EQ(shaders[2].target, ETATARGET_NONE);
    // Program-level binds go to the first pixel shader read so far; earlier ones are dropped.
    ASSERT_EQ(shaders[1].binds.size(), 1u);
    EXPECT_EQ(shaders[1].binds[0].name, "late");
    // The vertex shader ends with no binds: the early program-level bind came before any pixel
    // shader and was dropped.
    EXPECT_TRUE(shaders[0].binds.empty());
}

// Whatever the document holds, the load ends, and a missing file is the only failure.
TEST_F(TaEffectDefTest, ColladaOddDocuments)
{
    const std::string full = kColladaDocument;
    // Each case gives the expected technique count. Cut documents and documents that are not
    // COLLADA load with none, and unknown elements are skipped.
    struct { const char* what; std::string document; size_t techniques; } cases[] = {
        {"cut in the middle of a pass", full.substr(0, full.find("<evaluate>") + 20), 0},
        {"cut in the middle of a tag", full.substr(0, full.find("<technique") + 6), 0},
        {"not COLLADA", "<scene><effect/></scene>", 0},
        {"no XML at all", "just text, no tags", 0},
        {"empty", "", 0},
        {"unknown elements everywhere",
         "<COLLADA><x/><library_effects><y><z/></y><effect><w/><profile_CG><technique sid='t'><v/></technique></profile_CG></effect></library_effects></COLLADA>",
         1},
        {"empty blend_func with a value", "<COLLADA><library_effects><effect><profile_CG><technique><pass><states><blend_func value='ADD'/></states></pass></technique></profile_CG></effect></library_effects></COLLADA>", 1},
        {"huge index", "<COLLADA><library_effects><effect><profile_CG><technique><pass><states><texture2D index='1e30'/></states></pass></technique></profile_CG></effect></library_effects></COLLADA>", 1},
    };
    for (const auto& c : cases) {
        STaLoaded l;
        testing::internal::CaptureStdout();
        collada(l, c.document);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(l.error, nullptr) << c.what;
        EXPECT_EQ(l.fx().techniques.size(), c.techniques) << c.what;
    }
    STaLoaded blend;
    testing::internal::CaptureStdout();
    // cases[6] and cases[7] are the blend_func and huge-index documents, so this depends on the
    // table's order.
    collada(blend, cases[6].document);
    testing::internal::GetCapturedStdout();
    // A blend_func with a value and no children keeps the value under the plain name.
    EXPECT_EQ(blend.fx().techniques[0].passes[0].states.at(0).name + "=" + blend.fx().techniques[0].passes[0].states[0].value, "blend_func=ADD");
    STaLoaded huge;
    testing::internal::CaptureStdout();
    collada(huge, cases[7].document);
    testing::internal::GetCapturedStdout();
    // An index of 1e30 is clamped to INT_MAX.
    EXPECT_EQ(huge.fx().techniques[0].passes[0].states.at(0).index, INT_MAX);

    CTaEffectDefLoaderCollada loader;
    STaLoaded missing;
    missing.def = static_cast<CTaEffectDef*>(loader.load(nullptr, "missing.dae", nullptr, false, &missing.error));
    // The COLLADA loader's text for a missing file differs from the Tarv loader's.
    EXPECT_STREQ(missing.error, "File Not Found");
    struct { const char* name; bool accepted; } names[] = {{"effect.DAE", true}, {"effect.xml", true}, {"effect.fx", false}};
    for (const auto& n : names)
        EXPECT_EQ(loader.canLoad(n.name), n.accepted) << n.name;
    EXPECT_FALSE(loader.usesMacros());
}

// An effect-framework file: what the model holds of its declarations, and which loader reads
// which ".fx" file.
TEST_F(TaEffectDefTest, FrameworkFile)
{
    // The file starts with a UTF-8 byte order mark. It holds a static variable and an array, which
    // must not become parameters.
    writeFile("effect.fx",
              "\xEF\xBB\xBF" "float4x4 WVP : WORLDVIEWPROJECTION;\n"
              "float4x4 WIT : WorldInverseTranspose <string UIWidget = \"None\";>;\n"
              "float4 Tint : DIFFUSE <String UIName = \"Tint\"; float UIMin = -1.5f;> = float4(1, 0.5, -2, 1);\n"
              "bool Flag = true;\nint Count = 3;\nstatic float Hidden = 2;\nfloat Array[4];\n"
              "texture Env <string ResourceName = \"sky.dds\"; string ResourceType = \"Cube\";>;\n"
              "texture Plain : SceneTarget;\n"
              "samplerCUBE EnvSampler = sampler_state { Texture = <Env>; AddressU = Clamp; AddressV = Mirror;\n"
              "  MinFilter = Anisotropic; MagFilter = Point; MipFilter = Linear; };\n"
              "sampler PlainSampler = sampler_state { Texture = (Plain); };\nsampler2D Loose : register(s3);\n"
              "PixelShader Shared = compile ps_3_0 ps(0.25);\n"
              "float4 vs(float4 p : POSITION) : POSITION { return p; }\n"
              "float4 ps(float2 uv : TEXCOORD0, uniform float Level) : COLOR0 { return Level; }\n"
              "technique Main <string Group = \"a\";> {\n"
              "  pass Add { VertexShader = compile vs_1_1 vs(); PixelShader = compile ps_2_a ps(0.5);\n"
              "    AlphaBlendEnable = TRUE; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; CullMode = None; }\n"
              "  pass { VertexShader = compile vs_3_0 vs(); PixelShader = (Shared); Texture[2] = <Env>; }\n"
              "}\n");
    CTaEffectDefLoaderFx loader;
    ASSERT_TRUE(loader.canLoad("effect.fx"));
    EXPECT_FALSE(loader.usesMacros());
    STaLoaded l;
    // The GL flag is set for this load.
    l.def = static_cast<CTaEffectDef*>(loader.load(nullptr, "effect.fx", nullptr, true, &l.error));
    ASSERT_EQ(l.error, nullptr) << l.error;
    const SEffectDesc& fx = l.fx();
    // When a name is missing, the lookup records a failure and returns a static empty parameter,
    // so the checks that follow still have something to read.
    auto parameter = [&](const char* name) -> const SParameter& {
        static const SParameter none;
        for (const SParameter& p : fx.parameters)
            if (p.name == name)
                return p;
        ADD_FAILURE() << name;
        return none;
    };
    // Matrices under the binder's names for mul(vector, matrix); values as numbers.
    EXPECT_EQ(parameter("WVP").semantic, "WorldViewProjection");
    EXPECT_EQ(parameter("WVP").type, ETAFX_TYPE_FLOAT4X4);
    EXPECT_EQ(parameter("WIT").semantic, "WorldInverseTranspose");
    // The float4 initializer becomes space-separated numbers. -1.5f reads as -1.5, and bool true
    // reads as "1".
    EXPECT_EQ(parameter("Tint").value, "1 0.5 -2 1");
    EXPECT_EQ(parameter("Tint").semantic, "DIFFUSE");
    ASSERT_EQ(parameter("Tint").annotations.size(), 2u);
    EXPECT_EQ(parameter("Tint").annotations[0].value, "Tint");
    EXPECT_EQ(parameter("Tint").annotations[1].value, "-1.5");
    EXPECT_EQ(parameter("Flag").value, "1");
    EXPECT_EQ(parameter("Count").type, ETAFX_TYPE_INT);
    for (const SParameter& p : fx.parameters)
        EXPECT_TRUE(p.name != "Hidden" && p.name != "Array") << p.name;
    // Textures with their samplers' states; samplers without a texture of their own.
    const SParameter& env = parameter("Env");
    EXPECT_EQ(env.type, ETAFX_TYPE_TEXTURECUBE);
    EXPECT_EQ(env.imageUrl, "sky.dds");
    // The texture takes its sampler's states through Texture = <Env>: Clamp becomes CLAMP_TO_EDGE,
    // Point becomes NEAREST, and the others are upper-cased. ResourceType Cube makes it a cube
    // texture.
    EXPECT_EQ(env.wrapU + " " + env.wrapV + " " + env.minFilter + " " + env.magFilter + " " + env.mipFilter,
              "CLAMP_TO_EDGE MIRROR ANISOTROPIC NEAREST LINEAR");
    EXPECT_EQ(parameter("Plain").semantic, "SceneTarget");
    // The sampler Loose, declared with only a register, becomes a 2D texture parameter of its own.
    EXPECT_EQ(parameter("Loose").type, ETAFX_TYPE_TEXTURE2D);
    // Techniques, passes, states, shaders and their binds.
    ASSERT_EQ(fx.techniques.size(), 1u);
    const STechnique& main = fx.techniques[0];
    EXPECT_EQ(main.annotations.at(0).name, "Group");
    ASSERT_EQ(main.passes.size(), 2u);
    const SPass& add = main.passes[0];
    ASSERT_EQ(add.shaders.size(), 2u);
    // vs_1_1 is kept as it is, ps_2_a is read as PS_2_0, and the shader's file is the effect file.
    EXPECT_EQ(add.shaders[0].target, ETATARGET_VS_1_1);
    EXPECT_EQ(add.shaders[1].target, ETATARGET_PS_2_0);
    EXPECT_EQ(add.shaders[1].file, "effect.fx");
    std::vector<std::string> states;
    for (const SState& state : add.states)
        states.push_back(state.name + "=" + state.value);
    // AlphaBlendEnable, SrcBlend and DestBlend are renamed and their values mapped to GL blend
    // names, while CullMode keeps its HLSL name and value.
    EXPECT_EQ(states, (std::vector<std::string>{"blend_enable=TRUE", "blend_func src=SRC_ALPHA",
                                                "blend_func dest=ONE_MINUS_SRC_ALPHA", "CullMode=None"}));
    auto bindOf = [](const SShader& shader, const char* name) {
        for (const SParameter& bind : shader.binds)
            if (bind.name == name)
                return bind.value;
        return std::string("(none)");
    };
    // A uniform argument to compile becomes a parameter named technique.pass.function.argument,
    // holding the literal from the compile call.
    EXPECT_EQ(bindOf(add.shaders[1], "Level"), "Main.Add.ps.Level");
    EXPECT_EQ(parameter("Main.Add.ps.Level").value, "0.5");
    // A sampler binds to its texture's name. Loose binds to itself, and Tint is bound to ps
    // although ps never reads it.
    EXPECT_EQ(bindOf(add.shaders[1], "EnvSampler"), "Env");
    EXPECT_EQ(bindOf(add.shaders[1], "Loose"), "Loose");
    EXPECT_EQ(bindOf(add.shaders[1], "Tint"), "Tint");
    const SPass& second = main.passes[1];
    // A pass without a name is called "pass" followed by its index.
    EXPECT_EQ(second.name, "pass1");
    ASSERT_EQ(second.shaders.size(), 2u);
    // PixelShader = (Shared) reads the compiled declaration, with its ps_3_0 target and its 0.25
    // argument.
    EXPECT_EQ(second.shaders[1].target, ETATARGET_PS_3_0);
    EXPECT_EQ(bindOf(second.shaders[1], "Level"), "Main.pass1.ps.Level");
    EXPECT_EQ(parameter("Main.pass1.ps.Level").value, "0.25");
    ASSERT_EQ(second.states.size(), 1u);
    // Texture[2] = <Env> becomes a cube texture state with index 2 and parameter Env.
    EXPECT_EQ(second.states[0].name + " " + second.states[0].parameter + " " + std::to_string(second.states[0].index),
              "textureCUBE Env 2");

    // Which loader reads which file: a Tarv block or no technique leaves the file to the Tarv loader.
    writeFile("tarv.fx", "/*\n[TARV_BEGIN]\n[TARV_END]\n*/\ntechnique T { pass P { } }\n");
    writeFile("plain.fx", "float4 ps() : COLOR0 { return 1; }\n");
    writeFile("effect.hlsl", "technique T { pass P { } }\n");
    // canLoad rejects a file with a Tarv block, a file without a technique, a .hlsl name and a
    // file that does not exist.
    for (const char* name : {"tarv.fx", "plain.fx", "effect.hlsl", "missing.fx"})
        EXPECT_FALSE(loader.canLoad(name)) << name;
}

// What real framework files do besides: Direct3D 10 techniques beside the Direct3D 9 one, states
// named by macros, entry points defined in an include, samplers passed to uniform parameters.
TEST_F(TaEffectDefTest, FrameworkFileAsFound)
{
    writeFile("lib/quad.fxh", "float4 CopyPS(float2 uv : TEXCOORD0, uniform sampler2D Source, uniform float Gain) : COLOR0\n"
                              "{ return tex2D(Source, uv) * Gain; }\n");
    // The pixel entry point comes from the included file, and the blend states are given through
    // macros.
    writeFile("effect.fx", "#include \"lib/quad.fxh\"\n#define BLEND_SOURCE SrcAlpha\n#define BLEND_DEST InvSrcAlpha\n"
                           "texture Picture <string ResourceName = \"p.png\";>;\n"
                           "sampler2D PictureSampler = sampler_state { Texture = <Picture>; };\n"
                           "technique10 Modern { pass P { SetVertexShader(CompileShader(vs_4_0, VS())); } }\n"
                           "technique Classic { pass P {\n SrcBlend = BLEND_SOURCE; DestBlend = BLEND_DEST;\n"
                           " PixelShader = compile ps_2_0 CopyPS(PictureSampler, 2.0);\n"
                           " } pass Q { PixelShader = compile ps_2_0 CopyPS(MacroSampler, 1); } }\n");
    CTaEffectDefLoaderFx loader;
    STaLoaded l;
    l.def = static_cast<CTaEffectDef*>(loader.load(nullptr, "effect.fx", nullptr, true, &l.error));
    ASSERT_EQ(l.error, nullptr) << l.error;
    // The technique10 block is not read, which leaves only Classic.
    ASSERT_EQ(l.fx().techniques.size(), 1u);
    const STechnique& classic = l.fx().techniques[0];
    EXPECT_EQ(classic.name, "Classic");
    const SPass& p = classic.passes.at(0);
    // The macros are expanded before the blend values are mapped to GL names.
    EXPECT_EQ(p.states.at(0).value, "SRC_ALPHA");
    EXPECT_EQ(p.states.at(1).value, "ONE_MINUS_SRC_ALPHA");
    auto bindOf = [](const SShader& shader, const char* name) {
        for (const SParameter& bind : shader.binds)
            if (bind.name == name)
                return bind.value;
        return std::string("(none)");
    };
    // The pass compiles only a pixel shader, so it holds one shader.
    ASSERT_EQ(p.shaders.size(), 1u);
    // A sampler passed to a uniform sampler parameter binds to the sampler's texture; the float
    // argument gets a generated parameter like the one in FrameworkFile.
    EXPECT_EQ(bindOf(p.shaders[0], "Source"), "Picture");
    EXPECT_EQ(bindOf(p.shaders[0], "Gain"), "Classic.P.ps.Gain");
    // A sampler declared where the reader does not look reads a texture parameter of its own.
    const SShader& q = classic.passes.at(1).shaders.at(0);
    EXPECT_EQ(bindOf(q, "Source"), "MacroSampler");
    bool made = false;
    // The generated parameter for MacroSampler must exist and be a 2D texture.
    for (const SParameter& parameter : l.fx().parameters)
        made |= parameter.name == "MacroSampler" && parameter.type == ETAFX_TYPE_TEXTURE2D;
    EXPECT_TRUE(made);
}

} // namespace
