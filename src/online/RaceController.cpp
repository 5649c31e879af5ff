// RaceController.cpp - the race standings.
#include "online/RaceController.h"

#include <algorithm>
#include <limits>

#include "online/CarCube.h"
#include "online/Checkpoint.h"
#include "platform/Log.h"
#include "services/RepairService.h"

void RaceController::start() {
    CarCube::startDis = false;
    UpdatePositionText("--");
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        CheckpointVEMO* c = checkpoints[i].get();
        if (!c) continue;
        c->checkpointSerialNumber = int(i);
        c->transform().setParent(static_cast<eng::Transform*>(nullptr), true);  // stays where it is in the world
    }
    if (RepairService* rs = repairService.get()) {
        eng::Ref<RaceController> self = this;
        rs->onBusPutDown.addListener([self] {
            if (self && self->player) self->player->PassGatesBehind();
        });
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

int RaceController::GatesBehind(const CarCube& car, eng::Vec3 at) const {
    const int n = int(checkpoints.size());
    for (const auto& cp : checkpoints)
        if (!cp) return 0;
    const int next = car.currentCheckpoint;
    if (n == 0 || next < 0 || next >= n) return 0;
    // the passes driven (a lap's passes start at checkpoint 0) and those still to drive
    int done = car.lapsCompleted == 0 ? 0 : (car.lapsCompleted - 1) * n + (next == 0 ? n : next);
    int left = numberOfLaps * n - done;
    if (left <= 0) return 0;
    // The course ahead as a line: the gate passed last (when there is one), then on the race's
    // last lap the gates still to pass and the finish; before that, the coming gates short of
    // the car's own leg a lap later (a rescue does not carry a car round a whole lap).
    bool lastLap = left <= n;
    int coming = lastLap ? left : std::max(1, n - 1);
    auto gate = [&](int i) { return checkpoints[size_t(i % n)]->transform().position(); };
    std::vector<eng::Vec3> line;
    if (done > 0) line.push_back(gate(next + n - 1));
    const size_t first = line.size();  // line[first] is the car's next gate
    for (int k = 0; k < coming; ++k) line.push_back(gate(next + k));
    if (lastLap && raceFinishTrigger) line.push_back(raceFinishTrigger->transform().position());
    if (line.size() < 2) line.push_back(line.back() + eng::Vec3{0, 0, 1});  // a course of one gate

    // The leg of the line nearest to `at` (the earlier of equally near ones) and how far along
    // it `at` lies: the points of the line before that leg are behind `at`, and so are the
    // leg's start when `at` is past it and the leg's end when `at` is beyond that too.
    size_t best = 0;
    float bestDistance = std::numeric_limits<float>::infinity(), bestAlong = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        eng::Vec3 a = line[i], ab = line[i + 1] - a;
        float len2 = eng::dot(ab, ab);
        float t = len2 > 0 ? eng::dot(at - a, ab) / len2 : 0;
        float d = eng::distance(at, a + ab * std::clamp(t, 0.0f, 1.0f));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            bestAlong = t;
        }
    }
    int behind = int(best) + (bestAlong > 0 ? 1 : 0) + (bestAlong > 1 ? 1 : 0);  // points of the line
    return std::clamp(behind - int(first), 0, coming);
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
