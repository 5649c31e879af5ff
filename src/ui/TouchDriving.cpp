/*
 * Copies the joystick's deflection into the input axes while it is held and clears them once on
 * release or disable. driving_ records that this object set the axes, so an idle stick does not
 * keep clearing values that come from elsewhere.
 */
#include "ui/TouchDriving.h"

#include "platform/App.h"
#include "platform/Input.h"

using namespace eng;

void TouchDriving::start() {
    if (controls && App::platform() == RuntimePlatform::Other) controls->setActive(false);
}

void TouchDriving::update() {
    // The mouse can appear among the touches too; its id is skipped so that a click does not bring
    // the controls up.
    if (controls && !controls->activeSelf())
        for (const Touch& t : Input::touches())
            if (t.fingerId != kMouseFingerId && t.phase == TouchPhase::Began) controls->setActive(true);
    Joystick* j = stick.get();
    if (j && j->isHeld()) {
        // for the next frame: the axes read at its start
        Input::setAxis("Horizontal", j->horizontal(), 1);
        Input::setAxis("Vertical", j->vertical(), 1);
        driving_ = true;
    } else if (driving_) {
        driving_ = false;
        Input::clearAxis("Horizontal");
        Input::clearAxis("Vertical");
    }
}

void TouchDriving::onDisable() {
    if (!driving_) return;
    driving_ = false;
    Input::clearAxis("Horizontal");
    Input::clearAxis("Vertical");
}
