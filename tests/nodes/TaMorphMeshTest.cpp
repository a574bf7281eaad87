// Morph meshes on the null device: a LightWave cube with two targets deformed by their weights, the
// morph files the reader refuses (each failing cleanly), mesh sequences, a skinned mesh checked
// against Irrlicht's own skinning, and objects that take their weights through the engine's
// functions, a scene's Morphs tracks and the script API.
#include "nodes/TaMorphMesh.h"
#include "nodes/TaMeshLoaders.h"
#include "nodes/TaMorphReader.h"
#include "nodes/TaMeshLoaderLwo.h"
#include "nodes/TaMorphTestSupport.h"

#include "TaTestSupport.h"
#include "core/TaLog.h"
#include "engine/TaEngine.h"
#include "engine/TaManager.h"
#include "scene/TaObjects.h"
#include "scene/TaSceneManager.h"
#include "scene/TaSceneOps.h"
#include "scene/TaScenes.h"
#include "script/TaScriptHost.h"

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace irr;
using namespace tamorphtest;

// Gives Irrlicht's reference-counted objects back with drop() instead of delete. A null pointer is
// skipped, so a Held whose create call failed can still be destroyed.
template <class T> struct SDropper {
    void operator()(T* object) const
    {
        if (object)
            object->drop();
    }
};
// Each pointer wrapped in Held comes from new or a create call, and the test owns exactly one
// reference to it, which Held releases once.
template <class T> using Held = std::unique_ptr<T, SDropper<T>>;

// Every vertex of `mesh` sits where its cube point goes under the two weights.
void expectCubeAt(scene::IMesh* mesh, f32 stretch, f32 lift, const std::string& what = "")
{
    // For every buffer, looks up the LightWave point behind each vertex in the buffer's extra data
    // and compares the vertex with morphedCorner for that point. Every vertex that shares a point
    // must therefore land on the same spot. A mismatch prints the vertex, its point and the
    // position it actually holds.
    for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
        const STaMeshBufferExtra* extra = taMeshBufferExtra(mesh, b);
        ASSERT_NE(extra, nullptr) << what;
        scene::IMeshBuffer* buffer = mesh->getMeshBuffer(b);
        // The extra data must hold one point index per vertex, because the loop below reads
        // OriginalVerticesIndices[v] for every vertex of the buffer.
        ASSERT_EQ(extra->OriginalVerticesIndices.size(), buffer->getVertexCount()) << what;
        for (u32 v = 0; v < buffer->getVertexCount(); ++v) {
            const u32 point = extra->OriginalVerticesIndices[v];
            const core::vector3df at = morphedCorner(point, stretch, lift);
            EXPECT_TRUE(buffer->getPosition(v).equals(at, 1e-6f))
                << what << ": vertex " << v << " of point " << point << " at " << buffer->getPosition(v).X << ","
                << buffer->getPosition(v).Y << "," << buffer->getPosition(v).Z;
        }
    }
}

class TaMorphMeshTest : public ::testing::Test
{
protected:
    // One null device serves the whole suite, and its scene manager parents every node made by
    // node(). Each test removes its nodes before the device is dropped in TearDownTestSuite.
    static void SetUpTestSuite() { s_device = createDevice(video::EDT_NULL); }
    static void TearDownTestSuite()
    {
        s_device->drop();
        s_device = nullptr;
    }

    // The cube as the LightWave reader makes it (with the point of every vertex).
    static Held<CTaMesh> cube(f32 scale = 1.0f, f32 liftBy = 0.0f)
    {
        // Builds the cube's LightWave bytes and reads them back through the real reader, so the
        // mesh carries the per-vertex point indices a morph map needs. If the read fails, the
        // reader's error is printed and null is returned, which callers stop on with ASSERT_TRUE.
        const std::string bytes = cubeObject(scale, liftBy);
        std::string error;
        Held<CTaMesh> mesh(taReadLwoMesh(bytes.data(), bytes.size(), nullptr, "", error));
        EXPECT_NE(mesh, nullptr) << error;
        return mesh;
    }
    static Held<CTaMorphMeshMorphMap> map(const std::string& file, scene::IMesh* mesh)
    {
        // Every map in this suite is read under the name cube.tmorph, which is why the loader
        // messages checked later name that file.
        return Held<CTaMorphMeshMorphMap>(taCreateMorphMapFromFile(file.data(), file.size(), mesh, "cube.tmorph"));
    }
    // A node over `map` (the scene's root holds it until the test removes it).
    static CTaMorphMeshSceneNode* node(CTaMorphMeshMorphMap* map)
    {
        scene::ISceneManager* scene = s_device->getSceneManager();
        // The new node is attached under the root, and Irrlicht's parent grabs its children.
        // Dropping the constructor's reference leaves the root as the only owner, so the returned
        // pointer stays valid until the test calls remove().
        auto* created = new CTaMorphMeshSceneNode(map, scene->getRootSceneNode(), scene, -1);
        created->drop();
        return created;
    }
    // Every vertex of `mesh` sits where the cube's point goes under the two weights, its normal turned
    // by the stretch target's normal delta.
    static void expectCube(scene::IMesh* mesh, scene::IMesh* base, f32 stretch, f32 lift, const std::string& what)
    {
        // Beyond the positions, the normals are checked: odd points expect the base normal plus
        // 0.5 × stretch along z, and even points expect it unchanged. For example, point 3 at
        // stretch 0.5 expects the base normal plus (0, 0, 0.25).
        ASSERT_EQ(mesh->getMeshBufferCount(), base->getMeshBufferCount()) << what;
        expectCubeAt(mesh, stretch, lift, what);
        for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b)
            for (u32 v = 0; v < mesh->getMeshBuffer(b)->getVertexCount(); ++v) {
                const u32 point = taMeshBufferExtra(mesh, b)->OriginalVerticesIndices[v];
                const core::vector3df normal =
                    base->getMeshBuffer(b)->getNormal(v) + core::vector3df(0, 0, point & 1 ? 0.5f * stretch : 0);
                EXPECT_TRUE(mesh->getMeshBuffer(b)->getNormal(v).equals(normal, 1e-6f)) << what << ": normal of vertex " << v;
            }
    }

    static IrrlichtDevice* s_device;
};

IrrlichtDevice* TaMorphMeshTest::s_device = nullptr;

TEST_F(TaMorphMeshTest, CubeTargetsAtTheirWeights)
{
    Held<CTaMesh> mesh = cube();
    ASSERT_TRUE(mesh);
    Held<CTaMorphMeshMorphMap> built = map(morphFile(cubeMorphs()), mesh.get());
    ASSERT_TRUE(built);
    ASSERT_EQ(built->targetCount(), 2u);
    EXPECT_EQ(built->targetName(0), "stretch");
    EXPECT_EQ(built->targetName(1), "lift");
    // A file whose points are listed in descending order builds the same map.
    Held<CTaMorphMeshMorphMap> reversed = map(morphFile(cubeMorphs(true)), mesh.get());
    ASSERT_TRUE(reversed);

    // Each case lists the index and weight pairs passed to setMorph and the stretch and lift they
    // should produce. Targets are numbered from 1, so 0, -1 and 3 fall outside the two targets and
    // add nothing. A repeated index sums its weights: 0.5 + 0.5 gives stretch 1.
    struct {
        const char* what;
        std::vector<int> indices;
        std::vector<f32> weights;
        f32 stretch, lift;
    } cases[] = {
        {"no weights", {}, {}, 0, 0},
        {"stretch 0.5", {1}, {0.5f}, 0.5f, 0},
        {"stretch 1", {1}, {1}, 1, 0},
        {"lift 0.5", {2}, {0.5f}, 0, 0.5f},
        {"lift 1", {2}, {1}, 0, 1},
        {"both at 1", {1, 2}, {1, 1}, 1, 1},
        {"both at 0.5, listed the other way", {2, 1}, {0.5f, 0.5f}, 0.5f, 0.5f},
        {"weight 0 adds nothing", {1, 2}, {0, 1}, 0, 1},
        {"negative weight", {1}, {-1}, -1, 0},
        {"target 0 is ignored", {0, 2}, {1, 1}, 0, 1},
        {"a target beyond the map's is ignored", {3, 1}, {1, 1}, 1, 0},
        {"negative target is ignored", {-1}, {1}, 0, 0},
        {"a target listed twice adds twice", {1, 1}, {0.5f, 0.5f}, 1, 0},
    };
    // A cube of one vertex per point, numbered in order: its buffer is walked beside the targets
    // instead of looking every vertex up.
    Held<CTaMesh> ordered(new CTaMesh());
    Held<scene::SMeshBuffer> corners(new scene::SMeshBuffer());
    STaMeshBufferExtra extra;
    for (u32 p = 0; p < 8; ++p) {
        corners->Vertices.push_back(video::S3DVertex(corner(p), core::vector3df(0, 1, 0), video::SColor(255, 255, 255, 255),
                                                     core::vector2df(0, 0)));
        extra.OriginalVerticesIndices.push_back(p);
    }
    corners->recalculateBoundingBox();
    ordered->addMeshBuffer(corners.get());
    // This one extra entry pairs the single buffer with its point list, in which vertex p is point
    // p.
    ordered->extras.push_back(extra);
    ordered->recalculateBoundingBox();
    Held<CTaMorphMeshMorphMap> walked = map(morphFile(cubeMorphs()), ordered.get());
    ASSERT_TRUE(walked);

    // Three nodes, over the file-order map, the descending-order map and the ordered-buffer map,
    // must all give the same shape for every case.
    CTaMorphMeshSceneNode* a = node(built.get());
    CTaMorphMeshSceneNode* b = node(reversed.get());
    CTaMorphMeshSceneNode* c3 = node(walked.get());
    EXPECT_EQ(a->morphCount(), 2u);
    // The node reports its own scene node type built from the four characters 'm','o','r','p'.
    // morphNode later tests for this type before casting.
    EXPECT_EQ(a->getType(), scene::ESCENE_NODE_TYPE(MAKE_IRR_ID('m', 'o', 'r', 'p')));
    const struct {
        CTaMorphMeshSceneNode* node;
        scene::IMesh* base;
        const char* how;
    } nodes[] = {{a, mesh.get(), ""}, {b, mesh.get(), " (points in descending order)"}, {c3, ordered.get(), " (ordered buffer)"}};
    for (const auto& c : cases) {
        for (const auto& n : nodes) {
            // Each setMorph replaces the previous request rather than adding to it: "lift 0.5"
            // expects stretch 0 right after "stretch 1". OnAnimate(0) then applies the request
            // before the mesh is read.
            n.node->setMorph(int(c.indices.size()), c.indices.data(), c.weights.data());
            n.node->OnAnimate(0);
            expectCube(n.node->getMesh(), n.base, c.stretch, c.lift, std::string(c.what) + n.how);
        }
        // The box holds the deformed cube.
        const core::aabbox3df box = a->getBoundingBox();
        for (u32 p = 0; p < 8; ++p)
            EXPECT_TRUE(box.isPointInside(morphedCorner(p, c.stretch, c.lift))) << c.what << " point " << p;
    }
    // The map's own mesh keeps its rest shape.
    expectCube(built->baseMesh(), mesh.get(), 0, 0, "base mesh");
    // Removing detaches each node from the root, which drops the root's reference while the maps
    // and meshes the nodes use are still held by this scope.
    a->remove();
    b->remove();
    c3->remove();
}

TEST_F(TaMorphMeshTest, GeometryIsRecomputedOnlyWhenTheRequestOrFrameChanges)
{
    Held<CTaMesh> mesh = cube();
    ASSERT_TRUE(mesh);
    Held<CTaMorphMeshMorphMap> built = map(morphFile(cubeMorphs()), mesh.get());
    ASSERT_TRUE(built);
    CTaMorphMeshSceneNode* n = node(built.get());
    // The first animation builds the geometry even with no weights set, which counts as one
    // update.
    n->OnAnimate(0);
    EXPECT_EQ(n->updateCount(), 1u);
    const int indices[] = {1, 2};
    f32 weights[] = {0.5f, 1};
    n->setMorph(2, indices, weights);
    n->OnAnimate(0);
    EXPECT_EQ(n->updateCount(), 2u);
    n->setMorph(2, indices, weights); // the same request
    // A request equal to the current one leaves the node clean, so the following OnAnimate does no
    // work and the count stays at 2.
    EXPECT_FALSE(n->isDirty());
    n->OnAnimate(0);
    EXPECT_EQ(n->updateCount(), 2u);
    weights[1] = 0.75f; // one weight changed
    n->setMorph(2, indices, weights);
    EXPECT_TRUE(n->isDirty());
    n->OnAnimate(0);
    EXPECT_EQ(n->updateCount(), 3u);
    // More than 60 pairs: the first 60 are kept.
    std::vector<int> many(100, 1);
    std::vector<f32> manyWeights(100, 0.0f);
    manyWeights[0] = 1;
    manyWeights[80] = 5; // beyond the kept pairs
    n->setMorph(100, many.data(), manyWeights.data());
    expectCube(n->getMesh(), mesh.get(), 1, 0, "first 60 pairs");
    // A map of one frame keeps the node at frame 0.
    n->setFrameLoop(5, 2);
    EXPECT_EQ(n->getStartFrame(), 0);
    EXPECT_EQ(n->getEndFrame(), 0);
    n->setFrame(3);
    EXPECT_EQ(n->getFrame(), 0.0f);
    EXPECT_FALSE(n->isDirty());
    n->remove();
}

TEST_F(TaMorphMeshTest, DamagedMorphFilesFailCleanly)
{
    Held<CTaMesh> mesh = cube();
    ASSERT_TRUE(mesh);
    const std::vector<SMorph> good = cubeMorphs();
    const std::string name127(127, 'n');
    // Pieces to build bad files from.
    auto form = [](const std::string& body) { return chunk("FORM", body); };
    // The header is the TMOR type followed by two big-endian 32-bit words; the reasons below call
    // them morph_count and max_points.
    auto header = [](u32 count, u32 maxPoints) { return "TMOR" + be32(count) + be32(maxPoints); };
    SMorph one{"one", {1}, {{1, 0, 0}}, {{0, 0, 0}}};
    std::string mmapShort = chunk("MMAP", be32(2) + be32(1) + be32(3) + std::string(24, '\0')); // 2 points, 36 bytes
    std::string formTooLong = form(header(1, 1) + vmorChunk(one));
    formTooLong[7] = char(formTooLong[7] + 1); // one byte more than the file holds
    std::string vmorTooLong = vmorChunk(one);
    vmorTooLong[7] = char(vmorTooLong[7] + 1); // one byte past the FORM
    std::string nameTooLong = chunk("NAME", "one\0" + std::string(1000, 'x'));
    nameTooLong[8 + 3] = 'x'; // no NUL within the first 128 bytes
    // NumPoints so large that 4 + 28 x NumPoints wraps a 32-bit size (0x0924924A x 28 = 2^32 + 24).
    const std::string wrapping = chunk("MMAP", be32(0x0924924A) + std::string(24, '\0'));

    struct {
        const char* what;
        std::string bytes;
        const char* reason;
        const char* message;
    } cases[] = {
        {"empty file", "", "ID_FORM not found", "CTaMorphMapLoader: failed to open morphmap file cube.tmorph"},
        {"not a FORM", "LIST" + be32(4) + "TMOR", "ID_FORM not found", "failed to open morphmap file"},
        {"FORM longer than the file", formTooLong, "chunk FORM of 73 bytes runs past the end of the file (72 bytes left)",
         "failed to open morphmap file"},
        {"another form type", form("LWO2" + be32(0) + be32(0)), "ID_TMOR not found", "failed to open morphmap file"},
        {"header cut short", form("TMOR" + be32(1)), "the FORM ends before morph_count and max_points",
         "failed to open morphmap file"},
        {"fewer morphs than counted", form(header(3, 4) + vmorChunk(good[0]) + vmorChunk(good[1])), "ID_VMOR not found",
         "CTaMorphMapLoader: failed to read next morph"},
        {"VMOR past its FORM", form(header(1, 1) + vmorTooLong), "chunk VMOR of 53 bytes runs past its parent (52 bytes left)",
         "failed to read next morph"},
        {"another chunk in place of VMOR", form(header(1, 1) + chunk("VMAP", "")), "ID_VMOR not found",
         "failed to read next morph"},
        {"MMAP before NAME", form(header(1, 1) + chunk("VMOR", mmapChunk(one))), "ID_NAME not found",
         "failed to read next morph"},
        {"NAME without its NUL in 128 bytes", form(header(1, 1) + chunk("VMOR", nameTooLong + mmapChunk(one))),
         "the name of morph 1 has no NUL within 128 bytes", "failed to read next morph"},
        {"NAME of 128 bytes, no NUL", form(header(1, 1) + chunk("VMOR", chunk("NAME", std::string(128, 'n')) + mmapChunk(one))),
         "the name of morph 1 has no NUL within 128 bytes", "failed to read next morph"},
        {"NAME cut by its chunk", form(header(1, 1) + chunk("VMOR", chunk("NAME", "abc") + mmapChunk(one))),
         "the name of morph 1 has no NUL within 128 bytes", "failed to read next morph"},
        {"no MMAP", form(header(1, 1) + chunk("VMOR", nameChunk("one"))), "ID_MMAP not found",
         "failed to read next morph"},
        {"MMAP without NumPoints", form(header(1, 1) + chunk("VMOR", nameChunk("one") + chunk("MMAP", "ab"))),
         "the MMAP of morph 1 ends before NumPoints", "failed to read next morph"},
        {"NumPoints beyond max_points", form(header(1, 0) + vmorChunk(one)), "morph 1 has 1 points, more than max_points 0",
         "failed to read next morph"},
        {"NumPoints beyond its chunk", form(header(1, 2) + chunk("VMOR", nameChunk("two") + mmapShort)),
         "the MMAP of morph 1 needs 60 bytes for 2 points, it holds 36", "failed to read next morph"},
        {"NumPoints whose size wraps 32 bits", form(header(1, 0xFFFFFFFFu) + chunk("VMOR", nameChunk("big") + wrapping)),
         "the MMAP of morph 1 needs 4294967324 bytes for 153391690 points, it holds 28", "failed to read next morph"},
        {"the second morph damaged", form(header(2, 4) + vmorChunk(good[0]) + chunk("VMOR", nameChunk("x"))),
         "ID_MMAP not found", "CTaMorphMapLoader: failed to read morphmap file cube.tmorph"},
    };
    // Each damaged file is read under a fresh log capture. The map must be null, and the log must
    // hold both the specific reason and the loader's summary message. On failure, the first logged
    // line is printed.
    for (const auto& c : cases) {
        TaLogCapture log;
        Held<CTaMorphMeshMorphMap> built = map(c.bytes, mesh.get());
        EXPECT_EQ(built, nullptr) << c.what;
        EXPECT_TRUE(log.contains(c.reason)) << c.what << ": " << (log.lines.empty() ? "" : log.lines.front());
        EXPECT_TRUE(log.contains(c.message)) << c.what;
    }
}

TEST_F(TaMorphMeshTest, UnusualFilesThatStillBuild)
{
    Held<CTaMesh> mesh = cube();
    ASSERT_TRUE(mesh);
    // The total vertex count across buffers is the base for the expected record counts. A target
    // touching k of the cube's 8 points expects vertices × k / 8, which holds when every point
    // owns the same number of vertices. cubeMorphs()[0] touches 4 points (vertices / 2); "twice"
    // touches points 1 and 3 (vertices / 4).
    u32 vertices = 0;
    for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b)
        vertices += mesh->getMeshBuffer(b)->getVertexCount();
    // Points 0 ... 999 against a cube of 8 points: only the cube's vertices get records.
    SMorph wide{"wide", {}, {}, {}};
    for (u32 p = 0; p < 1000; ++p) {
        wide.points.push_back(p);
        wide.positions.push_back({0, 0, 1});
        wide.normals.push_back({0, 0, 0});
    }
    // Point 1 is listed twice, with x deltas of 1 and then 5. Point 3 appears once with an x delta
    // of 1.
    SMorph twice{"twice", {1, 1, 3}, {{1, 0, 0}, {5, 0, 0}, {1, 0, 0}}, {{}, {}, {}}};
    SMorph empty{"empty", {}, {}, {}};
    // Extra bytes sit at every level: "junk" after the name's NUL, "tail" after the MMAP data,
    // "more" after the VMOR's chunks, and "end" after the last VMOR in the FORM. substr(8) takes
    // the MMAP body without its chunk header so it can be rechunked with the tail appended.
    std::string trailing = chunk("FORM", "TMOR" + be32(1) + be32(1) +
                                             chunk("VMOR", chunk("NAME", std::string("t\0junk", 6)) +
                                                               chunk("MMAP", mmapChunk(SMorph{"", {1}, {{1, 0, 0}}, {{}}}).substr(8) + "tail") +
                                                               "more") +
                                             "end");
    const std::string longest(127, 'n');
    struct {
        const char* what;
        std::string bytes;
        std::vector<size_t> records; // per target, over all buffers
        std::string firstName;
    } cases[] = {
        {"no morphs", morphFile({}), {}, ""},
        {"a target of no points", morphFile({empty, cubeMorphs()[0]}), {0, vertices / 2}, "empty"},
        {"points the mesh does not have", morphFile({wide}), {vertices}, "wide"},
        {"a point listed twice keeps its first entry", morphFile({twice}), {vertices / 4}, "twice"},
        {"trailing bytes in chunks are skipped", trailing, {vertices / 8}, "t"},
        {"a name of 127 characters", morphFile({SMorph{longest, {0}, {{1, 1, 1}}, {{}}}}), {vertices / 8}, longest},
    };
    for (const auto& c : cases) {
        Held<CTaMorphMeshMorphMap> built = map(c.bytes, mesh.get());
        ASSERT_TRUE(built) << c.what;
        ASSERT_EQ(built->targetCount(), c.records.size()) << c.what;
        for (u32 t = 0; t < built->targetCount(); ++t) {
            size_t count = 0;
            for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b)
                count += built->records(t, b).size();
            EXPECT_EQ(count, c.records[t]) << c.what << " target " << t;
        }
        // A file with no targets has no first name to check.
        if (!c.records.empty()) {
            EXPECT_EQ(built->targetName(0), c.firstName) << c.what;
        }
    }
    // A point listed twice moves its vertices by its first delta only.
    Held<CTaMorphMeshMorphMap> built = map(morphFile({twice}), mesh.get());
    CTaMorphMeshSceneNode* n = node(built.get());
    const int index = 1;
    const f32 weight = 1;
    // With target 1 at weight 1, points 1 and 3 move +1 along x. Point 1's second delta of 5 is
    // ignored, and all other points stay at their corners. getMesh is read without OnAnimate.
    n->setMorph(1, &index, &weight);
    scene::IMesh* drawn = n->getMesh();
    for (u32 b = 0; b < drawn->getMeshBufferCount(); ++b)
        for (u32 v = 0; v < drawn->getMeshBuffer(b)->getVertexCount(); ++v) {
            const u32 point = taMeshBufferExtra(drawn, b)->OriginalVerticesIndices[v];
            const core::vector3df at = corner(point) + core::vector3df(point == 1 || point == 3 ? 1.0f : 0.0f, 0, 0);
            EXPECT_TRUE(drawn->getMeshBuffer(b)->getPosition(v).equals(at, 1e-6f)) << "vertex " << v;
        }
    n->remove();
}

TEST_F(TaMorphMeshTest, MeshWithoutLightWavePointsHasNoMorphMap)
{
    Held<scene::SMesh> plain(new scene::SMesh());
    Held<scene::SMeshBuffer> buffer(new scene::SMeshBuffer());
    buffer->Vertices.push_back(video::S3DVertex());
    plain->addMeshBuffer(buffer.get());
    TaLogCapture log;
    const std::string file = morphFile(cubeMorphs());
    EXPECT_EQ(taCreateMorphMapFromFile(file.data(), file.size(), plain.get(), "plain.tmorph"), nullptr);
    EXPECT_TRUE(log.contains("CTaMorphMapLoader::createMorphMap: OriginalVerticesIndices not found in mesh"));
}

TEST_F(TaMorphMeshTest, MeshSequenceTargets)
{
    // base is the object's own mesh, while first, stretched and lifted are separately read meshes
    // of the sequence, so none of them shares geometry.
    Held<CTaMesh> base = cube(), first = cube(), stretched = cube(2.0f), lifted = cube(1.0f, 2.0f);
    ASSERT_TRUE(base && first && stretched && lifted);
    // A single triangle of three points has a different shape from the cube, so it cannot be
    // paired vertex for vertex with the sequence's first mesh.
    const std::string triangle =
        chunk("FORM", "LWO2" + chunk("PNTS", f4(0) + f4(0) + f4(0) + f4(1) + f4(0) + f4(0) + f4(0) + f4(1) + f4(0), true) +
                          chunk("POLS", "FACE" + be16(3) + be16(0) + be16(1) + be16(2), true));
    std::string error;
    Held<CTaMesh> other(taReadLwoMesh(triangle.data(), triangle.size(), nullptr, "", error));
    ASSERT_TRUE(other) << error;
    // One name per sequence mesh, used only in the logged messages.
    const std::vector<std::string> names = {"c.morph1.lwo", "c.morph2.lwo", "c.morph3.lwo", "c.morph4.lwo"};

    // Three meshes give two targets: morph2 and morph3 against morph1; a mesh of another shape keeps
    // its number but moves nothing.
    TaLogCapture log;
    Held<CTaMorphMeshMorphMap> built(
        taCreateMorphMapFromSequence(base.get(), {first.get(), other.get(), lifted.get()}, names));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->targetCount(), 2u);
    EXPECT_TRUE(log.contains("Morph mesh 'c.morph2.lwo' does not match 'c.morph1.lwo' and is skipped"));
    CTaMorphMeshSceneNode* n = node(built.get());
    const int indices[] = {1, 2};
    const f32 weights[] = {1, 0.5f};
    // Target 1 (the skipped mesh) at weight 1 moves nothing, and target 2 (lifted) at 0.5 gives
    // lift 0.5 with stretch 0. The normals therefore equal the base normals.
    n->setMorph(2, indices, weights);
    expectCube(n->getMesh(), base.get(), 0, 0.5f, "skipped target and lift");
    n->remove();

    // Stretched to twice its size: every vertex moves by its own corner.
    built.reset(taCreateMorphMapFromSequence(base.get(), {first.get(), stretched.get()}, names));
    ASSERT_TRUE(built);
    n = node(built.get());
    const int one = 1;
    const f32 half = 0.5f;
    // The stretched mesh is the cube scaled by 2, so each corner's delta is the corner itself. At
    // weight 0.5 every vertex sits at corner × (1 + 0.5) = corner × 1.5.
    n->setMorph(1, &one, &half);
    scene::IMesh* drawn = n->getMesh();
    for (u32 b = 0; b < drawn->getMeshBufferCount(); ++b)
        for (u32 v = 0; v < drawn->getMeshBuffer(b)->getVertexCount(); ++v) {
            const u32 point = taMeshBufferExtra(drawn, b)->OriginalVerticesIndices[v];
            EXPECT_TRUE(drawn->getMeshBuffer(b)->getPosition(v).equals(corner(point) * 1.5f, 1e-6f)) << v;
        }
    n->remove();

    // The object's own mesh must have the first mesh's shape.
    TaLogCapture mismatch;
    // Here the triangle is the object's mesh and the cube is the sequence's first mesh, so no map
    // is built.
    EXPECT_EQ(taCreateMorphMapFromSequence(other.get(), {first.get(), lifted.get()}, names), nullptr);
    EXPECT_TRUE(mismatch.contains("Morph mesh 'c.morph1.lwo' does not match its object's mesh"));
}

// --- Through the engine ----------------------------------------------------------------------------

class TaMorphObjectTest : public TaNullEngineTest
{
protected:
    void writeCube(const std::string& name) { writeFile(name, cubeObject()); }
    CTaMorphMeshSceneNode* morphNode(int id)
    {
        // Returns null both for an ID with no object and for an object that is not a morph node.
        // The cast happens only after the type check.
        scene::ISceneNode* node = taGetObject(id);
        return node && node->getType() == scene::ESCENE_NODE_TYPE(TA_MORPH_MESH_SCENE_NODE_TYPE)
                   ? static_cast<CTaMorphMeshSceneNode*>(node)
                   : nullptr;
    }
};

TEST_F(TaMorphObjectTest, ObjectsLoadWithTheirMorphs)
{
    writeCube("cube.lwo");
    writeFile("cube.tmorph", morphFile(cubeMorphs()));
    writeCube("plain.lwo");
    // A sequence of four meshes: three targets.
    writeCube("seq.lwo");
    writeCube("seq.morph1.lwo");
    writeFile("seq.morph2.lwo", cubeObject(2.0f));
    writeFile("seq.morph3.lwo", cubeObject(1.0f, 2.0f));
    writeFile("seq.morph4.lwo", cubeObject(1.0f, 4.0f));
    // Both: the morph file wins.
    writeCube("both.lwo");
    writeFile("both.tmorph", morphFile(cubeMorphs()));
    writeCube("both.morph1.lwo");
    writeCube("both.morph2.lwo");
    // A damaged morph file, a sequence with a mesh that does not load, an .obj mesh (no LightWave
    // points) with a morph file: ordinary objects, the reason logged.
    writeCube("bad.lwo");
    // Only the four letters of the form ID: the reader must refuse it, and the object must still
    // load.
    writeFile("bad.tmorph", "FORM");
    writeCube("broken.lwo");
    writeCube("broken.morph1.lwo");
    writeFile("broken.morph2.lwo", "not a LightWave object");
    // Three vertices and one face in OBJ text. It loads through a non-LightWave loader, so its
    // buffers carry no point indices for the morph file to use.
    writeFile("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    writeFile("quad.tmorph", morphFile(cubeMorphs()));

    struct {
        const char* what;
        const char* file;
        int targets;
        const char* message;
    } cases[] = {
        {"morph file", "cube.lwo", 2, nullptr},
        {"no morphs", "plain.lwo", 0, nullptr},
        {"mesh sequence", "seq.lwo", 3, nullptr},
        {"morph file before the sequence", "both.lwo", 2, nullptr},
        {"damaged morph file", "bad.lwo", 0, "CTaMorphMapLoader: failed to open morphmap file"},
        {"sequence mesh that does not load", "broken.lwo", 0, "Failed to load morph mesh '"},
        {"mesh without LightWave points", "quad.obj", 0, "OriginalVerticesIndices not found in mesh"},
    };
    ITaSceneOps& ops = taSceneEngineOps();
    int id = 1;
    for (const auto& c : cases) {
        TaLogCapture log;
        // Objects get IDs 1 to 7 in case order, so cube.lwo is 1 and plain.lwo is 2, which the
        // calls after the loop rely on.
        ASSERT_EQ(LoadObject(c.file, id), 0) << c.what;
        // The morph count is checked through both the engine function and the scene operations
        // interface. Objects without targets must be ordinary nodes, and every object here has a
        // single frame.
        EXPECT_EQ(GetObjectMorphCount(id), c.targets) << c.what;
        EXPECT_EQ(ops.objectMorphCount(id), c.targets) << c.what;
        EXPECT_EQ(morphNode(id) != nullptr, c.targets > 0) << c.what;
        EXPECT_EQ(TotalObjectFrames(id), 1) << c.what;
        if (c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.what;
        }
        ++id;
    }

    // The weights reach the drawn mesh through the engine's functions and the scenes' operations;
    // a clone deforms on its own.
    const int indices[] = {1, 2};
    const f32 weights[] = {1, 0.5f};
    // Object 1 gets stretch 1 and lift 0.5. Clone 20 is then given just target 2 at weight 1, and
    // is expected at stretch 0 and lift 1 while the original keeps its own weights.
    ASSERT_EQ(SetObjectMorph(1, 2, indices, weights), 0);
    ASSERT_EQ(CloneObject(20, 1), 0);
    ASSERT_NE(morphNode(20), nullptr);
    ops.setObjectMorph(20, 1, indices + 1, weights);
    CTaMorphMeshSceneNode* original = morphNode(1);
    expectCubeAt(original->getMesh(), 1, 0.5f);
    expectCubeAt(morphNode(20)->getMesh(), 0, 1);
    // The expected radius is half the length of (3, 3, 2), about 2.345, for the cube at stretch 1
    // and lift 0.5.
    EXPECT_NEAR(GetObjectRadius(1), 0.5f * core::vector3df(3, 3, 2).getLength(), 1e-5f);
    // A non-morph object is left unchanged; an empty ID is an error.
    EXPECT_EQ(SetObjectMorph(2, 2, indices, weights), 0);
    EXPECT_EQ(SetObjectMorph(99, 2, indices, weights), -1);
    int code = 0;
    // rfind with position 0 tests that the error text starts with this message.
    EXPECT_EQ(std::string(taGetLastError(&code)).rfind("Object ID 99 does not exist.", 0), 0u);
    EXPECT_EQ(GetObjectMorphCount(99), 0);
}

// A skinned, animated .x mesh with a mesh sequence: the morph node skins its morphed copy as
// Irrlicht skins the same mesh, frame by frame.
TEST_F(TaMorphObjectTest, SkinnedMeshFollowsItsJoints)
{
    // A model from the system's assimp package. When it is absent, the test is skipped rather than
    // failed.
    std::ifstream source("/usr/share/assimp/models/X/anim_test.x", std::ios::binary);
    if (!source)
        GTEST_SKIP() << "the assimp test models are not installed";
    const std::string bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    // Three copies of one file: the object, the sequence's first mesh, and a reference loaded by
    // Irrlicht on its own so that it shares nothing with the object.
    for (const char* name : {"walk.x", "walk.morph1.x", "reference.x"})
        writeFile(name, bytes);
    // The second mesh of the sequence moves the mesh's first point by 1 along x.
    std::string moved = bytes;
    const size_t point = moved.find("0.951057; -5.000000; 0.309017;,");
    ASSERT_NE(point, std::string::npos);
    // Eight characters are replaced by eight, so the file keeps its length and only that
    // coordinate's x value grows by 1.
    moved.replace(point, 8, "1.951057");
    writeFile("walk.morph2.x", moved);
    ASSERT_EQ(LoadObject("walk.x", 1), 0);
    CTaMorphMeshSceneNode* node = morphNode(1);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->getMorphMap()->isSkinned());
    // Two sequence meshes, walk.morph1 and walk.morph2, give one target.
    EXPECT_EQ(GetObjectMorphCount(1), 1);
    // Irrlicht's own skinning of another copy is the reference.
    std::string error;
    scene::IAnimatedMesh* reference = taGetMesh(taEngine().sceneManager, "reference.x", error);
    ASSERT_NE(reference, nullptr) << error;
    const int frames = TotalObjectFrames(1);
    ASSERT_GT(frames, 2);
    EXPECT_EQ(frames, int(reference->getFrameCount()));
    for (int frame : {0, frames / 3, frames - 1}) {
        ASSERT_EQ(SetObjectFrame(1, f32(frame)), 0);
        scene::IMesh* drawn = node->getMesh();
        scene::IMesh* expected = reference->getMesh(frame);
        ASSERT_EQ(drawn->getMeshBufferCount(), expected->getMeshBufferCount());
        // worst tracks the largest gap between the node's vertices and the reference's, and must
        // stay below 1e-4 of the reference box's diagonal.
        f32 worst = 0, extent = expected->getBoundingBox().getExtent().getLength();
        for (u32 b = 0; b < drawn->getMeshBufferCount(); ++b) {
            auto* skinBuffer = static_cast<scene::SSkinMeshBuffer*>(expected->getMeshBuffer(b));
            for (u32 v = 0; v < skinBuffer->getVertexCount(); ++v) {
                core::vector3df at = skinBuffer->getPosition(v);
                // The reference buffer keeps its positions in local space and places them with its
                // Transformation. The node's positions are compared as they are.
                skinBuffer->Transformation.transformVect(at);
                worst = std::max(worst, at.getDistanceFrom(drawn->getMeshBuffer(b)->getPosition(v)));
            }
        }
        EXPECT_LT(worst, extent * 1e-4f) << "frame " << frame << " of " << frames;
    }
    // With the target at full weight, the moved point's vertices leave the reference shape by about
    // the delta (turned and blended by their joints) and every other vertex stays on it.
    const int target = 1;
    const f32 full = 1;
    node->setMorph(1, &target, &full);
    for (int frame : {0, frames / 2}) {
        ASSERT_EQ(SetObjectFrame(1, f32(frame)), 0);
        scene::IMesh* drawn = node->getMesh();
        scene::IMesh* expected = reference->getMesh(frame);
        int movedVertices = 0;
        for (u32 b = 0; b < drawn->getMeshBufferCount(); ++b) {
            auto* skinBuffer = static_cast<scene::SSkinMeshBuffer*>(expected->getMeshBuffer(b));
            for (u32 v = 0; v < skinBuffer->getVertexCount(); ++v) {
                core::vector3df at = skinBuffer->getPosition(v);
                skinBuffer->Transformation.transformVect(at);
                const f32 distance = at.getDistanceFrom(drawn->getMeshBuffer(b)->getPosition(v));
                // A gap between 0.5 and 1.5 is taken as a vertex of the moved point, whose delta
                // of 1 is turned by its joints. Every other vertex must stay within 1e-3 of the
                // reference.
                if (distance > 0.5f && distance < 1.5f)
                    ++movedVertices;
                else
                    EXPECT_LT(distance, 1e-3f) << "frame " << frame << " vertex " << v;
            }
        }
        EXPECT_GT(movedVertices, 0) << "frame " << frame;
    }
    // The skinned shape moves between frames.
    ASSERT_EQ(SetObjectFrame(1, 0), 0);
    // Vertex 0 of buffer 0 at frame 0 is compared with its position a third of the way through, to
    // show the skinning changes with the frame.
    const core::vector3df first = node->getMesh()->getMeshBuffer(0)->getPosition(0);
    ASSERT_EQ(SetObjectFrame(1, f32(frames / 3)), 0);
    EXPECT_FALSE(node->getMesh()->getMeshBuffer(0)->getPosition(0).equals(first));

    // A sequence that does not load leaves an ordinary animated mesh, which Irrlicht skins again.
    writeFile("limp.x", bytes);
    writeFile("limp.morph1.x", bytes);
    // The third sequence file is not a mesh, so the sequence fails and the object loads as a plain
    // animated mesh node.
    writeFile("limp.morph2.x", "not a mesh");
    ASSERT_EQ(LoadObject("limp.x", 2), 0);
    ASSERT_EQ(taGetObject(2)->getType(), scene::ESNT_ANIMATED_MESH);
    scene::IAnimatedMesh* limp = static_cast<scene::IAnimatedMeshSceneNode*>(taGetObject(2))->getMesh();
    const core::vector3df atStart = limp->getMesh(0)->getMeshBuffer(0)->getPosition(0);
    // The plain node's mesh still moves between frames and matches the reference at frame frames /
    // 3 within 1e-4.
    EXPECT_FALSE(limp->getMesh(frames / 3)->getMeshBuffer(0)->getPosition(0).equals(atStart));
    EXPECT_TRUE(limp->getMesh(frames / 3)->getMeshBuffer(0)->getPosition(0).equals(
        reference->getMesh(frames / 3)->getMeshBuffer(0)->getPosition(0), 1e-4f));
}

// A scene's Morphs tracks drive the weights frame by frame.
class TaMorphSceneTest : public TaScratchTest
{
protected:
    void SetUp() override
    {
        TaScratchTest::SetUp();
        // The scene table is registered before the engine is set up. TearDown shuts the engine
        // down before the scratch base tears down, the reverse of SetUp.
        taRegisterSceneTable();
        ASSERT_EQ(taSetup(taTestSetup(ETADRIVER_NULL)), 0);
    }
    void TearDown() override
    {
        taShutdown();
        TaScratchTest::TearDown();
    }
};

TEST_F(TaMorphSceneTest, MorphTracksSetTheWeights)
{
    writeFile("cube.lwo", cubeObject());
    writeFile("cube.tmorph", morphFile(cubeMorphs()));
    // One sample per second: stretch 0, 0.5, 1; lift 0, 0, 1.
    writeFile("morph.tscn", "{ Scene\n  { SceneInfo\n    frameStart I4 0\n    frameEnd I4 2\n    frameStep I4 1\n"
                            "    framesPerSecond FP 1\n  }\n"
                            "  { Cameras\n    { Camera\n      position FP 0 0 -5\n    }\n  }\n"
                            "  { Objects\n    { Cube\n      name STR Cube\n      xfilename STR cube.lwo\n"
                            "      { Morphs\n        { stretch\n          value FP_C DAT 3 0 0.5 1\n        }\n"
                            "        { lift\n          value FP_C DAT 3 0 0 1\n        }\n      }\n    }\n  }\n}\n");
    // The cube's morph file is found beside cube.lwo, so object 1 loads as a morph node with the
    // two targets that the Morphs tracks name.
    ASSERT_EQ(LoadScene("morph.tscn", 0, 1, 1, 1, 1, 1, 1, 1, false, "morph"), 0);
    ASSERT_EQ(GetObjectMorphCount(1), 2);
    scene::ISceneNode* node = taGetObject(1);
    ASSERT_EQ(node->getType(), scene::ESCENE_NODE_TYPE(TA_MORPH_MESH_SCENE_NODE_TYPE));
    // The scene manager hands out the morph map of a file, and none for a file without morphs.
    CTaSceneManager* scenes = taGetManager()->getSceneManager();
    ASSERT_NE(scenes, nullptr);
    // The test takes the returned map into Held. plain.lwo has neither a morph file nor a
    // sequence, so no map is returned for it.
    Held<CTaMorphMeshMorphMap> fileMap(scenes->getMorphMap("cube.lwo"));
    ASSERT_TRUE(fileMap);
    EXPECT_EQ(fileMap->targetCount(), 2u);
    writeFile("plain.lwo", cubeObject());
    EXPECT_EQ(scenes->getMorphMap("plain.lwo"), nullptr);
    auto* morph = static_cast<CTaMorphMeshSceneNode*>(node);
    const struct {
        int timeMs;
        f32 stretch, lift;
    } frames[] = {{0, 0, 0}, {1000, 0.5f, 0}, {2000, 1, 1}, {500, 0.25f, 0}};
    for (const auto& f : frames) {
        ASSERT_EQ(AnimateScene(0, f.timeMs), 0);
        expectCubeAt(morph->getMesh(), f.stretch, f.lift, "at " + std::to_string(f.timeMs) + " ms");
    }
    // The same time again leaves the geometry as it is.
    const u32 updates = morph->updateCount();
    ASSERT_EQ(AnimateScene(0, 500), 0);
    // getMesh would apply a pending change. The unchanged count shows that animating at the same
    // time set nothing new.
    morph->getMesh();
    EXPECT_EQ(morph->updateCount(), updates);
}

// The script API reaches the same functions.
class TaMorphScriptTest : public TaScratchTest
{
protected:
    TaScriptDriver m_driver{ETADRIVER_NULL};
};

TEST_F(TaMorphScriptTest, ScriptsSetAndCountMorphs)
{
    writeFile("cube.lwo", cubeObject());
    writeFile("cube.tmorph", morphFile(cubeMorphs()));
    writeFile("plain.lwo", cubeObject());
    std::string error;
    // Both targets at 1 give the radius 0.5 × sqrt(29), and the call on plain object 2 changes
    // nothing. The request {7} replaces the earlier one and names no target, so the cube returns
    // to rest with radius sqrt(3).
    const char* script = "ta.Setup() ta.LoadObject('cube.lwo', 1) ta.LoadObject('plain.lwo', 2)"
                         " assert(ta.GetObjectMorphCount(1) == 2) assert(ta.GetObjectMorphCount(2) == 0)"
                         " ta.SetObjectMorph(1, {1, 2}, {1, 1}) ta.SetObjectMorph(2, {1}, {1})"
                         " local r = ta.GetObjectRadius(1) assert(math.abs(r - 0.5 * math.sqrt(29)) < 1e-4, r)"
                         " ta.SetObjectMorph(1, {7}, {1}) r = ta.GetObjectRadius(1)"
                         " assert(math.abs(r - math.sqrt(3)) < 1e-4, r)";
    // error carries the script's failure text into the test message.
    EXPECT_EQ(taRunScriptText(script, &error), 0) << error;
}

} // namespace
