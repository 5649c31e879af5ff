// Time.h - frame and physics-step durations, the process-wide time scale, game and real time.
//
// Game time advances by the scaled frame duration and stands still at time scale 0 (pause,
// reward screens). Real time is unscaled: it keeps running while paused. In headless mode
// both come from a virtual clock that advances a fixed step per frame (1/60 s unless set), so
// runs are deterministic; in a window they follow the real clock.
// Inside fixedUpdate() deltaTime() answers the fixed step.
#pragma once

#include <cstdint>

namespace eng {

struct Time {
    static float deltaTime();            // scaled seconds of this frame (fixed step in fixedUpdate)
    static float unscaledDeltaTime();    // real seconds of this frame
    static float fixedDeltaTime();       // 0.02 s
    static float timeScale();
    static void setTimeScale(float s);   // clamped to >= 0
    static double time();                // game seconds since start
    static double unscaledTime();        // real seconds since start (virtual in headless)
    static double realtimeSinceStartup() { return unscaledTime(); }
    static uint64_t frameCount();        // frames begun since start
    static bool inFixedStep();
};

}  // namespace eng
