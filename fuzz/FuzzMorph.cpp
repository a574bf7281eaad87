// Fuzz target: morph files on arbitrary bytes, read target by target, then built into a morph map
// against a small mesh (one buffer whose LightWave points are ordered, one whose are not) and
// applied with every target at once to a node's drawn mesh.
#include "core/TaLog.h"
#include "nodes/TaMorphMesh.h"
#include "nodes/TaMorphReader.h"

#include <irrlicht.h>

#include <cstdint>
#include <string>

namespace {
void quiet(const char*, void*) {}

// Points 0 ... 9 as vertices in order, and points 9 ... 0 twice over in the other buffer.
CTaMesh* makeMesh()
{
    auto* mesh = new CTaMesh();
    for (int b = 0; b < 2; ++b) {
        auto* buffer = new irr::scene::SMeshBuffer();
        STaMeshBufferExtra extra;
        const irr::u32 count = b == 0 ? 10 : 20;
        for (irr::u32 v = 0; v < count; ++v) {
            const irr::u32 point = b == 0 ? v : 9 - v % 10;
            buffer->Vertices.push_back(irr::video::S3DVertex(irr::f32(point), 0, 0, 0, 1, 0, 0xFFFFFFFF, 0, 0));
            buffer->Indices.push_back(irr::u16(v));
            extra.OriginalVerticesIndices.push_back(point);
        }
        buffer->recalculateBoundingBox();
        mesh->addMeshBuffer(buffer);
        buffer->drop();
        mesh->extras.push_back(extra);
    }
    mesh->recalculateBoundingBox();
    return mesh;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    taSetLogSink(quiet, nullptr);
    static irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    static CTaMesh* mesh = makeMesh();

    CTaLWTMorphReader reader;
    std::string error;
    if (reader.open(data, size, error)) {
        STaMorphTarget target;
        for (irr::u32 t = 0; t < reader.morphCount() && reader.readNext(target, error); ++t) {
        }
    }
    CTaMorphMeshMorphMap* map = taCreateMorphMapFromFile(data, size, mesh, "fuzz.tmorph");
    if (!map)
        return 0;
    irr::scene::ISceneManager* scene = device->getSceneManager();
    auto* node = new CTaMorphMeshSceneNode(map, scene->getRootSceneNode(), scene, -1);
    STaMorphRequest request;
    request.count = STaMorphRequest::kMaxMorphs;
    for (int k = 0; k < request.count; ++k) {
        request.indices[k] = k; // 0 and targets beyond the map's included
        request.weights[k] = 1.0f;
    }
    node->setMorph(request.count, request.indices, request.weights);
    node->update();
    node->remove();
    node->drop();
    map->drop();
    return 0;
}
