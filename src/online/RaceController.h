// RaceController.h - the live standings of an online run: the course's checkpoints in driving
// order (index 0 is the start line), the number of laps, every car of the race, the local
// player's place and lap on the HUD, and the finish, which opens once the local player has
// driven the last lap.
//
// Fields a scene sets: numberOfLaps, checkpoints, raceFinishTrigger (inactive until the last
// lap), positionText, lapsCountText; the tags have defaults. Ranking runs every physics step
// while the standings run (CarCube::startDis).
#pragma once

#include <string>
#include <vector>

#include "platform/NetworkTypes.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"

class CarCube;
class CheckpointVEMO;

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
    // The course as the server checks finishes against it.
    eng::RaceCourse course() const;

    void start() override;
    void fixedUpdate() override;
};
