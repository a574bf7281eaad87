// "tarvtool fx dump FILE [-D NAME[=VALUE]]..." and "tarvtool fx check FILE [-D NAME[=VALUE]]...".
#include "tools/tarvtool/FxCommands.h"

#include "effects/TaEffectDefCollada.h"
#include "effects/TaEffectDefFx.h"
#include "effects/TaEffectDefTarv.h"
#include "effects/TaEffectManager.h"
#include "engine/TaEngine.h"
#include "engine/TaManager.h"
#include "tools/tarvtool/Headless.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace irr;

namespace {

// Prints the synopsis of both subcommands to standard error and returns 2, the status that
// fxCommand passes straight back for a malformed command line.
int usage()
{
    fprintf(stderr, "usage: tarvtool fx dump FILE [-D NAME[=VALUE]]...\n"
                    "       tarvtool fx check FILE [-gl] [-D NAME[=VALUE]]...\n"
                    "       FILE: a Tarv shader (.hlsl, .fx), an effect-framework file (.fx) or a COLLADA FX\n"
                    "       document (.dae, .xml); -gl builds on the OpenGL driver (compiled and linked; needs a\n"
                    "       display, or xvfb-run)\n");
    return 2;
}

const char* typeName(int type)
{
    // Indexed by the parameter's numeric type. The range test below maps anything outside these 15
    // entries to "?" instead of reading past the table.
    static const char* const names[] = {"none", "bool", "float", "float2", "float3", "float4", "float4x4", "int",
                                        "sampler1D", "texture2D", "texture3D", "samplerRect", "textureCUBE",
                                        "samplerDepth", "usertype"};
    return type >= 0 && type <= 14 ? names[type] : "?";
}

const char* stageName(int stage)
{
    // Indexed by SShader::stage. Values outside 0 to 4 print as "?".
    static const char* const names[] = {"none", "tesselation", "vertex", "geometry", "pixel"};
    return stage >= 0 && stage <= 4 ? names[stage] : "?";
}

const char* targetName(int target)
{
    // Indexed by SShader::target. Values outside 0 to 6 print as "?".
    static const char* const names[] = {"none", "vs_1_1", "vs_2_0", "vs_3_0", "ps_1_1", "ps_2_0", "ps_3_0"};
    return target >= 0 && target <= 6 ? names[target] : "?";
}

// Prints one line per annotation, each prefixed by `indent`, so the annotations line up under the
// effect, parameter, technique or pass that owns them.
void printAnnotations(const std::vector<SParameter>& annotations, const char* indent)
{
    for (const SParameter& a : annotations)
        printf("%sannotation %s = \"%s\"\n", indent, a.name.c_str(), a.value.c_str());
}

// Prints the parsed definition without building it: the effect header, includes and parameters,
// then each technique with its passes, shaders, states and evaluates, nested by two-space indents.
// It reads only def.effect(), so it gives the same layout whichever loader produced the
// definition.
void dump(const CTaEffectDef& def)
{
    const SEffectDesc& fx = def.effect();
    printf("file: %s\n", def.getFileName());
    // The id/name line is left out when both are empty. The title, subject and comments lines are
    // always printed, even when empty.
    if (!fx.id.empty() || !fx.name.empty())
        printf("id: \"%s\"  name: \"%s\"\n", fx.id.c_str(), fx.name.c_str());
    printf("title: \"%s\"\nsubject: \"%s\"\ncomments: \"%s\"\n", fx.title.c_str(), fx.subject.c_str(), fx.comments.c_str());
    printAnnotations(fx.annotations, "");
    for (const SInclude& include : fx.includes)
        printf("include %s = %s\n", include.sid.c_str(), include.url.c_str());
    printf("parameters: %zu\n", fx.parameters.size());
    for (const SParameter& p : fx.parameters) {
        printf("  %s %s", typeName(p.type), p.name.c_str());
        if (!p.semantic.empty())
            printf(" : semantic %s", p.semantic.c_str());
        if (!p.value.empty())
            printf(" : value \"%s\"", p.value.c_str());
        printf("\n");
        // The sampler line is printed when any of image, U wrap, min filter or mip filter is set.
        // V and W wrap and the mag filter appear on that line but cannot trigger it on their own.
        if (!p.imageUrl.empty() || !p.wrapU.empty() || !p.minFilter.empty() || !p.mipFilter.empty())
            printf("    sampler image \"%s\" wrap %s %s %s filters min %s mag %s mip %s\n", p.imageUrl.c_str(),
                   p.wrapU.c_str(), p.wrapV.c_str(), p.wrapW.c_str(), p.minFilter.c_str(), p.magFilter.c_str(),
                   p.mipFilter.c_str());
        printAnnotations(p.annotations, "    ");
    }
    printf("techniques: %zu\n", fx.techniques.size());
    for (const STechnique& t : fx.techniques) {
        printf("  technique \"%s\"\n", t.name.c_str());
        printAnnotations(t.annotations, "    ");
        for (const SPass& pass : t.passes) {
            printf("    pass \"%s\"\n", pass.name.c_str());
            printAnnotations(pass.annotations, "      ");
            for (const SShader& s : pass.shaders) {
                printf("      %s shader %s in %s, target %s\n", stageName(s.stage), s.entryPoint.c_str(), s.file.c_str(),
                       targetName(s.target));
                for (const std::string& define : s.defines)
                    printf("        define %s\n", define.c_str());
                for (const SParameter& bind : s.binds)
                    printf("        bind %s <- %s\n", bind.name.c_str(), bind.value.c_str());
            }
            for (const SState& state : pass.states)
                printf("      state %s index %d parameter \"%s\" value \"%s\"\n", state.name.c_str(), state.index,
                       state.parameter.c_str(), state.value.c_str());
            for (const SEvaluate& e : pass.evaluates)
                printf("      evaluate %s index %d value \"%s\" image \"%s\"\n", e.name.c_str(), e.index, e.value.c_str(),
                       e.image.c_str());
        }
    }
}

// Builds the effect as the engine would (every pass of every technique translated), on the null
// driver, and prints its constants with their semantics and binds and its samplers with their layers
// and textures.
int check(const char* file, const STaFxMacro* macros, bool openGL)
{
    // If the engine does not start, the function returns here before anything needs shutting down.
    // Every later exit must call taShutdown().
    if (!taToolStartEngine(openGL))
        return 1;
    CTaEffectManager* manager = taGetManager()->getEffectManager();
    // A null result means either that no loader claimed the file or that the build failed.
    // getLastError() tells the two apart: it is empty in the first case.
    CTaEffect* effect = manager->createEffect(file, -1, macros);
    if (!effect) {
        const std::string& reason = manager->getLastError();
        fprintf(stderr, "tarvtool: %s does not build: %s\n", file,
                reason.empty() ? "no effect loader reads it (.hlsl, .fx, .dae, .xml)" : reason.c_str());
        taShutdown();
        return 1;
    }
    const ITaEffectDef* definition = effect->definition();
    // The counts come from the built effect and the names from its definition. A technique index
    // the definition does not know prints an empty name instead of failing.
    for (size_t t = 0; t < effect->techniqueCount(); ++t) {
        const STechnique* technique = definition->getTechnique(static_cast<unsigned>(t));
        for (size_t p = 0; p < effect->passCount(static_cast<int>(t)); ++p) {
            const STaFxPass* pass = effect->pass(static_cast<int>(t), static_cast<int>(p));
            printf("technique %zu '%s', pass %zu: material type %d\n", t, technique ? technique->name.c_str() : "", p,
                   static_cast<int>(pass->material.material.MaterialType));
            for (const STaFxShader& shader : pass->shaders) {
                // Only vertex is told apart here. Every other stage is labelled "pixel".
                const char* stage = shader.stage == ETAFX_STAGE_VERTEX ? "vertex" : "pixel";
                for (const STaFxConstBind& constant : shader.constants)
                    printf("  %s constant %-24s %-28s -> %s\n", stage, constant.name.c_str(),
                           constant.semantic.empty() ? "(no semantic)" : constant.semantic.c_str(),
                           constant.bind == manager->binds().back() ? "its value" : constant.bind->bindName());
                for (const STaFxTextureBind& sampler : shader.samplers) {
                    // The slot carries the sampler parameter's texture and its sRGB flag. A
                    // missing slot or texture prints "(no texture)" with no sRGB mark.
                    const STaFxTextureSlot* slot = effect->getTextureSlot(sampler.parameter);
                    video::ITexture* texture = slot ? slot->texture : nullptr;
                    printf("  %s sampler  %-24s %s layer %d: %s%s\n", stage, sampler.name.c_str(),
                           shader.stage == ETAFX_STAGE_VERTEX ? "vertex" : "texture", sampler.sampler,
                           texture ? texture->getName().getPath().c_str() : "(no texture)",
                           slot && slot->srgb ? " (sRGB)" : "");
                }
            }
        }
    }
    // The effect is released before taShutdown(), so it never outlives the engine that made it.
    effect->drop();
    taShutdown();
    return 0;
}

} // namespace

int fxCommand(int argc, char** argv)
{
    // argv[0] is "fx", argv[1] must be dump or check, and argv[2] is the file. Fewer than three
    // arguments is a usage error.
    if (argc < 3 || (strcmp(argv[1], "dump") != 0 && strcmp(argv[1], "check") != 0))
        return usage();
    const char* file = argv[2];
    std::vector<std::string> texts;
    bool openGL = false;
    // Options come after the file. -gl is accepted only by check; with dump it falls through to
    // usage. A macro is written as "-D NAME[=VALUE]" or joined as "-DNAME[=VALUE]". A bare
    // trailing -D, or any other word, prints usage.
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "-gl") == 0 && strcmp(argv[1], "check") == 0)
            openGL = true;
        else if (strcmp(argv[i], "-D") == 0 && i + 1 < argc)
            texts.push_back(argv[++i]);
        else if (strncmp(argv[i], "-D", 2) == 0 && argv[i][2])
            texts.push_back(argv[i] + 2);
        else
            return usage();
    }
    // Each macro text is split at its first '=': "A=B=C" gives name "A" and value "B=C". Without
    // an '=', the value is the empty string.
    std::vector<std::string> names, values;
    for (const std::string& text : texts) {
        const size_t equals = text.find('=');
        names.push_back(text.substr(0, equals));
        values.push_back(equals == std::string::npos ? "" : text.substr(equals + 1));
    }
    // The macros hold c_str() pointers into names and values. These pointers are taken only after
    // both vectors stop growing, because a reallocation could move short strings' characters. Both
    // vectors must live until the build or load has finished.
    std::vector<STaFxMacro> macros;
    for (size_t i = 0; i < names.size(); ++i)
        macros.push_back(STaFxMacro{names[i].c_str(), values[i].c_str()});
    // A null name and a null value mark the end of the list.
    macros.push_back(STaFxMacro{nullptr, nullptr});
    if (strcmp(argv[1], "check") == 0)
        return check(file, macros.data(), openGL);

    // The first loader that claims the file wins, in the order framework, then Tarv, then COLLADA.
    // A .fx file the effect-framework loader accepts is therefore never read as a Tarv shader.
    CTaEffectDefLoaderFx framework;
    CTaEffectDefLoaderTarv tarv;
    CTaEffectDefLoaderCollada collada;
    ITaEffectDefLoader* loader = framework.canLoad(file) ? static_cast<ITaEffectDefLoader*>(&framework)
                                 : tarv.canLoad(file)    ? static_cast<ITaEffectDefLoader*>(&tarv)
                                 : collada.canLoad(file) ? static_cast<ITaEffectDefLoader*>(&collada)
                                                         : nullptr;
    if (!loader) {
        fprintf(stderr, "tarvtool: no effect loader reads '%s' (use .hlsl, .fx, .dae or .xml)\n", file);
        return 1;
    }
    const char* error = nullptr;
    // The file is loaded with no engine running. `error` is set when the file does not parse.
    ITaEffectDef* definition = loader->load(nullptr, file, macros.data(), false, &error);
    int status = 0;
    if (error) {
        fprintf(stderr, "tarvtool: %s: %s\n", file, error);
        status = 1;
    } else {
        dump(*static_cast<CTaEffectDef*>(definition));
    }
    // Tarv warnings go to standard error after the dump or the error, and whether or not the load
    // failed, so they never interleave with the listing.
    if (loader == &tarv)
        for (const std::string& warning : static_cast<CTaEffectDefTarv*>(definition)->warnings())
            fprintf(stderr, "tarvtool: warning: %s: %s\n", file, warning.c_str());
    definition->drop();
    return status;
}
