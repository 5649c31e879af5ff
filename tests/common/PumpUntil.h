// PumpUntil.h - engine frames until a condition holds or a few wall seconds have passed, for
// tests that wait on a real server: between frames, `between` services whatever else the test
// runs (another client's session), and the thread sleeps a millisecond.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/Engine.h"

inline bool pumpUntil(const std::function<bool()>& done, double seconds, const std::function<void()>& between = {}) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        eng::Engine::step();
        if (between) between();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
