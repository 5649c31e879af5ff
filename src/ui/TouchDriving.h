// TouchDriving.h - the on-screen driving stick: while a finger (or the mouse) holds the
// joystick, its deflection drives the same axes a keyboard does ("Horizontal" steers,
// "Vertical" up drives and down brakes), so touch players and keyboard players drive one bus
// through one input path. When the finger lets go the axes are handed back.
//
// On a desktop (a platform other than Android and iOS) the stick's `controls` stay hidden until
// a finger touches the screen: keyboard and mouse players do not need it, and a touch-screen
// laptop gets it at the first touch.
#pragma once

#include "platform/Joystick.h"
#include "platform/SceneObject.h"

class TouchDriving : public eng::Behaviour {
public:
    eng::Ref<eng::Joystick> stick;         // set by the scene
    eng::Ref<eng::SceneObject> controls;   // the stick's panel, hidden on a desktop until touched

    void start() override;
    void update() override;
    void onDisable() override;

private:
    bool driving_ = false;
};
