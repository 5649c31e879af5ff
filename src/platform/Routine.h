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
// Awaiters own nothing. GCC 12 destroys some temporaries of a co_await expression twice (an
// aggregate awaiter such as `Await{op}`, a lambda with captures); so every awaiter here is
// trivially destructible and holds only pointers, and the wait's state is copied into the
// routine when it suspends. The operand of a co_await is safe as long as it owns nothing
// either: `co_await eng::Await{op}` with a named `op` (or a call that returns the op),
// `co_await eng::WaitUntil{[&] { return done; }}` with a lambda that captures by reference or
// trivially copyable values. A condition that must own something (a string, a shared_ptr) is
// named first: `auto ready = [name] { ... }; co_await eng::WaitUntil{ready};` (the compiler
// refuses an owning temporary there).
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
#include <type_traits>
#include <vector>

namespace eng {

// Background work the frame loop can await: scene loads, unloads, web requests. Always made
// with std::make_shared (AsyncOp); a waiting routine holds a share.
struct AsyncOperation : std::enable_shared_from_this<AsyncOperation> {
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

// Waits until `condition` answers true (WaitWhile: false), tested once per frame. The condition
// is copied into a box that the routine takes over when it suspends (or that await_resume frees
// when the condition held at once), so the awaiter itself stays trivially destructible.
class WaitUntil {
public:
    template <class F>
    WaitUntil(F&& condition, bool invert = false) : box_(new Box{std::function<bool()>(std::forward<F>(condition)), invert}) {
        static_assert(std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::decay_t<F>>,
                      "a temporary condition that owns something is destroyed twice by some compilers inside "
                      "co_await: name it first (auto ready = [..] {..}; co_await WaitUntil{ready};)");
    }
    WaitUntil(const WaitUntil&) = delete;
    WaitUntil& operator=(const WaitUntil&) = delete;
    WaitUntil(WaitUntil&& o) noexcept : box_(o.box_) { o.box_ = nullptr; }

    bool await_ready() const { return box_ && box_->condition && (box_->condition() != box_->invert); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) {
        auto& w = h.promise().wait;
        detail::beginWait(w, WaitKind::Until);
        w.condition = std::move(box_->condition);
        w.invert = box_->invert;
        drop();
    }
    void await_resume() noexcept { drop(); }

private:
    struct Box {
        std::function<bool()> condition;
        bool invert;
    };
    void drop() noexcept {
        delete box_;
        box_ = nullptr;
    }
    Box* box_;
};
template <class F>
WaitUntil WaitWhile(F&& condition) {
    return WaitUntil(std::forward<F>(condition), true);
}

// Waits for an asynchronous operation (a scene load, a web request). Holds the operation by
// pointer; the routine keeps it alive while it waits.
class Await {
public:
    Await(const AsyncOp& op) : op_(op.get()) {}
    bool await_ready() const noexcept { return !op_ || op_->isDone; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) {
        auto& w = h.promise().wait;
        detail::beginWait(w, WaitKind::Async);
        w.op = op_->shared_from_this();
    }
    void await_resume() const noexcept {}

private:
    AsyncOperation* op_;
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
