// The main-thread inbox, the waiter and the scene-object helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/EngineFixture.h"
#include "platform/Time.h"
#include "util/MainThreadDispatcher.h"
#include "util/SceneObjectExtension.h"
#include "util/Waiter.h"

using namespace eng;

// Checks work that runs later: actions queued from other threads for an engine step, waits counted
// in frames or seconds, and scene-object helpers that destroy, disable or run something after a
// delay. The dispatcher tests share one static instance, which has to be dropped after each test
// because one of them requires that none exists. Tests of engine time advance it with steps, while
// the wall-clock tests step and sleep in turn until enough real time has passed.
class Dispatcher : public EngineTest {
protected:
    // Drops the static handle while the engine is still up, since it would otherwise carry over
    // into the next test.
    void TearDown() override {
        MainThreadDispatcher::instance.reset();
        EngineTest::TearDown();
    }
};

TEST_F(Dispatcher, ActionsFromTwoThreadsRunInQueueOrderAtTheNextStep) {
    MainThreadDispatcher::Init();
    Engine::step();
    std::vector<int> ran;
    std::thread a([&] { MainThreadDispatcher::Execute([&] { ran.push_back(1); }); });
    // Joining the first thread before starting the second fixes the queue order, so 1 before 2 is
    // a firm expectation and not a race.
    a.join();
    std::thread b([&] { MainThreadDispatcher::Execute([&] { ran.push_back(2); }); });
    b.join();
    EXPECT_TRUE(ran.empty());
    Engine::step();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(Dispatcher, AnActionThatQueuesAnotherRunsItOneStepLater) {
    MainThreadDispatcher::Init();
    Engine::step();
    std::vector<uint64_t> frames;
    MainThreadDispatcher::Execute([&] {
        frames.push_back(Time::frameCount());
        // Queued while the batch is running, so it belongs to the next step: if the outer action
        // runs in frame n, this one records n + 1.
        MainThreadDispatcher::Execute([&] { frames.push_back(Time::frameCount()); });
    });
    Engine::runFrames(3);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], frames[0] + 1);
}

TEST_F(Dispatcher, AnEmptyInboxTakesNoLock) {
    MainThreadDispatcher::Init();
    Engine::step();
    EXPECT_TRUE(MainThreadDispatcher::isFreeNow());
    // Hold the inbox lock from here: a frame with an empty inbox must not wait for it.
    std::atomic<bool> stepped{false};
    MainThreadDispatcher::lockForTests().lock();
    // The step runs on a second thread so that a blocked one cannot hang the test. The loop waits
    // about 2 s (200 x 10 ms) at least before giving up, and the unlock then lets the thread
    // finish.
    std::thread t([&] { Engine::step(); stepped = true; });
    for (int i = 0; i < 200 && !stepped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Read before the unlock: afterwards even a step that had waited for the lock would set the
    // flag.
    bool steppedWhileLocked = stepped;
    MainThreadDispatcher::lockForTests().unlock();
    t.join();
    EXPECT_TRUE(steppedWhileLocked);
}

TEST_F(Dispatcher, ADisabledDispatcherIsReplacedAndQueuedActionsStillRun) {
    MainThreadDispatcher::Init();
    Engine::step();
    auto first = MainThreadDispatcher::instance;
    int ran = 0;
    MainThreadDispatcher::Execute([&] { ++ran; });
    // Disabling clears the instance but not the inbox. The action queued above is run by the
    // replacement, once.
    first->setEnabled(false);
    EXPECT_FALSE(MainThreadDispatcher::instance);
    MainThreadDispatcher::Init();
    EXPECT_TRUE(MainThreadDispatcher::instance);
    EXPECT_NE(MainThreadDispatcher::instance.get(), first.get());
    Engine::runFrames(2);
    EXPECT_EQ(ran, 1);
}

TEST_F(Dispatcher, AFailingActionEndsItsBatchAndTheRestIsDropped) {
    MainThreadDispatcher::Init();
    Engine::step();
    int ran = 0;
    MainThreadDispatcher::Execute([] { throw std::runtime_error("bad action"); });
    // Queued behind the failing action in the same batch, so it is lost and not merely delayed:
    // three frames later the count is still 0.
    MainThreadDispatcher::Execute([&] { ++ran; });
    Engine::runFrames(3);
    EXPECT_EQ(ran, 0);
    MainThreadDispatcher::Execute([&] { ++ran; });
    Engine::step();
    EXPECT_EQ(ran, 1) << "the dispatcher keeps working after a failure";
}

class WaiterTest : public EngineTest {};

TEST_F(WaiterTest, FrameCountsAndRealSeconds) {
    uint64_t start = Time::frameCount();
    int zero = 0;
    Waiter::Wait(0, [&] { ++zero; });
    EXPECT_EQ(zero, 1) << "0 frames runs inside the call";
    Waiter::Wait(-2, nullptr);  // no action: nothing happens

    uint64_t ranAt = 0;
    // No step has run since start was read, so the third frame from here is start + 3. The two
    // spare frames would expose a late or repeated run.
    Waiter::Wait(3, [&] { ranAt = Time::frameCount(); });
    Engine::runFrames(5);
    EXPECT_EQ(ranAt, start + 3);

    int eof = 0;
    Waiter::WaitEndOfFrame(0, [&] { ++eof; });
    EXPECT_EQ(eof, 1);
    Waiter::WaitEndOfFrame(2, [&] { ++eof; });
    Engine::step();
    EXPECT_EQ(eof, 1);
    Engine::step();
    EXPECT_EQ(eof, 2);

    // Game time stands still from here, so a wait that still ends must be counting unscaled time.
    Time::setTimeScale(0);
    double t0 = Time::unscaledTime();
    double ranReal = -1;
    Waiter::Wait(2.0f, [&] { ranReal = Time::unscaledTime(); });
    // 1.9 s falls short of the 2 s wait and leaves the -1 marker in place; the next 0.2 s passes
    // it, with a tolerance for the length of a frame.
    Engine::runSeconds(1.9);
    EXPECT_LT(ranReal, 0);
    Engine::runSeconds(0.2);
    EXPECT_NEAR(ranReal - t0, 2.0, 1.0 / 30);
    int zeroSeconds = 0;
    // The literal's type picks the overload: 0.0f means seconds and waits for a step, while the
    // integer 0 above means frames and runs at once.
    Waiter::Wait(0.0f, [&] { ++zeroSeconds; });
    EXPECT_EQ(zeroSeconds, 0) << "a seconds wait never runs inside the call";
    Engine::step();
    EXPECT_EQ(zeroSeconds, 1);
}

class Extension : public EngineTest {};

TEST_F(Extension, KillAllChildKeepsCountingUntilTheFrameEnds) {
    auto* holder = SceneObject::create("holder");
    SceneObjectExtension::KillAllChild(holder);  // no children: nothing
    for (int i = 0; i < 5; ++i) SceneObject::create("row" + std::to_string(i), holder);
    auto list = SceneObjectExtension::GetChildList(holder);
    auto array = SceneObjectExtension::GetChilldArray(holder);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list, array);
    EXPECT_EQ(list[3]->name(), "row3");
    SceneObjectExtension::KillAllChild(holder);
    // The children go only as the frame finishes, so code that counts them right after the call
    // still sees 5.
    EXPECT_EQ(holder->transform().childCount(), 5);
    Engine::step();
    EXPECT_EQ(holder->transform().childCount(), 0);
}

TEST_F(Extension, SetKillActivatesThenDestroysAfterGameSeconds) {
    auto* go = SceneObject::create("go");
    go->setActive(false);
    // The handle reads as null once the object is destroyed, so it can be tested where the raw
    // pointer would dangle.
    Ref<SceneObject> r(go);
    SceneObjectExtension::SetKill(go, 1.0f);
    EXPECT_TRUE(go->activeSelf());
    Engine::runSeconds(0.9);
    EXPECT_TRUE(r);
    Engine::runSeconds(0.2);
    EXPECT_FALSE(r);
}

// Steps the engine until the given real time has passed. Counting frames would not do, because
// headless frames are not tied to the wall clock that these timers follow.
static void stepFor(std::chrono::milliseconds wall) {
    auto end = std::chrono::steady_clock::now() + wall;
    while (std::chrono::steady_clock::now() < end) {
        Engine::step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The deactivation comes from a wall-clock timer: never before 1.5 s of real time, whatever
// the time scale or the frame rate (the bound is one-sided, so a slow machine cannot fail it).
TEST_F(Extension, SetDisableTimeUsesTheWallClock) {
    auto* a = SceneObject::create("a");
    auto* b = SceneObject::create("b");
    b->setActive(false);
    using Clock = std::chrono::steady_clock;
    // Taken before both calls, so the measured time cannot come out shorter than the real delay.
    const auto t0 = Clock::now();
    SceneObjectExtension::SetDisableTime(a, 1.5f);
    SceneObjectExtension::SetDisableTime(b, 1.5f, true);
    EXPECT_TRUE(b->activeSelf()) << "setActive activates at once";
    Time::setTimeScale(0);  // wall-clock: the time scale does not matter
    // When each was first seen inactive: no sooner than 1.5 s after the call.
    for (SceneObject* o : {a, b}) {
        while (o->activeSelf() && Clock::now() - t0 < std::chrono::seconds(30)) stepFor(std::chrono::milliseconds(10));
        // The second object is looked at only after the first has gone inactive, so its figure may
        // be late but not early, which is enough for a lower bound. The 30 s cap turns a timer
        // that never fires into a failed check instead of a hang.
        const auto seenInactive = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        EXPECT_FALSE(o->activeSelf()) << o->name();
        EXPECT_GE(seenInactive, 1500) << o->name();
    }
}

TEST_F(Extension, DelayActionOutcomes) {
    int ran = 0;
    auto now = SceneObjectExtension::DelayAction(0, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(now->isCompleted);
    // A negative delay faults without running the action, which is why the count is still 1 at the
    // end.
    auto negative = SceneObjectExtension::DelayAction(-5, [&] { ++ran; });
    EXPECT_TRUE(negative->isFaulted);
    auto missing = SceneObjectExtension::DelayAction(0, nullptr);
    EXPECT_TRUE(missing->isFaulted);
    auto failing = SceneObjectExtension::DelayAction(20, [] { throw std::runtime_error("nope"); });
    auto gone = SceneObject::create("gone");
    SceneObjectExtension::SetDisableTime(gone, 0.02f);
    // Destroyed before its 20 ms timer is due, so the stepping below covers a timer whose target
    // is gone.
    destroy(gone);
    stepFor(std::chrono::milliseconds(150));
    EXPECT_TRUE(failing->isFaulted);
    EXPECT_EQ(failing->error, "nope");
    EXPECT_EQ(ran, 1);
}

TEST_F(Dispatcher, AWorkerThreadNeverCreatesTheDispatcher) {
    ASSERT_FALSE(MainThreadDispatcher::instance);
    int ran = 0;
    std::thread t([&] { MainThreadDispatcher::Execute([&] { ++ran; }); });
    t.join();
    EXPECT_FALSE(MainThreadDispatcher::instance) << "only the frame loop makes scene objects";
    MainThreadDispatcher::Init();
    Engine::runFrames(2);
    EXPECT_EQ(ran, 1) << "the queued action runs once a dispatcher exists";
}
