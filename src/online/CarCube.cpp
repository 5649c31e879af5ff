// CarCube.cpp - a car's laps and checkpoints, and the local finish.
#include "online/CarCube.h"

#include "ads/AdManager.h"
#include "career/GameManager.h"
#include "garage/BusView.h"
#include "online/Checkpoint.h"
#include "online/RaceController.h"
#include "online/RacerPositionController.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/Vehicle.h"
#include "state/Global.h"

bool CarCube::startDis = false;

RaceController* CarCube::raceController() const {
    if (controller) return controller.get();
    return GameManager::instance ? GameManager::instance->raceController.get() : nullptr;
}

bool CarCube::isLocal() const {
    if (const eng::NetworkView* view = getComponent<eng::NetworkView>(); view && view->viewId() != 0) return view->isMine();
    return isPlayerCar;
}

void CarCube::onTriggerEnter(eng::Collider& other) {
    RaceController* rc = raceController();
    if (!rc) return;
    eng::SceneObject* o = other.gameObject();
    if (o->compareTag(rc->checkpointTagName)) {
        if (const CheckpointVEMO* cp = o->getComponent<CheckpointVEMO>()) passCheckpoint(*rc, cp->checkpointSerialNumber);
    } else if (o->compareTag(rc->finishTriggerTagName) && isLocal()) {
        finish(*rc);
    }
}

void CarCube::passCheckpoint(RaceController& rc, int s) {
    if (s == currentCheckpoint) {
        currentCheckpoint = s + 1;
        if (s == 0) {
            startDis = true;
            ++lapsCompleted;
        }
        if (currentCheckpoint == int(rc.checkpoints.size())) currentCheckpoint = 0;
        // the server keeps the local player's passes, to check its finish against the course
        if (isLocal()) {
            eng::Log::info("race: checkpoint " + std::to_string(s) + " passed");
            if (Global::isMultiplayer) eng::Network::reportCheckpoint(s);
        }
    }
    // The finish opens for the local player's own progress: another car completing its lap
    // must not open it while the local player still has checkpoints to drive.
    const CarCube* local = rc.player.get();
    rc.CalculateLapRelatedStuff(local == this || !local ? currentCheckpoint : local->currentCheckpoint);
}

void CarCube::PassGatesBehind() {
    RaceController* rc = raceController();
    if (!rc) return;
    int gates = rc->GatesBehind(*this, transform().position());
    if (gates <= 0) return;
    eng::Log::info("race: " + gameObject()->name() + " was put down past " + std::to_string(gates) +
                   " checkpoint(s) by a rescue; they count as passed");
    for (int i = 0; i < gates; ++i) passCheckpoint(*rc, currentCheckpoint);
}

void CarCube::finish(RaceController&) {
    if (finished_) return;  // the bus's body and its boarding volume both meet the finish
    finished_ = true;
    eng::Log::info("race: the finish reached by " + gameObject()->name());
    if (eng::VehicleController* v = eng::VehicleSystem::activePlayerVehicle()) {
        v->killEngine();
        v->setCanControl(false);
    }
    if (BusView* view = getComponent<BusView>()) view->CompleteJourneyRPC();
    if (RacerPositionController::instance) RacerPositionController::instance->FinishRace();
    if (AdManager::instance) AdManager::instance->ShowGoogleInterstitialAd();  // only when one is loaded
}

void CarCube::onDestroy() {
    if (RaceController* rc = raceController()) rc->RemoveCar(this);
}
