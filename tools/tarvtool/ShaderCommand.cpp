// "tarvtool shader FILE ENTRY vs|ps [-D NAME[=VALUE]]...".
#include "tools/tarvtool/ShaderCommand.h"

#include "driver/TaShaderTranslator.h"
#include "effects/TaGPUProgrammingServices.h"
#include "engine/TaEngine.h"
#include "engine/TaManager.h"
#include "files/TaFile.h"
#include "tools/tarvtool/Headless.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

namespace {

int usage()
{
    fprintf(stderr, "usage: tarvtool shader FILE ENTRY vs|ps [-D NAME[=VALUE]]...\n");
    return 2;
}

// Includes resolve beside the including file, then through the engine's search directories.
bool includeFile(const char* requested, const char* includer, std::string& content, std::string& resolved, void*)
{
    // With no includer, the directory part is taken from an empty path; otherwise the requested
    // name is joined to the including file's directory.
    const std::string beside = taFileDirOf(includer ? includer : "") + requested;
    // Both candidates are built before the loop, so taFindFile runs even when the file beside the
    // includer exists; the first candidate that reads wins.
    for (const std::string& candidate : {beside, std::string(taFindFile(requested))}) {
        STaFileBlock block = taReadWholeFile(candidate.c_str());
        if (block.data) {
            content.assign(block.data.get(), block.size);
            resolved = candidate;
            return true;
        }
    }
    // Neither place could be read, so the include is reported as not found.
    return false;
}

const char* kindName(ETaConstantKind kind)
{
    // Any kind not listed here, float kinds included, is printed as "float".
    switch (kind) {
    case ETACONST_INT: return "int";
    case ETACONST_UINT: return "uint";
    case ETACONST_BOOL: return "bool";
    default: return "float";
    }
}

// The "-D NAME[=VALUE]" arguments from argv[first] on, as (name, value) pairs (value "1" when
// none is given); false on any other argument.
bool readDefines(int argc, char** argv, int first, std::vector<std::pair<std::string, std::string>>& macros)
{
    // "-D NAME" takes the next argument and "-DNAME" the rest of this one; a trailing bare "-D",
    // or anything else, fails the whole parse.
    for (int i = first; i < argc; ++i) {
        std::string define;
        if (strcmp(argv[i], "-D") == 0 && i + 1 < argc)
            define = argv[++i];
        else if (strncmp(argv[i], "-D", 2) == 0 && argv[i][2])
            define = argv[i] + 2;
        else
            return false;
        // Only the first '=' splits: "-D A=b=c" gives ("A", "b=c"), "-D A" gives ("A", "1") and
        // "-D =x" gives an empty name with value "x".
        const size_t equals = define.find('=');
        macros.emplace_back(define.substr(0, equals), equals == std::string::npos ? "1" : define.substr(equals + 1));
    }
    return true;
}

} // namespace

int shaderCommand(int argc, char** argv)
{
    // argv[0] is "shader", so FILE, ENTRY and the stage must all be present; the stage is checked
    // before any define is read.
    if (argc < 4 || (strcmp(argv[3], "vs") != 0 && strcmp(argv[3], "ps") != 0))
        return usage();
    STaShaderRequest request;
    request.fileName = argv[1];
    request.entryPoint = argv[2];
    request.stage = strcmp(argv[3], "vs") == 0 ? ETASHADERSTAGE_VERTEX : ETASHADERSTAGE_PIXEL;
    request.include = includeFile;
    if (!readDefines(argc, argv, 4, request.macros))
        return usage();
    STaFileBlock block = taReadWholeFile(request.fileName.c_str());
    if (!block.data) {
        fprintf(stderr, "tarvtool: cannot read '%s'\n", request.fileName.c_str());
        return 1;
    }
    request.source.assign(block.data.get(), block.size);
    std::unique_ptr<ITaShaderTranslator> translator = taCreateHlslToGlslTranslator();
    // A failed translation is reported through result.ok and result.error, not through an
    // exception.
    const STaShaderTranslation result = translator->translate(request);
    if (!result.ok) {
        fprintf(stderr, "%s", result.error.c_str());
        // Ends the error with exactly one newline, whether or not the translator supplied one.
        if (!result.error.empty() && result.error.back() != '\n')
            fputc('\n', stderr);
        return 1;
    }
    printf("%s\n", result.code.c_str());
    printf("// constants:\n");
    for (const STaShaderConstant& c : result.constants)
        printf("//   %s -> %s: %s %dx%d%s\n", c.hlslName.c_str(), c.glName.c_str(), kindName(c.kind), c.rows, c.columns,
               c.arraySize ? ("[" + std::to_string(c.arraySize) + "]").c_str() : "");
    printf("// samplers:\n");
    for (const STaShaderSampler& s : result.samplers)
        printf("//   %s -> %s: unit %d, %dD%s\n", s.hlslName.c_str(), s.glName.c_str(), s.unit,
               s.dimensions == 6 ? 2 : s.dimensions, s.dimensions == 6 ? " cube" : "");
    for (const std::string& include : result.includes)
        printf("// includes %s\n", include.c_str());
    return 0;
}

int linkCommand(int argc, char** argv)
{
    // argv[0] is "link", so FILE, VS_ENTRY and PS_ENTRY must follow.
    if (argc < 4) {
        fprintf(stderr, "usage: tarvtool link FILE VS_ENTRY|- PS_ENTRY [-D NAME[=VALUE]]...\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> defines;
    if (!readDefines(argc, argv, 4, defines)) {
        fprintf(stderr, "usage: tarvtool link FILE VS_ENTRY|- PS_ENTRY [-D NAME[=VALUE]]...\n");
        return 2;
    }
    std::vector<STaMacroArg> macros;
    for (const auto& define : defines)
        macros.push_back({define.first.c_str(), define.second.c_str()});
    // The engine's macro list ends with a null pair, and its entries point into the strings in
    // defines, which must outlive the call below.
    macros.push_back({nullptr, nullptr});
    const std::string file = std::filesystem::absolute(argv[1]).string();
    std::string vsFile = file, vsEntry = argv[2];
    std::string quad;
    if (vsEntry == "-") {
        // The process id in the name keeps concurrent runs from writing to the same temporary quad
        // file.
        quad = (std::filesystem::temp_directory_path() / ("tarvtool-quad-" + std::to_string(getpid()) + ".hlsl")).string();
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the engine reads it.
        std::ofstream(quad) << "struct Q { float4 p : POSITION; float4 t0 : TEXCOORD0; float4 t1 : TEXCOORD1;\n"
                               "  float4 t2 : TEXCOORD2; float4 t3 : TEXCOORD3; float4 c : COLOR0; };\n"
                               "Q quad_main(float4 p : POSITION, float2 uv : TEXCOORD0) {\n"
                               "  Q q; q.p = p; q.t0 = q.t1 = q.t2 = q.t3 = float4(uv, 0, 1); q.c = 1; return q; }\n";
        vsFile = quad;
        vsEntry = "quad_main";
    }
    // Every exit path removes the temporary quad file, including the one taken when the engine
    // fails to start.
    if (!taToolStartEngine(true)) {
        if (!quad.empty())
            std::filesystem::remove(quad);
        return 1;
    }
    std::string error;
    const irr::s32 type = taGetManager()->getGPUProgrammingServices()->getShaderMaterial(
        vsFile.c_str(), vsEntry.c_str(), 3, file.c_str(), argv[3], 7, nullptr, irr::video::EMT_SOLID, 0,
        macros.data(), &error);
    // The engine is shut down before the result is examined; the message lives on in the local
    // error string.
    taShutdown();
    if (!quad.empty())
        std::filesystem::remove(quad);
    // A negative material type means the program did not compile or link.
    if (type < 0) {
        fprintf(stderr, "%s\n", error.empty() ? "the program does not link" : error.c_str());
        return 1;
    }
    printf("linked: %s %s + %s\n", argv[1], argv[2], argv[3]);
    return 0;
}
