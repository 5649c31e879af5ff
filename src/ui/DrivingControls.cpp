/*
 * Turns the on-screen controls of the current scheme into the "Horizontal" and "Vertical" touch
 * axes. Each update() first settles whether the controls are shown, then swaps the visible group
 * if the scheme has changed, then gathers steering and pedals separately. An axis with no input is
 * cleared, not set to zero, and feeding_ records whether either was set, so onDisable() clears
 * them only when needed.
 */
#include "ui/DrivingControls.h"

#include <algorithm>
#include <cmath>

#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Vehicle.h"

using namespace eng;

namespace {
// A button the scene leaves unset counts as not held.
bool held(const Ref<HoldButton>& b) { return b && b->isHeld(); }
bool gShowOnScreen = false;  // a scheme was picked in this session
}  // namespace

void DrivingControls::ShowOnScreen(bool show) { gShowOnScreen = show; }

void DrivingControls::start() {
    if (controls && App::platform() == RuntimePlatform::Other && !gShowOnScreen) controls->setActive(false);
}

void DrivingControls::showScheme(int scheme) {
    shown_ = scheme;
    for (int i = 0; i < 4; ++i)
        if (schemeGroups[size_t(i)]) schemeGroups[size_t(i)]->setActive(i == scheme);
    // The joystick's vertical travel does the pedals' work, so that scheme hides them.
    if (pedalGroup) pedalGroup->setActive(scheme != int(MobileControl::Joystick));
}

// Steering from -1 to 1, by tilt or, without an accelerometer, by the mouse across the screen:
// three quarters of the width gives 0.75 x 2 - 1 = 0.5. The dead zone cuts small values to 0 and
// leaves larger ones unscaled.
float DrivingControls::tiltSteer() const {
    float s = 0;
    if (Input::accelerometerAvailable()) {
        // Held in landscape, turning the device like a wheel moves gravity along its long
        // (portrait y) axis.
        s = -Input::acceleration().y / tiltFullLock;
    } else if (Input::mousePresent()) {
        float w = Ui::screenSize().x;
        s = (Input::mousePosition().x / w) * 2.0f - 1.0f;
    }
    if (std::fabs(s) < tiltDeadZone) s = 0;
    return std::clamp(s, -1.0f, 1.0f);
}

void DrivingControls::update() {
    if (controls && !controls->activeSelf()) {
        bool touched = gShowOnScreen;
        // The mouse also appears among the touches; skipping its id keeps a click from bringing
        // the controls up.
        for (const Touch& t : Input::touches()) touched = touched || (t.fingerId != kMouseFingerId && t.phase == TouchPhase::Began);
        if (!touched) {
            onDisable();  // hidden: hands the axes back
            return;
        }
        controls->setActive(true);
    }
    int scheme = int(VehicleSystem::mobileControl());
    if (scheme != shown_) showScheme(scheme);

    float steer = 0, push = 0;
    bool steering = false, pushing = false;
    if (scheme == int(MobileControl::Joystick)) {
        if (stick && stick->isHeld()) {
            steer = stick->horizontal();
            push = stick->vertical();
            steering = pushing = true;
        }
    } else {
        if (held(accelerator) || held(brake)) {
            // Both pedals together give 0, which is still written to the axis because pushing is
            // set.
            push = (held(accelerator) ? 1.0f : 0.0f) - (held(brake) ? 1.0f : 0.0f);
            pushing = true;
        }
        if (scheme == int(MobileControl::Buttons) && (held(steerLeft) || held(steerRight))) {
            steer = (held(steerRight) ? 1.0f : 0.0f) - (held(steerLeft) ? 1.0f : 0.0f);
            steering = true;
        } else if (scheme == int(MobileControl::Tilt)) {
            steer = tiltSteer();
            steering = true;
            if (RectTransform* m = tiltMarker.get()) m->setAnchoredPosition({steer * tiltMarkerRange, 0});
        } else if (scheme == int(MobileControl::SteeringWheel) && wheel && (wheel->isHeld() || wheel->angle() != 0)) {
            // A released wheel goes on steering until its angle is back at 0.
            steer = wheel->steer();
            steering = true;
        }
    }
    if (steering) Input::setTouchAxis("Horizontal", steer);
    else Input::clearTouchAxis("Horizontal");
    if (pushing) Input::setTouchAxis("Vertical", push);
    else Input::clearTouchAxis("Vertical");
    feeding_ = steering || pushing;
}

void DrivingControls::onDisable() {
    if (!feeding_) return;
    feeding_ = false;
    Input::clearTouchAxis("Horizontal");
    Input::clearTouchAxis("Vertical");
}
