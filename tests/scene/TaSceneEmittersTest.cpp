// A scene's particle emitters: how loading makes them by type and nozzle and sets them up, how their
// parents are found, what animating, showing, hiding, parking and deleting the scene asks of them,
// and which of them a live update makes again. The emitter operations are recorded by a double (the
// objects they emit from are real, on the null driver); the last tests run the engine's own.
#include "TaTestSupport.h"

#include "core/TaLog.h"
#include "effects/TaEffectParams.h"
#include "engine/TaEngine.h"
#include "particles/TaParticleSystemSceneNode.h"
#include "scene/TaFxEmitters.h"
#include "scene/TaSceneManager.h"
#include "scene/TaSceneOps.h"
#include "scene/TaScenes.h"

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using vec3 = irr::core::vector3df;

// Records every emitter operation as a short line ("makeBox 30 smoke.png 1 2 3", "setBirthRate 30 15")
// and keeps which emitters exist. An image named "-" in a line is none.
class CRecordingEmitters : public ITaSceneEmitterOps
{
public:
    // Every recorded line in call order; tests clear it between steps and read it whole or through
    // lines() and about().
    std::vector<std::string> calls;
    // IDs made and not removed since: each make inserts, remove erases, and exists() answers from
    // this set, so making one ID twice still leaves a single entry.
    std::set<int> made;

    // The lines that start with one of `prefixes` followed by a blank or the line's end.
    std::vector<std::string> lines(std::initializer_list<std::string> prefixes) const
    {
        std::vector<std::string> found;
        for (const std::string& line : calls)
            for (const std::string& p : prefixes)
                if (line.compare(0, p.size(), p) == 0 && (line.size() == p.size() || line[p.size()] == ' ')) {
                    found.push_back(line);
                    // Stops at the first matching prefix so a line is added once; found keeps the
                    // order of calls, not the order of prefixes.
                    break;
                }
        return found;
    }
    // The lines about emitter `id` (its number right after the operation's name).
    std::vector<std::string> about(int id) const
    {
        std::vector<std::string> found;
        // The ID must come right after the first blank and end there: about(3) takes "hide 3" and
        // "setParent 3 30" but neither "hide 30" nor "setParent 30 3".
        const std::string number = " " + std::to_string(id);
        for (const std::string& line : calls) {
            const size_t blank = line.find(' ');
            if (blank != std::string::npos && line.compare(blank, number.size(), number) == 0 &&
                (line.size() == blank + number.size() || line[blank + number.size()] == ' '))
                found.push_back(line);
        }
        return found;
    }

    // The double has no message to give, so this is always empty.
    std::string takeMessage() override { return ""; }
    bool exists(int id) override { return made.count(id) != 0; }
    // Each make records its line with the image as text() writes it, marks the ID as made and
    // returns 0, so no recorded make fails.
    int makeBox(int id, const char* image, const vec3& s) override
    {
        return make(format("makeBox %d %s %g %g %g", id, text(image), s.X, s.Y, s.Z), id);
    }
    int makeSphere(int id, const char* image, const vec3& r) override
    {
        return make(format("makeSphere %d %s %g %g %g", id, text(image), r.X, r.Y, r.Z), id);
    }
    int makeMeshVertices(int id, const char* image, int object) override
    {
        return make(format("makeMeshVertices %d %s %d", id, text(image), object), id);
    }
    int makeMeshNormal(int id, const char* image, int object) override
    {
        return make(format("makeMeshNormal %d %s %d", id, text(image), object), id);
    }
    int makeMeshSurface(int id, const char* image, int object) override
    {
        return make(format("makeMeshSurface %d %s %d", id, text(image), object), id);
    }
    int makeMeshStatic(int id, const char* image, int object) override
    {
        return make(format("makeMeshStatic %d %s %d", id, text(image), object), id);
    }
    // deaths is printed with %d, giving 0 or 1, as in "makeFromParent 30 - 1".
    int makeFromParent(int id, const char* image, bool deaths) override
    {
        return make(format("makeFromParent %d %s %d", id, text(image), deaths), id);
    }
    void setParent(int id, int parent) override { add("setParent %d %d", id, parent); }
    // The call is recorded even for an ID never made; erasing such an ID from made changes
    // nothing.
    void remove(int id) override
    {
        add("remove %d", id);
        made.erase(id);
    }

    void show(int id) override { add("show %d", id); }
    void hide(int id) override { add("hide %d", id); }
    void lockOn(int id) override { add("lockOn %d", id); }
    void setSelectionMask(int id, unsigned mask) override { add("setSelectionMask %d %u", id, mask); }
    void position(int id, const vec3& p) override { add("position %d %g %g %g", id, p.X, p.Y, p.Z); }
    void rotate(int id, const vec3& d) override { add("rotate %d %g %g %g", id, d.X, d.Y, d.Z); }

    void setVelocity(int id, const vec3& v) override { add("setVelocity %d %g %g %g", id, v.X, v.Y, v.Z); }
    void setGravity(int id, const vec3& g) override { add("setGravity %d %g %g %g", id, g.X, g.Y, g.Z); }
    void setParentMotion(int id, float v) override { add("setParentMotion %d %g", id, v); }
    void setBirthRate(int id, float v) override { add("setBirthRate %d %g", id, v); }
    void setLifeTime(int id, float life, float variation) override { add("setLifeTime %d %g %g", id, life, variation); }
    void setExplosion(int id, float v) override { add("setExplosion %d %g", id, v); }
    void setWeight(int id, float v) override { add("setWeight %d %g", id, v); }
    void setResistance(int id, float v) override { add("setResistance %d %g", id, v); }
    void setVibration(int id, float v) override { add("setVibration %d %g", id, v); }
    void setParticleLimit(int id, int count) override { add("setParticleLimit %d %d", id, count); }
    void setRandomVelocity(int id, float v) override { add("setRandomVelocity %d %g", id, v); }
    void setCurlNoisePower(int id, float v) override { add("setCurlNoisePower %d %g", id, v); }
    void setCurlNoiseFrequency(int id, float v) override { add("setCurlNoiseFrequency %d %g", id, v); }
    void reset(int id) override { add("reset %d", id); }
    void resetEmittedCount(int id) override { add("resetEmittedCount %d", id); }

    void setParticleSize(int id, float size) override { add("setParticleSize %d %g", id, size); }
    void setBlendMode(int id, int mode) override { add("setBlendMode %d %d", id, mode); }
    // Printed as eight hex digits, so colour 1 0.5 0 with full alpha reads "setColour 30
    // ffff7f00".
    void setColour(int id, irr::u32 argb) override { add("setColour %d %08x", id, argb); }
    void useImageColour(int id) override { add("useImageColour %d", id); }
    void setRotation(int id, float degrees) override { add("setRotation %d %g", id, degrees); }
    // "setSizeGradient ID COUNT p,v;p,v": each key's position and first value.
    void setSizeGradient(int id, const float* keys, int count) override
    {
        // Each key takes five floats, and only its first two, position and size, are printed: keys
        // 0 0.1 0 0 0 and 1 0.4 0 0 0 with count 2 give " 0,0.1;1,0.4".
        calls.push_back(format("setSizeGradient %d %d", id, count) + gradient(keys, count, 1));
    }
    // "setColourGradient ID COUNT p,r,g,b,a;...".
    void setColourGradient(int id, const float* keys, int count) override
    {
        // All five floats of each key are printed here: the position, then four colour values.
        calls.push_back(format("setColourGradient %d %d", id, count) + gradient(keys, count, 4));
    }
    void useDefaultEffect(int id) override { add("useDefaultEffect %d", id); }
    void setEffectParameters(int id, const STaEffectParamBlock& block, bool textures) override
    {
        // " textures" marks a call that asks for textures; each entry then adds its name and the
        // first component of its vector, as "Glow=0.25".
        std::string line = format("setEffectParameters %d%s", id, textures ? " textures" : "");
        for (const STaEffectParamEntry& e : block.entries)
            line += " " + e.name + "=" + format("%g", e.vector[0]);
        calls.push_back(line);
    }

private:
    static const char* text(const char* image) { return image ? image : "-"; }
    static std::string format(const char* f, ...) TA_PRINTF(1, 2)
    {
        // Output longer than 511 characters would be cut short by vsnprintf; the lines built here
        // are much shorter.
        char buffer[512];
        va_list args;
        va_start(args, f);
        vsnprintf(buffer, sizeof(buffer), f, args);
        va_end(args);
        return buffer;
    }
    // Reads keys with a stride of five floats whatever values is, printing values + 1 of them per
    // key; the first key follows a blank, each later key a semicolon, and numbers within a key are
    // joined by commas.
    static std::string gradient(const float* keys, int count, int values)
    {
        std::string text;
        for (int k = 0; k < count; ++k) {
            text += k == 0 ? " " : ";";
            for (int v = 0; v <= values; ++v)
                text += (v ? "," : "") + format("%g", keys[5 * k + v]);
        }
        return text;
    }
    void add(const char* f, ...) TA_PRINTF(2, 3)
    {
        char buffer[512];
        va_list args;
        va_start(args, f);
        vsnprintf(buffer, sizeof(buffer), f, args);
        va_end(args);
        // The same formatting as format(), appended straight to calls.
        calls.push_back(buffer);
    }
    int make(const std::string& line, int id)
    {
        // Zero is the only result, so a recorded make always succeeds.
        calls.push_back(line);
        made.insert(id);
        return 0;
    }
};

// --- Scene documents -----------------------------------------------------------------------------------

const char* const kQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

// An emitter entry: `keys` beside the sections, then its ParticleFx and HyperVoxel lines (each
// section left out when its lines are null) and a Shader section when given.
std::string emitter(const std::string& name, const std::string& keys, const char* fx, const char* look,
                    const std::string& shader = "")
{
    // The entry's name is also written as its name STR value, which mesh nozzles match against
    // object names and parentName against emitter names; keys come before the sections.
    std::string text = "    { " + name + "\n      name STR " + name + "\n" + keys;
    if (fx)
        text += "      { ParticleFx\n" + std::string(fx) + "      }\n";
    if (look)
        text += "      { HyperVoxel\n" + std::string(look) + "      }\n";
    if (!shader.empty())
        text += "      { Shader\n" + shader + "      }\n";
    return text + "    }\n";
}

// A shader section with an effect of that file and one float parameter Glow of those samples.
std::string shaderOf(const std::string& file, const std::string& glow)
{
    // Glow's value follows FP_C as given, so a track such as "DAT 2 0 1" becomes the parameter's
    // samples.
    return "        { Effect\n          filename STR " + file + "\n          { Parameters\n            { Glow\n"
           "              value FP_C " + glow + "\n            }\n          }\n        }\n";
}

// Frames 0 to 20 at 10 a second (sample k at k x 100 ms), one camera, an object Chimney (ID 10) and
// the emitters (IDs from 30).
std::string sceneOf(const std::string& emitters)
{
    // Chimney is the only object, loaded from the quad.obj that SetUp writes; the emitter entries
    // go inside FxEmitters in the order given, which is the order of their IDs.
    return "{ Scene\n  { SceneInfo\n    frameStart I4 0\n    frameEnd I4 20\n    frameStep I4 1\n"
           "    framesPerSecond FP 10\n  }\n  { Cameras\n    { Camera\n      position FP 0 0 0\n    }\n  }\n"
           "  { Objects\n    { Chimney\n      name STR Chimney\n      xfilename STR quad.obj\n    }\n  }\n"
           "  { FxEmitters\n" + emitters + "  }\n}\n";
}

// Nozzle 0 with generator 1 2 3, which loads as "makeBox 30 smoke.png 1 2 3".
const char* const kBoxFx = "        nozzle I4 0\n        generatorSize FP 1 2 3\n";
// The HyperVoxel image; emitters given it print smoke.png in their make lines.
const char* const kLook = "        clipFilename STR smoke.png\n";

class TaSceneEmittersTest : public TaScratchTest
{
protected:
    void SetUp() override
    {
        TaScratchTest::SetUp();
        writeFile("quad.obj", kQuad);
        ASSERT_EQ(taSetup(taTestSetup(ETADRIVER_NULL, m_dir + "/")), 0);
        // The Chimney object gets ID 10 and the first emitter 30, the IDs every expectation below
        // uses.
        m_bases.object = 10;
        m_bases.emitter = 30;
    }
    void TearDown() override
    {
        // Removes scene slots 0 to 2 before the engine shuts down, so the emitters of any slot
        // loaded here (0 or 1) are removed through the double first.
        for (int id = 0; id < 3; ++id)
            m_table.remove(id);
        taShutdown();
        TaScratchTest::TearDown();
    }

    // Each slot has its own file, scene<id>.tscn, written just before loading, so loading slot 1
    // leaves slot 0's file alone.
    int load(const std::string& text, int id = 0, bool extra = false)
    {
        writeFile("scene" + std::to_string(id) + ".tscn", text);
        return m_table.load(("scene" + std::to_string(id) + ".tscn").c_str(), id, m_bases, false, "emitters", extra);
    }
    // Rewrites the slot's file and applies it as a live update to the scene already loaded there.
    int update(const std::string& text, int id = 0)
    {
        writeFile("scene" + std::to_string(id) + ".tscn", text);
        return m_table.update(("scene" + std::to_string(id) + ".tscn").c_str(), id);
    }
    std::vector<std::string> messages(int id = 0) { return m_table.slot(id)->messages; }

    // Declared before m_table, which is built with a reference to it: members are built in
    // declaration order and destroyed in reverse, so the double outlives the table.
    CRecordingEmitters m_emitters;
    CTaSceneTable m_table{taSceneEngineOps(), m_emitters};
    // Filled in SetUp; a test may change them before a later load, as the extra-scene check does.
    STaSceneBases m_bases;
};

// --- Making --------------------------------------------------------------------------------------------

TEST_F(TaSceneEmittersTest, TypeAndNozzleChooseHowTheEmitterIsMade)
{
    // Nozzles 0, 1, 2, 3 and 5 choose box, sphere, mesh vertices, normals and surface; 8 and 9
    // choose the parent's particles and deaths; type 1 chooses a static mesh. said lists the
    // scene's messages in order.
    const struct {
        const char* what;
        std::string entry;
        const char* made; // the make line, or none
        std::vector<std::string> said;
    } cases[] = {
        {"box", emitter("Smoke", "      type I4 0\n", kBoxFx, kLook), "makeBox 30 smoke.png 1 2 3", {}},
        {"sphere", emitter("Smoke", "      type I4 0\n", "        nozzle I4 1\n        generatorSize FP 2 2 1\n", kLook),
         "makeSphere 30 smoke.png 2 2 1", {}},
        // Mesh kinds emit from the object of their name, found without regard to case.
        {"vertices", emitter("CHIMNEY", "      type I4 0\n", "        nozzle I4 2\n", kLook),
         "makeMeshVertices 30 smoke.png 10", {}},
        {"normals", emitter("chimney", "      type I4 0\n", "        nozzle I4 3\n", kLook),
         "makeMeshNormal 30 smoke.png 10", {}},
        {"surface", emitter("Chimney", "      type I4 0\n", "        nozzle I4 5\n", kLook),
         "makeMeshSurface 30 smoke.png 10", {}},
        {"static, whatever the nozzle", emitter("Chimney", "      type I4 1\n", "        nozzle I4 4\n", kLook),
         "makeMeshStatic 30 smoke.png 10", {}},
        {"parent's particles", emitter("Spray", "      type I4 0\n", "        nozzle I4 8\n", kLook),
         "makeFromParent 30 smoke.png 0", {"fxemitter parent-emitter id=30 cannot find parent emitter"}},
        {"parent's deaths, default image", emitter("Spray", "      type I4 0\n", "        nozzle I4 9\n", nullptr),
         "makeFromParent 30 - 1", {"fxemitter parent-emitter id=30 cannot find parent emitter"}},
        {"no object of that name", emitter("Chimney2", "      type I4 0\n", "        nozzle I4 2\n", kLook), nullptr,
         {"fxemitter mesh id=30 image file='smoke.png' cannot find object ",
          "The fxemitter id=30 (image file='smoke.png') cannot be created"}},
        {"nozzle 6", emitter("Smoke", "      type I4 0\n", "        nozzle I4 6\n", nullptr), nullptr,
         {"Unsupported Nozzle type 6 for fxemitter id=30 (image file='<no clip file>')",
          "The fxemitter id=30 (image file='<no clip file>') cannot be created"}},
        // Nozzle 7 makes nothing, yet its parent is looked for.
        {"nozzle 7", emitter("Spray", "      type I4 0\n", "        nozzle I4 7\n", kLook), nullptr,
         {"Unsupported Nozzle type 7 for fxemitter id=30 (image file='smoke.png')",
          "The fxemitter id=30 (image file='smoke.png') cannot be created",
          "fxemitter parent-emitter id=30 cannot find parent emitter"}},
        {"type 2", emitter("Smoke", "      type I4 2\n", kBoxFx, kLook), nullptr,
         {"The fxemitter id=30 (image file='smoke.png') cannot be created"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty slot 0 and a fresh double.
        m_table.remove(0);
        // Assigning in place keeps m_table's reference to m_emitters valid while clearing its
        // calls and made set.
        m_emitters = CRecordingEmitters();
        ASSERT_EQ(load(sceneOf(c.entry)), 0);
        const std::vector<std::string> makes =
            m_emitters.lines({"makeBox", "makeSphere", "makeMeshVertices", "makeMeshNormal", "makeMeshSurface",
                              "makeMeshStatic", "makeFromParent"});
        // At most one make line is expected per case.
        EXPECT_EQ(makes, c.made ? std::vector<std::string>{c.made} : std::vector<std::string>());
        EXPECT_EQ(messages(), c.said);
        // What is not made is not set up either.
        EXPECT_EQ(m_emitters.lines({"useDefaultEffect"}).size(), c.made ? 1u : 0u);
    }
}

TEST_F(TaSceneEmittersTest, SetUpTakesTheValuesAtSampleZeroAndLeavesTheEmitterHidden)
{
    // Values at sample zero are lifeTime 2, lifeTime_pm 0.5 and explosion 1; the 9s of the second
    // samples play no part here.
    const char* fx = "        nozzle I4 0\n        particleLimit I4 300\n        lifeTime FP_C DAT 2 2 9\n"
                     "        lifeTime_pm FP_C DAT 2 0.5 9\n        explosion FP_C DAT 2 1 9\n";
    const char* look = "        clipFilename STR smoke.png\n        particleSize FP 0.5\n        color FP 1 0.5 0\n"
                       "        clipFlags I4 1\n"
                       "        clipAlpha I4 3\n        clipRotation FP 45\n"
                       "        gradientParticleSize FP 0 0.1 0 0 0 1 0.4 0 0 0 7\n"
                       "        gradientColor FP 0.5 1 0.5 0.25 1\n";
    // Smoke is 30 and Sparks 31.
    const std::string scene =
        sceneOf(emitter("Smoke", "      type I4 0\n      selectionMask I4 5\n", fx, look,
                        shaderOf("Particle.dae", "DAT 2 0.25 9")) +
                // Bit 2 of clipFlags: the image's own colours.
                emitter("Sparks", "      type I4 0\n", "        nozzle I4 1\n", "        clipFlags I4 3\n"));
    ASSERT_EQ(load(scene), 0);
    // No generatorSize is given, so the box is made with 0 0 0; clipAlpha 3 becomes blend mode 3,
    // clipRotation 45 the rotation, and Glow's first sample 0.25 the effect parameter.
    EXPECT_EQ(m_emitters.about(30),
              (std::vector<std::string>{"makeBox 30 smoke.png 0 0 0", "setSelectionMask 30 5", "setParticleSize 30 0.5",
                                        "setLifeTime 30 2 0.5", "setExplosion 30 1", "setParticleLimit 30 300",
                                        "setBlendMode 30 3", "setColour 30 ffff7f00", "setRotation 30 45",
                                        // Whole keys only: the eleventh float is dropped.
                                        "setSizeGradient 30 2 0,0.1;1,0.4", "setColourGradient 30 1 0.5,1,0.5,0.25,1",
                                        "useDefaultEffect 30", "setEffectParameters 30 textures Glow=0.25",
                                        // Hidden as it is made, and with the scene at the end.
                                        "hide 30", "hide 30", "reset 30"}));
    // Sparks gets its image's colours and no setColour line of its own.
    EXPECT_EQ(m_emitters.lines({"useImageColour", "setColour 31"}), std::vector<std::string>{"useImageColour 31"});
    // A scene loaded without extra locks no emitter on.
    EXPECT_EQ(m_emitters.lines({"lockOn"}), std::vector<std::string>());
    EXPECT_EQ(messages(), std::vector<std::string>());

    // An extra scene's emitters follow the camera.
    m_bases.object = 11;
    m_bases.emitter = 40;
    // Slot 1 with emitter base 40 makes its two emitters 40 and 41, and only those are locked on.
    ASSERT_EQ(load(scene, 1, true), 0);
    EXPECT_EQ(m_emitters.lines({"lockOn"}), (std::vector<std::string>{"lockOn 40", "lockOn 41"}));
}

TEST_F(TaSceneEmittersTest, ParentsAreTheFirstEmitterOfTheirNameThatWasMade)
{
    // IDs follow the entries, 30 to 35. Broken, type 0 with nozzle 4, makes nothing, so Lost,
    // which names it, finds no parent; Spray's FOUNTAIN finds Fountain without regard to case.
    const std::string scene =
        sceneOf(emitter("Broken", "      type I4 0\n", "        nozzle I4 4\n", kLook) +                       // 30
                emitter("Fountain", "      type I4 0\n", kBoxFx, kLook) +                                       // 31
                emitter("Spray", "      type I4 0\n      parentName STR FOUNTAIN\n", "        nozzle I4 8\n", kLook) +
                emitter("Drops", "      type I4 0\n      parentName STR Spray\n", "        nozzle I4 9\n", kLook) +
                emitter("Lost", "      type I4 0\n      parentName STR Broken\n", "        nozzle I4 9\n", kLook) +
                // A box is nobody's child, whatever it names.
                emitter("Box", "      type I4 0\n      parentName STR Fountain\n", kBoxFx, kLook));
    ASSERT_EQ(load(scene), 0);
    // Only the three emitters that take parents get setParent, and Lost gets -1.
    EXPECT_EQ(m_emitters.lines({"setParent"}),
              (std::vector<std::string>{"setParent 32 31", "setParent 33 32", "setParent 34 -1"}));
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), "fxemitter parent-emitter id=34 cannot find parent emitter");
    // Parents are given once every emitter is made: after the last set-up.
    size_t lastSetUp = 0, firstParent = 0;
    // lastSetUp ends as the index of the last useDefaultEffect line and firstParent as that of the
    // first setParent line; 0 stands for none found, since index 0 holds the first make line.
    for (size_t i = 0; i < m_emitters.calls.size(); ++i) {
        if (m_emitters.calls[i].rfind("useDefaultEffect", 0) == 0)
            lastSetUp = i;
        if (m_emitters.calls[i].rfind("setParent", 0) == 0 && !firstParent)
            firstParent = i;
    }
    EXPECT_LT(lastSetUp, firstParent);
}

// --- Animation, showing and deleting ---------------------------------------------------------------------

TEST_F(TaSceneEmittersTest, AnimationSetsTheTracksAtTheSample)
{
    // Each bracketed line is one component: at sample 0.5, DAT 2 0 2 gives 1, RUN 2 1 gives 1 and
    // DAT 2 0 -4 gives -2, which is the expected velocity 1 1 -2.
    const char* fx = "        nozzle I4 0\n        velocity FP_C [\n          DAT 2 0 2\n          RUN 2 1\n"
                     "          DAT 2 0 -4\n        ]\n        gravity FP 0 -9.8 0\n"
                     "        birthRate FP_C DAT 3 10 20 40\n        lifeTime FP_C DAT 2 1 3\n"
                     "        lifeTime_pm FP 0.5\n        explosion FP_C DAT 2 0 1\n        parentMotion FP 0.25\n"
                     "        weight FP 2\n        resistance FP 0.1\n        vibration FP 0.3\n"
                     "        randomVelocity FP 0.4\n        curlNoisePower FP_C DAT 2 0 8\n"
                     "        curlNoiseFrequency FP 6\n";
    // Position works the same way: x from 0 to 10 gives 5, y held at 5, z held at 0.
    const std::string keys = "      type I4 0\n      position FP_C [\n        DAT 2 0 10\n        RUN 2 5\n"
                             "        RUN 2 0\n      ]\n";
    // Broken (31) is not made, so animation sends it nothing, and only emitter 30 appears below.
    ASSERT_EQ(load(sceneOf(emitter("Smoke", keys, fx, kLook, shaderOf("Particle.dae", "DAT 2 0 1")) +
                           emitter("Broken", "      type I4 0\n", "        nozzle I4 4\n", kLook))),
              0);
    // Right after loading, the scene's start is no restart.
    m_emitters.calls.clear();
    ASSERT_EQ(m_table.animate(0, 0), 0);
    EXPECT_EQ(m_emitters.lines({"reset"}), std::vector<std::string>());
    m_emitters.calls.clear();
    // At 10 frames a second this lies halfway between samples 0 and 1: birthRate 10 and 20 give
    // 15, explosion 0 and 1 give 0.5, curl power 0 and 8 give 4, and Glow 0 and 1 give 0.5.
    ASSERT_EQ(m_table.animate(0, 50), 0); // sample 0.5
    // Every track is set, constant ones too, in this order; the effect parameters come without "
    // textures", unlike at set-up.
    EXPECT_EQ(m_emitters.calls,
              (std::vector<std::string>{"position 30 5 5 0", "rotate 30 0 0 0", "setVelocity 30 1 1 -2",
                                        "setParentMotion 30 0.25", "setGravity 30 0 -9.8 0", "setBirthRate 30 15",
                                        "setLifeTime 30 2 0.5", "setExplosion 30 0.5", "setWeight 30 2",
                                        "setResistance 30 0.1", "setVibration 30 0.3", "setRandomVelocity 30 0.4",
                                        "setCurlNoisePower 30 4", "setCurlNoiseFrequency 30 6",
                                        "setEffectParameters 30 Glow=0.5"}));

    // The particles start afresh when the scene goes back to its start, once.
    const struct {
        int timeMs;
        bool reset;
    } steps[] = {{500, false}, {0, true}, {0, false}, {-20, true}, {200, false}, {-20, true}};
    // One animate per step, with whether emitter 30 resets: 500 to 0 resets, 0 again does not, and
    // each later move back to -20, from 0 or from 200, resets again.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.timeMs);
        m_emitters.calls.clear();
        ASSERT_EQ(m_table.animate(0, step.timeMs), 0);
        EXPECT_EQ(m_emitters.lines({"reset"}), step.reset ? std::vector<std::string>{"reset 30"}
                                                           : std::vector<std::string>());
    }
}

TEST_F(TaSceneEmittersTest, ShowHideParkAndDeleteReachEveryEmitterThatExists)
{
    // A is 30, Broken 31 and B 32; Broken is not made.
    ASSERT_EQ(load(sceneOf(emitter("A", "      type I4 0\n", kBoxFx, kLook) +
                           emitter("Broken", "      type I4 0\n", "        nozzle I4 4\n", kLook) +
                           emitter("B", "      type I4 0\n", kBoxFx, kLook))),
              0);
    // Each case runs one table call and lists the show, hide, reset and remove lines it must give,
    // in order.
    const struct {
        const char* what;
        void (*act)(CTaSceneTable&);
        std::vector<std::string> expected;
    } cases[] = {
        {"show", [](CTaSceneTable& t) { t.show(0); }, {"show 30", "show 32"}},
        // Hidden emitters start afresh when they come back.
        {"hide", [](CTaSceneTable& t) { t.hide(0); }, {"hide 30", "reset 30", "hide 32", "reset 32"}},
        {"show emitters", [](CTaSceneTable& t) { t.showEmitters(0); }, {"show 30", "show 32"}},
        {"park", [](CTaSceneTable& t) { t.park(0); }, {"hide 30", "reset 30", "hide 32", "reset 32"}},
        {"delete", [](CTaSceneTable& t) { t.remove(0); }, {"remove 30", "remove 31", "remove 32"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_emitters.calls.clear();
        c.act(m_table);
        // "reset" needs a blank after it, so resetEmittedCount lines stay out. Show, hide and park
        // skip 31, which does not exist, while deleting calls remove for all three IDs.
        EXPECT_EQ(m_emitters.lines({"show", "hide", "reset", "remove"}), c.expected);
    }
    // After the delete the double holds no made emitter.
    EXPECT_EQ(m_emitters.made, std::set<int>());
}

// --- Live update ----------------------------------------------------------------------------------------

TEST_F(TaSceneEmittersTest, LiveUpdateMakesAgainOnlyWhatChangedItsStructure)
{
    // Smoke (30) with the given keys and sections, Spray (31) taking Smoke as its parent, then any
    // further entries.
    const auto sceneWith = [](const std::string& smokeKeys, const char* smokeFx, const char* smokeLook,
                              const std::string& shader, const std::string& more = "") {
        return sceneOf(emitter("Smoke", "      type I4 0\n" + smokeKeys, smokeFx, smokeLook, shader) +
                       emitter("Spray", "      type I4 0\n      parentName STR Smoke\n", "        nozzle I4 8\n",
                               kLook) +
                       more);
    };
    const std::string shader = shaderOf("Particle.dae", "DAT 2 0 1");
    const std::string base = sceneWith("", kBoxFx, kLook, shader);
    // Nothing is made again; the update only resets the emitted counts of both emitters.
    const std::vector<std::string> kept = {"resetEmittedCount 30", "resetEmittedCount 31"};
    // Smoke is removed and made again, its set-up seen by its first and last lines, both counts
    // are reset, and Spray, which is kept, is given the new Smoke as its parent.
    const std::vector<std::string> smokeRemade = {"remove 30", "makeBox 30", "setSelectionMask 30 0",
                                                  "useDefaultEffect 30",
                                                  "resetEmittedCount 30", "resetEmittedCount 31",
                                                  "setParent 31 30"};
    // Track values and the case of the effect file's name change nothing made; set-up and effect
    // values redo the set-up only; the image, generator, nozzle, effect file or a dropped section
    // remake Smoke; a new parent name only relinks Spray; one more emitter remakes them all, with
    // no count resets.
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> expected; // lines of remove, make, set-up's first and last, counts, parents
    } cases[] = {
        {"nothing", base, kept},
        {"a track", sceneWith("      position FP 1 2 3\n", "        nozzle I4 0\n        generatorSize FP 1 2 3\n"
                                                            "        birthRate FP 50\n", kLook, shader),
         kept},
        {"the effect file's case", sceneWith("", kBoxFx, kLook, shaderOf("PARTICLE.DAE", "DAT 2 0 1")), kept},
        {"a set-up value", sceneWith("", kBoxFx, "        clipFilename STR smoke.png\n        particleSize FP 2\n",
                                     shader),
         {"setSelectionMask 30 0", "useDefaultEffect 30", "resetEmittedCount 30", "resetEmittedCount 31"}},
        {"an effect value", sceneWith("", kBoxFx, kLook, shaderOf("Particle.dae", "DAT 2 0.5 1")),
         {"setSelectionMask 30 0", "useDefaultEffect 30", "resetEmittedCount 30", "resetEmittedCount 31"}},
        {"the image", sceneWith("", kBoxFx, "        clipFilename STR fire.png\n", shader), smokeRemade},
        {"the image going", sceneWith("", kBoxFx, "        particleSize FP 0\n", shader), smokeRemade},
        {"the generator", sceneWith("", "        nozzle I4 0\n        generatorSize FP 1 2 4\n", kLook, shader),
         smokeRemade},
        {"the nozzle", sceneWith("", "        nozzle I4 1\n        generatorSize FP 1 2 3\n", kLook, shader),
         {"remove 30", "makeSphere 30", "setSelectionMask 30 0", "useDefaultEffect 30", "resetEmittedCount 30",
          "resetEmittedCount 31", "setParent 31 30"}},
        {"the effect file", sceneWith("", kBoxFx, kLook, shaderOf("Other.dae", "DAT 2 0 1")), smokeRemade},
        {"no Shader", sceneWith("", kBoxFx, kLook, ""), smokeRemade},
        {"no HyperVoxel", sceneWith("", kBoxFx, nullptr, shader), smokeRemade},
        {"a parent's name", sceneOf(emitter("Smoke", "      type I4 0\n", kBoxFx, kLook, shader) +
                                    emitter("Spray", "      type I4 0\n      parentName STR Nobody\n",
                                            "        nozzle I4 8\n", kLook)),
         {"resetEmittedCount 30", "resetEmittedCount 31", "setParent 31 -1"}},
        {"the count", sceneWith("", kBoxFx, kLook, shader, emitter("Extra", "      type I4 0\n", kBoxFx, kLook)),
         {"remove 30", "remove 31", "makeBox 30", "setSelectionMask 30 0", "useDefaultEffect 30", "makeFromParent 31",
          "setSelectionMask 31 0", "useDefaultEffect 31", "makeBox 32", "setSelectionMask 32 0",
          "useDefaultEffect 32", "setParent 31 30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_table.remove(0);
        // Every case loads base afresh into slot 0, so each update is measured against the same
        // scene.
        ASSERT_EQ(load(base), 0);
        m_emitters.calls.clear();
        ASSERT_EQ(update(c.file), 0);
        // The operation and its ID, the image and sizes left out of make lines.
        std::vector<std::string> seen;
        // Make lines are cut at their second blank, so "makeBox 30 smoke.png 1 2 3" becomes
        // "makeBox 30"; other lines stay whole.
        for (const std::string& line : m_emitters.lines({"remove", "makeBox", "makeSphere", "makeFromParent",
                                                          "setSelectionMask", "useDefaultEffect",
                                                          "resetEmittedCount", "setParent"}))
            seen.push_back(line.rfind("make", 0) == 0 ? line.substr(0, line.find(' ', line.find(' ') + 1)) : line);
        EXPECT_EQ(seen, c.expected);
        // A scene that is not shown keeps what it made again hidden.
        for (const std::string& line : seen) {
            // From "makeBox 30", the ID after the first blank gives the query "hide 30".
            if (line.rfind("make", 0) == 0) {
                EXPECT_FALSE(m_emitters.lines({"hide " + line.substr(line.find(' ') + 1)}).empty()) << line;
            }
        }
    }
}

TEST_F(TaSceneEmittersTest, LiveUpdateMakesAMeshEmitterAgainWhenItsObjectIsLoadedAgain)
{
    // quad2.obj holds the same quad, so only the object's file name changes.
    writeFile("quad2.obj", kQuad);
    const std::string scene = sceneOf(emitter("Chimney", "      type I4 1\n", "        nozzle I4 0\n", kLook));
    ASSERT_EQ(load(scene), 0);
    std::string other = scene;
    // "quad.obj" is 8 characters long, so exactly that name is replaced.
    other.replace(other.find("quad.obj"), 8, "quad2.obj");
    m_emitters.calls.clear();
    ASSERT_EQ(update(other), 0);
    // The static mesh emitter is removed and made again from the reloaded object, which is still
    // ID 10.
    EXPECT_EQ(m_emitters.lines({"remove", "makeMeshStatic"}),
              (std::vector<std::string>{"remove 30", "makeMeshStatic 30 smoke.png 10"}));
}

// --- The engine's emitters -------------------------------------------------------------------------------

class TaSceneEmittersEngineTest : public TaScratchTest
{
protected:
    void SetUp() override
    {
        TaScratchTest::SetUp();
        writeFile("quad.obj", kQuad);
        taRegisterSceneTable();
        ASSERT_EQ(taSetup(taTestSetup(ETADRIVER_NULL, m_dir + "/")), 0);
    }
    void TearDown() override
    {
        DeleteScene(0);
        taShutdown();
        TaScratchTest::TearDown();
    }
};

// A box emitter and its child on the engine: made under the scene's IDs with their values, shown and
// hidden with the scene, animated, their counts reset by a live update, gone with the scene.
TEST_F(TaSceneEmittersEngineTest, ScenesMakeAnimateUpdateAndDeleteTheirEmitters)
{
    // birthRate has the samples 100, 200 and 300; every other value is constant.
    const std::string fountain =
        emitter("Fountain", "      type I4 0\n",
                "        nozzle I4 0\n        generatorSize FP 0.5 0.25 0.5\n        particleLimit I4 64\n"
                "        birthRate FP_C DAT 3 100 200 300\n        lifeTime FP 2\n        lifeTime_pm FP 0.5\n"
                "        velocity FP 0 4 0\n",
                "        particleSize FP 0.1\n        color FP 0.2 0.4 1\n");
    const std::string spray = emitter("Spray", "      type I4 0\n      parentName STR fountain\n",
                                      "        nozzle I4 8\n        birthRate FP 10\n", nullptr);
    writeFile("scene.tscn", sceneOf(fountain + spray));
    // The emitters land at 30 and 31, and 32 stays empty.
    ASSERT_EQ(LoadScene("scene.tscn", 0, 10, 20, 30, 40, 50, 60, 70, false, "engine"), 0);
    CTaParticleSystemSceneNode* box = taGetFxEmitter(30);
    CTaParticleSystemSceneNode* child = taGetFxEmitter(31);
    ASSERT_TRUE(box && child);
    EXPECT_FALSE(FxEmitterExist(32));
    // A reference into the box emitter's state, read again after AnimateScene, so it shows what
    // animation sets for as long as that emitter lives.
    const STaFxEmitterState& state = box->getEmitter()->state();
    EXPECT_EQ(state.kind, ETAFXK_BOX);
    EXPECT_EQ(state.generatorSize[1], 0.25f);
    EXPECT_EQ(state.particleLimit, 64);
    EXPECT_EQ(state.lifeTimeVariation, 0.5f);
    EXPECT_EQ(child->getEmitter()->state().kind, ETAFXK_PARENT_PARTICLES);
    EXPECT_EQ(child->getEmitter()->parentEmitter(), box->getEmitter());
    int code = 0;
    EXPECT_EQ(taGetLastError(&code), nullptr); // what an emitter said stays with the scene

    // A loaded scene's emitters start hidden.
    EXPECT_FALSE(box->isVisible());
    ShowScene(0);
    EXPECT_TRUE(box->isVisible() && child->isVisible());
    ASSERT_EQ(AnimateScene(0, 150), 0);
    // 150 ms is sample 1.5, halfway from 200 to 300.
    EXPECT_EQ(state.birthRate, 250.0f);
    EXPECT_EQ(state.velocity[1], 4.0f);

    // Particles flow; a changed track leaves the nodes and their particles, only the counts start again.
    box->getEmitter()->update(1000);
    box->getEmitter()->update(1100);
    // The two updates 100 apart have let the box emit, so its count is above 0 before the live
    // update.
    ASSERT_GT(box->getEmitter()->emittedCount(), 0u);
    std::string faster = sceneOf(fountain + spray);
    // 17 is the length of "DAT 3 100 200 300", so only this track changes.
    faster.replace(faster.find("DAT 3 100 200 300"), 17, "DAT 3 500 500 500");
    writeFile("scene.tscn", faster);
    ASSERT_EQ(taUpdateScene("scene.tscn", 0), 0);
    // The same node survives the update; its emitted count restarts at 0 while its particles
    // remain.
    EXPECT_EQ(taGetFxEmitter(30), box);
    EXPECT_EQ(box->getEmitter()->emittedCount(), 0u);
    EXPECT_GT(box->getEmitter()->getParticleCount(), 0u);
    // A new generator makes the box again; its child is given the new one.
    std::string wider = faster;
    // 12 is the length of "0.5 0.25 0.5", so only the generator size changes.
    wider.replace(wider.find("0.5 0.25 0.5"), 12, "2 0.25 2");
    writeFile("scene.tscn", wider);
    ASSERT_EQ(taUpdateScene("scene.tscn", 0), 0);
    // Fetched again because the box node was made anew; it is visible because the scene is still
    // shown.
    box = taGetFxEmitter(30);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getEmitter()->state().generatorSize[0], 2.0f);
    EXPECT_TRUE(box->isVisible());
    // The kept child now points at the new box's emitter.
    EXPECT_EQ(taGetFxEmitter(31)->getEmitter()->parentEmitter(), box->getEmitter());

    HideScene(0);
    EXPECT_FALSE(box->isVisible());
    DeleteScene(0);
    // Deleting the scene removes both emitters.
    EXPECT_FALSE(FxEmitterExist(30));
    EXPECT_FALSE(FxEmitterExist(31));
}

} // namespace
