// Fuzz target: what tarvtool import reads of a glTF file itself (beside Assimp) on arbitrary bytes,
// as a .gltf's JSON or a .glb: animation samplers and their cubic-spline keys read from the
// buffers (inline base64, the binary chunk), lights, cameras and extensions.
#include "tools/tarvtool/SceneImport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // External buffers are looked for in a folder that does not exist.
    taImportGltfFacts(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent");
    return 0;
}
