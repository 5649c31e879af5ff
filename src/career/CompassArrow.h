// CompassArrow.h - the navigation arrow: it travels with the player's bus and points at the next
// marker of the route; reaching a marker switches it off and the arrow turns to the following one.
//
// The markers are the children of the scene object "Destinations", in child order (scene
// objects tagged "Destination" with trigger colliders); a scene may also set destinationList
// itself. The arrow's object needs a trigger collider that moves with the bus (a child of the
// bus's body), on a layer the run's stop volumes ignore (not the bus's layer 13).
// After the last marker the arrow has nothing to point at and hides its renderers.
#pragma once

#include <vector>

#include "platform/SceneObject.h"

class CompassArrow : public eng::Behaviour {
public:
    eng::Ref<eng::SceneObject> destination;                // the marker pointed at
    std::vector<eng::Ref<eng::SceneObject>> destinationList;  // the markers in order
    int index = 0;

    void awake() override;
    void update() override;
    void onTriggerEnter(eng::Collider& other) override;
};
