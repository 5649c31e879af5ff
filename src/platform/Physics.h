// Physics.h - rigid bodies, colliders, trigger volumes, layers and ray queries.
//
// Section map
//   1. Layers        32 named layers and the layer-collision matrix
//   2. Rigidbody     a body that moves under forces (dynamic) or follows its transform (kinematic)
//   3. Colliders     box, sphere, capsule and triangle-mesh shapes; solid or trigger
//   4. Physics       gravity, the matrix, ray casts
//
// Timing. The physics world steps once per fixed step (0.02 s of game time; none while the
// time scale is 0), right after the behaviours' fixedUpdate(). Before a step, every transform
// that game code moved is carried into the world (a moved dynamic body is teleported, keeping
// its velocity; a kinematic body is moved to its transform's pose); after the step, dynamic
// bodies write their pose back to their transforms. Then the trigger calls of that step run.
// Everything is deterministic: the same scene and the same inputs give the same poses.
//
// Bodies and colliders.
//   - A collider on an object with a Rigidbody, or on a child of one, belongs to the nearest
//     such body (the body's shape is the union of its colliders). A collider with no body above
//     it is static: it never moves by itself, but moving its transform moves it.
//   - A kinematic body ignores forces and gravity and follows its transform (movePosition /
//     moveRotation for smooth motion); it pushes dynamic bodies and it sets off triggers.
//   - Static colliders never touch other static colliders or static triggers: a pair needs at
//     least one body (dynamic or kinematic) on one side, as in most engines.
//
// Trigger calls (Behaviour::onTriggerEnter / onTriggerStay / onTriggerExit, see SceneObject.h).
//   A pair is a trigger collider and another collider (solid or trigger) that overlap, whose
//   layers the matrix lets meet, and that belong to different bodies. For each pair:
//     - Enter once in the first step they overlap, Stay once in every step after that while
//       they still overlap (the entering step has no Stay), Exit once in the step they stop.
//     - Each call goes to the active and enabled behaviours of the trigger's object, of the
//       other collider's object, and of each side's rigid-body object when that is a different
//       object (a collider on a child of the bus also reports to the bus's root). A behaviour
//       receives the collider of the OTHER side. Every receiving object gets the call once.
//     - Calls of one step run in a fixed order (creation order of the colliders), after the
//       step; a call may destroy, deactivate or disable anything. A collider that was disabled,
//       deactivated or destroyed during the calls gets none of its remaining calls of the step.
//   Ending contacts: when a collider is disabled (setEnabled(false)), its object is deactivated
//   or destroyed, or it stops being a trigger, its pairs end SILENTLY: no Exit call is made
//   for them, and nothing refers to the collider afterwards. (A closing door that disables its
//   hold's trigger must not look like the bus driving out.) Enabling it again while something
//   overlaps gives a fresh Enter. Only separation, or a matrix or layer change that makes the
//   pair ignored, ends a pair with an Exit call.
//   The Collider& passed to a call is valid during the call only; keep a Ref if needed.
//
// Units: metres, kilograms, seconds; velocities in m/s, angular velocity in radians/s.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/SceneObject.h"

namespace eng {

class Rigidbody;
namespace physics { struct ColliderProxy; struct BodyProxy; class PhysicsWorld; }

// ---------------------------------------------------------------------------------------------
// 1. Layers
// ---------------------------------------------------------------------------------------------
// Every scene object has a layer (SceneObject::layer(), 0..31). The game's fixed layers:
constexpr int kDefaultLayer = 0;        // "Default"
constexpr int kBoardingLayer = 7;       // "Boarding": the bus door's boarding volume
constexpr int kPlayerLayer = 8;         // "Player": the player's vehicle in the escape mission
constexpr int kJetLayer = 9;            // "Jet": the cargo plane's own parts
constexpr int kLocalBusLayer = 13;      // "LocalBus": the local player's bus, tested by every run trigger
constexpr int kRemoteBusLayer = 14;     // "RemoteBus": other players' buses in an online run
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr uint32_t layerBit(int layer) { return layer >= 0 && layer < 32 ? (1u << layer) : 0u; }

// ---------------------------------------------------------------------------------------------
// 2. Rigidbody
// ---------------------------------------------------------------------------------------------
enum class ForceMode {
    Force,           // newtons, applied over the step (uses the mass)
    Acceleration,    // m/s^2, applied over the step (ignores the mass)
    Impulse,         // newton-seconds, at once (uses the mass)
    VelocityChange,  // m/s, at once (ignores the mass)
};

// Set fields before the first step or at any time after; a change takes effect at the next
// physics step (reads answer the new value at once). Copyable by instantiate(prototype).
class Rigidbody : public Copyable<Rigidbody, Component> {
public:
    Rigidbody() = default;
    Rigidbody(const Rigidbody& o);
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void setMass(float kg);                       // > 0; default 1
    float drag() const { return drag_; }          // linear damping per second, 0..
    void setDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float d);                 // default 0.05
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool on);
    bool isKinematic() const { return kinematic_; }
    void setIsKinematic(bool on);                 // kinematic: follows the transform, no forces
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool on);              // forces never turn the body
    // The centre of mass in the object's local space (default: the origin of the object).
    Vec3 centerOfMass() const { return centerOfMass_; }
    void setCenterOfMass(Vec3 local);
    bool sleepingAllowed() const { return canSleep_; }
    void setSleepingAllowed(bool on);             // false keeps the body awake (vehicles)

    Vec3 velocity() const;                        // m/s, world
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;                 // rad/s, world
    void setAngularVelocity(Vec3 w);
    Vec3 pointVelocity(Vec3 worldPoint) const;    // velocity of a point fixed to the body

    Vec3 position() const;                        // the body's pose (the transform's world pose)
    Quat rotation() const;
    // Kinematic: moves to the pose during the next step (pushing what is in the way).
    // Dynamic: teleports at the next step, keeping the velocity.
    void movePosition(Vec3 world);
    void moveRotation(Quat world);

    // Forces accumulate until the next step and are applied during it.
    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);

    bool isSleeping() const;                      // at rest and no longer simulated until woken
    void sleep();
    void wakeUp();

    // The colliders that make up this body (its own and its children's, not those under a
    // nested body), in the order the shape was built. Rebuilt at the next step after a change.
    std::vector<Collider*> colliders() const;

    void onOwnerActiveChanged() override;
    void onComponentDestroyed() override;

private:
    friend class physics::PhysicsWorld;
    void changed();  // asks the world to rebuild this body at the next step
    float mass_ = 1.0f, drag_ = 0.0f, angularDrag_ = 0.05f;
    bool useGravity_ = true, kinematic_ = false, freezeRotation_ = false, canSleep_ = true;
    Vec3 centerOfMass_{};
    Vec3 velocity_{}, angularVelocity_{};  // held while no world body exists
    physics::BodyProxy* proxy_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// 3. Colliders
// ---------------------------------------------------------------------------------------------
// The base of every shape. Size fields are in the object's local space and scale with the
// object's world scale (lossyScale); `center` offsets the shape in local space.
class Collider : public Component {
public:
    ~Collider() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);                     // a disabled collider is out of the world
    bool isTrigger() const { return trigger_; }
    void setIsTrigger(bool on);
    Vec3 center() const { return center_; }
    void setCenter(Vec3 local);
    float friction() const { return friction_; }
    void setFriction(float f);                    // default 0.6
    float bounciness() const { return bounciness_; }
    void setBounciness(float b);                  // 0..1, default 0

    // The body this collider belongs to: the nearest Rigidbody on its object or above it,
    // or nullptr for a static collider.
    Rigidbody* attachedRigidbody() const;
    // True while the collider takes part in the world: enabled, in an active hierarchy, not
    // being destroyed.
    bool isLive() const;

    void onOwnerActiveChanged() override;
    void onComponentDestroyed() override;

protected:
    Collider() = default;
    Collider(const Collider& o);
    void changed();  // the shape or a flag changed: rebuilt at the next step

private:
    friend class physics::PhysicsWorld;
    bool enabled_ = true, trigger_ = false;
    Vec3 center_{};
    float friction_ = 0.6f, bounciness_ = 0.0f;
    physics::ColliderProxy* proxy_ = nullptr;
};

class BoxCollider : public Copyable<BoxCollider, Collider> {
public:
    BoxCollider() = default;
    explicit BoxCollider(Vec3 size, Vec3 center = {}, bool trigger = false);
    Vec3 size() const { return size_; }           // full edge lengths, default 1x1x1
    void setSize(Vec3 s);
private:
    Vec3 size_ = Vec3::one();
};

class SphereCollider : public Copyable<SphereCollider, Collider> {
public:
    SphereCollider() = default;
    explicit SphereCollider(float radius, Vec3 center = {}, bool trigger = false);
    float radius() const { return radius_; }      // default 0.5; scaled by the largest axis
    void setRadius(float r);
private:
    float radius_ = 0.5f;
};

class CapsuleCollider : public Copyable<CapsuleCollider, Collider> {
public:
    enum class Axis { X = 0, Y = 1, Z = 2 };
    CapsuleCollider() = default;
    CapsuleCollider(float radius, float height, Axis axis = Axis::Y, Vec3 center = {}, bool trigger = false);
    float radius() const { return radius_; }      // default 0.5
    void setRadius(float r);
    float height() const { return height_; }      // end to end, caps included; default 2
    void setHeight(float h);
    Axis axis() const { return axis_; }
    void setAxis(Axis a);
private:
    float radius_ = 0.5f, height_ = 2.0f;
    Axis axis_ = Axis::Y;
};

// A triangle mesh: the shape of roads and ground. On a static collider it is used exactly;
// on a body (or as a trigger) only its convex hull counts, and one warning is logged.
class MeshCollider : public Copyable<MeshCollider, Collider> {
public:
    MeshCollider() = default;
    MeshCollider(std::vector<Vec3> vertices, std::vector<uint32_t> indices);
    // Three indices per triangle. Triangles with an index out of range are dropped with one
    // warning when the shape is built.
    void setMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices);
    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
private:
    std::vector<Vec3> vertices_;
    std::vector<uint32_t> indices_;
};

// ---------------------------------------------------------------------------------------------
// 4. Physics
// ---------------------------------------------------------------------------------------------
struct RaycastHit {
    Vec3 point{};                  // where the ray met the surface, world
    Vec3 normal{};                 // the surface normal there
    float distance = 0;            // from the ray's origin to the point
    Collider* collider = nullptr;  // valid until the end of the frame; keep a Ref if needed
    Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
};

struct Physics {
    // Layer names. 0 "Default", 7 "Boarding", 8 "Player", 9 "Jet", 13 "LocalBus",
    // 14 "RemoteBus"; others are "" until named. nameToLayer gives -1 for an unknown name.
    static std::string layerToName(int layer);
    static int nameToLayer(std::string_view name);
    static void setLayerName(int layer, std::string name);  // content may name free layers
    // A mask of the named layers ("Default", "LocalBus"); unknown names add nothing.
    static uint32_t getMask(std::initializer_list<std::string_view> names);

    // The layer-collision matrix (symmetric; every pair collides by default). It applies to
    // solid contacts and to trigger pairs alike. Reset to "all collide" by Engine::init.
    static void ignoreLayerCollision(int a, int b, bool ignore = true);
    static bool getIgnoreLayerCollision(int a, int b);

    // Default (0, -9.81, 0); reset by Engine::init.
    static Vec3 gravity();
    static void setGravity(Vec3 g);

    // The nearest collider hit by the ray from `origin` along `direction` (normalised here)
    // within maxDistance, on a layer in layerMask. Triggers are skipped unless hitTriggers.
    // Colliders moved since the last step are tested where their transforms are now.
    // Without a physics world (before Engine::init) nothing is hit.
    static std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction,
                                             float maxDistance = std::numeric_limits<float>::infinity(),
                                             uint32_t layerMask = kAllLayers, bool hitTriggers = false);
};

}  // namespace eng
