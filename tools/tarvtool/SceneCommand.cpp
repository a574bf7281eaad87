// tarvtool scene FILE: loads a scene document on the null driver as the viewer would (its folder the
// working directory) and prints what it made: the frame range, cameras, lights, objects with their
// IDs and how their meshes came (loaded, cloned) with their morph targets, the surfaces with their compile macros, the particle
// emitters with their kinds and pictures, the files that are missing, and every message of the load. Exit status 0 when everything loaded, 1 when the
// scene did not load or something is missing or failed, 2 for usage.
#include "tools/tarvtool/SceneCommand.h"

#include "core/TaLog.h"
#include "engine/TaEngine.h"
#include "files/TaFile.h"
#include "nodes/TaSceneNodeExt.h"
#include "nodes/TaSurface.h"
#include "scene/TaFxEmitters.h"
#include "scene/TaObjects.h"
#include "scene/TaSceneOps.h"
#include "scene/TaScenes.h"
#include "tools/tarvtool/Headless.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns "(none)" for a null string, so printf is never handed a null pointer.
const char* text(const char* s)
{
    return s ? s : "(none)";
}

// True only for a non-empty name that taFindFile resolves to something stat can see. Null and ""
// both count as absent.
bool fileThere(const char* name)
{
    struct stat st;
    return name && *name && stat(taFindFile(name), &st) == 0;
}

// Maps document light types to words: 0 is directional, 2 is spot, and any other value is labelled
// point.
const char* lightKind(int type)
{
    return type == 0 ? "directional" : type == 2 ? "spot" : "point";
}

// What an emitter of the document is made as: by its type (1 a HyperVoxel emitter on an object's
// mesh) and its ParticleFx nozzle.
const char* emitterKind(int type, int nozzle)
{
    // Type 1 is checked first. Any type other than 0 or 1 is unknown, whatever its nozzle.
    if (type == 1)
        return "particles on the object's vertices (static)";
    if (type != 0)
        return "unknown type";
    // Only nozzles 0, 1, 2, 3, 5, 8 and 9 have a kind. Every other nozzle reads "unsupported
    // nozzle".
    switch (nozzle) {
    case 0: return "box";
    case 1: return "sphere";
    case 2: return "the object's vertices";
    case 3: return "the object's vertices along their normals";
    case 5: return "the object's surface";
    case 8: return "the parent's particles";
    case 9: return "where the parent's particles die";
    default: return "unsupported nozzle";
    }
}

} // namespace

// Loads the scene as the viewer would, then compares what the document asks for with what the
// engine made. Each problem sets status 1 without stopping the listing, so one run shows all of
// them.
int sceneCommand(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: tarvtool scene FILE\n");
        return 2;
    }
    char absolute[4096];
    // realpath checks that the file exists and gives the absolute path. That path is split below
    // into folder and file name: "/d/a.tscn" gives folder "/d" and file "a.tscn".
    if (!realpath(argv[1], absolute)) {
        fprintf(stderr, "tarvtool: cannot open '%s'\n", argv[1]);
        return 1;
    }
    std::string directory = absolute;
    const std::string file = directory.substr(directory.find_last_of('/') + 1);
    directory.erase(directory.find_last_of('/'));
    // The engine starts only once the path is known. The working directory is then set to the
    // scene's folder, so the document's relative file names resolve there.
    if (!taToolStartEngine())
        return 1;
    taSetWorkingDirectory(directory.c_str());

    int status = 0;
    {
        CTaSceneTable table(taSceneEngineOps());
        STaSceneBases bases;
        // Every kind of ID starts at 1, so item i of each document list becomes ID 1 + i. The
        // ObjectExist and FxEmitterExist lookups below rely on this.
        bases.object = bases.light = bases.emitter = bases.cubeMap = bases.cameraShader = 1;
        bases.renderer = bases.effect = 1;
        // The load's own error report is switched off and the last error is cleared, so
        // taGetLastError() below reports only this load's failure.
        taSetSceneLoadErrorReport(false);
        taClearLastError();
        // The scene goes into slot 0. A nonzero result ends the command, after shutting the engine
        // down.
        const int result = table.load(file.c_str(), 0, bases, false, directory.c_str(), false);
        if (result != 0) {
            int code = 0;
            const char* why = taGetLastError(&code);
            fprintf(stderr, "tarvtool: %s\n", why ? why : "the scene did not load");
            taShutdown();
            return 1;
        }
        const STaSceneSlot& slot = *table.slot(0);
        const STaSceneDesc& desc = *slot.desc;
        printf("scene: %s\n", absolute);
        printf("frames: %d to %d, step %d, %g frames per second\n", desc.frameStart, desc.frameEnd, desc.frameStep,
               double(desc.framesPerSecond));
        const char* music = taSceneString(desc.loadAudio);
        printf("music: %s\n", music && *music ? music : "(none)");
        printf("cameras: %zu\n", desc.cameraKeys.size());
        for (size_t i = 0; i < desc.lightKeys.size(); ++i) {
            const STaSceneLightKeys& light = desc.lightKeys[i];
            // A missing type reads as 1 (point) and a missing shadow type as 0. Shadow type 2 and
            // flag bit 0x20 are the cases this listing labels.
            printf("light %d: %s%s%s\n", bases.light + int(i), lightKind(taSceneInt(light.type, 1)),
                   taSceneInt(light.shadowType, 0) == 2 ? ", shadow map" : "",
                   (taSceneInt(light.flags, 0) & 0x20) ? ", volumetric" : "");
        }
        std::set<std::string> meshesLoaded;
        std::set<std::string> missing;
        for (size_t i = 0; i < desc.objectKeys.size(); ++i) {
            const STaSceneObjectKeys& object = desc.objectKeys[i];
            const int id = bases.object + int(i);
            const char* mesh = taSceneString(object.xfilename);
            const bool made = ObjectExist(id);
            // meshSource gives, per object, the index of the object it was cloned from, or -1 when
            // its mesh was loaded. Objects past the end of that list get -2, which is neither a
            // clone nor counted as a load below.
            const int source = i < slot.meshSource.size() ? slot.meshSource[i] : -2;
            // The label order matters. A failed object is FAILED whatever its source; otherwise it
            // is a clone, then a point cloud, then a loaded mesh.
            const std::string how = !made            ? "FAILED"
                                    : source >= 0    ? "clone of " + std::to_string(source)
                                    : object.pointCloudCount ? "point cloud of " + std::to_string(object.pointCloudCount) +
                                                                   " points"
                                                             : "loaded";
            const int morphs = made ? GetObjectMorphCount(id) : 0;
            const std::string targets = morphs > 0 ? ", " + std::to_string(morphs) + " morph targets" : "";
            printf("object %d '%s': %s, %s%s\n", id, text(taSceneString(object.name)), text(mesh), how.c_str(),
                   targets.c_str());
            if (!made)
                status = 1;
            // A mesh file that cannot be found is listed as missing even when the object was still
            // made.
            if (mesh && !fileThere(mesh))
                missing.insert(mesh);
            if (made && source == -1)
                meshesLoaded.insert(mesh ? mesh : "");
            // Surfaces are listed only for made objects that have a mesh description. object.mesh
            // is an index into desc.meshes, and a negative value means none.
            if (!made || object.mesh < 0)
                continue;
            const STaSceneMeshDesc& surfaces = desc.meshes[size_t(object.mesh)];
            CTaSceneNodeExt* ext = taGetSceneNodeExt(taGetObject(id));
            for (size_t s = 0; s < surfaces.surfaces.size(); ++s) {
                std::string macros;
                if (ext && s < ext->materialCount() && ext->getSurface(irr::u32(s))) {
                    // capacity goes in as the array size, 40, and comes back as the number of
                    // macros written. The loop also stops at the first null name.
                    STaFxMacro list[40];
                    int capacity = 40;
                    irr::video::E_MATERIAL_TYPE base = irr::video::EMT_SOLID;
                    const STaSurfaceNodeInfo info = ext->surfaceNodeInfo(irr::u32(s));
                    if (ext->getSurface(irr::u32(s))->getEffectCompileParameters(base, list, capacity, &info))
                        for (int m = 0; m < capacity && list[m].name; ++m)
                            macros += std::string(macros.empty() ? "" : " ") + list[m].name;
                } else {
                    // The document names a surface that the loaded object lacks or has no surface
                    // object for. This counts as a failure.
                    macros = "(the mesh has no such surface)";
                    status = 1;
                }
                printf("  surface %zu '%s': %s\n", s, text(surfaces.surfaces[s].name),
                       macros.empty() ? "(no macros)" : macros.c_str());
                for (const auto& channel : surfaces.surfaces[s].channels)
                    if (channel.imageFile && *channel.imageFile && !fileThere(channel.imageFile))
                        missing.insert(channel.imageFile);
            }
        }
        // Counts distinct mesh files loaded rather than cloned, against the number of objects. For
        // example, ten objects sharing one file through clones print "1 for 10 objects".
        printf("meshes loaded: %zu for %zu objects\n", meshesLoaded.size(), desc.objectKeys.size());
        for (size_t i = 0; i < desc.emitterKeys.size(); ++i) {
            const STaSceneEmitterKeys& emitter = desc.emitterKeys[i];
            const int id = bases.emitter + int(i);
            const char* image = taSceneString(emitter.clipFilename);
            // Emitters use the same ID scheme as objects: emitter i is ID 1 + i.
            const bool made = FxEmitterExist(id);
            printf("emitter %d '%s': %s, %s, %s\n", id, text(taSceneString(emitter.name)),
                   emitterKind(taSceneInt(emitter.type, -1), taSceneInt(emitter.nozzle, 0)),
                   image && *image ? image : "(the default particle)", made ? "made" : "FAILED");
            if (!made)
                status = 1;
            if (image && *image && !fileThere(image))
                missing.insert(image);
        }
        // Missing files are kept in a std::set, so each prints once and in sorted order.
        for (const std::string& m : missing)
            printf("missing: %s\n", m.c_str());
        for (const std::string& m : slot.messages)
            printf("message: %s\n", m.c_str());
        if (!missing.empty())
            status = 1;
        // The scene is removed while the table still exists. The table is destroyed at the end of
        // this block, before taShutdown() runs.
        table.remove(0);
    }
    taShutdown();
    return status;
}
