// The career run scene as a player meets it: the HUD's gauges, distance and warning, the job's
// own hints, Escape, the start terminal, RESET and what may open while it runs, and knocks.
#include <gtest/gtest.h>

#include <cmath>

#include "CareerRunFixture.h"
#include "career/BusImpact.h"
#include "career/BusSystem.h"
#include "career/CustomPlayer.h"
#include "career/DriverHud.h"
#include "career/DpSystem.h"
#include "career/Route.h"
#include "career/TargetTrigger.h"
#include "platform/Audio.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Ui.h"

using namespace eng;

namespace {

// Drives the career run scene in-process and checks what the player sees. A test starts a run with
// startRun or the autopilot, feeds it axes, key taps, clicks or touches, and lets the engine
// advance before it looks, because the HUD shows a change only after a frame has run. It then
// finds HUD objects by name and compares their text, colour or visibility with values taken from
// the bus and the route. The helpers look up the current bus and route at each call, so they keep
// working after a test starts another run.
class RunScene : public CareerRun {
protected:
    static VehicleController* bus() { return VehicleSystem::activePlayerVehicle(); }
    static Route* route() { return Route::instance.get(); }
    // Metres along the route, by projecting the bus onto it. It is the same scale as a stop's
    // distance, so subtracting the two gives the way still to go.
    static float along() { return route()->project(bus()->transform().position()); }
    static Text* text(const char* name) {
        SceneObject* o = findAny(name);
        return o ? o->getComponent<Text>() : nullptr;
    }
    // Searches below the named parent, so a common child name such as "Text" or "Name" finds the
    // right label.
    static Text* childText(const char* parent, const char* child) {
        Transform* t = findAny(parent)->transform().find(child);
        return t ? t->gameObject()->getComponent<Text>() : nullptr;
    }
    // Counts an object under a hidden parent as inactive, and a missing one too.
    static bool active(const char* name) {
        SceneObject* o = findAny(name);
        return o && o->activeInHierarchy();
    }
    // What a click at the centre of `name` would reach.
    static SceneObject* reachable(const char* name) {
        SceneObject* o = findObject(name);
        if (!o) return nullptr;
        // The result equals the object itself only when nothing lies over its centre, which is how
        // tests tell that a button is not covered.
        return Ui::raycast(screenRectOf(*o).center());
    }
    // Holds the axis for the whole time and then lets go, so later frames run without throttle. A
    // negative value brakes a rolling bus and backs up a standing one.
    static void drive(float vertical, double seconds) {
        Input::setAxis("Vertical", vertical);
        Engine::runSeconds(seconds);
        Input::clearAxis("Vertical");
    }
    static void pressEscape() {
        Input::tapKey(Key::Escape);
        Engine::runFrames(2);
    }
};

TEST_F(RunScene, EachJobShowsWhatItAsksFor) {
    // Two flags cover four objects: `passengers` picks between the passenger and destination
    // panels, and `doors` covers both the door button and the stop sign.
    struct Case { int job; const char* guide; bool passengers, doors; const char* caption, *target; };
    for (Case c : {Case{0, "Drive to the stop, halt, open the doors", true, true, "NEXT STOP", "Jatrabari Stop"},
                   Case{1, "Drive to the Narayanganj terminal", false, false, "TERMINAL", "Narayanganj"}}) {
        SCOPED_TRACE(c.job);
        startRun(c.job);
        EXPECT_EQ(text("GuideText")->text, c.guide);
        EXPECT_EQ(active("PassengerPanel"), c.passengers);
        EXPECT_EQ(active("DestinationPanel"), !c.passengers);
        EXPECT_EQ(active("DoorButton"), c.doors);
        EXPECT_EQ(active("BusStopSignHolder"), c.doors);
        EXPECT_EQ(text("TargetCaption")->text, c.caption);
        EXPECT_EQ(text("TargetName")->text, c.target);
        if (!c.passengers) {
            EXPECT_EQ(childText("DestinationPanel", "Name")->text, "Narayanganj");
        }
    }
}

TEST_F(RunScene, TheGaugesFollowTheBus) {
    startRun(0);
    EXPECT_EQ(text("SpeedText")->text, "0");
    drive(1, 4);
    Engine::runFrames(1);
    EXPECT_GT(bus()->speed(), 10.0f);
    // Rounded to the nearest whole number, so 12.6 reads "13". The extra frame above lets the
    // readout catch up with the speed it is compared with.
    EXPECT_EQ(text("SpeedText")->text, std::to_string(int(std::lround(bus()->speed()))));

    auto* fill = findObject("FuelGauge")->transform().find("Fill")->gameObject()->getComponent<Image>();
    auto* hud = findObject("HUD")->getComponent<DriverHud>();
    bus()->setFuelTank(bus()->fuelTankCapacity() / 2);
    Engine::runFrames(1);
    EXPECT_NEAR(fill->fillAmount, 0.5f, 0.01f);
    // Litres round up: 0.2 L left still reads "1 L", and 0 shows only for an empty tank.
    EXPECT_EQ(text("FuelText")->text, std::to_string(int(std::ceil(bus()->fuelTank()))) + " L");
    EXPECT_EQ(fill->color, hud->fuelColor);
    // A tenth of the tank lies below the limit for the low colour, while the half tank above did
    // not.
    bus()->setFuelTank(bus()->fuelTankCapacity() * 0.1f);
    Engine::runFrames(1);
    EXPECT_EQ(fill->color, hud->fuelLowColor) << "a low tank shows red";

    float first = route()->stops.front().distance;
    float ahead = first - along();
    EXPECT_EQ(text("TargetDistance")->text, DriverHud::distanceText(ahead));

    // overshot by 30 m: the stop is still the one to serve, behind the bus
    float past = first + 30;
    bus()->transform().setPosition(route()->lanePoint(past, true) + Vec3{0, 0.3f, 0});
    // Without this the speed from the drive would carry the bus on, and the readout would no
    // longer be exactly 30 m.
    bus()->rigidbody()->setVelocity({});
    Engine::runFrames(3);
    EXPECT_EQ(text("TargetName")->text, "Jatrabari Stop");
    EXPECT_EQ(text("TargetDistance")->text, "30 m back");
    EXPECT_FALSE(active("StopWarning"));
}

// The autopilot drives to the first stop: the warning is up from 150 m until the bus stands in
// the stop, the distance only falls, and the served stop turns grey on the route strip.
TEST_F(RunScene, TheWarningComesBeforeTheStopAndTheStripFollows) {
    Autopilot::Options o;
    o.job = 0;
    auto* a = pilot(o);
    int wrong = 0, warned = 0;
    // Minus one means not yet taken; a real marker position is a fraction of the strip and cannot
    // be negative.
    float startMarker = -1;
    // Starts above any real distance, so the first reading never counts as a rise.
    int lastDistance = 1 << 30, rises = 0;
    run(a, 300, [&] {
        if (!GameManager::instance || !route() || !bus() || !findObject("StopWarning")) return;
        TargetTrigger* first = route()->stops.front().trigger.get();
        // Checking ends once the stop is served: the readout then moves to the next stop, and that
        // jump would count as a rise.
        if (!first || first->used) return;
        float ahead = route()->stops.front().distance - along();
        bool shown = active("StopWarning");
        bool arrived = bus()->getComponent<BusSystem>()->trigger.get() == first;
        // The bands leave slack around the 150 m limit: at 130 m the warning must show, at 170 m
        // it must not, and at 145 m either will do. Both counters sit under the one condition, so
        // `warned` above zero proves that the band was really passed through.
        if (ahead > 20 && ahead < 140 && !arrived) wrong += !shown, warned += shown;
        if (ahead > 160 || arrived) wrong += shown;
        auto* hud = findObject("HUD")->getComponent<DriverHud>();
        // Compared with the previous reading, with 10 of tolerance: 212 after 205 passes, 216
        // after 205 is a rise.
        if (hud->shownDistance() > lastDistance + 10) ++rises;
        lastDistance = hud->shownDistance();
        if (startMarker < 0) startMarker = findObject("BusMarker")->getComponent<RectTransform>()->anchorMin.x;
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(warned, 0);
    EXPECT_EQ(childText("StopWarning", "Text")->text, "Stop ahead \u2014 150 m");
    EXPECT_EQ(rises, 0) << "the distance to the stop only falls on the way";
    Engine::runFrames(2);
    auto* hud = findObject("HUD")->getComponent<DriverHud>();
    EXPECT_EQ(findAny("StopMarker0")->getComponent<Image>()->color, hud->servedColor);
    EXPECT_EQ(findAny("StopMarker1")->getComponent<Image>()->color, hud->stopColor);
    // The strip maps the whole route to 0..1, so a stop at 900 m of a 9000 m route sits at 0.1.
    float stopAt = route()->stops.front().distance / route()->length();
    EXPECT_GT(stopAt, startMarker + 0.01f) << "the bus moved along the strip from 150 m before the stop";
    EXPECT_NEAR(findObject("BusMarker")->getComponent<RectTransform>()->anchorMin.x, stopAt, 0.003f) << "the bus is at the stop";
    EXPECT_EQ(text("TargetName")->text, "Shanir Akhra Stop") << "the readout moves on to the next stop";
}

TEST_F(RunScene, EscapeOpensAndClosesThePausePanel) {
    startRun(0);
    pressEscape();
    EXPECT_TRUE(active("PausePanel"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    pressEscape();
    EXPECT_FALSE(active("UniversalPanel"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    // Escape must neither close this screen nor put the pause panel over it. Time stays stopped
    // until the reward is claimed.
    hud()->CallReward();
    pressEscape();
    EXPECT_FALSE(active("UniversalPanel")) << "a reward screen holds the run by itself";
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    hud()->ClaimReward();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

// Backing out of the departure bay into the start terminal's yard is no arrival.
TEST_F(RunScene, ReversingIntoTheStartTerminalIsNoArrival) {
    startRun(0);
    // A point 7 m up the route from the terminal's own position; a smaller along() means the bus
    // has backed past it.
    float entrance = route()->project(route()->terminals[0]->transform().position()) + 7;
    drive(-1, 7);
    EXPECT_LT(along(), entrance) << "the bus backed into the yard";
    // Gives an arrival time to show itself before the checks that none happened.
    Engine::runSeconds(3);
    EXPECT_FALSE(active("RewardUI"));
    EXPECT_EQ(Global::totalCoin, 0);
    EXPECT_TRUE(bus()->canControl());
    EXPECT_TRUE(bus()->engineRunning());
    drive(1, 5);
    EXPECT_GT(bus()->speed(), 10.0f) << "and drives out again";
}

// The reported sequence: forward 2 s, back 3 s, RESET; then a pause while the reset runs. The
// pause panel is above the reset's overlay, and the reset completes once the run goes on.
TEST_F(RunScene, AResetFinishesWhateverOpensMeanwhile) {
    startRun(0);
    drive(1, 2);
    drive(-1, 3);
    ASSERT_TRUE(Ui::click(std::string_view("TrafficResetButton")));
    Engine::runFrames(3);
    EXPECT_TRUE(active("LoadingOverlay"));
    pressEscape();
    ASSERT_TRUE(active("PausePanel"));
    EXPECT_EQ(reachable("ResumeButton"), findObject("ResumeButton")) << "the overlay does not cover the pause panel";
    double before = Time::time();
    // Time scale is 0 here, so the reset makes no progress however long the engine runs.
    Engine::runSeconds(5);
    EXPECT_TRUE(active("LoadingOverlay")) << "a paused run resets when it runs again";
    Ui::click(std::string_view("ResumeButton"));  // (the click hides its own button, so it reports no handler)
    ASSERT_FALSE(active("UniversalPanel"));
    Engine::runSeconds(4);
    EXPECT_FALSE(active("LoadingOverlay"));
    EXPECT_TRUE(bus()->canControl());
    EXPECT_GT(Time::time() - before, 3.5);

    ASSERT_TRUE(Ui::click(std::string_view("TrafficResetButton")));
    Engine::runFrames(3);
    // Unlike the pause panel, a reward screen takes the overlay down, though the reset still has
    // to finish after the claim.
    hud()->CallReward();  // a reward screen opening while the bus is away
    Engine::runSeconds(1);
    EXPECT_FALSE(active("LoadingOverlay"));
    EXPECT_EQ(reachable("ClaimButton"), findObject("ClaimButton"));
    Ui::click(std::string_view("ClaimButton"));
    EXPECT_EQ(Global::totalCoin, 500);
    Engine::runSeconds(4);
    EXPECT_TRUE(bus()->canControl());
    EXPECT_FALSE(active("LoadingOverlay"));
    EXPECT_LT(std::fabs(bus()->transform().position().x), 60.0f) << "the bus is back on the road, not 2 km away";
}

TEST_F(RunScene, ResetPutsTheBusBackOnItsLane) {
    startRun(0);
    // Well away from the start, so a reset to the nearest point can be told from one back to the
    // departure bay.
    float d = along() + 120;
    Vec3 dir = route()->directionAt(d);
    // Swapping x and z with one sign turned gives the sideways direction: {0, 0, 1} becomes {1, 0,
    // 0}. Moving 22 m straight sideways keeps the nearest route point at d, which the check after
    // the reset relies on.
    Vec3 grass = route()->pointAt(d) + Vec3{dir.z, 0, -dir.x} * 22 + Vec3{0, 2, 0};
    bus()->transform().setPosition(grass);
    bus()->transform().setEulerAngles({0, 40, 180});  // on its roof in the grass
    Engine::runSeconds(2);
    ASSERT_TRUE(Ui::click(std::string_view("TrafficResetButton")));
    Engine::runSeconds(5);
    Vec3 p = bus()->transform().position();
    Vec3 lane = route()->lanePoint(route()->project(p), true);
    // Height is left out, since the bus's origin need not lie at road level.
    EXPECT_LT(distance(Vec3{p.x, 0, p.z}, Vec3{lane.x, 0, lane.z}), 0.6f) << "in the middle of its lane";
    EXPECT_NEAR(route()->project(p), d, 2.0f) << "at the nearest point";
    // The y of the up vector is the cosine of the tilt, so 0.98 allows about 11 degrees.
    EXPECT_GT((bus()->transform().rotation() * Vec3::up()).y, 0.98f) << "upright";
    EXPECT_GT(dot(bus()->transform().forward(), route()->directionAt(d)), 0.98f) << "facing along the route";
    EXPECT_LT(bus()->speed(), 1.0f);
    EXPECT_TRUE(bus()->canControl());
}

// Hard braking and a reset are no knocks; driving into a wall is, heard and felt.
TEST_F(RunScene, HittingSomethingSolidIsHeardAndShakesTheCamera) {
    startRun(0);
    auto* impact = bus()->getComponent<BusImpact>();
    ASSERT_NE(impact, nullptr);
    drive(1, 5);
    drive(-1, 3);  // full brakes
    ASSERT_TRUE(Ui::click(std::string_view("TrafficResetButton")));
    Engine::runSeconds(4.5);
    EXPECT_EQ(impact->knocks(), 0);

    // Measured only now, because the reset may have moved the bus.
    float d = along() + 25;
    auto* wall = SceneObject::create("Wall");
    wall->transform().setPosition(route()->lanePoint(d, true) + Vec3{0, 2, 0});
    // Turned to the route, the box stands 8 m across the road and 1 m thick along it. Raised by 2
    // m, its 4 m height starts at lane level.
    wall->transform().setRotation(Quat::lookRotation(route()->directionAt(d)));
    wall->addComponent<BoxCollider>(Vec3{8, 4, 1});
    auto* lens = findObject("MainCamera");
    auto* shake = lens->getComponent<CameraShake>();
    ASSERT_NE(shake, nullptr);
    float strongest = 0;
    Input::setAxis("Vertical", 1);
    Engine::runUntil([&] {
        // The camera rests at its local origin, so this length is the shake's offset. The peak is
        // kept because a single frame may catch the swing near zero.
        strongest = std::max(strongest, lens->transform().localPosition().length());
        return impact->knocks() > 0 && strongest > 0.01f;
    }, 10.0);
    Input::clearAxis("Vertical");
    // The wait above also ends after 10 seconds without a knock, so the result is checked again
    // here.
    ASSERT_GT(impact->knocks(), 0);
    AudioSource* bump = impact->sound.get();
    EXPECT_EQ(bump->clip, AudioClips::get("bump"));
    EXPECT_TRUE(bump->isPlaying());
    EXPECT_GT(strongest, 0.01f) << "the camera shakes";
    Engine::runSeconds(3);
    EXPECT_LT(lens->transform().localPosition().length(), 1e-3f) << "and settles";
}

}  // namespace

namespace {
// The HUD's horn: held, the bus's horn sounds and the traffic's honk flag is up; let go, the
// horn stops; a quick tap still honks for a moment.
TEST_F(RunScene, TheHornButtonHonksWhileHeld) {
    startRun(0);
    Engine::runFrames(2);
    AudioSource* horn = bus()->getComponent<DpSystem>()->audioSource.get();
    ASSERT_NE(horn, nullptr);
    ASSERT_TRUE(active("HornButton"));
    UiRect r = screenRectOf(*findObject("HornButton"));
    // The touch stays down until endTouch gets the same id, so the frames between are one long
    // press.
    Input::beginTouch(3, r.center());
    Engine::runFrames(30);
    EXPECT_TRUE(horn->isPlaying());
    EXPECT_EQ(horn->clip, AudioClips::get("horn"));
    EXPECT_TRUE(CustomPlayer::isHonked) << "the traffic hears it";
    Input::endTouch(3);
    Engine::runFrames(3);
    EXPECT_FALSE(horn->isPlaying());

    ASSERT_TRUE(Ui::click(std::string_view("HornButton")));  // press and release between two frames
    Engine::runFrames(2);
    EXPECT_TRUE(horn->isPlaying());
    // The tap's honk must outlast the two frames above but be over half a second later.
    Engine::runSeconds(0.5);
    EXPECT_FALSE(horn->isPlaying());
}
}  // namespace
