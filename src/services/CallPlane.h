// CallPlane.h - the escape run's call point: the first time the player's vehicle (layer
// "Player") enters the volume, the cargo plane is called in (its object activated). At most
// once per run.
#pragma once

#include "platform/Physics.h"
#include "platform/SceneObject.h"

class CallPlane : public eng::Behaviour {
public:
    bool planeCalled = false;
    eng::Ref<eng::SceneObject> c130;  // the plane, inactive until called

    void onTriggerEnter(eng::Collider& other) override;
};
