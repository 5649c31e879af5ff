// RaceRules.h - what the server accepts of a race: the course a room's master client gives for
// the room's scene, and the checkpoint passes and the finish each player reports against it.
//
// The server sees no physics; it checks what it can from the reports alone:
//   - order: a player's passes are the course's checkpoints in driving order, lap after lap
//     (0, 1, ..., n-1, 0, 1, ... for `laps` laps), and a finish comes after the last of them;
//   - time: pass j is reached no sooner after the scene was loaded than a vehicle at
//     `maxSpeed` needs for the straight legs from the start line to it (straight legs are never
//     longer than the road, so an honest driver is never refused). The time is the server's
//     receipt time, measured from the scene's start: a report held up by the network arrives
//     later, never earlier, so loss and jitter cannot make an honest race look too fast.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace busserver {

struct Course {
    bool set = false;
    int laps = 1;
    std::vector<eng::Vec3> checkpoints;
    eng::Vec3 finish;
    std::vector<double> lapDistance;  // metres from checkpoint 0 to checkpoint i, within a lap
    double lapLength = 0;             // one whole lap, back to checkpoint 0
    double finishLeg = 0;             // from the last checkpoint to the finish

    // Metres along the course's straight legs from the first pass of checkpoint 0 to pass j.
    double distanceToPass(size_t j) const;
    double distanceToFinish() const;
    size_t passes() const { return checkpoints.size() * size_t(laps); }
};

struct CheckpointPass {
    int index = 0;
    uint32_t ms = 0;  // after the scene was loaded
};

Course makeCourse(int laps, std::vector<eng::Vec3> checkpoints, eng::Vec3 finish);

// Why pass number `passNumber` (the player's passes so far) of checkpoint `index`, received
// `ms` after the scene's start, is not plausible; empty when it is. maxSpeed 0: order only.
std::string checkPass(const Course& course, size_t passNumber, int index, uint32_t ms, double maxSpeed);
// Why a finish received `ms` after the scene's start, after `passes`, is not plausible.
std::string checkFinish(const Course& course, const std::vector<CheckpointPass>& passes, uint32_t ms, double maxSpeed);

}  // namespace busserver
