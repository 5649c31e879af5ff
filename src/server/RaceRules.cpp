// RaceRules.cpp - the order and timing checks of race reports.
#include "server/RaceRules.h"

#include <cstdio>

namespace busserver {

namespace {
std::string tooSoon(const char* what, double metres, uint32_t ms, double maxSpeed) {
    char line[160];
    std::snprintf(line, sizeof line, "%s %.0f m along the course after %.1f s: faster than %.0f m/s", what, metres, ms / 1000.0,
                  maxSpeed);
    return line;
}
// Compares milliseconds times speed with metres times 1000, so nothing is divided: at 50 m/s, 100
// m is too soon at 1999 ms and accepted at 2000 ms. A maxSpeed of 0 or less turns the time check
// off.
bool soonerThanPossible(double metres, uint32_t ms, double maxSpeed) {
    return maxSpeed > 0 && double(ms) * maxSpeed < metres * 1000.0;
}
}  // namespace

Course makeCourse(int laps, std::vector<eng::Vec3> checkpoints, eng::Vec3 finish) {
    Course c;
    c.set = true;
    c.laps = laps;
    c.checkpoints = std::move(checkpoints);
    c.finish = finish;
    double along = 0;
    for (size_t i = 0; i < c.checkpoints.size(); ++i) {
        if (i > 0) along += double(eng::distance(c.checkpoints[i - 1], c.checkpoints[i]));
        // A running sum: legs of 30 m and 40 m give 0, 30, 70.
        c.lapDistance.push_back(along);
    }
    // back() and front() need at least one checkpoint; without any, both lengths stay 0.
    if (!c.checkpoints.empty()) {
        c.lapLength = along + double(eng::distance(c.checkpoints.back(), c.checkpoints.front()));
        c.finishLeg = double(eng::distance(c.checkpoints.back(), c.finish));
    }
    return c;
}

double Course::distanceToPass(size_t j) const {
    if (checkpoints.empty()) return 0;
    size_t n = checkpoints.size();
    // Whole laps plus the part within the lap: with 3 checkpoints, pass 4 is one lapLength plus
    // lapDistance[1].
    return double(j / n) * lapLength + lapDistance[j % n];
}

// With no passes, passes() - 1 would wrap around to a huge size_t.
double Course::distanceToFinish() const { return passes() == 0 ? 0 : distanceToPass(passes() - 1) + finishLeg; }

std::string checkPass(const Course& course, size_t passNumber, int index, uint32_t ms, double maxSpeed) {
    size_t n = course.checkpoints.size();
    // Must come before the modulo below, which would divide by zero.
    if (n == 0) return "the course has no checkpoints";
    if (passNumber >= course.passes()) return "checkpoint " + std::to_string(index) + " after the whole course";
    int expected = int(passNumber % n);
    if (index != expected)
        return "checkpoint " + std::to_string(index) + " out of order (checkpoint " + std::to_string(expected) + " is next)";
    double metres = course.distanceToPass(passNumber);
    if (soonerThanPossible(metres, ms, maxSpeed)) return tooSoon(("checkpoint " + std::to_string(index)).c_str(), metres, ms, maxSpeed);
    return {};
}

std::string checkFinish(const Course& course, const std::vector<CheckpointPass>& passes, uint32_t ms, double maxSpeed) {
    // Replays the stored passes through checkPass, which also refuses a surplus one, so the count
    // below can only be short.
    for (size_t j = 0; j < passes.size(); ++j)
        if (std::string why = checkPass(course, j, passes[j].index, passes[j].ms, maxSpeed); !why.empty()) return why;
    if (passes.size() < course.passes())
        return "a finish after " + std::to_string(passes.size()) + " of the course's " + std::to_string(course.passes()) +
               " checkpoint passes";
    // The finish is timed over the whole course, including the leg after the last checkpoint.
    double metres = course.distanceToFinish();
    if (soonerThanPossible(metres, ms, maxSpeed)) return tooSoon("the finish", metres, ms, maxSpeed);
    return {};
}

}  // namespace busserver
