// Objects.cpp - the handle table, scene objects, transforms, components and behaviours.
#include <algorithm>
#include <typeindex>
#include <unordered_map>

#include "engine/core/BlockPool.h"
#include "engine/core/EngineCore.h"
#include "platform/Log.h"

namespace eng {

// ---------------------------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------------------------
// Plain globals (constant-initialised, empty until the first object): every handle lookup
// reads them, so they carry no first-use guard. Slot 0 is never used, so {0,0} and {0,n} stay
// null.
namespace {
// Gives objects their handles and memory, links them into trees, and takes components from
// attachment through awake and enable to the queue for their start. A handle is a slot index plus
// a generation, so one kept after its object is gone resolves to null. Transforms store local
// values and compute world values by walking up the parents; a change runs down the subtree,
// raising versions and calling the change hook. Activity follows the same tree through
// refreshActive(), awaken() and refreshBehaviour(). Inside buildDeferred(), attached components
// wait in pendingAwake until the outermost build ends.
std::vector<EngineCore::Slot> gSlots;
std::vector<uint32_t> gFreeSlots;
}  // namespace

std::vector<EngineCore::Slot>& EngineCore::slots() { return gSlots; }
std::vector<uint32_t>& EngineCore::freeSlots() { return gFreeSlots; }

// Takes the slot freed last, or appends one. The first object gets {1,1}; once it is gone the
// slot's generation is 2, so the next object gets {1,2} and the old {1,1} no longer resolves.
HandleId EngineCore::registerObject(Object* o) {
    auto& s = gSlots;
    auto& f = gFreeSlots;
    if (s.empty()) s.emplace_back();
    uint32_t index;
    if (!f.empty()) {
        index = f.back();
        f.pop_back();
    } else {
        index = uint32_t(s.size());
        s.push_back({});
        // room for every slot to be freed, so that a big teardown never grows the free list
        // or the teardown's own lists
        if (f.capacity() < s.capacity()) {
            f.reserve(s.capacity());
            EngineCore::reserveTeardown(s.capacity());
        }
    }
    s[index].ptr = o;
    return {index, s[index].generation};
}

void EngineCore::unregisterObject(Object* o) {
    HandleId id = o->handleId();
    auto& s = gSlots;
    // The slot must still hold this very object; otherwise the index would enter the free list
    // twice and two objects could share it.
    if (id.index == 0 || id.index >= s.size() || s[id.index].ptr != o) return;
    s[id.index].ptr = nullptr;
    if (++s[id.index].generation == 0) s[id.index].generation = 1;  // 0 stays "null"
    gFreeSlots.push_back(id.index);
}

Object* detail::resolveHandle(HandleId id) {
    const auto& s = gSlots;
    // The range check also covers a lookup before the first object, when the table is still empty.
    if (id.generation == 0 || id.index >= s.size()) return nullptr;
    const auto& slot = s[id.index];
    return slot.generation == id.generation ? slot.ptr : nullptr;
}

Object::Object() : id_(EngineCore::registerObject(this)) {}
Object::~Object() { EngineCore::unregisterObject(this); }

// ---------------------------------------------------------------------------------------------
// Object memory
// ---------------------------------------------------------------------------------------------
// Scene objects and components are made and freed in large numbers (a route slice, a wave of
// traffic), so they come from the engine's block pool (BlockPool.h): freeing a slice of ten
// thousand objects is a pointer write per object, and objects made together sit together in
// memory.
void* detail::takeListBlock(std::size_t bytes) {
    // Empty and oversized requests go to the global heap. giveListBlock() repeats this test, so it
    // must get the same byte count, or the block would go back to the wrong allocator.
    if (bytes == 0 || bytes > blockpool::kMaxBytes) return ::operator new(bytes);
    return blockpool::take(bytes);
}

void detail::giveListBlock(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes == 0 || bytes > blockpool::kMaxBytes) ::operator delete(p);
    else blockpool::give(p, bytes);
}

void* Object::operator new(std::size_t size) {
    if (size == 0 || size > blockpool::kMaxBytes) return ::operator new(size);
    return blockpool::take(size);
}

void Object::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    // The same size test as in operator new, so that memory returns to where it came from.
    if (size == 0 || size > blockpool::kMaxBytes) {
        ::operator delete(p);
        return;
    }
    blockpool::give(p, size);
}

// ---------------------------------------------------------------------------------------------
// Component types
// ---------------------------------------------------------------------------------------------
std::vector<std::vector<int32_t>> detail::gCastRows;

uint32_t detail::newTypeKey() {
    static uint32_t next = 0;
    return next++;
}

// Remembers the result of a cast per component type and target key: the byte offset from the
// component to its T part, or kCastNo when asT is null. If asT lies 16 bytes past the component,
// the entry is 16. Rows grow on demand, with the gaps marked kCastUnknown.
int32_t detail::learnCast(uint32_t typeId, uint32_t key, const void* component, const void* asT) {
    int32_t entry = asT ? int32_t(static_cast<const char*>(asT) - static_cast<const char*>(component)) : kCastNo;
    if (typeId == 0) return entry;  // not attached: no type id to remember it under
    if (typeId >= gCastRows.size()) gCastRows.resize(typeId + 1);
    auto& row = gCastRows[typeId];
    if (key >= row.size()) row.resize(key + 1, kCastUnknown);
    row[key] = entry;
    return entry;
}

// The id of a component's most derived type, given once when it is attached.
static uint32_t typeIdOf(const Component& c) {
    static std::unordered_map<std::type_index, uint32_t> ids;
    // Ids start at 1, because the size is read before the insert: the first type gets 1, the
    // second 2. That leaves 0 to mean "not attached", which learnCast() relies on.
    auto [it, added] = ids.try_emplace(std::type_index(typeid(c)), uint32_t(ids.size() + 1));
    return it->second;
}

// ---------------------------------------------------------------------------------------------
// Transform
// ---------------------------------------------------------------------------------------------
void (*EngineCore::changeHook)(SceneObject*) = nullptr;

// Raises the version of this transform and of everything below it, since their world values depend
// on it. The child list is walked directly, not as a copy, so the hook must not re-parent objects
// in this subtree.
void Transform::markMoved() {
    ++version_;
    if (owner_->watched_ && EngineCore::changeHook) EngineCore::changeHook(owner_);
    for (SceneObject* c : children_) c->transform_.markMoved();
}
uint64_t Transform::version() const { return version_; }

void Transform::setLocalPosition(Vec3 p) { localPos_ = p; markMoved(); }
// Normalised on every set, so that repeated products of rotations do not drift away from unit
// length.
void Transform::setLocalRotation(Quat q) { localRot_ = q.normalized(); markMoved(); }
void Transform::setLocalScale(Vec3 s) { localScale_ = s; markMoved(); }

Transform* Transform::parent() const { return parent_ ? &parent_->transform_ : nullptr; }

// Each parent's rotation is multiplied on the left, from the nearest parent up to the root.
// Nothing is cached, so the cost grows with the depth.
Quat Transform::rotation() const {
    Quat q = localRot_;
    for (SceneObject* p = parent_; p; p = p->transform_.parent_) q = p->transform_.localRot_ * q;
    return q;
}

// Combines the local scales up the chain, so 2 under a parent of 3 gives 6. Rotations between the
// levels are ignored, so under a rotated, unevenly scaled parent this is only an approximation.
Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (SceneObject* p = parent_; p; p = p->transform_.parent_) s = eng::scale(s, p->transform_.localScale_);
    return s;
}

Vec3 Transform::transformPoint(Vec3 local) const {
    Vec3 p = local;
    // At each level the point is scaled, then rotated, then moved, and the result is handed to the
    // parent. With position (10,0,0), scale 2 and no rotation, (1,0,0) becomes (12,0,0).
    for (const Transform* t = this; t; t = t->parent()) p = t->localPos_ + t->localRot_ * eng::scale(p, t->localScale_);
    return p;
}

Vec3 Transform::position() const {
    if (!parent_) return localPos_;
    return parent_->transform_.transformPoint(localPos_);
}

static Vec3 safeDiv(Vec3 a, Vec3 s) {
    // An axis scaled to nearly zero has no inverse; it yields 0 instead of an infinity or NaN that
    // would spread into stored positions.
    auto d = [](float v, float k) { return std::fabs(k) > 1e-12f ? v / k : 0.0f; };
    return {d(a.x, s.x), d(a.y, s.y), d(a.z, s.z)};
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    // The recursion reaches the root first, then each level undoes transformPoint() in reverse:
    // subtract the position, unrotate, unscale. With position (10,0,0) and scale 2, (12,0,0) comes
    // back as (1,0,0).
    Vec3 inParent = parent_ ? parent_->transform_.inverseTransformPoint(world) : world;
    return safeDiv(localRot_.inverse() * (inParent - localPos_), localScale_);
}

void Transform::setPosition(Vec3 world) {
    localPos_ = parent_ ? parent_->transform_.inverseTransformPoint(world) : world;
    markMoved();
}

void Transform::setRotation(Quat world) {
    localRot_ = (parent_ ? parent_->transform_.rotation().inverse() * world : world).normalized();
    markMoved();
}

// Writes both values before a single markMoved(), so a watched object is reported once, with its
// final pose, where two separate setters would report it twice.
void Transform::setPositionAndRotation(Vec3 world, Quat worldRot) {
    localPos_ = parent_ ? parent_->transform_.inverseTransformPoint(world) : world;
    localRot_ = (parent_ ? parent_->transform_.rotation().inverse() * worldRot : worldRot).normalized();
    markMoved();
}

void Transform::translate(Vec3 d, bool worldSpace) {
    // A local offset is turned by the world rotation but not scaled, so d keeps its length in
    // world units.
    setPosition(position() + (worldSpace ? d : rotation() * d));
}

void Transform::rotate(Vec3 eulerDeg, bool worldSpace) {
    Quat r = Quat::euler(eulerDeg);
    // A world turn goes on the left of the world rotation, about the world's axes; a local turn
    // goes on the right, about the object's own axes.
    if (worldSpace) setRotation(r * rotation());
    else setLocalRotation(localRot_ * r);
}

void Transform::lookAt(Vec3 target, Vec3 up) { setRotation(Quat::lookRotation(target - position(), up)); }

Transform* Transform::child(int i) const {
    if (i < 0 || i >= int(children_.size())) return nullptr;
    return &children_[size_t(i)]->transform_;
}

int Transform::siblingIndex() const {
    // Roots are ordered in their scene's list. An object with neither parent nor scene falls back
    // to its own children, where it is not found, so the answer is 0.
    const auto& list = parent_ ? parent_->transform_.children_ : (owner_->scene_ ? owner_->scene_->roots_ : children_);
    auto it = std::find(list.begin(), list.end(), owner_);
    return it == list.end() ? 0 : int(it - list.begin());
}

void Transform::setSiblingIndex(int i) {
    auto* list = parent_ ? &parent_->transform_.children_ : (owner_->scene_ ? &owner_->scene_->roots_ : nullptr);
    if (!list) return;
    auto it = std::find(list->begin(), list->end(), owner_);
    if (it == list->end()) return;
    list->erase(it);
    // Clamped after the erase, so the size itself is a valid index and means last. In A, B, C,
    // moving A to 5 leaves two entries, clamps to 2 and gives B, C, A.
    i = std::clamp(i, 0, int(list->size()));
    list->insert(list->begin() + i, owner_);
}

// Follows names separated by slashes, one level of direct children per part; "arm/hand" looks for
// "hand" under the first child called "arm". It does not go back to try a second "arm". Inactive
// children count too, and an empty path returns this transform.
Transform* Transform::find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (SceneObject* c : cur->children_) if (c->name() == part) { next = &c->transform_; break; }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = &t->parent_->transform_;
    return const_cast<Transform*>(t);
}

// The walk starts at this transform, so a transform counts as its own child. setParent() relies on
// that to refuse an object as its own parent.
bool Transform::isChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent()) if (t == other) return true;
    return false;
}

void Transform::setParent(SceneObject* p, bool worldPositionStays) { setParent(p ? &p->transform_ : nullptr, worldPositionStays); }

void Transform::setParent(Transform* newParentT, bool worldPositionStays) {
    SceneObject* newParent = newParentT ? newParentT->owner_ : nullptr;
    if (newParent == parent_) return;
    // Tells the running teardown batch that the tree it retired may no longer have the shape it
    // recorded.
    if (owner_->retired_) EngineCore::retiredMoved = true;
    if (newParentT && newParentT->isChildOf(this)) {
        Log::error("Transform::setParent: '" + owner_->name() + "' cannot become a child of its own descendant");
        return;
    }
    // Read before the links change, because all three are computed through the old parent chain.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (parent_) {
        auto& sib = parent_->transform_.children_;
        sib.erase(std::remove(sib.begin(), sib.end(), owner_), sib.end());
    } else {
        EngineCore::removeRoot(owner_);
    }
    parent_ = newParent;
    if (parent_) {
        parent_->transform_.children_.push_back(owner_);
        // children take the root's scene
        Scene* sc = parent_->scene_;
        // The whole subtree moves to the new parent's scene, not just this object, so scene_ stays
        // the same throughout a tree.
        owner_->visit([sc](const SceneObject& o) { const_cast<SceneObject&>(o).scene_ = sc; return true; });
    } else {
        // An object that loses its parent becomes a root of the scene it is already in; the active
        // scene is used only when it has none.
        Scene* target = owner_->scene_ ? owner_->scene_ : EngineCore::activeSceneRaw();
        EngineCore::addRoot(target, owner_);
    }
    // Solves the local values again for the new parent. A world scale of 6 under a parent of scale
    // 3 becomes a local 2. Without this flag the local values stay and the world pose changes with
    // the parent.
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        Vec3 ps = parent_ ? parent_->transform_.lossyScale() : Vec3::one();
        localScale_ = safeDiv(ws, ps);
    }
    // Needed even after the setters above: localScale_ was written directly, and without
    // worldPositionStays no setter ran at all.
    markMoved();
    // The new parent may differ in activity from the old one, so components may have to be enabled
    // or disabled.
    owner_->refreshActive();
}

// ---------------------------------------------------------------------------------------------
// SceneObject
// ---------------------------------------------------------------------------------------------
SceneObject::SceneObject() { transform_.owner_ = this; }

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::create(std::string name, SceneObject* parent) {
    auto* o = new SceneObject();
    o->name_ = std::move(name);
    if (parent) {
        o->scene_ = parent->scene_;
        o->transform_.parent_ = parent;
        parent->transform_.children_.push_back(o);
        // Copied straight from the parent without refreshActive(), as a new object has no
        // components to notify yet.
        o->activeInHierarchy_ = parent->activeInHierarchy_;
    } else {
        // While a scene is being built, new roots belong to it rather than to the active scene.
        Scene* s = EngineCore::buildingScene ? EngineCore::buildingScene : EngineCore::activeSceneRaw();
        EngineCore::addRoot(s, o);
    }
    return o;
}

Scene* SceneObject::scene() const { return scene_; }

void SceneObject::setLayer(int layer) {
    assert(layer >= 0 && layer <= 31 && "SceneObject::setLayer: layers run from 0 to 31");
    // Where asserts are compiled out, a bad layer is pulled into range: 40 becomes 31 and -1
    // becomes 0.
    int l = std::clamp(layer, 0, 31);
    if (l == layer_) return;
    layer_ = l;
    if (watched_ && EngineCore::changeHook) EngineCore::changeHook(this);
}

void SceneObject::setLayerRecursively(int layer) {
    visit([layer](const SceneObject& o) { const_cast<SceneObject&>(o).setLayer(layer); return true; });
}

// Walks go over copies of child and root lists (a visitor may re-parent or create objects),
// taken into buffers kept for reuse, one per level of nesting: a walk allocates nothing once
// the buffers have grown to the scene's size.
namespace {
std::vector<std::vector<SceneObject*>> gWalkBuffers;
size_t gWalkDepth = 0;
}  // namespace

EngineCore::WalkList::WalkList() {
    if (gWalkDepth >= gWalkBuffers.size()) gWalkBuffers.resize(gWalkDepth + 1);
    // An outermost walk takes buffer 0, a walk started from inside it buffer 1. The destructor
    // only lowers the depth, so WalkLists must end in the reverse order of their creation, as
    // local variables do.
    depth_ = gWalkDepth++;
    gWalkBuffers[depth_].clear();
}
EngineCore::WalkList::~WalkList() { --gWalkDepth; }
std::vector<SceneObject*>& EngineCore::WalkList::list() { return gWalkBuffers[depth_]; }

void SceneObject::visit(const std::function<bool(const SceneObject&)>& fn) const {
    // Parents come before their children. Returning false skips only the subtree below this
    // object; its siblings are still visited.
    if (!fn(*this)) return;
    if (transform_.children_.empty()) return;
    EngineCore::WalkList kids;
    kids.list().assign(transform_.children_.begin(), transform_.children_.end());
    for (size_t i = 0; i < kids.list().size(); ++i) kids.list()[i]->visit(fn);
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActive();
}

// An object is active only if its own flag is set and its parent is active. The new state is
// stored before the components are told, so their callbacks read the right value. A child switched
// off by its own flag stays off when its parent turns on, and nothing is fired for it.
void SceneObject::refreshActive() {
    bool parentActive = transform_.parent_ ? transform_.parent_->activeInHierarchy_ : true;
    bool now = activeSelf_ && parentActive;
    bool changed = now != activeInHierarchy_;
    activeInHierarchy_ = now;
    if (changed) EngineCore::ownerActiveChanged(this);
    if (transform_.children_.empty()) return;
    EngineCore::WalkList kids;  // a copy: the calls may re-parent
    kids.list().assign(transform_.children_.begin(), transform_.children_.end());
    for (size_t i = 0; i < kids.list().size(); ++i) kids.list()[i]->refreshActive();
}

void EngineCore::attachComponent(SceneObject* o, std::unique_ptr<Component> c) { o->attach(std::move(c)); }

void SceneObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // Owner, type id and list entry are set before any callback, since awake() may already use the
    // owner or look up components.
    raw->owner_ = this;
    raw->typeId_ = typeIdOf(*raw);
    components_.push_back(std::move(c));
    if (raw->isBehaviour()) EngineCore::onBehaviourAttached(static_cast<Behaviour*>(raw));
    // During a build only a Ref is queued; if the component is gone by the flush, the Ref gives
    // null and awaken() skips it.
    if (EngineCore::constructionDepth > 0) EngineCore::pendingAwake.push_back(Ref<Component>(raw));
    else EngineCore::awaken(raw);
}

// ---------------------------------------------------------------------------------------------
// Behaviour lifecycle
// ---------------------------------------------------------------------------------------------
int EngineCore::constructionDepth = 0;
std::vector<Ref<Component>> EngineCore::pendingAwake;

Behaviour::~Behaviour() = default;

void Behaviour::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    // Before awake() has run this has no effect beyond the stored flag, which awaken() takes into
    // account later.
    EngineCore::refreshBehaviour(this);
}

// Awakening happens once the component sits in an active hierarchy; until then it waits.
void EngineCore::awaken(Component* c) {
    if (!c || c->isDestroying()) return;
    if (!c->isBehaviour()) {
        // Plain components have no awake step; they are told at once, so they can read their
        // owner's current state.
        c->onOwnerActiveChanged();
        return;
    }
    auto* b = static_cast<Behaviour*>(c);
    if (!b->awakened_ && b->gameObject()->activeInHierarchy()) {
        // Set before the call, so awake() runs at most once even if it throws or toggles its own
        // object's activity.
        b->awakened_ = true;
        try {
            b->awake();
        } catch (const std::exception& e) {
            Log::error("awake of '" + b->name() + "' failed: " + e.what());
        }
    }
    // Also reached when awake() has thrown: the error is logged and the behaviour is still
    // enabled.
    refreshBehaviour(b);
}

void EngineCore::refreshBehaviour(Behaviour* b) {
    if (!b->awakened_ || b->isDestroying()) return;
    bool now = b->enabled_ && b->gameObject()->activeInHierarchy();
    // Only real changes fire a callback. If enabled_ is cleared while the object is already
    // inactive, both sides are false and onDisable() does not run again.
    if (now == b->activeAndEnabled_) return;
    // Stored before the callback, so a setEnabled(false) inside onEnable() is seen as a change and
    // fires onDisable().
    b->activeAndEnabled_ = now;
    try {
        if (now) {
            b->onEnable();
            // startQueued_ keeps a behaviour that is switched off and on again before its start
            // from entering the queue twice.
            if (!b->started_ && !b->startQueued_) {
                b->startQueued_ = true;
                pendingStarts.push_back(Ref<Behaviour>(b));
            }
        } else {
            b->onDisable();
        }
    } catch (const std::exception& e) {
        Log::error(std::string(now ? "onEnable" : "onDisable") + " of '" + b->name() + "' failed: " + e.what());
    }
}

void EngineCore::ownerActiveChanged(SceneObject* o) {
    // By index, up to the components there were: a call may add components (they are
    // awakened as they are attached) and the list may move, but nothing is removed mid-frame.
    const size_t n = o->components_.size();
    for (size_t i = 0; i < n && i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        if (c->isBehaviour()) {
            auto* b = static_cast<Behaviour*>(c);
            // A behaviour attached to an inactive object gets its awake() here, when the object
            // first becomes active.
            if (!b->awakened_) awaken(b);
            else refreshBehaviour(b);
            // Routines stop when the object goes inactive; clearing only the behaviour's enabled_
            // flag does not come through here and leaves them running.
            if (!o->activeInHierarchy()) stopRoutinesOf(b);
        } else {
            c->onOwnerActiveChanged();
        }
    }
}

void EngineCore::flushPendingAwake() {
    // Awake every pending component first, in creation order, then the enables follow in
    // awaken(); a builder's objects see each other's fields set before any awake() runs.
    while (!pendingAwake.empty()) {
        // Moved out first, because an awake() may build more objects, which fills and flushes
        // pendingAwake while this batch is being walked.
        auto batch = std::move(pendingAwake);
        pendingAwake.clear();
        for (auto& r : batch) awaken(r.get());
    }
}

void buildDeferred(const std::function<void()>& fn) {
    // A count rather than a flag, so builds can nest: an inner build leaves its components queued
    // and the outermost one awakens them all.
    ++EngineCore::constructionDepth;
    try {
        fn();
    } catch (const std::exception& e) {
        // Caught here so that the count below is still lowered; components attached before the
        // failure are awakened as usual.
        Log::error(std::string("building failed: ") + e.what());
    }
    if (--EngineCore::constructionDepth == 0) EngineCore::flushPendingAwake();
}

// ---------------------------------------------------------------------------------------------
// Templates
// ---------------------------------------------------------------------------------------------
SceneObject* instantiate(const Template& t, Vec3 position, Quat rotation, SceneObject* parent) {
    if (!t.build) {
        Log::error("instantiate: the template '" + t.name + "' has no builder");
        return nullptr;
    }
    SceneObject* root = nullptr;
    // The pose is set before the builder runs, so it can already read the final world position. No
    // awake() runs until the build ends, and if this call sits inside another build, the returned
    // object is not awakened yet.
    buildDeferred([&] {
        root = SceneObject::create(t.name, parent);
        root->transform().setPosition(position);
        root->transform().setRotation(rotation);
        t.build(*root);
    });
    return root;
}

static SceneObject* copyTree(const SceneObject& src, SceneObject* parent) {
    SceneObject* o = SceneObject::create(src.name(), parent);
    o->setTag(src.tag());
    o->setLayer(src.layer());
    o->transform().setLocalPosition(src.transform().localPosition());
    o->transform().setLocalRotation(src.transform().localRotation());
    o->transform().setLocalScale(src.transform().localScale());
    for (auto& c : src.components()) {
        // A component already marked for destruction is on its way out, so the copy does not get
        // one.
        if (c->isDestroying()) continue;
        auto copy = c->clone();
        if (!copy) {
            Log::warning("instantiate: a component of '" + src.name() + "' cannot be copied and was left out");
            continue;
        }
        EngineCore::attachComponent(o, std::move(copy));
    }
    // Children are copied depth first, each under its new parent, so their local poses keep the
    // shape of the tree.
    for (int i = 0; i < src.transform().childCount(); ++i) copyTree(*src.transform().child(i)->gameObject(), o);
    // Done last, so that one call switches off the whole finished copy. The build is still open,
    // so its behaviours have not been awakened and wait until the copy is activated.
    if (!src.activeSelf()) o->setActive(false);
    return o;
}

SceneObject* instantiate(const SceneObject& prototype, Vec3 position, Quat rotation, SceneObject* parent) {
    SceneObject* root = nullptr;
    buildDeferred([&] {
        root = copyTree(prototype, parent);
        // Replaces the local pose copied from the prototype's root with the requested world pose;
        // the copied local scale stays.
        root->transform().setPosition(position);
        root->transform().setRotation(rotation);
    });
    return root;
}

SceneObject* instantiate(const SceneObject& prototype, SceneObject* parent) {
    // Passes the prototype's world pose, so the copy appears in the same place whatever parent it
    // gets.
    return instantiate(prototype, prototype.transform().position(), prototype.transform().rotation(), parent);
}

// ---------------------------------------------------------------------------------------------
// Finding
// ---------------------------------------------------------------------------------------------
SceneObject* findObject(std::string_view name) {
    SceneObject* found = nullptr;
    detail::forEachRoot([&](SceneObject& r) {
        if (found) return;
        r.visit([&](const SceneObject& o) {
            // Inactive objects hide everything below them. The test on found is needed because
            // returning false does not stop the visits to siblings.
            if (found || !o.activeInHierarchy()) return false;
            // An object being destroyed is passed over, but its children are still searched.
            if (o.name() == name && !o.isDestroying()) found = const_cast<SceneObject*>(&o);
            return !found;
        });
    });
    return found;
}

std::vector<SceneObject*> findAllWithTag(std::string_view tag) {
    std::vector<SceneObject*> out;
    detail::forEachRoot([&](SceneObject& r) {
        r.visit([&](const SceneObject& o) {
            if (!o.activeInHierarchy()) return false;
            if (o.tag() == tag && !o.isDestroying()) out.push_back(const_cast<SceneObject*>(&o));
            return true;
        });
    });
    return out;
}

SceneObject* findWithTag(std::string_view tag) {
    // Gathers all matches and returns the first in walk order, so it costs a full search even when
    // the match comes early.
    auto all = findAllWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

}  // namespace eng
