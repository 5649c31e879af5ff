// VehicleController.cpp - the bus's driving on Bullet's btRaycastVehicle: ray-cast suspension
// wheels on the vehicle's Rigidbody, drive, brakes, steering, the engine and the fuel tank.
//
// Implements: everything of VehicleController in platform/Vehicle.h; the default input source
// on the platform input axes ("Horizontal", "Vertical") and Space for the handbrake.
// Does not implement: gears, engine sound or revs, tyre skid marks, wheels that drive on moving
// bodies (a wheel on a body pushes it down but takes no motion from it), tilt input (the
// on-screen controls of every mobile control kind feed the same input axes).
//
// The wheels live in the physics world as an action of the body (PhysicsWorld::attachAction):
// Bullet updates them inside each step, after fixedUpdate() set their forces.
#include <algorithm>
#include <cmath>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "engine/physics/PhysicsWorld.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "platform/Vehicle.h"

namespace eng {

using physics::PhysicsWorld;

namespace {
constexpr float kGravity = 9.81f;
constexpr float kAutoReverseKmh = 3.0f;  // below this, "backward" selects reverse

// The wheels' rays: the nearest solid collider below, skipping the vehicle itself, every
// trigger, and layers the matrix keeps apart from the vehicle's layer.
class WheelRays final : public btVehicleRaycaster {
public:
    WheelRays(PhysicsWorld* world, const btCollisionObject* self, const SceneObject* owner)
        : world_(world), self_(self), owner_(owner) {}

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        int layer = owner_->layer();
        auto hit = world_->castRay(from, to, [layer](const physics::ColliderProxy& p) {
            return !p.trigger && PhysicsWorld::layersMeet(layer, p.layer);
        }, self_);
        if (!hit) return nullptr;
        result.m_distFraction = hit->fraction;
        result.m_hitPointInWorld = from.lerp(to, hit->fraction);
        result.m_hitNormalInWorld = hit->normal;
        return hit->collider;  // only tested for null
    }

private:
    PhysicsWorld* world_;
    const btCollisionObject* self_;
    const SceneObject* owner_;
};

VehicleInput clamped(VehicleInput in) {
    auto fin = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    in.throttle = clamp01(fin(in.throttle));
    in.brake = clamp01(fin(in.brake));
    in.handbrake = clamp01(fin(in.handbrake));
    in.steer = std::clamp(fin(in.steer), -1.0f, 1.0f);
    return in;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The wheels in the physics world
// ---------------------------------------------------------------------------------------------
struct VehicleController::Impl {
    std::unique_ptr<WheelRays> rays;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRigidBody* chassis = nullptr;
    uint64_t session = 0;
    size_t wheelCount = 0;
    // The body found by the last rigidbody() (the speed is read several times a frame): used
    // while it is on this object and not being destroyed, else looked up again.
    Ref<Rigidbody> body;

    void release() {
        if (vehicle && session == Engine::session())
            if (auto* w = PhysicsWorld::instance()) w->detachAction(vehicle.get());
        vehicle.reset();
        rays.reset();
        chassis = nullptr;
    }
    ~Impl() { release(); }
};

VehicleController::VehicleController() : impl_(std::make_unique<Impl>()) {}

VehicleController::VehicleController(const VehicleController& o)
    : Copyable<VehicleController>(o), wheels(o.wheels), tuning(o.tuning), useFuel(o.useFuel),
      registerAsPlayerOnStart(o.registerAsPlayerOnStart), source_(o.source_), canControl_(o.canControl_),
      engineRunning_(o.engineRunning_), fuel_(o.fuel_), impl_(std::make_unique<Impl>()) {}

VehicleController::~VehicleController() = default;

std::vector<WheelSetup> VehicleController::busWheels(float wheelbase, float track, float mountHeight, float radius, bool sixWheels) {
    std::vector<WheelSetup> w;
    float zf = wheelbase * 0.5f, zr = -wheelbase * 0.5f, x = track * 0.5f;
    w.push_back({{-x, mountHeight, zf}, radius, true, false, false, {}});
    w.push_back({{x, mountHeight, zf}, radius, true, false, false, {}});
    if (sixWheels) {
        w.push_back({{-x, mountHeight, zr + 0.7f}, radius, false, true, true, {}});
        w.push_back({{x, mountHeight, zr + 0.7f}, radius, false, true, true, {}});
        w.push_back({{-x, mountHeight, zr - 0.7f}, radius, false, true, true, {}});
        w.push_back({{x, mountHeight, zr - 0.7f}, radius, false, true, true, {}});
    } else {
        w.push_back({{-x, mountHeight, zr}, radius, false, true, true, {}});
        w.push_back({{x, mountHeight, zr}, radius, false, true, true, {}});
    }
    return w;
}

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------
void VehicleController::setInputSource(std::function<VehicleInput()> source) { source_ = std::move(source); }

void VehicleController::setInput(const VehicleInput& fixed) {
    source_ = [fixed] { return fixed; };
}

VehicleInput VehicleController::input() const { return lastInput_; }

VehicleInput VehicleController::readPlatformInput(const VehicleController& v) {
    VehicleInput in;
    in.steer = Input::getAxis("Horizontal");
    float push = Input::getAxis("Vertical");
    float fwd = v.forwardSpeed();
    if (push > 0) {
        if (fwd < -kAutoReverseKmh) in.brake = push;  // rolling backwards: forward brakes first
        else in.throttle = push;
    } else if (push < 0) {
        if (fwd > kAutoReverseKmh) {
            in.brake = -push;
        } else {
            in.reverse = true;
            in.throttle = -push;
        }
    }
    in.handbrake = Input::getKey(Key::Space) ? 1.0f : 0.0f;
    return in;
}

// ---------------------------------------------------------------------------------------------
// Control, engine, fuel
// ---------------------------------------------------------------------------------------------
void VehicleController::setCanControl(bool on) { canControl_ = on; }

bool VehicleController::startEngine() {
    if (useFuel && fuel_ == 0.0f) {
        engineRunning_ = false;
        return false;
    }
    engineRunning_ = true;
    return true;
}

void VehicleController::killEngine() { engineRunning_ = false; }

void VehicleController::toggleEngine() {
    if (engineRunning_) killEngine();
    else startEngine();
}

void VehicleController::setFuelTank(float litres) {
    if (!std::isfinite(litres)) return;
    fuel_ = std::clamp(litres, 0.0f, tuning.fuelCapacity);
}

void VehicleController::setFuelTankCapacity(float litres) {
    assert(litres > 0 && "VehicleController::setFuelTankCapacity: the capacity must be above 0 litres");
    if (!(litres > 0)) return;
    tuning.fuelCapacity = litres;
    if (fuel_ > litres) fuel_ = litres;
}

// ---------------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------------
Rigidbody* VehicleController::rigidbody() const {
    if (!gameObject()) return nullptr;
    Rigidbody* rb = impl_->body.get();
    if (!rb || rb->isDestroying() || rb->gameObject() != gameObject()) {
        rb = getComponent<Rigidbody>();
        impl_->body = Ref<Rigidbody>(rb);
    }
    return rb;
}

float VehicleController::forwardSpeed() const {
    Rigidbody* rb = rigidbody();
    if (!rb) return 0;
    return dot(rb->velocity(), transform().forward()) * 3.6f;
}

// Along the chassis plane: the suspension's support of the last step shows in the body's
// vertical velocity (gravity takes it back at the start of the next step), and a bus standing
// still must read 0.
float VehicleController::speed() const {
    Rigidbody* rb = rigidbody();
    if (!rb) return 0;
    Vec3 v = rb->velocity();
    Vec3 up = transform().up();
    return (v - up * dot(v, up)).length() * 3.6f;
}

float VehicleController::steerAngle() const { return steerDeg_; }

bool VehicleController::wheelGrounded(int i) const {
    if (!impl_->vehicle || i < 0 || i >= impl_->vehicle->getNumWheels()) return false;
    return impl_->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact;
}

bool VehicleController::isPlayerVehicle() const { return VehicleSystem::activePlayerVehicle() == this; }

// ---------------------------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------------------------
void VehicleController::awake() {
    Rigidbody* rb = rigidbody();
    if (!rb) {
        rb = gameObject()->addComponent<Rigidbody>();
        rb->setMass(tuning.mass);
        rb->setCenterOfMass(tuning.centerOfMass);
    }
    rb->setSleepingAllowed(false);  // the wheels need a body that is always simulated
    if (fuel_ < 0) fuel_ = tuning.fuelCapacity;
    if (wheels.empty()) Log::warning("VehicleController on '" + name() + "' has no wheels; it cannot drive");
}

void VehicleController::start() {
    if (registerAsPlayerOnStart) VehicleSystem::registerPlayerVehicle(this, true, engineRunning_);
}

void VehicleController::fixedUpdate() {
    const float dt = Time::fixedDeltaTime();
    Rigidbody* rb = rigidbody();
    PhysicsWorld* world = PhysicsWorld::instance();
    if (!rb || !world) {
        impl_->release();
        return;
    }
    physics::BodyProxy* bp = world->proxyOf(rb);
    if (!bp || !bp->body || !bp->inWorld) {
        world->sync();  // the body is built lazily: build it now
        bp = world->proxyOf(rb);
        if (!bp || !bp->body || !bp->inWorld) return;
    }

    // (Re)build the wheels when the body or the wheel list changed.
    Impl& im = *impl_;
    if (!im.vehicle || im.chassis != bp->body.get() || im.session != Engine::session() || im.wheelCount != wheels.size()) {
        im.release();
        im.chassis = bp->body.get();
        im.session = Engine::session();
        im.wheelCount = wheels.size();
        im.rays = std::make_unique<WheelRays>(world, im.chassis, gameObject());
        btRaycastVehicle::btVehicleTuning t;
        t.m_suspensionStiffness = tuning.suspensionStiffness;
        t.m_suspensionCompression = tuning.dampingCompression;
        t.m_suspensionDamping = tuning.dampingRelaxation;
        t.m_maxSuspensionTravelCm = tuning.suspensionTravel * 100.0f;
        t.m_frictionSlip = tuning.tyreGrip;
        t.m_maxSuspensionForce = rb->mass() * kGravity * 4.0f;
        im.vehicle = std::make_unique<btRaycastVehicle>(t, im.chassis, im.rays.get());
        im.vehicle->setCoordinateSystem(0, 1, 2);
        Vec3 com = rb->centerOfMass();
        for (const WheelSetup& w : wheels) {
            btWheelInfo& info = im.vehicle->addWheel(PhysicsWorld::bt(w.position - com), {0, -1, 0}, {-1, 0, 0},
                                                     tuning.suspensionRestLength, w.radius, t, w.steer);
            info.m_rollInfluence = tuning.rollInfluence;
        }
        world->attachAction(rb, im.vehicle.get());
    }

    // Fuel: the distance covered in the last step, at the throttle of the last step. A move
    // faster than any bus drives (a reset, a respawn, a repair that puts the bus elsewhere) is
    // a jump, not driving: it burns nothing and is not on the odometer.
    Vec3 pos = transform().position();
    if (havePos_) {
        Vec3 d = pos - lastPos_;
        float dist = std::sqrt(d.x * d.x + d.z * d.z);
        constexpr float kJumpSpeed = 100.0f;  // m/s
        if (dist > kJumpSpeed * dt) dist = 0;
        odometer_ += dist;
        float share = std::clamp(tuning.fuelRollingShare, 0.0f, 1.0f);
        float burn = share + (1.0f - share) * lastInput_.throttle;
        if (useFuel && engineRunning_ && burn > 0 && fuel_ > 0) {
            fuel_ = std::max(0.0f, fuel_ - tuning.fuelPerKm * burn * dist / 1000.0f);
            if (fuel_ == 0.0f) {
                engineRunning_ = false;
                Log::info("VehicleController: '" + name() + "' ran out of fuel; the engine stopped");
            }
        }
    }
    lastPos_ = pos;
    havePos_ = true;

    // Input: only while under control.
    VehicleInput in;
    if (canControl_) {
        try {
            in = source_ ? source_() : readPlatformInput(*this);
        } catch (const std::exception& e) {
            Log::error("VehicleController: the input source of '" + name() + "' failed: " + e.what());
            in = {};
        }
        in = clamped(in);
    }
    lastInput_ = in;

    // Drive: the motor's force fades to nothing at the gear's top speed.
    float fwdKmh = forwardSpeed();
    float dir = in.reverse ? -1.0f : 1.0f;
    float top = in.reverse ? tuning.reverseTopSpeedKmh : tuning.topSpeedKmh;
    bool driving = engineRunning_ && in.throttle > 0 && in.brake < 0.05f;
    float motor = 0;
    if (driving && top > 0) {
        float along = std::max(0.0f, fwdKmh * dir) / top;
        motor = tuning.motorForce * in.throttle * std::max(0.0f, 1.0f - along * along * along) * dir;
    }
    int nWheels = int(wheels.size()), nDrive = 0, nHand = 0;
    for (const WheelSetup& w : wheels) { nDrive += w.drive; nHand += w.handbrake; }
    float brake = in.brake * tuning.brakeForce + (canControl_ && engineRunning_ ? 0.0f : tuning.coastBrakeForce) +
                  tuning.rollingResistance * rb->mass() * kGravity;
    for (int i = 0; i < nWheels && i < im.vehicle->getNumWheels(); ++i) {
        const WheelSetup& w = wheels[size_t(i)];
        float wheelMotor = (w.drive && nDrive > 0) ? motor / float(nDrive) : 0.0f;
        float wheelBrake = 0;
        if (wheelMotor == 0.0f) {  // Bullet's wheel brakes only while the wheel is not driven
            wheelBrake = brake / float(nWheels);
            if (w.handbrake && nHand > 0) wheelBrake += in.handbrake * tuning.handbrakeForce / float(nHand);
        }
        im.vehicle->applyEngineForce(wheelMotor, i);
        im.vehicle->setBrake(wheelBrake * dt, i);  // an impulse per step
    }

    // Steering: less lock at speed, turned at a limited rate.
    float speedFrac = tuning.topSpeedKmh > 0 ? clamp01(std::fabs(fwdKmh) / tuning.topSpeedKmh) : 0.0f;
    float lock = lerpf(tuning.maxSteerAngle, tuning.highSpeedSteerAngle, speedFrac);
    float target = in.steer * lock;
    float stepDeg = tuning.steerSpeed * dt;
    steerDeg_ += std::clamp(target - steerDeg_, -stepDeg, stepDeg);
    for (int i = 0; i < nWheels && i < im.vehicle->getNumWheels(); ++i)
        im.vehicle->setSteeringValue(wheels[size_t(i)].steer ? steerDeg_ * kDeg2Rad : 0.0f, i);

    // Air drag, against the motion.
    Vec3 v = rb->velocity();
    float sp = v.length();
    if (sp > 0.01f && tuning.airDrag > 0) rb->addForce(v * (-tuning.airDrag * sp));
}

void VehicleController::lateUpdate() {
    Impl& im = *impl_;
    if (!im.vehicle || im.session != Engine::session()) return;
    for (int i = 0; i < int(wheels.size()) && i < im.vehicle->getNumWheels(); ++i) {
        SceneObject* vis = wheels[size_t(i)].visual.get();
        if (!vis) continue;
        im.vehicle->updateWheelTransform(i, false);
        const btTransform& t = im.vehicle->getWheelTransformWS(i);
        vis->transform().setPositionAndRotation(PhysicsWorld::vec(t.getOrigin()), PhysicsWorld::quat(t.getRotation()));
    }
}

void VehicleController::onDisable() {
    // Disabled: no drive and a light brake, but the wheels keep carrying the body.
    Impl& im = *impl_;
    lastInput_ = {};
    if (!im.vehicle || im.session != Engine::session()) return;
    for (int i = 0; i < im.vehicle->getNumWheels(); ++i) {
        im.vehicle->applyEngineForce(0, i);
        im.vehicle->setBrake(tuning.coastBrakeForce / float(std::max(1, im.vehicle->getNumWheels())) * Time::fixedDeltaTime(), i);
    }
}

void VehicleController::onDestroy() { impl_->release(); }

}  // namespace eng
