// Route.h - the road between the terminals as the run scene lays it out: a polyline of
// waypoints along the road's centre from the "Dhaka" end (index 0) to the "Narayanganj" end,
// the lane offset, and where the stops and terminals are. Everything that needs the road (the
// autopilot, the traffic reset, the HUD's distance readout and route strip) reads it from
// here, so a longer route only has to fill in the same fields.
//
// Distances are metres along the centre line from the Dhaka end. "Ahead" is the direction the
// run travels: from its start terminal (Global::selectedTerminal) toward the other one.
#pragma once

#include <vector>

#include "platform/SceneObject.h"

class TargetTrigger;

class Route : public eng::Behaviour {
public:
    static eng::Ref<Route> instance;

    std::vector<eng::Vec3> waypoints;  // road centre, Dhaka end first
    float laneOffset = 2.5f;           // metres from the centre to the middle of a lane
    bool leftHandTraffic = true;       // vehicles keep to the left of the centre line
    float placeLift = 0.2f;            // a vehicle put on the road starts this high, to settle
    std::vector<eng::Ref<TargetTrigger>> stops;  // roadside stops, Dhaka end first
    eng::Ref<TargetTrigger> terminals[2];        // arrival volumes: 0 "Dhaka", 1 "Narayanganj"

    float length() const;
    // The point `distance` metres along the centre line (clamped to the ends), and the unit
    // direction of the road there (toward Narayanganj).
    eng::Vec3 pointAt(float distance) const;
    eng::Vec3 directionAt(float distance) const;
    // Distance along the road of the centre-line point nearest to `p`.
    float project(eng::Vec3 p) const;
    // The middle of the lane of a vehicle heading toward Narayanganj (towardEnd) or Dhaka.
    eng::Vec3 lanePoint(float distance, bool towardEnd) const;

    // Whether this run heads toward the Narayanganj end (it started at "Dhaka").
    static bool runHeadsToEnd();
    // Metres still to drive from `fromDistance` to `toDistance` in the run's direction
    // (negative once passed).
    static float ahead(float fromDistance, float toDistance);

    // Where a vehicle near `p` goes back on the road: the nearest point of the lane the run
    // drives in, `placeLift` above it, upright and facing along the route in the run's direction.
    struct Pose {
        eng::Vec3 position;
        eng::Quat rotation;
    };
    Pose laneResetPose(eng::Vec3 p) const;

    // The next place the run serves ahead of `busDistance`: in Local Service the nearest stop
    // that is active and not used up, else the destination terminal; in City Service the
    // destination terminal. A place counts as ahead until the bus is more than `passedBy`
    // metres beyond its centre. Null trigger when there is nothing ahead.
    struct Target {
        TargetTrigger* trigger = nullptr;
        float distance = 0;  // along the road
        float ahead = 0;     // metres still to drive (may be slightly negative while inside it)
        bool isStop = false;
    };
    Target nextTarget(float busDistance, bool localService, float passedBy = 12.0f) const;
    // The terminal the run drives to (the one it did not start at); may be null.
    TargetTrigger* destinationTerminal() const;

    void awake() override;
    void onDestroy() override;
};
