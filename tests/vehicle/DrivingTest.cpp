// Driving the bus: acceleration to top speed, braking to a standstill, reverse, steering, the
// engine and control flags, the fuel tank, the default input source, and determinism.
#include <cmath>

#include "platform/Input.h"
#include "platform/Log.h"
#include "vehicle/VehicleFixture.h"

using namespace eng;

namespace {
float z(VehicleController* v) { return v->transform().position().z; }
}  // namespace

TEST_F(VehicleTest, FullThrottleAcceleratesGentlyToAboutTopSpeed) {
    for (bool six : {false, true}) {
        SCOPED_TRACE(six ? "six wheels" : "four wheels");
        Engine::shutdown();
        SetUp();
        auto* bus = makeBus({0, 0.4f, 0}, six);
        Engine::runFrames(50);  // settle on the suspension
        EXPECT_TRUE(bus->wheelGrounded(0) && bus->wheelGrounded(bus->wheelCount() - 1));
        EXPECT_LT(bus->speed(), 0.5f);

        drive(bus, throttle(1), 5);
        EXPECT_GT(bus->forwardSpeed(), 20.0f);  // moving, forward (+z)
        EXPECT_LT(bus->forwardSpeed(), 45.0f);  // but no sports car
        EXPECT_GT(z(bus), 10.0f);
        float top = 0;
        for (int i = 0; i < 40; ++i) {
            drive(bus, throttle(1), 1);
            top = std::max(top, bus->speed());
        }
        EXPECT_GT(top, 88.0f);
        EXPECT_LT(top, 101.0f);
        EXPECT_NEAR(bus->transform().position().x, 0.0f, 0.5f);  // straight ahead
        EXPECT_GT(bus->transform().up().y, 0.99f);
    }
}

TEST_F(VehicleTest, BrakesStopTheBusAndItStaysStopped) {
    auto* bus = makeBus();
    drive(bus, throttle(1), 12);
    float v0 = bus->speed();
    ASSERT_GT(v0, 55.0f);
    float z0 = z(bus);
    drive(bus, braking(1), 6);
    float ms = v0 / 3.6f;
    EXPECT_LT(z(bus) - z0, ms * ms / (2 * 5.0f));  // better than 5 m/s^2
    EXPECT_EQ(int(bus->speed()), 0);               // what the doors test
    drive(bus, {}, 5);                             // released: it does not creep
    EXPECT_EQ(int(bus->speed()), 0);
}

TEST_F(VehicleTest, ReverseGearDrivesBackwardsSlowly) {
    auto* bus = makeBus();
    VehicleInput back;
    back.reverse = true;
    back.throttle = 1;
    drive(bus, back, 15);
    EXPECT_LT(z(bus), -20.0f);
    EXPECT_LT(bus->forwardSpeed(), -10.0f);
    EXPECT_GT(bus->forwardSpeed(), -21.0f);
}

TEST_F(VehicleTest, SteeringRightTurnsRightInACircleThatNeedsRoom) {
    auto* bus = makeBus();
    drive(bus, throttle(0.3f), 3);
    drive(bus, throttle(0.3f, 1), 6);  // settle into the circle
    EXPECT_GT(bus->transform().position().x, 2.0f);  // heading +z, right is +x
    EXPECT_GT(bus->steerAngle(), 20.0f);
    float minX = 1e9f, maxX = -1e9f;
    for (int i = 0; i < 1500; ++i) {
        Engine::step();
        float x = bus->transform().position().x;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
    EXPECT_GT(maxX - minX, 18.0f);  // a bus, not a kart
    EXPECT_LT(maxX - minX, 34.0f);
    EXPECT_GT(bus->transform().up().y, 0.98f);  // upright in the turn
}

// With the engine off or without control the bus does not drive; without control the input
// source is not even asked.
TEST_F(VehicleTest, NoDriveWithTheEngineOffOrWithoutControl) {
    struct Case { const char* name; bool engine; bool control; };
    for (Case c : {Case{"engine off", false, true}, Case{"no control", true, false}}) {
        SCOPED_TRACE(c.name);
        Engine::shutdown();
        SetUp();
        auto* bus = makeBus();
        int asked = 0;
        bus->setInputSource([&] { ++asked; return throttle(1); });
        if (!c.engine) bus->killEngine();
        bus->setCanControl(c.control);
        Engine::runFrames(250);
        EXPECT_LT(std::fabs(z(bus)), 0.05f);
        EXPECT_EQ(int(bus->speed()), 0);
        EXPECT_EQ(asked > 0, c.control);
        EXPECT_EQ(bus->input().throttle, c.control ? 1.0f : 0.0f);
    }
}

TEST_F(VehicleTest, TakingControlAwayLetsTheBusCoastToAStop) {
    auto* bus = makeBus();
    drive(bus, throttle(1), 10);
    ASSERT_GT(bus->speed(), 45.0f);
    bus->setCanControl(false);  // the input still says full throttle
    float z0 = z(bus);
    Engine::runFrames(250);
    EXPECT_GT(z(bus) - z0, 20.0f);  // rolled on a good way, no emergency stop
    Engine::runFrames(750);
    EXPECT_EQ(int(bus->speed()), 0);

    bus->setCanControl(true);  // control back: it drives again
    Engine::runFrames(100);
    EXPECT_GT(bus->speed(), 5.0f);
}

TEST_F(VehicleTest, EngineStartsAtOnceAndToggles) {
    auto* bus = makeBus();
    EXPECT_TRUE(bus->engineRunning());
    bus->killEngine();
    EXPECT_FALSE(bus->engineRunning());
    bus->toggleEngine();
    EXPECT_TRUE(bus->engineRunning());
    bus->toggleEngine();
    EXPECT_FALSE(bus->engineRunning());
    EXPECT_TRUE(bus->startEngine());
    drive(bus, throttle(1), 2);  // no crank delay: it drives in the same run
    EXPECT_GT(bus->speed(), 5.0f);
}

// A reset lifts the bus 2.8 km away and puts it back: that is no driving, and costs no fuel.
TEST_F(VehicleTest, AJumpOfTheBusBurnsNoFuel) {
    auto* bus = makeBus();
    drive(bus, throttle(0.5f), 3);
    float fuel = bus->fuelTank(), odometer = bus->odometer();
    Vec3 p = bus->transform().position();
    bus->transform().setPosition(p + Vec3{2000, 0, 2000});
    drive(bus, throttle(0.5f), 0.1f);
    bus->transform().setPosition(p);
    drive(bus, throttle(0.5f), 0.1f);
    EXPECT_LT(bus->odometer() - odometer, 3.0f) << "only the road it drove";
    EXPECT_GT(bus->fuelTank(), fuel - bus->tuning.fuelPerKm * 0.003f);
}

TEST_F(VehicleTest, DrivingBurnsFuelByThrottleAndDistanceUntilTheEngineStops) {
    auto* bus = makeBus();
    EXPECT_FLOAT_EQ(bus->fuelTank(), bus->fuelTankCapacity());  // filled when created
    drive(bus, {}, 2);
    EXPECT_FLOAT_EQ(bus->fuelTank(), bus->fuelTankCapacity());  // idling costs nothing

    drive(bus, throttle(0.5f), 20);
    float used = bus->fuelTankCapacity() - bus->fuelTank();
    float expected = bus->tuning.fuelPerKm * 0.5f * bus->odometer() / 1000.0f;
    EXPECT_GT(bus->odometer(), 50.0f);
    EXPECT_NEAR(used, expected, expected * 0.03f);

    std::vector<std::string> lines;
    int sub = Log::subscribe([&](LogLevel, const std::string& l) { lines.push_back(l); });
    bus->setFuelTank(0.01f);  // 50 m at full throttle
    drive(bus, throttle(1), 10);
    Log::unsubscribe(sub);
    EXPECT_EQ(bus->fuelTank(), 0.0f);
    EXPECT_FALSE(bus->engineRunning());
    EXPECT_FALSE(bus->startEngine());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ran out of fuel"), std::string::npos);
    drive(bus, throttle(1), 30);
    EXPECT_EQ(int(bus->speed()), 0);  // rolled to a stop on an empty tank

    bus->setFuelTank(20);
    EXPECT_TRUE(bus->startEngine());
    drive(bus, throttle(1), 3);
    EXPECT_GT(bus->speed(), 5.0f);

    bus->setFuelTank(1e6f);
    EXPECT_EQ(bus->fuelTank(), bus->fuelTankCapacity());
    bus->setFuelTankCapacity(10);
    EXPECT_EQ(bus->fuelTank(), 10.0f);
}

// With a rolling share the engine costs fuel per km even with the throttle off; standing and
// the engine off still cost nothing.
TEST_F(VehicleTest, TheRollingShareBurnsWhileTheEngineTurnsOver) {
    auto* bus = makeBus();
    bus->tuning.fuelRollingShare = 0.8f;
    drive(bus, throttle(1), 8);
    float fuel = bus->fuelTank(), odo = bus->odometer();
    drive(bus, throttle(0), 4);  // coasting, engine on
    float used = fuel - bus->fuelTank(), km = (bus->odometer() - odo) / 1000.0f;
    ASSERT_GT(km, 0.02f);
    EXPECT_NEAR(used, bus->tuning.fuelPerKm * 0.8f * km, bus->tuning.fuelPerKm * 0.8f * km * 0.05f);
    bus->killEngine();
    fuel = bus->fuelTank();
    drive(bus, throttle(0), 3);
    EXPECT_EQ(bus->fuelTank(), fuel);
}

// The default source reads the input axes: forward drives; backward brakes while rolling
// forward and drives in reverse once nearly stopped.
TEST_F(VehicleTest, TheDefaultSourceReadsTheInputAxes) {
    auto* bus = makeBus();
    Input::setAxis("Vertical", 1);
    Input::setAxis("Horizontal", 0.5f);
    Engine::runFrames(250);
    EXPECT_GT(bus->forwardSpeed(), 15.0f);
    EXPECT_GT(bus->input().steer, 0.4f);
    Input::setAxis("Vertical", -1);
    Input::setAxis("Horizontal", 0);
    Engine::runFrames(25);
    EXPECT_GT(bus->input().brake, 0.9f);
    EXPECT_FALSE(bus->input().reverse);
    Engine::runFrames(400);
    EXPECT_TRUE(bus->input().reverse);
    EXPECT_LT(bus->forwardSpeed(), -5.0f);
    Input::clearAxis("Vertical");
}

TEST_F(VehicleTest, TheSameInputScriptGivesTheSamePositions) {
    auto script = [](int step) {
        VehicleInput in;
        if (step < 500) in.throttle = 1;
        else if (step < 900) { in.throttle = 0.6f; in.steer = std::sin(step * 0.01f); }
        else if (step < 1100) in.brake = 0.8f;
        else { in.reverse = true; in.throttle = 0.7f; in.steer = -0.5f; }
        return in;
    };
    auto run = [&] {
        Engine::shutdown();
        SetUp();
        auto* bus = makeBus({3, 0.4f, -2}, false, 15);
        int step = 0;
        bus->setInputSource([&] { return script(step++); });
        Engine::runSeconds(30);
        struct Pose { Vec3 p; Quat q; float fuel; } pose{bus->transform().position(), bus->transform().rotation(), bus->fuelTank()};
        return pose;
    };
    auto a = run();
    auto b = run();
    EXPECT_EQ(a.p, b.p);
    EXPECT_EQ(a.q, b.q);
    EXPECT_EQ(a.fuel, b.fuel);
    EXPECT_GT((a.p - Vec3{3, 0, -2}).length(), 50.0f);  // it did go somewhere
}

// Bad input values are clamped, not passed to the wheels.
TEST_F(VehicleTest, InputIsClampedToItsRanges) {
    auto* bus = makeBus();
    VehicleInput wild;
    wild.throttle = 7;
    wild.brake = -3;
    wild.steer = NAN;
    wild.handbrake = 2;
    drive(bus, wild, 0.1f);
    VehicleInput got = bus->input();
    EXPECT_EQ(got.throttle, 1.0f);
    EXPECT_EQ(got.brake, 0.0f);
    EXPECT_EQ(got.steer, 0.0f);
    EXPECT_EQ(got.handbrake, 1.0f);
}
