// Components.cpp - the physics components of platform/Physics.h (Rigidbody, the colliders) and
// the static Physics facade: layers, the matrix, gravity, ray casts.
//
// Implements: every call of platform/Physics.h. The components only record what game code
// asks for and tell the world (engine/physics/PhysicsWorld.cpp), which applies it before the
// next step; without a world (before Engine::init) they keep their values and nothing moves.
// Does not implement: per-collider friction on a body made of several colliders (the body
// uses its first collider's friction and bounciness).
#include <cassert>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "platform/Log.h"

namespace eng {

using physics::PhysicsWorld;

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------
physics::Settings& physics::settings() {
    static Settings s = [] {
        Settings d;
        for (auto& row : d.collides) row = kAllLayers;
        return d;
    }();
    return s;
}

void physics::resetSettings() {
    Settings& s = settings();
    for (auto& row : s.collides) row = kAllLayers;
    s.gravity = {0, -9.81f, 0};
    for (auto& n : s.names) n.clear();
    s.names[kDefaultLayer] = "Default";
    s.names[kBoardingLayer] = "Boarding";
    s.names[kPlayerLayer] = "Player";
    s.names[kJetLayer] = "Jet";
    s.names[kLocalBusLayer] = "LocalBus";
    s.names[kRemoteBusLayer] = "RemoteBus";
}

namespace {
bool validLayer(int l) { return l >= 0 && l < 32; }
// The default names hold before any world was made, too.
struct NamesInit { NamesInit() { physics::resetSettings(); } } gNamesInit;
}  // namespace

std::string Physics::layerToName(int layer) { return validLayer(layer) ? physics::settings().names[layer] : std::string(); }

int Physics::nameToLayer(std::string_view name) {
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i) if (physics::settings().names[i] == name) return i;
    return -1;
}

void Physics::setLayerName(int layer, std::string name) {
    assert(validLayer(layer) && "Physics::setLayerName: layers run from 0 to 31");
    if (validLayer(layer)) physics::settings().names[layer] = std::move(name);
}

uint32_t Physics::getMask(std::initializer_list<std::string_view> names) {
    uint32_t m = 0;
    for (auto n : names) m |= layerBit(nameToLayer(n));
    return m;
}

void Physics::ignoreLayerCollision(int a, int b, bool ignore) {
    assert(validLayer(a) && validLayer(b) && "Physics::ignoreLayerCollision: layers run from 0 to 31");
    if (!validLayer(a) || !validLayer(b)) return;
    auto& s = physics::settings();
    bool before = (s.collides[a] >> b) & 1u;
    if (ignore) {
        s.collides[a] &= ~layerBit(b);
        s.collides[b] &= ~layerBit(a);
    } else {
        s.collides[a] |= layerBit(b);
        s.collides[b] |= layerBit(a);
    }
    if (before == ignore)
        if (auto* w = PhysicsWorld::instance()) w->contactsStale();
}

bool Physics::getIgnoreLayerCollision(int a, int b) { return !PhysicsWorld::layersMeet(a, b); }

Vec3 Physics::gravity() { return physics::settings().gravity; }

void Physics::setGravity(Vec3 g) {
    physics::settings().gravity = g;
    if (auto* w = PhysicsWorld::instance()) w->gravityChanged();
}

std::optional<RaycastHit> Physics::raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask, bool hitTriggers) {
    auto finite = [](Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    if (!finite(origin) || !finite(direction) || std::isnan(maxDistance)) {
        Log::warning("Physics::raycast: the origin, direction or distance is not a number; nothing is hit");
        return std::nullopt;
    }
    if (direction.sqrLength() < 1e-12f) {
        Log::warning("Physics::raycast: the direction is zero; nothing is hit");
        return std::nullopt;
    }
    if (!(maxDistance > 0)) return std::nullopt;
    auto* w = PhysicsWorld::instance();
    if (!w) return std::nullopt;
    return w->raycast(origin, direction.normalized(), maxDistance, layerMask, hitTriggers);
}

// ---------------------------------------------------------------------------------------------
// Rigidbody
// ---------------------------------------------------------------------------------------------
Rigidbody::Rigidbody(const Rigidbody& o)
    : Copyable<Rigidbody, Component>(o), mass_(o.mass_), drag_(o.drag_), angularDrag_(o.angularDrag_),
      useGravity_(o.useGravity_), kinematic_(o.kinematic_), freezeRotation_(o.freezeRotation_),
      canSleep_(o.canSleep_), centerOfMass_(o.centerOfMass_) {}

Rigidbody::~Rigidbody() {
    if (proxy_)
        if (auto* w = PhysicsWorld::instance()) w->bodyRemoved(this);
}

void Rigidbody::changed() {
    if (proxy_)
        if (auto* w = PhysicsWorld::instance()) w->bodyChanged(this);
}

void Rigidbody::onOwnerActiveChanged() {
    if (auto* w = PhysicsWorld::instance()) w->bodyChanged(this);
}

void Rigidbody::onComponentDestroyed() {
    if (auto* w = PhysicsWorld::instance()) w->bodyRemoved(this);
}

void Rigidbody::setMass(float kg) {
    assert(kg > 0 && "Rigidbody::setMass: the mass must be above 0 kg (use isKinematic for an immovable body)");
    if (!(kg > 0)) return;
    mass_ = kg;
    changed();
}
void Rigidbody::setDrag(float d) { drag_ = std::max(0.0f, d); changed(); }
void Rigidbody::setAngularDrag(float d) { angularDrag_ = std::max(0.0f, d); changed(); }
void Rigidbody::setUseGravity(bool on) { if (useGravity_ != on) { useGravity_ = on; changed(); } }
void Rigidbody::setIsKinematic(bool on) { if (kinematic_ != on) { kinematic_ = on; changed(); } }
void Rigidbody::setFreezeRotation(bool on) { if (freezeRotation_ != on) { freezeRotation_ = on; changed(); } }
void Rigidbody::setCenterOfMass(Vec3 c) { centerOfMass_ = c; changed(); }
void Rigidbody::setSleepingAllowed(bool on) { if (canSleep_ != on) { canSleep_ = on; changed(); } }

static btRigidBody* liveBody(const physics::BodyProxy* p) { return p && p->inWorld ? p->body.get() : nullptr; }

Vec3 Rigidbody::velocity() const {
    if (auto* b = liveBody(proxy_)) return PhysicsWorld::vec(b->getLinearVelocity());
    return velocity_;
}

void Rigidbody::setVelocity(Vec3 v) {
    velocity_ = v;
    if (auto* b = liveBody(proxy_)) {
        if (kinematic_) return;
        b->setLinearVelocity(PhysicsWorld::bt(v));
        b->activate(true);
    }
}

Vec3 Rigidbody::angularVelocity() const {
    if (auto* b = liveBody(proxy_)) return PhysicsWorld::vec(b->getAngularVelocity());
    return angularVelocity_;
}

void Rigidbody::setAngularVelocity(Vec3 w) {
    angularVelocity_ = w;
    if (auto* b = liveBody(proxy_)) {
        if (kinematic_) return;
        b->setAngularVelocity(PhysicsWorld::bt(w));
        b->activate(true);
    }
}

Vec3 Rigidbody::pointVelocity(Vec3 p) const {
    if (auto* b = liveBody(proxy_)) return PhysicsWorld::vec(b->getVelocityInLocalPoint(PhysicsWorld::bt(p) - b->getCenterOfMassPosition()));
    Vec3 com = transform().transformPoint(centerOfMass_);
    return velocity_ + cross(angularVelocity_, p - com);
}

Vec3 Rigidbody::position() const { return proxy_ && proxy_->hasMovePos ? proxy_->movePos : transform().position(); }
Quat Rigidbody::rotation() const { return proxy_ && proxy_->hasMoveRot ? proxy_->moveRot : transform().rotation(); }

void Rigidbody::movePosition(Vec3 p) {
    if (!proxy_) { transform().setPosition(p); return; }
    proxy_->hasMovePos = true;
    proxy_->movePos = p;
}

void Rigidbody::moveRotation(Quat q) {
    if (!proxy_) { transform().setRotation(q); return; }
    proxy_->hasMoveRot = true;
    proxy_->moveRot = q.normalized();
}

static btVector3 scaled(Vec3 v, ForceMode m, float mass) {
    bool useMass = m == ForceMode::Acceleration || m == ForceMode::VelocityChange;
    return PhysicsWorld::bt(useMass ? v * mass : v);
}

void Rigidbody::addForce(Vec3 f, ForceMode mode) {
    auto* b = liveBody(proxy_);
    if (!b || kinematic_) return;
    btVector3 v = scaled(f, mode, mass_);
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) b->applyCentralForce(v);
    else b->applyCentralImpulse(v);
    b->activate(true);
}

void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
    auto* b = liveBody(proxy_);
    if (!b || kinematic_) return;
    // For the mass-free modes, scale by the inertia so that the change is in rad/s^2 or rad/s.
    btVector3 v = PhysicsWorld::bt(t);
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
        btVector3 inv = b->getInvInertiaDiagLocal();
        btVector3 local = b->getWorldTransform().getBasis().transpose() * v;
        for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
        v = b->getWorldTransform().getBasis() * local;
    }
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) b->applyTorque(v);
    else b->applyTorqueImpulse(v);
    b->activate(true);
}

void Rigidbody::addForceAtPosition(Vec3 f, Vec3 p, ForceMode mode) {
    auto* b = liveBody(proxy_);
    if (!b || kinematic_) return;
    btVector3 v = scaled(f, mode, mass_);
    btVector3 rel = PhysicsWorld::bt(p) - b->getCenterOfMassPosition();
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) b->applyForce(v, rel);
    else b->applyImpulse(v, rel);
    b->activate(true);
}

bool Rigidbody::isSleeping() const {
    auto* b = liveBody(proxy_);
    return b && !kinematic_ && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::sleep() {
    if (auto* b = liveBody(proxy_)) {
        if (kinematic_) return;
        b->setLinearVelocity({0, 0, 0});
        b->setAngularVelocity({0, 0, 0});
        if (canSleep_) b->setActivationState(ISLAND_SLEEPING);
    }
}

void Rigidbody::wakeUp() {
    if (auto* b = liveBody(proxy_)) b->activate(true);
}

std::vector<Collider*> Rigidbody::colliders() const {
    std::vector<Collider*> out;
    if (!proxy_) return out;
    for (auto* c : proxy_->solids) if (c && c->collider) out.push_back(c->collider);
    for (auto* c : proxy_->triggers) if (c && c->collider) out.push_back(c->collider);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Colliders
// ---------------------------------------------------------------------------------------------
Collider::Collider(const Collider& o)
    : Component(o), enabled_(o.enabled_), trigger_(o.trigger_), center_(o.center_), friction_(o.friction_),
      bounciness_(o.bounciness_) {}

Collider::~Collider() {
    if (proxy_)
        if (auto* w = PhysicsWorld::instance()) w->colliderRemoved(this);
}

void Collider::changed() {
    if (proxy_)
        if (auto* w = PhysicsWorld::instance()) w->colliderChanged(this, false);
}

void Collider::onOwnerActiveChanged() {
    if (auto* w = PhysicsWorld::instance()) w->colliderChanged(this, !isLive());
}

void Collider::onComponentDestroyed() {
    if (auto* w = PhysicsWorld::instance()) w->colliderRemoved(this);
}

void Collider::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (proxy_)
        if (auto* w = PhysicsWorld::instance()) w->colliderChanged(this, !on);
}

void Collider::setIsTrigger(bool on) {
    if (trigger_ == on) return;
    trigger_ = on;
    if (proxy_)
        if (auto* w = PhysicsWorld::instance()) w->colliderChanged(this, true);
}

void Collider::setCenter(Vec3 c) { center_ = c; changed(); }
void Collider::setFriction(float f) { friction_ = std::max(0.0f, f); changed(); }
void Collider::setBounciness(float b) { bounciness_ = clamp01(b); changed(); }

Rigidbody* Collider::attachedRigidbody() const { return gameObject() ? gameObject()->getComponentInParent<Rigidbody>() : nullptr; }

// Destroying an object marks only that object until the frame ends; its children go with it.
bool physics::inDestroyedTree(const SceneObject* o) {
    for (; o; o = o->parentObject()) if (o->isDestroying()) return true;
    return false;
}

bool Collider::isLive() const {
    return enabled_ && !isDestroying() && gameObject() && gameObject()->activeInHierarchy() && !physics::inDestroyedTree(gameObject());
}

BoxCollider::BoxCollider(Vec3 size, Vec3 center, bool trigger) : size_(size) {
    setCenter(center);
    setIsTrigger(trigger);
}
void BoxCollider::setSize(Vec3 s) { size_ = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; changed(); }

SphereCollider::SphereCollider(float r, Vec3 center, bool trigger) : radius_(std::fabs(r)) {
    setCenter(center);
    setIsTrigger(trigger);
}
void SphereCollider::setRadius(float r) { radius_ = std::fabs(r); changed(); }

CapsuleCollider::CapsuleCollider(float r, float h, Axis axis, Vec3 center, bool trigger)
    : radius_(std::fabs(r)), height_(std::fabs(h)), axis_(axis) {
    setCenter(center);
    setIsTrigger(trigger);
}
void CapsuleCollider::setRadius(float r) { radius_ = std::fabs(r); changed(); }
void CapsuleCollider::setHeight(float h) { height_ = std::fabs(h); changed(); }
void CapsuleCollider::setAxis(Axis a) { axis_ = a; changed(); }

MeshCollider::MeshCollider(std::vector<Vec3> v, std::vector<uint32_t> i) : vertices_(std::move(v)), indices_(std::move(i)) {}
void MeshCollider::setMesh(std::vector<Vec3> v, std::vector<uint32_t> i) {
    vertices_ = std::move(v);
    indices_ = std::move(i);
    changed();
}

}  // namespace eng
