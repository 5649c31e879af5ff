// FinishTrigger.h - a finish line of its own (the other way a course can end a race): the local
// player's bus (layer 13) entering its trigger volume stops, loses control, announces its
// completion to the room and opens the result panel. No ad is shown on this path.
#pragma once

#include "platform/Physics.h"
#include "platform/SceneObject.h"

class FinishTrigger : public eng::Behaviour {
public:
    void onTriggerEnter(eng::Collider& other) override;

private:
    bool done_ = false;  // the bus's body and its boarding volume both enter
};
