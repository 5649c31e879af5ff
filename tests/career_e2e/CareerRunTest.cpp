// End to end, headless: the real scenes, the real save file, the autopilot playing through the
// main menu and the career run with the same inputs a player uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "career/Autopilot.h"
#include "career/BusSounds.h"
#include "career/CompassArrow.h"
#include "career/BusSystem.h"
#include "platform/Audio.h"
#include "career/GameManager.h"
#include "career/Route.h"
#include "career/MenuController.h"
#include "career/Passenger.h"
#include "career/TargetTrigger.h"
#include "career/UiController.h"
#include "CareerRunFixture.h"
#include "common/EngineFixture.h"
#include "common/GlobalState.h"
#include "content/BuildList.h"
#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Settings.h"
#include "platform/Scene.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"
#include "ui/DrivingControls.h"
#include "platform/Time.h"
#include "state/CurrencyController.h"
#include "state/GameData.h"
#include "ui/Controller.h"
#include "state/Global.h"
#include "state/save/SaveSystem.h"
#include "traffic/TrafficManager.h"

using namespace eng;
namespace fs = std::filesystem;


TEST_F(CareerRun, LocalServiceFromDhakaServesTheFirstStopAndSavesTheReward) {
    Autopilot::Options o;
    o.job = 0;
    o.terminal = 0;
    auto* a = pilot(o);
    bool sawRewardScreen = false, timeStoodStill = true;
    std::vector<int> deltas;
    auto coins = trackCoins(deltas);
    run(a, 300, [&] {
        coins();
        auto* gm = GameManager::instance.get();
        if (gm && gm->uiController && gm->uiController->rewardUI && gm->uiController->rewardUI->activeInHierarchy()) {
            sawRewardScreen = true;
            // until the claim (the screen then shrinks away while the run goes on)
            if (deltas.empty()) timeStoodStill &= Time::timeScale() == 0.0f;
        }
    });
    EXPECT_TRUE(sawRewardScreen);
    EXPECT_TRUE(timeStoodStill) << "the reward screen stops time";
    EXPECT_EQ(deltas, std::vector<int>{500}) << "one claim of 500";
    EXPECT_EQ(Global::totalCoin, 500);
    EXPECT_EQ(coinsOnDisk(), 500);
    EXPECT_EQ(GameManager::instance->gameMode, GameManager::GameMode::LocalService);
    ASSERT_TRUE(Route::instance);
    auto* first = Route::instance->stops.front().trigger.get();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->used) << "three boardings used the first stop up";
    // the figures who got off stay off: they stand at the stop, not back on the bus
    int standingOff = 0;
    for (auto& p : first->Outpassengers) standingOff += p && p->gameObject()->activeSelf();
    EXPECT_GT(standingOff, 0);
    EXPECT_EQ(Time::timeScale(), 1.0f) << "claiming resumes the run";
    EXPECT_EQ(Global::playerData->username, "Autopilot") << "the entered name survives the reward's reload of the save";
}

// The run's report as the autopilot writes it.
nlohmann::json reportOf(Autopilot* a, const fs::path& file) {
    EXPECT_TRUE(a->writeReport(file.string()));
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
}

// The slices a run from `terminal` meets, in order: all five loaded, the four behind it unloaded.
std::vector<std::string> slicesFrom(int terminal, int count) {
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i) v.push_back("D2N Slice" + std::to_string(terminal == 0 ? i + 1 : 5 - i));
    return v;
}

// A Local Service run from "Dhaka" serves all nine stops of the route in one trip, among the
// traffic: each stop pays its 500 once (even while late figures keep boarding with the doors
// open), and the arrow walks the stops' markers in order.
TEST_F(CareerRun, LocalServiceServesEveryStopInOneTrip) {
    Autopilot::Options o;
    o.job = 0;
    o.untilCoins = 9 * 500;
    auto* a = pilot(o);
    std::vector<int> deltas;
    run(a, 1800, trackCoins(deltas));
    // nine rewards of 500, and the road's services paid in between (two tolls, one refuel)
    std::vector<int> rewards;
    int paid = 0;
    for (int d : deltas) d > 0 ? rewards.push_back(d) : void(paid -= d);
    EXPECT_EQ(rewards, std::vector<int>(9, 500));
    EXPECT_EQ(a->stopsServed(), 9);
    EXPECT_EQ(coinsOnDisk(), 4500 - paid);
    for (const auto& s : Route::instance->stops) EXPECT_TRUE(s.served) << s.name;
    auto* arrow = findAny("CompassArrow")->getComponent<CompassArrow>();
    EXPECT_EQ(arrow->index, 9);
    EXPECT_EQ(arrow->destination->name(), "Marker Terminal") << "past the last stop it points at the terminal";

    nlohmann::json r = reportOf(a, dir_ / "local.json");
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["job"], "Local Service");
    EXPECT_EQ(r["terminal"], "Dhaka");
    EXPECT_EQ(r["timeOfDay"], "day");
    EXPECT_EQ(r["succeeded"], true);
    EXPECT_EQ(r["coinsAtStart"], 0);
    EXPECT_EQ(r["coinsAtEnd"], 4500 - paid);
    EXPECT_EQ(r["servicesCoins"], paid);
    EXPECT_EQ(r["tollsPaid"], 2);
    EXPECT_EQ(r["fuelStops"], 1) << "the run starts on a low tank";
    EXPECT_EQ(r["stopsServed"], 9);
    EXPECT_EQ(r["stopsOnRoute"], 9);
    EXPECT_EQ(r["slicesLoaded"], slicesFrom(0, 5));
    EXPECT_EQ(r["collisions"], 0) << "the autopilot never touches the traffic";
    EXPECT_GT(r["maxTrafficCars"].get<int>(), 10);
}

// City Service from either terminal crosses all five slices in one go, with the road always
// under the bus, through both toll plazas and one refuel, and returns to the menu with the
// trip's reward less what the services took. The first trip starts with 100 coins: the first
// toll takes 50, the pump stops at what the other 50 pay for, and the second toll is paid with
// an ad (or, with none ready, with the nothing that is left).
TEST_F(CareerRun, CityServiceReachesTheFarTerminalAndReturnsToTheMenu) {
    CurrencyController::CreditCoins(100);
    for (int terminal : {0, 1}) {
        SCOPED_TRACE(terminal == 0 ? "from Dhaka" : "from Narayanganj");
        int before = Global::totalCoin;
        Autopilot::Options o;
        o.job = 1;
        o.terminal = terminal;
        auto* a = pilot(o);
        std::vector<int> deltas;
        auto coins = trackCoins(deltas);
        int offRoad = 0;
        run(a, 1500, [&] {
            coins();
            VehicleController* bus = VehicleSystem::activePlayerVehicle();
            if (!bus || !Route::instance) return;
            Vec3 p = bus->transform().position();
            offRoad += !Physics::raycast(p + Vec3{0, 2, 0}, {0, -1, 0}, 6, layerBit(kDefaultLayer)).has_value();
        });
        EXPECT_EQ(offRoad, 0) << "frames without road under the bus";
        ASSERT_FALSE(deltas.empty());
        EXPECT_EQ(deltas.back(), 5000);
        EXPECT_EQ(SceneManager::activeScene()->name(), "MainMenu");
        EXPECT_EQ(Time::timeScale(), 1.0f);

        nlohmann::json r = reportOf(a, dir_ / ("city" + std::to_string(terminal) + ".json"));
        ASSERT_FALSE(r.is_discarded());
        EXPECT_EQ(r["job"], "City Service");
        EXPECT_EQ(r["terminal"], terminal == 0 ? "Dhaka" : "Narayanganj");
        int paid = r["servicesCoins"].get<int>();
        EXPECT_EQ(r["tollCoins"].get<int>() + r["fuelCoins"].get<int>(), paid);
        EXPECT_EQ(r["coinsAtStart"], before);
        EXPECT_EQ(r["coinsAtEnd"].get<int>(), before + 5000 - paid);
        EXPECT_EQ(coinsOnDisk(), before + 5000 - paid) << "every payment saved";
        EXPECT_EQ(r["tollsPaid"], 2);
        EXPECT_EQ(r["fuelStops"], 1);
        EXPECT_GT(r["fuelLitresBought"].get<double>(), 1.0);
        EXPECT_EQ(r["restaurantBreaks"], 0) << "no break unless asked";
        EXPECT_EQ(r["rescues"], 0);
        if (terminal == 0) EXPECT_EQ(paid, 100) << "the coins it had, and no more";
        else EXPECT_GE(r["tollCoins"].get<int>(), 120) << "both tolls in coins";
        // a full tank lasts about two trips
        double burnt = r["fuelBurntLitres"].get<double>();
        EXPECT_GT(burnt, 100.0 / 2.6);
        EXPECT_LT(burnt, 100.0 / 1.6);
        EXPECT_EQ(r["stopsServed"], 0);
        EXPECT_EQ(r["slicesLoaded"], slicesFrom(terminal, 5)) << "every slice, in the order the bus met them";
        EXPECT_EQ(r["slicesUnloaded"], slicesFrom(terminal, 4)) << "each one behind the bus";
        EXPECT_EQ(r["collisions"], 0);
        EXPECT_GT(r["maxTrafficCars"].get<int>(), 10);
        EXPECT_GE(r["redLightsStopped"].get<int>(), 0);
        EXPECT_GT(r["gameSeconds"].get<double>(), 450.0) << "9.6 km at 60 km/h at most";
        EXPECT_GT(r["wallSeconds"].get<double>(), 0.0);
        destroy(a->gameObject());
        Engine::runFrames(1);
    }
    Engine::runFrames(2);
    ASSERT_TRUE(Controller::self);
    EXPECT_EQ(Controller::self->menuController.get(), MenuController::Instance.get()) << "the registry reaches the kept menu";
    EXPECT_EQ(findObject("MainPanel")->transform().find("CoinBox/CoinText")->gameObject()->getComponent<Text>()->text,
              CurrencyController::CacualateToShort(float(Global::totalCoin))) << "the returning menu shows the new balance";
}

TEST_F(CareerRun, AGrantedDoubleRewardPaysTwice) {
    Autopilot::Options o;
    o.job = 0;
    o.terminal = 1;  // from Narayanganj: the first stop is the one at that end
    o.night = true;
    o.doubleReward = true;
    auto* a = pilot(o);
    std::vector<int> deltas;
    run(a, 300, trackCoins(deltas));
    ASSERT_FALSE(deltas.empty());
    EXPECT_EQ(deltas.front(), 1000) << "the first claim, doubled by the watched ad";
    EXPECT_EQ(coinsOnDisk(), Global::totalCoin);
    EXPECT_EQ(GameManager::instance->typeOfDay, GameManager::TypeOfDay::Night);
}

// Where the highway's two lanes become one (past 8400 m toward Narayanganj), the other lane's
// cars merge into the bus's path, and the lane the bus keeps to shows them only once they are
// on it. A slower car merging just ahead of the bus, or one level with its front, is given way
// to, not run into (a car the bus runs into is shoved about by physics).
TEST_F(CareerRun, TheAutopilotGivesWayToACarMergingAheadWhereTwoLanesBecomeOne) {
    struct Case {
        const char* what;
        float ahead;  // from the bus's centre to the car's, along the road
        float speed, speedFactor;
    } cases[] = {
        {"its rear 5 m ahead of the bus's front, slower", 13, 8.3f, 0.6f},
        {"level with the bus's front", 5, 10.0f, 0.75f},
    };
    startRun(1, 0);
    Route* route = Route::instance.get();
    TrafficManager* tm = TrafficManager::instance.get();
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    ASSERT_TRUE(route && tm && bus);
    auto* driver = pilot({});
    driver->driverOnly = true;
    const float from = 8402;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto place = [&] {
            Vec3 dir = route->directionAt(from);
            bus->transform().setPosition(route->lanePoint(from, true) + Vec3{0, 0.3f, 0});
            bus->transform().setRotation(Quat::lookRotation(dir));
            bus->rigidbody()->setVelocity(dir * 11.0f);  // 40 km/h
        };
        place();
        Engine::runFrames(3);
        ASSERT_TRUE(Engine::runUntil([] { return !SceneManager::isLoading("D2N Slice5"); }, 10));
        tm->ResetTraffic();
        Engine::runFrames(1);
        place();
        Vec3 at = route->lanePoint(from + c.ahead, true, 1);  // in the other lane
        traffic::LaneGraph::LanePoint lane = tm->graph().nearest(at, route->directionAt(from + c.ahead));
        ASSERT_TRUE(lane);
        ASSERT_GE(tm->sim().spawnAt(lane.lane, lane.s, c.speed, 0, c.speedFactor), 0);
        uint64_t hits = tm->collisions();
        Engine::runUntil([&] {
            driver->drive(false);
            return route->project(bus->transform().position()) > 8520;
        }, 30);
        EXPECT_GT(route->project(bus->transform().position()), 8520) << "through the merge";
        EXPECT_EQ(tm->collisions(), hits) << "the merging car was not hit";
    }
}

// A car the bus has hit is moved by physics, and one hit in the taper keeps its old lane, which
// is not the bus's: the lanes do not show it in front of the bus, which must not push it down
// the road (pushed into the next toll plaza it wedges there, and the bus with it).
TEST_F(CareerRun, TheAutopilotDoesNotPushACarItHasHit) {
    startRun(1, 0);
    Route* route = Route::instance.get();
    TrafficManager* tm = TrafficManager::instance.get();
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    ASSERT_TRUE(route && tm && bus);
    auto* driver = pilot({});
    driver->driverOnly = true;
    const float from = 8432;  // where the taper's lanes have nearly closed up
    auto place = [&] {
        bus->transform().setPosition(route->lanePoint(from, true) + Vec3{0, 0.3f, 0});
        bus->transform().setRotation(Quat::lookRotation(route->directionAt(from)));
        bus->rigidbody()->setVelocity({});
    };
    place();
    Engine::runFrames(3);
    ASSERT_TRUE(Engine::runUntil([] { return !SceneManager::isLoading("D2N Slice5"); }, 10));
    tm->ResetTraffic();
    Engine::runFrames(1);
    place();
    // a car of the other lane just in front of the bus, which rolls into it: physics takes the
    // car over
    float half = bus->getComponent<BoxCollider>()->size().z * 0.5f;
    Vec3 at = route->lanePoint(from + half + 4.0f, true, 1);
    traffic::LaneGraph::LanePoint lane = tm->graph().nearest(at, route->directionAt(from + half + 4.0f));
    ASSERT_TRUE(lane);
    int car = tm->sim().spawnAt(lane.lane, lane.s, 0, 0, 1.0f);
    ASSERT_GE(car, 0);
    bus->rigidbody()->setVelocity(route->directionAt(from) * 8.0f);
    ASSERT_TRUE(Engine::runUntil([&] { return tm->sim().car(car).mode == traffic::CarMode::External; }, 2)) << "hit";
    Vec3 hitAt = tm->sim().car(car).position;
    float pushed = 0;
    Engine::runUntil([&] {
        driver->drive(false);
        if (tm->sim().car(car).mode == traffic::CarMode::External)
            pushed = std::max(pushed, distance(tm->sim().car(car).position, hitAt));
        return false;
    }, 8);
    EXPECT_LT(pushed, 15.0f) << "metres the car the bus had hit was carried on";
}

TEST_F(CareerRun, TheCommandLineAutopilotReportsItsGoal) {
    std::string cmd = std::string(BUSGAME_BINARY_DIR) + "/bus-game --headless --autopilot --job local --until-coins 500 " +
                      "--max-seconds 300 --data-dir " + (dir_ / "cli-data").string() + " --config-dir " +
                      (dir_ / "cli-config").string() + " > " + (dir_ / "out.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::string impossible = std::string(BUSGAME_BINARY_DIR) + "/bus-game --headless --autopilot --job local " +
                             "--until-coins 100000000 --max-seconds 20 --data-dir " + (dir_ / "cli-data2").string() +
                             " --config-dir " + (dir_ / "cli-config2").string() + " > /dev/null 2>&1";
    EXPECT_NE(std::system(impossible.c_str()), 0) << "a goal not reached in time is a failure";
}

// On a phone the stick is there from the start; on a desktop it waits for a finger (a mouse
// click does not count), then drives like on a phone.
// The reported case: a settings folder that is a file. One line in the log, and the run plays.
TEST_F(CareerRun, AnUnwritableSettingsFolderIsLoggedOnce) {
    std::ofstream(dir_ / "f") << "x";
    fs::path out = dir_ / "unwritable.txt";
    std::string cmd = std::string(BUSGAME_BINARY_DIR) + "/bus-game --headless --autopilot --job local --max-seconds 300 --data-dir " +
                      (dir_ / "cli-data").string() + " --config-dir " + (dir_ / "f").string() + " > " + out.string() + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out);
    int lines = 0;
    for (std::string l; std::getline(in, l);) lines += l.find("stored settings could not be written") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(CareerRun, TheOnScreenStickDrivesTheBusLikeTheKeyboard) {
    Settings::setInt("_ctrl", 3);  // the joystick scheme
    for (RuntimePlatform platform : {RuntimePlatform::Android, RuntimePlatform::Other}) {
        SCOPED_TRACE(platform == RuntimePlatform::Android ? "phone" : "desktop");
        App::setPlatformForTests(platform);
        ASSERT_TRUE(SceneManager::loadScene("CareerRun"));
        Engine::runFrames(30);
        VehicleController* bus = VehicleSystem::activePlayerVehicle();
        ASSERT_NE(bus, nullptr);
        SceneObject* controls = findAny("DriveControls");
        ASSERT_NE(controls, nullptr);
        SceneObject* pad = findAny("DriveStick");
        UiRect r = screenRectOf(*pad);
        Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
        if (platform == RuntimePlatform::Other) {
            EXPECT_FALSE(controls->activeSelf()) << "hidden until touched";
            Input::moveMouse(centre);
            Input::pressMouse(MouseButton::Left);
            Engine::runFrames(2);
            Input::releaseMouse(MouseButton::Left);
            Engine::runFrames(2);
            EXPECT_FALSE(controls->activeSelf()) << "a mouse click is no touch";
            Input::beginTouch(2, {600, 400});
            Engine::runFrames(2);
            Input::endTouch(2);
            Engine::runFrames(2);
        }
        ASSERT_TRUE(controls->activeSelf());
        Input::beginTouch(1, centre);
        Input::moveTouch(1, centre + Vec2{0, r.height * 0.45f}, 1);  // pushed up: drive
        Engine::runSeconds(4);
        EXPECT_GT(bus->speed(), 8.0f);
        Input::endTouch(1);
        Engine::runFrames(2);
        EXPECT_EQ(Input::getAxisRaw("Vertical"), 0.0f) << "letting go hands the axes back";
    }
    App::setPlatformForTests(RuntimePlatform::Other);
}

// Each control scheme's on-screen controls (on a phone) drive and steer the bus through the
// keyboard's axes, the keyboard still steers beside them, and letting go hands the axes back.
TEST_F(CareerRun, EachControlSchemeDrivesTheBusWithItsOnScreenControls) {
    App::setPlatformForTests(RuntimePlatform::Android);
    auto centre = [](const char* name) {
        SceneObject* o = findObject(name);
        EXPECT_TRUE(o && o->activeInHierarchy()) << name << " is not on screen";
        UiRect r = o ? screenRectOf(*o) : UiRect{};
        return Vec2{r.x + r.width / 2, r.y + r.height / 2};
    };
    struct Case { int scheme; const char* group; };
    for (Case c : {Case{0, "ButtonControls"}, Case{1, "TiltControls"}, Case{2, "WheelControls"}, Case{3, "StickControls"}}) {
        SCOPED_TRACE(c.group);
        Settings::setInt("_ctrl", c.scheme);
        ASSERT_TRUE(SceneManager::loadScene("CareerRun"));
        Engine::runFrames(30);
        VehicleController* bus = VehicleSystem::activePlayerVehicle();
        ASSERT_NE(bus, nullptr);
        auto* controls = findObjectOfType<DrivingControls>();
        ASSERT_NE(controls, nullptr);
        for (int g = 0; g < 4; ++g) EXPECT_EQ(controls->schemeGroups[size_t(g)]->activeSelf(), g == c.scheme) << g;
        EXPECT_EQ(controls->schemeGroups[size_t(c.scheme)]->name(), c.group);
        EXPECT_EQ(controls->pedalGroup->activeSelf(), c.scheme != 3);

        // drive: the accelerator pedal, or the stick pushed up
        Vec2 at = centre(c.scheme == 3 ? "DriveStick" : "AcceleratorPedal");
        Input::beginTouch(1, at);
        if (c.scheme == 3) Input::moveTouch(1, at + Vec2{0, 60}, 1);
        Engine::runSeconds(4);
        EXPECT_GT(bus->speed(), 8.0f);
        Input::endTouch(1);
        Engine::runFrames(2);
        EXPECT_EQ(Input::getAxisRaw("Vertical"), 0.0f) << "letting go hands the axes back";

        // steer right with the scheme's own control
        if (c.scheme == 0) Input::beginTouch(2, centre("SteerRight"));
        if (c.scheme == 1) Input::setAcceleration({0, -4.5f, -8.6f});
        if (c.scheme == 2) {
            Vec2 hub = centre("SteeringWheel");
            Input::beginTouch(2, hub + Vec2{0, 50});
            Input::moveTouch(2, hub + Vec2{35, 35}, 1);
            Input::moveTouch(2, hub + Vec2{50, 0}, 2);  // a quarter turn clockwise
        }
        if (c.scheme == 3) {
            Input::beginTouch(2, centre("DriveStick"));
            Input::moveTouch(2, centre("DriveStick") + Vec2{60, 0}, 1);
        }
        Engine::runFrames(5);
        EXPECT_GT(Input::getAxisRaw("Horizontal"), 0.5f);
        Input::pressKey(Key::LeftArrow);
        Engine::runFrames(2);
        EXPECT_EQ(Input::getAxisRaw("Horizontal"), -1.0f) << "the keyboard steers whatever is on screen";
        Input::releaseKey(Key::LeftArrow);
        Input::endTouch(2);
        Input::setAcceleration({0, 0, -9.8f});
        Engine::runSeconds(1);
        EXPECT_EQ(Input::getAxisRaw("Horizontal"), 0.0f);
    }
    App::setPlatformForTests(RuntimePlatform::Other);
}

// On a desktop the controls wait for a touch, or for a scheme picked in the settings screen.
TEST_F(CareerRun, ADesktopShowsTheControlsOnceASchemeIsPicked) {
    ASSERT_TRUE(SceneManager::loadScene("CareerRun"));
    Engine::runFrames(5);
    SceneObject* controls = findAny("DriveControls");
    ASSERT_NE(controls, nullptr);
    EXPECT_FALSE(controls->activeSelf());
    for (const char* path : {"PauseButton", "SettingsButton", "WheelOption", "SettingsCanvas/Settings/SettingsPanel/Card/CloseButton",
                             "ResumeButton"}) {
        Ui::click(std::string_view(path));  // (a button that hides its own panel reports no handler)
        Engine::runFrames(10);
    }
    EXPECT_TRUE(controls->activeSelf());
    EXPECT_TRUE(findAny("WheelControls")->activeSelf());
    EXPECT_EQ(VehicleSystem::mobileControl(), MobileControl::SteeringWheel);
    DrivingControls::ShowOnScreen(false);
}


// Every slice loaded at once: Local Service keeps all nine stops, City Service only the one
// flagged as a terminal ("Signboard Stop"), an online run none.
TEST_F(CareerRun, TheRunSceneKeepsTheStopsTheJobNeeds) {
    std::vector<bool> all(9, true), none(9, false), signboard(9, false);
    signboard[3] = true;
    struct Case { int job; bool online; std::vector<bool> kept; };  // Dhaka end first
    for (const Case& c : {Case{0, false, all}, Case{1, false, signboard}, Case{1, true, none}}) {
        Global::selectedJobType = c.job;
        Global::isMultiplayer = c.online;
        ASSERT_TRUE(SceneManager::loadScene("CareerRun"));
        ASSERT_TRUE(Engine::runUntil([] { return SceneManager::sceneByName("D2N Slice1") && !SceneManager::isLoading("D2N Slice1"); }, 5));
        for (int i = 2; i <= 5; ++i) ASSERT_TRUE(SceneManager::loadScene("D2N Slice" + std::to_string(i), LoadSceneMode::Additive));
        Engine::runFrames(2);
        ASSERT_TRUE(Route::instance);
        std::vector<bool> kept;
        for (auto& s : Route::instance->stops) kept.push_back(s.trigger && s.trigger->gameObject()->activeInHierarchy());
        EXPECT_EQ(kept, c.kept) << "job " << c.job << (c.online ? " online" : "");
    }
    Global::isMultiplayer = false;
}

TEST_F(CareerRun, TheBusIsHeard) {
    ASSERT_TRUE(SceneManager::loadScene("CareerRun"));
    Engine::runFrames(10);
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    ASSERT_NE(bus, nullptr);
    auto* sounds = bus->getComponent<BusSounds>();
    ASSERT_NE(sounds, nullptr);
    AudioSource* engine = sounds->engine.get();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->isPlaying());
    float idle = engine->pitch;
    Input::setAxis("Vertical", 1.0f);
    Engine::runSeconds(5);
    Input::clearAxis("Vertical");
    EXPECT_GT(engine->pitch, idle) << "the note rises with the speed";
    Time::setTimeScale(0);
    Engine::step();
    EXPECT_TRUE(engine->isPaused()) << "a paused run is quiet";
    Time::setTimeScale(1);
    Engine::step();
    EXPECT_TRUE(engine->isPlaying());
    bus->killEngine();
    Engine::step();
    EXPECT_TRUE(engine->mute);
    bus->getComponent<BusSystem>()->RemoteDoor(true);
    Engine::step();
    EXPECT_TRUE(sounds->doors->isPlaying());
    EXPECT_EQ(sounds->doors->clip, AudioClips::get("doorOpen"));
}

TEST_F(CareerRun, TheHudShowsTheBalanceAsItChanges) {
    ASSERT_TRUE(SceneManager::loadScene("CareerRun"));
    Engine::runFrames(2);
    auto* label = findObject("CoinText")->getComponent<Text>();
    EXPECT_EQ(label->text, "00");
    Global::totalCoin = 12345;
    Engine::step();
    EXPECT_EQ(label->text, "12.35K");
}
