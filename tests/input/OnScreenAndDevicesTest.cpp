// The analog sources beside the keyboard: on-screen controls, a steering wheel and the tilt
// sensor, and how they share the driving axes with the keys (the largest magnitude wins).
#include <gtest/gtest.h>

#include "common/EngineFixture.h"
#include "platform/Input.h"

using namespace eng;

class OnScreenInput : public EngineTest {};

TEST_F(OnScreenInput, OnScreenControlsJoinTheKeysAndTheLargerWins) {
    Input::setTouchAxis("Horizontal", 0.3f);
    EXPECT_EQ(Input::getAxisRaw("Horizontal"), 0.0f) << "from the next frame, like every input";
    Engine::step();
    EXPECT_FLOAT_EQ(Input::getAxisRaw("Horizontal"), 0.3f);
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.3f) << "analog: not smoothed";
    Input::pressKey(Key::LeftArrow);
    // The two sources are not added, which would give -0.7; the one with the larger magnitude is
    // taken whole.
    Engine::step();
    EXPECT_FLOAT_EQ(Input::getAxisRaw("Horizontal"), -1.0f) << "a full key press beats a light tilt";
    Input::releaseKey(Key::LeftArrow);
    // Both sources are let go, since either one left active would keep the axis away from 0.
    Input::clearTouchAxis("Horizontal");
    Engine::step();
    EXPECT_EQ(Input::getAxisRaw("Horizontal"), 0.0f);

    Input::setTouchAxis("Throttle", -0.5f);  // clamped to the pedal's range
    // 7 is cut to 1. Vertical also has a negative half, while Throttle stops at 0.
    Input::setTouchAxis("Vertical", 7.0f);
    Engine::step();
    EXPECT_EQ(Input::getAxisRaw("Throttle"), 0.0f);
    EXPECT_EQ(Input::getAxisRaw("Vertical"), 1.0f);
}

TEST_F(OnScreenInput, ASteeringWheelSteersAndItsPedalsDriveAndBrake) {
    EXPECT_FALSE(Input::wheelConnected());
    // Setting an axis is enough to count the wheel as connected; no setWheelConnected(true) comes
    // before it.
    Input::setWheelAxis(WheelAxis::Steer, -0.4f);
    Input::setWheelAxis(WheelAxis::Throttle, 0.8f);
    Engine::step();
    EXPECT_TRUE(Input::wheelConnected());
    EXPECT_FLOAT_EQ(Input::getAxisRaw("Horizontal"), -0.4f);
    EXPECT_FLOAT_EQ(Input::getAxisRaw("Vertical"), 0.8f);
    EXPECT_FLOAT_EQ(Input::getAxisRaw("Throttle"), 0.8f);
    // The throttle is let go first, so Vertical shows the brake alone: 0.6 on the pedal reads as
    // -0.6 there and as +0.6 on Brake.
    Input::setWheelAxis(WheelAxis::Throttle, 0);
    Input::setWheelAxis(WheelAxis::Brake, 0.6f);
    Engine::step();
    EXPECT_FLOAT_EQ(Input::getAxisRaw("Vertical"), -0.6f);
    EXPECT_FLOAT_EQ(Input::getAxisRaw("Brake"), 0.6f);
    // The wheel is still turned to -0.4, so the 0 below comes from unplugging it and not from
    // centring it.
    Input::setWheelConnected(false);
    Engine::step();
    EXPECT_EQ(Input::getAxisRaw("Horizontal"), 0.0f) << "unplugged: its axes rest";
}

TEST_F(OnScreenInput, TheTiltSensorIsThereOnceItReports) {
    EXPECT_FALSE(Input::accelerometerAvailable());
    EXPECT_EQ(Input::acceleration().y, 0.0f);
    // The values go well beyond 1 in size, so reading back -3 shows that nothing clamps them to an
    // axis range.
    Input::setAcceleration({0.5f, -3.0f, -9.0f});
    Engine::step();
    EXPECT_TRUE(Input::accelerometerAvailable());
    EXPECT_FLOAT_EQ(Input::acceleration().y, -3.0f);
}
