/*
 * Wraps an action in a routine that waits and then runs it. The argument's type picks the overload
 * of Wait: Wait(2, action) waits two frames, Wait(2.0f, action) two seconds.
 */
#include "util/Waiter.h"

using namespace eng;

// The action is taken by value so that the coroutine owns it across the waits, after the caller
// has returned.
Routine Waiter::ExecuteWait(int frameToWait, Action action) {
    for (int i = 0; i < frameToWait; ++i) co_await NextFrame{};
    if (action) action();
}

Routine Waiter::ExecuteWaitEndOfFrame(int frameToWait, Action action) {
    for (int i = 0; i < frameToWait; ++i) co_await WaitForEndOfFrame{};
    if (action) action();
}

Routine Waiter::ExecuteWaitSecond(float secondToWait, Action action) {
    co_await WaitForSecondsRealtime{secondToWait};
    if (action) action();
}

void Waiter::Wait(int frameToWait, Action action) { Routines::start(ExecuteWait(frameToWait, std::move(action))); }
void Waiter::WaitEndOfFrame(int frameToWait, Action action) { Routines::start(ExecuteWaitEndOfFrame(frameToWait, std::move(action))); }
void Waiter::Wait(float secondToWait, Action action) { Routines::start(ExecuteWaitSecond(secondToWait, std::move(action))); }
