// Routine.h - timed routines as C++20 coroutines.
//
// A routine is a function returning `eng::Routine` that uses co_await to wait:
//
//     eng::Routine Door::closeLater() {
//         co_await eng::WaitForSeconds{2.0f};     // game time: stands still at time scale 0
//         close();
//     }
//     startRoutine(closeLater());                 // on a behaviour: stops with its object
//     eng::Routines::start(closeLater());         // on the static runner: belongs to nothing
//
// Waits: NextFrame, WaitForSeconds (game time), WaitForSecondsRealtime (unscaled time, keeps
// running while paused), WaitForEndOfFrame (after drawing), WaitUntil / WaitWhile (a condition
// tested once per frame), an AsyncOp (scene loads and other background work), and another
// Routine (runs as a child; the parent resumes in the same step the child finishes).
//
// Timing: starting a routine runs it at once up to its first wait. A routine resumes in the
// frame's routine step (after the frame calls), end-of-frame waits in the end-of-frame step. A
// wait never completes in the same step that began it, so `co_await NextFrame{}` in a frame
// call resumes in the next frame.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

// Background work the frame loop can await: scene loads, unloads, web requests.
struct AsyncOperation {
    float progress = 0.0f;  // 0 .. 1
    bool isDone = false;
    bool failed = false;
    std::string error;  // what went wrong, when failed
    std::vector<std::function<void()>> completed;  // run once, on the frame loop, when done
    void complete() {
        if (isDone) return;
        progress = 1.0f;
        isDone = true;
        auto calls = std::move(completed);
        completed.clear();
        for (auto& c : calls) if (c) c();
    }
};
using AsyncOp = std::shared_ptr<AsyncOperation>;

enum class WaitKind : uint8_t { None, NextFrame, GameSeconds, RealSeconds, EndOfFrame, Until, Async, Child };

struct RoutineWait {
    WaitKind kind = WaitKind::None;
    uint64_t frame = 0;    // frame in which the wait began
    uint64_t phase = 0;    // scheduler step in which the wait began
    double until = 0;      // target time for the seconds waits
    bool invert = false;   // WaitWhile
    std::function<bool()> condition;
    AsyncOp op;
    std::coroutine_handle<> child;
};

namespace detail {
void beginWait(RoutineWait& w, WaitKind kind);  // stamps frame and phase
double gameTime();
double realTime();
}

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept { if (this != &o) { reset(); h_ = o.h_; o.h_ = {}; } return *this; }
    Routine(const Routine&) = delete;
    ~Routine() { reset(); }

    Handle release() { Handle h = h_; h_ = {}; return h; }
    bool valid() const { return bool(h_); }

    // Awaiting a routine runs it as a child of the awaiting one.
    bool await_ready() const noexcept { return !h_; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> parent) {
        detail::beginWait(parent.promise().wait, WaitKind::Child);
        parent.promise().wait.child = release();
    }
    void await_resume() const noexcept {}

private:
    void reset() { if (h_) { h_.destroy(); h_ = {}; } }
    Handle h_;
};

template <WaitKind K>
struct SimpleWait {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) { detail::beginWait(h.promise().wait, K); }
    void await_resume() const noexcept {}
};
using NextFrame = SimpleWait<WaitKind::NextFrame>;
using WaitForEndOfFrame = SimpleWait<WaitKind::EndOfFrame>;

struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) {
        auto& w = h.promise().wait;
        detail::beginWait(w, WaitKind::GameSeconds);
        w.until = detail::gameTime() + seconds;
    }
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) {
        auto& w = h.promise().wait;
        detail::beginWait(w, WaitKind::RealSeconds);
        w.until = detail::realTime() + seconds;
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;
    bool invert = false;
    bool await_ready() const { return condition && (condition() != invert); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) {
        auto& w = h.promise().wait;
        detail::beginWait(w, WaitKind::Until);
        w.condition = condition;
        w.invert = invert;
    }
    void await_resume() const noexcept {}
};
inline WaitUntil WaitWhile(std::function<bool()> condition) { return WaitUntil{std::move(condition), true}; }

struct Await {
    AsyncOp op;
    bool await_ready() const noexcept { return !op || op->isDone; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) {
        auto& w = h.promise().wait;
        detail::beginWait(w, WaitKind::Async);
        w.op = op;
    }
    void await_resume() const noexcept {}
};

// Identifies a started routine, to stop it. Null (0) when nothing was started.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

class Behaviour;

// The static runner: routines that belong to no scene object. They survive scene loads.
struct Routines {
    static RoutineHandle start(Routine r);
    static void stop(RoutineHandle h);
    static bool isRunning(RoutineHandle h);
    static size_t runningCount();
};

}  // namespace eng
