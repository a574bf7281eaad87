// The scene table's place in the engine manager.
#include "scene/TaSceneManager.h"

#include "engine/TaEngine.h"
#include "engine/TaManager.h"
#include "nodes/TaMeshLoaders.h"
#include "nodes/TaMorphMesh.h"
#include "nodes/TaPointCloud.h"
#include "nodes/TaTextureManager.h"
#include "render/TaCubeMap.h"
#include "scene/TaSceneOps.h"

namespace {
// Creates the scene manager for the engine manager's factory. The object comes from plain new, so
// it must be released by destroySceneManager and not by drop.
CTaSceneManager* createSceneManager(irr::IrrlichtDevice* device)
{
    return new CTaSceneManager(device);
}

// Matches createSceneManager. The engine manager passes back the same pointer it was given.
void destroySceneManager(CTaSceneManager* sceneManager)
{
    delete sceneManager;
}
} // namespace

void taRegisterSceneTable()
{
    // The two functions are registered as a pair so that every manager made here is freed by the
    // matching delete.
    taSetSceneManagerFactory(createSceneManager, destroySceneManager);
}

// Every table built here runs on the single process-wide engine operations object, so all tables
// share its pending message.
CTaSceneManager::CTaSceneManager(irr::IrrlichtDevice* device) : m_device(device), m_table(taSceneEngineOps()) {}

void CTaSceneManager::numberMeshVertices(irr::scene::IMesh* mesh)
{
    taNumberMeshVertices(mesh);
}

ITaCubeMap* CTaSceneManager::addCubeMap(irr::u32 faceSize, irr::video::ECOLOR_FORMAT format, bool latLong)
{
    CTaManager* manager = taGetManager();
    // Without an engine manager there are no extension driver, texture manager or render services,
    // so nothing is built.
    if (!manager)
        return nullptr;
    auto* cube = new CTaCubeMap(m_device->getVideoDriver(), manager->getVideoDriverExt(), manager->getTextureManager(),
                                manager->getRenderServices());
    // On an Irrlicht-style reference count, new starts the cube at one reference. A failed create
    // drops that reference and frees the cube; on success the caller receives it.
    if (!cube->create(faceSize, format, latLong)) {
        cube->drop();
        return nullptr;
    }
    return cube;
}

irr::scene::IMeshSceneNode* CTaSceneManager::addPointCloudSceneNode(const char* file, irr::u32 count,
                                                                    irr::scene::ISceneNode* parent, irr::s32 id,
                                                                    std::string& error)
{
    irr::scene::ISceneManager* scene = m_device->getSceneManager();
    irr::scene::IAnimatedMesh* mesh = taGetMesh(scene, file, error);
    // An animated mesh without frame 0 is treated like a mesh that did not load.
    if (!mesh || !mesh->getMesh(0))
        return nullptr;
    // The cloud is sampled from frame 0 only, even for animated meshes.
    irr::scene::SMesh* cloud = taCreatePointCloudMesh(mesh->getMesh(0), count);
    cloud->setHardwareMappingHint(irr::scene::EHM_STATIC, irr::scene::EBT_VERTEX_AND_INDEX);
    irr::scene::IMeshSceneNode* node = scene->addMeshSceneNode(cloud, parent, id);
    // The node takes its own reference on the mesh, so dropping the creation reference leaves the
    // node as the holder. If no node was made, this frees the cloud.
    cloud->drop();
    return node;
}

irr::scene::ISceneNode* CTaSceneManager::addMorphMeshSceneNode(const char* file, irr::scene::IAnimatedMesh* mesh,
                                                               irr::scene::ISceneNode* parent, irr::s32 id)
{
    return taAddObjectSceneNode(m_device->getSceneManager(), file, mesh, parent, id);
}

CTaMorphMeshMorphMap* CTaSceneManager::getMorphMap(const char* file)
{
    irr::scene::ISceneManager* scene = m_device->getSceneManager();
    // The load error is discarded; a failed load gives nullptr like a file without morphs.
    std::string error;
    irr::scene::IAnimatedMesh* mesh = taGetMesh(scene, file, error);
    return mesh ? taCreateMorphMapForFile(scene, file, mesh) : nullptr;
}

irr::scene::ISceneNode* taAddObjectSceneNode(irr::scene::ISceneManager* sceneManager, const char* file,
                                             irr::scene::IAnimatedMesh* mesh, irr::scene::ISceneNode* parent,
                                             irr::s32 id)
{
    if (!sceneManager || !mesh)
        return nullptr;
    // The morph map is tried first. A plain animated node is made only when no map builds.
    if (CTaMorphMeshMorphMap* map = taCreateMorphMapForFile(sceneManager, file, mesh)) {
        if (!parent)
            parent = sceneManager->getRootSceneNode();
        // Irrlicht's scene node constructor adds the node to `parent`, which takes a reference.
        // That is why the drop below does not free it.
        auto* node = new CTaMorphMeshSceneNode(map, parent, sceneManager, id);
        map->drop();
        node->drop(); // the parent holds it, as for the scene manager's own nodes
        return node;
    }
    // Falls back to a plain animated mesh node when the file has no morphs or its morph map fails
    // to build.
    irr::scene::IAnimatedMeshSceneNode* node = sceneManager->addAnimatedMeshSceneNode(mesh, parent, id);
    if (!node)
        return nullptr;
    // Frames are chosen by the caller, never advanced by the clock.
    node->setAnimationSpeed(0);
    node->setCurrentFrame(static_cast<irr::f32>(node->getStartFrame()));
    return node;
}
