// tarvtool import: the test scene (tests/data/import/scene.gltf, made by make-scene.py there) turned
// into the engine's files and read back by the engine's own readers; rotations through the scene
// animation's conversion; what does not map; failures that leave nothing behind; and every glTF and
// COLLADA model of Debian's assimp-testmodels imported and loaded, or refused with a message.
#include "TaTestSupport.h"

#include "nodes/TaMorphReader.h"
#include "scene/tf/TF.h"
#include "tools/tarvtool/SceneImport.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using irr::core::matrix4;
using irr::core::vector3df;

const std::string kScene = std::string(TARV_TEST_DATA_DIR) + "/import/scene.gltf";

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SceneImportTest : public TaScratchTest
{
protected:
    TF_Document* document(const std::string& path)
    {
        const std::string bytes = readFile(path);
        return TF_LoadMemory(bytes.data(), bytes.size());
    }
    // Where an object, light or camera of the document is (its `position` key) at a sample.
    static vector3df positionAt(const TF_Node* entry, float sample)
    {
        const TF_Float3 p = TF_FP3_Lerp(TF_FindChild(entry, "position"), sample);
        return {p.x, p.y, p.z};
    }
    static const TF_Node* childNamed(const TF_Node* section, const char* name)
    {
        for (uint32_t i = 0; section && i < section->type; ++i) {
            const TF_Node* name_ = TF_FindChild(section->children[i], "name");
            if (name_ && std::string(static_cast<const char*>(name_->data)) == name)
                return section->children[i];
        }
        return nullptr;
    }
};

TEST_F(SceneImportTest, HeadingPitchBankComeBackAsTheSameRotation)
{
    // Rotations of every kind, the awkward ones (straight up and down, half turns) among them; each
    // is written as a document's rotation, read back through the scene animation's conversion and
    // set on a matrix as scene nodes do.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
    std::vector<vector3df> rotations = {{0, 0, 0}, {0, 90, 0}, {0, 180, 0}, {90, 0, 0}, {-90, 0, 0}, {0, 0, 90},
                                        {30, 45, 60}, {89.9f, 10, 0}, {0, -179.5f, 0}, {180, 0, 180}};
    for (int k = 0; k < 40; ++k)
        rotations.push_back(vector3df(angle(random), angle(random), angle(random)) * irr::core::RADTODEG);
    for (const vector3df& degrees : rotations) {
        matrix4 want;
        want.setRotationDegrees(degrees);
        float m[9], hpb[3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r * 3 + c] = want[c * 4 + r];
        taImportHeadingPitchBank(m, hpb);
        char text[160];
        snprintf(text, sizeof(text), "rotation FP %.9g %.9g %.9g\n", hpb[0], hpb[1], hpb[2]);
        TF_Document* doc = TF_LoadMemory(text, strlen(text));
        ASSERT_NE(doc, nullptr);
        const TF_Float3 xyz = TF_FP3_Slerp_HPB_To_XYZ(TF_FindChild(TF_GetRoot(doc), "rotation"), 0);
        TF_Free(doc);
        matrix4 got;
        got.setRotationRadians(vector3df(xyz.x, xyz.y, xyz.z));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], want[i], 2e-4f) << "rotation " << degrees.X << " " << degrees.Y << " " << degrees.Z;
    }
}

TEST_F(SceneImportTest, TheTestSceneBecomesTheEnginesFiles)
{
    STaImportResult result;
    std::string error;
    ASSERT_TRUE(taImportScene(kScene, m_dir + "/out", STaImportOptions(), result, error)) << error;
    EXPECT_EQ(result.document, "scene.tscn");
    EXPECT_EQ(result.files, (std::vector<std::string>{"Images/bumps.png", "Images/crate.png", "Objects/BoxMesh.lwo",
                                                       "Objects/FlagMesh.lwo", "Objects/FlagMesh.tmorph",
                                                       "Objects/FloorMesh.lwo", "scene.tscn"}));
    EXPECT_EQ(result.objects, 3);
    EXPECT_EQ(result.cameras, 1);
    EXPECT_EQ(result.lights, 2);
    EXPECT_EQ(result.morphTargets, 1);
    EXPECT_EQ(result.frameEnd, 60); // 2 s at 30 frames a second
    EXPECT_TRUE(result.notes.empty()) << result.notes.front();
    EXPECT_EQ(readFile("out/Images/crate.png"), slurp(std::string(TARV_TEST_DATA_DIR) + "/import/Images/crate.png"));

    TF_Document* doc = document("out/scene.tscn");
    ASSERT_NE(doc, nullptr);
    const TF_Node* scene = TF_FindChild(TF_GetRoot(doc), "Scene");
    const TF_Node* info = TF_FindChild(scene, "SceneInfo");
    EXPECT_EQ(*static_cast<int*>(TF_FindChild(info, "frameEnd")->data), 60);
    EXPECT_EQ(TF_FP_Get(TF_FindChild(info, "framesPerSecond"), 0), 30.0f);

    // The box turns with its parent: 90 degrees about y in 2 s, from (2, 0.5, 0); z mirrored.
    const TF_Node* objects = TF_FindChild(scene, "Objects");
    const TF_Node* box = childNamed(objects, "Box");
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(static_cast<const char*>(TF_FindChild(box, "xfilename")->data), "Objects/BoxMesh.lwo");
    for (int frame : {0, 15, 30, 60}) {
        const float turn = float(M_PI) / 2 * frame / 60.0f;
        const vector3df p = positionAt(box, float(frame));
        EXPECT_NEAR(p.X, 2 * std::cos(turn), 1e-4f) << frame;
        EXPECT_NEAR(p.Y, 0.5f, 1e-4f) << frame;
        EXPECT_NEAR(p.Z, 2 * std::sin(turn), 1e-4f) << frame;
        // Its heading follows (a turn to the left in glTF is one to the left seen from above here).
        const TF_Float3 xyz = TF_FP3_Slerp_HPB_To_XYZ(TF_FindChild(box, "rotation"), float(frame));
        matrix4 m;
        m.setRotationRadians(vector3df(xyz.x, xyz.y, xyz.z));
        vector3df axis(1, 0, 0);
        m.rotateVect(axis);
        EXPECT_NEAR(axis.X, std::cos(turn), 1e-3f) << frame;
        EXPECT_NEAR(axis.Z, std::sin(turn), 1e-3f) << frame;
    }
    // The flag's morph weight: a step to 1 at 1 s.
    const TF_Node* flag = childNamed(objects, "Flag");
    ASSERT_NE(flag, nullptr);
    const TF_Node* weight = TF_FindChild(TF_FindChild(TF_FindChild(flag, "Morphs"), "Target1"), "value");
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(TF_FP_Get(weight, 0), 0.0f);
    EXPECT_EQ(TF_FP_Get(weight, 29), 0.0f);
    EXPECT_EQ(TF_FP_Get(weight, 30), 1.0f);
    EXPECT_EQ(TF_FP_Get(weight, 60), 1.0f);

    // The camera: a vertical field of 40 degrees at 4:3, moving 1 m along x.
    const TF_Node* camera = TF_FindChild(TF_FindChild(scene, "Cameras"), "Camera");
    EXPECT_NEAR(TF_FP_Get(TF_FindChild(camera, "zoomFactor"), 0), 1.0f / std::tan(float(M_PI) / 9), 1e-4f);
    EXPECT_EQ(static_cast<int*>(TF_FindChild(camera, "resolution")->data)[0], 640);
    EXPECT_NEAR(positionAt(camera, 0).X, 0.0f, 1e-5f);
    EXPECT_NEAR(positionAt(camera, 30).X, 0.5f, 1e-5f);
    EXPECT_NEAR(positionAt(camera, 60).Z, -8.0f, 1e-5f);

    // The lights: a point light with its range, a spot light with its cone and edge.
    const TF_Node* lights = TF_FindChild(scene, "Lights");
    const TF_Node* lamp = TF_FindChild(lights, "Lamp");
    const TF_Node* spot = TF_FindChild(lights, "Spot");
    ASSERT_TRUE(lamp && spot);
    EXPECT_EQ(*static_cast<int*>(TF_FindChild(lamp, "type")->data), 1);
    EXPECT_EQ(*static_cast<int*>(TF_FindChild(lamp, "falloff")->data), 1);
    EXPECT_EQ(TF_FP_Get(TF_FindChild(lamp, "range"), 0), 12.0f);
    EXPECT_EQ(*static_cast<int*>(TF_FindChild(spot, "type")->data), 2);
    const TF_Float2 cone = TF_FP2_Get(TF_FindChild(spot, "coneAngles"), 0);
    EXPECT_NEAR(cone.x, 0.35f, 1e-6f);
    EXPECT_NEAR(cone.y, 0.15f, 1e-6f);
    EXPECT_NEAR(positionAt(spot, 0).Z, 4.0f, 1e-5f);
    TF_Free(doc);

    // The morph file, read by the engine's reader: the top corners of the flag move 1 m up.
    const std::string morph = readFile("out/Objects/FlagMesh.tmorph");
    CTaLWTMorphReader reader;
    ASSERT_TRUE(reader.open(morph.data(), morph.size(), error)) << error;
    ASSERT_EQ(reader.morphCount(), 1u);
    STaMorphTarget target;
    ASSERT_TRUE(reader.readNext(target, error)) << error;
    EXPECT_STREQ(target.name, "Raise");
    EXPECT_EQ(target.points, (std::vector<irr::u32>{2, 3}));
    for (const vector3df& d : target.positionDeltas)
        EXPECT_EQ(d, vector3df(0, 1, 0));

    // The engine loads the whole scene: meshes, morphs, surfaces and pictures.
    EXPECT_EQ(taTestRun(std::string(TARV_TOOL) + " scene out/scene.tscn > scene.txt 2>&1"), 0) << readFile("scene.txt");
}

TEST_F(SceneImportTest, ImportingTwiceGivesTheSameFilesInEitherForm)
{
    for (bool binary : {false, true}) {
        STaImportOptions options;
        options.binary = binary;
        STaImportResult first, second;
        std::string error;
        ASSERT_TRUE(taImportScene(kScene, m_dir + "/a", options, first, error)) << error;
        ASSERT_TRUE(taImportScene(kScene, m_dir + "/b", options, second, error)) << error;
        ASSERT_EQ(first.files, second.files);
        for (const std::string& file : first.files)
            EXPECT_EQ(readFile("a/" + file), readFile("b/" + file)) << file;
        TF_Document* doc = document("a/scene.tscn");
        ASSERT_NE(doc, nullptr) << binary;
        EXPECT_EQ(doc->form, binary ? 0 : 1);
        TF_Free(doc);
    }
    // Another rate samples every track at it.
    STaImportOptions options;
    options.framesPerSecond = 24;
    STaImportResult result;
    std::string error;
    ASSERT_TRUE(taImportScene(kScene, m_dir + "/c", options, result, error)) << error;
    EXPECT_EQ(result.frameEnd, 48);
}

TEST_F(SceneImportTest, CubicSplineKeysFollowTheirTangents)
{
    // The ball leaves x = 0 at 3 m/s and arrives at x = 1 at rest, in 1 s: a Hermite curve, which
    // a straight line through the two keys would miss by up to 0.375 m.
    STaImportResult result;
    std::string error;
    ASSERT_TRUE(taImportScene(std::string(TARV_TEST_DATA_DIR) + "/import/cubic.gltf", m_dir + "/out", STaImportOptions(),
                              result, error)) << error;
    EXPECT_TRUE(result.notes.empty()) << result.notes.front();
    TF_Document* doc = document("out/cubic.tscn");
    ASSERT_NE(doc, nullptr);
    const TF_Node* ball = childNamed(TF_FindChild(TF_FindChild(TF_GetRoot(doc), "Scene"), "Objects"), "Ball");
    ASSERT_NE(ball, nullptr);
    for (int frame = 0; frame <= 30; frame += 5) {
        const float s = frame / 30.0f;
        const float x = (s * s * s - 2 * s * s + s) * 3 + (-2 * s * s * s + 3 * s * s);
        EXPECT_NEAR(positionAt(ball, float(frame)).X, x, 1e-4f) << frame;
    }
    TF_Free(doc);
}

TEST_F(SceneImportTest, WhatDoesNotMapIsNamed)
{
    // The test scene with a skin, a texture transform, an unknown extension and a cut-out material.
    std::string gltf = slurp(kScene);
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = gltf.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        gltf.replace(at, from.size(), to);
    };
    replace("\"extensionsUsed\": [", "\"extensionsUsed\": [\n  \"KHR_materials_clearcoat\",\n  \"KHR_texture_transform\",");
    replace("\"baseColorTexture\": {", "\"baseColorTexture\": {\"extensions\": {\"KHR_texture_transform\": {\"scale\": [2, 2]}}, ");
    replace("\"name\": \"Cloth\",", "\"name\": \"Cloth\", \"alphaMode\": \"MASK\", \"extensions\": {\"KHR_materials_clearcoat\": {}},");
    writeFile("in/scene.gltf", gltf);
    taTestRun("cp -r '" + std::string(TARV_TEST_DATA_DIR) + "/import/Images' in/");
    STaImportResult result;
    std::string error;
    ASSERT_TRUE(taImportScene(m_dir + "/in/scene.gltf", m_dir + "/out", STaImportOptions(), result, error)) << error;
    const std::vector<std::string> want = {
        "extension KHR_materials_clearcoat is not imported (used by material 'Cloth')",
        "material 'Crate': texture transform of a map is not imported",
        "material 'Cloth': alpha mode MASK (cut-out) is drawn opaque",
    };
    for (const std::string& note : want)
        EXPECT_NE(std::find(result.notes.begin(), result.notes.end(), note), result.notes.end()) << note;
    EXPECT_EQ(result.notes.size(), want.size());

    // A missing picture: the map is left out and the rest imports.
    taTestRun("rm in/Images/bumps.png");
    ASSERT_TRUE(taImportScene(m_dir + "/in/scene.gltf", m_dir + "/out2", STaImportOptions(), result, error)) << error;
    EXPECT_NE(std::find(result.notes.begin(), result.notes.end(),
                        "material 'Floor': picture 'Images/bumps.png' cannot be read: the map is left out"),
              result.notes.end());
}

TEST_F(SceneImportTest, AFailedImportWritesNothing)
{
    struct {
        const char* name;
        std::string content; // written as in/scene.gltf; empty: no file at all
        const char* error;   // the start of the message
    } cases[] = {
        {"missing", "", "cannot read '"},
        {"truncated", "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [", "cannot read '"},
        {"nothing to show", "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [0]}], "
                            "\"nodes\": [{\"name\": \"Empty\"}]}",
         "the file holds no mesh, camera or light"},
    };
    for (const auto& c : cases) {
        taTestRun("rm -rf in out");
        if (!c.content.empty())
            writeFile("in/scene.gltf", c.content);
        STaImportResult result;
        std::string error;
        EXPECT_FALSE(taImportScene(m_dir + "/in/scene.gltf", m_dir + "/out", STaImportOptions(), result, error)) << c.name;
        EXPECT_EQ(error.find(c.error), 0u) << c.name << ": " << error;
        EXPECT_FALSE(exists("out")) << c.name;
    }
    // An output folder that cannot be made: nothing written, the old files kept.
    writeFile("blocked", "a file where the folder should be");
    STaImportResult result;
    std::string error;
    EXPECT_FALSE(taImportScene(kScene, m_dir + "/blocked", STaImportOptions(), result, error));
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
    EXPECT_EQ(readFile("blocked"), "a file where the folder should be");
    // A document in the way of one file: the others are not left behind either.
    ASSERT_EQ(taTestRun("mkdir -p out2/Objects/BoxMesh.lwo"), 0);
    EXPECT_FALSE(taImportScene(kScene, m_dir + "/out2", STaImportOptions(), result, error));
    EXPECT_EQ(taTestRun("test -z \"$(find out2 -type f)\""), 0) << "files were left in out2";

    // The command line: usage, and the message of a failure.
    EXPECT_EQ(taTestRun(std::string(TARV_TOOL) + " import only-one 2> err.txt"), 2);
    EXPECT_EQ(taTestRun(std::string(TARV_TOOL) + " import -fps 0 a b 2> err.txt"), 2);
    EXPECT_EQ(taTestRun(std::string(TARV_TOOL) + " import nothing.gltf out3 2> err.txt"), 1);
    EXPECT_EQ(readFile("err.txt").find("tarvtool import: cannot read 'nothing.gltf'"), 0u) << readFile("err.txt");
}

// Every glTF and COLLADA file of assimp-testmodels through the command line, each import and load
// with a time limit: it imports and the engine loads the scene, or the import is refused with a
// message; nothing crashes or hangs.
TEST_F(SceneImportTest, EveryTestModelImportsAndLoadsOrIsRefused)
{
    std::vector<std::string> files;
    FILE* list = popen("find /usr/share/assimp/models -type f \\( -iname '*.gltf' -o -iname '*.glb' -o -iname '*.dae' \\) "
                       "| sort", "r");
    ASSERT_NE(list, nullptr);
    char line[4096];
    while (fgets(line, sizeof(line), list)) {
        std::string path = line;
        path.erase(path.find_last_not_of("\r\n") + 1);
        files.push_back(path);
    }
    pclose(list);
    ASSERT_GE(files.size(), 70u) << "assimp-testmodels is not installed";
    std::map<std::string, int> tally;
    int k = 0;
    for (const std::string& file : files) {
        const std::string out = "sweep/" + std::to_string(++k);
        const int imported = taTestRun("timeout 120 " + std::string(TARV_TOOL) + " import '" + file + "' " + out +
                                       " > import.txt 2> notes.txt");
        ASSERT_TRUE(imported == 0 || imported == 1) << file << " crashed or hung the import: status " << imported;
        if (imported != 0) {
            const std::string message = readFile("notes.txt");
            EXPECT_EQ(message.find("tarvtool import: "), 0u) << file << ": " << message;
            EXPECT_GT(message.size(), 20u) << file;
            EXPECT_FALSE(exists(out)) << file;
            ++tally["refused"];
            printf("  refused %s: %s", file.c_str(), message.c_str());
            continue;
        }
        const int loaded = taTestRun("cd " + out + " && timeout 120 " + std::string(TARV_TOOL) +
                                     " scene *.tscn > ../../scene.txt 2>&1");
        ASSERT_TRUE(loaded == 0 || loaded == 1) << file << " crashed or hung the load: status " << loaded;
        ++tally[loaded == 0 ? "imported and loaded" : "imported, loaded with files missing or failing"];
        if (loaded != 0)
            printf("  loaded with complaints %s:\n%s", file.c_str(), readFile("scene.txt").c_str());
    }
    printf("import sweep: %zu files", files.size());
    for (const auto& entry : tally)
        printf(", %d %s", entry.second, entry.first.c_str());
    printf("\n");
    EXPECT_GT(tally["imported and loaded"], int(files.size()) / 2);
}

} // namespace
