// Timed routines: each kind of wait at time scale 1 and 0, children, stopping with the object.
#include <gtest/gtest.h>

#include "common/EngineFixture.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

using namespace eng;

namespace {
// Checks when each kind of wait lets a coroutine go on, and what ends it early. Starting a routine
// runs its body up to the first wait; from there it moves when the test advances the engine with
// step, runFrames or runSeconds. Routines report through pointers to the test's locals, which the
// test reads between frames. Routines::start uses a runner tied to no object, while startRoutine
// on a component binds the routine to that component's object.
struct Host : Behaviour {};

// Awaiting the Routine that waitKind returns runs it as a child, so one body serves for any kind
// of wait. waitKind is taken by value because the coroutine outlives the call that created it.
Routine waitThen(std::function<Routine()> waitKind, int* done) {
    co_await waitKind();
    ++*done;
}
// Two routines rather than one with a co_await in each branch, which crashes Clang 14.
Routine realSeconds(float s) { co_await WaitForSecondsRealtime{s}; }
Routine gameSeconds(float s) { co_await WaitForSeconds{s}; }
// Not a coroutine itself: it hands back one of the two, whose body holds the wait.
Routine seconds(float s, bool real) { return real ? realSeconds(s) : gameSeconds(s); }
}  // namespace

class Routines_ : public EngineTest {};

TEST_F(Routines_, StartRunsUpToTheFirstWaitAndNextFrameResumesNextFrame) {
    std::vector<int> marks;
    auto r = [](std::vector<int>* m) -> Routine {
        m->push_back(Time::frameCount());
        co_await NextFrame{};
        m->push_back(Time::frameCount());
        co_await NextFrame{};
        m->push_back(Time::frameCount());
    };
    Engine::runFrames(2);
    Routines::start(r(&marks));
    // No frame has run since the start, so the mark 2 shows that the body began inside start()
    // itself.
    EXPECT_EQ(marks, std::vector<int>{2});
    Engine::runFrames(3);
    // Three frames are run where two would do; the third would expose an extra resume.
    EXPECT_EQ(marks, (std::vector<int>{2, 3, 4}));
}

TEST_F(Routines_, SecondsWaitsAtTimeScaleOneAndZero) {
    struct Case { const char* name; bool real; float scale; double runFor; bool expectDone; };
    std::vector<Case> cases = {
        {"game seconds at scale 1", false, 1, 1.05, true},
        {"game seconds stand still at scale 0", false, 0, 5.0, false},
        {"real seconds at scale 1", true, 1, 1.05, true},
        {"real seconds keep running at scale 0", true, 0, 1.05, true},
        {"not before its time", true, 1, 0.9, false},
    };
    for (auto& c : cases) {
        startEngine();
        Time::setTimeScale(c.scale);
        int done = 0;
        Routines::start(waitThen([&] { return seconds(1.0f, c.real); }, &done));
        Engine::runSeconds(c.runFor);
        // Tests for exactly 1, so a routine resumed twice fails as well.
        EXPECT_EQ(done == 1, c.expectDone) << c.name;
        Time::setTimeScale(1);
    }
}

TEST_F(Routines_, EndOfFrameUntilAndAsyncWaits) {
    // One counter numbers the events, so the larger number happened later. Despite its name,
    // updateSeen holds the number of the latest late call.
    int order = 0, eofSeen = -1, updateSeen = -1;
    struct Probe : Behaviour { int* order; int* seen; void lateUpdate() override { *seen = ++*order; } };
    auto* p = SceneObject::create("p")->addComponent<Probe>();
    p->order = &order;
    p->seen = &updateSeen;
    Engine::step();
    // State goes in as parameters, which are copied into the coroutine's frame. Captures would
    // stay in the lambda object, a temporary that is gone by the time the routine resumes.
    Routines::start([](int* order, int* seen) -> Routine {
        co_await WaitForEndOfFrame{};
        *seen = ++*order;
    }(&order, &eofSeen));
    Engine::step();
    // The first step gives the late call number 1; in the second the late call takes 2 and the
    // routine 3, so 3 > 2.
    EXPECT_GT(eofSeen, updateSeen) << "end-of-frame waits resume after the late calls";

    bool flag = false, passed = false;
    Routines::start([](bool* flag, bool* passed) -> Routine {
        co_await WaitUntil{[flag] { return *flag; }};
        *passed = true;
    }(&flag, &passed));
    Engine::runFrames(3);
    EXPECT_FALSE(passed);
    // Setting the flag resumes nothing by itself; the condition is looked at again during the next
    // step.
    flag = true;
    Engine::step();
    EXPECT_TRUE(passed);

    auto op = std::make_shared<AsyncOperation>();
    bool awaited = false;
    Routines::start([](AsyncOp op, bool* a) -> Routine { co_await Await{op}; *a = true; }(op, &awaited));
    Engine::runFrames(2);
    EXPECT_FALSE(awaited);
    op->complete();
    Engine::step();
    EXPECT_TRUE(awaited);
}

TEST_F(Routines_, ChildRoutinesRunInsideTheirParent) {
    std::vector<std::string> trace;
    auto child = [](std::vector<std::string>* t) -> Routine {
        t->push_back("child-start");
        co_await NextFrame{};
        t->push_back("child-end");
    };
    // The captured child lives in this lambda object, not in the coroutine frame, so parent has to
    // stay a named local for as long as the routine runs.
    auto parent = [child](std::vector<std::string>* t) -> Routine {
        t->push_back("parent-start");
        co_await child(t);
        t->push_back("parent-end");
    };
    Routines::start(parent(&trace));
    // The child starts within the same call, without waiting for a frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"parent-start", "child-start"}));
    Engine::step();
    // The parent goes on in the frame in which its child ends; returning from a child costs no
    // extra frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"parent-start", "child-start", "child-end", "parent-end"}));
}

TEST_F(Routines_, RoutinesStopWithTheirObjectAndOnRequest) {
    struct Case { const char* name; std::function<void(SceneObject*, Host*, RoutineHandle)> act; };
    std::vector<Case> cases = {
        {"deactivating the object", [](SceneObject* o, Host*, RoutineHandle) { o->setActive(false); }},
        {"destroying the object", [](SceneObject* o, Host*, RoutineHandle) { destroy(o); }},
        {"stopping the one routine", [](SceneObject*, Host* h, RoutineHandle r) { h->stopRoutine(r); }},
        {"stopping all", [](SceneObject*, Host* h, RoutineHandle) { h->stopAllRoutines(); }},
    };
    for (auto& c : cases) {
        startEngine();
        auto* o = SceneObject::create("o");
        auto* h = o->addComponent<Host>();
        int ticks = 0;
        // Counts after the wait, so starting adds nothing and ticks equals the number of frames
        // the routine was resumed in.
        auto r = h->startRoutine([](int* t) -> Routine { for (;;) { co_await NextFrame{}; ++*t; } }(&ticks));
        Engine::runFrames(2);
        // Shows the routine was running before the action; otherwise an unchanged count afterwards
        // would prove nothing.
        ASSERT_EQ(ticks, 2) << c.name;
        c.act(o, h, r);
        Engine::runFrames(3);
        EXPECT_EQ(ticks, 2) << c.name;
    }
    // a routine on the static runner belongs to nothing and keeps going
    startEngine();
    int ticks = 0;
    Routines::start([](int* t) -> Routine { for (;;) { co_await NextFrame{}; ++*t; } }(&ticks));
    Engine::runFrames(3);
    EXPECT_EQ(ticks, 3);
}

TEST_F(Routines_, DelayedCallsByNameInGameTime) {
    struct Door : Behaviour {
        int closed = 0;
        // The name is bound to its function in awake, which addComponent has already run when the
        // test calls invoke.
        void awake() override { registerOperation("Close", [this] { ++closed; }); }
    };
    auto* d = SceneObject::create("d")->addComponent<Door>();
    d->invoke("Close", 2.0f);
    EXPECT_TRUE(d->isInvoking("Close"));
    Engine::runSeconds(1.9);
    EXPECT_EQ(d->closed, 0);
    // 1.9 s + 0.2 s = 2.1 s, just past the 2 s delay.
    Engine::runSeconds(0.2);
    EXPECT_EQ(d->closed, 1);
    d->invoke("Close", 1.0f);
    d->cancelInvoke("Close");
    Engine::runSeconds(2);
    EXPECT_EQ(d->closed, 1);
    d->invoke("Missing", 0.0f);  // logs a warning, nothing else
    Engine::step();
}

// Awaiting costs nobody a share: GCC 12 destroys some co_await temporaries twice, which once
// dropped an awaited operation's reference count one too many (a use-after-free). Every share
// taken while waiting is given back exactly once.
TEST_F(Routines_, AwaitingGivesBackEveryShareExactlyOnce) {
    auto op = std::make_shared<AsyncOperation>();
    auto later = std::make_shared<AsyncOperation>();
    auto owned = std::make_shared<int>(7);
    auto ready = [owned, later] { return later->isDone; };  // a condition that owns: named
    bool done = false;
    Routines::start([](AsyncOp op, AsyncOp later, decltype(ready)* ready, bool* done) -> Routine {
        co_await Await{op};
        co_await Await{[&later] { return later; }()};  // an operation handed over as a temporary
        co_await WaitUntil{*ready};
        co_await WaitUntil{[done] { return !*done; }};  // true at once: no suspension
        *done = true;
    }(op, later, &ready, &done));
    // Both operations are still pending, so the routine stays suspended across frames while it
    // holds its shares.
    Engine::runFrames(2);
    op->complete();
    Engine::runFrames(2);
    later->complete();
    Engine::runFrames(3);
    ASSERT_TRUE(done);
    // The routine's parameters and waits took further shares of all three objects. A share not
    // returned would make these counts too high, one returned twice too low.
    EXPECT_EQ(op.use_count(), 1) << "only the test holds the operation once the routine is gone";
    EXPECT_EQ(later.use_count(), 2) << "the test and the condition";
    EXPECT_EQ(owned.use_count(), 2) << "the test and the condition";
}
