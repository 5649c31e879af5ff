// RaceController.h - the live standings of an online run: the course's checkpoints in driving
// order (index 0 is the start line), the number of laps, every car of the race, the local
// player's place and lap on the HUD, and the finish, which opens once the local player has
// driven the last lap.
//
// Fields a scene sets: numberOfLaps, checkpoints, raceFinishTrigger (inactive until the last
// lap), positionText, lapsCountText; the tags have defaults. Ranking runs every physics step
// while the standings run (CarCube::startDis).
//
// A rescue (repairService: the helicopter's set-down, or the direct path to a repair spot)
// carries the local bus over gates it does not drive through: when it puts the bus down
// further along the course, the gates from its next one to there count as passed, in order,
// so a rescued racer can still finish. Put down behind its next gate, nothing changes.
#pragma once

#include <string>
#include <vector>

#include "platform/NetworkTypes.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"

class CarCube;
class CheckpointVEMO;
class RepairService;

class RaceController : public eng::Behaviour {
public:
    int numberOfLaps = 1;
    std::string checkpointTagName = "chk";
    std::string finishTriggerTagName = "Finish";
    eng::Ref<eng::SceneObject> raceFinishTrigger;
    eng::Ref<eng::Text> positionText, lapsCountText;
    std::vector<eng::Ref<CheckpointVEMO>> checkpoints;
    eng::Ref<CarCube> player;
    std::vector<eng::Ref<CarCube>> cars;
    eng::Ref<RepairService> repairService;  // optional: the run's rescues, followed from start()

    void AddCar(CarCube* car, bool isPlayerCar);
    void RemoveCar(CarCube* car);
    void RaceStart();     // turns the standings on
    void RaceFinished();  // opens the finish
    void UpdatePositionText(const std::string& position);
    void UpdateLapsCountText(int lapsCompleted);  // "{0}/{1}" with numberOfLaps
    void UpdateRankings();
    void CalculateLapRelatedStuff(int currentCheckpoint);
    // The car's straight-line distance to the checkpoint it must pass next.
    float distanceToNext(const CarCube& car) const;
    // How many of the car's coming gates, from its next one on, lie behind `at` along the
    // course (the line through the gate it passed last, its coming gates and the finish).
    int GatesBehind(const CarCube& car, eng::Vec3 at) const;
    // The course as the server checks finishes against it.
    eng::RaceCourse course() const;

    void start() override;
    void fixedUpdate() override;
};
