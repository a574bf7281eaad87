// Scenes from other modellers: a glTF 2.0 (or any file Assimp reads) turned into the engine's own
// files, a scene document with its meshes (LightWave objects with morph files) and pictures. The
// import is a build step: the engine itself never reads glTF.
#pragma once

#include <string>
#include <vector>

struct STaImportOptions {
    bool binary = false;          // write the document in the binary form
    float framesPerSecond = 30.0f; // the rate the animation is sampled at (every frame a sample)
    std::string animation;        // play only the animation of this name (all of them when empty)
};

struct STaImportResult {
    std::string document;            // the scene document written, relative to the output folder
    std::vector<std::string> files;  // every file written, relative to the output folder, sorted
    std::vector<std::string> notes;  // what did not map, each naming its node, mesh or material
    int objects = 0, cameras = 0, lights = 0, meshes = 0, morphTargets = 0, images = 0;
    int frameEnd = 0;
};

// Reads `input` and writes its scene into `outDir` (made when missing): OUTDIR/NAME.tscn (NAME the
// input's name without its extension), Objects/*.lwo and *.tmorph, Images/*. Every file is first
// written beside its place and renamed into it once all are written, so a failed import leaves the
// folder as it was. False, with the reason in `error`, when the input cannot be read or holds nothing
// the engine can show, or a file cannot be written.
bool taImportScene(const std::string& input, const std::string& outDir, const STaImportOptions& options,
                   STaImportResult& result, std::string& error);

// What the import reads of a glTF's own JSON (.gltf, or .glb bytes) beside Assimp: interpolation
// modes, cubic-spline keys with their tangents from the buffers (external ones looked for in
// `folder`), light intensities and ranges, fields of view, extensions used. The number of facts
// found; for the fuzz target, since these bytes are untrusted too.
size_t taImportGltfFacts(const std::string& bytes, const std::string& folder);

// Heading, pitch and bank (radians) whose rotation the engine's scene animation turns into the
// rotation `m` (row-major 3 x 3, acting on column vectors, in engine coordinates).
void taImportHeadingPitchBank(const float m[9], float hpb[3]);
