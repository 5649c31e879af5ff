// C130.cpp - the cargo plane: its hold, its door and the end of the escape run.
#include "services/C130.h"

#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/Vehicle.h"
#include "services/RunnerMode.h"

using namespace eng;

void C130::awake() {
    registerOperation("DoorOpen", [this] { DoorOpen(); });
    registerOperation("DoorClose", [this] { DoorClose(); });
    registerOperation("EndCamera", [this] { EndCamera(); });
    registerOperation("GameEnd", [this] { GameEnd(); });
}

void C130::onTriggerEnter(Collider& other) {
    int layer = other.gameObject()->layer();
    if (layer == Physics::nameToLayer("Jet") || layer != Physics::nameToLayer("Player")) return;
    other.gameObject()->transform().root()->setParent(&transform(), true);  // rides with the plane
    playerInCar = true;
    startRoutine(ChangeCam());
}

void C130::onTriggerExit(Collider& other) {
    if (other.gameObject()->layer() != Physics::nameToLayer("Player")) return;
    Transform* root = other.gameObject()->transform().root();
    if (root == transform().root()) {
        // It rode with the plane, whose root is its root now: let go of what hangs on the plane.
        root = &other.gameObject()->transform();
        while (root->parent() && root->parent() != &transform()) root = root->parent();
    }
    root->setParent(static_cast<Transform*>(nullptr), true);
    playerInCar = false;
}

Routine C130::ChangeCam() {
    co_await WaitForSeconds{5.0f};
    VehicleSystem::setCameraMode(CameraMode::TopView);
}

void C130::DoorOpen() {
    if (animator) animator->setBool("Door", true);
}

void C130::DoorClose() {
    if (animator) animator->setBool("Door", false);
    if (auto* hold = getComponent<BoxCollider>()) hold->setEnabled(false);  // sealed
    // A vehicle shut in the hold is cargo now: it rides fixed in the plane through the take-off.
    if (playerInCar)
        if (VehicleController* v = VehicleSystem::activePlayerVehicle(); v && v->transform().isChildOf(&transform())) {
            v->setCanControl(false);
            if (Rigidbody* rb = v->rigidbody()) rb->setIsKinematic(true);
        }
}

void C130::EndCamera() {
    if (VehicleCamera* cam = VehicleSystem::activePlayerCamera()) {
        cam->gameObject()->setActive(false);
        if (auto* mode = cam->getComponent<RunnerMode>(); mode && mode->EndCamera) mode->EndCamera->gameObject()->setActive(true);
        else Log::warning("C130: no RunnerMode with an end camera beside the player's camera");
    }
}

void C130::GameEnd() {
    if (ended_) return;
    ended_ = true;
    if (playerInCar) {
        if (missionSuccessPanel) missionSuccessPanel->setActive(true);
        Log::info("You Escaped");
    } else {
        if (missionFailPanel) missionFailPanel->setActive(true);
        Log::info("Busted");
    }
}
