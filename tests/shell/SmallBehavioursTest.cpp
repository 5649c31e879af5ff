// The small behaviours of the interface shell: switching off after a delay, turning a model
// with one finger, and the decorations that turn or follow a wheel.
#include <gtest/gtest.h>

#include <cmath>

#include "ShellFixture.h"
#include "platform/Input.h"
#include "platform/SceneObject.h"
#include "ui/AutoTurnOff.h"
#include "ui/DragHandler.h"
#include "ui/FakeWheel.h"
#include "ui/GRCamRotate.h"
#include "ui/Rotating.h"

using namespace eng;

namespace {
// Yaw in degrees folded into (-180, 180].
float yawOf(const Transform& t) { return deltaAngle(0.0f, t.eulerAngles().y); }
}  // namespace

using SmallBehavioursTest = ShellTest;

// The countdown adds up unpaused time only. 5 s and 4.9 s make 9.9 s, so the object is still on,
// and a further 0.2 s makes 10.1 s and switches it off. The 30 s spent at time scale 0 would have
// ended the delay early if real time counted.
TEST_F(SmallBehavioursTest, AutoTurnOffWaitsTenSecondsOfGameTimeOnce) {
    auto* o = SceneObject::create("Hint");
    o->addComponent<AutoTurnOff>();
    run(5);
    Time::setTimeScale(0);  // paused: the delay stands still
    run(30);
    EXPECT_TRUE(o->activeSelf());
    Time::setTimeScale(1);
    run(4.9);
    EXPECT_TRUE(o->activeSelf()) << "went off before 10 s of game time";
    run(0.2);
    EXPECT_FALSE(o->activeSelf());

    o->setActive(true);  // shown again: no second countdown
    // Longer than the whole delay, so a countdown that started again would have switched the
    // object off by now.
    run(15);
    EXPECT_TRUE(o->activeSelf());
}

TEST_F(SmallBehavioursTest, OneFingerTurnsTheModelAndTheNextDragContinues) {
    auto* model = SceneObject::create("Model");
    // The leading colons pick the global class, whatever names the using directive brings in from
    // eng.
    auto* drag = model->addComponent<::DragHandler>();
    drag->smoothness = 30.0f;  // 10 px in a 1/60 s frame: 5 degrees
    run(0.02);

    Input::beginTouch(0, {100, 100});
    Input::moveTouch(0, {110, 100}, 1);
    Input::moveTouch(0, {120, 100}, 2);
    Input::endTouch(0, 3);
    Engine::runFrames(5);
    // Two moves of 10 px at 5 degrees each add up to 10 degrees in y, while x holds the 10 px of a
    // single move and not the 20 px of the whole drag.
    EXPECT_NEAR(drag->y, 10.0f, 1e-3f);
    EXPECT_NEAR(yawOf(model->transform()), 10.0f, 1e-3f);
    EXPECT_EQ(drag->x, 10.0f);

    // The finger lands 180 px away from where the last drag ended, and that jump must not turn the
    // model. Only the 10 px move back counts: 10 - 5 = 5 degrees.
    Input::beginTouch(0, {300, 100});
    Input::moveTouch(0, {290, 100}, 1);  // back the other way, from where it stopped
    Input::endTouch(0, 2);
    Engine::runFrames(4);
    EXPECT_NEAR(yawOf(model->transform()), 5.0f, 1e-3f);
}

TEST_F(SmallBehavioursTest, TwoFingersNeverTurnTheModel) {
    auto* model = SceneObject::create("Model");
    auto* drag = model->addComponent<::DragHandler>();
    drag->smoothness = 30.0f;
    Input::beginTouch(0, {100, 100});
    Input::beginTouch(1, {400, 100});
    // Both fingers travel 20 px a step. One finger alone would turn the model 10 degrees each step
    // at this smoothness, so a drag that got through would be far outside the tolerance.
    for (int i = 1; i <= 5; ++i) {
        Input::moveTouch(0, {100.0f + 20 * i, 100}, i);
        Input::moveTouch(1, {400.0f + 20 * i, 100}, i);
    }
    Input::endTouch(0, 6);
    Input::endTouch(1, 6);
    Engine::runFrames(8);
    EXPECT_EQ(drag->y, 0.0f);
    EXPECT_EQ(drag->x, 0.0f);
    EXPECT_NEAR(yawOf(model->transform()), 0.0f, 1e-4f);
}

TEST_F(SmallBehavioursTest, TurningDecorationsFollowGameTimeOrFrames) {
    auto* sign = SceneObject::create("Sign");
    sign->addComponent<Rotating>()->speed = 45.0f;
    auto* rig = SceneObject::create("CameraRig");
    rig->transform().setLocalEulerAngles({0, 0, 20});  // the rig's own vertical axis is tilted
    rig->addComponent<GRCamRotate>();
    run(0.02);
    // Taken after the first frame, so only the 30 frames below count for the rig. The sign is
    // measured from its creation, so its expected yaw includes that first frame.
    Quat rigStart = rig->transform().localRotation();

    Engine::setHeadlessFrameSeconds(1.0 / 30.0);  // slower frames: the rig's step stays the same
    Engine::runFrames(30);
    // 30 frames of 1/30 s turn the sign 45 degrees, and the earlier 1/60 s frame adds 0.75.
    EXPECT_NEAR(yawOf(sign->transform()), 45.0f + 45.0f / 60.0f, 1e-2f);
    // The rig turns 0.3 degrees a frame, 9 in all, however long a frame lasts. Multiplying on the
    // right applies the turn about the rig's own tilted axis, not the world's.
    Quat expected = rigStart * Quat::angleAxis(30 * 0.3f, Vec3::up());
    EXPECT_NEAR(Quat::angle(rig->transform().localRotation(), expected), 0.0f, 1e-2f);

    Time::setTimeScale(0);
    float before = yawOf(sign->transform());
    Engine::runFrames(30);
    EXPECT_NEAR(yawOf(sign->transform()), before, 1e-4f) << "the sign stands still while paused";
}

TEST_F(SmallBehavioursTest, AFakeWheelTakesTheRealWheelsHeightAndRotation) {
    auto* real = SceneObject::create("Wheel");
    real->transform().setPosition({5, 0.8f, 7});
    real->transform().setRotation(Quat::euler(35, 10, 0));
    // The parent is raised and turned, so local and world values differ. A wheel that copied the
    // height or rotation into its local transform would miss the checks below.
    auto* body = SceneObject::create("DisplayBody");
    body->transform().setPosition({0, 2, 0});
    body->transform().setRotation(Quat::euler(0, 90, 0));
    FakeWheel* fake = nullptr;
    buildDeferred([&] {
        auto* o = SceneObject::create("FakeWheel", body);
        o->transform().setLocalPosition({1, 0, 3});
        fake = o->addComponent<FakeWheel>();
        fake->referenceWheel = real;
    });
    Vec3 start = fake->transform().position();
    run(0.02);
    Vec3 p = fake->transform().position();
    EXPECT_NEAR(p.x, start.x, 1e-4f);
    EXPECT_NEAR(p.y, 0.8f, 1e-4f);
    EXPECT_NEAR(p.z, start.z, 1e-4f);
    EXPECT_NEAR(Quat::angle(fake->transform().rotation(), real->transform().rotation()), 0.0f, 1e-2f);
}
