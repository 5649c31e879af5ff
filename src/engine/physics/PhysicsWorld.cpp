// PhysicsWorld.cpp - the physics backend on Bullet (btDiscreteDynamicsWorld): the subsystem
// that carries scene changes into Bullet, steps it, writes the bodies back and makes the
// trigger calls. Bullet needs no window, so this one backend serves headless and windowed runs.
//
// Implements: dynamic and kinematic bodies with compound shapes made of their colliders, static
// colliders (boxes, spheres, capsules, exact triangle meshes), trigger volumes with enter /
// stay / exit calls, the layer-collision matrix for contacts and trigger pairs alike, gravity,
// sleeping, closest-hit ray casts, and actions (vehicles) that step with a body.
// Does not implement: collision calls for solid contacts (the game uses none), continuous
// collision detection, joints, per-collider materials on a multi-collider body, interpolation
// of body poses between steps.
//
// Section map
//   1. Bullet hooks      pair filtering by body, layer and trigger rules
//   2. World             creation, shutdown, notifications from the components
//   3. Shapes            building one collider's Bullet shape and object
//   4. Bodies            building a body's compound shape and flags
//   5. Sync              carrying scene changes into Bullet before a step
//   6. Step              stepping and writing dynamic bodies back to their transforms
//   7. Trigger calls     collecting overlapping pairs, enter / stay / exit
//   8. Ray casts
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include "engine/core/EngineCore.h"
#include "engine/physics/BulletMemory.h"
#include "engine/physics/Overlap.h"
#include "platform/Log.h"

namespace eng::physics {

namespace {
PhysicsWorld* gWorld = nullptr;

ObjectInfo* infoOf(const btCollisionObject* o) { return o ? static_cast<ObjectInfo*>(o->getUserPointer()) : nullptr; }

// The body an object moves with: the body itself, or the body a trigger is attached to.
BodyProxy* movingBody(const ObjectInfo* i) { return i->body ? i->body : (i->collider ? i->collider->body : nullptr); }
bool isTrigger(const ObjectInfo* i) { return i->collider && i->collider->trigger; }

bool bySerial(const BodyProxy* a, const BodyProxy* b) { return a->serial < b->serial; }

ColliderProxy* childOf(const BodyProxy* b, int index) {
    if (!b || index < 0 || index >= int(b->solids.size())) return nullptr;
    return b->solids[size_t(index)];
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. Bullet hooks
// ---------------------------------------------------------------------------------------------
// Which pairs are worth tracking at all. Only rules that hold while an object stays in the
// world belong here (an object is re-added when they change); layers can change at any time
// and are tested per step in the near callback and the compound child callback.
struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* i0 = infoOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        auto* i1 = infoOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (!i0 || !i1) return true;
        BodyProxy* b0 = movingBody(i0);
        BodyProxy* b1 = movingBody(i1);
        if (b0 && b0 == b1) return false;  // the parts of one body never meet
        if (!b0 && !b1) return false;      // static with static: neither can move
        if (!isTrigger(i0) && !isTrigger(i1)) {
            // a solid contact needs a dynamic body on one side
            bool dyn0 = i0->body && !i0->body->body->isStaticOrKinematicObject();
            bool dyn1 = i1->body && !i1->body->body->isStaticOrKinematicObject();
            if (!dyn0 && !dyn1) return false;
        }
        return true;
    }
};

// Trigger pairs are tested even when the body in them sleeps, so that a bus standing in a
// stop keeps reporting Stay.
class Dispatcher final : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        auto* i0 = infoOf(a);
        auto* i1 = infoOf(b);
        bool trigger = (i0 && isTrigger(i0)) || (i1 && isTrigger(i1));
        if (!trigger && !a->isActive() && !b->isActive()) return false;
        return true;
    }
};

// A pair with a trigger only needs to know whether its shapes overlap, so it takes an overlap
// test (engine/physics/Overlap.h) instead of Bullet's contact generation (GJK and EPA, a
// contact manifold kept up every step): one test for two standalone objects, one per collider
// for a body's compound. The
// overlaps go straight to the world's pair list. False when a shape is not convex (a static
// triangle mesh, an empty shape): Bullet's own algorithm handles those pairs.
static bool triggerOverlaps(const btCollisionObject* o0, const ObjectInfo* i0, const btCollisionObject* o1, const ObjectInfo* i1) {
    PhysicsWorld* w = PhysicsWorld::instance();
    if (!w) return false;
    if (!i0->collider) {  // the body second
        std::swap(o0, o1);
        std::swap(i0, i1);
    }
    const btCollisionShape* s0 = o0->getCollisionShape();
    if (!i0->collider || !s0->isConvex()) return false;
    if (i1->collider) {
        const btCollisionShape* s1 = o1->getCollisionShape();
        if (!s1->isConvex()) return false;
        if (convexShapesOverlap(s0, o0->getWorldTransform(), s1, o1->getWorldTransform())) w->noteOverlap(i0->collider, i1->collider);
        return true;
    }
    const BodyProxy* b = i1->body;
    if (!b || !b->compound) return true;
    const btBroadphaseProxy* bp = o0->getBroadphaseHandle();
    const btTransform& bodyT = o1->getWorldTransform();
    const int n = std::min(b->compound->getNumChildShapes(), int(b->solids.size()));
    for (int k = 0; k < n; ++k) {
        ColliderProxy* child = b->solids[size_t(k)];
        const btCollisionShape* cs = b->compound->getChildShape(k);
        if (!child || !cs->isConvex() || !PhysicsWorld::layersMeet(i0->collider->layer, child->layer)) continue;
        btTransform ct = bodyT * b->compound->getChildTransform(k);
        btVector3 lo, hi;
        cs->getAabb(ct, lo, hi);
        if (bp && !TestAabbAgainstAabb2(lo, hi, bp->m_aabbMin, bp->m_aabbMax)) continue;
        if (convexShapesOverlap(s0, o0->getWorldTransform(), cs, ct)) w->noteOverlap(i0->collider, child);
    }
    return true;
}

// Layer test for two standalone objects (static colliders and triggers), and the overlap test
// for pairs with a trigger.
static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    auto* i0 = infoOf(o0);
    auto* i1 = infoOf(o1);
    if (i0 && i1) {
        if (i0->collider && i1->collider && !PhysicsWorld::layersMeet(i0->collider->layer, i1->collider->layer)) return;
        if ((isTrigger(i0) || isTrigger(i1)) && triggerOverlaps(o0, i0, o1, i1)) return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, d, info);
}

// Layer test for the colliders inside a body's compound shape (each shape's user pointer is
// its collider's proxy).
static bool childPairCallback(const btCollisionShape* s0, const btCollisionShape* s1) {
    auto* c0 = static_cast<const ColliderProxy*>(s0->getUserPointer());
    auto* c1 = static_cast<const ColliderProxy*>(s1->getUserPointer());
    if (!c0 || !c1) return true;
    return PhysicsWorld::layersMeet(c0->layer, c1->layer);
}

bool PhysicsWorld::layersMeet(int a, int b) {
    if (a < 0 || a > 31 || b < 0 || b > 31) return true;
    return (settings().collides[a] >> b) & 1u;
}

Collider* PhysicsWorld::colliderOf(const btCollisionObject* obj, int childIndex) {
    auto* i = infoOf(obj);
    if (!i) return nullptr;
    ColliderProxy* p = i->collider ? i->collider : childOf(i->body, childIndex);
    return p ? p->collider : nullptr;
}

// ---------------------------------------------------------------------------------------------
// 2. World
// ---------------------------------------------------------------------------------------------
PhysicsWorld::PhysicsWorld() {
    useBulletMemory();
    resetSettings();
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<Dispatcher>(config_.get());
    dispatcher_->setNearCallback(nearCallback);
    // Bullet's own leaf margins: the trees' shape decides the order in which pairs, and so
    // contact manifolds, are made, and the solver works through a pile's contacts in that
    // order. Larger leaves made the traffic cheaper to track but moved piles of bodies.
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    filter_ = std::make_unique<PairFilter>();
    broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    world_->setGravity(bt(settings().gravity));
    world_->setForceUpdateAllAabbs(false);  // static objects are updated when they are moved
    inWorld_.reserve(256);
    rayStack_.resize(128);
    pairs_.reserve(256);  // trigger pairs of a busy road, so that the step does not grow them
    now_.reserve(256);
    gCompoundChildShapePairCallback = childPairCallback;
    gCompoundCompoundChildShapePairCallback = childPairCallback;
    if (gWorld) Log::warning("physics: a second world replaces the first");
    gWorld = this;
    EngineCore::changeHook = &PhysicsWorld::sceneChanged;
}

PhysicsWorld::~PhysicsWorld() {
    onShutdown();
    world_.reset();
    solver_.reset();
    broadphase_.reset();
    filter_.reset();
    dispatcher_.reset();
    config_.reset();
}

PhysicsWorld* PhysicsWorld::instance() { return gWorld; }

// The scenes are freed after this: every component forgets its proxy first, so that nothing
// calls into a world that is going away.
void PhysicsWorld::onShutdown() {
    pairs_.clear();
    now_.clear();
    queued_.clear();
    for (auto& b : bodies_) {
        if (!b) continue;
        removeFromWorld(b.get());
        if (b->rb) b->rb->proxy_ = nullptr;
    }
    // The whole world goes, so its standalone objects are not taken out one by one (Bullet's
    // slowest operation, a tree update each): each forgets its broadphase entry, the world and
    // its broadphase are freed whole (the world skips objects without an entry; the broadphase
    // frees its trees), and then the entries themselves, which btDbvtBroadphase allocates with
    // btAlignedAlloc and would free with btAlignedFree one at a time.
    std::vector<btBroadphaseProxy*> entries;
    auto forget = [&](ColliderProxy* p) {
        if (!p->inWorld || !p->object) return;
        if (btBroadphaseProxy* h = p->object->getBroadphaseHandle()) entries.push_back(h);
        p->object->setBroadphaseHandle(nullptr);
        p->inWorld = false;
    };
    for (auto& c : colliders_) {
        if (!c) continue;
        forget(c.get());
        if (c->collider) c->collider->proxy_ = nullptr;
    }
    for (auto& c : doomed_) forget(c.get());
    if (world_) {
        world_.reset();
        broadphase_.reset();
        for (btBroadphaseProxy* h : entries) btAlignedFree(h);
    }
    doomed_.clear();
    colliders_.clear();
    bodies_.clear();
    if (gWorld == this) {
        gWorld = nullptr;
        EngineCore::changeHook = nullptr;
        gCompoundChildShapePairCallback = nullptr;
        gCompoundCompoundChildShapePairCallback = nullptr;
    }
}

ColliderProxy* PhysicsWorld::ensureProxy(Collider* c) {
    if (c->proxy_) return c->proxy_;
    auto p = std::make_unique<ColliderProxy>();
    p->collider = c;
    p->serial = nextSerial_++;
    p->slot = uint32_t(colliders_.size());
    p->info.collider = p.get();
    c->proxy_ = p.get();
    colliders_.push_back(std::move(p));
    if (leavingOrder_.capacity() < colliders_.capacity()) reserveLeaving(colliders_.capacity());
    if (c->gameObject()) EngineCore::setWatched(c->gameObject(), true);
    return c->proxy_;
}

BodyProxy* PhysicsWorld::ensureProxy(Rigidbody* rb) {
    if (rb->proxy_) return rb->proxy_;
    auto b = std::make_unique<BodyProxy>();
    b->rb = rb;
    b->serial = nextSerial_++;
    b->slot = uint32_t(bodies_.size());
    b->info.body = b.get();
    // room for a usual body's colliders, so that a pooled body shown again (its colliders
    // joining it anew) has its lists already
    b->members.reserve(4);
    b->solids.reserve(4);
    b->triggers.reserve(2);
    rb->proxy_ = b.get();
    bodies_.push_back(std::move(b));
    reattach_ = true;
    return rb->proxy_;
}

// Moves a collider to another body (or to none), keeping both bodies' member lists.
void PhysicsWorld::setBody(ColliderProxy* p, BodyProxy* b) {
    if (p->body == b) return;
    if (BodyProxy* old = p->body) {
        auto& m = old->members;
        if (auto it = std::find(m.begin(), m.end(), p); it != m.end()) {
            *it = m.back();
            m.pop_back();
        }
    }
    p->body = b;
    if (b) b->members.push_back(p);
}

void PhysicsWorld::colliderChanged(Collider* c, bool endContacts) {
    ColliderProxy* p = ensureProxy(c);
    p->dirty = true;
    queue(p);
    if (endContacts || !c->isLive()) dropPairsOf(p);
    if (p->body) p->body->dirty = true;
}

void PhysicsWorld::colliderRemoved(Collider* c) {
    ColliderProxy* p = c->proxy_;
    if (!p) return;
    dropPairsOf(p);
    const bool hadBody = p->body != nullptr || p->childIndex >= 0;
    if (BodyProxy* b = p->body) {
        // the body's compound still points at this shape: take the body out until its rebuild
        removeFromWorld(b);
        b->dirty = true;
        b->recheck = true;
        std::replace(b->solids.begin(), b->solids.end(), p, static_cast<ColliderProxy*>(nullptr));
        b->triggers.erase(std::remove(b->triggers.begin(), b->triggers.end(), p), b->triggers.end());
        setBody(p, nullptr);
    }
    c->proxy_ = nullptr;
    p->collider = nullptr;
    compact_ = true;  // the list is compacted at the next sync
    // A standalone object already out of Bullet and in no list goes now, while it is at hand
    // (a slice's props, found dead by the sync of the frame they were destroyed in). Any other
    // is freed at the next sync: until then it may still be in Bullet (it leaves with the
    // others of its batch, see removeTogether; nothing queries Bullet before that sync), in a
    // body's compound, or in the list of colliders to look at (skipped there).
    if (!p->inWorld && !p->queued && !hadBody) colliders_[p->slot].reset();
    else doomed_.push_back(std::move(colliders_[p->slot]));
}

// Standalone objects (static solids, triggers) leaving Bullet together: a slice that unloads
// takes thousands at once. Bullet's own removal, one object at a time, walks the whole pair
// cache twice per object and refits the broadphase tree from the leaf up; here the batch
// leaves in three passes:
//   1. one walk of the pair cache drops every pair with a leaving object (the pairs of the
//      objects that stay, and their contacts, are kept as they are);
//   2. each broadphase tree loses its leaving leaves: one at a time when they are few, else in
//      one pass over the tree that cuts them out and refits only what lost something;
//   3. each object leaves its stage list and the world's object array (in the order Bullet
//      itself would take them out, so that array ends up as it always did).
// What stays in Bullet is what one-at-a-time removal leaves, except for the order of the pairs
// in the cache, which no behaviour sees.
namespace {
// Bullet's unlinking of a broadphase entry from its stage list.
void unlinkStage(btDbvtProxy* item, btDbvtProxy*& list) {
    if (item->links[0]) item->links[0]->links[1] = item->links[1];
    else list = item->links[1];
    if (item->links[1]) item->links[1]->links[0] = item->links[0];
}
}  // namespace

// Cuts the marked leaves (data set to null) out of `tree` in one pass: a node that lost one
// child is replaced by the other, one that lost both goes too, and a node whose subtree lost
// something is refitted to its children. `visits` is scratch.
struct TreeVisit {
    btDbvtNode* node;
    uint32_t first;     // index of the visit of childs[0] (childs[1] follows); 0 for a leaf
    btDbvtNode* keep;   // what is left of the subtree (null: nothing)
    bool changed;       // for a leaf: it is marked
};
static void pruneMarked(btDbvt& tree, int marked, std::vector<TreeVisit>& visits) {
    visits.clear();
    if (!tree.m_root || marked == 0) return;
    // Breadth first, parents before children. The nodes lie all over memory; each is asked for
    // as soon as its parent is read, long before its turn, so that the walk does not wait on
    // one node at a time.
    auto enqueue = [&visits](btDbvtNode* n) {
        __builtin_prefetch(n);
        visits.push_back({n, 0, nullptr, false});
    };
    enqueue(tree.m_root);
    if (marked == tree.m_leaves) {  // the whole tree goes: one visit per node, no refit
        for (size_t i = 0; i < visits.size(); ++i) {
            btDbvtNode* n = visits[i].node;
            if (n->isinternal()) {
                enqueue(n->childs[0]);
                enqueue(n->childs[1]);
            }
            btAlignedFree(n);
        }
        visits.clear();
        tree.m_root = nullptr;
        tree.m_leaves = 0;
        return;
    }
    for (size_t i = 0; i < visits.size(); ++i) {
        btDbvtNode* n = visits[i].node;
        if (n->isleaf()) {
            visits[i].changed = n->data == nullptr;
            continue;
        }
        visits[i].first = uint32_t(visits.size());
        enqueue(n->childs[0]);
        enqueue(n->childs[1]);
    }
    for (size_t i = visits.size(); i-- > 0;) {  // children before parents
        TreeVisit& v = visits[i];
        btDbvtNode* n = v.node;
        if (v.first == 0) {  // a leaf
            v.keep = v.changed ? nullptr : n;
            if (v.changed) btAlignedFree(n);
            continue;
        }
        const TreeVisit& a = visits[v.first];
        const TreeVisit& b = visits[v.first + 1];
        v.changed = a.changed || b.changed;
        if (!v.changed) {
            v.keep = n;
        } else if (a.keep && b.keep) {
            n->childs[0] = a.keep;
            n->childs[1] = b.keep;
            a.keep->parent = b.keep->parent = n;
            Merge(a.keep->volume, b.keep->volume, n->volume);
            v.keep = n;
        } else {
            v.keep = a.keep ? a.keep : b.keep;
            btAlignedFree(n);
        }
    }
    tree.m_root = visits[0].keep;
    if (tree.m_root) tree.m_root->parent = nullptr;
    tree.m_leaves -= marked;
}

// Room for every collider to leave at once, so that unloading a big scene never grows the
// lists of removeTogether while its objects wait (made as the collider list grows).
void PhysicsWorld::reserveLeaving(size_t colliders) {
    leaving_.reserve(colliders);
    leavingOrder_.reserve(colliders);
    treeVisits_.reserve(2 * colliders);  // a tree has fewer than two nodes per leaf
}

namespace {
struct DropLeavingPairs final : btOverlapCallback {
    static bool leaving(const btBroadphaseProxy* bp) {
        const ObjectInfo* i = infoOf(static_cast<const btCollisionObject*>(bp->m_clientObject));
        return i && i->collider && i->collider->leaving;
    }
    bool processOverlap(btBroadphasePair& pair) override { return leaving(pair.m_pProxy0) || leaving(pair.m_pProxy1); }
};
}  // namespace

void PhysicsWorld::removeTogether(std::vector<ColliderProxy*>& leaving) {
    if (leaving.empty()) return;
    // Bullet takes objects out of a tree in the order they went in, for the resting tree newest
    // first (it moves them there as a list it prepends to): the order of the world's object
    // array follows from it. Objects usually leave in creation order already, so the keys
    // often need no sort at all, or just turning round.
    auto& order = leavingOrder_;
    order.clear();
    int marked[2] = {0, 0};  // leaving leaves of each tree (the resting objects' tree is 1)
    for (ColliderProxy* p : leaving) {
        if (!p->inWorld || !p->object) continue;
        const auto* h = static_cast<const btDbvtProxy*>(p->object->getBroadphaseHandle());
        const bool resting = h && h->stage == btDbvtBroadphase::STAGECOUNT;
        if (h) ++marked[resting ? 1 : 0];
        order.push_back({resting ? uint64_t(UINT32_MAX - p->serial) : (uint64_t(1) << 32) | p->serial, p});
        p->leaving = true;
    }
    leaving.clear();
    if (order.empty()) return;
    auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (std::is_sorted(order.rbegin(), order.rend(), byKey)) std::reverse(order.begin(), order.end());
    else if (!std::is_sorted(order.begin(), order.end(), byKey)) std::sort(order.begin(), order.end(), byKey);

    auto* bp = static_cast<btDbvtBroadphase*>(broadphase_.get());
    btOverlappingPairCache* cache = bp->getOverlappingPairCache();
    if (cache->getNumOverlappingPairs() > 0) {
        DropLeavingPairs drop;
        cache->processAllOverlappingPairs(&drop, dispatcher_.get());
    }

    bool prune[2];
    for (int t = 0; t < 2; ++t) prune[t] = marked[t] > 0 && marked[t] * 8 > bp->m_sets[t].m_leaves;
    for (auto& [key, p] : order) {
        btCollisionObject* o = p->object.get();
        auto* h = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
        if (h) {
            const int t = h->stage == btDbvtBroadphase::STAGECOUNT ? 1 : 0;
            if (!prune[t]) bp->m_sets[t].remove(h->leaf);
            else if (marked[t] < bp->m_sets[t].m_leaves) h->leaf->data = nullptr;  // cut out below (when all leave, all go)
            unlinkStage(h, bp->m_stageRoots[h->stage]);
            btAlignedFree(h);
            o->setBroadphaseHandle(nullptr);
        }
        world_->removeCollisionObject(o);  // without an entry: only the world's array
        p->inWorld = false;
        p->leaving = false;
    }
    for (int t = 0; t < 2; ++t)
        if (prune[t]) pruneMarked(bp->m_sets[t], marked[t], treeVisits_);
    bp->m_needcleanup = true;
}

void PhysicsWorld::bodyChanged(Rigidbody* rb) {
    bool isNew = rb->proxy_ == nullptr;
    BodyProxy* b = ensureProxy(rb);
    b->dirty = true;
    b->recheck = true;
    bool live = rb->gameObject()->activeInHierarchy() && !rb->isDestroying();
    if (isNew || live != b->inWorld) reattach_ = true;
}

void PhysicsWorld::bodyRemoved(Rigidbody* rb) {
    BodyProxy* b = rb->proxy_;
    if (!b) return;
    removeFromWorld(b);
    for (ColliderProxy* p : b->members) {
        p->body = nullptr;
        p->childIndex = -1;
        p->dirty = true;
    }
    b->members.clear();
    reattach_ = true;
    rb->proxy_ = nullptr;
    bodies_[b->slot].reset();  // the list is compacted at the next sync
    compact_ = true;
}

void PhysicsWorld::gravityChanged() {
    btVector3 g = bt(settings().gravity);
    world_->setGravity(g);
    for (auto& b : bodies_) {
        if (!b || !b->body) continue;
        b->body->setGravity(b->rb->useGravity() ? g : btVector3(0, 0, 0));
        if (b->inWorld) b->body->activate(true);
    }
}

void PhysicsWorld::dropPairsOf(ColliderProxy* p) {
    if (p->pairCount == 0) return;
    std::erase_if(pairs_, [p](const Pair& x) {
        if (x.a != p && x.b != p) return false;
        --x.a->pairCount;
        --x.b->pairCount;
        return true;
    });
}

void PhysicsWorld::removeFromWorld(ColliderProxy* p) {
    if (p->inWorld && p->object) world_->removeCollisionObject(p->object.get());
    p->inWorld = false;
}

void PhysicsWorld::removeFromWorld(BodyProxy* b) {
    if (!b->inWorld) return;
    for (auto* a : b->actions) world_->removeAction(a);
    world_->removeRigidBody(b->body.get());
    b->inWorld = false;
    auto at = std::lower_bound(inWorld_.begin(), inWorld_.end(), b, bySerial);
    if (at != inWorld_.end() && *at == b) inWorld_.erase(at);
}

void PhysicsWorld::attachAction(Rigidbody* rb, btActionInterface* a) {
    BodyProxy* b = rb ? rb->proxy_ : nullptr;
    assert(b && "PhysicsWorld::attachAction: the Rigidbody is not known to the world yet; attach after it was added");
    if (!b) return;
    if (std::find(b->actions.begin(), b->actions.end(), a) != b->actions.end()) return;
    b->actions.push_back(a);
    if (b->inWorld) world_->addAction(a);
}

void PhysicsWorld::detachAction(btActionInterface* a) {
    for (auto& b : bodies_) {
        if (!b) continue;
        auto it = std::find(b->actions.begin(), b->actions.end(), a);
        if (it == b->actions.end()) continue;
        if (b->inWorld) world_->removeAction(a);
        b->actions.erase(it);
    }
}

// ---------------------------------------------------------------------------------------------
// 3. Shapes
// ---------------------------------------------------------------------------------------------
static Vec3 absv(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// The collider's shape pose in the world: its object's pose, offset by the scaled centre.
static btTransform colliderWorld(const Collider* c) {
    const Transform& t = c->transform();
    Quat r = t.rotation();
    Vec3 p = t.position() + r * eng::scale(c->center(), t.lossyScale());
    return btTransform(PhysicsWorld::bt(r), PhysicsWorld::bt(p));
}

void PhysicsWorld::buildShape(ColliderProxy* p) {
    Collider* c = p->collider;
    Vec3 s = c->transform().lossyScale();
    Vec3 as = absv(s);
    p->builtScale = s;
    p->trigger = c->isTrigger();
    p->meshArray.reset();
    std::unique_ptr<btCollisionShape> shape;
    constexpr float kMin = 1e-3f;
    if (auto* box = componentAs<BoxCollider>(c)) {
        Vec3 h = eng::scale(box->size(), as) * 0.5f;
        shape = std::make_unique<btBoxShape>(btVector3(std::max(h.x, kMin), std::max(h.y, kMin), std::max(h.z, kMin)));
    } else if (auto* sph = componentAs<SphereCollider>(c)) {
        float r = sph->radius() * std::max({as.x, as.y, as.z});
        shape = std::make_unique<btSphereShape>(std::max(r, kMin));
    } else if (auto* cap = componentAs<CapsuleCollider>(c)) {
        int axis = int(cap->axis());
        float along = axis == 0 ? as.x : axis == 1 ? as.y : as.z;
        float across = axis == 0 ? std::max(as.y, as.z) : axis == 1 ? std::max(as.x, as.z) : std::max(as.x, as.y);
        float r = std::max(cap->radius() * across, kMin);
        float cyl = std::max(cap->height() * along - 2 * r, 0.0f);
        if (axis == 0) shape = std::make_unique<btCapsuleShapeX>(r, cyl);
        else if (axis == 1) shape = std::make_unique<btCapsuleShape>(r, cyl);
        else shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
    } else if (auto* mesh = componentAs<MeshCollider>(c)) {
        const auto& v = mesh->vertices();
        const auto& idx = mesh->indices();
        p->meshVerts.clear();
        p->meshIdx.clear();
        for (const Vec3& x : v) p->meshVerts.push_back(bt(eng::scale(x, s)));
        size_t dropped = 0;
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            if (idx[i] >= v.size() || idx[i + 1] >= v.size() || idx[i + 2] >= v.size()) { ++dropped; continue; }
            p->meshIdx.insert(p->meshIdx.end(), {int(idx[i]), int(idx[i + 1]), int(idx[i + 2])});
        }
        if (dropped || idx.size() % 3)
            Log::warning("MeshCollider on '" + c->name() + "': " + std::to_string(dropped) + " triangle(s) with an index out of range and " +
                         std::to_string(idx.size() % 3) + " stray index(es) were left out");
        bool exact = !p->trigger && !c->attachedRigidbody();
        if (p->meshIdx.empty()) {
            Log::warning("MeshCollider on '" + c->name() + "' has no triangles; it collides with nothing");
            shape = std::make_unique<btEmptyShape>();
        } else if (exact) {
            p->meshArray = std::make_unique<btTriangleIndexVertexArray>(int(p->meshIdx.size() / 3), p->meshIdx.data(), int(3 * sizeof(int)),
                                                                        int(p->meshVerts.size()), &p->meshVerts[0][0], int(sizeof(btVector3)));
            shape = std::make_unique<btBvhTriangleMeshShape>(p->meshArray.get(), true);
        } else {
            Log::warning("MeshCollider on '" + c->name() + "' is on a body or a trigger: only its convex hull collides");
            auto hull = std::make_unique<btConvexHullShape>();
            for (int i : p->meshIdx) hull->addPoint(p->meshVerts[size_t(i)], false);
            hull->recalcLocalAabb();
            hull->setMargin(0.01f);
            shape = std::move(hull);
        }
    } else {
        Log::warning("physics: '" + c->name() + "' has a collider of an unknown kind; it collides with nothing");
        shape = std::make_unique<btEmptyShape>();
    }
    shape->setUserPointer(p);
    p->shape = std::move(shape);
}

void PhysicsWorld::placeStandalone(ColliderProxy* p) {
    if (!p->object) return;
    p->object->setWorldTransform(colliderWorld(p->collider));
    p->object->setInterpolationWorldTransform(p->object->getWorldTransform());
    if (p->inWorld) world_->updateSingleAabb(p->object.get());
}

// ---------------------------------------------------------------------------------------------
// 4. Bodies
// ---------------------------------------------------------------------------------------------
// Bullet's damping is the fraction of velocity lost per second; the game's drag is the
// "v / (1 + drag * dt)" kind, per step of 0.02 s.
static float dampingOf(float drag) {
    if (drag <= 0) return 0;
    float perSecond = std::pow(1.0f + 0.02f * drag, -50.0f);
    return std::clamp(1.0f - perSecond, 0.0f, 1.0f);
}

// The pose of the body's centre of mass for an object pose.
static btTransform bodyFrame(Vec3 pos, Quat rot, Vec3 comLocalScaled) {
    return btTransform(PhysicsWorld::bt(rot), PhysicsWorld::bt(pos + rot * comLocalScaled));
}

// A collider's pose relative to its body's frame.
static btTransform childLocal(const ColliderProxy* p, const btTransform& bodyT) {
    return bodyT.inverse() * colliderWorld(p->collider);
}

void PhysicsWorld::rebuildBody(BodyProxy* b) {
    removeFromWorld(b);
    Rigidbody* rb = b->rb;
    b->solids.clear();
    b->triggers.clear();
    // the shape is built in the colliders' creation order
    std::sort(b->members.begin(), b->members.end(), [](const ColliderProxy* x, const ColliderProxy* y) { return x->serial < y->serial; });
    for (ColliderProxy* p : b->members) {
        if (!p->collider->isLive()) continue;
        if (p->trigger) { p->childIndex = -1; b->triggers.push_back(p); }
        else { p->childIndex = int(b->solids.size()); b->solids.push_back(p); }
    }
    const Transform& t = rb->transform();
    bool kin = rb->isKinematic();
    Vec3 pos = t.position();
    Quat rot = t.rotation();
    if (!kin) {  // a dynamic body teleports to a requested pose
        if (b->hasMovePos) pos = b->movePos;
        if (b->hasMoveRot) rot = b->moveRot;
        b->hasMovePos = b->hasMoveRot = false;
    }
    Vec3 com = eng::scale(rb->centerOfMass(), t.lossyScale());
    btTransform frame = bodyFrame(pos, rot, com);

    auto compound = std::make_unique<btCompoundShape>(true, int(b->solids.size()));
    for (ColliderProxy* p : b->solids) compound->addChildShape(childLocal(p, frame), p->shape.get());
    if (b->solids.empty()) {
        if (!b->emptyShape) b->emptyShape = std::make_unique<btEmptyShape>();
        compound->addChildShape(btTransform::getIdentity(), b->emptyShape.get());
    }
    float mass = kin ? 0.0f : rb->mass();
    btVector3 inertia(0, 0, 0);
    if (!kin) {
        if (b->solids.empty()) inertia = btVector3(1, 1, 1) * (0.1f * mass);
        else compound->calculateLocalInertia(mass, inertia);
    }
    if (!b->body) {
        b->motion = std::make_unique<BodyMotion>(frame);
        btRigidBody::btRigidBodyConstructionInfo ci(mass, b->motion.get(), compound.get(), inertia);
        b->body = std::make_unique<btRigidBody>(ci);
        b->body->setUserPointer(&b->info);
        b->body->setLinearVelocity(bt(rb->velocity_));
        b->body->setAngularVelocity(bt(rb->angularVelocity_));
    } else {
        b->body->setCollisionShape(compound.get());
        b->body->setMassProps(mass, inertia);
    }
    b->compound = std::move(compound);  // the old compound goes only after the body let go of it
    btRigidBody* body = b->body.get();
    body->updateInertiaTensor();
    body->setWorldTransform(frame);
    body->setInterpolationWorldTransform(frame);
    b->motion->setWorldTransform(frame);

    int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (kin) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body->setLinearVelocity({0, 0, 0});
        body->setAngularVelocity({0, 0, 0});
    }
    body->setCollisionFlags(flags);
    body->setFlags(rb->useGravity() ? 0 : BT_DISABLE_WORLD_GRAVITY);
    body->setDamping(dampingOf(rb->drag()), dampingOf(rb->angularDrag()));
    body->setAngularFactor(rb->freezeRotation() ? 0.0f : 1.0f);
    body->setSleepingThresholds(0.05f, 0.05f);
    const Collider* first = b->solids.empty() ? nullptr : b->solids.front()->collider;
    body->setFriction(first ? first->friction() : 0.6f);
    body->setRestitution(first ? first->bounciness() : 0.0f);
    if (kin || !rb->sleepingAllowed()) body->forceActivationState(DISABLE_DEACTIVATION);
    else body->forceActivationState(ACTIVE_TAG);
    body->setDeactivationTime(0);

    world_->addRigidBody(body);
    body->setGravity(rb->useGravity() && !kin ? bt(settings().gravity) : btVector3(0, 0, 0));
    for (auto* a : b->actions) world_->addAction(a);
    b->inWorld = true;
    inWorld_.insert(std::lower_bound(inWorld_.begin(), inWorld_.end(), b, bySerial), b);
    if (kin && (b->hasMovePos || b->hasMoveRot))
        b->motion->setWorldTransform(bodyFrame(b->hasMovePos ? b->movePos : pos, b->hasMoveRot ? b->moveRot : rot, com));
    b->version = t.version();
    b->dirty = false;
}

// ---------------------------------------------------------------------------------------------
// 5. Sync
// ---------------------------------------------------------------------------------------------
// A watched object (one with a collider) moved or changed layer: its colliders are looked at
// in the next sync. The world's own moves (writeBack) are recorded there and need no visit.
void PhysicsWorld::sceneChanged(SceneObject* o) {
    PhysicsWorld* w = gWorld;
    if (!w || w->writingBack_) return;
    for (auto& c : o->components())
        if (auto* col = componentAs<Collider>(c.get()))
            if (col->proxy_) w->queue(col->proxy_);
}

void PhysicsWorld::queue(ColliderProxy* p) {
    p->parked = false;
    if (p->queued) return;
    p->queued = true;
    queued_.push_back(p);
}

// Carries one collider's changes into Bullet: liveness, layer, body, shape and pose.
void PhysicsWorld::syncCollider(ColliderProxy* p, bool reattach) {
    Collider* c = p->collider;
    if (!c->isLive()) {
        // also reached without a notification: a parent was destroyed this frame
        dropPairsOf(p);
        if (p->inWorld) leaving_.push_back(p);  // out of Bullet right after this pass
        if (p->body) { p->body->dirty = true; setBody(p, nullptr); }
        p->dirty = true;
        p->parked = true;
        return;
    }
    int layer = c->gameObject()->layer();
    if (layer != p->layer) {
        p->layer = layer;
        contactsStale_ = true;
    }
    uint64_t v = c->transform().version();
    bool moved = v != p->version;
    if (reattach || moved || p->dirty) {
        Rigidbody* rb = c->attachedRigidbody();
        BodyProxy* nb = rb ? rb->proxy_ : nullptr;
        if (nb != p->body) {
            if (p->body) p->body->dirty = true;
            if (nb) nb->dirty = true;
            setBody(p, nb);
            p->dirty = true;
        }
    }
    if (!p->dirty && moved && !(c->transform().lossyScale() == p->builtScale)) p->dirty = true;
    bool standalone = p->trigger || !p->body;
    if (p->dirty) {
        removeFromWorld(p);
        buildShape(p);
        standalone = p->trigger || !p->body;
        if (p->body) p->body->dirty = true;
    }
    if (standalone) {
        if (!p->object) {
            p->object = std::make_unique<btCollisionObject>();
            p->object->setUserPointer(&p->info);
        }
        if (!p->inWorld) {
            p->object->setCollisionShape(p->shape.get());
            int flags = 0;
            if (p->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            flags |= p->body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
            p->object->setCollisionFlags(flags);
            p->object->setFriction(c->friction());
            p->object->setRestitution(c->bounciness());
            placeStandalone(p);
            // static objects never wake and are updated only when moved; triggers that
            // ride on a body are placed after every step
            p->object->forceActivationState(p->body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
            world_->addCollisionObject(p->object.get());
            p->inWorld = true;
        } else if (moved) {
            placeStandalone(p);
        }
    } else {
        removeFromWorld(p);
        BodyProxy* b = p->body;
        if (moved && !b->dirty && b->compound && p->childIndex >= 0 && p->childIndex < b->compound->getNumChildShapes()) {
            // moved by game code relative to its body: the compound must follow (measured
            // against where the body's object is now, so moving the whole body is not a change)
            const Transform& bt = b->rb->transform();
            btTransform bodyNow = bodyFrame(bt.position(), bt.rotation(), eng::scale(b->rb->centerOfMass(), bt.lossyScale()));
            btTransform now = childLocal(p, bodyNow);
            const btTransform& was = b->compound->getChildTransform(p->childIndex);
            if ((now.getOrigin() - was.getOrigin()).length2() > 1e-10f ||
                std::fabs(now.getRotation().dot(was.getRotation())) < 1.0f - 1e-6f)
                b->dirty = true;
        }
    }
    p->dirty = false;
    p->version = v;
}

// Only colliders that changed are visited: those a notification queued (created, enabled,
// shape or flags changed, moved by game code, layer changed). Every collider is visited when
// bodies came or went (colliders look for their body again) or when something was asked to be
// destroyed since the last sync (a destroyed parent takes colliders out without telling them).
void PhysicsWorld::sync() {
    if (!doomed_.empty()) {
        // Freed in this one pass unless still in Bullet or in the list of colliders to look at
        // (the rest go at the end of this sync).
        for (auto& p : doomed_) {
            if (p->inWorld) leaving_.push_back(p.get());
            else if (!p->queued) p.reset();
        }
        removeTogether(leaving_);
    }
    if (compact_) {
        // only the entries after the first gap move
        auto compact = [](auto& list) {
            auto first = std::find(list.begin(), list.end(), nullptr);
            size_t from = size_t(first - list.begin());
            list.erase(std::remove(first, list.end(), nullptr), list.end());
            for (size_t i = from; i < list.size(); ++i) list[i]->slot = uint32_t(i);
        };
        compact(colliders_);
        compact(bodies_);
        compact_ = false;
    }

    bool reattach = reattach_;
    reattach_ = false;
    bool everything = reattach || seenDestroyRequests_ != EngineCore::destroyRequests;
    seenDestroyRequests_ = EngineCore::destroyRequests;
    if (everything) {
        for (ColliderProxy* p : queued_) if (p->collider) p->queued = false;
        queued_.clear();
        // A parked collider (one of a pooled car, say) has nothing to do with either reason:
        // it is out of Bullet and in no body, and what would bring it back queues it.
        // Each visit reads the proxy, its collider and the collider's object: they are asked
        // for a few visits ahead, so that a big scene's visit does not wait on them one by one.
        const size_t n = colliders_.size();
        for (size_t i = 0; i < n; ++i) {
            if (i + 8 < n) __builtin_prefetch(colliders_[i + 8].get());
            if (i + 4 < n)
                if (Collider* c = colliders_[i + 4]->collider) __builtin_prefetch(c);
            if (i + 2 < n)
                if (Collider* c = colliders_[i + 2]->collider) __builtin_prefetch(c->gameObject());
            ColliderProxy* p = colliders_[i].get();
            if (!p->parked) syncCollider(p, reattach);
        }
    } else if (!queued_.empty()) {
        // in creation order, as a visit of every collider would go (Bullet's order of objects)
        std::sort(queued_.begin(), queued_.end(), [](const ColliderProxy* a, const ColliderProxy* b) { return a->serial < b->serial; });
        for (ColliderProxy* p : queued_) {
            if (!p->collider) continue;  // removed since: waits in doomed_
            p->queued = false;
            syncCollider(p, false);
        }
        queued_.clear();
    }
    removeTogether(leaving_);
    doomed_.clear();

    // Bodies: rebuilt when something changed, else moved where game code put them.
    for (auto& up : bodies_) {
        BodyProxy* b = up.get();
        // A body out of the world comes back only after a notification (its object activated,
        // a change to it, one of its colliders removed): a pool of parked cars costs nothing.
        if (!b->inWorld && !b->recheck) continue;
        b->recheck = false;
        Rigidbody* rb = b->rb;
        bool live = rb->gameObject()->activeInHierarchy() && !rb->isDestroying() && !inDestroyedTree(rb->gameObject());
        if (!live) {
            removeFromWorld(b);
            b->dirty = true;
            b->hasMovePos = b->hasMoveRot = false;
            continue;
        }
        if (b->dirty || !b->inWorld) {
            rebuildBody(b);
            continue;
        }
        const Transform& t = rb->transform();
        uint64_t v = t.version();
        bool moved = v != b->version;
        bool move = b->hasMovePos || b->hasMoveRot;
        if (moved || move) {
            Vec3 com = eng::scale(rb->centerOfMass(), t.lossyScale());
            Vec3 pos = b->hasMovePos ? b->movePos : t.position();
            Quat rot = b->hasMoveRot ? b->moveRot : t.rotation();
            btTransform frame = bodyFrame(pos, rot, com);
            if (rb->isKinematic()) {
                b->motion->setWorldTransform(frame);  // reached during the step
            } else {
                b->body->setWorldTransform(frame);
                b->body->setInterpolationWorldTransform(frame);
                b->motion->setWorldTransform(frame);
                b->body->activate(true);
                world_->updateSingleAabb(b->body.get());
                b->hasMovePos = b->hasMoveRot = false;
            }
        }
        b->version = v;
    }

    if (contactsStale_) {
        // Contacts of pairs that the matrix now ignores would otherwise stay in their caches.
        for (int i = 0; i < dispatcher_->getNumManifolds(); ++i) dispatcher_->getManifoldByIndexInternal(i)->clearManifold();
        contactsStale_ = false;
    }
}

// ---------------------------------------------------------------------------------------------
// 6. Step
// ---------------------------------------------------------------------------------------------
void PhysicsWorld::fixedStep(float dt) {
    sync();
    now_.clear();                   // trigger overlaps of this step are noted during it
    world_->stepSimulation(dt, 0);  // exactly one step of dt: no wall clock, no interpolation
    writeBack();
}

void PhysicsWorld::writeBack() {
    writingBack_ = true;  // the world's own moves: recorded below, no visit needed
    for (BodyProxy* b : inWorld_) {
        Rigidbody* rb = b->rb;
        Transform& t = rb->transform();
        if (rb->isKinematic()) {
            if (!b->hasMovePos && !b->hasMoveRot) continue;
            Vec3 pos = b->hasMovePos ? b->movePos : t.position();
            Quat rot = b->hasMoveRot ? b->moveRot : t.rotation();
            b->hasMovePos = b->hasMoveRot = false;
            t.setPositionAndRotation(pos, rot);
        } else {
            if (!b->body->isActive()) continue;  // asleep: nothing moved
            const btTransform& w = b->body->getWorldTransform();
            Quat rot = quat(w.getRotation()).normalized();
            Vec3 com = eng::scale(rb->centerOfMass(), t.lossyScale());
            t.setPositionAndRotation(vec(w.getOrigin()) - rot * com, rot);
        }
        // These moves are the world's own: record them so that sync() does not see game code.
        b->version = t.version();
        for (ColliderProxy* p : b->solids) if (p) p->version = p->collider->transform().version();
        for (ColliderProxy* p : b->triggers) {
            placeStandalone(p);
            p->version = p->collider->transform().version();
        }
    }
    writingBack_ = false;
}

// ---------------------------------------------------------------------------------------------
// 7. Trigger calls
// ---------------------------------------------------------------------------------------------
void PhysicsWorld::noteOverlap(ColliderProxy* a, ColliderProxy* b) {
    if (!a || !b || a == b || !layersMeet(a->layer, b->layer)) return;
    if (a->serial > b->serial) std::swap(a, b);
    now_.push_back({PairKey(a->serial) << 32 | b->serial, a, b});
}

// The pairs of this step: those the overlap tests noted during the collision pass, and those
// of shapes Bullet handled itself (a trigger against a static triangle mesh), read from its
// contact manifolds.
void PhysicsWorld::collectPairs() {
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        if (np == 0) continue;
        auto* i0 = infoOf(m->getBody0());
        auto* i1 = infoOf(m->getBody1());
        if (!i0 || !i1 || (!isTrigger(i0) && !isTrigger(i1))) continue;
        for (int k = 0; k < np; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > 0) continue;  // near, not overlapping
            ColliderProxy* a = i0->collider ? i0->collider : childOf(i0->body, pt.m_index0);
            ColliderProxy* b = i1->collider ? i1->collider : childOf(i1->body, pt.m_index1);
            noteOverlap(a, b);
        }
    }
    std::sort(now_.begin(), now_.end());
    now_.erase(std::unique(now_.begin(), now_.end(), [](const Pair& x, const Pair& y) { return x.key == y.key; }), now_.end());
}

void PhysicsWorld::afterFixedStep() {
    collectPairs();
    deliver();
}

namespace {
enum class TriggerCall { Enter, Stay, Exit };

struct TriggerEvent {
    TriggerCall call;
    Ref<Collider> a, b;
};

// The object a collider's body sits on, from the world's own record of the body (the body it
// was built into at the last step).
SceneObject* bodyObjectOf(Collider* c) {
    PhysicsWorld* w = PhysicsWorld::instance();
    ColliderProxy* p = w ? w->proxyOf(c) : nullptr;
    return p && p->body && p->body->rb ? p->body->rb->gameObject() : nullptr;
}

// One call to every receiving object of a pair; stops as soon as either collider leaves.
// The buffers keep their memory between calls (the calls are never nested).
void callPair(const TriggerEvent& e) {
    Collider* a = e.a.get();
    Collider* b = e.b.get();
    if (!a || !b || !a->isLive() || !b->isLive()) return;
    struct Receiver { SceneObject* obj; Ref<Collider> other; };
    Receiver receivers[4];
    int count = 0;
    auto add = [&](SceneObject* o, Collider* other) {
        if (!o) return;
        for (int i = 0; i < count; ++i) if (receivers[i].obj == o) return;
        receivers[count++] = {o, Ref<Collider>(other)};
    };
    add(a->gameObject(), b);
    add(bodyObjectOf(a), b);
    add(b->gameObject(), a);
    add(bodyObjectOf(b), a);

    static std::vector<Ref<Behaviour>> list;
    for (int i = 0; i < count; ++i) {
        Receiver& r = receivers[i];
        list.clear();
        for (auto& c : r.obj->components())
            if (c->isBehaviour() && (static_cast<Behaviour*>(c.get())->lifecycleCalls() & kCallsTrigger))
                list.emplace_back(static_cast<Behaviour*>(c.get()));
        for (auto& ref : list) {
            Collider* ca = e.a.get();
            Collider* cb = e.b.get();
            if (!ca || !cb || !ca->isLive() || !cb->isLive()) return;
            Behaviour* bh = ref.get();
            Collider* other = r.other.get();
            if (!bh || !other || !bh->isActiveAndEnabled() || bh->isDestroying()) continue;
            try {
                switch (e.call) {
                    case TriggerCall::Enter: bh->onTriggerEnter(*other); break;
                    case TriggerCall::Stay: bh->onTriggerStay(*other); break;
                    case TriggerCall::Exit: bh->onTriggerExit(*other); break;
                }
            } catch (const std::exception& ex) {
                Log::error("trigger call of '" + bh->name() + "' failed: " + ex.what());
            } catch (...) {
                Log::error("trigger call of '" + bh->name() + "' failed");
            }
        }
    }
}
}  // namespace

void PhysicsWorld::deliver() {
    // Both sets are sorted by key: one merge gives every call in key order.
    static std::vector<TriggerEvent> events;
    events.clear();
    events.reserve(256);
    auto event = [](TriggerCall call, const Pair& p) {
        events.push_back({call, Ref<Collider>(p.a->collider), Ref<Collider>(p.b->collider)});
    };
    size_t i = 0, j = 0;
    while (i < now_.size() || j < pairs_.size()) {
        if (j == pairs_.size() || (i < now_.size() && now_[i].key < pairs_[j].key)) {
            event(TriggerCall::Enter, now_[i++]);
        } else if (i == now_.size() || pairs_[j].key < now_[i].key) {
            event(TriggerCall::Exit, pairs_[j++]);
        } else {
            event(TriggerCall::Stay, now_[i++]);
            ++j;
        }
    }

    // The new set is in place before any call, so that a call that disables a collider
    // removes its pairs from it.
    for (const Pair& p : pairs_) p.a->pairCount = p.b->pairCount = 0;
    pairs_.swap(now_);
    now_.clear();
    for (const Pair& p : pairs_) {
        ++p.a->pairCount;
        ++p.b->pairCount;
    }
    for (const TriggerEvent& ev : events) callPair(ev);
}

// ---------------------------------------------------------------------------------------------
// 8. Ray casts
// ---------------------------------------------------------------------------------------------
namespace {
// Slab test of a segment (origin o, extent d, both in the box's space) against a box centred
// at the origin. Entry fraction and the local normal of the face entered; no hit from inside.
bool rayBox(const btVector3& o, const btVector3& d, const btVector3& half, float& t, btVector3& n) {
    float tEnter = -1e30f, tExit = 1e30f;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        float t0 = (-half[i] - o[i]) / d[i];
        float t1 = (half[i] - o[i]) / d[i];
        float s = -1;
        if (t0 > t1) { std::swap(t0, t1); s = 1; }
        if (t0 > tEnter) { tEnter = t0; axis = i; sign = s; }
        tExit = std::min(tExit, t1);
        if (tEnter > tExit) return false;
    }
    if (axis < 0 || tEnter < 0 || tEnter > 1) return false;
    t = tEnter;
    n = btVector3(0, 0, 0);
    n[axis] = sign;
    return true;
}

bool raySphere(const btVector3& o, const btVector3& d, float r, float& t, btVector3& n) {
    float a = d.length2();
    if (a < 1e-20f) return false;
    float b = o.dot(d);
    float c = o.length2() - r * r;
    if (c < 0) return false;  // from inside
    float disc = b * b - a * c;
    if (disc < 0) return false;
    float tt = (-b - std::sqrt(disc)) / a;
    if (tt < 0 || tt > 1) return false;
    t = tt;
    n = (o + d * tt).normalized();
    return true;
}
}  // namespace

std::optional<PhysicsWorld::RayResult> PhysicsWorld::castRay(const btVector3& from, const btVector3& to,
                                                             const std::function<bool(const ColliderProxy&)>& accept,
                                                             const btCollisionObject* skip) {
    struct Visitor final : btBroadphaseRayCallback {
        btVector3 from, to;
        const std::function<bool(const ColliderProxy&)>* accept;
        const btCollisionObject* skip;
        RayResult best;
        bool found = false;

        void test(ColliderProxy* p, const btCollisionObject* obj, const btTransform& t) {
            if (!p || !p->collider || !p->shape || !(*accept)(*p)) return;
            btCollisionShape* shape = p->shape.get();
            float frac;
            btVector3 n;
            int type = shape->getShapeType();
            if (type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE) {
                btVector3 o = t.invXform(from);
                btVector3 d = t.getBasis().transpose() * (to - from);
                bool hit = type == BOX_SHAPE_PROXYTYPE
                               ? rayBox(o, d, static_cast<btBoxShape*>(shape)->getHalfExtentsWithMargin(), frac, n)
                               : raySphere(o, d, static_cast<btSphereShape*>(shape)->getRadius(), frac, n);
                if (!hit) return;
                n = t.getBasis() * n;
            } else {
                btCollisionWorld::ClosestRayResultCallback cb(from, to);
                cb.m_closestHitFraction = found ? best.fraction : 1.0f;
                btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
                btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(obj), shape, t, cb);
                if (!cb.hasHit()) return;
                frac = cb.m_closestHitFraction;
                n = cb.m_hitNormalWorld;
            }
            if (found && frac >= best.fraction) return;
            found = true;
            best.fraction = frac;
            best.normal = n.normalized();
            best.collider = p;
        }

        bool process(const btBroadphaseProxy* proxy) override {
            auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (obj == skip) return true;
            auto* i = infoOf(obj);
            if (!i) return true;
            if (i->collider) {
                test(i->collider, obj, obj->getWorldTransform());
            } else if (i->body && i->body->compound) {
                const btTransform& w = obj->getWorldTransform();
                auto* c = i->body->compound.get();
                for (int k = 0; k < c->getNumChildShapes() && k < int(i->body->solids.size()); ++k)
                    test(i->body->solids[size_t(k)], obj, w * c->getChildTransform(k));
            }
            return true;
        }
    } v;
    v.from = from;
    v.to = to;
    v.accept = &accept;
    v.skip = skip;
    btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) v.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
    v.m_signs[0] = v.m_rayDirectionInverse[0] < 0;
    v.m_signs[1] = v.m_rayDirectionInverse[1] < 0;
    v.m_signs[2] = v.m_rayDirectionInverse[2] < 0;
    v.m_lambda_max = dir.dot(to - from);
    rayTestTrees(from, to, v);
    if (!v.found) return std::nullopt;
    return v.best;
}

// Bullet's broadphase ray walk (btDbvtBroadphase::rayTest: the moving objects' tree, then the
// resting objects' tree, each depth first, second child first), handing over the same leaves in
// the same order, which decides between hits at the same distance. Bullet puts every node
// through its ray-box slab test; here a node is first tested against the segment's box, widened
// well beyond the slab test's rounding, and only leaves take the slab test. A node's box holds
// its children's, so a leaf the slab test keeps has every ancestor on the segment's box: the
// walk reaches the same leaves, the slab test keeps the same ones, and most nodes a short ray
// meets (a wheel's, say) cost one cheap box test.
void PhysicsWorld::rayTestTrees(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& cb) {
    auto* bp = static_cast<btDbvtBroadphase*>(broadphase_.get());
    constexpr float kMargin = 0.05f;
    const float loX = std::min(from.x(), to.x()) - kMargin, hiX = std::max(from.x(), to.x()) + kMargin;
    const float loY = std::min(from.y(), to.y()) - kMargin, hiY = std::max(from.y(), to.y()) + kMargin;
    const float loZ = std::min(from.z(), to.z()) - kMargin, hiZ = std::max(from.z(), to.z()) + kMargin;
#if defined(__SSE2__) && !defined(BT_USE_DOUBLE_PRECISION)
    // the box test on all three axes at once (the fourth lane is left out)
    const __m128 lo = _mm_setr_ps(loX, loY, loZ, 0), hi = _mm_setr_ps(hiX, hiY, hiZ, 0);
    auto clear = [&](const btVector3& mi, const btVector3& mx) {
        __m128 out = _mm_or_ps(_mm_cmpgt_ps(_mm_loadu_ps(&mi.x()), hi), _mm_cmplt_ps(_mm_loadu_ps(&mx.x()), lo));
        return (_mm_movemask_ps(out) & 7) != 0;
    };
#else
    auto clear = [&](const btVector3& mi, const btVector3& mx) {
        return mi.x() > hiX || mx.x() < loX || mi.z() > hiZ || mx.z() < loZ || mi.y() > hiY || mx.y() < loY;
    };
#endif
    auto& stack = rayStack_;
    if (stack.size() < 128) stack.resize(128);
    for (btDbvt* tree : {&bp->m_sets[0], &bp->m_sets[1]}) {
        if (!tree->m_root) continue;
        size_t depth = 0;
        stack[depth++] = tree->m_root;
        while (depth) {
            const btDbvtNode* node = stack[--depth];
            const btVector3& mi = node->volume.Mins();
            const btVector3& mx = node->volume.Maxs();
            if (clear(mi, mx)) continue;
            if (node->isinternal()) {
                if (depth + 2 > stack.size()) stack.resize(stack.size() * 2);
                stack[depth++] = node->childs[0];
                stack[depth++] = node->childs[1];
                continue;
            }
            const btVector3 bounds[2] = {mi, mx};
            btScalar tmin = 1.0f;
            if (btRayAabb2(from, cb.m_rayDirectionInverse, cb.m_signs, bounds, tmin, 0.0f, cb.m_lambda_max))
                cb.process(static_cast<const btBroadphaseProxy*>(node->data));
        }
    }
}

std::optional<RaycastHit> PhysicsWorld::raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask, bool hitTriggers) {
    sync();
    float d = std::min(maxDistance, 1.0e6f);
    auto hit = castRay(bt(origin), bt(origin + dir * d), [&](const ColliderProxy& p) {
        if (p.trigger && !hitTriggers) return false;
        return (mask & layerBit(p.layer)) != 0 && p.collider->isLive();
    });
    if (!hit) return std::nullopt;
    RaycastHit h;
    h.distance = hit->fraction * d;
    h.point = origin + dir * h.distance;
    h.normal = vec(hit->normal);
    h.collider = hit->collider->collider;
    return h;
}

}  // namespace eng::physics
