// Helicopter.h - the rescue of a stranded bus by a helicopter the player flies. Called by the
// repair service, it is placed above the bus, descends to a hover, stretches its ropes and takes
// the bus as a hanging load (the bus becomes its child, kinematic, hung level); the player then
// has `repairTime` seconds, counted down on screen, to fly it with three on-screen joysticks
// (sideways and forward, up and down, turn) and set it down near the ground (FinishRepair).
// When the time runs out, the repair service's direct path puts the bus at the nearest repair
// spot. Either way the helicopter climbs away and disappears and the driver gets the bus back.
//
// States (posSetted, canControll, canTimeCount): Idle (f,f,f) -> Approaching (t,t,f) ->
// Carrying (t,t,t) -> Releasing (t,t,t) -> Departing (f,f,f) -> Idle once the object is off.
// A new rescue starts only from Idle.
//
// Flight speeds are scene values: full deflection moves `moveSpeed` m/s sideways and forward,
// `climbSpeed` m/s up and down and turns `turnSpeed` degrees per second, each scaled by the
// frame's duration. The helicopter never takes the bus lower than where it stood on the ground,
// and over a place without ground below the bus (within 100 m) it stays where ground was.
//
// Fields a scene sets: everything marked "scene" below; repairTime > 0 and at least one rope.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/Joystick.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"

class RepairService;

class Helicopter : public eng::Behaviour {
public:
    static constexpr float kProbeLength = 100.0f;   // the ground probe below the bus
    static constexpr float kSetDownHeight = 1.0f;   // FinishRepair releases at busYpos + this

    uint32_t layerMask = 1u;                         // scene: what counts as ground
    std::vector<eng::Ref<eng::SceneObject>> roshi;   // scene: rope pieces, stretched along local z
    eng::Ref<eng::Joystick> joystickLeftRight;       // scene: sideways (h), forward (v)
    eng::Ref<eng::Joystick> joystickUpDown;          // scene: climb (v)
    eng::Ref<eng::Joystick> joystickRotation;        // scene: turn (h)
    eng::Ref<eng::SceneObject> mobileControll;       // scene: the bus's driving controls
    eng::Ref<eng::SceneObject> helicopterBtn;        // scene: shown while the bus is carried
    eng::Ref<eng::SceneObject> repairScene;          // scene: the overlay of approach and release
    eng::Ref<RepairService> repairService;           // scene
    eng::Ref<eng::Text> loadingPanelTxt;             // scene: the overlay's text
    eng::Ref<eng::Text> timerText;                   // scene: the flight countdown
    float repairTime = 90;                           // scene: seconds of flight allowed
    float repairTimeRemaining = 90;
    float yOffset = 10.0f;                           // placed this high above the bus; climb after release
    float yDisFromBusToChoper = 8;                   // scene: hover height above the bus for the pick-up
    float ropeZScale = 6;                            // scene: stretched rope scale (used negative)
    float choperTweenTime = 2;                       // scene: seconds of each helicopter move
    float ropeTweenTime = 1;                         // scene: seconds of each rope stretch or shrink
    float moveSpeed = 1;                             // scene: m/s at full deflection, sideways and forward
    float climbSpeed = 1;                            // scene: m/s at full deflection, up and down
    float turnSpeed = 50;                            // scene: degrees per second at full deflection
    // scene: while the bus hangs on the ropes the chase camera pulls back to this distance and
    // height, so the helicopter is in sight (0: the camera is left alone)
    float carryCameraDistance = 0, carryCameraHeight = 0;
    bool posSetted = false;
    bool canControll = false;
    bool canTimeCount = false;
    float busYpos = 0;                               // the bus's height above ground at the pick-up
    eng::Ref<eng::VehicleController> playerBus;
    eng::Ref<eng::AudioSource> aud;                  // scene: the rotor
    eng::Vec3 lastPos{};

    void TakeHelicopterToBusPosition();  // starts a rescue (the repair service calls it)
    void MoveBus();                      // the same, from Idle only
    void FinishRepair();                 // sets the bus down when it is near the ground
    void ResetBus();                     // ends the rescue and sends the helicopter away
    void ResetRotation();                // the helicopter and the bus upright, facing +z

    // "01:30" for 89.5 s left, "00:01" for 0.4 s, "00:00" just below 0.
    static std::string CountdownText(float secondsLeft);
    // The bus's height above the ground below it, when there is ground within 100 m.
    std::optional<float> BusHeightAboveGround() const;

    void start() override;
    void update() override;

private:
    eng::Routine SetHelicopterForRepair();
    void IncreseRopeScale();
    eng::Routine ResetBusRigidbody();
    void DisplayTime(float t);
    void setJoysticks(bool on);
    void killTweens();
    long long shownSecond_ = -1;  // the countdown's whole second on screen
    float savedCameraDistance_ = -1, savedCameraHeight_ = 0;
    void pullCameraBack(bool on);
};
