// Passenger.h - one passenger figure of a stop: walks to a point, boards through the bus's
// boarding volume (layer 7), stands still when told.
//
// Fields a scene sets: agent (its NavAgent), animator (states "Walk", "Idle", "GetIn"). The
// figure needs a trigger collider of its own so that it meets the boarding volume.
#pragma once

#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/SceneObject.h"

class Passenger : public eng::Behaviour {
public:
    static constexpr int kWalk = eng::Animator::stringToHash("Walk");
    static constexpr int kIdle = eng::Animator::stringToHash("Idle");
    static constexpr int kGetIn = eng::Animator::stringToHash("GetIn");

    eng::Ref<eng::NavAgent> agent;
    eng::Ref<eng::Animator> animator;

    void GetIn(const eng::SceneObject* target);  // walks to target's position
    void StopWalk();                             // idles and disables the agent

    void onTriggerEnter(eng::Collider& other) override;

private:
    eng::Routine boardRoutine();
};
