// tarvtool import: the scene's files are listed on standard output, what did not map (each naming
// its node, mesh or material) on standard error. Exit status 0 when the scene was written, 1 when it
// was not (nothing is written then), 2 for usage.
#include "tools/tarvtool/ImportCommand.h"

#include "tools/tarvtool/SceneImport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int importCommand(int argc, char** argv)
{
    STaImportOptions options;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-binary") == 0) {
            options.binary = true;
        } else if (strcmp(argv[i], "-fps") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.framesPerSecond = strtof(argv[++i], &end);
            if (!end || *end || !(options.framesPerSecond > 0 && options.framesPerSecond <= 1000)) {
                fprintf(stderr, "tarvtool import: -fps takes a number above 0 and at most 1000, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (strcmp(argv[i], "-anim") == 0 && i + 1 < argc) {
            options.animation = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1]) {
            fprintf(stderr, "tarvtool import: unknown option '%s'\n", argv[i]);
            return 2;
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2) {
        fprintf(stderr, "usage: tarvtool import [-binary] [-fps N] [-anim NAME] SCENE.gltf|.glb|.dae|.fbx OUTDIR\n");
        return 2;
    }
    STaImportResult result;
    std::string error;
    if (!taImportScene(paths[0], paths[1], options, result, error)) {
        fprintf(stderr, "tarvtool import: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& note : result.notes)
        fprintf(stderr, "tarvtool import: %s\n", note.c_str());
    for (const std::string& file : result.files)
        printf("%s\n", file.c_str());
    printf("%s: %d objects (%d meshes, %d morph targets), %d cameras, %d lights, %d pictures, frames 0 to %d\n",
           result.document.c_str(), result.objects, result.meshes, result.morphTargets, result.cameras, result.lights,
           result.images, result.frameEnd);
    return 0;
}
