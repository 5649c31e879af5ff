// Tween.h - tweening: move, rotate, scale and fade values over time with easing.
//
// A tween changes one value from where it is when the tween starts (after its delay) to a
// target over a duration, and lands exactly on the target at the end. Create one with a
// Tween:: function, then set its options on the handle it returns, before the next frame:
//
//     eng::Tween::moveY(heli->transform(), busY + 10.0f, 2.0f)
//         .onComplete([this] { lowerRopes(); });
//     eng::Tween::rotateLocal(bar->transform(), {0, 0, 90}, 1.0f).setEase(eng::Ease::Linear);
//     eng::Tween::scale(panel, eng::Vec3::one(), 0.3f).setEase(eng::Ease::OutBack).setUnscaled();
//     eng::Tween::fade(group, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, 0.0f, 0.2f)
//         .setUnscaled();
//
// Timing: tweens advance once per frame, after the game's frame calls and before routines
// resume, by the scaled frame time (standing still at time scale 0) or, after setUnscaled(),
// by the real frame time (interface animations that must play while the game is paused). A
// tween created in a frame call (update) takes its first step in that same frame; one created
// later in the frame (routines, late calls, another tween's completion) in the next frame.
//
// Lifetime: a tween on a transform, or one given a target with setTarget(), ends silently
// (no completion call) once its target object or component is destroyed. Tweens keep running
// on inactive objects. Several tweens may run on one target at once; on the same value the
// one updated last wins, so kill the old one first when that matters (killAll(target)).
// Completion callbacks run once, on the frame loop; an exception from one is logged.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"

namespace eng {

enum class Ease {
    Linear,
    OutQuad,  // the default: fast start, gentle arrival
    InQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InBack,   // pulls back a little before leaving
    OutBack,  // overshoots a little and settles
    InOutBack,
};

// Eased progress for linear progress t in [0, 1]; 0 -> 0 and 1 -> 1 for every curve.
float evaluateEase(Ease e, float t);

// A weak handle to one tween. Every call on a finished or killed tween does nothing, so a
// handle may be kept and used freely.
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(uint64_t id) : id_(id) {}

    bool isActive() const;                          // running or waiting on its delay
    TweenHandle& setEase(Ease e);
    TweenHandle& setDelay(float seconds);           // wait this long (in the tween's time) first
    TweenHandle& setUnscaled(bool unscaled = true); // real time: runs at time scale 0 too
    TweenHandle& onComplete(std::function<void()> fn);  // replaces an earlier callback
    // Ties the tween's life to `target` (a scene object or component): it ends silently when
    // the target is destroyed, and killAll(target) finds it.
    TweenHandle& setTarget(const Object* target);
    // Stops the tween. With `complete` it first jumps to the target and runs its callback.
    void kill(bool complete = false);
    uint64_t id() const { return id_; }
    explicit operator bool() const { return isActive(); }

private:
    uint64_t id_ = 0;
};

struct Tween {
    // Position, world or local, whole or one axis.
    static TweenHandle move(Transform& t, Vec3 worldTarget, float duration);
    static TweenHandle moveLocal(Transform& t, Vec3 localTarget, float duration);
    static TweenHandle moveY(Transform& t, float worldY, float duration);   // height only
    static TweenHandle moveLocalY(Transform& t, float localY, float duration);

    // Rotation to Euler angles in degrees, taking the shortest way round.
    static TweenHandle rotate(Transform& t, Vec3 worldEulerDegrees, float duration);
    static TweenHandle rotateLocal(Transform& t, Vec3 localEulerDegrees, float duration);

    // Local scale, whole or one axis.
    static TweenHandle scale(Transform& t, Vec3 localScale, float duration);
    static TweenHandle scale(Transform& t, float uniform, float duration) { return scale(t, Vec3{uniform, uniform, uniform}, duration); }
    static TweenHandle scaleX(Transform& t, float x, float duration);
    static TweenHandle scaleY(Transform& t, float y, float duration);
    static TweenHandle scaleZ(Transform& t, float z, float duration);

    // Any float, read once at the start through `get` and written every step through `set`.
    // `fade` is the same with a target: use it for an alpha whose owner may be destroyed.
    static TweenHandle to(std::function<float()> get, std::function<void(float)> set, float target, float duration);
    static TweenHandle to(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 target, float duration);
    static TweenHandle fade(const Object* target, std::function<float()> get, std::function<void(float)> set,
                            float alpha, float duration);

    // Kills every tween of a target (a transform's tweens belong to its scene object).
    // Returns how many were killed.
    static int killAll(const Object* target, bool complete = false);
    static int killAll(const Transform& t, bool complete = false) { return killAll(t.gameObject(), complete); }
    static int killAll(bool complete = false);  // every tween
    static bool isTweening(const Object* target);
    static bool isTweening(const Transform& t) { return isTweening(t.gameObject()); }
    static int activeCount();
};

}  // namespace eng
