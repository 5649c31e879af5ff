// Navigation.h - walking figures: walkable ground made of rectangles, and the `NavAgent`
// component that walks its object to a destination over it.
//
// Section map
//   1. NavSurface   walkable rectangles at a height, placed in a scene
//   2. Navigation   queries over every active surface: nearest walkable point, paths
//   3. NavAgent     the walking component
//
// The walkable model is deliberately simple: flat, axis-aligned rectangles, each at one
// height, carried by NavSurface components (so a scene or a template brings its own ground,
// and it goes away with it). Rectangles that overlap or touch are connected; a path runs
// straight where it can and otherwise through the overlaps of a chain of rectangles. When no
// surface is active anywhere, the whole world counts as flat ground at the agent's own height,
// so a scene without ground data still lets figures walk in straight lines.
//
// Timing: an enabled agent moves once per frame, after the game's frame calls and before
// routines resume, by the scaled frame time (so figures stand still while paused). Paths are
// computed at once when the destination is set; `pathPending()` is always false.
#pragma once

#include <vector>

#include "platform/Math.h"
#include "platform/SceneObject.h"

namespace eng {

// ---------------------------------------------------------------------------------------------
// 1. NavSurface
// ---------------------------------------------------------------------------------------------
// One walkable rectangle: x from min.x to max.x and z from min.y to max.y (Vec2.y is z), at
// `height`, all relative to the surface object's world position (its rotation and scale are
// not applied).
struct NavRect {
    Vec2 min, max;
    float height = 0;
};

class NavSurface : public Copyable<NavSurface, Component> {
public:
    NavSurface();
    NavSurface(const NavSurface& o);
    ~NavSurface() override;

    std::vector<NavRect> rects;
    NavSurface& addRect(Vec2 min, Vec2 max, float height = 0) { rects.push_back({min, max, height}); return *this; }
};

// ---------------------------------------------------------------------------------------------
// 2. Navigation
// ---------------------------------------------------------------------------------------------
struct Navigation {
    // True when some surface of an active object exists (otherwise all ground is walkable).
    static bool hasSurfaces();
    // The walkable point nearest to `p` (horizontally, then by height) within `maxDistance`.
    // False when there is none; with no surfaces at all, `p` itself.
    static bool samplePosition(Vec3 p, float maxDistance, Vec3* out);
    // The corners of a walking path from `from` to `to` (both first snapped to the ground),
    // the first corner being the start. False (and no corners) when `to` cannot be reached.
    static bool calculatePath(Vec3 from, Vec3 to, std::vector<Vec3>* corners);
};

// ---------------------------------------------------------------------------------------------
// 3. NavAgent
// ---------------------------------------------------------------------------------------------
// Walks its object over the walkable ground, turning it toward where it walks. Disable the
// behaviour (setEnabled(false)) to make the figure stand still: it keeps its destination and
// walks on from where it stands when enabled again. Moving the object's transform by hand
// (placing a figure at a door) is fine: the agent walks on from the new place.
class NavAgent : public Copyable<NavAgent> {
public:
    float speed = 3.5f;             // top walking speed, m/s
    float acceleration = 8.0f;      // m/s^2, speeding up and braking
    float angularSpeed = 120.0f;    // degrees/s of turning toward the walking direction
    float stoppingDistance = 0.0f;  // stops once this close to the destination (along the path)
    bool autoBraking = true;        // slow down so as to stop at the destination
    bool updateRotation = true;     // turn the object toward the walking direction
    bool isStopped = false;         // true: stands still (the path is kept)

    // Plans a path from where the agent stands to the walkable point nearest `target`. False
    // (and one warning) when nothing walkable is near `target` or it cannot be reached; the
    // agent then has no path and stands.
    bool setDestination(Vec3 target);
    Vec3 destination() const { return destination_; }  // the snapped destination
    void resetPath();               // forget the destination; the agent stands

    bool hasPath() const { return hasPath_; }
    bool pathPending() const { return false; }
    // Distance along the path still to walk; 0 without a path.
    float remainingDistance() const;
    // True when a path is set and the agent is within stoppingDistance of its end.
    bool reachedDestination() const;
    Vec3 velocity() const { return velocity_; }
    const std::vector<Vec3>& pathCorners() const { return corners_; }

    // Moves the agent to the walkable point nearest `position` at once and forgets its path.
    // False (agent unmoved) when nothing walkable is near.
    bool warp(Vec3 position);

    void awake() override;
    void onDisable() override;
    void update() override;
    // After the game's frame calls, with the animators.
    int executionOrder() const override { return 999000; }

    // Advances by `seconds` now, as the frame would (tests). Not needed in play.
    void advance(float seconds);

private:
    bool replan();
    Vec3 destination_;
    std::vector<Vec3> corners_;  // corners_[next_] is the corner being walked to
    size_t next_ = 0;
    bool hasPath_ = false;
    Vec3 velocity_;
    float currentSpeed_ = 0;
    Vec3 lastWritten_;
    bool wrote_ = false;
};

}  // namespace eng
