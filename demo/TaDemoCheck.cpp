// Checking a demo before it is shown: everything it needs loaded on the running engine (the null
// driver for -check): its scenes with their meshes, textures and surface effects (every shader
// variant the surfaces ask for is translated, so a warm shader cache comes out of it), its music.
// Every problem is listed; nothing stops at the first one.
#include "demo/TaDemo.h"

#include "core/TaLog.h"
#include "files/TaFile.h"
#include "music/TaMusic.h"
#include "scene/TaScenes.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Collects the engine's error lines for the check. errors keeps each distinct line that starts
// with "ERROR", in the order it was first seen; seen holds every text already kept, so a repeat is
// dropped.
struct SCheckLog {
    std::vector<std::string> errors;
    std::set<std::string> seen;
};

// Log sink for the whole check. Every line is still echoed to stderr. Trailing newlines and
// carriage returns are stripped before comparing, so the same message with or without its line end
// counts once.
void collect(const char* line, void* user)
{
    auto* log = static_cast<SCheckLog*>(user);
    fputs(line, stderr);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // rfind(…, 0) == 0 is a prefix test; insert(...).second is false for a text already seen,
    // which keeps errors free of duplicates.
    if ((text.rfind("ERROR", 0) == 0) && log->seen.insert(text).second)
        log->errors.push_back(text);
}

// An empty name is never there. Otherwise the name is resolved through taFindFile and counts as
// present only when stat succeeds on it.
bool fileThere(const std::string& name)
{
    struct stat st;
    return !name.empty() && stat(taFindFile(name.c_str()), &st) == 0;
}

// What making a scene's renderer says without a renderer context (the check's null driver).
const char* const kNoContext = "Failed to create renderer, context not avaiable";

} // namespace

// Returns 0 when no problem was found and -1 otherwise, including when the script does not parse.
// The sink is installed before parsing so that parse errors are captured too, and it is removed on
// both return paths.
int taDemoCheck(const char* path)
{
    SCheckLog log;
    taSetLogSink(collect, &log);
    taDisableMessageBoxes();
    std::vector<std::string> problems;
    std::unique_ptr<STaDemo> demo(new STaDemo());
    printf("checking %s\n", path);
    if (taDemoParse(demo.get(), path) != 0) {
        taSetLogSink(nullptr, nullptr);
        // When parsing fails, the last collected error is the best explanation available; it is
        // empty if the engine logged none.
        printf("problem: the script does not read: %s\n", log.errors.empty() ? "" : log.errors.back().c_str());
        return -1;
    }
    char absolute[4096];
    // Takes the script's own directory: from realpath when the path resolves, otherwise from the
    // path as given. For "/d/demo.txt" this is "/d"; a path with no '/' means ".".
    std::string directory = realpath(path, absolute) ? absolute : path;
    directory = directory.find('/') == std::string::npos ? "." : directory.substr(0, directory.find_last_of('/'));
    taSetSceneLoadErrorReport(false);
    STaDemoIdCounters counters;
    std::vector<int> scenes;
    // Loads one scene and records its id so it can be deleted at the end. It then checks every
    // file the scene names and every message it left. A failed load becomes one problem and the
    // rest of its checks are skipped.
    auto checkScene = [&](const char* sceneDirectory, const char* file, bool extra) {
        const std::string where = taDemoJoinPath(sceneDirectory, file);
        int id = -1, objectBase, lightBase, emitterBase, cubeMapBase;
        if (taDemoLoadScene(directory, sceneDirectory, file, 0, extra, counters, id, objectBase, lightBase, emitterBase,
                            cubeMapBase) != 0) {
            int code = 0;
            const char* why = taGetLastError(&code);
            problems.push_back("scene " + where + " does not load: " + (why ? why : ""));
            // Clearing the last error keeps a later failure from showing this one's text.
            taClearLastError();
            return;
        }
        scenes.push_back(id);
        const STaSceneSlot* slot = taSceneTable() ? taSceneTable()->slot(id) : nullptr;
        if (!slot)
            return;
        const STaSceneDesc& desc = *slot->desc;
        printf("scene %s: %zu objects, %zu lights, %zu meshes with surfaces\n", where.c_str(), desc.objectKeys.size(),
               desc.lightKeys.size(), desc.meshes.size());
        for (const STaSceneObjectKeys& object : desc.objectKeys) {
            const char* mesh = taSceneString(object.xfilename);
            // Objects with no mesh name are not checked.
            if (mesh && *mesh && !fileThere(mesh))
                problems.push_back("missing mesh '" + std::string(mesh) + "' (scene " + where + ")");
        }
        for (const STaSceneMeshDesc& mesh : desc.meshes)
            for (const STaSceneSurfaceDesc& surface : mesh.surfaces) {
                for (const STaSceneSurfaceDesc::SChannel& channel : surface.channels)
                    if (channel.imageFile && *channel.imageFile && !fileThere(channel.imageFile))
                        problems.push_back("missing texture '" + std::string(channel.imageFile) + "' (scene " + where +
                                           ", surface " + (surface.name ? surface.name : "?") + ")");
                if (surface.hasEffect && surface.effect.fileName && !fileThere(surface.effect.fileName))
                    problems.push_back("missing effect '" + std::string(surface.effect.fileName) + "' (scene " +
                                       where + ", surface " + (surface.name ? surface.name : "?") + ")");
            }
        for (const STaSceneEffectBlock& effect : desc.renderEffects)
            if (effect.fileName && *effect.fileName && !fileThere(effect.fileName))
                problems.push_back("missing effect '" + std::string(effect.fileName) + "' (scene " + where +
                                   ", render command list)");
        // The check runs without a renderer context: a scene's own command list is built and checked
        // when the demo plays on OpenGL, not here.
        bool listUnchecked = false;
        // The no-context message is expected under the null driver, so it only marks the command
        // list as unchecked. Every other message becomes a problem.
        for (const std::string& message : slot->messages) {
            if (message.find(kNoContext) != std::string::npos)
                listUnchecked = true;
            else
                problems.push_back("scene " + where + ": " + message);
        }
        if (listUnchecked)
            printf("scene %s: its render command list is built when the demo plays (not checked here)\n",
                   where.c_str());
    };
    // Parts are checked only while the scene counter has free slots; once it reaches
    // TA_SCENE_SLOTS, the remaining scenes are not loaded.
    for (int i = 0; i < demo->partCount && counters.scene < TA_SCENE_SLOTS; ++i) {
        const STaDemoPart& part = demo->parts[i];
        if (part.filename[0])
            checkScene(part.directory, part.filename, false);
        for (int e = 0; e < part.extraCount && counters.scene < TA_SCENE_SLOTS; ++e)
            checkScene(part.extras[e].directory, part.extras[e].filename, true);
    }
    // Music names are looked up from the demo's directory.
    taSetWorkingDirectory(directory.c_str());
    for (int i = 0; i < demo->partCount; ++i) {
        const STaDemoPart& part = demo->parts[i];
        if (!part.music[0])
            continue;
        const std::string file = taDemoJoinPath(demo->musicDirectory, part.music);
        if (!fileThere(file)) {
            problems.push_back("missing music '" + file + "' (part " + part.name + ")");
            continue;
        }
        // Every music file is tried in slot 1 and deleted again after each part, so each attempt
        // starts from an empty slot.
        if (LoadMusic(file.c_str(), 1) != 0 || !MusicExist(1)) {
            int code = 0;
            const char* why = taGetLastError(&code);
            problems.push_back("music '" + file + "' does not load: " + (why ? why : ""));
        } else {
            printf("music %s: loads\n", file.c_str());
        }
        DeleteMusic(1);
        taClearLastError();
    }
    // Scenes are deleted while the sink is still installed, so errors raised by deleting them are
    // gathered as well.
    for (int scene : scenes)
        DeleteScene(scene);
    taSetLogSink(nullptr, nullptr);
    // The engine's own errors join the list after the check's problems, except the expected
    // no-context one.
    for (const std::string& error : log.errors)
        if (error.find(kNoContext) == std::string::npos)
            problems.push_back("the engine said: " + error);
    // A scene shown by two parts says its problems twice: once is enough.
    std::set<std::string> said;
    // count covers distinct problems only. For example, one missing texture reached through two
    // parts prints a single line and counts as 1.
    size_t count = 0;
    for (const std::string& problem : problems)
        if (said.insert(problem).second) {
            printf("problem: %s\n", problem.c_str());
            ++count;
        }
    printf("%s: %zu problem%s\n", path, count, count == 1 ? "" : "s");
    return count == 0 ? 0 : -1;
}
