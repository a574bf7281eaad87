// The engine manager.
#include "engine/TaManager.h"

#include "effects/TaEffectBind.h"
#include "nodes/TaSceneNodeExt.h"

#include "core/TaLog.h"
#include "engine/TaResourceManager.h"
#include "particles/TaCurlNoise.h"
#include "effects/TaEffectManager.h"
#include "effects/TaGPUProgrammingServices.h"
#include "nodes/TaSurfaceManager.h"
#include "nodes/TaTextureManager.h"
#include "render/TaRenderServices.h"
#include "render/TaRendererManager.h"
#include "driver/TaVideoDriverExt.h"

namespace {
// The scene table belongs to the scene layer above the engine, which registers how to make and
// release it (taSetSceneManagerFactory); without it the slot stays empty.
CTaSceneManager* (*g_createSceneManager)(irr::IrrlichtDevice*) = nullptr;
void (*g_destroySceneManager)(CTaSceneManager*) = nullptr;
} // namespace

void taSetSceneManagerFactory(CTaSceneManager* (*create)(irr::IrrlichtDevice*), void (*destroy)(CTaSceneManager*))
{
    g_createSceneManager = create;
    g_destroySceneManager = destroy;
}

// The device is grabbed here and dropped last in the destructor, so it outlives every sub-manager
// that was given it.
CTaManager::CTaManager(irr::IrrlichtDevice* device) : m_device(device)
{
    m_device->grab();
}

// Builds the sub-managers in the order they depend on each other: the driver extension before the
// texture, renderer and render-service managers that take it, render services before the effect
// manager, and the effect manager before the resource manager. Returns nullptr for a null device,
// or when the render services are not valid, in which case the partly built manager is deleted.
CTaManager* CTaManager::create(irr::IrrlichtDevice* device)
{
    if (!device)
        return nullptr;
    CTaManager* manager = new CTaManager(device);
    manager->m_gpu = new CTaGPUProgrammingServices(device);
    manager->m_driverExt = taCreateVideoDriverExt(device);
    taAddDdsImageLoader(device->getVideoDriver());
    manager->m_textureManager = new CTaTextureManager(device, manager->m_driverExt);
    // The scene table is made only when both factory functions are registered. The destroy
    // function is copied with it, so the destructor releases the table with the function that
    // matched its creator, even if the factory is replaced later.
    if (g_createSceneManager && g_destroySceneManager) {
        manager->m_sceneManager = g_createSceneManager(device);
        manager->m_destroySceneManager = g_destroySceneManager;
    }
    manager->m_surfaceManager = new CTaSurfaceManager(device);
    manager->m_rendererManager = new CTaRendererManager(device, manager->m_driverExt);
    // The GPU services get the driver extension only here, after the extension exists.
    manager->m_gpu->setVideoDriverExt(manager->m_driverExt);
    manager->m_renderServices = new CTaRenderServices(device, manager->m_driverExt);
    manager->m_rendererManager->setRenderServices(manager->m_renderServices);
    // This is checked after the renderer manager already holds the render services, so deleting
    // the manager tears both down together.
    if (!manager->m_renderServices->isValid()) {
        delete manager;
        return nullptr;
    }
    manager->m_effectManager =
        new CTaEffectManager(device, manager->m_driverExt, manager->m_gpu, manager->m_rendererManager,
                             manager->m_renderServices, manager->m_textureManager, manager->m_sceneManager);
    manager->m_resourceManager = new CTaResourceManager(device, manager->m_effectManager, manager->m_renderServices);
    // "CurlNoise3D" is made from the resource manager's curl-noise volume.
    manager->m_textureManager->setCurlNoiseSource(
        [](void* user, int& edge, const int8_t*& vectors) {
            // The resource manager arrives as `user`. The callback reports false while the
            // curl-noise volume is empty. Otherwise it gives the edge length and a pointer into
            // the volume's own vector storage, which lives only as long as that volume does.
            const CTaCurlNoise& curl = static_cast<CTaResourceManager*>(user)->curlNoise();
            if (curl.empty())
                return false;
            edge = curl.size();
            vectors = curl.vectors().data();
            return true;
        },
        manager->m_resourceManager);
    // The surface binds read the drawn node's extension.
    taSetNodeBindLookup(taNodeBindInfoOfExtension);
    return manager;
}

CTaManager::~CTaManager()
{
    // The node bind lookup is cleared first, so nothing resolves binds through a manager that is
    // being torn down. After that, the managers that were given others (resource, effect) go
    // before those they were given, and the GPU services go last before the device is dropped.
    taSetNodeBindLookup(nullptr);
    delete m_resourceManager;
    delete m_effectManager;
    delete m_renderServices;
    delete m_rendererManager;
    delete m_surfaceManager;
    // Null when no scene factory was registered at creation.
    if (m_sceneManager)
        m_destroySceneManager(m_sceneManager);
    delete m_textureManager;
    delete m_driverExt;
    delete m_gpu;
    m_device->drop();
}

void CTaManager::onDeviceReset()
{
    // This only counts resets; nothing else here reacts to one.
    ++m_deviceResets;
}
