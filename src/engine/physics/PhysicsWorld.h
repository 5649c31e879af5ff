// PhysicsWorld.h - the Bullet backend of platform/Physics.h, shared by the files of
// engine/physics and the vehicle backend (engine/vehicle). Game code never includes this.
//
// The world keeps one proxy per Rigidbody and per Collider for the component's whole life;
// a proxy's Bullet objects are in the world while the component is live and out of it
// otherwise. Changes made by game code are only recorded when they happen (a dirty flag, a
// transform version); the world applies them in sync(), right before each step, so nothing
// in Bullet changes while game code runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/BlockPool.h"
#include "platform/Engine.h"
#include "platform/Physics.h"

namespace eng::physics {

struct BodyProxy;
struct TreeVisit;

// Process-wide physics settings: layer names, the layer-collision matrix, gravity. Reset to
// the defaults whenever a world is created (Engine::init).
struct Settings {
    uint32_t collides[32];      // bit b of row a: layers a and b meet
    Vec3 gravity{0, -9.81f, 0};
    std::string names[32];
};
Settings& settings();
void resetSettings();
// True when the object or one of its parents is being destroyed.
bool inDestroyedTree(const SceneObject* o);

// What a Bullet collision object stands for: its user pointer points at one of these.
struct ObjectInfo {
    BodyProxy* body = nullptr;          // set for a body's btRigidBody
    struct ColliderProxy* collider = nullptr;  // set for a standalone object (static or trigger)
};

struct ColliderProxy : blockpool::Pooled {
    Collider* collider = nullptr;
    uint32_t serial = 0;                // creation order: fixes the order of trigger calls
    uint32_t slot = 0;                  // index in the world's collider list
    uint32_t pairCount = 0;             // open trigger pairs it is in
    bool queued = false;                // in the world's list of colliders to look at
    bool leaving = false;               // in a batch leaving Bullet together (removeTogether)
    bool parked = false;                // found not live, and nothing queued it since
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;  // exact static meshes
    std::vector<btVector3> meshVerts;   // kept for meshArray / the hull
    std::vector<int> meshIdx;
    std::unique_ptr<btCollisionObject> object;  // static solids and all triggers
    ObjectInfo info;
    BodyProxy* body = nullptr;          // the body it belongs to (nullptr: static)
    int childIndex = -1;                // its place in the body's compound shape
    uint64_t version = 0;               // the transform version last carried into Bullet
    Vec3 builtScale{1, 1, 1};
    int layer = 0;
    bool trigger = false;               // as built
    bool inWorld = false;
    bool dirty = true;                  // rebuild the shape (and the body) at the next sync
};

// A body's pose as the engine hands it to Bullet and Bullet reads it back each step. Bullet's
// default motion state also keeps an offset to the centre of mass and applies it both ways
// (a transform product and an inverse on every read); the engine's poses are already those of
// the centre of mass (see bodyFrame), so here the pose is simply kept.
struct BodyMotion final : btMotionState {
    BT_DECLARE_ALIGNED_ALLOCATOR();  // from Bullet's allocator, as Bullet's own motion state
    btTransform pose;
    explicit BodyMotion(const btTransform& t) : pose(t) {}
    void getWorldTransform(btTransform& t) const override { t = pose; }
    void setWorldTransform(const btTransform& t) override { pose = t; }
};

struct BodyProxy : blockpool::Pooled {
    Rigidbody* rb = nullptr;
    uint32_t serial = 0;
    uint32_t slot = 0;                  // index in the world's body list
    std::vector<ColliderProxy*> members;    // colliders whose body this is (any order)
    std::unique_ptr<btRigidBody> body;  // made once; stays the same object for the proxy's life
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionShape> emptyShape;
    std::unique_ptr<BodyMotion> motion;
    ObjectInfo info;
    std::vector<ColliderProxy*> solids;     // compound children, by child index
    std::vector<ColliderProxy*> triggers;   // triggers that move with the body
    std::vector<btActionInterface*> actions;  // vehicles: in the world while the body is
    uint64_t version = 0;
    bool inWorld = false;
    bool dirty = true;
    bool recheck = true;                // out of the world, but it may have to come back (sync looks)
    bool hasMovePos = false, hasMoveRot = false;
    Vec3 movePos{};
    Quat moveRot{};
};

class PhysicsWorld final : public Subsystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    const char* name() const override { return "physics"; }
    int order() const override { return -10; }  // steps before other subsystems' fixed work
    void fixedStep(float dt) override;
    void afterFixedStep() override;
    void onShutdown() override;

    static PhysicsWorld* instance();  // nullptr before Engine::init and after shutdown

    // --- notifications from the components (engine/physics/Components.cpp) ---------------
    void colliderChanged(Collider* c, bool endContacts);
    void colliderRemoved(Collider* c);
    void bodyChanged(Rigidbody* rb);
    void bodyRemoved(Rigidbody* rb);
    void gravityChanged();
    void contactsStale() { contactsStale_ = true; }

    // --- queries -------------------------------------------------------------------------
    // Carries every pending change into Bullet (what the step does first). Ray queries call it
    // so that they see transforms moved since the last step.
    void sync();
    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask, bool hitTriggers);
    // The nearest collider the segment from -> to meets, among those `accept` lets through,
    // never `skip` (a body's own object). Boxes and spheres are met exactly; other shapes
    // through Bullet. (Bullet's convex ray test can miss very large boxes, such as a ground
    // slab, so it is not used for them.) Does not sync: callers inside a step must not.
    struct RayResult {
        float fraction = 1;          // 0..1 along the segment
        btVector3 normal{0, 1, 0};   // world
        ColliderProxy* collider = nullptr;
    };
    std::optional<RayResult> castRay(const btVector3& from, const btVector3& to,
                                     const std::function<bool(const ColliderProxy&)>& accept,
                                     const btCollisionObject* skip = nullptr);
    btDiscreteDynamicsWorld* dynamics() { return world_.get(); }
    // Hands `cb` the broadphase entries whose boxes the segment meets, in the order Bullet's
    // btDbvtBroadphase::rayTest would (cb's direction fields set as for that call).
    void rayTestTrees(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& cb);
    BodyProxy* proxyOf(Rigidbody* rb) const { return rb ? rb->proxy_ : nullptr; }
    ColliderProxy* proxyOf(Collider* c) const { return c ? c->proxy_ : nullptr; }
    // The collider behind a hit on `obj` (child index for a body's compound, else ignored).
    static Collider* colliderOf(const btCollisionObject* obj, int childIndex);
    static bool layersMeet(int a, int b);

    // A vehicle (or other action) that steps with `rb`'s body: in the world while the body
    // is. detachAction before the action is freed.
    void attachAction(Rigidbody* rb, btActionInterface* a);
    void detachAction(btActionInterface* a);

    // Bullet <-> engine conversions.
    static btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
    static btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
    static Vec3 vec(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
    static Quat quat(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }

    // Trigger pairs open now (tests and diagnostics).
    size_t openPairCount() const { return pairs_.size(); }

    // A trigger pair found overlapping during this step's collision pass (engine/physics only).
    void noteOverlap(ColliderProxy* a, ColliderProxy* b);

private:
    using PairKey = uint64_t;  // lower serial << 32 | higher serial
    struct Pair {
        PairKey key;
        ColliderProxy* a;  // the lower serial
        ColliderProxy* b;
        bool operator<(const Pair& o) const { return key < o.key; }
    };

    ColliderProxy* ensureProxy(Collider* c);
    BodyProxy* ensureProxy(Rigidbody* rb);
    void dropPairsOf(ColliderProxy* p);
    void removeFromWorld(ColliderProxy* p);
    void removeFromWorld(BodyProxy* b);
    void buildShape(ColliderProxy* p);
    void placeStandalone(ColliderProxy* p);
    void rebuildBody(BodyProxy* b);
    void writeBack();
    void collectPairs();
    void deliver();
    void setBody(ColliderProxy* p, BodyProxy* b);
    void queue(ColliderProxy* p);
    void syncCollider(ColliderProxy* p, bool reattach);
    static void sceneChanged(SceneObject* o);
    void removeTogether(std::vector<ColliderProxy*>& leaving);
    void reserveLeaving(size_t colliders);

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<btOverlapFilterCallback> filter_;

    std::vector<std::unique_ptr<ColliderProxy>> colliders_;  // by serial
    std::vector<std::unique_ptr<BodyProxy>> bodies_;         // by serial
    std::vector<BodyProxy*> inWorld_;                        // the bodies in Bullet now, by serial
    std::vector<std::unique_ptr<ColliderProxy>> doomed_;     // freed colliders still in Bullet until the next sync
    std::vector<ColliderProxy*> leaving_;                    // scratch: objects leaving Bullet together
    std::vector<std::pair<uint64_t, ColliderProxy*>> leavingOrder_;  // scratch of removeTogether
    std::vector<TreeVisit> treeVisits_;                         // scratch of removeTogether
    std::vector<ColliderProxy*> queued_;                     // colliders to look at in the next sync
    std::vector<const btDbvtNode*> rayStack_;                // scratch of rayTestTrees
    uint64_t seenDestroyRequests_ = 0;  // EngineCore::destroyRequests at the last sync
    bool writingBack_ = false;
    uint32_t nextSerial_ = 1;
    bool reattach_ = true;       // a body came or went: colliders look for their body again
    bool compact_ = false;       // proxies were freed: drop the null entries
    bool contactsStale_ = false; // the matrix or a layer changed: recompute every contact
    // Trigger pairs, each sorted by key. The buffers keep their memory from step to step.
    std::vector<Pair> pairs_;  // open after the last step
    std::vector<Pair> now_;    // found in this step
};

}  // namespace eng::physics
