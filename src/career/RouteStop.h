// RouteStop.h - ties a stop built in a route slice to its entry in the Route facility: when the
// slice loads, the stop's TargetTrigger is bound to the entry of its name and takes back what the
// entry remembers (a stop served on an earlier pass stays served, its waiting figures gone).
//
// Put it on the stop's root object (the parent of the TargetTrigger's volume); fields a scene
// sets: stopName (the Route entry's name) and trigger.
#pragma once

#include <string>

#include "platform/SceneObject.h"

class TargetTrigger;

class RouteStop : public eng::Behaviour {
public:
    std::string stopName;
    eng::Ref<TargetTrigger> trigger;

    void awake() override;  // before the stop's own first frame, and whether or not the run keeps it
};
