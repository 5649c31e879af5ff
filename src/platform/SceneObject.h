// SceneObject.h - scene objects, their transforms, components and behaviours.
//
// Section map
//   1. Transform     local/world pose in a parent hierarchy
//   2. SceneObject   name, tag, layer, active flag, components, children
//   3. Component     anything attached to a scene object
//   4. Behaviour     a component with lifecycle calls, routines and delayed calls
//   5. Templates     instantiate from a builder function or a prototype object
//   6. Destruction   deferred to the end of the frame
//
// Lifecycle of a behaviour (the engine's frame function in engine/core/Engine.cpp is the one
// place that orders it):
//   awake()        once, when the behaviour is first in an active hierarchy. Behaviours added
//                  while a scene or template is being built are awakened after the builder
//                  returns, so builders can set fields first (the "editor-set values").
//   onEnable()     each time it becomes active and enabled (right after awake the first time)
//   start()        once, at the beginning of the first frame after it became active and enabled
//   fixedUpdate()  every physics step (0.02 s of game time; none while the time scale is 0)
//   update()       every frame;   lateUpdate() after routines resumed
//   onDisable()    each time it stops being active and enabled, and before destruction
//   onDestroy()    once, when it is destroyed (only if it was awakened)
// Behaviours created during a frame get their first start/update in the next frame.
// executionOrder() orders the calls of one phase between behaviour types (lower first).
// The per-frame calls (fixedUpdate, update, lateUpdate) and the trigger calls are made only to
// behaviours whose type overrides them (known from the type given to addComponent<T>() or
// copied by instantiate(prototype)), so behaviours without them cost nothing per frame.
//
// Cost. getComponent<T>() and the engine's own lookups read a per-type table (no cast per
// query). Destroying N objects in one frame, unloading a scene of N and shutdown take time
// linear in N. Finding objects by name or tag walks the whole scene: keep a Ref instead of
// finding in a per-frame call.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Routine.h"

namespace eng {

class SceneObject;
class Component;
class Behaviour;
class Collider;  // platform/Physics.h
class Scene;

namespace detail {
// Memory for the engine's small per-object lists from its block pool: an object's component
// list is freed with the object, so tearing down a scene of many objects frees no heap memory
// per object, and a list sits near the objects made with it.
void* takeListBlock(std::size_t bytes);
void giveListBlock(void* p, std::size_t bytes) noexcept;
template <class T>
struct ListAllocator {
    using value_type = T;
    ListAllocator() = default;
    template <class U>
    ListAllocator(const ListAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(takeListBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { giveListBlock(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const ListAllocator<U>&) const noexcept { return true; }
};
}  // namespace detail
// An object's components, in the order they were added.
using ComponentList = std::vector<std::unique_ptr<Component>, detail::ListAllocator<std::unique_ptr<Component>>>;

// Component lookup by type without a cast per query. Every attached component records a small
// id of its most derived type; the first query of a (component type, wanted type) pair asks the
// language once and remembers the answer in a table, so getComponent<T>() and the engine's own
// lookups are a table read per component from then on.
namespace detail {
constexpr int32_t kCastUnknown = INT32_MIN;      // not asked yet
constexpr int32_t kCastNo = INT32_MIN + 1;       // the component is not a T
uint32_t newTypeKey();                           // a fresh key for a wanted type
template <class T>
uint32_t typeKey() {
    static const uint32_t key = newTypeKey();
    return key;
}
// rows[component type id][wanted type key]: the offset from the Component to its T part, or one
// of the two markers. Row 0 belongs to components not attached yet (never cached).
extern std::vector<std::vector<int32_t>> gCastRows;
inline int32_t castOffset(uint32_t typeId, uint32_t key) {
    if (typeId < gCastRows.size()) {
        const auto& row = gCastRows[typeId];
        if (key < row.size()) return row[key];
    }
    return kCastUnknown;
}
// Records what the cast found (nullptr: not a T) and returns the table entry.
int32_t learnCast(uint32_t typeId, uint32_t key, const void* component, const void* asT);
// The lifecycle calls a behaviour type overrides (defined after Behaviour).
template <class T> constexpr uint8_t lifecycleCallsOf();
}  // namespace detail

// The component as a T (a derived class or an interface it implements), or nullptr.
template <class T> T* componentAs(Component* c);
template <class T> const T* componentAs(const Component* c) { return componentAs<T>(const_cast<Component*>(c)); }

// ---------------------------------------------------------------------------------------------
// 1. Transform
// ---------------------------------------------------------------------------------------------
class Transform {
public:
    SceneObject* gameObject() const { return owner_; }

    Vec3 localPosition() const { return localPos_; }
    void setLocalPosition(Vec3 p);
    Quat localRotation() const { return localRot_; }
    void setLocalRotation(Quat q);
    Vec3 localEulerAngles() const { return localRot_.eulerAngles(); }
    void setLocalEulerAngles(Vec3 deg) { setLocalRotation(Quat::euler(deg)); }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);

    Vec3 position() const;             // world
    void setPosition(Vec3 world);
    Quat rotation() const;             // world
    void setRotation(Quat world);
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vec3 deg) { setRotation(Quat::euler(deg)); }
    void setPositionAndRotation(Vec3 p, Quat q);  // one move: children and watchers told once
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    Vec3 transformPoint(Vec3 local) const;        // local -> world
    Vec3 inverseTransformPoint(Vec3 world) const; // world -> local
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const { return rotation().inverse() * world; }
    void translate(Vec3 delta, bool worldSpace = false);
    void rotate(Vec3 eulerDeg, bool worldSpace = false);
    void lookAt(Vec3 worldTarget, Vec3 up = Vec3::up());

    // Hierarchy. With worldPositionStays the world pose is kept; otherwise the local pose is.
    Transform* parent() const;
    void setParent(Transform* parent, bool worldPositionStays = true);
    void setParent(SceneObject* parent, bool worldPositionStays = true);
    int childCount() const { return int(children_.size()); }
    Transform* child(int i) const;     // nullptr when out of range
    int siblingIndex() const;
    void setSiblingIndex(int i);
    void setAsFirstSibling() { setSiblingIndex(0); }
    void setAsLastSibling() { setSiblingIndex(1 << 30); }
    Transform* find(std::string_view childPath) const;  // "a/b/c", direct children first
    Transform* root() const;
    bool isChildOf(const Transform* other) const;
    // Monotonic counter bumped whenever this transform or an ancestor moves (for caches).
    uint64_t version() const;

private:
    friend class SceneObject;
    friend class EngineCore;
    void markMoved();
    SceneObject* owner_ = nullptr;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    Vec3 localPos_{};
    Quat localRot_{};
    Vec3 localScale_ = Vec3::one();
    uint64_t version_ = 1;
};

// ---------------------------------------------------------------------------------------------
// 2. SceneObject
// ---------------------------------------------------------------------------------------------
class SceneObject final : public Object {
public:
    // Creates an object in the scene being built, else in the active scene; under `parent`
    // when given (keeping a zero local pose).
    static SceneObject* create(std::string name = "SceneObject", SceneObject* parent = nullptr);

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int layer);            // 0..31
    void setLayerRecursively(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const;

    // Components. addComponent constructs T with the arguments and attaches it; outside a
    // build the behaviour is awakened (and enabled) before addComponent returns.
    template <class T, class... A>
    T* addComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        if constexpr (std::is_base_of_v<Behaviour, T>) raw->setLifecycleCalls(detail::lifecycleCallsOf<T>());
        attach(std::move(c));
        return raw;
    }
    template <class T> T* getComponent() const;
    template <class T> std::vector<T*> getComponents() const;
    // Searches this object, then its children depth first. Inactive objects are skipped unless
    // includeInactive.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    // Searches this object, then its ancestors.
    template <class T> T* getComponentInParent() const;
    const ComponentList& components() const { return components_; }
    SceneObject* parentObject() const { return transform_.parent_; }

    // Depth-first walk; the visitor returns false to skip an object's children.
    void visit(const std::function<bool(const SceneObject&)>& fn) const;

    ~SceneObject() override;

private:
    friend class Transform;
    friend class EngineCore;
    SceneObject();
    void attach(std::unique_ptr<Component> c);
    void refreshActive();  // recomputes activeInHierarchy for this subtree

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    Transform transform_;
    ComponentList components_;
    Scene* scene_ = nullptr;  // the scene of the root; kept in sync on re-parenting
    bool retired_ = false;    // torn down; freed with the rest of its teardown batch
    bool watched_ = false;    // moves and layer changes are reported to the engine (physics)
};

// ---------------------------------------------------------------------------------------------
// 3. Component
// ---------------------------------------------------------------------------------------------
class Component : public Object {
public:
    SceneObject* gameObject() const { return owner_; }
    Transform& transform() const { return owner_->transform(); }
    const std::string& name() const { return owner_->name(); }
    template <class T> T* getComponent() const { return owner_->getComponent<T>(); }
    template <class T> T* getComponentInChildren(bool includeInactive = false) const { return owner_->getComponentInChildren<T>(includeInactive); }
    template <class T> T* getComponentInParent() const { return owner_->getComponentInParent<T>(); }
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const { return owner_->getComponentsInChildren<T>(includeInactive); }

    // Prototype copies (instantiate(prototype)) clone components through this. The default
    // cannot copy and the engine logs one warning; derive from Copyable<T> to allow it.
    virtual std::unique_ptr<Component> clone() const { return nullptr; }

    // Called by the engine when the owner's active-in-hierarchy state changes (for
    // non-behaviour components such as colliders and renderers).
    virtual void onOwnerActiveChanged() {}
    // Called right before the component is freed.
    virtual void onComponentDestroyed() {}

    // The small id of the component's own type, given when it is attached (0 before).
    uint32_t typeId() const { return typeId_; }
    // True for behaviours (components with lifecycle calls), without a cast.
    bool isBehaviour() const { return isBehaviour_; }

protected:
    Component() = default;
    Component(const Component&) : Object() {}

private:
    friend class SceneObject;
    friend class EngineCore;
    friend class Behaviour;
    SceneObject* owner_ = nullptr;
    uint32_t typeId_ = 0;
    bool isBehaviour_ = false;
};

// ---------------------------------------------------------------------------------------------
// 4. Behaviour
// ---------------------------------------------------------------------------------------------
// The lifecycle calls the engine can skip for a behaviour type that does not override them.
enum LifecycleCall : uint8_t {
    kCallsFixedUpdate = 1, kCallsUpdate = 2, kCallsLateUpdate = 4, kCallsTrigger = 8,
    kCallsAll = 0xF,
};

class Behaviour : public Component {
public:
    Behaviour() { isBehaviour_ = true; }
    ~Behaviour() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isActiveAndEnabled() const { return activeAndEnabled_; }

    // Lifecycle calls; override what you need. All run on the frame loop.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    // Trigger volume calls, on the behaviours of both objects of a pair (platform/Physics.h).
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerStay(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    // Lower runs earlier within each phase. Fixed per type: return a constant.
    virtual int executionOrder() const { return 0; }

    // Routines started here stop when this object is deactivated or destroyed.
    RoutineHandle startRoutine(Routine r);
    void stopRoutine(RoutineHandle h);
    void stopAllRoutines();

    // Delayed calls by name, in game time. Operations are registered by name (do it in awake()
    // or the constructor; a prototype copy does not carry them). invoke of an unknown name logs
    // a warning when it comes due.
    void registerOperation(const std::string& name, std::function<void()> fn);
    bool hasOperation(const std::string& name) const { return operations_.count(name) != 0; }
    void callOperation(const std::string& name);
    void invoke(const std::string& name, float delaySeconds);
    void invokeRepeating(const std::string& name, float delaySeconds, float repeatSeconds);
    void cancelInvoke(const std::string& name);
    void cancelInvoke();  // all
    bool isInvoking(const std::string& name) const;

    // Which of the per-frame and trigger calls this behaviour's type overrides (LifecycleCall
    // bits). addComponent<T>() and prototype copies know it from the type; a behaviour attached
    // any other way is called for everything.
    uint8_t lifecycleCalls() const { return calls_; }
    void setLifecycleCalls(uint8_t calls) { calls_ = calls; }

protected:
    Behaviour(const Behaviour& o) : Component(o), enabled_(o.enabled_), calls_(o.calls_) { isBehaviour_ = true; }

private:
    friend class EngineCore;
    bool enabled_ = true;
    bool activeAndEnabled_ = false;
    bool awakened_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    uint8_t calls_ = kCallsAll;
    // Engine bookkeeping: the place in each per-call list (fixed, frame, late; UINT32_MAX when
    // in none), in the list of behaviours joining at the next frame, and the counters that
    // stopping all routines or all delayed calls bumps (entries of an older count are dead).
    uint32_t callSlot_[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};
    uint32_t joinSlot_ = UINT32_MAX;
    int order_ = 0;
    uint32_t routineEpoch_ = 0;
    uint32_t invokeEpoch_ = 0;
    std::unordered_map<std::string, std::function<void()>> operations_;
};

namespace detail {
// True when T inherits Behaviour's own (empty) version of a call. Overrides that are not
// public count as overrides: the engine then simply calls them.
template <class T>
constexpr uint8_t lifecycleCallsOf() {
    uint8_t m = 0;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::fixedUpdate), void (Behaviour::*)()>; }) m |= kCallsFixedUpdate;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::update), void (Behaviour::*)()>; }) m |= kCallsUpdate;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::lateUpdate), void (Behaviour::*)()>; }) m |= kCallsLateUpdate;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::onTriggerEnter), void (Behaviour::*)(Collider&)>; } ||
                  !requires { requires std::is_same_v<decltype(&T::onTriggerStay), void (Behaviour::*)(Collider&)>; } ||
                  !requires { requires std::is_same_v<decltype(&T::onTriggerExit), void (Behaviour::*)(Collider&)>; })
        m |= kCallsTrigger;
    return m;
}
}  // namespace detail

// Lets a component type be copied by instantiate(prototype): `class Stop : public
// Copyable<Stop> {...}`; the copy constructor of the type must copy what a copy needs.
template <class Derived, class Base = Behaviour>
class Copyable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> clone() const override {
        auto copy = std::make_unique<Derived>(static_cast<const Derived&>(*this));
        if constexpr (std::is_base_of_v<Behaviour, Derived>) copy->setLifecycleCalls(detail::lifecycleCallsOf<Derived>());
        return copy;
    }
};

// ---------------------------------------------------------------------------------------------
// SceneObject component queries (defined here, where Component is complete)
// ---------------------------------------------------------------------------------------------
template <class T> T* componentAs(Component* c) {
    using U = std::remove_cv_t<T>;
    const uint32_t key = detail::typeKey<U>();
    int32_t off = detail::castOffset(c->typeId(), key);
    if (off == detail::kCastUnknown) off = detail::learnCast(c->typeId(), key, c, dynamic_cast<U*>(c));
    if (off == detail::kCastNo) return nullptr;
    if constexpr (std::is_base_of_v<Component, U>) return static_cast<U*>(c);
    else return reinterpret_cast<U*>(reinterpret_cast<char*>(c) + off);
}

template <class T> T* SceneObject::getComponent() const {
    for (auto& c : components_) if (T* t = componentAs<T>(c.get())) if (!c->isDestroying()) return t;
    return nullptr;
}
template <class T> std::vector<T*> SceneObject::getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_) if (T* t = componentAs<T>(c.get())) if (!c->isDestroying()) out.push_back(t);
    return out;
}
template <class T> T* SceneObject::getComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    visit([&](const SceneObject& o) {
        if (found) return false;
        if (!includeInactive && !o.activeInHierarchy()) return false;
        found = o.getComponent<T>();
        return !found;
    });
    return found;
}
template <class T> std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    visit([&](const SceneObject& o) {
        if (!includeInactive && !o.activeInHierarchy()) return false;
        for (T* t : o.getComponents<T>()) out.push_back(t);
        return true;
    });
    return out;
}
template <class T> T* SceneObject::getComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parentObject()) if (T* t = o->getComponent<T>()) return t;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// 5. Templates
// ---------------------------------------------------------------------------------------------
// A template builds an object tree: the engine creates the root (named after the template),
// calls `build` on it, then awakens what was built.
struct Template {
    std::string name;
    std::function<void(SceneObject& root)> build;
    explicit operator bool() const { return bool(build); }
};

SceneObject* instantiate(const Template& t, Vec3 position = {}, Quat rotation = {}, SceneObject* parent = nullptr);
// Deep copy of `prototype` (inactive prototypes give inactive copies). Components that cannot
// be copied are left out with one warning.
SceneObject* instantiate(const SceneObject& prototype, Vec3 position, Quat rotation, SceneObject* parent = nullptr);
SceneObject* instantiate(const SceneObject& prototype, SceneObject* parent = nullptr);

// Runs `fn` with awakening deferred until it returns (what scene and template builders get).
void buildDeferred(const std::function<void()>& fn);

// ---------------------------------------------------------------------------------------------
// 6. Destruction
// ---------------------------------------------------------------------------------------------
// The object (with its children) or component is destroyed at the end of the current frame,
// or after `delaySeconds` of game time. Handles read null from then on.
void destroy(SceneObject* obj, float delaySeconds = 0.0f);
void destroy(Component* c, float delaySeconds = 0.0f);
inline void destroy(Ref<SceneObject> r, float d = 0.0f) { destroy(r.get(), d); }
// Keeps the object's root across scene loads.
void keepAcrossLoads(SceneObject* obj);

// Finding. Only active objects are found, in every loaded scene and the kept ones.
SceneObject* findObject(std::string_view name);
SceneObject* findWithTag(std::string_view tag);
std::vector<SceneObject*> findAllWithTag(std::string_view tag);
template <class T> T* findObjectOfType(bool includeInactive = false);
template <class T> std::vector<T*> findObjectsOfType(bool includeInactive = false);

namespace detail {
void forEachRoot(const std::function<void(SceneObject&)>& fn);
}

template <class T> T* findObjectOfType(bool includeInactive) {
    T* found = nullptr;
    detail::forEachRoot([&](SceneObject& r) { if (!found) found = r.getComponentInChildren<T>(includeInactive); });
    return found;
}
template <class T> std::vector<T*> findObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    detail::forEachRoot([&](SceneObject& r) { for (T* t : r.getComponentsInChildren<T>(includeInactive)) out.push_back(t); });
    return out;
}

}  // namespace eng
