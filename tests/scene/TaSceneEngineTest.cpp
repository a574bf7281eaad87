// Scenes on the engine itself (null driver): the scene functions of the script API with the load
// progress callback, and a live update that moves an object and changes a surface colour in place.
#include "TaTestSupport.h"

#include "core/TaIdTable.h"
#include "engine/TaEngine.h"
#include "nodes/TaLightSceneNodeExt.h"
#include "nodes/TaSceneNodeExt.h"
#include "nodes/TaSurface.h"
#include "scene/TaFxEmitters.h"
#include "scene/TaObjects.h"
#include "scene/TaSceneManager.h"
#include "scene/TaSceneOps.h"
#include "scene/TaScenes.h"
#include "script/TaScriptHost.h"

#include <string>

namespace {

// One textured quad: four vertices, four texture coordinates and a single face drawn with material
// Paint, which is looked up in quad.mtl. Object B names the same file as QUAD.OBJ in upper case.
const char* const kQuad = "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                          "usemtl Paint\nf 1/1 2/2 3/3 4/4\n";
// Paint starts white. The scene's own Paint surface then sets the BaseColor that the live-update
// test reads back.
const char* const kMaterial = "newmtl Paint\nKd 1 1 1\n";

// A scene of three objects over one mesh (the second and third share it) and one light, with the
// first object's position and the surface's base colour given.
std::string scene(const char* position, const char* colour)
{
    // The position text goes in verbatim after "position ", so callers pass its type tag too ("FP
    // 0 0 0"). The colour goes in after "value FP ", so callers pass only the three numbers.
    // Frames 0 to 50 at 25 fps give an animation end of 50 / 25 = 2 s, which the script test
    // expects as 2000 ms. B has a position but no scale, and C has neither.
    return std::string("{ Scene\n  { SceneInfo\n    frameStart I4 0\n    frameEnd I4 50\n    frameStep I4 1\n"
                       "    framesPerSecond FP 25\n  }\n"
                       "  { Cameras\n    { Camera\n      position FP 0 1 -5\n    }\n  }\n"
                       "  { Lights\n    { Lamp\n      type I4 1\n      rawColor FP 1 1 1\n      intensity FP 1\n"
                       "    }\n  }\n"
                       "  { Objects\n"
                       "    { A\n      name STR A\n      xfilename STR quad.obj\n      filename STR quad.lwo\n"
                       "      position ") +
           position +
           "\n      scale FP 1 1 1\n    }\n"
           "    { B\n      name STR B\n      xfilename STR QUAD.OBJ\n      filename STR quad.lwo\n"
           "      position FP 2 0 0\n    }\n"
           "    { C\n      name STR C\n      xfilename STR quad.obj\n      filename STR quad.lwo\n    }\n  }\n"
           "  { SceneObjects\n    { Quad\n      filename STR quad.lwo\n      { Surfaces\n        { Paint\n"
           "          name STR Paint\n          { Parameters\n            { BaseColor\n              value FP " +
           colour + "\n            }\n          }\n        }\n      }\n    }\n  }\n}\n";
}

class TaSceneEngineTest : public TaScratchTest
{
protected:
    // Every test starts with the mesh, its material and a scene with A at the origin and a red (1
    // 0 0) base colour.
    void SetUp() override
    {
        // The base set-up runs first, because the file writes below go through it.
        TaScratchTest::SetUp();
        writeFile("quad.obj", kQuad);
        writeFile("quad.mtl", kMaterial);
        // These are the values the live-update test checks before it rewrites the file.
        writeFile("scene.tscn", scene("FP 0 0 0", "1 0 0"));
        taRegisterSceneTable();
    }
};

class TaSceneScriptTest : public TaSceneEngineTest
{
protected:
    // Held as a member so that it lasts for the whole test, keeping every run() on the null
    // driver.
    TaScriptDriver m_driver{ETADRIVER_NULL};
    // Gives back "" when the snippet ran and the host's error text otherwise. A status of 0 means
    // success.
    std::string run(const std::string& code)
    {
        std::string error;
        return taRunScriptText(code.c_str(), &error) == 0 ? "" : error;
    }
};

TEST_F(TaSceneScriptTest, SceneFamilyWithProgress)
{
    // The callback raises an error on every call, but the load still finishes, so errors inside
    // the callback do not stop loading. The bases put objects A, B and C at IDs 10, 11 and 12 and
    // the lamp at 20. Objects load hidden until ShowScene, and PrepareSceneRender hides object 10
    // again. Loading again into scene 3 with the callback cleared adds no entries, so seen stays
    // at four. Deleting a missing scene, or one already deleted, raises nothing.
    EXPECT_EQ(run("ta.Setup()\n"
                  "local seen = {}\n"
                  "ta.SetLoadSceneCallback(function(p) seen[#seen + 1] = p error('ignored') end)\n"
                  "ta.LoadScene('scene.tscn', 3, 10, 20, 30, 40, 50, 60, 70, false, 'here')\n"
                  "assert(table.concat(seen, ',') == '0,0,33,66', table.concat(seen, ','))\n"
                  "assert(ta.SceneExist(3) and not ta.SceneExist(4))\n"
                  "assert(ta.SceneTotalObjects(3) == 3 and ta.SceneTotalLights(3) == 1)\n"
                  "assert(ta.SceneTotalCubeMaps(3) == 0 and ta.SceneTotalEffects(3) == 0)\n"
                  "assert(ta.SceneTotalObjects(4) == -1)\n"
                  "assert(ta.SceneAnimTimeEnd(3) == 2000 and ta.SceneFps(3) == 25 and ta.SceneFrameStart(3) == 0)\n"
                  "assert(ta.ObjectExist(10) and ta.ObjectExist(12) and ta.LightExist(20))\n"
                  "assert(not ta.ObjectVisible(10))\n"
                  "ta.ShowScene(3) assert(ta.ObjectVisible(10) and ta.ObjectVisible(12))\n"
                  "ta.AnimateScene(3, 500) ta.AnimateSceneObject(3, 11, 500) ta.AnimateSceneProcessing(3, 0)\n"
                  "ta.PrepareSceneRender(3) assert(not ta.ObjectVisible(10))\n"
                  "ta.SetLoadSceneCallback(nil)\n"
                  "ta.LoadScene('scene.tscn', 3, 10, 20, 30, 40, 50, 60, 70, true, 'here')\n"
                  "assert(#seen == 4)\n"
                  "ta.DeleteScene(3) assert(not ta.SceneExist(3) and not ta.ObjectExist(10) and not ta.LightExist(20))\n"
                  "ta.DeleteScene(3) ta.DeleteScene(99)\n"),
              "");
    // Each snippet is paired with a fragment of the error it must raise. The first two fragments
    // stop before the closing parenthesis because the message goes on after them.
    struct {
        const char* code;
        const char* error;
    } failures[] = {
        {"ta.LoadScene('scene.tscn', 60, 0, 0, 0, 0, 0, 0, 0, false, 's')",
         "bad argument #1 to 'LoadScene' (Failed to load scene 'scene.tscn'\nInvalid Scene ID 60)"},
        {"ta.LoadScene('none.tscn', 1, 0, 0, 0, 0, 0, 0, 0, false, 's')",
         "bad argument #1 to 'LoadScene' (Failed to load scene 'none.tscn'\nFailed to load scene file 'none.tscn'"},
        {"ta.AnimateScene(5, 0)", "bad argument #2 to 'AnimateScene' (Invalid Scene ID 5)"},
        {"ta.LoadScene('scene.tscn', 1, 0, 0, 0, 0, 0, 0, 0, false, 's') ta.AnimateSceneObject(1, 7, 0)",
         "bad argument #3 to 'AnimateSceneObject' (Invalid Object ID 7)"},
    };
    // Each snippet gets its own Setup, and find() matches the fragment anywhere, so the chunk
    // position Lua puts in front of the message does not matter.
    for (const auto& f : failures) {
        const std::string error = run(std::string("ta.Setup() ") + f.code);
        EXPECT_NE(error.find(f.error), std::string::npos) << f.code << "\n" << error;
    }
}

TEST_F(TaSceneEngineTest, LiveUpdateMovesAndRecoloursInPlace)
{
    // The scratch directory is the base path, so the bare file names below resolve there.
    ASSERT_EQ(taSetup(taTestSetup(ETADRIVER_NULL, m_dir + "/")), 0);
    // With object base 1, A becomes object 1 and B object 2, and the scene itself gets ID 0.
    ASSERT_EQ(LoadScene("scene.tscn", 0, 1, 1, 1, 1, 1, 1, 1, false, "live"), 0);
    ShowScene(0);
    // Animating at 0 ms applies the keys, so the position below comes from the file.
    ASSERT_EQ(AnimateScene(0, 0), 0);
    irr::scene::ISceneNode* first = taGetObject(1);
    irr::scene::ISceneNode* second = taGetObject(2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getPosition(), irr::core::vector3df(0, 0, 0));
    // An object without a scale key keeps its size.
    EXPECT_EQ(second->getScale(), irr::core::vector3df(1, 1, 1));
    // Reads the base colour of surface 0. If that surface is not a CTaSurfaceLightwave, it gives
    // (-1, -1, -1), so a wrong surface type fails the comparison instead of being dereferenced.
    auto colour = [](irr::scene::ISceneNode* node) {
        auto* surface = dynamic_cast<CTaSurfaceLightwave*>(taGetSceneNodeExt(node)->getSurface(0));
        return surface ? irr::core::vector3df(surface->getVector(ETASC_BASECOLOR)[0],
                                              surface->getVector(ETASC_BASECOLOR)[1],
                                              surface->getVector(ETASC_BASECOLOR)[2])
                       : irr::core::vector3df(-1, -1, -1);
    };
    EXPECT_EQ(colour(first), irr::core::vector3df(1, 0, 0));

    // The rewrite moves A to (3, 4, 5) and turns Paint to (0, 0.5, 1). Nothing is reloaded by
    // hand.
    writeFile("scene.tscn", scene("FP 3 4 5", "0 0.5 1"));
    ASSERT_EQ(taUpdateScene("scene.tscn", 0), 0);
    // The same nodes under the same IDs, still shown.
    EXPECT_EQ(taGetObject(1), first);
    EXPECT_EQ(taGetObject(2), second);
    EXPECT_TRUE(ObjectVisible(1));
    EXPECT_EQ(colour(first), irr::core::vector3df(0, 0.5f, 1));
    // B, which names the mesh in upper case, takes the new surface colour as well.
    EXPECT_EQ(colour(second), irr::core::vector3df(0, 0.5f, 1));
    // The new position is only checked after another animation step at 0 ms has applied the
    // updated key.
    ASSERT_EQ(AnimateScene(0, 0), 0);
    EXPECT_EQ(first->getPosition(), irr::core::vector3df(3, 4, 5));

    // A file that is not a scene leaves the scene as it was.
    writeFile("scene.tscn", "not a scene\n");
    // A failed update returns -1 and leaves the node under ID 1 untouched.
    EXPECT_EQ(taUpdateScene("scene.tscn", 0), -1);
    EXPECT_EQ(taGetObject(1), first);
    // Scene 1 was never loaded, so updating it fails too.
    EXPECT_EQ(taUpdateScene("scene.tscn", 1), -1);
    DeleteScene(0);
    taShutdown();
}

TEST_F(TaSceneEngineTest, LightRecordsAndSkippedKindsFromTheDocument)
{
    std::string shaders;
    // There are 21 post-process entries, P0 to P20, and each names post.hlsl, which is not in the
    // scratch directory.
    for (int i = 0; i < 21; ++i)
        shaders += "    { P" + std::to_string(i) + "\n      { Effect\n        filename STR post.hlsl\n      }\n    }\n";
    writeFile("lights.tscn",
              "{ Scene\n  { Cameras\n    { Camera\n    }\n  }\n  { Lights\n    { Lamp\n      type I4 2\n"
              "      coneAngles FP 0.5 0.1\n      rawColor FP 1 0.5 0.25\n      intensity FP 2\n"
              "      shadowType I4 2\n      shadowColor FP 0.2 0.4 0.6\n      shadMapSize I4 1024\n"
              "      shadMapFuzz FP 1.5\n      flags I4 32\n      projImage STR nothere.png\n"
              "      { Volumetric\n        flags I4 0 7 0 0 1\n        color FP 0 1 0\n      }\n    }\n  }\n"
              "  { FxEmitters\n    { Sparks\n      type I4 0\n      { HyperVoxel\n        clipFilename STR spark.png\n"
              "      }\n    }\n  }\n  { TarvPostProcs\n" +
                  shaders +
                  "  }\n  { TarvRenderCommands\n    { Commands\n      { Clear\n        cmd STR Clear\n      }\n"
                  "    }\n  }\n}\n");
    ASSERT_EQ(taSetup(taTestSetup(ETADRIVER_NULL, m_dir + "/")), 0);
    {
        // Drives a scene table directly with the engine operations, so the chosen bases and the
        // slot's messages can be inspected.
        CTaSceneTable table(taSceneEngineOps());
        STaSceneBases bases;
        bases.light = 5;
        bases.emitter = 7;
        bases.cameraShader = 9;
        // The load succeeds even though the projection image, the spark picture and every shader
        // fail. Those failures become messages in slot 0.
        ASSERT_EQ(table.load("lights.tscn", 0, bases, false, "l", false), 0);
        CTaLightSceneNodeExt* ext = taGetLightSceneNodeExt(static_cast<irr::scene::ISceneNode*>(
            idGet(taEngine().lights.get(), 5)));
        ASSERT_NE(ext, nullptr);
        const STaLightParams& p = ext->params();
        EXPECT_EQ(p.intensity, 2.0f);
        EXPECT_EQ(p.rawColour[1], 0.5f);
        EXPECT_EQ(p.shadowMapSize, 1024);
        EXPECT_EQ(p.shadowMapFuzz, 1.5f);
        EXPECT_NEAR(p.shadowColour[2], 0.6f, 0.01f);
        EXPECT_TRUE(p.volumetric);
        EXPECT_TRUE(p.volumetricColourOn);
        EXPECT_EQ(p.volumetricColour[1], 1.0f);
        // The second value of the Volumetric flags, 7, becomes the mode.
        EXPECT_EQ(p.volumetricMode, 7);
        EXPECT_EQ(p.projectionImage, nullptr);
        // The light itself: a spot of 2 x colour (clamped), casting shadows.
        auto* light = static_cast<irr::scene::ILightSceneNode*>(idGet(taEngine().lights.get(), 5));
        EXPECT_EQ(light->getLightType(), irr::video::ELT_SPOT);
        EXPECT_TRUE(light->getCastShadow());
        // The cone angle 0.5 in the file ends up as 0.5 × 180 / π ≈ 28.6479 degrees of outer cone.
        EXPECT_NEAR(light->getLightData().OuterCone, 28.647888f, 1e-3f);

        // A reference into slot 0, read only while the table inside this block is alive.
        const std::vector<std::string>& messages = table.slot(0)->messages;
        auto said = [&](const std::string& text) {
            for (const std::string& m : messages)
                if (m.find(text) != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(said("Light ID 5 failed to load projection image nothere.png"));
        // The emitter is made without the picture it names.
        EXPECT_TRUE(FxEmitterExist(7));
        EXPECT_TRUE(said("The fxemitter id=7: failed to load particle image 'spark.png'"));
        EXPECT_TRUE(said("The camera shader id=9 file='post.hlsl' cannot be loaded")); // there is no such file
        // Shader IDs start at base 9, so P0 to P19 take IDs 9 to 28. P20, the 21st entry, is
        // refused, so no ID 29 ever appears.
        EXPECT_TRUE(said("The camera shader id=28 file='post.hlsl'"));
        EXPECT_FALSE(said("The camera shader id=29"));
        EXPECT_TRUE(said("Camera shader i=20 > max 20 camera shaders"));
        // The null driver runs the simple renderer, which has no context for a command renderer.
        EXPECT_TRUE(said("Load renderer from scene failed : Failed to create renderer, context not avaiable"));
        EXPECT_FALSE(table.slot(0)->rendererMade);
        // The description still counts all 21 entries, including the one that was refused.
        EXPECT_EQ(table.slot(0)->desc->cameraShaderCount, 21);
        // Removing the slot also deletes the light and the emitter it created. The table lives in
        // its own block so that it is destroyed before taShutdown.
        table.remove(0);
        EXPECT_FALSE(LightExist(5));
        EXPECT_FALSE(FxEmitterExist(7));
    }
    taShutdown();
}

} // namespace
