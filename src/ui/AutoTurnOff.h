// AutoTurnOff.h - deactivates its object a fixed time after the object first runs.
//
// The delay is game time, so it stands still while the game is paused. It is scheduled once,
// before the object's first frame; reactivating the object later does not schedule it again.
#pragma once

#include "platform/SceneObject.h"

class AutoTurnOff : public eng::Behaviour {
public:
    float turnOffTime = 10.0f;  // seconds of game time

    void awake() override;
    void start() override;

private:
    void TurnOff();  // run by name ("TurnOff") after turnOffTime
};
