/*
 * Turns the player's bus crossing this volume into additive loads and unloads of the scene that
 * shares the object's name. Local bus events pass through presence_ first, and those it ties to a
 * traffic reset are put off to one coroutine, which acts on the last change it settles on. Other
 * events go straight to LoadScene or, through busLeft, to UnloadScene. isLoaded means the slice
 * was asked for or found, not that its load has finished, and it turns repeated requests into
 * no-ops.
 */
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
    // Set before the checks below, because UnloadScene does nothing while this is false, even for
    // a slice that another load brought in.
    isLoaded = true;
    // A load already on its way (the start slice's), or the slice still there and not leaving.
    bool leaving = unloading_ && !unloading_->isDone;
    // A slice on its way out can still be found by name, so a bus that turns back during the
    // unload gets a new load.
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
    if (other.gameObject()->layer() != eng::kLocalBusLayer) return;
    if (presence_.enter(other)) return settleAfterReset(other);
    LoadScene();
}

void ScenePartLoader::onTriggerExit(eng::Collider& other) {
    int layer = other.gameObject()->layer();
    bool bus = layer == eng::kLocalBusLayer || (isMultiplayer && layer == eng::kRemoteBusLayer);
    if (!bus) return;
    if (layer == eng::kLocalBusLayer && presence_.exit(other)) return settleAfterReset(other);
    busLeft(other);
}

void ScenePartLoader::settleAfterReset(eng::Collider& bus) {
    // One routine at a time: while the handle is set, further events start nothing.
    if (!afterReset_) afterReset_ = startRoutine(SettleAfterReset(eng::Ref<eng::Collider>(&bus)));
}

eng::Routine ScenePartLoader::SettleAfterReset(eng::Ref<eng::Collider> bus) {
    ResetPresence::Change change = presence_.settle();
    while (presence_.pending()) {
        co_await eng::NextFrame{};
        change = presence_.settle();
    }
    afterReset_ = {};
    if (change == ResetPresence::Change::Arrived) LoadScene();
    if (change != ResetPresence::Change::Left) co_return;
    // With the collider gone there is no bus to exclude, so any bus still inside keeps an online
    // slice.
    if (bus) busLeft(*bus);
    else if (!isMultiplayer || !busInside(nullptr)) UnloadScene();  // the bus went away with its reset
}

void ScenePartLoader::busLeft(eng::Collider& other) {
    if (isMultiplayer) {
        eng::Rigidbody* body = other.attachedRigidbody();
        eng::SceneObject* leaving = body ? body->gameObject() : other.gameObject();
        // This answer is only logged; busInside decides below.
        bool last = busposition ? busposition->IsLastBus(other.transform().position()) : true;
        eng::Log::info(std::string("Is Last Bus? ") + (last ? "True" : "False"));
        if (busInside(leaving)) return;  // another bus still drives on this slice
    }
    UnloadScene();
}

bool ScenePartLoader::busInside(const eng::SceneObject* leaving) const {
    BusPositionController* bp = busposition.get();
    if (!bp) return false;
    for (auto& b : bp->busPositions) {
        const eng::SceneObject* o = b.get();
        if (o && o != leaving && o->activeInHierarchy() && contains(*o)) return true;
    }
    return false;
}

bool ScenePartLoader::contains(const eng::SceneObject& o) const {
    const eng::BoxCollider* box = getComponent<eng::BoxCollider>();
    if (!box) return false;
    eng::Vec3 half = box->size() * 0.5f;
    // Measured in the volume's own space, so its rotation counts. Edges are inside: a size of 100
    // gives a half of 50, and a local x of 50 passes.
    eng::Vec3 local = transform().inverseTransformPoint(o.transform().position()) - box->center();
    return std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y && std::fabs(local.z) <= half.z;
}
