// Animation.h - keyframed transform animation: clips, an animator controller with named states
// and bool-driven transitions, and the `Animator` component that plays them.
//
// Section map
//   1. Clips          keyframed position / rotation / scale tracks of child paths, events
//   2. Controller     named states, bool parameters, transitions; shared by many animators
//   3. Animator       the component: play, cross-fade, parameters, state queries
//
// A clip moves the transforms below the animator's object: each track names a child path
// relative to it ("" is the object itself, "Hinge/Door" a grandchild, as Transform::find).
// Keys are local values; rotation keys are Euler angles in degrees, interpolated per angle, so
// a key pair 0 -> 270 turns three quarters of the way round, not the short way.
//
// Timing: an enabled animator advances once per frame, after the game's frame calls and
// before routines resume, by the scaled frame time (standing still at time scale 0) or, with
// AnimatorUpdateMode::UnscaledTime, by the real frame time. A state picked by play() or
// crossFade() is applied in the next advance of the animator.
//
// Example: a door that swings open on a bool.
//
//     auto ctrl = std::make_shared<eng::AnimatorController>();
//     eng::AnimationClip open{"DoorOpen", 1.0f};
//     open.rotationKey("Hinge", 0.0f, {0, 0, 0}).rotationKey("Hinge", 1.0f, {0, 90, 0})
//         .event(1.0f, "CallPassernger");          // calls that operation on the same object
//     ctrl->addState("Closed");                    // the first state added is the default
//     ctrl->addState("DoorOpen", open);
//     ctrl->addBool("Door").addTransition("Door", true, "DoorOpen", 0.25f);
//     bus->addComponent<eng::Animator>()->setController(ctrl);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/SceneObject.h"

namespace eng {

// ---------------------------------------------------------------------------------------------
// 1. Clips
// ---------------------------------------------------------------------------------------------
struct VectorKey {
    float time = 0;  // seconds from the clip's start
    Vec3 value;
};

// The keys of one transform. Empty channels leave that part of the transform alone. Keys are
// kept sorted by time by the AnimationClip helpers.
struct TransformTrack {
    std::string path;                 // child path below the animator's object; "" = the object
    std::vector<VectorKey> position;  // local position
    std::vector<VectorKey> rotation;  // local Euler angles, degrees (applied Z, X, Y)
    std::vector<VectorKey> scale;     // local scale
};

// A moment of a clip that calls something: the named operation on every behaviour of the
// animator's object that registered it (Behaviour::registerOperation), and/or the callback.
// It fires once per pass of the clip, when the clip's time reaches `time`.
struct AnimationEvent {
    float time = 0;
    std::string operation;
    std::function<void()> callback;
};

struct AnimationClip {
    std::string name;
    float length = 0;   // seconds; 0 = the time of the last key (or event)
    bool loop = false;  // a looping clip wraps round; a one-shot clip holds its last pose
    std::vector<TransformTrack> tracks;
    std::vector<AnimationEvent> events;

    AnimationClip() = default;
    explicit AnimationClip(std::string n, float len = 0, bool looping = false)
        : name(std::move(n)), length(len), loop(looping) {}

    AnimationClip& positionKey(const std::string& path, float time, Vec3 localPosition);
    AnimationClip& rotationKey(const std::string& path, float time, Vec3 localEulerDegrees);
    AnimationClip& scaleKey(const std::string& path, float time, Vec3 localScale);
    AnimationClip& event(float time, std::string operation);
    AnimationClip& event(float time, std::function<void()> callback);

    // The clip's length in seconds: `length`, or the latest key or event when that is 0.
    float duration() const;
    TransformTrack* track(const std::string& path);  // nullptr when the clip has none
};

// ---------------------------------------------------------------------------------------------
// 2. Controller
// ---------------------------------------------------------------------------------------------
struct AnimatorState {
    std::string name;
    int hash = 0;          // Animator::stringToHash(name)
    AnimationClip clip;    // a clip without tracks holds whatever pose the transforms have
    float speed = 1.0f;    // multiplies the animator's speed
};

// "While bool `parameter` equals `value`, go to `toState`": checked at every advance; it fires
// when the animator is not already in (or fading to) `toState` and, when `fromState` is set,
// only from that state. So "Door true -> Open, Door false -> Close" is two transitions.
struct BoolTransition {
    std::string parameter;
    bool value = true;
    std::string toState;
    float duration = 0.25f;           // of the cross-fade
    bool normalisedDuration = false;  // duration as a fraction of the current state's length
    std::string fromState;            // empty = from any state
};

// The states, parameters and transitions of one kind of animated object. Build it once and
// share it (std::shared_ptr<const AnimatorController>) between every animator of that kind.
struct AnimatorController {
    std::vector<AnimatorState> states;  // states[0] is the default state
    std::vector<std::pair<std::string, bool>> bools;  // parameter names with their start values
    std::vector<BoolTransition> transitions;

    AnimatorController& addState(const std::string& name, AnimationClip clip = {}, float speed = 1.0f);
    AnimatorController& addBool(const std::string& name, bool initial = false);
    AnimatorController& addTransition(const std::string& parameter, bool value, const std::string& toState,
                                      float duration = 0.25f, bool normalisedDuration = false,
                                      const std::string& fromState = {});
    const AnimatorState* state(int hash) const;  // nullptr when there is no such state
};

// ---------------------------------------------------------------------------------------------
// 3. Animator
// ---------------------------------------------------------------------------------------------
enum class AnimatorUpdateMode { Normal, UnscaledTime };

class Animator : public Copyable<Animator> {
public:
    // Identifier of a state or parameter name (32-bit FNV-1a). Compute it once and keep it.
    static constexpr int stringToHash(std::string_view name) {
        uint32_t h = 2166136261u;
        for (char c : name) { h ^= uint8_t(c); h *= 16777619u; }
        return int(h);
    }

    Animator() = default;
    explicit Animator(std::shared_ptr<const AnimatorController> c) { setController(std::move(c)); }
    // A copy (instantiate of a prototype) plays the same controller from the same state, with
    // the same parameters; a cross-fade in progress is not carried over.
    Animator(const Animator& o);

    // Sets the states to play and enters the default state at time 0 (parameters take their
    // start values). A null controller leaves an animator that does nothing.
    void setController(std::shared_ptr<const AnimatorController> c);
    const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

    float speed = 1.0f;  // playback speed of every state; 0 freezes the animator
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

    // Switch to `state` at once, from `normalisedTime` (0 = its start, 1 = its end). An
    // unknown state logs one warning and changes nothing.
    void play(int stateHash, float normalisedTime = 0.0f);
    void play(const std::string& state, float normalisedTime = 0.0f) { play(stringToHash(state), normalisedTime); }

    // Blend from the current pose into `state` (started at time 0) over `duration`. With
    // normalisedDuration the duration is a fraction of the current state's length (of the
    // target's when the current state has none): 1 = one whole pass of it. Fading to the state
    // that is already the destination does nothing. Unknown states: one warning, no change.
    void crossFade(int stateHash, float duration, bool normalisedDuration = true);
    void crossFade(const std::string& state, float duration, bool normalisedDuration = true) {
        crossFade(stringToHash(state), duration, normalisedDuration);
    }
    void crossFadeInFixedTime(int stateHash, float seconds) { crossFade(stateHash, seconds, false); }
    void crossFadeInFixedTime(const std::string& state, float seconds) { crossFade(stringToHash(state), seconds, false); }

    // Bool parameters. Unknown names log one warning; getBool then answers false.
    void setBool(int hash, bool value);
    void setBool(const std::string& name, bool value) { setBool(stringToHash(name), value); }
    bool getBool(int hash) const;
    bool getBool(const std::string& name) const { return getBool(stringToHash(name)); }
    bool hasParameter(int hash) const;

    // The state being played: during a cross-fade, the state being faded to.
    bool currentStateIs(int stateHash) const { return hasState_ && stateHash == currentHash_; }
    bool currentStateIs(const std::string& state) const { return currentStateIs(stringToHash(state)); }
    int currentStateHash() const { return hasState_ ? currentHash_ : 0; }
    std::string currentStateName() const;
    // Time in the current state in passes of its clip: 0.5 halfway through the first pass;
    // a looping state keeps counting (2.25 = a quarter into the third pass); a one-shot state
    // stops at 1. A state without length reads 0 until it has played, then 1.
    float normalisedTime() const;
    bool isInTransition() const { return fading_; }
    bool hasState(int stateHash) const;

    // Advances by `seconds` now, as the frame would (tests, previews). Not needed in play.
    void advance(float seconds);

    void update() override;
    // After the game's own behaviours, so that a state chosen this frame shows this frame.
    int executionOrder() const override { return 1000000; }

private:
    struct PoseStart { Ref<SceneObject> target; Vec3 pos; Quat rot; Vec3 scale; };
    void enter(int index, float normalisedTime);
    void apply(const AnimatorState& s, float seconds, float weight);
    void fireEvents(const AnimatorState& s, float from, float to, bool wrapped);
    void checkTransitions();
    SceneObject* resolve(const std::string& path);
    int paramIndex(int hash) const;

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<std::pair<int, bool>> params_;  // hash, value
    bool hasState_ = false;
    int current_ = 0;          // index into controller_->states
    int currentHash_ = 0;
    double time_ = 0;          // seconds into the current state (scaled by speed)
    bool playedOnce_ = false;
    bool fresh_ = true;        // events at time 0 still to fire on the next advance
    bool fading_ = false;
    float fadeDuration_ = 0, fadeElapsed_ = 0;
    std::vector<PoseStart> fadeFrom_;
    std::unordered_map<std::string, Ref<SceneObject>> paths_;
    std::vector<int> warnedHashes_;
};

}  // namespace eng
