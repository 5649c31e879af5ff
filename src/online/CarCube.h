// CarCube.h - one car of a race: its lap and next checkpoint, and its place in the last
// ranking. It sits on the car's root (beside its rigid body), so it hears every trigger the
// car's colliders meet: a checkpoint of the course (tagged RaceController::checkpointTagName)
// advances it when it is the one the car must pass next; the finish (finishTriggerTagName)
// ends the race of the local player's own bus: the engine stops, control is taken away, the
// completion is announced to the room and the result panel opens.
//
// Every client counts every car (the other players' buses follow their owners' poses), so each
// shows live places. The places that pay are the server's: the local bus reports each
// checkpoint it passes in order (Network::reportCheckpoint) and its finish, and the server
// keeps the room's finishing order.
#pragma once

#include "platform/Physics.h"
#include "platform/SceneObject.h"

class RaceController;

class CarCube : public eng::Behaviour {
public:
    static bool startDis;       // the standings are running (shared by every car)
    int rank = 0;               // 1 = first; 0 before any ranking
    int lapsCompleted = 0;      // passes of checkpoint 0 in order, the start included
    int currentCheckpoint = 0;  // the checkpoint to pass next
    bool isPlayerCar = false;   // set by RaceController::AddCar

    // The run manager's race controller (or the one a test sets).
    RaceController* raceController() const;
    eng::Ref<RaceController> controller;  // optional: used instead of the run manager's
    // The local player's own car: owned by this client (networked), else the race's player.
    bool isLocal() const;

    // A rescue put this car down where it stands: the gates it was carried past count as
    // passed, in order (RaceController::GatesBehind), as if it had driven through them.
    void PassGatesBehind();

    void onTriggerEnter(eng::Collider& other) override;
    void onDestroy() override;

private:
    void passCheckpoint(RaceController& rc, int serial);
    void finish(RaceController& rc);
    bool finished_ = false;
};
