// Animator.cpp - the animation backend: keyframed clips sampled onto transforms, a state
// machine of named states with bool transitions, cross-fades and clip events.
//
// Implements: everything in platform/Animation.h, the same in a window and headless (it only
// moves transforms). Keys are interpolated linearly; rotation keys per Euler angle.
// Does not implement: skinned meshes, blend trees, layers, masks, root motion, triggers or
// float/int parameters, curves other than linear. A cross-fade blends from the pose the
// transforms had when it began (not from the old state still playing), which is what a door
// or a figure switching between walk and idle needs and never jumps.
//
// Section map
//   1. Clips and controllers (building)
//   2. Sampling
//   3. Animator: controller, states, parameters
//   4. Animator: advancing, poses, events
#include <algorithm>
#include <cassert>
#include <cmath>
#include <exception>

#include "platform/Animation.h"
#include "platform/Log.h"
#include "platform/Time.h"

namespace eng {

// ---------------------------------------------------------------------------------------------
// 1. Clips and controllers
// ---------------------------------------------------------------------------------------------
namespace {
// Keeps each key list sorted by time with no two keys at the same time. sample's binary search and
// duration's use of the last key both depend on this, so keys may be added in any order: with keys
// at 0 and 1, one at 0.5 goes in before the key at 1.
void insertKey(std::vector<VectorKey>& keys, float time, Vec3 v) {
    assert(time >= 0 && "AnimationClip: key times are seconds from the clip's start, 0 or more");
    auto it = std::lower_bound(keys.begin(), keys.end(), time, [](const VectorKey& k, float t) { return k.time < t; });
    if (it != keys.end() && it->time == time) it->value = v;  // a second key at one time replaces the first
    else keys.insert(it, VectorKey{time, v});
}

// Creates the track on the first key for a path. The returned reference points into the tracks
// vector and holds only until another track is added, so the key builders below use it at once.
TransformTrack& trackFor(AnimationClip& c, const std::string& path) {
    if (TransformTrack* t = c.track(path)) return *t;
    c.tracks.push_back(TransformTrack{path, {}, {}, {}});
    return c.tracks.back();
}
}  // namespace

TransformTrack* AnimationClip::track(const std::string& path) {
    for (auto& t : tracks) if (t.path == path) return &t;
    return nullptr;
}
AnimationClip& AnimationClip::positionKey(const std::string& path, float time, Vec3 v) { insertKey(trackFor(*this, path).position, time, v); return *this; }
AnimationClip& AnimationClip::rotationKey(const std::string& path, float time, Vec3 v) { insertKey(trackFor(*this, path).rotation, time, v); return *this; }
AnimationClip& AnimationClip::scaleKey(const std::string& path, float time, Vec3 v) { insertKey(trackFor(*this, path).scale, time, v); return *this; }
// Events stay in the order they were added, not sorted by time. This overload names an operation
// that fireEvents looks up on the object's behaviours; the other one stores a function to call
// directly.
AnimationClip& AnimationClip::event(float time, std::string operation) {
    events.push_back({time, std::move(operation), nullptr});
    return *this;
}
AnimationClip& AnimationClip::event(float time, std::function<void()> callback) {
    events.push_back({time, {}, std::move(callback)});
    return *this;
}

// An explicit length wins over the content, even when keys lie beyond it. Otherwise the latest key
// or event decides: a last key at 1.5 and an event at 2 give 2 seconds. A clip with neither has
// length 0, which callers must handle before dividing by it.
float AnimationClip::duration() const {
    if (length > 0) return length;
    float end = 0;
    for (auto& t : tracks) {
        for (auto* keys : {&t.position, &t.rotation, &t.scale}) if (!keys->empty()) end = std::max(end, keys->back().time);
    }
    for (auto& e : events) end = std::max(end, e.time);
    return end;
}

// The order of adding matters for the first state, because setController starts in state 0. States
// are looked up by hash alone, so the assert also catches two different names that hash alike.
AnimatorController& AnimatorController::addState(const std::string& name, AnimationClip clip, float speed) {
    int hash = Animator::stringToHash(name);
    assert(!state(hash) && "AnimatorController::addState: a state of that name exists already; give each state its own name");
    // The clip name appears in fireEvents' warning about a missing operation, so an unnamed clip
    // borrows the state's name.
    if (clip.name.empty()) clip.name = name;
    states.push_back(AnimatorState{name, hash, std::move(clip), speed});
    return *this;
}
AnimatorController& AnimatorController::addBool(const std::string& name, bool initial) {
    bools.emplace_back(name, initial);
    return *this;
}
// Transitions are tested in the order they are added and the first that applies is taken, so
// earlier ones have priority. An empty fromState lets the transition start from any state.
AnimatorController& AnimatorController::addTransition(const std::string& parameter, bool value, const std::string& toState,
                                                      float duration, bool normalisedDuration, const std::string& fromState) {
    transitions.push_back(BoolTransition{parameter, value, toState, duration, normalisedDuration, fromState});
    return *this;
}
const AnimatorState* AnimatorController::state(int hash) const {
    for (auto& s : states) if (s.hash == hash) return &s;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// 2. Sampling
// ---------------------------------------------------------------------------------------------
namespace {
// Needs at least one key; apply checks for that before calling. Times outside the keys hold the
// first or last value instead of extrapolating.
Vec3 sample(const std::vector<VectorKey>& keys, float t) {
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // After the two early returns t lies strictly between the first and last key, so hi is neither
    // begin nor end and hi - 1 is valid. With keys at 0 and 2 and t = 0.5, the blend factor is
    // 0.25.
    auto hi = std::upper_bound(keys.begin(), keys.end(), t, [](float x, const VectorKey& k) { return x < k.time; });
    auto lo = hi - 1;
    float span = hi->time - lo->time;
    return lerp(lo->value, hi->value, span > 0 ? (t - lo->time) / span : 1.0f);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// 3. Animator: controller, states, parameters
// ---------------------------------------------------------------------------------------------
Animator::Animator(const Animator& o)
    : Copyable<Animator>(o), speed(o.speed), updateMode(o.updateMode), controller_(o.controller_), params_(o.params_),
      hasState_(o.hasState_), current_(o.current_), currentHash_(o.currentHash_), time_(o.time_),
      playedOnce_(o.playedOnce_), fresh_(o.fresh_) {}

// Drops everything tied to the old controller: parameter values, cached child lookups, a running
// fade and the current state. Parameters restart at the controller's initial values. The first
// state is entered here, but transforms move only at the next advance.
void Animator::setController(std::shared_ptr<const AnimatorController> c) {
    controller_ = std::move(c);
    params_.clear();
    paths_.clear();
    fading_ = false;
    fadeFrom_.clear();
    hasState_ = false;
    if (!controller_) return;
    for (auto& [name, value] : controller_->bools) params_.emplace_back(stringToHash(name), value);
    if (!controller_->states.empty()) enter(0, 0.0f);
}

bool Animator::hasState(int hash) const { return controller_ && controller_->state(hash); }

// While hasState_ is true, controller_ is set and current_ indexes its states. setController
// clears the flag before it can return with a null controller, and only enter sets it.
std::string Animator::currentStateName() const {
    return hasState_ ? controller_->states[size_t(current_)].name : std::string();
}

// Expects a valid index; play and crossFade look it up first. It touches no transforms and leaves
// fade fields to the caller.
void Animator::enter(int index, float normalisedTime) {
    const AnimatorState& s = controller_->states[size_t(index)];
    hasState_ = true;
    current_ = index;
    currentHash_ = s.hash;
    // The start is a fraction of the clip's length: 0.5 in a 2-second clip starts at 1 second.
    // Negative fractions start at 0.
    time_ = double(std::max(0.0f, normalisedTime)) * s.clip.duration();
    playedOnce_ = false;
    // Marks the next advance as the state's first, so that fireEvents includes events lying
    // exactly on the start time.
    fresh_ = true;
}

// One warning per unknown name and animator, so a wrong name in a frame call does not flood.
static bool firstWarning(std::vector<int>& warned, int hash) {
    if (std::find(warned.begin(), warned.end(), hash) != warned.end()) return false;
    warned.push_back(hash);
    return true;
}

static int stateIndex(const AnimatorController* c, int hash) {
    if (!c) return -1;
    for (size_t i = 0; i < c->states.size(); ++i) if (c->states[i].hash == hash) return int(i);
    return -1;
}

// Switches at once and cancels any fade, so the next advance applies the clip at full weight.
// Playing the current state again restarts it, unlike crossFade, which leaves it running. An
// unknown state changes nothing.
void Animator::play(int hash, float normalisedTime) {
    int i = stateIndex(controller_.get(), hash);
    if (i < 0) {
        if (firstWarning(warnedHashes_, hash)) Log::warning("Animator on '" + name() + "': play of a state it does not have");
        return;
    }
    enter(i, normalisedTime);
    fading_ = false;
    fadeFrom_.clear();
}

void Animator::crossFade(int hash, float duration, bool normalisedDuration) {
    int i = stateIndex(controller_.get(), hash);
    if (i < 0) {
        if (firstWarning(warnedHashes_, hash)) Log::warning("Animator on '" + name() + "': cross-fade to a state it does not have");
        return;
    }
    // Without this return, a caller asking for the same state every frame would restart the clip
    // and the fade each time.
    if (hasState_ && currentHash_ == hash) return;  // already there or on the way
    float seconds = std::max(0.0f, duration);
    if (normalisedDuration) {
        // A normalised duration is a fraction of the outgoing clip's length: 0.25 of a 2-second
        // clip fades for 0.5 seconds. If that clip has no length, the new clip's length is used;
        // if both are 0, the switch is immediate.
        float base = hasState_ ? controller_->states[size_t(current_)].clip.duration() : 0.0f;
        if (base <= 0) base = controller_->states[size_t(i)].clip.duration();
        seconds *= base;
    }
    // Remember where every transform the new state moves stands now; the fade starts there.
    fadeFrom_.clear();
    // The pose is read before any sampling of the new clip. If another fade is running, the
    // half-blended pose is what gets stored, so interrupting a fade causes no jump.
    if (seconds > 0) {
        for (auto& track : controller_->states[size_t(i)].clip.tracks) {
            if (SceneObject* o = resolve(track.path)) {
                Transform& t = o->transform();
                fadeFrom_.push_back({Ref<SceneObject>(o), t.localPosition(), t.localRotation(), t.localScale()});
            }
        }
    }
    enter(i, 0.0f);
    fading_ = seconds > 0;
    fadeDuration_ = seconds;
    fadeElapsed_ = 0;
}

int Animator::paramIndex(int hash) const {
    for (size_t i = 0; i < params_.size(); ++i) if (params_[i].first == hash) return int(i);
    return -1;
}
bool Animator::hasParameter(int hash) const { return paramIndex(hash) >= 0; }

// Only stores the value; transitions look at it during the next advance. The value stays until it
// is set again, as taking a transition does not reset it.
void Animator::setBool(int hash, bool value) {
    int i = paramIndex(hash);
    if (i < 0) {
        if (firstWarning(warnedHashes_, hash)) Log::warning("Animator on '" + name() + "': setBool of a parameter it does not have");
        return;
    }
    params_[size_t(i)].second = value;
}

// An unknown parameter reads as false without a warning; hasParameter tells the two cases apart.
bool Animator::getBool(int hash) const {
    int i = paramIndex(hash);
    return i >= 0 && params_[size_t(i)].second;
}

// A looping clip reports completed passes too: 5 seconds into a 2-second loop gives 2.5. A
// non-looping clip stops at 1. A clip without length gives 0 until its first advance and 1
// afterwards, so code waiting for the end still gets there.
float Animator::normalisedTime() const {
    if (!hasState_) return 0;
    const AnimatorState& s = controller_->states[size_t(current_)];
    float len = s.clip.duration();
    if (len <= 0) return playedOnce_ ? 1.0f : 0.0f;
    float n = float(time_ / len);
    return s.clip.loop ? n : std::min(n, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// 4. Animator: advancing, poses, events
// ---------------------------------------------------------------------------------------------
void Animator::update() {
    advance(updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

void Animator::checkTransitions() {
    for (auto& t : controller_->transitions) {
        int to = stringToHash(t.toState);
        // Skipping the current state lets a bool stay set without its transition firing again and
        // blocking the ones after it.
        if (to == currentHash_) continue;
        if (!t.fromState.empty() && stringToHash(t.fromState) != currentHash_) continue;
        int p = paramIndex(stringToHash(t.parameter));
        if (p < 0 || params_[size_t(p)].second != t.value) continue;
        crossFade(to, t.duration, t.normalisedDuration);
        return;  // one transition per advance
    }
}

// Order matters here: transitions first, then time, then the pose, then events. Events therefore
// run with the transforms already posed for this step, and a state entered by a transition
// advances in the same call.
void Animator::advance(float seconds) {
    if (!controller_ || !hasState_) return;
    // s and the events collected in fireEvents point into the controller, so this extra reference
    // keeps them valid until the function returns.
    auto keep = controller_;  // an event may replace the controller while this runs
    checkTransitions();
    // Read after checkTransitions, which may have changed current_.
    const AnimatorState& s = keep->states[size_t(current_)];
    const float len = s.clip.duration();
    // Both the animator's and the state's speed scale the step. A negative product becomes 0, so a
    // clip holds still rather than running backwards.
    const double step = std::max(0.0, double(seconds) * speed * s.speed);
    const double from = time_;
    double to = from + step;
    // Only clips that do not loop stop at their end. A looping clip's time keeps growing, which
    // lets fireEvents count passes and normalisedTime report them.
    if (!s.clip.loop && len > 0) to = std::min(to, double(len));
    time_ = to;
    playedOnce_ = true;

    float sampleAt = float(to);
    if (len > 0 && s.clip.loop) {
        // Wraps only the sampling time: at 5 seconds a 2-second loop is sampled at 1.
        sampleAt = float(std::fmod(to, double(len)));
    }
    float weight = 1.0f;
    if (fading_) {
        fadeElapsed_ += float(std::max(0.0, double(seconds) * speed));  // the fade follows the animator's speed
        // With a 0.5-second fade, 0.1 seconds elapsed gives a weight of 0.2. The state's own speed
        // is left out, so a slow clip does not stretch its fade.
        weight = fadeDuration_ > 0 ? clamp01(fadeElapsed_ / fadeDuration_) : 1.0f;
    }
    apply(s, sampleAt, weight);
    if (fading_ && weight >= 1.0f) {
        fading_ = false;
        fadeFrom_.clear();
    }
    bool wasFresh = fresh_;
    // Cleared before the events run, because an event may call play or crossFade, and enter then
    // sets fresh_ for the new state. Clearing it afterwards would lose that state's events at its
    // start time.
    fresh_ = false;
    fireEvents(s, float(from), float(to), wasFresh);
}

// An empty path means the animator's own object. Found children are cached by path; when a cached
// reference no longer yields an object, the child is looked up again, so a replacement at the same
// path is picked up.
SceneObject* Animator::resolve(const std::string& path) {
    if (path.empty()) return gameObject();
    auto it = paths_.find(path);
    if (it != paths_.end()) {
        if (SceneObject* o = it->second.get()) return o;
    }
    Transform* t = transform().find(path);
    if (!t) {
        if (firstWarning(warnedHashes_, stringToHash(path)))
            Log::warning("Animator on '" + name() + "': no child at '" + path + "'; that track is skipped");
        return nullptr;
    }
    paths_[path] = Ref<SceneObject>(t->gameObject());
    return t->gameObject();
}

// Only channels with keys are written, so a clip with rotation keys alone leaves position and
// scale to other code. At weight 1 the clip's values are set outright.
void Animator::apply(const AnimatorState& s, float t, float w) {
    for (auto& track : s.clip.tracks) {
        SceneObject* o = resolve(track.path);
        if (!o) continue;
        Transform& tr = o->transform();
        const PoseStart* start = nullptr;
        if (w < 1.0f) {
            // An object without a stored pose, such as a child that appeared after the fade began,
            // leaves start null and takes the clip's value without blending.
            for (auto& p : fadeFrom_) if (p.target.get() == o) { start = &p; break; }
        }
        if (!track.position.empty()) {
            Vec3 v = sample(track.position, t);
            tr.setLocalPosition(start ? lerp(start->pos, v, w) : v);
        }
        if (!track.rotation.empty()) {
            // Keys are interpolated as Euler angles within the clip, while the fade from the
            // stored rotation runs between quaternions.
            Quat q = Quat::euler(sample(track.rotation, t));
            tr.setLocalRotation(start ? Quat::slerp(start->rot, q, w).normalized() : q);
        }
        if (!track.scale.empty()) {
            Vec3 v = sample(track.scale, t);
            tr.setLocalScale(start ? lerp(start->scale, v, w) : v);
        }
    }
}

// Fires the events whose moment lies in (from, to] of this advance ([from, to] on the state's
// first advance, so an event at 0 fires too). A looping clip fires each event once per pass.
void Animator::fireEvents(const AnimatorState& s, float from, float to, bool includeStart) {
    if (s.clip.events.empty()) return;
    const float len = s.clip.duration();
    auto due = [&](double at) { return (includeStart ? at >= from : at > from) && at <= to; };
    std::vector<const AnimationEvent*> fire;
    if (len > 0 && s.clip.loop) {
        // A very long step (a stalled frame) fires each event at most a few times, not thousands.
        long first = long(std::floor(from / len)), last = long(std::floor(to / len));
        // At most four passes are examined. For a 1-second loop going from 0.5 to 10.2, passes 7
        // to 10 remain, and an event at 0.5 fires three times: at 7.5, 8.5 and 9.5.
        first = std::max(first, last - 3);
        for (long pass = first; pass <= last; ++pass)
            for (auto& e : s.clip.events) if (due(double(pass) * len + e.time)) fire.push_back(&e);
    } else {
        // An event placed after an explicit length is pulled back to the clip's end; otherwise the
        // clamped time would never reach it.
        for (auto& e : s.clip.events) if (due(std::min(e.time, len > 0 ? len : e.time))) fire.push_back(&e);
    }
    if (len <= 0 && !includeStart) fire.clear();  // a state without length fires its events once
    // The due events were collected beforehand, so if one of them switches state, the rest of this
    // batch still fires.
    for (const AnimationEvent* e : fire) {
        if (e->callback) {
            // An exception from a callback is logged and goes no further, so the remaining events
            // still run.
            try {
                e->callback();
            } catch (const std::exception& ex) {
                Log::error("animation event of '" + name() + "' failed: " + ex.what());
            } catch (...) {
                Log::error("animation event of '" + name() + "' failed");
            }
        }
        if (!e->operation.empty()) {
            bool found = false;
            // Every behaviour on the object that offers the operation is called, not just the
            // first.
            for (Behaviour* b : gameObject()->getComponents<Behaviour>()) {
                if (b->hasOperation(e->operation)) {
                    found = true;
                    b->callOperation(e->operation);
                }
            }
            if (!found && firstWarning(warnedHashes_, stringToHash(e->operation)))
                Log::warning("Animator on '" + name() + "': no behaviour has the operation '" + e->operation +
                             "' of an event of clip '" + s.clip.name + "'");
        }
    }
}

}  // namespace eng
