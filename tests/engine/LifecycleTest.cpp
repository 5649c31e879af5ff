// The order of behaviour calls within and across frames, recorded by a Recorder behaviour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/EngineFixture.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

using namespace eng;

namespace {
// Checks which behaviour calls the engine makes and in what order. Test behaviours append strings
// such as "a:update" to one shared log; a test builds objects, advances the loop with Engine::step
// or runFrames, and compares the drained log with an expected list. The log outlives a test, so
// the fixture empties it first, and draining it between phases keeps earlier calls out of later
// comparisons. Where a count or a field value is the point, small local behaviours hold it in
// members instead.
std::vector<std::string> gLog;

class Recorder : public Behaviour {
public:
    // Physics steps are logged on request, because their number per frame depends on the frame
    // length; a test that leaves that length alone can then still compare an exact log.
    explicit Recorder(std::string tag, int order = 0, bool fixed = false) : tag_(std::move(tag)), order_(order), fixed_(fixed) {}
    void awake() override { rec("awake"); }
    void onEnable() override { rec("enable"); }
    void start() override { rec("start"); if (onStart) onStart(); }
    void fixedUpdate() override { if (fixed_) rec("fixed"); }
    // Logged before the hook runs, so what the hook causes comes after it in the log:
    // "host:update" precedes "new:awake".
    void update() override { rec("update"); if (onUpdate) onUpdate(); }
    void lateUpdate() override { rec("late"); }
    void onDisable() override { rec("disable"); }
    void onDestroy() override { rec("destroy"); }
    int executionOrder() const override { return order_; }
    std::function<void()> onStart, onUpdate;
    std::string tag_;

private:
    void rec(const char* what) { gLog.push_back(tag_ + ":" + what); }
    int order_;
    bool fixed_;
};

// Reading drains the log, so the next comparison sees just the calls made since this one. A bare
// take() discards set-up calls.
std::vector<std::string> take() { auto v = gLog; gLog.clear(); return v; }
using Calls = std::vector<std::string>;
}  // namespace

class Lifecycle : public EngineTest {
protected:
    void SetUp() override { EngineTest::SetUp(); gLog.clear(); }
};

TEST_F(Lifecycle, OrderAcrossFramesAsOneTable) {
    // One physics step per frame: 50 frames per second of game time.
    Engine::setHeadlessFrameSeconds(0.02);
    auto* o = SceneObject::create("A");
    auto* a = o->addComponent<Recorder>("a", 0, true);
    struct Row { const char* when; std::function<void()> act; Calls expected; };
    // The rows are steps of one story on the same object, not independent cases: each starts from
    // the state the previous one left, so their order matters. The first action is empty because
    // addComponent above has already logged awake and enable.
    std::vector<Row> rows = {
        {"created outside a frame: awake and enable at once", [] {}, {"a:awake", "a:enable"}},
        {"first frame: start before the physics step, frame and late calls", [] { Engine::step(); },
         {"a:start", "a:fixed", "a:update", "a:late"}},
        {"later frames: no second start", [] { Engine::step(); }, {"a:fixed", "a:update", "a:late"}},
        {"disabling", [&] { a->setEnabled(false); }, {"a:disable"}},
        {"a disabled behaviour gets no calls", [] { Engine::step(); }, {}},
        {"enabling again: no second awake or start", [&] { a->setEnabled(true); Engine::step(); },
         {"a:enable", "a:fixed", "a:update", "a:late"}},
        {"destroying: still called this frame, gone at its end", [&] { destroy(o); Engine::step(); },
         {"a:fixed", "a:update", "a:late", "a:disable", "a:destroy"}},
        {"nothing after destruction", [] { Engine::step(); }, {}},
    };
    for (auto& r : rows) {
        r.act();
        // Draining in each row keeps a mismatch from spilling its calls into the next row's
        // comparison.
        EXPECT_EQ(take(), r.expected) << r.when;
    }
}

TEST_F(Lifecycle, ObjectsCreatedDuringAFrameStartInTheNext) {
    auto* host = SceneObject::create("host")->addComponent<Recorder>("host");
    Engine::step();
    take();
    host->onUpdate = [&] {
        // The hook removes itself so that one object is created; left in place, it would add
        // another in the next frame.
        host->onUpdate = nullptr;
        SceneObject::create("late")->addComponent<Recorder>("new");
    };
    Engine::step();
    // Awake and enable run inside the host's update, at the moment of creation, but the new
    // behaviour gets neither update nor late in this frame.
    EXPECT_EQ(take(), (Calls{"host:update", "new:awake", "new:enable", "host:late"}));
    Engine::step();
    // The start comes ahead of the whole update pass, even ahead of the older host's update.
    EXPECT_EQ(take(), (Calls{"new:start", "host:update", "new:update", "host:late", "new:late"}));
}

TEST_F(Lifecycle, ExecutionOrderDecidesStartAndFrameOrder) {
    // Created in the "wrong" order: the lower execution order still runs first.
    SceneObject::create("stop")->addComponent<Recorder>("stop", 10);
    SceneObject::create("manager")->addComponent<Recorder>("manager", -100);
    // Awake and enable ran while the components were added, so they follow creation order and are
    // dropped here.
    take();
    Engine::step();
    // The order holds within each pass, not per object: both starts, then both updates, then both
    // late calls, with -100 before 10 each time.
    EXPECT_EQ(take(), (Calls{"manager:start", "stop:start", "manager:update", "stop:update", "manager:late", "stop:late"}));
}

// Only the calls a type overrides are made, whether the override is its own, inherited from a
// base class, or not public; the calls keep the execution order across types that override
// different calls, and a prototype copy gets the calls of its type.
namespace {
struct UpdateOnly : Behaviour {
    void update() override { gLog.push_back("u:update"); }
    int executionOrder() const override { return 5; }
};
struct FixedAndLate : Behaviour {
    void fixedUpdate() override { gLog.push_back(std::string(name()) + ":fixed"); }
    void lateUpdate() override { gLog.push_back(std::string(name()) + ":late"); }
    int executionOrder() const override { return -5; }
};
struct Inherits : FixedAndLate {};  // overrides nothing itself: gets its base's calls
class Hidden : public Copyable<Hidden> {
    void update() override { gLog.push_back(name() + ":update"); }  // private override
};
}  // namespace

TEST_F(Lifecycle, OnlyTheCallsATypeOverridesAreMadeInOrder) {
    Engine::setHeadlessFrameSeconds(0.02);  // one physics step per frame
    SceneObject::create("u")->addComponent<UpdateOnly>();
    SceneObject::create("fl")->addComponent<FixedAndLate>();
    SceneObject::create("in")->addComponent<Inherits>();
    auto* h = SceneObject::create("h");
    h->addComponent<Hidden>();
    Engine::step();
    take();
    Engine::step();
    // u was created first, yet h updates before it: u has order 5 and Hidden keeps the lower
    // default. The two behaviours at -5 override no update, so they appear in the fixed and late
    // passes alone, in creation order.
    EXPECT_EQ(take(), (Calls{"fl:fixed", "in:fixed", "h:update", "u:update", "fl:late", "in:late"}));
    // A plain Behaviour overrides nothing, so its set of calls is empty. It stays in the scene for
    // the frames below and adds nothing to their log.
    EXPECT_EQ(SceneObject::create("idle")->addComponent<Behaviour>()->lifecycleCalls(), 0);

    // The copy keeps the name "h", so it shows as a second "h:update" in both frames.
    instantiate(*h);  // the copy is a Hidden too
    Engine::runFrames(2);
    EXPECT_EQ(take(), (Calls{"fl:fixed", "in:fixed", "h:update", "h:update", "u:update", "fl:late", "in:late",
                             "fl:fixed", "in:fixed", "h:update", "h:update", "u:update", "fl:late", "in:late"}));
}

TEST_F(Lifecycle, BuildersSetFieldsBeforeAwake) {
    struct Configured : Behaviour {
        int value = 0;
        int seenInAwake = -1;
        void awake() override { seenInAwake = value; }
    };
    Configured* c = nullptr;
    // Outside a deferred build, addComponent calls awake at once and seenInAwake would be 0, as
    // value is set a line later. A result of -1 would mean that awake had not run at all.
    buildDeferred([&] {
        c = SceneObject::create("c")->addComponent<Configured>();
        c->value = 7;
    });
    EXPECT_EQ(c->seenInAwake, 7);
}

TEST_F(Lifecycle, DeactivatingAParentDisablesChildrenAndReactivatingEnables) {
    auto* parent = SceneObject::create("parent");
    auto* child = SceneObject::create("child", parent);
    parent->addComponent<Recorder>("p");
    child->addComponent<Recorder>("c");
    // Gets the starts out of the way, so that the log below holds the effects of the active flag
    // and nothing else.
    Engine::step();
    take();
    parent->setActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    // The child's own flag is untouched; it is inactive just because its parent is, which is why
    // reactivating the parent is enough to bring it back.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(take(), (Calls{"p:disable", "c:disable"}));
    Engine::step();
    EXPECT_EQ(take(), Calls{});
    parent->setActive(true);
    EXPECT_EQ(take(), (Calls{"p:enable", "c:enable"}));
}

TEST_F(Lifecycle, InactiveObjectsAwakeOnFirstActivation) {
    auto* o = SceneObject::create("o");
    // Must come before addComponent: on an active object the component would awake as soon as it
    // is added.
    o->setActive(false);
    o->addComponent<Recorder>("x");
    EXPECT_EQ(take(), Calls{});
    Engine::step();
    EXPECT_EQ(take(), Calls{});
    o->setActive(true);
    EXPECT_EQ(take(), (Calls{"x:awake", "x:enable"}));
    Engine::step();
    EXPECT_EQ(take(), (Calls{"x:start", "x:update", "x:late"}));
}

TEST_F(Lifecycle, PhysicsStepsFollowGameTime) {
    struct Counter : Behaviour { int steps = 0; void fixedUpdate() override { ++steps; } };
    auto* c = SceneObject::create("c")->addComponent<Counter>();
    Engine::setHeadlessFrameSeconds(0.1);  // a long frame: five steps of 0.02 s
    Engine::step();
    EXPECT_EQ(c->steps, 5);
    Time::setTimeScale(0);
    Engine::runFrames(10);
    EXPECT_EQ(c->steps, 5) << "no physics step while the time scale is 0";
    Time::setTimeScale(1);
    Engine::setHeadlessFrameSeconds(1.0 / 60.0);
    Engine::runFrames(60);  // one second
    // 5 steps from before plus 1 s / 0.02 s = 50 gives 55. The tolerance of 1 allows for rounding
    // in sixty additions of 1/60 s.
    EXPECT_NEAR(c->steps, 55, 1);
}

TEST_F(Lifecycle, AnExceptionInACallIsLoggedAndTheLoopGoesOn) {
    // Counts before throwing, so 3 shows that the behaviour is still called after its first
    // exception; dropping it from the loop would leave 1.
    struct Thrower : Behaviour { int frames = 0; void update() override { ++frames; throw std::runtime_error("boom"); } };
    auto* t = SceneObject::create("t")->addComponent<Thrower>();
    Engine::runFrames(3);
    EXPECT_EQ(t->frames, 3);
}
