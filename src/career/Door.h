// Door.h - hooks on the bus's door for its animation events or scene bindings.
//
// Field a scene sets: busSystem. The operations "CallPassernger" and "PassangerStop" are
// registered by name, so an animation event on this object's Animator can call them.
#pragma once

#include "platform/SceneObject.h"

class BusSystem;

class Door : public eng::Behaviour {
public:
    eng::Ref<BusSystem> busSystem;

    void CallPassernger();  // BusSystem::ReadyForPassenger
    void PassangerStop();   // BusSystem::PassStop

    void awake() override;
};
