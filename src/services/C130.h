// C130.h - the escape run's cargo plane. Its hold is a box trigger on the plane's object: the
// player's vehicle (layer "Player") driving in rides with the plane and, 5 s later, is watched
// from above; driving out clears it again. The plane's animation decides the moments: it calls
// DoorOpen, DoorClose (which seals the hold: nothing enters or leaves any more), EndCamera and
// GameEnd, which shows "You Escaped" when the vehicle is in the hold and "Busted" otherwise.
// The plane's own parts are on the layer "Jet" and are ignored.
//
// Fields a scene sets: animator (the one with the bool "Door"), missionSuccessPanel and
// missionFailPanel (inactive). The operations are registered by name for animation events.
#pragma once

#include "platform/Animation.h"
#include "platform/Physics.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"

class C130 : public eng::Behaviour {
public:
    eng::Ref<eng::Animator> animator;
    bool playerInCar = false;
    eng::Ref<eng::SceneObject> missionSuccessPanel;
    eng::Ref<eng::SceneObject> missionFailPanel;

    void DoorOpen();
    void DoorClose();
    void EndCamera();
    void GameEnd();

    void awake() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

private:
    eng::Routine ChangeCam();
    bool ended_ = false;
};
