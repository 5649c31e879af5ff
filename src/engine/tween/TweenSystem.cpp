// TweenSystem.cpp - the tweening backend: easing curves, the Tween:: factories, and the
// subsystem that advances tweens in the frame's update step.
//
// Implements: everything in platform/Tween.h, the same in a window and headless (it needs no
// device). Tweens step on the scaled frame time, or the real frame time when unscaled.
// Does not implement: loops, yoyo, sequences, speed-based durations, snapping; chain tweens
// through onComplete instead.
//
// Section map
//   1. Easing
//   2. The subsystem: adding, stepping, finishing, killing
//   3. TweenHandle
//   4. Tween:: factories and queries
#include "engine/tween/TweenSystem.h"

#include <cassert>
#include <cmath>
#include <exception>
#include <string>

#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

namespace eng {

// ---------------------------------------------------------------------------------------------
// 1. Easing
// ---------------------------------------------------------------------------------------------
float evaluateEase(Ease e, float t) {
    // Clamping bounds the progress, not the result: the Back curves still leave 0..1. InBack at t
    // = 0.5 gives 2.70158 * 0.125 - 1.70158 * 0.25, about -0.088, so callers must accept values
    // outside the range.
    t = clamp01(t);
    constexpr float c1 = 1.70158f;     // the usual "back" overshoot (about 10 %)
    constexpr float c2 = c1 * 1.525f;  // the in-out variant's, applied to each half
    constexpr float c3 = c1 + 1.0f;
    switch (e) {
        case Ease::Linear: return t;
        case Ease::OutQuad: return 1.0f - (1.0f - t) * (1.0f - t);
        case Ease::InQuad: return t * t;
        // The two halves meet at t = 0.5, where both formulas give 0.5; at t = 0.75 the second one
        // gives 1 - 0.5 * 0.5 / 2 = 0.875.
        case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 2.0f) / 2.0f;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1.0f - std::pow(1.0f - t, 3.0f);
        case Ease::InOutCubic: return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 3.0f) / 2.0f;
        case Ease::InBack: return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: return 1.0f + c3 * std::pow(t - 1.0f, 3.0f) + c1 * std::pow(t - 1.0f, 2.0f);
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2.0f * t, 2.0f) * ((c2 + 1.0f) * 2.0f * t - c2)) / 2.0f
                            : (std::pow(2.0f * t - 2.0f, 2.0f) * ((c2 + 1.0f) * (t * 2.0f - 2.0f) + c2) + 2.0f) / 2.0f;
    }
    // Reached when e matches none of the cases; the clamped progress is then used as it is, which
    // is linear.
    return t;
}

// ---------------------------------------------------------------------------------------------
// 2. The subsystem
// ---------------------------------------------------------------------------------------------
namespace {
// Not an owner: the constructor sets it and the destructor clears it, so it is null while no
// system exists.
TweenSystem* gTweens = nullptr;

// Runs a user function (getter, setter, callback); an exception becomes one log line.
template <class F>
bool guardedCall(const char* what, F&& f) {
    // The result tells the caller whether f ran to its end. The tween code ends a tween whose
    // start or step returned false, so a throwing function logs once and not once per frame.
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        Log::error(std::string("tween ") + what + " failed: " + e.what());
    } catch (...) {
        Log::error(std::string("tween ") + what + " failed");
    }
    return false;
}

bool handleAlive(HandleId id) {
    if (id.generation == 0) return true;  // nothing to outlive
    // An object that still resolves but is already being destroyed counts as gone, so no step
    // writes to it during its teardown.
    Object* o = detail::resolveHandle(id);
    return o && !o->isDestroying();
}
}  // namespace

TweenSystem::TweenSystem() { gTweens = this; }
// The check matters if a second system was made in the meantime: destroying the older one must not
// unregister the newer.
TweenSystem::~TweenSystem() { if (gTweens == this) gTweens = nullptr; }
TweenSystem* TweenSystem::instance() { return gTweens; }

// Only registers the tween; start and apply first run from update(), or from a kill that completes
// it. Records live on the heap, so the raw pointers in byId_ and the references held during
// callbacks stay valid when records_ grows. Ids begin at 1, which leaves 0 to mean "no tween" in a
// handle.
TweenHandle TweenSystem::add(float duration, HandleId owner, std::function<void()> start,
                             std::function<void(float, bool)> apply) {
    assert(duration >= 0 && "Tween: the duration must be 0 or more seconds");
    auto r = std::make_unique<Record>();
    r->id = nextId_++;
    r->owner = owner;
    r->target = owner;
    // With asserts compiled out, a negative duration becomes 0 and the tween finishes on its first
    // step after the delay.
    r->duration = duration > 0 ? duration : 0;
    r->start = std::move(start);
    r->apply = std::move(apply);
    byId_[r->id] = r.get();
    records_.push_back(std::move(r));
    return TweenHandle(records_.back()->id);
}

TweenSystem::Record* TweenSystem::find(uint64_t id) {
    auto it = byId_.find(id);
    // A finished or killed record stays in the map until sweep(), so the alive flag is what hides
    // it from handles before then.
    return it != byId_.end() && it->second->alive ? it->second : nullptr;
}

bool TweenSystem::targetsAlive(const Record& r) const { return handleAlive(r.owner) && handleAlive(r.target); }

void TweenSystem::finish(Record& r) {
    r.alive = false;  // first: a callback that kills or queries this tween sees it finished
    // update() marks a tween started before finishing it, so this branch serves a tween completed
    // through kill() before its first step, for example during its delay. If start fails, neither
    // the final value nor the completion callback follows.
    if (!r.started) {
        r.started = true;
        if (r.start && !guardedCall("start", r.start)) return;
    }
    if (r.apply && !guardedCall("step", [&] { r.apply(1.0f, true); })) return;
    if (auto cb = std::move(r.onComplete)) guardedCall("completion callback", cb);
}

// Without complete, the value stays where the last step left it and no callback runs. The same
// holds with complete when the owner or target is gone. The record is only marked here and freed
// by sweep(), which lets a callback kill tweens while update() is looping over them.
void TweenSystem::kill(Record& r, bool complete) {
    if (!r.alive) return;
    if (complete && targetsAlive(r)) finish(r);
    r.alive = false;
}

int TweenSystem::killWhere(const std::function<bool(const Record&)>& pred, bool complete) {
    int n = 0;
    // by index: a completion callback may add tweens (they are not candidates)
    for (size_t i = 0, end = records_.size(); i < end; ++i) {
        Record& r = *records_[i];
        // The alive test also skips tweens that an earlier completion callback in this loop has
        // killed, so they are not counted here.
        if (!r.alive || !pred(r)) continue;
        kill(r, complete);
        ++n;
    }
    return n;
}

// Tweens still waiting out their delay count too, as do those whose target has gone, until the
// next update() marks them dead.
int TweenSystem::countWhere(const std::function<bool(const Record&)>& pred) const {
    int n = 0;
    for (auto& r : records_) if (r->alive && pred(*r)) ++n;
    return n;
}

// Steps every tween that existed when the step began. Tweens added by callbacks during the
// step wait for the next frame, so a chain of completions advances one link per frame.
void TweenSystem::update() {
    const float scaled = Time::deltaTime(), real = Time::unscaledDeltaTime();
    // The end is fixed before the loop because callbacks may append to records_. Nothing is erased
    // until sweep(), so the indices stay valid.
    for (size_t i = 0, end = records_.size(); i < end; ++i) {
        Record& r = *records_[i];
        if (!r.alive) continue;
        if (!targetsAlive(r)) {  // the target went away: end without a word
            r.alive = false;
            continue;
        }
        float dt = r.unscaled ? real : scaled;
        // The delay uses the same clock as the tween. With 0.05 s left and a step of 0.1 s,
        // delayLeft becomes -0.05, so the tween starts in this frame with 0.05 s already elapsed
        // and loses no time to frame boundaries.
        if (r.delayLeft > 0) {
            r.delayLeft -= dt;
            if (r.delayLeft > 0) continue;
            dt = -r.delayLeft;  // the part of the step left after the delay
            r.delayLeft = 0;
        }
        // The start value is read only now, after the delay, so changes made to it while waiting
        // are picked up and the tween does not jump back.
        if (!r.started) {
            r.started = true;
            if (r.start && !guardedCall("start", r.start)) { r.alive = false; continue; }
        }
        r.elapsed += dt;
        // The small tolerance lets a tween whose summed steps fall just short of the duration
        // through rounding end in this frame. It also sends a zero duration to finish(), before
        // the division below.
        if (r.elapsed + 1e-6 >= r.duration) {
            finish(r);
            continue;
        }
        float k = evaluateEase(r.ease, float(r.elapsed / r.duration));
        // A failed step ends the tween without its completion callback.
        if (r.apply && !guardedCall("step", [&] { r.apply(k, false); })) r.alive = false;
    }
    // Must come after the loop: freeing records earlier would shift the indices and could destroy
    // a closure while it is running.
    sweep();
}

// Compacts in place and keeps the order of the survivors. For alive, dead, alive, the third record
// moves to slot 1 and the size becomes 2. When nothing has been removed yet, a pointer is moved
// onto itself, which unique_ptr allows.
void TweenSystem::sweep() {
    size_t w = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
        if (records_[i]->alive) {
            records_[w++] = std::move(records_[i]);
        } else {
            // The map entry goes first, while the id can still be read, so byId_ never keeps a
            // pointer to a freed record.
            byId_.erase(records_[i]->id);
            records_[i].reset();
        }
    }
    records_.resize(w);
}

void TweenSystem::onShutdown() {
    records_.clear();  // no callbacks: the scenes they would touch are going away
    // nextId_ is not reset, so a handle from before the shutdown cannot match a tween added later.
    byId_.clear();
}

// ---------------------------------------------------------------------------------------------
// 3. TweenHandle
// ---------------------------------------------------------------------------------------------
namespace {
// A handle stores only an id and looks the record up on each call. For a finished tween, an empty
// handle or no running system this is null, and the setters below then do nothing but still return
// the handle for chaining.
TweenSystem::Record* recordOf(uint64_t id) {
    TweenSystem* s = TweenSystem::instance();
    return s && id ? s->find(id) : nullptr;
}
}  // namespace

// True during the delay as well, but already false inside the tween's own completion callback.
bool TweenHandle::isActive() const { return recordOf(id_) != nullptr; }

TweenHandle& TweenHandle::setEase(Ease e) {
    // Takes effect at the next step, even midway, where the value may jump because progress is
    // re-evaluated on the new curve.
    if (auto* r = recordOf(id_)) r->ease = e;
    return *this;
}
TweenHandle& TweenHandle::setDelay(float seconds) {
    assert(seconds >= 0 && "TweenHandle::setDelay: the delay must be 0 or more seconds");
    // Ignored once the tween has started. Before that it replaces the remaining delay rather than
    // adding to it.
    if (auto* r = recordOf(id_)) if (!r->started) r->delayLeft = seconds > 0 ? seconds : 0;
    return *this;
}
TweenHandle& TweenHandle::setUnscaled(bool unscaled) {
    // update() picks the clock each frame, so this also governs whatever is left of the delay.
    if (auto* r = recordOf(id_)) r->unscaled = unscaled;
    return *this;
}
TweenHandle& TweenHandle::onComplete(std::function<void()> fn) {
    // There is one slot: a second call replaces the first callback. If the tween has already
    // ended, fn is dropped without being called.
    if (auto* r = recordOf(id_)) r->onComplete = std::move(fn);
    return *this;
}
TweenHandle& TweenHandle::setTarget(const Object* target) {
    // The owner stays as it was, so a transform tween still ends with its object and killAll()
    // finds it through either one. Null removes the target's lifetime check.
    if (auto* r = recordOf(id_)) r->target = target ? target->handleId() : HandleId{};
    return *this;
}
void TweenHandle::kill(bool complete) {
    if (auto* r = recordOf(id_)) TweenSystem::instance()->kill(*r, complete);
}

// ---------------------------------------------------------------------------------------------
// 4. Tween:: factories
// ---------------------------------------------------------------------------------------------
namespace {
TweenSystem* system(const char* call) {
    TweenSystem* s = TweenSystem::instance();
    (void)call;
    // With asserts compiled out this returns null, and the factories answer with a default handle.
    assert(s && "Tween: the engine is not running; call Engine::init before creating tweens");
    return s;
}

// A tween of one value of the transform of `obj`: `read` takes the start value, `write` sets a
// value. The start value lives in the closures' shared state.
template <class V, class Read, class Write, class Mix>
TweenHandle transformTween(const char* call, Transform& t, V target, float duration, Read read, Write write, Mix mix) {
    TweenSystem* s = system(call);
    if (!s) return {};
    // The closures keep a Ref, not the Transform reference, and resolve it on each call, so an
    // object destroyed in between is skipped instead of dereferenced.
    Ref<SceneObject> obj(t.gameObject());
    // Shared because start writes the value and apply reads it, and the two closures are stored
    // separately.
    auto from = std::make_shared<V>();
    // The object becomes the owner, which ends the tween when it is destroyed. The last step
    // writes target itself, so rounding in mix cannot leave the value slightly off.
    return s->add(duration, obj.id(),
                  [obj, from, read] { if (SceneObject* o = obj.get()) *from = read(o->transform()); },
                  [obj, from, target, write, mix](float k, bool end) {
                      if (SceneObject* o = obj.get()) write(o->transform(), end ? target : mix(*from, target, k));
                  });
}

// k is not clamped, so overshoot carries through: from 0 to 10 with k = 1.1 gives 11.
Vec3 mixVec(Vec3 a, Vec3 b, float k) { return a + (b - a) * k; }
float mixFloat(float a, float b, float k) { return a + (b - a) * k; }
// Normalising keeps the result a unit rotation despite rounding, or when a Back curve takes k
// outside 0..1.
Quat mixQuat(Quat a, Quat b, float k) { return Quat::slerp(a, b, k).normalized(); }
}  // namespace

TweenHandle Tween::move(Transform& t, Vec3 world, float d) {
    return transformTween("move", t, world, d, [](Transform& x) { return x.position(); },
                          [](Transform& x, Vec3 v) { x.setPosition(v); }, mixVec);
}
TweenHandle Tween::moveLocal(Transform& t, Vec3 local, float d) {
    return transformTween("moveLocal", t, local, d, [](Transform& x) { return x.localPosition(); },
                          [](Transform& x, Vec3 v) { x.setLocalPosition(v); }, mixVec);
}
TweenHandle Tween::moveY(Transform& t, float y, float d) {
    // Only y is tweened: x and z are read afresh at each step, so other code can move the object
    // along them meanwhile.
    return transformTween("moveY", t, y, d, [](Transform& x) { return x.position().y; },
                          [](Transform& x, float v) { Vec3 p = x.position(); p.y = v; x.setPosition(p); }, mixFloat);
}
TweenHandle Tween::moveLocalY(Transform& t, float y, float d) {
    return transformTween("moveLocalY", t, y, d, [](Transform& x) { return x.localPosition().y; },
                          [](Transform& x, float v) { Vec3 p = x.localPosition(); p.y = v; x.setLocalPosition(p); }, mixFloat);
}
TweenHandle Tween::rotate(Transform& t, Vec3 euler, float d) {
    // The angles become one orientation up front, and the tween blends orientations, not angles.
    // Extra full turns in euler are therefore lost.
    return transformTween("rotate", t, Quat::euler(euler), d, [](Transform& x) { return x.rotation(); },
                          [](Transform& x, Quat q) { x.setRotation(q); }, mixQuat);
}
TweenHandle Tween::rotateLocal(Transform& t, Vec3 euler, float d) {
    return transformTween("rotateLocal", t, Quat::euler(euler), d, [](Transform& x) { return x.localRotation(); },
                          [](Transform& x, Quat q) { x.setLocalRotation(q); }, mixQuat);
}
TweenHandle Tween::scale(Transform& t, Vec3 s, float d) {
    return transformTween("scale", t, s, d, [](Transform& x) { return x.localScale(); },
                          [](Transform& x, Vec3 v) { x.setLocalScale(v); }, mixVec);
}
TweenHandle Tween::scaleX(Transform& t, float v, float d) {
    // Writing back the current y and z lets scaleX, scaleY and scaleZ tweens run on one object at
    // the same time.
    return transformTween("scaleX", t, v, d, [](Transform& x) { return x.localScale().x; },
                          [](Transform& x, float f) { Vec3 s = x.localScale(); s.x = f; x.setLocalScale(s); }, mixFloat);
}
TweenHandle Tween::scaleY(Transform& t, float v, float d) {
    return transformTween("scaleY", t, v, d, [](Transform& x) { return x.localScale().y; },
                          [](Transform& x, float f) { Vec3 s = x.localScale(); s.y = f; x.setLocalScale(s); }, mixFloat);
}
TweenHandle Tween::scaleZ(Transform& t, float v, float d) {
    return transformTween("scaleZ", t, v, d, [](Transform& x) { return x.localScale().z; },
                          [](Transform& x, float f) { Vec3 s = x.localScale(); s.z = f; x.setLocalScale(s); }, mixFloat);
}

template <class V>
static TweenHandle valueTween(const char* call, std::function<V()> get, std::function<void(V)> set, V target, float d) {
    assert(get && set && "Tween::to: pass both a getter and a setter");
    TweenSystem* s = system(call);
    if (!s || !get || !set) return {};
    auto from = std::make_shared<V>();
    // With no owner, nothing ends this tween early unless setTarget() or a kill does, so whatever
    // get and set refer to must outlive it.
    return s->add(d, HandleId{}, [from, get] { *from = get(); },
                  [from, set, target](float k, bool end) { set(end ? target : *from + (target - *from) * k); });
}

TweenHandle Tween::to(std::function<float()> get, std::function<void(float)> set, float target, float d) {
    return valueTween<float>("to", std::move(get), std::move(set), target, d);
}
TweenHandle Tween::to(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 target, float d) {
    return valueTween<Vec3>("to", std::move(get), std::move(set), target, d);
}
TweenHandle Tween::fade(const Object* target, std::function<float()> get, std::function<void(float)> set, float alpha, float d) {
    TweenHandle h = to(std::move(get), std::move(set), alpha, d);
    // to() makes a tween without an owner; this ties it to target for lifetime checks and
    // killAll(). The alpha itself goes only through get and set.
    h.setTarget(target);
    return h;
}

int Tween::killAll(const Object* target, bool complete) {
    TweenSystem* s = TweenSystem::instance();
    // A null target matches nothing; without this test its missing handle would be dereferenced.
    if (!s || !target) return 0;
    HandleId id = target->handleId();
    return s->killWhere([id](const TweenSystem::Record& r) { return r.target == id || r.owner == id; }, complete);
}
int Tween::killAll(bool complete) {
    TweenSystem* s = TweenSystem::instance();
    // Unlike the overload above, this also reaches tweens that have neither owner nor target.
    return s ? s->killWhere([](const TweenSystem::Record&) { return true; }, complete) : 0;
}
bool Tween::isTweening(const Object* target) {
    TweenSystem* s = TweenSystem::instance();
    if (!s || !target) return false;
    HandleId id = target->handleId();
    return s->countWhere([id](const TweenSystem::Record& r) { return r.target == id || r.owner == id; }) > 0;
}
int Tween::activeCount() {
    TweenSystem* s = TweenSystem::instance();
    return s ? s->countWhere([](const TweenSystem::Record&) { return true; }) : 0;
}

}  // namespace eng
