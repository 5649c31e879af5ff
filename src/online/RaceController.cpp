// RaceController.cpp - the race standings.
#include "online/RaceController.h"

#include <algorithm>

#include "online/CarCube.h"
#include "online/Checkpoint.h"
#include "platform/Log.h"

void RaceController::start() {
    CarCube::startDis = false;
    UpdatePositionText("--");
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        CheckpointVEMO* c = checkpoints[i].get();
        if (!c) continue;
        c->checkpointSerialNumber = int(i);
        c->transform().setParent(static_cast<eng::Transform*>(nullptr), true);  // stays where it is in the world
    }
}

void RaceController::AddCar(CarCube* car, bool isPlayerCar) {
    if (!car) return;
    cars.push_back(eng::Ref<CarCube>(car));
    car->isPlayerCar = isPlayerCar;
    if (isPlayerCar) {
        player = car;
        RaceStart();
    }
}

void RaceController::RemoveCar(CarCube* car) {
    std::erase_if(cars, [car](const eng::Ref<CarCube>& c) { return !c || c.get() == car; });
}

void RaceController::RaceStart() { CarCube::startDis = true; }

void RaceController::RaceFinished() {
    if (raceFinishTrigger) raceFinishTrigger->setActive(true);
}

void RaceController::UpdatePositionText(const std::string& position) {
    if (positionText) positionText->setText(position);
}

void RaceController::UpdateLapsCountText(int lapsCompleted) {
    if (lapsCountText) lapsCountText->setText(std::to_string(lapsCompleted) + "/" + std::to_string(numberOfLaps));
}

float RaceController::distanceToNext(const CarCube& car) const {
    int c = car.currentCheckpoint;
    if (c < 0 || c >= int(checkpoints.size()) || !checkpoints[size_t(c)]) return 0;
    return eng::distance(car.transform().position(), checkpoints[size_t(c)]->transform().position());
}

void RaceController::UpdateRankings() {
    std::erase_if(cars, [](const eng::Ref<CarCube>& c) { return !c; });
    // More laps first; then the later checkpoint; then the nearer to it. (A car that has passed
    // the last checkpoint heads for checkpoint 0 and so ranks behind the cars of its lap still
    // on the course.)
    std::stable_sort(cars.begin(), cars.end(), [this](const eng::Ref<CarCube>& a, const eng::Ref<CarCube>& b) {
        if (a->lapsCompleted != b->lapsCompleted) return a->lapsCompleted > b->lapsCompleted;
        if (a->currentCheckpoint != b->currentCheckpoint) return a->currentCheckpoint > b->currentCheckpoint;
        return distanceToNext(*a) < distanceToNext(*b);
    });
    for (size_t i = 0; i < cars.size(); ++i) cars[i]->rank = int(i) + 1;
}

void RaceController::CalculateLapRelatedStuff(int currentCheckpoint) {
    if (currentCheckpoint == 0 && player && player->lapsCompleted == numberOfLaps) RaceFinished();
    UpdateLapsCountText(player ? player->lapsCompleted : 0);
}

void RaceController::fixedUpdate() {
    if (!CarCube::startDis) return;
    UpdateRankings();
    if (player) UpdatePositionText(std::to_string(player->rank));
}

eng::RaceCourse RaceController::course() const {
    eng::RaceCourse c;
    c.laps = numberOfLaps;
    for (const auto& cp : checkpoints)
        if (cp) c.checkpoints.push_back(cp->transform().position());
    if (raceFinishTrigger) c.finish = raceFinishTrigger->transform().position();
    return c;
}
