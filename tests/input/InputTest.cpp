// Keys, axes and touches from scripted input: what a behaviour reads frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/EngineFixture.h"
#include "platform/Input.h"
#include "platform/Log.h"

using namespace eng;

// Adds nothing to EngineTest but a suite name. The tests queue input first and then call
// Engine::step(), which makes it visible, so each check reads one particular frame.
class InputTest : public EngineTest {};

TEST_F(InputTest, AKeyIsDownInItsFirstFrameHeldWhileHeldAndUpInTheFrameAfter) {
    // The 2 is the number of frames the key stays held: frames 0 and 1 read as held, the release
    // shows in frame 2, and frame 3 is at rest.
    Input::tapKey(Key::P, 2);
    struct Frame { bool down, held, up; };
    const std::vector<Frame> expected = {{true, true, false}, {false, true, false}, {false, false, true}, {false, false, false}};
    for (size_t i = 0; i < expected.size(); ++i) {
        Engine::step();
        EXPECT_EQ(Input::getKeyDown(Key::P), expected[i].down) << "frame " << i;
        EXPECT_EQ(Input::getKey(Key::P), expected[i].held) << "frame " << i;
        EXPECT_EQ(Input::getKeyUp(Key::P), expected[i].up) << "frame " << i;
    }
}

TEST_F(InputTest, APressAndReleaseBetweenTwoFramesIsNotLost) {
    // Both events fall into the same gap, yet they are told apart by frame: the first step shows
    // the press, the second the release.
    Input::pressKey(Key::H);
    Input::releaseKey(Key::H);
    Engine::step();
    EXPECT_TRUE(Input::getKeyDown(Key::H));
    Engine::step();
    EXPECT_TRUE(Input::getKeyUp(Key::H));
    EXPECT_FALSE(Input::getKey(Key::H));
}

TEST_F(InputTest, KeyAxesRampAtTheSensitivityAndSnapThroughZeroOnReversal) {
    const float step = kAxisSensitivity / 60.0f;  // headless frames are 1/60 s
    Input::pressKey(Key::RightArrow);
    Engine::step();
    EXPECT_FLOAT_EQ(Input::getAxisRaw("Horizontal"), 1.0f);
    // The raw value is already 1 in this frame, while the smoothed one has climbed a single step.
    EXPECT_NEAR(Input::getAxis("Horizontal"), step, 1e-5);
    // 30 frames are half a second, enough for the ramp to reach 1 and stop there.
    Engine::runFrames(30);
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 1.0f);

    // Reversing starts from 0, not from +1.
    Input::releaseKey(Key::RightArrow);
    Input::pressKey(Key::A);
    Engine::step();
    // Without the snap, the value would still be one step below +1 here, steering right while the
    // left key is held.
    EXPECT_NEAR(Input::getAxis("Horizontal"), -step, 1e-5);

    // Released: back to rest at the gravity.
    Engine::runFrames(30);
    Input::releaseKey(Key::A);
    Engine::step();
    // Gravity moves the value from -1 toward 0, hence the plus sign; the raw value drops to 0 at
    // once.
    EXPECT_NEAR(Input::getAxis("Horizontal"), -1.0f + kAxisGravity / 60.0f, 1e-5);
    EXPECT_FLOAT_EQ(Input::getAxisRaw("Horizontal"), 0.0f);
    Engine::runFrames(30);
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.0f);
}

TEST_F(InputTest, AxisSources) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        float leftY, rightTrigger, leftTrigger;
        const char* axis;
        float raw;
    };
    // Rescales what lies beyond the dead zone to 0..1, so the value starts from 0 at its edge
    // instead of jumping. With a dead zone of 0.2, for example, a stick at 0.5 would read 0.3 /
    // 0.8 = 0.375.
    const float deadZoned = (0.5f - kGamepadDeadZone) / (1 - kGamepadDeadZone);
    // The triggers act on Vertical as right minus left: 0.25 - 1.0 = -0.75. In the last row the
    // key's 1 is taken whole; adding the trigger's -0.5 would give 0.5.
    const std::vector<Case> cases = {
        {"left arrow", {Key::LeftArrow}, 0, 0, 0, "Horizontal", -1},
        {"both directions cancel", {Key::LeftArrow, Key::D}, 0, 0, 0, "Horizontal", 0},
        {"W", {Key::W}, 0, 0, 0, "Vertical", 1},
        {"S brakes", {Key::S}, 0, 0, 0, "Brake", 1},
        {"stick up, past the dead zone", {}, 0.5f, 0, 0, "Vertical", deadZoned},
        {"stick inside the dead zone", {}, 0.1f, 0, 0, "Vertical", 0},
        {"right trigger is throttle", {}, 0, 0.75f, 0, "Throttle", 0.75f},
        {"triggers drive Vertical", {}, 0, 0.25f, 1.0f, "Vertical", -0.75f},
        {"the larger source wins", {Key::UpArrow}, 0, 0, 0.5f, "Vertical", 1},
    };
    for (const auto& c : cases) {
        // The rows share one global input state, so the keys and axes of the row before have to go
        // first.
        Input::resetAll();
        for (Key k : c.keys) Input::pressKey(k);
        Input::setGamepadAxis(GamepadAxis::LeftY, c.leftY);
        Input::setGamepadAxis(GamepadAxis::RightTrigger, c.rightTrigger);
        Input::setGamepadAxis(GamepadAxis::LeftTrigger, c.leftTrigger);
        Engine::step();
        EXPECT_NEAR(Input::getAxisRaw(c.axis), c.raw, 1e-5) << c.what;
    }
}

TEST_F(InputTest, SetAxisOverridesForASpanOfFramesUnsmoothed) {
    // The 2 covers the first two steps; in the third the axis is back at 0 at once, with neither a
    // ramp nor gravity in between.
    Input::setAxis("Horizontal", 0.4f, 2);
    Input::setAxis("Throttle", -3.0f);  // clamped into 0..1
    Engine::step();
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.4f);
    EXPECT_FLOAT_EQ(Input::getAxis("Throttle"), 0.0f);
    Engine::step();
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.4f);
    Engine::step();
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.0f);
}

TEST_F(InputTest, AnUnknownAxisReadsZeroWithOneWarning) {
    int warnings = 0;
    int id = Log::subscribe([&](LogLevel l, const std::string& line) {
        // Filtering by the axis name keeps unrelated warnings out of the count.
        if (l == LogLevel::Warning && line.find("Sideways") != std::string::npos) ++warnings;
    });
    EXPECT_EQ(Input::getAxis("Sideways"), 0.0f);
    // The second read goes through the other function and must stay silent, or the count would be
    // 2.
    EXPECT_EQ(Input::getAxisRaw("Sideways"), 0.0f);
    Log::unsubscribe(id);
    EXPECT_EQ(warnings, 1);
}

TEST_F(InputTest, TouchPhasesFollowTheFinger) {
    Input::beginTouch(3, {100, 200});
    Engine::step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::getTouch(0).fingerId, 3);
    Engine::step();
    // Nothing was queued for the finger since the last frame, so Began gives way to Stationary
    // while the touch stays listed.
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Stationary);
    Input::moveTouch(3, {130, 190});
    Engine::step();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Moved);
    // The delta is the move since the frame before: (130, 190) - (100, 200) = (30, -10).
    EXPECT_EQ(Input::getTouch(0).deltaPosition, (Vec2{30, -10}));
    EXPECT_EQ(Input::getTouch(0).position, (Vec2{130, 190}));
    Input::endTouch(3);
    Engine::step();
    // An ended touch stays listed for one more frame so that its Ended phase can be read; the next
    // step removes it.
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    Engine::step();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, AQuickTapBeganAndEndedBetweenFramesIsSeenInBothPhases) {
    Input::beginTouch(0, {10, 10});
    Input::endTouch(0);
    // The end queued in the same gap is held back for a frame, or Began would never be seen.
    Engine::step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);
    Engine::step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
}

TEST_F(InputTest, TheHeldLeftMouseButtonIsATouch) {
    Input::moveMouse({50, 60});
    Input::pressMouse(MouseButton::Left);
    Engine::step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).fingerId, kMouseFingerId);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(Input::getMouseButtonDown(MouseButton::Left));
    Input::moveMouse({80, 60});
    Engine::step();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::getTouch(0).deltaPosition, (Vec2{30, 0}));
    EXPECT_EQ(Input::mouseDelta(), (Vec2{30, 0}));
    Input::releaseMouse(MouseButton::Left);
    Engine::step();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    Engine::step();
    EXPECT_EQ(Input::touchCount(), 0);
    // Pressed only after the left button's touch has gone, so a touch counted here could come from
    // the right button alone.
    Input::pressMouse(MouseButton::Right);
    Engine::step();
    EXPECT_EQ(Input::touchCount(), 0) << "only the left button acts as a finger";
}

TEST_F(InputTest, DelayedEventsWaitTheirFrames) {
    // With a delay of 2, the first two steps pass without the key and the third shows it going
    // down.
    Input::pressKey(Key::Space, 2);
    Engine::step();
    Engine::step();
    EXPECT_FALSE(Input::getKey(Key::Space));
    Engine::step();
    EXPECT_TRUE(Input::getKeyDown(Key::Space));
}
