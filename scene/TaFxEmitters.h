// Particle emitters: particle-system scene nodes in the engine's emitter table, the operations the
// script API and scene loading share. Every emitter's node carries an extension with one HyperVoxel
// surface (the particles' look) and draws with the particle effect built for that surface
// ("Particle.dae" unless another is given), rebuilt in the surface's new variant whenever a
// setting changes it. Failures set the last error with the position of the argument at fault as
// its code ("FxEmitter ID %d does not exist. %s", code 1, for an empty ID).
#pragma once

#include <irrlicht.h>

class CTaParticleSystemSceneNode;

// --- Making ---
// An existing emitter under the ID is deleted first. The image is the particles' picture (loaded
// through the texture manager; "TaDefaultParticle.png" when empty or null): "invalid FxEmitter ID
// %d : %s" (code 1), "failed to load particle image '%s'" (code 2, the emitter is made without one).
int MakeFxEmitterBox(int id, const char* image, float x, float y, float z);
int MakeFxEmitterSphere(int id, const char* image, float rx, float ry, float rz);
// Emitters on an object's mesh: one fixed particle per vertex (static), births on the vertices in
// turn, or along their normals. "failed to get mesh of object ID %d" (code 3).
int MakeFxEmitterMeshStatic(int id, const char* image, int object);
int MakeFxEmitterMeshVertices(int id, const char* image, int object);
int MakeFxEmitterMeshNormal(int id, const char* image, int object);
// What documents reach beyond the script names: births on random points of an object's surface,
// and births from another emitter's live particles (`deaths` false) or where they died (true),
// the parent given by taSetFxEmitterParent.
int taMakeFxEmitterMeshSurface(int id, const char* image, int object);
int taMakeFxEmitterFromParent(int id, const char* image, bool deaths);
// The parent emitter of a parent kind (-1: none). "FxEmitter ID %d does not exist" for the parent
// (code 2).
int taSetFxEmitterParent(int id, int parent);

// --- The node ---
bool FxEmitterExist(int id);
int ShowFxEmitter(int id);
int HideFxEmitter(int id);
// Removes the node and frees the ID; nothing when empty. Children of its particles lose their parent.
void DeleteFxEmitter(int id);
int PositionFxEmitter(int id, float x, float y, float z);
int RotateFxEmitter(int id, float x, float y, float z); // degrees
// Follows the camera (its parent), or leaves the scene graph until it gets a parent again.
int LockFxEmitterOn(int id);
int LockFxEmitterOff(int id);
int taSetFxEmitterSelectionMask(int id, unsigned mask);

// --- The simulation ---
int SetFxEmitterVelocity(int id, float x, float y, float z);
int SetFxEmitterGravity(int id, float x, float y, float z);
int SetFxEmitterParentMotion(int id, float value);
int SetFxEmitterBirthRate(int id, float value);
int SetFxEmitterExplosion(int id, float value);
int SetFxEmitterWeight(int id, float value);
int SetFxEmitterResistance(int id, float value);
int SetFxEmitterVibration(int id, float value);
int SetFxEmitterLifeTime(int id, float life, float variation);
int SetFxEmitterParticleLimit(int id, int count);
int taSetFxEmitterRandomVelocity(int id, float amount);
int taSetFxEmitterCurlNoisePower(int id, float power);
int taSetFxEmitterCurlNoiseFrequency(int id, float frequency);
int FxResetEmitter(int id);
int FxResetEmitterEmittedCount(int id);

// --- The look (the HyperVoxel surface) ---
// The particle size s: drawn quads of side 2 × s.
int SetFxEmitterParticleSize(int id, float size);
// 1 alpha blending with the particles sorted back to front, 3 subtractive, anything else additive.
int SetFxEmitterBlendMode(int id, int mode);
// 0xAARRGGBB (alpha ignored): the particles' colour, the image giving only their shape.
int SetFxEmitterColor(int id, unsigned colour);
// The image's own colours.
int SetFxEmitterUseImageColor(int id);
int SetFxEmitterRotation(int id, float degrees);
// Gradients over a particle's life: `count` keys of 5 floats (position, then red, green, blue,
// alpha; or size and three ignored), at most 8 kept.
int taSetFxEmitterColorGradient(int id, const float* keys, int count);
int taSetFxEmitterSizeGradient(int id, const float* keys, int count);

// --- The effect ---
// An effect of the effect table as it stands (no longer rebuilt with the surface).
int SetFxEmitterEffect(int id, int effect);
// An effect compiled from a file for the surface's variant (rebuilt with it): "FxEmitter ID %d has
// no surface" (code 1), "FxEmitter ID %d Failed to get the effect compile parameters" (code 2),
// "FxEmitter ID %d: Failed to compile effect %s" (code 2).
int SetFxEmitterEffectFromFile(int id, const char* file);
int SetFxEmitterDefaultEffect(int id);
int SetFxEmitterEffectTechnique(int id, int technique);
// Loads an effect under `effectId` compiled for the emitter's surface: "FxEmitter ID %d does not
// exist" (code 3), "FxEmitter ID %d does not have node extension" (code 3), "Invalid surface for the
// FxEmitter ID %d" (code 4).
int LoadEffectForFxEmitter(const char* file, int effectId, int id);

// The node of an emitter, or nullptr with the error (code `code`).
CTaParticleSystemSceneNode* taGetFxEmitter(int id, int code = 1);
