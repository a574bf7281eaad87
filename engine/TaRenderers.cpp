// Renderers under IDs and command lists rendered into textures.
#include "engine/TaRenderers.h"

#include "core/TaIdTable.h"
#include "core/TaLog.h"
#include "effects/TaEffectManager.h"
#include "effects/TaEffectParams.h"
#include "effects/TaEffect.h"
#include "engine/TaEffects.h"
#include "engine/TaEngine.h"
#include "engine/TaManager.h"
#include "files/TaFile.h"
#include "nodes/TaTextureManager.h"
#include "render/TaRenderCmds.h"
#include "render/TaRendererCtxAdv.h"
#include "render/TaRendererLpp.h"
#include "render/TaRendererManager.h"

using namespace irr;

CTaRendererCtxAdv* taGetRendererCtxAdv()
{
    // Only the light pre-pass renderer has the advanced context. Any other default renderer, or
    // none at all, fails the dynamic_cast and gives nullptr.
    auto* lpp = dynamic_cast<CTaRendererLpp*>(taEngine().defaultRenderer);
    return lpp ? lpp->context() : nullptr;
}

int taMakeRenderEffect(int id, const STaEffectParamBlock& block)
{
    STaIdTable* table = taEngine().effects.get();
    CTaManager* manager = taGetManager();
    const char* file = block.fileName.c_str();
    if (!table || !manager) {
        taErrorCode(1, "Failed to load effect '%s' : %s", file, "the engine is not started");
        return -1;
    }
    // The table is probed with a placeholder value (the table itself), so an ID the table rejects
    // fails with its own error text before any file is compiled. The placeholder is removed
    // straight away.
    DeleteEffect(id);
    if (idInsert(table, id, table) != 0) {
        taErrorCode(2, "invalid effect ID %d : %s", id, idGetErrorText());
        return -1;
    }
    idRemove(table, id);
    // There is room for 32 macros plus the null pair that ends the list. The first pair is null,
    // so the list is terminated even if nothing is appended. When the flags do not fit, only a
    // warning is logged and compilation goes on with whatever the list holds. `storage` backs the
    // macro texts until createEffect returns.
    STaFxMacro macros[33];
    macros[0] = STaFxMacro{nullptr, nullptr};
    std::string storage;
    if (!taAppendCompileFlags(block.compileFlags.c_str(), macros, 33, storage))
        taPrint(ETALOG_WARN, "Effect ID %d : the compile flags of %s do not fit, left out", id, file);
    CTaEffect* effect = manager->getEffectManager()->createEffect(taFindFile(file), -1, macros);
    if (!effect) {
        taErrorCode(1, "Failed to load effect '%s' : %s", file, manager->getEffectManager()->getLastError().c_str());
        return -1;
    }
    idInsert(table, id, effect); // the table holds the reference createEffect gave
    // Textures and values are applied right away, and the result is ignored: a parameter that
    // fails does not undo the new effect.
    taApplyRenderEffectParameters(id, block, true);
    return 0;
}

bool taApplyRenderEffectParameters(int id, const STaEffectParamBlock& block, bool textures)
{
    auto* effect = static_cast<CTaEffect*>(idGet(taEngine().effects.get(), id));
    CTaManager* manager = taGetManager();
    if (!effect || !manager)
        return false;
    bool ok = true;
    // Both calls always run, so a texture failure still lets the values be set; the result is
    // false if either one failed.
    if (textures)
        ok = taApplyEffectTextures(effect, block, manager->getTextureManager());
    return taApplyEffectParameters(effect, block) && ok;
}

bool taCreateCommandTextures(const STaRenderCommandList& list)
{
    CTaManager* manager = taGetManager();
    // False when the engine has no manager.
    return manager && manager->getRendererManager()->createCommandTextures(list);
}

int taCreateSceneRenderer(int id, int effectBase, const STaRenderCommandList& sceneList)
{
    STaIdTable* table = taEngine().renderers.get();
    CTaManager* manager = taGetManager();
    if (!table || !manager) {
        taErrorCode(1, "invalid Renderer ID %d : %s", id, "the engine is not started");
        return -1;
    }
    // The ID is held while the renderer is made, so that nothing else takes it meanwhile.
    if (idInsert(table, id, table) != 0) {
        taErrorCode(1, "invalid Renderer ID %d : %s", id, idGetErrorText());
        return -1;
    }
    // The caller's list is copied, so the shader files and the resolved effects are set on the
    // copy only. Opaque commands use Lpp.hlsl and transparent ones use Forward.hlsl.
    STaRenderCommandList list = sceneList;
    list.opaqueFile = taFindFile("Lpp.hlsl");
    list.transparentFile = taFindFile("Forward.hlsl");
    for (STaRenderCommand& command : list.commands)
        for (size_t k = 0; k < command.parameters.size();) {
            STaRenderCommandParam& parameter = command.parameters[k];
            if (parameter.kind == ETARENDERPARAM_EFFECT && !parameter.effect) {
                // Effect parameters that are not already bound are looked up as effectBase +
                // effectIndex; for example, base 100 and index 2 names effect 102. A negative
                // index is refused even if that sum finds an effect.
                parameter.effect = static_cast<CTaEffect*>(idGet(taEngine().effects.get(), effectBase + parameter.effectIndex));
                if (!parameter.effect || parameter.effectIndex < 0) {
                    taPrint(ETALOG_WARN | ETALOG_MESSAGEBOX, "Renderer Command : missing effect for param '%s'",
                            parameter.name.c_str());
                    command.parameters.erase(command.parameters.begin() + long(k));
                    continue;
                }
            }
            ++k;
        }
    CTaRendererCtxAdv* context = taGetRendererCtxAdv();
    if (!context) {
        // The placeholder is removed before every return from here on. The ID is therefore free
        // again after a failure, and only the finished renderer takes it on success.
        idRemove(table, id);
        taErrorCode(-1, "Failed to create renderer, context not avaiable");
        return -1;
    }
    ITaRenderer* renderer = manager->getRendererManager()->createRendererCmds(context, list);
    idRemove(table, id);
    if (!renderer) {
        taErrorCode(-1, "Failed to create renderer");
        return -1;
    }
    idInsert(table, id, renderer); // the table holds the reference the manager gave
    return 0;
}

bool taRendererExists(int id)
{
    STaIdTable* table = taEngine().renderers.get();
    return table && idGet(table, id) != nullptr;
}

void taDeleteRenderer(int id)
{
    STaIdTable* table = taEngine().renderers.get();
    auto* renderer = table ? static_cast<ITaRenderer*>(idGet(table, id)) : nullptr;
    if (!renderer)
        return;
    idRemove(table, id);
    // A renderer that is current is unset before it is dropped, so the current slot never points
    // at a released renderer.
    if (taEngine().currentRenderer == renderer)
        taSetCurrentRenderer(nullptr);
    renderer->drop();
}

int taUseRenderer(int id)
{
    STaIdTable* table = taEngine().renderers.get();
    auto* renderer = table ? static_cast<ITaRenderer*>(idGet(table, id)) : nullptr;
    if (!renderer) {
        taErrorCode(1, "Renderer ID %d does not exist. %s", id, table ? idGetErrorText() : "the engine is not started");
        return -1;
    }
    taSetCurrentRenderer(renderer);
    return 0;
}

int taRenderCommandsToTarget(const STaRenderCommandList& list, video::ITexture* target)
{
    CTaManager* manager = taGetManager();
    CTaRendererCtxAdv* context = taGetRendererCtxAdv();
    if (!manager || !context) {
        taPrint(ETALOG_ERROR, "Failed to create renderer, context not avaiable");
        return -1;
    }
    // The flag is set before the textures and the renderer are made, so it stays set even when a
    // later step fails.
    taSetPrecalculatedRenderTargets();
    if (!manager->getRendererManager()->createCommandTextures(list))
        return -1;
    ITaRenderer* renderer = manager->getRendererManager()->createRendererCmds(context, list);
    if (!renderer)
        return -1;
    // The current renderer is grabbed so it survives the swap. When it was the default renderer,
    // nullptr is passed back instead, the same way taDeleteRenderer falls back to the default one.
    ITaRenderer* previous = taGetCurrentRenderer();
    previous->grab();
    taSetCurrentRenderer(renderer);
    const bool rendered = taRenderToTarget(target);
    taSetCurrentRenderer(previous == taEngine().defaultRenderer ? nullptr : previous);
    previous->drop();
    // The one-off renderer is released as soon as the single render is done; it is never entered
    // in the ID table.
    renderer->drop();
    return rendered ? 0 : -1;
}
