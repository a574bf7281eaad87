// Particle emitters.
#include "scene/TaFxEmitters.h"

#include "core/TaLog.h"
#include "effects/TaEffect.h"
#include "effects/TaEffectManager.h"
#include "engine/TaEffects.h"
#include "engine/TaEngine.h"
#include "engine/TaManager.h"
#include "engine/TaResourceManager.h"
#include "files/TaFile.h"
#include "nodes/TaSceneNodeExt.h"
#include "nodes/TaSurface.h"
#include "nodes/TaTextureManager.h"
#include "particles/TaParticleSystemSceneNode.h"
#include "scene/TaObjects.h"

#include <algorithm>
#include <functional>
#include <string>

using namespace irr;

namespace {

constexpr int kMacroCapacity = 32;
const char* const kDefaultImage = "TaDefaultParticle.png";
const char* const kDefaultEffect = "Particle.dae";

STaIdTable* table()
{
    return taEngine().fxEmitters.get();
}

CTaSceneNodeExt* extOf(CTaParticleSystemSceneNode* node)
{
    return node ? taGetSceneNodeExt(node) : nullptr;
}

CTaSurfaceLightwaveHV* surfaceOf(CTaParticleSystemSceneNode* node)
{
    CTaSceneNodeExt* ext = extOf(node);
    // The cast gives null when surface slot 0 holds some other surface type, so callers treat a
    // surface of another kind exactly like no surface.
    return ext ? dynamic_cast<CTaSurfaceLightwaveHV*>(ext->getSurface(0)) : nullptr;
}

// The surface's macros (a terminating pair after them) and base material; false when they do not fit.
bool surfaceMacros(CTaSurfaceLightwaveHV* surface, STaFxMacro* macros, video::E_MATERIAL_TYPE& base)
{
    // One of the 32 slots is held back, so the null name and value written at macros[capacity]
    // after the call still land inside the array even when 31 macros come back. That null name is
    // what ends every loop that walks the list.
    int capacity = kMacroCapacity - 1;
    if (!surface->getEffectCompileParameters(base, macros, capacity, nullptr))
        return false;
    macros[capacity].name = nullptr;
    macros[capacity].value = nullptr;
    return true;
}

// The node's effect file built for its surface as it is now, when the variant changed. False with
// the error (codes of SetFxEmitterEffectFromFile).
bool buildEffect(CTaParticleSystemSceneNode* node, int id)
{
    // An empty effect file means the effect came from the effect table through SetFxEmitterEffect,
    // or none was asked for. It is left untouched and counts as success, so refresh only reapplies
    // materials.
    if (node->effectFile.empty())
        return true;
    CTaSceneNodeExt* ext = extOf(node);
    CTaSurfaceLightwaveHV* surface = surfaceOf(node);
    if (!ext || !surface) {
        taErrorCode(1, "FxEmitter ID %d has no surface", id);
        return false;
    }
    STaFxMacro macros[kMacroCapacity];
    video::E_MATERIAL_TYPE base = video::EMT_SOLID;
    if (!surfaceMacros(surface, macros, base)) {
        taErrorCode(2, "FxEmitter ID %d Failed to get the effect compile parameters", id);
        return false;
    }
    // The variant key joins the found path, the base material number and each macro name. For
    // example, path "fx/Particle.dae", base 13 and macros A and B give "fx/Particle.dae|13 A B".
    // Macro values do not enter the key.
    const std::string path = taFindFile(node->effectFile.c_str());
    std::string variant = path + "|" + std::to_string(int(base));
    for (const STaFxMacro* m = macros; m->name; ++m)
        variant += std::string(" ") + m->name;
    // The same key with an effect still in slot 0 means nothing changed, so no compile happens.
    // The second test forces a build when the slot has been emptied even though the key still
    // matches.
    if (variant == node->effectVariant && ext->getEffect(0))
        return true;
    CTaManager* manager = taGetManager();
    // Without a manager no effect can be made, and the call goes down the failure path below with
    // the compile error.
    CTaEffect* effect = manager ? manager->getEffectManager()->createEffect(path.c_str(), base, macros) : nullptr;
    if (!effect) {
        taErrorCode(2, "FxEmitter ID %d: Failed to compile effect %s", id, path.c_str());
        // Clearing the key makes the next refresh try compiling again instead of matching a key
        // whose effect never arrived.
        node->effectVariant.clear();
        return false;
    }
    ext->setEffect(0, effect, 0, 0);
    // The effect is handed to the extension first; this then releases the reference createEffect
    // returned, the same pattern make uses for the surface.
    effect->drop();
    // The key is stored only after a successful compile, so it always describes the effect
    // actually in slot 0.
    node->effectVariant = variant;
    return true;
}

// Writes the node's material from its surface and effect again (the effect rebuilt for a new variant).
int refresh(CTaParticleSystemSceneNode* node, int id)
{
    // Materials are applied even when the build failed, so surface edits still reach the node with
    // whatever effect it kept; the caller only sees -1 and the error set by buildEffect.
    const bool built = buildEffect(node, id);
    if (CTaSceneNodeExt* ext = extOf(node))
        ext->applyMaterials();
    return built ? 0 : -1;
}

// Changes the emitter's surface and writes the node again.
int editSurface(int id, const std::function<void(STaSurfaceLightwaveHVData&)>& change)
{
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
    if (!node)
        return -1;
    CTaSurfaceLightwaveHV* surface = surfaceOf(node);
    if (!surface) {
        taErrorCode(1, "FxEmitter ID %d has no surface", id);
        return -1;
    }
    // The data is copied out, changed by the callback and written back whole. refresh then
    // rebuilds the effect only if the change altered the surface's variant key.
    STaSurfaceLightwaveHVData data = surface->getData();
    change(data);
    surface->setData(data);
    return refresh(node, id);
}

// Changes the emitter's simulation.
int editEmitter(int id, const std::function<void(CTaFxEmitter&)>& change)
{
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
    if (!node)
        return -1;
    // Simulation settings live on the emitter, not the surface, so neither a refresh nor an effect
    // rebuild is needed here.
    change(*node->getEmitter());
    return 0;
}

// The mesh of an object (its first frame), or nullptr with the error.
scene::IMesh* objectMesh(int object)
{
    scene::ISceneNode* node = static_cast<scene::ISceneNode*>(idGet(taEngine().objects.get(), object));
    scene::IMesh* mesh = nullptr;
    // Animated nodes are recognised by type and give frame 0 of their animated mesh. Other nodes
    // must be mesh scene nodes. Error code 3 matches the object argument's position in the
    // Make...Mesh calls.
    if (node && node->getType() == scene::ESNT_ANIMATED_MESH) {
        scene::IAnimatedMesh* frames = static_cast<scene::IAnimatedMeshSceneNode*>(node)->getMesh();
        mesh = frames ? frames->getMesh(0) : nullptr;
    } else if (auto* meshNode = dynamic_cast<scene::IMeshSceneNode*>(node)) {
        mesh = meshNode->getMesh();
    }
    if (!mesh)
        taErrorCode(3, "failed to get mesh of object ID %d", object);
    return mesh;
}

// A new emitter node under `id` (the old one deleted first) with its surface and the default effect.
CTaParticleSystemSceneNode* make(int id, const char* image, ETaParticleSource source, scene::IMesh* mesh)
{
    STaEngineContext& engine = taEngine();
    CTaManager* manager = taGetManager();
    STaIdTable* emitters = table();
    if (!emitters || !manager || !engine.sceneManager)
        return nullptr;
    // Deleting first frees the ID and detaches every child emitter of the old node before the new
    // node takes its place.
    DeleteFxEmitter(id);
    // A trial insert checks that the table accepts the ID before any node is built. The entry is
    // removed straight away so that the node itself can go in under the ID below.
    if (idInsert(emitters, id, emitters) != 0) {
        taErrorCode(1, "invalid FxEmitter ID %d : %s", id, idGetErrorText());
        return nullptr;
    }
    idRemove(emitters, id);
    const CTaCurlNoise* curl = nullptr;
    // The curl noise comes from the resource manager when there is one; otherwise the node is
    // built with a null curl-noise pointer.
    if (CTaResourceManager* resources = manager->getResourceManager())
        curl = &resources->curlNoise();
    // The node is created under the scene root. The table keeps the reference from new, which
    // DeleteFxEmitter gives back with drop after remove.
    auto* node = new CTaParticleSystemSceneNode(engine.sceneManager->getRootSceneNode(), engine.sceneManager,
                                                manager->getVideoDriverExt(), source, curl, mesh);
    idInsert(emitters, id, node);
    CTaSceneNodeExt* ext = taAttachSceneNodeExt(node, manager->getVideoDriverExt());
    auto* surface = new CTaSurfaceLightwaveHV();
    // A null or empty image name falls back to the default particle picture.
    const char* file = image && *image ? image : kDefaultImage;
    STaSurfaceLightwaveHVData data = surface->getData();
    data.texture = manager->getTextureManager()->getTexture(taFindFile(file), true);
    surface->setData(data);
    ext->setSurface(0, surface);
    surface->drop();
    node->effectFile = kDefaultEffect;
    // The image error is set only when the effect built, so a compile error stays the last error.
    // Either way the node is kept, its materials applied and the node returned.
    if (buildEffect(node, id) && !data.texture)
        taErrorCode(2, "failed to load particle image '%s'", file);
    ext->applyMaterials();
    return node;
}

int makeOnMesh(int id, const char* image, int object, ETaParticleSource source, int kind)
{
    // The mesh is fetched before make deletes anything under the ID, so a bad object leaves an
    // existing emitter in place.
    scene::IMesh* mesh = objectMesh(object);
    if (!mesh)
        return -1;
    // Only the static source hands the mesh to the constructor. The other sources get it
    // afterwards through the emitter, together with their kind. For the static source `kind` is
    // never used.
    CTaParticleSystemSceneNode* node = make(id, image, source, source == ETAPS_STATIC ? mesh : nullptr);
    if (!node)
        return -1;
    if (source != ETAPS_STATIC) {
        node->getEmitter()->setKind(kind);
        node->getEmitter()->setMesh(mesh);
    }
    return 0;
}

} // namespace

CTaParticleSystemSceneNode* taGetFxEmitter(int id, int code)
{
    // `code` is the argument position reported with the error. The default 1 fits the calls whose
    // ID is their first argument.
    auto* node = static_cast<CTaParticleSystemSceneNode*>(table() ? idGet(table(), id) : nullptr);
    if (!node)
        taErrorCode(code, "FxEmitter ID %d does not exist. %s", id, idGetErrorText());
    return node;
}

// --- Making ---

int MakeFxEmitterBox(int id, const char* image, float x, float y, float z)
{
    // Box and sphere both use the shared source with no mesh; the three values set the generator
    // size on each axis.
    CTaParticleSystemSceneNode* node = make(id, image, ETAPS_SHARED, nullptr);
    if (!node)
        return -1;
    node->getEmitter()->setKind(ETAFXK_BOX);
    node->getEmitter()->setGeneratorSize(x, y, z);
    return 0;
}

int MakeFxEmitterSphere(int id, const char* image, float rx, float ry, float rz)
{
    CTaParticleSystemSceneNode* node = make(id, image, ETAPS_SHARED, nullptr);
    if (!node)
        return -1;
    node->getEmitter()->setKind(ETAFXK_SPHERE);
    node->getEmitter()->setGeneratorSize(rx, ry, rz);
    return 0;
}

int MakeFxEmitterMeshStatic(int id, const char* image, int object)
{
    return makeOnMesh(id, image, object, ETAPS_STATIC, ETAFXK_BOX);
}

int MakeFxEmitterMeshVertices(int id, const char* image, int object)
{
    return makeOnMesh(id, image, object, ETAPS_PRIVATE, ETAFXK_MESH_VERTICES);
}

int MakeFxEmitterMeshNormal(int id, const char* image, int object)
{
    return makeOnMesh(id, image, object, ETAPS_PRIVATE, ETAFXK_MESH_NORMALS);
}

int taMakeFxEmitterMeshSurface(int id, const char* image, int object)
{
    return makeOnMesh(id, image, object, ETAPS_PRIVATE, ETAFXK_MESH_SURFACE);
}

int taMakeFxEmitterFromParent(int id, const char* image, bool deaths)
{
    CTaParticleSystemSceneNode* node = make(id, image, ETAPS_SHARED, nullptr);
    if (!node)
        return -1;
    // The parent emitter itself is set separately through taSetFxEmitterParent.
    node->getEmitter()->setKind(deaths ? ETAFXK_PARENT_DEATHS : ETAFXK_PARENT_PARTICLES);
    return 0;
}

int taSetFxEmitterParent(int id, int parent)
{
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
    if (!node)
        return -1;
    // Any negative parent detaches without a lookup, so no error is set.
    if (parent < 0) {
        node->getEmitter()->setParentEmitter(nullptr);
        return 0;
    }
    // Code 2 marks the parent argument as the one at fault.
    CTaParticleSystemSceneNode* other = taGetFxEmitter(parent, 2);
    if (!other)
        return -1;
    // An emitter is never its own parent: it would be born from the particles it is adding.
    node->getEmitter()->setParentEmitter(other == node ? nullptr : other->getEmitter());
    return 0;
}

// --- The node ---

bool FxEmitterExist(int id)
{
    // Unlike taGetFxEmitter, this sets no error for a missing ID.
    return table() && idGet(table(), id) != nullptr;
}

int ShowFxEmitter(int id)
{
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
    if (!node)
        return -1;
    node->setVisible(true);
    return 0;
}

int HideFxEmitter(int id)
{
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
    if (!node)
        return -1;
    node->setVisible(false);
    return 0;
}

void DeleteFxEmitter(int id)
{
    STaIdTable* emitters = table();
    auto* node = static_cast<CTaParticleSystemSceneNode*>(emitters ? idGet(emitters, id) : nullptr);
    if (!node)
        return;
    // The entry is taken out before the scan, so the loop cannot meet the emitter itself. Every ID
    // from 0 to the highest is visited, and each child whose parent is this emitter is detached.
    idRemove(emitters, id);
    // No child keeps reading the particles of an emitter that goes.
    for (int other = 0; other <= idHighest(emitters); ++other)
        if (auto* child = static_cast<CTaParticleSystemSceneNode*>(idGet(emitters, other)))
            if (child->getEmitter()->parentEmitter() == node->getEmitter())
                child->getEmitter()->setParentEmitter(nullptr);
    // remove takes the node off its parent, and drop gives back the reference the table held since
    // make.
    node->remove();
    node->drop();
}

int PositionFxEmitter(int id, float x, float y, float z)
{
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
    if (!node)
        return -1;
    node->setPosition(core::vector3df(x, y, z));
    return 0;
}

int RotateFxEmitter(int id, float x, float y, float z)
{
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
    if (!node)
        return -1;
    node->setRotation(core::vector3df(x, y, z));
    return 0;
}

int LockFxEmitterOn(int id)
{
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
    // With no camera the call fails without setting an error.
    if (!node || !taEngine().camera)
        return -1;
    // As a child of the camera, the emitter's position and rotation are taken relative to the
    // camera.
    node->setParent(taEngine().camera);
    return 0;
}

int LockFxEmitterOff(int id)
{
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
    if (!node)
        return -1;
    node->setParent(nullptr);
    return 0;
}

int taSetFxEmitterSelectionMask(int id, unsigned mask)
{
    // extOf passes a null node through, so a missing emitter also returns -1; taGetFxEmitter has
    // already set its error.
    CTaSceneNodeExt* ext = extOf(taGetFxEmitter(id));
    if (!ext)
        return -1;
    ext->setSelectionMask(mask);
    return 0;
}

// --- The simulation ---

int SetFxEmitterVelocity(int id, float x, float y, float z)
{
    // editEmitter runs the lambda before returning, so capturing the arguments by reference is all
    // each setter below needs.
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setVelocity(x, y, z); });
}

int SetFxEmitterGravity(int id, float x, float y, float z)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setGravity(x, y, z); });
}

int SetFxEmitterParentMotion(int id, float value)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setParentMotion(value); });
}

int SetFxEmitterBirthRate(int id, float value)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setBirthRate(value); });
}

int SetFxEmitterExplosion(int id, float value)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setExplosion(value); });
}

int SetFxEmitterWeight(int id, float value)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setWeight(value, 0); });
}

int SetFxEmitterResistance(int id, float value)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setResistance(value, 0); });
}

int SetFxEmitterVibration(int id, float value)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setVibration(value, 0); });
}

int SetFxEmitterLifeTime(int id, float life, float variation)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setLifeTime(life, variation); });
}

int SetFxEmitterParticleLimit(int id, int count)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setParticleLimit(count); });
}

int taSetFxEmitterRandomVelocity(int id, float amount)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setRandomVelocity(amount); });
}

int taSetFxEmitterCurlNoisePower(int id, float power)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setCurlNoisePower(power); });
}

int taSetFxEmitterCurlNoiseFrequency(int id, float frequency)
{
    return editEmitter(id, [&](CTaFxEmitter& e) { e.setCurlNoiseFrequency(frequency); });
}

int FxResetEmitter(int id)
{
    return editEmitter(id, [](CTaFxEmitter& e) { e.reset(); });
}

int FxResetEmitterEmittedCount(int id)
{
    return editEmitter(id, [](CTaFxEmitter& e) { e.resetEmittedCount(); });
}

// --- The look ---

int SetFxEmitterParticleSize(int id, float size)
{
    // Both the emitter and the surface get twice the given size; for example, size 1.5 gives quads
    // of side 3. The emitter is changed first, so a failure in the surface step leaves the emitter
    // already updated.
    if (editEmitter(id, [&](CTaFxEmitter& e) { e.setSize(2 * size, 0); }) != 0)
        return -1;
    return editSurface(id, [&](STaSurfaceLightwaveHVData& s) { s.size = 2 * size; });
}

int SetFxEmitterBlendMode(int id, int mode)
{
    // Only mode 1 turns on depth sorting. The surface code maps 1 to 0 and 3 to 2. Every other
    // mode, such as 0 or 2, maps to 1.
    const bool sorted = mode == 1;
    if (editEmitter(id, [&](CTaFxEmitter& e) { e.setDepthSort(sorted); }) != 0)
        return -1;
    return editSurface(id, [&](STaSurfaceLightwaveHVData& s) { s.blendMode = mode == 1 ? 0 : mode == 3 ? 2 : 1; });
}

int SetFxEmitterColor(int id, unsigned colour)
{
    // Clearing hasTexture makes the colour drive the particles. For example, 0x80FF8000 gives red
    // 1.0, green 128/255 ≈ 0.502 and blue 0. The top byte is dropped and colour[3] keeps its
    // earlier value.
    return editSurface(id, [&](STaSurfaceLightwaveHVData& s) {
        s.hasTexture = 0;
        s.colour[0] = ((colour >> 16) & 0xFF) / 255.0f;
        s.colour[1] = ((colour >> 8) & 0xFF) / 255.0f;
        s.colour[2] = (colour & 0xFF) / 255.0f;
    });
}

int SetFxEmitterUseImageColor(int id)
{
    return editSurface(id, [](STaSurfaceLightwaveHVData& s) {
        s.hasTexture = 1;
        // All four channels, alpha included, go back to 1, and hasTexture is set again.
        std::fill(s.colour, s.colour + 4, 1.0f);
    });
}

int SetFxEmitterRotation(int id, float degrees)
{
    return editSurface(id, [&](STaSurfaceLightwaveHVData& s) { s.rotation = degrees; });
}

int taSetFxEmitterColorGradient(int id, const float* keys, int count)
{
    // count is clamped to 0..8, and a null array means 0 keys, which empties the gradient. For
    // example, count 12 keeps 8 keys and reads 40 floats.
    const int n = keys ? std::min(std::max(count, 0), 8) : 0;
    return editSurface(id, [&](STaSurfaceLightwaveHVData& s) {
        s.colourKeyCount = n;
        for (int k = 0; k < n; ++k) {
            s.colourKeyPositions[k] = keys[5 * k];
            // Key k starts at keys[5k]. Its position sits there, and the four colour values are
            // copied from keys[5k+1] through keys[5k+4].
            std::copy(keys + 5 * k + 1, keys + 5 * k + 5, s.colourKeyValues[k]);
        }
    });
}

int taSetFxEmitterSizeGradient(int id, const float* keys, int count)
{
    const int n = keys ? std::min(std::max(count, 0), 8) : 0;
    return editSurface(id, [&](STaSurfaceLightwaveHVData& s) {
        s.sizeKeyCount = n;
        for (int k = 0; k < n; ++k) {
            s.sizeKeyPositions[k] = keys[5 * k];
            // The size gradient keeps the 5-float stride of the colour gradient but reads only the
            // first value after each position.
            s.sizeKeyValues[k] = keys[5 * k + 1];
        }
    });
}

// --- The effect ---

int SetFxEmitterEffect(int id, int effectId)
{
    // Code 2 blames the effect argument, and the effect is looked up before the emitter.
    CTaEffect* effect = taGetEffect(effectId, 2);
    if (!effect)
        return -1;
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
    CTaSceneNodeExt* ext = extOf(node);
    if (!ext)
        return -1;
    // Clearing the file makes later refreshes skip rebuilding, so this table effect stays through
    // surface edits until another effect is set.
    node->effectFile.clear();
    node->effectVariant.clear();
    ext->setEffect(0, effect, 0, 0);
    ext->applyMaterials();
    return 0;
}

int SetFxEmitterEffectFromFile(int id, const char* file)
{
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id);
    if (!node)
        return -1;
    // A null file becomes empty, which leaves the current effect in place. Clearing the key forces
    // a compile even when the file and surface are unchanged.
    node->effectFile = file ? file : "";
    node->effectVariant.clear();
    return refresh(node, id);
}

int SetFxEmitterDefaultEffect(int id)
{
    return SetFxEmitterEffectFromFile(id, kDefaultEffect);
}

int SetFxEmitterEffectTechnique(int id, int technique)
{
    CTaSceneNodeExt* ext = extOf(taGetFxEmitter(id));
    if (!ext)
        return -1;
    // The technique is set on effect slot 0, the slot every other effect call here uses.
    ext->setTechnique(0, technique);
    return 0;
}

int LoadEffectForFxEmitter(const char* file, int effectId, int id)
{
    STaIdTable* effects = taEngine().effects.get();
    CTaManager* manager = taGetManager();
    if (!effects || !manager)
        return -1;
    // The codes follow argument positions, the emitter ID being the third argument.
    CTaParticleSystemSceneNode* node = taGetFxEmitter(id, 3);
    if (!node)
        return -1;
    if (!extOf(node)) {
        taErrorCode(3, "FxEmitter ID %d does not have node extension", id);
        return -1;
    }
    CTaSurfaceLightwaveHV* surface = surfaceOf(node);
    STaFxMacro macros[kMacroCapacity];
    video::E_MATERIAL_TYPE base = video::EMT_SOLID;
    // The emitter and its surface are checked before the effect ID is touched, so these failures
    // leave the effect table as it was.
    if (!surface || !surfaceMacros(surface, macros, base)) {
        taErrorCode(4, "Invalid surface for the FxEmitter ID %d", id);
        return -1;
    }
    // Any effect already under effectId is deleted before compiling, so it is gone even when the
    // compile below fails.
    DeleteEffect(effectId);
    if (idInsert(effects, effectId, effects) != 0) {
        taErrorCode(2, "invalid effect ID %d : %s", effectId, idGetErrorText());
        return -1;
    }
    idRemove(effects, effectId);
    CTaEffect* effect = manager->getEffectManager()->createEffect(taFindFile(file ? file : ""), base, macros);
    if (!effect) {
        taErrorCode(1, "Failed to load effect '%s' : %s", file ? file : "",
                    manager->getEffectManager()->getLastError().c_str());
        return -1;
    }
    // The effect table keeps the reference createEffect returned.
    idInsert(effects, effectId, effect);
    return 0;
}
