// DrivingControls.h - the run's on-screen driving controls in the scheme the settings chose
// (VehicleSystem::mobileControl, stored as "_ctrl"):
//   0 buttons         left and right buttons, accelerator and brake pedals
//   1 tilt            the device's tilt steers (the mouse's left-right position on a machine
//                     without a tilt sensor), with the pedals
//   2 steering wheel  an on-screen wheel turned with a drag, with the pedals
//   3 joystick        one stick: sideways steers, up drives, down brakes
// They feed the same axes as the keyboard ("Horizontal", "Vertical") as one more source
// (Input::setTouchAxis), so keyboards, game controllers and steering wheels keep working
// whatever the scheme; the brake pedal reverses once the bus stands, as the down key does.
// The scheme is followed every frame, so a change in the pause menu's settings shows at once.
//
// On a desktop (a platform other than Android and iOS) the controls stay hidden until a finger
// touches the screen or the player picks a scheme in the settings screen (ShowOnScreen); while
// hidden they feed nothing, so the tilt scheme's mouse stand-in does not steer a keyboard
// player's bus.
#pragma once

#include <array>

#include "platform/Joystick.h"
#include "platform/Ui.h"
#include "ui/HoldButton.h"
#include "ui/SteeringWheelControl.h"

class DrivingControls : public eng::Behaviour {
public:
    // Set by the scene. One group per scheme, shown while it is chosen; the pedals show with
    // the schemes that use them.
    eng::Ref<eng::SceneObject> controls;  // every on-screen control below (hidden on a desktop at first)
    std::array<eng::Ref<eng::SceneObject>, 4> schemeGroups;
    eng::Ref<eng::SceneObject> pedalGroup;
    eng::Ref<HoldButton> accelerator, brake, steerLeft, steerRight;
    eng::Ref<SteeringWheelControl> wheel;
    eng::Ref<eng::Joystick> stick;
    eng::Ref<eng::RectTransform> tiltMarker;  // slides along the tilt gauge (optional)
    float tiltMarkerRange = 130;              // canvas units either side
    float tiltFullLock = 4.5f;                // m/s^2 of sideways gravity for full lock (~27 degrees)
    float tiltDeadZone = 0.06f;

    // The player chose a scheme: show the controls on a desktop too, from now on (false: wait
    // for a touch again).
    static void ShowOnScreen(bool show = true);

    int shownScheme() const { return shown_; }
    float tiltSteer() const;                  // what tilting gives now, -1..1

    void start() override;
    void update() override;
    void onDisable() override;                // hands the axes back

private:
    void showScheme(int scheme);
    int shown_ = -1;
    bool feeding_ = false;
};
