// Animator: playing and cross-fading states of a door, bool-driven transitions, clip events,
// looping, speed and time modes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Fixture.h"
#include "platform/Animation.h"
#include "platform/SceneObject.h"

using namespace eng;

namespace {
// States can be addressed by hash or by name; the tests mix both forms so that each is exercised.
const int kOpen = Animator::stringToHash("DoorOpen");
const int kClose = Animator::stringToHash("DoorClose");

// A door hinge that turns 0 -> 90 degrees of yaw in 1 second to open, back in 1 second to close.
std::shared_ptr<AnimatorController> doorController() {
    // The first state added is the one an animator starts in. Idle has no clip, and the two door
    // clips address the hinge by name, so "Hinge" must match the child created in SetUp().
    auto c = std::make_shared<AnimatorController>();
    c->addState("Idle");
    c->addState("DoorOpen", AnimationClip("DoorOpen", 1.0f).rotationKey("Hinge", 0, {0, 0, 0}).rotationKey("Hinge", 1, {0, 90, 0}));
    c->addState("DoorClose", AnimationClip("DoorClose", 1.0f).rotationKey("Hinge", 0, {0, 90, 0}).rotationKey("Hinge", 1, {0, 0, 0}));
    return c;
}

// Counts the operation an animation event calls by name.
class Pinged : public Behaviour {
public:
    int pings = 0;
    // The name must match the string given to AnimationClip::event(), since that is the only link
    // between the clip and this counter.
    void awake() override { registerOperation("Ping", [this] { pings++; }); }
};

// The hinge's yaw in (-180, 180], so a closed door reads 0 rather than 359.99.
float hingeYaw(SceneObject* bus) { return deltaAngle(0.0f, bus->transform().find("Hinge")->localEulerAngles().y); }
}  // namespace

// Gives each test a "bus" with a "Hinge" child and an animator on the parent, starting in Idle.
// The pointers are plain references into the scene; the fixture does not delete them.
class AnimatorTest : public HeadlessTest {
protected:
    void SetUp() override {
        // The base set-up comes first: it prepares the engine and starts recording the warnings
        // that some tests count.
        HeadlessTest::SetUp();
        bus = SceneObject::create("bus");
        SceneObject::create("Hinge", bus);
        animator = bus->addComponent<Animator>(doorController());
    }
    SceneObject* bus = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, StartsInTheFirstStateAndPlaySwitchesAtOnce) {
    EXPECT_TRUE(animator->currentStateIs("Idle"));
    animator->play(kOpen, 1.0f);  // straight to the end of the opening
    Engine::step();
    EXPECT_TRUE(animator->currentStateIs(kOpen));
    EXPECT_FALSE(animator->isInTransition());
    EXPECT_NEAR(hingeYaw(bus), 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(animator->normalisedTime(), 1.0f);

    animator->play("DoorClose");
    run(0.5);
    // Thirty frames at 60 per second are half of the closing clip, so 90 degrees has come down to
    // 45. One frame turns the hinge 1.5 degrees, so the tolerance is less than a frame.
    EXPECT_NEAR(hingeYaw(bus), 45.0f, 1.0f);
    EXPECT_NEAR(animator->normalisedTime(), 0.5f, 0.02f);
    // Now 1.5 s into a 1 s clip: the pose and the normalised time both hold at the end instead of
    // running on.
    run(1.0);
    EXPECT_NEAR(hingeYaw(bus), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(animator->normalisedTime(), 1.0f) << "a one-shot clip stops at its end";
}

TEST_F(AnimatorTest, CrossFadesReachTheTargetState) {
    struct Row { const char* what; std::function<void()> fade; float fadeSeconds; };
    // From the 1-second closing state, a normalised duration of 1 lasts 1 second; 0.5 s in
    // fixed time lasts 0.5 s.
    Row rows[] = {
        {"normalised 1", [&] { animator->crossFade(kOpen, 1.0f, true); }, 1.0f},
        {"fixed 0.5 s", [&] { animator->crossFadeInFixedTime("DoorOpen", 0.5f); }, 0.5f},
    };
    for (auto& r : rows) {
        // Puts each row in the same starting pose, the end of the closing clip, whatever the
        // previous fade left behind.
        animator->play(kClose, 1.0f);
        Engine::step();
        ASSERT_NEAR(hingeYaw(bus), 0.0f, 1e-3f);
        r.fade();
        run(r.fadeSeconds * 0.5);
        EXPECT_TRUE(animator->isInTransition()) << r.what;
        EXPECT_TRUE(animator->currentStateIs(kOpen)) << r.what << ": the destination is the current state";
        float mid = hingeYaw(bus);
        // Halfway through, the yaw is a blend of the closed pose and the partly played opening.
        // The bounds are wide because only being clearly between the two poses matters.
        EXPECT_GT(mid, 1.0f) << r.what;
        EXPECT_LT(mid, 89.0f) << r.what;
        // The second half of the fade plus two spare frames, so rounding to whole frames cannot
        // leave the transition just short of its end.
        run(r.fadeSeconds * 0.5 + 2.0 / 60.0);
        EXPECT_FALSE(animator->isInTransition()) << r.what;
        run(1.0);
        EXPECT_NEAR(hingeYaw(bus), 90.0f, 1e-3f) << r.what;
    }
    // Fading again to the state already reached starts nothing.
    animator->crossFade(kOpen, 1.0f);
    Engine::step();
    EXPECT_FALSE(animator->isInTransition());
    EXPECT_NEAR(hingeYaw(bus), 90.0f, 1e-3f);
}

TEST_F(AnimatorTest, BoolParametersSwitchStates) {
    auto c = doorController();
    // The arguments are parameter, value, target state, fade length, whether that length is
    // normalised, and optionally the state to leave. Without "DoorOpen" as the last one, the
    // parameter's initial false would send Idle straight into DoorClose.
    c->addBool("Door").addTransition("Door", true, "DoorOpen", 0.2f, false).addTransition("Door", false, "DoorClose", 0.2f, false, "DoorOpen");
    animator->setController(c);
    run(0.5);
    EXPECT_TRUE(animator->currentStateIs("Idle")) << "false at start only leaves DoorOpen";

    animator->setBool("Door", true);
    EXPECT_TRUE(animator->getBool("Door"));
    Engine::step();
    EXPECT_TRUE(animator->currentStateIs(kOpen));
    // Enough for the 0.2 s fade and the whole 1 s clip.
    run(1.5);
    EXPECT_NEAR(hingeYaw(bus), 90.0f, 1e-3f);

    // The same parameter addressed by hash, where the call above used its name.
    animator->setBool(Animator::stringToHash("Door"), false);
    Engine::step();
    EXPECT_TRUE(animator->currentStateIs(kClose));
    run(1.5);
    EXPECT_NEAR(hingeYaw(bus), 0.0f, 1e-3f);
    EXPECT_TRUE(animator->currentStateIs(kClose)) << "no transition leads out of DoorClose";

    // Names the controller does not know: one warning each, nothing changes.
    animator->setBool("Window", true);
    animator->setBool("Window", true);
    animator->crossFade("Fly", 0.1f);
    EXPECT_FALSE(animator->getBool("Window"));
    EXPECT_TRUE(animator->currentStateIs(kClose));
    // Three calls but two warnings: the repeated "Window" is reported once and "Fly" once. Reading
    // the unknown parameter with getBool() adds none.
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(AnimatorTest, AnEventFiresOnceAtItsTime) {
    auto* pinged = bus->addComponent<Pinged>();
    int callbacks = 0;
    auto c = std::make_shared<AnimatorController>();
    c->addState("Idle");
    // One event calls an operation by name and the other a function directly. They are added out
    // of time order, 1.0 before 0.0, and must still fire at their own times.
    c->addState("Plane", AnimationClip("Plane", 2.0f).event(1.0f, "Ping").event(0.0f, [&] { callbacks++; }));
    c->addState("Loop", AnimationClip("Loop", 1.0f, true).event(0.5f, "Ping"));
    animator->setController(c);

    animator->play("Plane");
    run(0.9);
    EXPECT_EQ(pinged->pings, 0);
    EXPECT_EQ(callbacks, 1) << "an event at 0 fires as the state begins";
    // Moves from 0.9 s to 1.1 s, across the event at 1.0 s.
    run(0.2);
    EXPECT_EQ(pinged->pings, 1);
    run(3.0);
    EXPECT_EQ(pinged->pings, 1) << "a one-shot clip fires each event once";
    EXPECT_EQ(callbacks, 1);

    // A looping clip fires once per pass: at 0.5, 1.5 and 2.5 seconds.
    pinged->pings = 0;
    animator->play("Loop");
    run(2.75);
    EXPECT_EQ(pinged->pings, 3);
    // For a looping clip the normalised time keeps counting passes: 2.75 means two full passes and
    // three quarters of the third.
    EXPECT_NEAR(animator->normalisedTime(), 2.75f, 0.02f);

    // Replaying restarts the pass: the event fires again.
    animator->play("Plane");
    run(1.1);
    // The event at 0 fired again on the replay, taking the count from 1 to 2.
    EXPECT_EQ(callbacks, 2);
    // A clean log also shows that "Ping" was found each time it was called.
    EXPECT_TRUE(warnings.empty());
}

TEST_F(AnimatorTest, SpeedAndTimeModes) {
    // The expected yaw is 90 degrees times speed times the clip time that passes in half a second:
    // 90 x 1 x 0.5 = 45, and at double speed 90.
    struct Row { const char* what; float timeScale; AnimatorUpdateMode mode; float speed; float expectedYaw; };
    Row rows[] = {
        {"normal time at scale 1", 1, AnimatorUpdateMode::Normal, 1, 45},
        {"double speed", 1, AnimatorUpdateMode::Normal, 2, 90},
        {"paused: scaled time stands still", 0, AnimatorUpdateMode::Normal, 1, 0},
        {"paused: unscaled time plays on", 0, AnimatorUpdateMode::UnscaledTime, 1, 45},
    };
    for (auto& r : rows) {
        Time::setTimeScale(r.timeScale);
        animator->updateMode = r.mode;
        animator->speed = r.speed;
        // Restarts the clip even though the state is already current. The first paused row relies
        // on this: the row before it leaves the hinge at 90, and it must read 0 without any scaled
        // time passing.
        animator->play(kOpen);
        run(0.5);
        EXPECT_NEAR(hingeYaw(bus), r.expectedYaw, 1.0f) << r.what;
    }
}

TEST_F(AnimatorTest, APrototypeCopyPlaysTheSameStates) {
    animator->play(kOpen, 1.0f);
    // An inactive object serves as the prototype; the copy is activated separately, so only the
    // copy plays during the run below.
    bus->setActive(false);
    SceneObject* copy = instantiate(*bus);
    copy->setActive(true);
    auto* a = copy->getComponent<Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->currentStateIs(kOpen));
    a->crossFade(kClose, 0.1f, false);
    // Covers the 0.1 s fade and the 1 s closing clip with time to spare.
    run(1.5);
    EXPECT_NEAR(hingeYaw(copy), 0.0f, 1e-3f);
    EXPECT_TRUE(animator->currentStateIs(kOpen)) << "the prototype's own state is untouched";
}
