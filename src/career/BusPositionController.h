// BusPositionController.h - in an online run, how far each bus is from the route's end: every
// networked bus adds its transform to busPositions when it is created on the network, and
// IsLastBus tells a slice loader whether a bus is (one of) the last on the road.
//
// Field a scene sets: endPosition (the route's end point).
#pragma once

#include <vector>

#include "platform/SceneObject.h"

class BusPositionController : public eng::Behaviour {
public:
    eng::Ref<eng::SceneObject> endPosition;                // the route's end point
    std::vector<eng::Ref<eng::SceneObject>> busPositions;  // every networked bus of the run
    std::vector<double> distanceFromEnd;                   // scratch: their distances to the end

    // True when the bus at `currentPos` is within 2 units of the bus farthest from the end.
    // With no bus listed (or no end point) it answers true: a lone bus is the last one.
    bool IsLastBus(eng::Vec3 currentPos);
};
