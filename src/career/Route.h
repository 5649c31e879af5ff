// Route.h - the road between the two terminals as the run scene lays it out: a polyline of
// waypoints along the road's centre from the "Dhaka" end (index 0) to the "Narayanganj" end,
// the lane offset, and where the stops are. Drivers that need the road (the autopilot, the
// navigation arrow) read it from here.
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
    std::vector<eng::Ref<TargetTrigger>> stops;  // roadside stops, Dhaka end first

    float length() const;
    // The point `distance` metres along the centre line (clamped to the ends), and the unit
    // direction of the road there (toward Narayanganj).
    eng::Vec3 pointAt(float distance) const;
    eng::Vec3 directionAt(float distance) const;
    // Distance along the road of the centre-line point nearest to `p`.
    float project(eng::Vec3 p) const;
    // The middle of the lane of a vehicle heading toward Narayanganj (towardEnd) or Dhaka.
    eng::Vec3 lanePoint(float distance, bool towardEnd) const;

    void awake() override;
    void onDestroy() override;
};
