// FinishTrigger.cpp - the finish line.
#include "online/FinishTrigger.h"

#include "garage/BusView.h"
#include "online/RacerPositionController.h"
#include "platform/Log.h"
#include "platform/Vehicle.h"

void FinishTrigger::onTriggerEnter(eng::Collider& other) {
    eng::Log::info(other.gameObject()->name());
    if (other.gameObject()->layer() != eng::kLocalBusLayer || done_) return;
    // the bus's root: the body the collider belongs to (its parent's parent in the bus's layout)
    eng::Rigidbody* body = other.attachedRigidbody();
    eng::SceneObject* bus = body ? body->gameObject() : other.gameObject();
    done_ = true;
    if (auto* v = bus->getComponent<eng::VehicleController>()) {
        v->killEngine();
        v->setCanControl(false);
    }
    if (BusView* view = bus->getComponent<BusView>()) view->CompleteJourneyRPC();
    if (RacerPositionController::instance) RacerPositionController::instance->FinishRace();
}
