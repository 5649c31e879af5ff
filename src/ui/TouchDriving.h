// TouchDriving.h - the on-screen driving stick: while a finger (or the mouse) holds the
// joystick, its deflection drives the same axes a keyboard does ("Horizontal" steers,
// "Vertical" up drives and down brakes), so touch players and keyboard players drive one bus
// through one input path. When the finger lets go the axes are handed back.
#pragma once

#include "platform/Joystick.h"
#include "platform/SceneObject.h"

class TouchDriving : public eng::Behaviour {
public:
    eng::Ref<eng::Joystick> stick;  // set by the scene

    void update() override;
    void onDisable() override;

private:
    bool driving_ = false;
};
