// Waiter.h - run an action after some frames, end-of-frame points or real seconds, on the
// static routine runner, so the caller needs no behaviour of its own. The routines belong to
// no scene object: they outlive the caller and scene loads.
#pragma once

#include <functional>

#include "platform/Routine.h"

struct Waiter {
    using Action = std::function<void()>;
    // frameToWait <= 0 runs the action inside the call; n >= 1 runs it on the n-th frame after.
    static void Wait(int frameToWait, Action action);
    // The same, counting end-of-frame points (after drawing) instead of frames.
    static void WaitEndOfFrame(int frameToWait, Action action);
    // Real (unscaled) seconds: keeps counting while the time scale is 0. Never inside the call.
    static void Wait(float secondToWait, Action action);

private:
    static eng::Routine ExecuteWait(int frameToWait, Action action);
    static eng::Routine ExecuteWaitEndOfFrame(int frameToWait, Action action);
    static eng::Routine ExecuteWaitSecond(float secondToWait, Action action);
};
