// Vehicle.h - the bus's driving: the vehicle controller, its chase camera and the scene-wide
// registry of the player's vehicle and camera.
//
// Section map
//   1. VehicleInput        throttle, brake, steering, handbrake, reverse gear
//   2. Wheels and tuning   where the wheels sit and how the vehicle handles
//   3. VehicleController   drive, brakes, steering, engine, fuel tank, player control
//   4. VehicleCamera       chase, top view and interior views that follow a vehicle
//   5. VehicleSystem       the active player vehicle and camera, the mobile control kind
//
// Timing. The controller reads its input source once per physics step, in fixedUpdate(), and
// sets the wheels' drive, brake and steering for the step that follows. Its wheels are ray-cast
// suspension wheels on the vehicle's Rigidbody (platform/Physics.h), simulated inside the
// physics step; their rays skip triggers, the vehicle's own colliders, and layers the matrix
// says the vehicle's layer ignores. Cameras place their object in lateUpdate(), after
// everything moved. Deterministic for the same scene and the same input script.
//
// Units: speed in km/h (speed() is the magnitude, forwardSpeed() is signed), forces in
// newtons, angles in degrees, fuel in litres.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"

namespace eng {

class Rigidbody;
class VehicleController;
class VehicleCamera;

// ---------------------------------------------------------------------------------------------
// 1. VehicleInput
// ---------------------------------------------------------------------------------------------
struct VehicleInput {
    float throttle = 0;   // 0..1: drive in the selected direction
    float brake = 0;      // 0..1: service brake on every wheel
    float steer = 0;      // -1 (full left) .. 1 (full right)
    float handbrake = 0;  // 0..1: locks the handbrake wheels
    bool reverse = false; // reverse gear: the throttle drives backwards
};

// The game's on-screen driving schemes (stored setting "_ctrl"). The default input source
// reads the same input axes for every kind: the on-screen controls feed those axes.
enum class MobileControl { Buttons = 0, Tilt = 1, SteeringWheel = 2, Joystick = 3 };

// ---------------------------------------------------------------------------------------------
// 2. Wheels and tuning
// ---------------------------------------------------------------------------------------------
struct WheelSetup {
    Vec3 position{};        // top of the suspension, in the vehicle object's local space
    float radius = 0.5f;
    bool steer = false;     // turns with the steering
    bool drive = false;     // driven by the engine
    bool handbrake = false; // held by the handbrake
    Ref<SceneObject> visual;  // optional: placed at the wheel, turned and spun each frame
};

// Editor-set values: set them before the controller's object is awakened (in a builder); a
// later change takes effect at the next physics step.
struct VehicleTuning {
    float mass = 11000;               // kg, given to the Rigidbody the controller creates
    Vec3 centerOfMass{0, 0.6f, 0};    // local; low, so the bus does not tip in a turn
    float topSpeedKmh = 100;          // the drive fades to nothing at this speed
    float reverseTopSpeedKmh = 20;
    float motorForce = 22000;         // N at the wheels from standstill (gentle: 0-50 km/h in ~8 s)
    float brakeForce = 80000;         // N at full brake (strong: ~7 m/s^2)
    float handbrakeForce = 40000;     // N on the handbrake wheels
    float maxSteerAngle = 33;         // degrees at walking pace
    float highSpeedSteerAngle = 8;    // degrees at top speed (linear in between)
    float steerSpeed = 120;           // degrees per second the front wheels turn
    float suspensionRestLength = 0.35f;
    float suspensionTravel = 0.25f;   // metres of compression at most
    float suspensionStiffness = 35;   // per unit of mass: the bus sags ~g/(k*wheels)
    float dampingCompression = 4.5f;
    float dampingRelaxation = 6.0f;
    float tyreGrip = 1.6f;            // friction slip of the tyres
    float rollInfluence = 0.08f;      // 0: side forces act at the centre of mass (never rolls)
    float rollingResistance = 0.02f;  // fraction of the weight, against the motion
    float airDrag = 4.0f;             // N per (m/s)^2
    float coastBrakeForce = 15000;    // N, while nobody controls the bus or the engine is off
    float fuelCapacity = 100;         // litres
    float fuelPerKm = 0.4f;           // litres per km at full throttle (in proportion below)
    float fuelRollingShare = 0;       // 0..1: the share of fuelPerKm burnt per km with no throttle
                                      // while the engine runs (an engine turning over costs fuel)
};

// ---------------------------------------------------------------------------------------------
// 3. VehicleController
// ---------------------------------------------------------------------------------------------
// Put it on the vehicle's root object with `wheels` set (four or six). It uses the object's
// Rigidbody, or adds one (tuning.mass, tuning.centerOfMass, never sleeping) in awake(). The
// body's shape is the vehicle's colliders; add at least one.
//
// Control: without control (setCanControl(false)) the input source is not read, the throttle
// is 0 and a light brake (coastBrakeForce) lets the vehicle coast to a stop. With the engine
// stopped, no drive reaches the wheels and the same light brake drags the vehicle to a stop;
// the brakes and the steering still work.
// Fuel: driving with the engine running burns fuelPerKm x (rolling share + (1 - share) x
// throttle) litres per km covered; standing costs nothing. When the tank runs dry the engine
// stops (one log line) and cannot start until there is fuel again.
class VehicleController : public Copyable<VehicleController> {
public:
    VehicleController();
    VehicleController(const VehicleController& o);
    ~VehicleController() override;

    std::vector<WheelSetup> wheels;
    VehicleTuning tuning;
    bool useFuel = true;
    bool registerAsPlayerOnStart = false;  // becomes the active player vehicle (with control)

    // A typical bus: front wheels that steer; rear wheels (two, or four with sixWheels) that
    // drive and hold the handbrake. Axles at z = +wheelbase/2 and -wheelbase/2, wheels at
    // x = +-track/2, suspension tops at y = mountHeight.
    static std::vector<WheelSetup> busWheels(float wheelbase = 6.0f, float track = 2.2f,
                                            float mountHeight = 0.5f, float radius = 0.5f,
                                            bool sixWheels = false);

    // --- input ---------------------------------------------------------------------------
    // The source is called once per physics step while the vehicle is under control. An empty
    // function restores the default source, which reads the platform input: axis "Horizontal"
    // steers; "Vertical" forward is throttle, backward brakes and, below 3 km/h, selects
    // reverse and drives backwards; Space is the handbrake.
    void setInputSource(std::function<VehicleInput()> source);
    void setInput(const VehicleInput& fixed);       // a source that always answers `fixed`
    VehicleInput input() const;                     // what the last step used
    static VehicleInput readPlatformInput(const VehicleController& v);

    // --- control and engine --------------------------------------------------------------
    bool canControl() const { return canControl_; }
    void setCanControl(bool on);
    bool engineRunning() const { return engineRunning_; }
    bool startEngine();                             // at once; false (stays off) with an empty tank
    void killEngine();
    void toggleEngine();                            // start when stopped, else stop

    // --- fuel tank -----------------------------------------------------------------------
    float fuelTank() const { return fuel_; }        // litres, 0..capacity
    void setFuelTank(float litres);                 // clamped to 0..capacity
    float fuelTankCapacity() const { return tuning.fuelCapacity; }
    void setFuelTankCapacity(float litres);         // > 0; the level is clamped to it

    // --- state ---------------------------------------------------------------------------
    float speed() const;                            // km/h, >= 0, along the ground (0 when standing)
    float forwardSpeed() const;                     // km/h along the vehicle's forward axis
    float steerAngle() const;                       // degrees the steering wheels are turned
    Rigidbody* rigidbody() const;
    int wheelCount() const { return int(wheels.size()); }
    bool wheelGrounded(int i) const;
    bool isPlayerVehicle() const;                   // the registry's active player vehicle
    float odometer() const { return odometer_; }    // metres driven since creation

    // Lifecycle.
    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void lateUpdate() override;
    void onDisable() override;
    void onDestroy() override;

    struct Impl;  // the physics backend's wheels (engine/vehicle)

private:
    std::function<VehicleInput()> source_;
    VehicleInput lastInput_;
    bool canControl_ = true, engineRunning_ = true;
    float fuel_ = -1;      // -1: fill to capacity at awake
    float steerDeg_ = 0;
    float odometer_ = 0;
    Vec3 lastPos_{};
    bool havePos_ = false;
    std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------------------------
// 4. VehicleCamera
// ---------------------------------------------------------------------------------------------
enum class CameraMode { Chase = 0, TopView = 1, Interior = 2 };

// Places its object (which carries the game's Camera) to look at the target vehicle, every
// late frame. Chase follows behind and above with smoothing; TopView looks straight down from
// above; Interior sits at the driver's seat looking ahead. Without a target it stays put.
class VehicleCamera : public Copyable<VehicleCamera> {
public:
    Ref<VehicleController> target;
    CameraMode mode = CameraMode::Chase;
    float chaseDistance = 13;       // metres behind the target
    float chaseHeight = 5;          // metres above it
    float lookHeight = 1.8f;        // the point looked at, above the target's origin
    float followSharpness = 5;      // 1/s: how fast the chase position catches up (0: at once)
    float topHeight = 40;           // metres above the target in TopView
    Vec3 interiorOffset{0, 2.3f, 4.8f};  // driver's eye, in the target's local space
    bool registerAsPlayerCamera = true;  // becomes the active player camera in awake() if none is

    void setTarget(VehicleController* v);
    void setMode(CameraMode m);
    void cycleMode();               // Chase -> TopView -> Interior -> Chase
    void snap();                    // jump to the mode's pose at once (no smoothing)

    void awake() override;
    void lateUpdate() override;

private:
    bool placed_ = false;
};

// ---------------------------------------------------------------------------------------------
// 5. VehicleSystem
// ---------------------------------------------------------------------------------------------
// The registry the game's behaviours reach the player's bus and camera through. It holds weak
// handles: a destroyed vehicle or camera reads as null.
struct VehicleSystem {
    static VehicleController* activePlayerVehicle();
    static VehicleCamera* activePlayerCamera();
    // Makes `v` the player's vehicle: control on or off as asked, the engine started (at once)
    // or stopped as asked, and the active camera (if any) aimed at it. nullptr clears.
    static void registerPlayerVehicle(VehicleController* v, bool withControl = true, bool engineRunning = true);
    static void deregisterPlayerVehicle();
    static void setActivePlayerCamera(VehicleCamera* c);
    // The active camera's target and mode; without an active camera these do nothing.
    static void setCameraTarget(VehicleController* v);
    static void setCameraMode(CameraMode m);
    // The driving scheme; process-wide (the settings screen sets it from "_ctrl"). A kind out of
    // 0..3 is clamped with one warning.
    static MobileControl mobileControl();
    static void setMobileControl(MobileControl kind);
    static void setMobileControlKind(int kind);
};

}  // namespace eng
