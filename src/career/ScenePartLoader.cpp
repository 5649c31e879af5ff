#include "career/ScenePartLoader.h"

#include <cmath>

#include "career/BusPositionController.h"
#include "career/GameManager.h"
#include "career/SliceLog.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "state/Global.h"

void ScenePartLoader::start() {
    // The slice came with the run scene, or the start-slice load has it on its way.
    for (int i = 0; i < eng::SceneManager::sceneCount(); ++i)
        if (eng::SceneManager::sceneAt(i)->name() == name()) isLoaded = true;
    if (eng::SceneManager::isLoading(name())) isLoaded = true;
    isMultiplayer = Global::isMultiplayer;
    if (GameManager* gm = GameManager::instance.get(); gm && gm->busPositionController)
        busposition = gm->busPositionController;
}

void ScenePartLoader::LoadScene() {
    if (isLoaded) return;
    isLoaded = true;
    // A load already on its way (the start slice's), or the slice still there and not leaving.
    bool leaving = unloading_ && !unloading_->isDone;
    if (eng::SceneManager::isLoading(name()) || (!leaving && eng::SceneManager::sceneByName(name()))) return;
    if (eng::SceneManager::loadSceneAsync(name(), eng::LoadSceneMode::Additive)) SliceLog::loaded(name());
}

void ScenePartLoader::UnloadScene() {
    if (!isLoaded) return;
    isLoaded = false;
    unloading_ = eng::SceneManager::unloadSceneAsync(name());
    SliceLog::unloaded(name());
}

void ScenePartLoader::onTriggerEnter(eng::Collider& other) {
    if (other.gameObject()->layer() == eng::kLocalBusLayer) LoadScene();
}

void ScenePartLoader::onTriggerExit(eng::Collider& other) {
    int layer = other.gameObject()->layer();
    bool bus = layer == eng::kLocalBusLayer || (isMultiplayer && layer == eng::kRemoteBusLayer);
    if (!bus) return;
    if (isMultiplayer) {
        eng::Rigidbody* body = other.attachedRigidbody();
        eng::SceneObject* leaving = body ? body->gameObject() : other.gameObject();
        bool last = busposition ? busposition->IsLastBus(other.transform().position()) : true;
        eng::Log::info(std::string("Is Last Bus? ") + (last ? "True" : "False"));
        if (busInside(leaving)) return;  // another bus still drives on this slice
    }
    UnloadScene();
}

bool ScenePartLoader::busInside(const eng::SceneObject* leaving) const {
    BusPositionController* bp = busposition.get();
    const eng::BoxCollider* box = getComponent<eng::BoxCollider>();
    if (!bp || !box) return false;
    eng::Vec3 half = box->size() * 0.5f;
    for (auto& b : bp->busPositions) {
        const eng::SceneObject* o = b.get();
        if (!o || o == leaving || !o->activeInHierarchy()) continue;
        eng::Vec3 local = transform().inverseTransformPoint(o->transform().position()) - box->center();
        if (std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y && std::fabs(local.z) <= half.z) return true;
    }
    return false;
}
