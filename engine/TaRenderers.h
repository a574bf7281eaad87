// Renderers under IDs: the command renderers that scenes keep in the renderer ID table, and render
// command lists run once into a texture.
#pragma once

#include <irrlicht.h>

class CTaRendererCtxAdv;
class ITaRenderer;
struct STaEffectParamBlock;
struct STaRenderCommandList;

// The advanced context of the engine's light pre-pass renderer; nullptr when the engine runs the
// simple renderer (or is not started).
CTaRendererCtxAdv* taGetRendererCtxAdv();

// A scene's render effect: effect `id` of the effect ID table (an existing one deleted first) from the
// block's file and compile flags, then the block's textures and values. 0, or -1 with "invalid effect
// ID %d : %s" (code 2) or "Failed to load effect '%s' : %s" (code 1).
int taMakeRenderEffect(int id, const STaEffectParamBlock& block);
// The block's values (and textures when asked) on effect `id`; false when any failed or no effect.
bool taApplyRenderEffectParameters(int id, const STaEffectParamBlock& block, bool textures);

// Makes the render targets of the list's "Create Texture" commands; false at the first failure
// (its message logged).
bool taCreateCommandTextures(const STaRenderCommandList& list);

// A command renderer under `id` from a scene's list, whose effect parameters name render effects by
// index: each becomes effect `effectBase` + index of the effect ID table, or is left out with
// "Renderer Command : missing effect for param '%s'" (warning, message box). 0, or -1 with the last
// error "invalid Renderer ID %d : %s" (code 1), "Failed to create renderer, context not avaiable"
// or "Failed to create renderer" (code -1); the ID stays free on failure.
int taCreateSceneRenderer(int id, int effectBase, const STaRenderCommandList& list);
bool taRendererExists(int id);
// Lets go of the renderer under `id` (the default one becomes current when it was); nothing when
// there is none.
void taDeleteRenderer(int id);
// Makes the renderer under `id` the current one: 0, or -1 with "Renderer ID %d does not exist. %s".
int taUseRenderer(int id);

// Runs the list once into `target` with a command renderer made for it (its textures made first)
// and marks that precalculated render targets exist. 0, or -1 with the reason logged.
int taRenderCommandsToTarget(const STaRenderCommandList& list, irr::video::ITexture* target);
