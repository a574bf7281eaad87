// What a morph mesh costs per change of its weights: a 50,000-vertex mesh with 8 targets that each
// move every vertex, all 8 active, updated by its CTaMorphMeshSceneNode (the rest shape written into
// the drawn vertices, then every target's position and normal deltas added), against a plain loop
// that adds the same deltas to a copy of the positions and normals held in arrays of their own. The
// ratio of the two is printed at the end (target: at most 1.5); the plain loop over the positions
// alone is listed too.
#include "core/TaLog.h"
#include "nodes/TaMorphMesh.h"

#include <benchmark/benchmark.h>
#include <irrlicht.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace irr;

constexpr u32 kVertices = 50000;
constexpr int kTargets = 8;

std::string be32(u32 value) { return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)}; }
std::string f4(f32 value)
{
    u32 bits;
    memcpy(&bits, &value, sizeof(bits));
    return be32(bits);
}
std::string chunk(const char* id, const std::string& body) { return std::string(id, 4) + be32(u32(body.size())) + body; }

core::vector3df positionDelta(int target, u32 vertex)
{
    return core::vector3df(0.001f * f32(target + 1), 0.0001f * f32(vertex % 97), -0.002f * f32(target));
}
core::vector3df normalDelta(int target, u32 vertex)
{
    return core::vector3df(0.01f * f32(vertex % 13), 0.02f * f32(target), 0.0f);
}

// The mesh (one vertex per LightWave point, in order), its morph file and the plain loop's arrays.
struct SFixture {
    CTaMesh* mesh = nullptr;
    std::string file;
    std::vector<core::vector3df> positions, normals;
    std::vector<u32> indices[kTargets];
    std::vector<core::vector3df> positionDeltas[kTargets], normalDeltas[kTargets];

    SFixture()
    {
        mesh = new CTaMesh();
        auto* buffer = new scene::SMeshBuffer();
        STaMeshBufferExtra extra;
        for (u32 v = 0; v < kVertices; ++v) {
            const core::vector3df at(f32(v % 250), f32(v / 250), 0.0f);
            buffer->Vertices.push_back(video::S3DVertex(at, core::vector3df(0, 0, -1), video::SColor(0xFFFFFFFF),
                                                        core::vector2df(0, 0)));
            extra.OriginalVerticesIndices.push_back(v);
            positions.push_back(at);
            normals.push_back(core::vector3df(0, 0, -1));
        }
        buffer->recalculateBoundingBox();
        mesh->addMeshBuffer(buffer);
        buffer->drop();
        mesh->extras.push_back(extra);
        mesh->recalculateBoundingBox();

        std::string body = "TMOR" + be32(kTargets) + be32(kVertices);
        for (int t = 0; t < kTargets; ++t) {
            std::string map = be32(kVertices), deltas, normalsOut;
            for (u32 v = 0; v < kVertices; ++v) {
                map += be32(v);
                const core::vector3df p = positionDelta(t, v), n = normalDelta(t, v);
                deltas += f4(p.X) + f4(p.Y) + f4(p.Z);
                normalsOut += f4(n.X) + f4(n.Y) + f4(n.Z);
                indices[t].push_back(v);
                positionDeltas[t].push_back(p);
                normalDeltas[t].push_back(n);
            }
            body += chunk("VMOR", chunk("NAME", "target" + std::to_string(t) + '\0') +
                                      chunk("MMAP", map + deltas + normalsOut));
        }
        file = chunk("FORM", body);
    }
};

SFixture& fixture()
{
    static SFixture f;
    return f;
}

IrrlichtDevice* device()
{
    static IrrlichtDevice* d = [] {
        SIrrlichtCreationParameters parameters;
        parameters.DriverType = video::EDT_NULL;
        parameters.LoggingLevel = ELL_NONE;
        return createDeviceEx(parameters);
    }();
    return d;
}

// The weights of an iteration: every target active, one weight changing so that each update is real.
void weights(int iteration, f32* out)
{
    for (int t = 0; t < kTargets; ++t)
        out[t] = 0.1f * f32(t + 1);
    out[0] = iteration & 1 ? 0.5f : 0.25f;
}

void BM_MorphNodeUpdate(benchmark::State& state)
{
    SFixture& f = fixture();
    CTaMorphMeshMorphMap* map = taCreateMorphMapFromFile(f.file.data(), f.file.size(), f.mesh, "bench.tmorph");
    if (!map) {
        state.SkipWithError("the morph map did not build");
        return;
    }
    scene::ISceneManager* scene = device()->getSceneManager();
    auto* node = new CTaMorphMeshSceneNode(map, scene->getRootSceneNode(), scene, -1);
    int indices[kTargets];
    f32 w[kTargets];
    for (int t = 0; t < kTargets; ++t)
        indices[t] = t + 1;
    int iteration = 0;
    for (auto _ : state) {
        weights(iteration++, w);
        node->setMorph(kTargets, indices, w);
        node->update();
        benchmark::DoNotOptimize(node->getMesh()->getMeshBuffer(0)->getVertices());
    }
    if (node->updateCount() != u32(iteration))
        state.SkipWithError("the node did not recompute every time");
    node->remove();
    node->drop();
    map->drop();
}

void plainLoop(benchmark::State& state, bool withNormals)
{
    SFixture& f = fixture();
    std::vector<core::vector3df> positions(f.positions.size()), normals(f.normals.size());
    f32 w[kTargets];
    int iteration = 0;
    for (auto _ : state) {
        weights(iteration++, w);
        positions = f.positions;
        if (withNormals)
            normals = f.normals;
        for (int t = 0; t < kTargets; ++t) {
            const std::vector<u32>& index = f.indices[t];
            const core::vector3df* dp = f.positionDeltas[t].data();
            const core::vector3df* dn = f.normalDeltas[t].data();
            for (size_t i = 0; i < index.size(); ++i) {
                positions[index[i]] += dp[i] * w[t];
                if (withNormals)
                    normals[index[i]] += dn[i] * w[t];
            }
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(normals.data());
    }
}

void BM_PlainLoopPositionsAndNormals(benchmark::State& state) { plainLoop(state, true); }
void BM_PlainLoopPositions(benchmark::State& state) { plainLoop(state, false); }

BENCHMARK(BM_MorphNodeUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoopPositionsAndNormals)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoopPositions)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then the ratios the benchmark exists for.
class CMorphRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations != 0) {
                m_seconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                m_cpuSeconds[run.benchmark_name()] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto has = [&](const char* name) { return m_seconds.count(name) != 0; };
        printf("\n");
        // CPU time too: on a busy machine the wall clock also counts the time the process waited.
        if (has("BM_MorphNodeUpdate") && has("BM_PlainLoopPositionsAndNormals"))
            printf("morph node update / plain loop over the same deltas: %.2f real, %.2f CPU (%.0f us against %.0f us "
                   "real; target: at most 1.5)\n",
                   m_seconds["BM_MorphNodeUpdate"] / m_seconds["BM_PlainLoopPositionsAndNormals"],
                   m_cpuSeconds["BM_MorphNodeUpdate"] / m_cpuSeconds["BM_PlainLoopPositionsAndNormals"],
                   m_seconds["BM_MorphNodeUpdate"] * 1e6, m_seconds["BM_PlainLoopPositionsAndNormals"] * 1e6);
        if (has("BM_MorphNodeUpdate") && has("BM_PlainLoopPositions"))
            printf("morph node update / plain loop over the position deltas alone: %.2f real, %.2f CPU\n",
                   m_seconds["BM_MorphNodeUpdate"] / m_seconds["BM_PlainLoopPositions"],
                   m_cpuSeconds["BM_MorphNodeUpdate"] / m_cpuSeconds["BM_PlainLoopPositions"]);
    }

private:
    std::map<std::string, double> m_seconds, m_cpuSeconds;
};

} // namespace

int main(int argc, char** argv)
{
    taSetLogLevel(ETALOG_WARN);
    benchmark::Initialize(&argc, argv);
    CMorphRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
