// TimedNotice.h - a notice that hides itself a moment after it is shown ("No ad is ready").
// The moment is real time, so it also goes while the game is paused.
#pragma once

#include "platform/Routine.h"
#include "platform/SceneObject.h"

class TimedNotice : public eng::Behaviour {
public:
    float seconds = 2.5f;

    void onEnable() override;

private:
    eng::Routine hideLater();
};
