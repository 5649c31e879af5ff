// Engine.cpp - the frame loop and everything it drives: time, behaviour calls, routines,
// delayed calls, destruction and scene loads.
//
// Section map
//   1. Time              virtual clock (headless) or real clock (window)
//   2. Behaviour list    ordered by execution order, then creation
//   3. Routines          the coroutine scheduler (platform/Routine.h)
//   4. Delayed calls     invoke() by name
//   5. Destruction       deferred to the end of the frame
//   6. Scenes            build list, loads, unloads, kept objects
//   7. The frame         the one function that orders a frame
//   8. Engine API        init, step, shutdown, subsystems
#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "engine/core/EngineCore.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Time.h"

namespace eng {

namespace {
EngineConfig gConfig;
bool gInitialised = false;
uint64_t gSession = 0;
std::atomic<std::thread::id> gFrameThread{};
std::vector<std::shared_ptr<Subsystem>> gSubsystems;
uint64_t gSubsystemsVersion = 1;  // moves on with every change of gSubsystems
std::chrono::steady_clock::time_point gLastRealFrame;
std::mutex gPostMutex;
std::vector<std::function<void()>> gPosts;
std::atomic<bool> gHasPosts{false};

// Runs a lifecycle call, turning an exception into a log line: no exception crosses the loop.
template <class F>
void guarded(Behaviour* b, const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::error(std::string(what) + " of '" + b->name() + "' failed: " + e.what());
    } catch (...) {
        Log::error(std::string(what) + " of '" + b->name() + "' failed");
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. Time
// ---------------------------------------------------------------------------------------------
constexpr float kFixedStep = 0.02f;
constexpr double kMaxFrameSeconds = 0.25;  // a stalled frame does not run a burst of steps

EngineCore::TimeState& EngineCore::time() {
    static TimeState t;
    return t;
}

float Time::deltaTime() { auto& t = EngineCore::time(); return t.inFixed ? kFixedStep : t.deltaTime; }
float Time::unscaledDeltaTime() { return EngineCore::time().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return kFixedStep; }
float Time::timeScale() { return EngineCore::time().timeScale; }
void Time::setTimeScale(float s) { EngineCore::time().timeScale = s < 0 ? 0 : s; }
double Time::time() { auto& t = EngineCore::time(); return t.inFixed ? t.fixedTime : t.time; }
double Time::unscaledTime() { return EngineCore::time().unscaledTime; }
uint64_t Time::frameCount() { return EngineCore::time().frameCount; }
bool Time::inFixedStep() { return EngineCore::time().inFixed; }

double detail::gameTime() { return EngineCore::time().time; }
double detail::realTime() { return EngineCore::time().unscaledTime; }
void detail::beginWait(RoutineWait& w, WaitKind kind) {
    w = RoutineWait{};
    w.kind = kind;
    w.frame = EngineCore::time().frameCount;
    w.phase = EngineCore::time().phase;
}

static void advanceClock() {
    auto& t = EngineCore::time();
    double udt;
    if (gConfig.headless || gConfig.virtualClock) {
        udt = gConfig.headlessFrameSeconds;
    } else {
        auto now = std::chrono::steady_clock::now();
        udt = t.frameCount == 0 ? 1.0 / 60.0 : std::chrono::duration<double>(now - gLastRealFrame).count();
        gLastRealFrame = now;
    }
    udt = std::min(udt, kMaxFrameSeconds);
    t.frameCount++;
    t.unscaledDeltaTime = float(udt);
    t.unscaledTime += udt;
    t.deltaTime = float(udt * t.timeScale);
    t.time += udt * t.timeScale;
}

// ---------------------------------------------------------------------------------------------
// 2. Behaviour lists
// ---------------------------------------------------------------------------------------------
// One list per per-frame call (fixed, frame, late) holding only the behaviours whose type
// overrides that call, so a scene full of behaviours that need no per-frame call costs nothing
// per frame. Each list keeps a bucket per execution order, lowest first; within a bucket,
// behaviours keep the order in which they joined (creation order). A removed behaviour leaves a
// hole that is closed when the next frame begins, so tearing down N behaviours is linear in N.
std::vector<Ref<Behaviour>> EngineCore::pendingStarts;

namespace {
enum CallKind { kFixedCall = 0, kUpdateCall = 1, kLateCall = 2 };
constexpr uint8_t kCallBits[3] = {kCallsFixedUpdate, kCallsUpdate, kCallsLateUpdate};

struct CallBucket {
    int order = 0;
    std::vector<Behaviour*> items;  // nullptr: removed, closed at the next frame
    size_t holes = 0;
};
std::vector<CallBucket> gCallLists[3];
std::vector<Behaviour*> gJoining;  // attached since the last frame began; nullptr: removed

CallBucket& bucketOf(std::vector<CallBucket>& list, int order) {
    auto it = std::lower_bound(list.begin(), list.end(), order, [](const CallBucket& b, int o) { return b.order < o; });
    if (it == list.end() || it->order != order) {
        it = list.insert(it, CallBucket{});
        it->order = order;
    }
    return *it;
}
}  // namespace

void EngineCore::onBehaviourAttached(Behaviour* b) {
    b->joinSlot_ = uint32_t(gJoining.size());
    gJoining.push_back(b);
}

// Takes a behaviour out of every list it is in; its slots become holes.
void EngineCore::leaveCallLists(Behaviour* b) {
    if (b->joinSlot_ != UINT32_MAX) {
        gJoining[b->joinSlot_] = nullptr;
        b->joinSlot_ = UINT32_MAX;
    }
    for (int k = 0; k < 3; ++k) {
        uint32_t& slot = b->callSlot_[k];
        if (slot == UINT32_MAX) continue;
        CallBucket& bucket = bucketOf(gCallLists[k], b->order_);
        bucket.items[slot] = nullptr;
        ++bucket.holes;
        slot = UINT32_MAX;
    }
}

void EngineCore::joinCallLists() {
    for (int k = 0; k < 3; ++k) {
        for (CallBucket& bucket : gCallLists[k]) {
            if (bucket.holes == 0) continue;
            size_t w = 0;
            for (Behaviour* b : bucket.items) {
                if (!b) continue;
                b->callSlot_[k] = uint32_t(w);
                bucket.items[w++] = b;
            }
            bucket.items.resize(w);
            bucket.holes = 0;
        }
    }
    if (gJoining.empty()) return;
    for (Behaviour* b : gJoining) {
        if (!b) continue;
        b->joinSlot_ = UINT32_MAX;
        if (b->isDestroying()) continue;
        b->order_ = b->executionOrder();
        for (int k = 0; k < 3; ++k) {
            if (!(b->calls_ & kCallBits[k])) continue;
            CallBucket& bucket = bucketOf(gCallLists[k], b->order_);
            b->callSlot_[k] = uint32_t(bucket.items.size());
            bucket.items.push_back(b);
        }
    }
    gJoining.clear();
}

void EngineCore::clearCallLists() {
    for (auto& list : gCallLists) list.clear();
    gJoining.clear();
}

static void runStarts() {
    static std::vector<Ref<Behaviour>> batch;
    // by execution order, in the order they were queued within one order (the sort key says
    // both, so that the sort needs no buffer of its own)
    static std::vector<std::pair<int64_t, Behaviour*>> ready;
    if (EngineCore::pendingStarts.empty()) return;
    batch.swap(EngineCore::pendingStarts);  // starts may queue more, for the next frame
    ready.clear();
    for (auto& r : batch)
        if (Behaviour* b = r.get()) ready.push_back({int64_t(b->executionOrder()) * (int64_t(1) << 32) + int64_t(ready.size()), b});
    batch.clear();
    std::sort(ready.begin(), ready.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, b] : ready) EngineCore::startOne(b);
}

void EngineCore::startOne(Behaviour* b) {
    b->startQueued_ = false;
    if (b->started_ || b->isDestroying()) return;
    if (!b->activeAndEnabled_) return;  // queued again when it is enabled
    b->started_ = true;
    guarded(b, "start", [&] { b->start(); });
}

// Calls `call` on every live behaviour of one list. No behaviour joins or leaves a list while
// the calls run (joining waits for the next frame, removal for the frame's end), so indices
// stay valid; holes are skipped.
template <class F>
static void forEachLive(CallKind kind, F&& call) {
    for (CallBucket& bucket : gCallLists[kind]) {
        auto& items = bucket.items;
        for (size_t i = 0; i < items.size(); ++i) {
            Behaviour* b = items[i];
            if (b && EngineCore::isLive(b)) call(b);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// 3. Routines
// ---------------------------------------------------------------------------------------------
static std::vector<EngineCore::RoutineEntry> gRoutines;
static uint64_t gNextRoutineId = 1;

static void destroyEntry(EngineCore::RoutineEntry& e) {
    while (!e.stack.empty()) {
        e.stack.back().destroy();
        e.stack.pop_back();
    }
}

static size_t findRoutine(uint64_t id) {
    for (size_t i = 0; i < gRoutines.size(); ++i) if (gRoutines[i].id == id) return i;
    return SIZE_MAX;
}

// A routine runs while it is alive and, when it has an owner, the owner still exists and has
// not stopped its routines since this one started (stopping all routines of a behaviour bumps
// its count, which is O(1) however many routines exist).
static bool entryLive(const EngineCore::RoutineEntry& e) {
    if (!e.alive) return false;
    if (e.owner.generation == 0) return true;
    auto* owner = static_cast<const Behaviour*>(detail::resolveHandle(e.owner));
    return owner && EngineCore::routineEpochOf(owner) == e.epoch;
}

// Resumes the routine at `idx` until it waits on something that is not a child.
static void driveRoutine(size_t idx, bool resumeTop) {
    while (true) {
        if (!entryLive(gRoutines[idx]) || gRoutines[idx].stack.empty()) return;
        Routine::Handle h = gRoutines[idx].stack.back();
        if (resumeTop) {
            h.promise().wait.kind = WaitKind::None;
            h.resume();  // may start or stop routines: index again below
        }
        resumeTop = true;
        auto& e = gRoutines[idx];
        if (!entryLive(e)) return;
        if (h.promise().error) {
            try {
                std::rethrow_exception(h.promise().error);
            } catch (const std::exception& ex) {
                Log::error(std::string("routine failed: ") + ex.what());
            } catch (...) {
                Log::error("routine failed");
            }
            e.alive = false;
            return;
        }
        if (h.done()) {
            e.stack.pop_back();
            h.destroy();
            if (e.stack.empty()) {
                e.alive = false;
                return;
            }
            continue;  // the parent resumes in the same step
        }
        auto& w = h.promise().wait;
        if (w.kind == WaitKind::Child) {
            auto child = Routine::Handle::from_address(w.child.address());
            w.child = {};
            e.stack.push_back(child);
            continue;  // the child runs at once
        }
        return;
    }
}

RoutineHandle EngineCore::startRoutine(Routine r, Behaviour* owner) {
    if (!r.valid()) return {};
    if (owner && !owner->gameObject()->activeInHierarchy()) {
        Log::warning("startRoutine: '" + owner->name() + "' is inactive; the routine was not started");
        return {};
    }
    RoutineEntry e;
    e.id = gNextRoutineId++;
    e.owner = owner ? owner->handleId() : HandleId{};
    e.epoch = owner ? owner->routineEpoch_ : 0;
    e.stack.push_back(r.release());
    gRoutines.push_back(std::move(e));
    uint64_t id = gRoutines.back().id;
    driveRoutine(gRoutines.size() - 1, true);
    return {id};
}

void EngineCore::stopRoutine(uint64_t id) {
    size_t i = findRoutine(id);
    if (i != SIZE_MAX) gRoutines[i].alive = false;
}

void EngineCore::stopRoutinesOf(const Behaviour* b) { ++const_cast<Behaviour*>(b)->routineEpoch_; }
uint32_t EngineCore::routineEpochOf(const Behaviour* b) { return b->routineEpoch_; }

bool EngineCore::routineRunning(uint64_t id) {
    size_t i = findRoutine(id);
    return i != SIZE_MAX && entryLive(gRoutines[i]);
}

size_t EngineCore::routineCount() {
    size_t n = 0;
    for (auto& e : gRoutines) n += entryLive(e) ? 1 : 0;
    return n;
}

static bool waitIsOver(const RoutineWait& w, bool endOfFrame) {
    auto& t = EngineCore::time();
    if (w.phase >= t.phase) return false;  // never in the step that began the wait
    switch (w.kind) {
        case WaitKind::NextFrame: return !endOfFrame && t.frameCount > w.frame;
        case WaitKind::GameSeconds: return !endOfFrame && t.time + 1e-9 >= w.until;
        case WaitKind::RealSeconds: return !endOfFrame && t.unscaledTime + 1e-9 >= w.until;
        case WaitKind::EndOfFrame: return endOfFrame;
        case WaitKind::Until: {
            if (endOfFrame) return false;
            bool c = w.condition ? w.condition() : true;
            return c != w.invert;
        }
        case WaitKind::Async: return !endOfFrame && (!w.op || w.op->isDone);
        default: return false;
    }
}

void EngineCore::runRoutines(bool endOfFrame) {
    time().phase++;
    for (size_t i = 0; i < gRoutines.size(); ++i) {
        auto& e = gRoutines[i];
        if (!e.alive || e.stack.empty()) continue;
        if (!entryLive(e)) {
            e.alive = false;
            continue;
        }
        if (e.owner.generation != 0) {
            auto* owner = static_cast<Behaviour*>(detail::resolveHandle(e.owner));
            if (owner->isDestroying() || owner->gameObject()->isDestroying() || !owner->gameObject()->activeInHierarchy()) {
                e.alive = false;
                continue;
            }
        }
        bool over;
        try {
            over = waitIsOver(e.stack.back().promise().wait, endOfFrame);
        } catch (const std::exception& ex) {
            Log::error(std::string("routine wait condition failed: ") + ex.what());
            e.alive = false;
            continue;
        }
        if (over) driveRoutine(i, true);
    }
    // sweep finished and stopped routines
    auto it = std::remove_if(gRoutines.begin(), gRoutines.end(), [](RoutineEntry& e) {
        if (entryLive(e) && !e.stack.empty()) return false;
        destroyEntry(e);
        return true;
    });
    gRoutines.erase(it, gRoutines.end());
}

RoutineHandle Routines::start(Routine r) { return EngineCore::startRoutine(std::move(r), nullptr); }
void Routines::stop(RoutineHandle h) { EngineCore::stopRoutine(h.id); }
bool Routines::isRunning(RoutineHandle h) { return EngineCore::routineRunning(h.id); }
size_t Routines::runningCount() { return EngineCore::routineCount(); }

RoutineHandle Behaviour::startRoutine(Routine r) { return EngineCore::startRoutine(std::move(r), this); }
void Behaviour::stopRoutine(RoutineHandle h) { EngineCore::stopRoutine(h.id); }
void Behaviour::stopAllRoutines() { EngineCore::stopRoutinesOf(this); }

// ---------------------------------------------------------------------------------------------
// 4. Delayed calls
// ---------------------------------------------------------------------------------------------
std::vector<EngineCore::Invoke>& EngineCore::invokes() {
    static std::vector<Invoke> v;
    return v;
}

void Behaviour::registerOperation(const std::string& name, std::function<void()> fn) { operations_[name] = std::move(fn); }

void Behaviour::callOperation(const std::string& name) {
    auto it = operations_.find(name);
    if (it == operations_.end() || !it->second) {
        Log::warning("'" + this->name() + "' has no operation named '" + name + "'");
        return;
    }
    auto fn = it->second;  // the operation may re-register itself
    guarded(this, name.c_str(), fn);
}

void Behaviour::invoke(const std::string& name, float delay) { invokeRepeating(name, delay, 0.0f); }

void Behaviour::invokeRepeating(const std::string& name, float delay, float repeat) {
    EngineCore::invokes().push_back(
        {handleId(), name, Time::time() + std::max(0.0f, delay), std::max(0.0f, repeat), true, invokeEpoch_});
}

// A delayed call is pending while it is alive and its behaviour exists and has not cancelled all
// of its calls since it was made (cancelling all bumps the behaviour's count: O(1)).
static Behaviour* invokeOwner(const EngineCore::Invoke& i) {
    if (!i.alive) return nullptr;
    auto* b = static_cast<Behaviour*>(detail::resolveHandle(i.owner));
    return b && EngineCore::invokeEpochOf(b) == i.epoch ? b : nullptr;
}
uint32_t EngineCore::invokeEpochOf(const Behaviour* b) { return b->invokeEpoch_; }

void Behaviour::cancelInvoke(const std::string& name) {
    for (auto& i : EngineCore::invokes()) if (i.owner == handleId() && i.name == name) i.alive = false;
}

void Behaviour::cancelInvoke() { ++invokeEpoch_; }

bool Behaviour::isInvoking(const std::string& name) const {
    for (auto& i : EngineCore::invokes()) if (i.owner == handleId() && i.name == name && invokeOwner(i)) return true;
    return false;
}

void EngineCore::runInvokes() {
    auto& list = invokes();
    if (list.empty()) return;
    double now = time().time;
    for (size_t k = 0; k < list.size(); ++k) {
        if (!list[k].alive || list[k].due > now + 1e-9) continue;
        auto* b = invokeOwner(list[k]);
        if (!b) { list[k].alive = false; continue; }
        std::string name = list[k].name;
        if (list[k].repeat > 0) list[k].due += list[k].repeat;
        else list[k].alive = false;
        b->callOperation(name);  // may add invokes: index again
    }
    list.erase(std::remove_if(list.begin(), list.end(), [](const Invoke& i) { return !invokeOwner(i); }), list.end());
}

// ---------------------------------------------------------------------------------------------
// 5. Destruction
// ---------------------------------------------------------------------------------------------
// Destruction is asked for by handle and carried out at the end of the frame. A delayed request
// waits in its own list until it comes due.
struct PendingDestroy { HandleId id; bool sceneObject; };
struct DelayedDestroy { PendingDestroy what; double due; };
static std::vector<PendingDestroy> gPendingDestroy;
static std::vector<PendingDestroy> gDestroyBatch;  // the requests being carried out (swapped with the pending ones)
static std::vector<DelayedDestroy> gDelayedDestroy;

uint64_t EngineCore::destroyRequests = 0;

static void requestDestroyOf(Object* o, bool sceneObject, float delay) {
    if (!o) return;
    if (delay > 0) {
        gDelayedDestroy.push_back({{o->handleId(), sceneObject}, Time::time() + delay});
        return;
    }
    ++EngineCore::destroyRequests;
    EngineCore::markDestroying(o);
    gPendingDestroy.push_back({o->handleId(), sceneObject});
}

void EngineCore::markDestroying(Object* o) { o->destroying_ = true; }

void destroy(SceneObject* obj, float delay) { requestDestroyOf(obj, true, delay); }
void destroy(Component* c, float delay) { requestDestroyOf(c, false, delay); }

// Teardown. Objects are retired one tree at a time, in the order their destruction was asked
// for: every behaviour gets onDisable and onDestroy, every other component
// onComponentDestroyed, and then the tree's handles read null. Unlinking the retired trees from
// their parents and scenes and freeing them waits for the end of the batch (a frame's
// destructions, a scene unload, shutdown), so that each child list and root list is compacted
// once per batch instead of once per object: tearing down N objects takes time linear in N.
// Until then a retired object is still in its parent's child list, marked as being destroyed;
// finding, drawing, physics and the interface skip such objects.
namespace {
std::vector<SceneObject*> gRetired;       // every object retired in this batch, trees parents first
// The trees' roots, to unlink, with where each was when it was retired (read then, while the
// object is in the cache, rather than again at the end of the batch).
struct RetiredRoot { SceneObject* root; SceneObject* parent; Scene* scene; };
std::vector<RetiredRoot> gRetiredRoots;
int gTeardownDepth = 0;

void collectSubtree(SceneObject* o, std::vector<SceneObject*>& out) {
    size_t at = out.size();
    out.push_back(o);
    while (at < out.size()) {  // breadth first, without recursion
        SceneObject* x = out[at++];
        const Transform& t = x->transform();
        for (int i = 0; i < t.childCount(); ++i) out.push_back(t.child(i)->gameObject());
    }
}

void retireComponent(Component* c) {
    if (c->isBehaviour()) {
        EngineCore::retireBehaviour(static_cast<Behaviour*>(c));
    } else {
        try { c->onComponentDestroyed(); } catch (const std::exception& e) { Log::error(std::string("component destruction failed: ") + e.what()); }
    }
}
}  // namespace

void EngineCore::retireBehaviour(Behaviour* b) {
    leaveCallLists(b);
    if (b->activeAndEnabled_) {
        b->activeAndEnabled_ = false;
        guarded(b, "onDisable", [&] { b->onDisable(); });
    }
    stopRoutinesOf(b);
    b->cancelInvoke();
    if (b->awakened_) guarded(b, "onDestroy", [&] { b->onDestroy(); });
    b->awakened_ = false;
}

void EngineCore::beginTeardown() { ++gTeardownDepth; }

void EngineCore::reserveTeardown(size_t objects) {
    gPendingDestroy.reserve(objects);
    gDestroyBatch.reserve(objects);
    gRetired.reserve(objects);
    gRetiredRoots.reserve(objects);
}

void EngineCore::retireTree(SceneObject* root) {
    if (root->retired_) return;
    const size_t first = gRetired.size();
    collectSubtree(root, gRetired);
    const size_t last = gRetired.size();
    for (size_t i = first; i < last; ++i) {
        SceneObject* o = gRetired[i];
        o->destroying_ = true;
        o->retired_ = true;
        for (auto& c : o->components_) c->destroying_ = true;
    }
    for (size_t i = first; i < last; ++i) {
        SceneObject* o = gRetired[i];
        // by index, up to the components there were: a call may add components to the object
        const size_t n = o->components_.size();
        for (size_t k = 0; k < n && k < o->components_.size(); ++k) retireComponent(o->components_[k].get());
    }
    for (size_t i = first; i < last; ++i) {
        SceneObject* o = gRetired[i];
        for (auto& c : o->components_) unregisterObject(c.get());
        unregisterObject(o);
    }
    gRetiredRoots.push_back({root, root->transform_.parent_, root->scene_});
}

bool EngineCore::retiredMoved = false;

static bool sceneExists(const Scene* s);

void EngineCore::endTeardown() {
    if (--gTeardownDepth > 0) return;
    // Unlink: compact each child list and root list that lost objects, once.
    static std::vector<SceneObject*> parents;
    static std::vector<std::pair<Scene*, size_t>> scenes;  // with the count of its retired roots
    parents.clear();
    scenes.clear();
    auto note = [](SceneObject* parent, Scene* scene) {
        if (parent) {
            if (!parent->retired_) parents.push_back(parent);
        } else if (scene) {
            auto it = std::find_if(scenes.begin(), scenes.end(), [scene](const auto& x) { return x.first == scene; });
            if (it == scenes.end()) scenes.push_back({scene, 1});
            else ++it->second;
        }
    };
    // A call during the batch that moved a retired object (to another parent or scene, a child
    // of a retired tree included) makes the places recorded at retirement stale: then where
    // every retired object is now is read again.
    const bool moved = retiredMoved;
    if (moved) {
        for (SceneObject* o : gRetired) note(o->transform_.parent_, o->scene_);
    } else {
        for (const RetiredRoot& r : gRetiredRoots) note(r.parent, r.scene);
    }
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    auto retired = [](const SceneObject* o) { return o->retired_; };
    for (SceneObject* p : parents) std::erase_if(p->transform_.children_, retired);
    for (auto [sc, count] : scenes) {
        if (!sceneExists(sc)) continue;
        // every root retired (a scene unloading, everything destroyed): nothing to look at
        if (!moved && count == sc->roots_.size()) sc->roots_.clear();
        else std::erase_if(sc->roots_, retired);
    }
    // Free, children before their parents.
    for (auto it = gRetired.rbegin(); it != gRetired.rend(); ++it) {
        SceneObject* o = *it;
        o->transform_.children_.clear();
        o->components_.clear();
        delete o;
    }
    gRetired.clear();
    gRetiredRoots.clear();
    retiredMoved = false;
}

void EngineCore::destroyNow(SceneObject* root) {
    beginTeardown();
    retireTree(root);
    endTeardown();
}

void EngineCore::destroyComponentNow(Component* c) {
    c->destroying_ = true;
    retireComponent(c);
    unregisterObject(c);
    auto& comps = c->owner_->components_;
    comps.erase(std::remove_if(comps.begin(), comps.end(), [c](auto& p) { return p.get() == c; }), comps.end());
}

void EngineCore::processDestroys() {
    if (!gDelayedDestroy.empty()) {
        double now = time().time;
        for (auto& d : gDelayedDestroy) {
            if (d.due <= now + 1e-9) {
                if (Object* o = detail::resolveHandle(d.what.id)) requestDestroyOf(o, d.what.sceneObject, 0);
                d.due = -1;
            }
        }
        std::erase_if(gDelayedDestroy, [](auto& d) { return d.due < 0; });
    }
    if (gPendingDestroy.empty()) return;
    // onDestroy calls may destroy more: repeat until nothing is pending; free all at the end
    auto& batch = gDestroyBatch;
    beginTeardown();
    while (!gPendingDestroy.empty()) {
        batch.swap(gPendingDestroy);
        for (const PendingDestroy& d : batch) {
            Object* o = detail::resolveHandle(d.id);
            if (!o) continue;
            if (d.sceneObject) retireTree(static_cast<SceneObject*>(o));
            else destroyComponentNow(static_cast<Component*>(o));
        }
        batch.clear();
    }
    endTeardown();
}

// ---------------------------------------------------------------------------------------------
// 6. Scenes
// ---------------------------------------------------------------------------------------------
Scene* EngineCore::buildingScene = nullptr;
namespace {
struct BuildEntry { std::string name; SceneBuilder builder; };
std::vector<BuildEntry>& buildEntries() { static std::vector<BuildEntry> v; return v; }
std::vector<std::unique_ptr<Scene>> gScenes;
std::unique_ptr<Scene> gKept;
Scene* gActive = nullptr;
uint32_t gNextSceneHandle = 1;
std::map<int, std::function<void(Scene&, LoadSceneMode)>> gSceneLoaded;
int gNextSceneLoadedId = 1;
// A load asked for and not finished: it waits two frames (so progress can be watched), then its
// builder runs, then the steps the builder queued (SceneManager::addBuildStep), one per frame
// for an asynchronous load, all at once for a synchronous one.
using BuildSteps = std::deque<std::function<void()>>;
struct LoadState {
    int index = -1;
    LoadSceneMode mode = LoadSceneMode::Single;
    AsyncOp op;               // null: a synchronous load asked for during a frame
    int stage = 0;            // 0, 1: waiting; 2: the builder runs next; 3: building in steps
    uint32_t scene = 0;       // the scene being built (its handle), from stage 3
    BuildSteps steps;         // the steps still to run
    int stepsDone = 0;
    bool cancelled = false;   // an unload of the scene came first
};
// One entry of the end-of-frame work: a load, or (unload not empty) the unload of that scene.
struct PendingLoad {
    std::shared_ptr<LoadState> load;
    std::string unload;
    AsyncOp op;
};
std::vector<PendingLoad> gPendingLoads;
std::vector<std::shared_ptr<LoadState>> gLoads;  // every load not finished, in the order asked
BuildSteps* gBuildSteps = nullptr;               // where addBuildStep queues: the build under way
}  // namespace

int BuildList::add(const std::string& name, SceneBuilder b) {
    buildEntries().push_back({name, std::move(b)});
    return int(buildEntries().size()) - 1;
}
int BuildList::indexOf(const std::string& name) {
    auto& v = buildEntries();
    for (size_t i = 0; i < v.size(); ++i) if (v[i].name == name) return int(i);
    return -1;
}
std::string BuildList::nameOf(int i) { return i >= 0 && i < count() ? buildEntries()[size_t(i)].name : std::string(); }
int BuildList::count() { return int(buildEntries().size()); }
void BuildList::clear() { buildEntries().clear(); }

static Scene* newScene(const std::string& name, int index) {
    auto s = std::make_unique<Scene>();
    EngineCore::initScene(*s, name, index, gNextSceneHandle++);
    gScenes.push_back(std::move(s));
    return gScenes.back().get();
}

void EngineCore::initScene(Scene& s, const std::string& name, int index, uint32_t handle) {
    s.name_ = name;
    s.buildIndex_ = index;
    s.handle_ = handle;
    s.loaded_ = true;
}

Scene* EngineCore::activeSceneRaw() {
    if (!gActive) {
        if (gScenes.empty()) newScene("Untitled", -1);
        gActive = gScenes.front().get();
    }
    return gActive;
}

Scene& EngineCore::keptScene() {
    if (!gKept) {
        gKept = std::make_unique<Scene>();
        initScene(*gKept, "KeptAcrossLoads", -1, gNextSceneHandle++);
    }
    return *gKept;
}

void EngineCore::addRoot(Scene* s, SceneObject* o) {
    if (!s) s = activeSceneRaw();
    if (o->retired_) retiredMoved = true;
    o->transform_.parent_ = nullptr;
    o->visit([s](const SceneObject& x) { const_cast<SceneObject&>(x).scene_ = s; return true; });
    s->roots_.push_back(o);
}

void EngineCore::removeRoot(SceneObject* o) {
    if (!o->scene_) return;
    auto& r = o->scene_->roots_;
    r.erase(std::remove(r.begin(), r.end(), o), r.end());
}

void keepAcrossLoads(SceneObject* obj) {
    if (!obj) return;
    SceneObject* root = obj->transform().root()->gameObject();
    if (root->scene() == &EngineCore::keptScene()) return;
    EngineCore::removeRoot(root);
    EngineCore::addRoot(&EngineCore::keptScene(), root);
}

void detail::forEachRoot(const std::function<void(SceneObject&)>& fn) {
    EngineCore::WalkList roots;
    auto& list = roots.list();
    for (auto& s : gScenes) list.insert(list.end(), s->rootObjects().begin(), s->rootObjects().end());
    if (gKept) list.insert(list.end(), gKept->rootObjects().begin(), gKept->rootObjects().end());
    for (size_t i = 0; i < roots.list().size(); ++i) fn(*roots.list()[i]);
}

static bool sceneExists(const Scene* s) {
    if (s && s == gKept.get()) return true;
    for (auto& p : gScenes) if (p.get() == s) return true;
    return false;
}

// Every object of the scene in one teardown batch.
static void destroyAllRoots(Scene* s) {
    auto roots = s->rootObjects();  // copy: retiring may move objects between scenes
    EngineCore::beginTeardown();
    for (SceneObject* r : roots) EngineCore::retireTree(r);
    EngineCore::endTeardown();
}

static void unloadNow(Scene* s) {
    destroyAllRoots(s);
    auto it = std::find_if(gScenes.begin(), gScenes.end(), [s](auto& p) { return p.get() == s; });
    if (gActive == s) gActive = nullptr;
    if (it != gScenes.end()) gScenes.erase(it);
    if (!gActive && !gScenes.empty()) gActive = gScenes.front().get();
}

// Runs `fn` as part of building `s`: the objects it creates are roots of `s` and awake after it
// returns; the steps it queues go to `steps`.
static void buildInto(Scene* s, BuildSteps& steps, const std::function<void()>& fn) {
    Scene* prevScene = EngineCore::buildingScene;
    BuildSteps* prevSteps = gBuildSteps;
    EngineCore::buildingScene = s;
    gBuildSteps = &steps;
    buildDeferred([&] {
        try {
            fn();
        } catch (const std::exception& e) {
            Log::error("building scene '" + s->name() + "' failed: " + e.what());
        }
    });
    EngineCore::buildingScene = prevScene;
    gBuildSteps = prevSteps;
}

// Makes the scene and runs its builder; the steps it queued are left in `steps`.
static Scene* beginLoad(int index, LoadSceneMode mode, BuildSteps& steps) {
    const auto& entry = buildEntries()[size_t(index)];
    if (mode == LoadSceneMode::Single) {
        while (!gScenes.empty()) unloadNow(gScenes.back().get());
        gActive = nullptr;
    }
    Scene* s = newScene(entry.name, index);
    if (mode == LoadSceneMode::Single || !gActive) gActive = s;
    buildInto(s, steps, [&] {
        if (entry.builder) entry.builder(*s);
    });
    return s;
}

static void runStep(Scene* s, BuildSteps& steps) {
    std::function<void()> step = std::move(steps.front());
    steps.pop_front();
    buildInto(s, steps, step);
}

static void finishLoad(Scene* s, LoadSceneMode mode) {
    Log::info("scene loaded: " + s->name());
    auto calls = gSceneLoaded;  // a listener may remove itself
    for (auto& [id, fn] : calls) {
        try { fn(*s, mode); } catch (const std::exception& e) { Log::error(std::string("scene-loaded listener failed: ") + e.what()); }
    }
}

static void loadNow(int index, LoadSceneMode mode) {
    BuildSteps steps;
    Scene* s = beginLoad(index, mode, steps);
    while (!steps.empty()) runStep(s, steps);
    finishLoad(s, mode);
}

static void forgetLoad(const std::shared_ptr<LoadState>& l) {
    gLoads.erase(std::remove(gLoads.begin(), gLoads.end(), l), gLoads.end());
}

static Scene* sceneByHandle(uint32_t handle) {
    for (auto& s : gScenes) if (s->handle() == handle) return s.get();
    return nullptr;
}

static bool validIndex(int index, const char* what) {
    if (index >= 0 && index < BuildList::count()) return true;
    Log::error(std::string(what) + ": no scene with build index " + std::to_string(index) + " in the build list");
    return false;
}

bool SceneManager::loadScene(int index, LoadSceneMode mode) {
    if (!validIndex(index, "loadScene")) return false;
    if (EngineCore::inFrame) {
        auto l = std::make_shared<LoadState>();
        l->index = index;
        l->mode = mode;
        l->stage = 2;
        gLoads.push_back(l);
        gPendingLoads.push_back({l, {}, nullptr});
    } else {
        loadNow(index, mode);
    }
    return true;
}
bool SceneManager::loadScene(const std::string& name, LoadSceneMode mode) {
    int i = BuildList::indexOf(name);
    if (i < 0) { Log::error("loadScene: no scene named '" + name + "' in the build list"); return false; }
    return loadScene(i, mode);
}

AsyncOp SceneManager::loadSceneAsync(int index, LoadSceneMode mode) {
    if (!validIndex(index, "loadSceneAsync")) return nullptr;
    auto op = std::make_shared<AsyncOperation>();
    auto l = std::make_shared<LoadState>();
    l->index = index;
    l->mode = mode;
    l->op = op;
    gLoads.push_back(l);
    gPendingLoads.push_back({l, {}, nullptr});
    return op;
}
AsyncOp SceneManager::loadSceneAsync(const std::string& name, LoadSceneMode mode) {
    int i = BuildList::indexOf(name);
    if (i < 0) { Log::error("loadSceneAsync: no scene named '" + name + "' in the build list"); return nullptr; }
    return loadSceneAsync(i, mode);
}

// An unload stops every load of the scene that has not finished (its remaining steps never run,
// its operation ends as failed), then the scene goes at the end of the frame with what it has.
AsyncOp SceneManager::unloadSceneAsync(const std::string& name) {
    bool stopped = false;
    int index = BuildList::indexOf(name);
    for (auto& l : gLoads) {
        if (l->cancelled || index < 0 || l->index != index) continue;
        l->cancelled = stopped = true;
        if (l->op) {
            l->op->failed = true;
            l->op->error = "the load of '" + name + "' was stopped by an unload";
            l->op->complete();
        }
    }
    auto op = std::make_shared<AsyncOperation>();
    if (!sceneByName(name)) {
        if (!stopped) { Log::warning("unloadSceneAsync: scene '" + name + "' is not loaded"); return nullptr; }
        op->complete();  // stopped before it built anything: nothing is left to unload
        return op;
    }
    gPendingLoads.push_back({nullptr, name, op});
    return op;
}

bool SceneManager::isLoading(const std::string& name) {
    int index = BuildList::indexOf(name);
    for (auto& l : gLoads) if (!l->cancelled && index >= 0 && l->index == index) return true;
    return false;
}

void SceneManager::addBuildStep(std::function<void()> step) {
    if (!step) return;
    if (gBuildSteps) {
        gBuildSteps->push_back(std::move(step));
        return;
    }
    Log::warning("addBuildStep: no scene is being built; the step runs at once");
    step();
}
AsyncOp SceneManager::unloadSceneAsync(int index) { return unloadSceneAsync(BuildList::nameOf(index)); }

int SceneManager::sceneCount() { return int(gScenes.size()); }
Scene* SceneManager::sceneAt(int i) { return i >= 0 && i < sceneCount() ? gScenes[size_t(i)].get() : nullptr; }
Scene* SceneManager::sceneByName(const std::string& name) {
    for (auto& s : gScenes) if (s->name() == name) return s.get();
    return nullptr;
}
Scene* SceneManager::activeScene() { return EngineCore::activeSceneRaw(); }
bool SceneManager::setActiveScene(Scene* s) {
    for (auto& p : gScenes) if (p.get() == s) { gActive = s; return true; }
    return false;
}
int SceneManager::addSceneLoaded(std::function<void(Scene&, LoadSceneMode)> fn) {
    int id = gNextSceneLoadedId++;
    gSceneLoaded[id] = std::move(fn);
    return id;
}
void SceneManager::removeSceneLoaded(int id) { gSceneLoaded.erase(id); }

// Async loads move in stages so that progress can be watched: two frames of waiting, then the
// builder, then one of its steps per frame (a builder without steps is done in the third).
void EngineCore::applyPendingLoads() {
    if (gPendingLoads.empty()) return;
    auto list = std::move(gPendingLoads);
    gPendingLoads.clear();
    std::vector<PendingLoad> keep;
    for (auto& p : list) {
        if (!p.load) {
            if (Scene* s = SceneManager::sceneByName(p.unload)) unloadNow(s);
            p.op->complete();
            continue;
        }
        LoadState& l = *p.load;
        if (l.cancelled) {
            forgetLoad(p.load);
            continue;
        }
        if (l.stage < 2) {
            l.stage++;
            if (l.op) l.op->progress = l.stage == 1 ? 0.1f : 0.2f;
            keep.push_back(p);
            continue;
        }
        Scene* s = nullptr;
        if (l.stage == 2) {
            s = beginLoad(l.index, l.mode, l.steps);
            l.scene = s->handle();
            l.stage = 3;
            if (!l.op)  // a synchronous load: every step now
                while (!l.steps.empty() && !l.cancelled) runStep(s, l.steps);
        } else if ((s = sceneByHandle(l.scene))) {
            runStep(s, l.steps);
            ++l.stepsDone;
        } else {  // the scene went while it was being built (a single load replaced it)
            forgetLoad(p.load);
            if (l.op) {
                l.op->failed = true;
                l.op->error = "the scene was unloaded before it was built";
                l.op->complete();
            }
            continue;
        }
        if (l.cancelled) {  // a step asked for its own scene's unload
            forgetLoad(p.load);
            continue;
        }
        if (!l.steps.empty()) {
            if (l.op)
                l.op->progress = std::max(l.op->progress, 0.2f + 0.8f * float(l.stepsDone) / float(l.stepsDone + l.steps.size() + 1));
            keep.push_back(p);
            continue;
        }
        forgetLoad(p.load);
        finishLoad(s, l.mode);
        if (l.op) l.op->complete();
    }
    keep.insert(keep.end(), gPendingLoads.begin(), gPendingLoads.end());
    gPendingLoads = std::move(keep);
}

void EngineCore::clearScenes() {
    gPendingLoads.clear();
    gLoads.clear();
    gSceneLoaded.clear();
    while (!gScenes.empty()) unloadNow(gScenes.back().get());
    if (gKept) {
        destroyAllRoots(gKept.get());
        gKept.reset();
    }
    gActive = nullptr;
}

// ---------------------------------------------------------------------------------------------
// 7. The frame
// ---------------------------------------------------------------------------------------------
bool EngineCore::inFrame = false;

bool EngineCore::isLive(const Behaviour* b) { return b->activeAndEnabled_ && b->started_ && !b->destroying_; }

void EngineCore::runMainThreadPosts() {
    if (!gHasPosts.load(std::memory_order_acquire)) return;
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(gPostMutex);
        batch.swap(gPosts);
        gHasPosts.store(false, std::memory_order_release);
    }
    for (auto& fn : batch) {
        try { fn(); } catch (const std::exception& e) { Log::error(std::string("posted call failed: ") + e.what()); }
    }
}

// One frame. Each step says why it comes where it does.
void EngineCore::frame() {
    inFrame = true;
    auto& t = time();

    // The clock first: every call of this frame sees the same deltaTime.
    advanceClock();

    // Input and other per-frame sampling, so behaviours read this frame's state.
    for (auto& s : gSubsystems) s->beginFrame();

    // Behaviours created last frame join the ordered list now and get their first-frame call
    // before any frame call of theirs (ordered by execution order).
    joinCallLists();
    runStarts();

    // Physics steps of 0.02 s of game time; none at time scale 0, several after a long frame.
    t.fixedAccumulator += double(t.deltaTime);
    while (t.fixedAccumulator + 1e-9 >= kFixedStep) {
        t.fixedAccumulator -= kFixedStep;
        t.inFixed = true;
        t.fixedTime += kFixedStep;
        forEachLive(kFixedCall, [](Behaviour* b) { guarded(b, "fixedUpdate", [&] { b->fixedUpdate(); }); });
        for (auto& s : gSubsystems) s->fixedStep(kFixedStep);
        for (auto& s : gSubsystems) s->afterFixedStep();  // trigger calls follow their step
        t.inFixed = false;
    }
    if (t.fixedTime < t.time - kFixedStep) t.fixedTime = t.time;  // keep physics time near game time

    // Frame calls.
    forEachLive(kUpdateCall, [](Behaviour* b) { guarded(b, "update", [&] { b->update(); }); });
    for (auto& s : gSubsystems) s->update();

    // Calls handed over from other threads, then routines, then delayed calls: they see the
    // state the frame calls left.
    runMainThreadPosts();
    runRoutines(false);
    runInvokes();

    // Late calls (cameras follow what moved this frame).
    forEachLive(kLateCall, [](Behaviour* b) { guarded(b, "lateUpdate", [&] { b->lateUpdate(); }); });
    for (auto& s : gSubsystems) s->lateUpdate();

    // Drawing sees the frame's final state.
    for (auto& s : gSubsystems) s->render();

    // End of frame: end-of-frame waits, then destructions, then scene loads (nothing is torn
    // down while a call of this frame is running), then the stored settings reach the disk.
    runRoutines(true);
    processDestroys();
    applyPendingLoads();
    processDestroys();
    flushSettings();
    for (auto& s : gSubsystems) s->endFrame();

    inFrame = false;
}

// ---------------------------------------------------------------------------------------------
// 8. Engine API
// ---------------------------------------------------------------------------------------------
bool Engine::init(const EngineConfig& cfg) {
    if (gInitialised) shutdown();
    gConfig = cfg;
    ++gSession;
    gFrameThread = std::this_thread::get_id();
    resetAppQuit();
    EngineCore::time() = EngineCore::TimeState{};
    gLastRealFrame = std::chrono::steady_clock::now();
    EngineCore::loadSettings();
    gInitialised = true;
    installBackends(gConfig);
    return true;
}

void Engine::shutdown() {
    if (!gInitialised) return;
    for (auto& s : gSubsystems) s->onShutdown();
    EngineCore::clearScenes();
    for (auto& e : gRoutines) destroyEntry(e);
    gRoutines.clear();
    EngineCore::invokes().clear();
    gDelayedDestroy.clear();
    gPendingDestroy.clear();
    EngineCore::pendingStarts.clear();
    EngineCore::pendingAwake.clear();
    EngineCore::clearCallLists();
    gSubsystems.clear();
    ++gSubsystemsVersion;
    EngineCore::flushSettings();
    EngineCore::resetSettings();
    {
        std::lock_guard<std::mutex> lock(gPostMutex);
        gPosts.clear();
        gHasPosts = false;
    }
    EngineCore::time() = EngineCore::TimeState{};
    gInitialised = false;
}

bool Engine::isInitialised() { return gInitialised; }
uint64_t Engine::session() { return gSession; }
bool Engine::onFrameLoopThread() { return gInitialised && std::this_thread::get_id() == gFrameThread.load(); }
const EngineConfig& Engine::config() { return gConfig; }
bool Engine::isHeadless() { return gConfig.headless; }
void Engine::setHeadlessFrameSeconds(double s) { gConfig.headlessFrameSeconds = s > 0 ? s : 1.0 / 60.0; }

void Engine::step() {
    assert(gInitialised && "Engine::step: call Engine::init first");
    if (EngineCore::inFrame) {
        Log::error("Engine::step called from inside a frame; ignored");
        return;
    }
    EngineCore::frame();
}

void Engine::runFrames(int n) {
    for (int i = 0; i < n && !App::quitRequested(); ++i) step();
}

void Engine::runSeconds(double s) {
    double end = Time::unscaledTime() + s - 1e-9;
    while (Time::unscaledTime() < end && !App::quitRequested()) step();
}

bool Engine::runUntil(const std::function<bool()>& pred, double maxSeconds) {
    double end = Time::unscaledTime() + maxSeconds;
    while (!pred()) {
        if (Time::unscaledTime() >= end || App::quitRequested()) return false;
        step();
    }
    return true;
}

uint64_t Engine::subsystemsVersion() { return gSubsystemsVersion; }

void Engine::addSubsystem(std::shared_ptr<Subsystem> s) {
    ++gSubsystemsVersion;
    gSubsystems.push_back(std::move(s));
    std::stable_sort(gSubsystems.begin(), gSubsystems.end(), [](auto& a, auto& b) { return a->order() < b->order(); });
}

const std::vector<std::shared_ptr<Subsystem>>& Engine::subsystems() { return gSubsystems; }

void Engine::postToFrameLoop(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(gPostMutex);
    gPosts.push_back(std::move(fn));
    gHasPosts.store(true, std::memory_order_release);
}

}  // namespace eng
