// The road services in the career run, with the real scenes: each place of the route has its
// service in its slice and each repair spot its shop scene; a player held at a toll plaza
// pauses and resumes with the toll's dialog still there, and pays; a flight that runs out of
// time ends at the nearest repair spot, standing on the ground even before that spot's slice
// has streamed in; the autopilot's stranded bus is flown on and set down on the road; the main
// menu opens the escape mission, which pauses and can be given up.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "CareerRunFixture.h"
#include "career/Route.h"
#include "career/SliceLog.h"
#include "content/RoutePlan.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Ui.h"
#include "services/Helicopter.h"
#include "services/PayPointPrompt.h"
#include "services/Popup.h"
#include "services/RepairService.h"
#include "services/TollGate.h"
#include "services/TriggerPass.h"
#include "state/CurrencyController.h"
#include "ui/Game_UIController.h"

using namespace eng;

namespace {

class RoadServices : public CareerRun {
protected:
    static VehicleController* bus() { return VehicleSystem::activePlayerVehicle(); }
    static Route* route() { return Route::instance.get(); }
    static bool active(const char* name) {
        SceneObject* o = findAny(name);
        return o && o->activeInHierarchy();
    }
    // The bus standing in its lane `d` metres along the road (toward Narayanganj), once the
    // slices there have streamed in.
    static void putOnRoad(float d) {
        auto place = [d] {
            Vec3 p = route()->lanePoint(d, true) + Vec3{0, 0.3f, 0};
            bus()->transform().setPosition(p);
            bus()->transform().setRotation(Quat::lookRotation(route()->directionAt(d)));
            bus()->rigidbody()->setVelocity({});
        };
        place();
        Engine::runFrames(3);
        ASSERT_TRUE(Engine::runUntil([] {
            for (const auto& s : content::routePlan().slices)
                if (SceneManager::isLoading(s.name)) return false;
            return true;
        }, 10));
        place();
        Engine::runSeconds(1);
    }
    static RepairService* repairService() { return findObjectOfType<RepairService>(); }
};

TEST_F(RoadServices, EveryPlaceHasItsServiceAndEveryRepairSpotItsShop) {
    startRun(0);
    ASSERT_TRUE(Engine::runUntil([] { return !SceneManager::isLoading("D2N Slice1"); }, 5));
    for (int i = 2; i <= 5; ++i) ASSERT_TRUE(SceneManager::loadScene("D2N Slice" + std::to_string(i), LoadSceneMode::Additive));
    Engine::runFrames(2);
    std::map<TriggerPass::PassType, int> passes;
    for (TriggerPass* tp : findObjectsOfType<TriggerPass>()) {
        ++passes[tp->passType];
        // each stands at a place of its kind, in that place's slice
        Vec3 p = tp->transform().position();
        const Route::ServicePlace* at = nullptr;
        for (const auto& s : route()->services)
            if (distance(Vec3{p.x, 0, p.z}, s.position) < 45) at = &s;
        ASSERT_NE(at, nullptr) << tp->gameObject()->name() << " stands at no service place";
        EXPECT_EQ(tp->gameObject()->scene()->name(), at->slice);
        Route::PlaceKind want = tp->passType == TriggerPass::PassType::TollPlaza     ? Route::PlaceKind::TollPlaza
                                : tp->passType == TriggerPass::PassType::FuelStation ? Route::PlaceKind::FuelStation
                                                                                     : Route::PlaceKind::Restaurant;
        EXPECT_EQ(at->kind, want) << at->name;
        if (tp->passType == TriggerPass::PassType::TollPlaza) {
            EXPECT_TRUE(tp->tollgate) << "a toll plaza's barrier";
        }
    }
    EXPECT_EQ(passes[TriggerPass::PassType::TollPlaza], 4) << "two plazas, a barrier for each direction";
    EXPECT_EQ(passes[TriggerPass::PassType::FuelStation], 2);
    EXPECT_EQ(passes[TriggerPass::PassType::Restaurant], 1);

    RepairService* rs = repairService();
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->repairSpots.size(), 2u);
    std::vector<SceneObject*> pads;
    detail::forEachRoot([&](SceneObject& r) {
        std::function<void(Transform&)> walk = [&](Transform& t) {
            if (t.gameObject()->name() == "RepairPoint") pads.push_back(t.gameObject());
            for (int i = 0; i < t.childCount(); ++i) walk(*t.child(i));
        };
        walk(r.transform());
    });
    for (const auto& spot : rs->repairSpots) {
        SCOPED_TRACE(spot.subSceneName);
        EXPECT_GE(BuildList::indexOf(spot.subSceneName), 0) << "the shop is a scene of the build list";
        ASSERT_TRUE(spot.repairTran);
        EXPECT_EQ(spot.repairTran->scene(), SceneManager::activeScene()) << "known while its slice is away";
        int onPad = 0;
        for (SceneObject* pad : pads) onPad += distance(pad->transform().position(), spot.repairTran->transform().position()) < 0.05f;
        EXPECT_EQ(onPad, 1) << "its slice's pad is where the bus is put";
    }
}

// The player's bus at the first toll plaza from Dhaka: stopped with the toll's dialog and the
// barrier down; pausing puts the pause card over the dialog and RESUME leaves the dialog (the
// bus would otherwise wait there for ever); the coins pay the toll, saved, and the barrier rises.
// (While a dialog is up its backdrop covers the HUD: Escape pauses.)
TEST_F(RoadServices, AHeldBusPausesResumesAndPaysTheToll) {
    startRun(1);
    CurrencyController::CreditCoins(120);
    putOnRoad(900);
    Game_UIController* ui = Game_UIController::instance.get();
    ASSERT_TRUE(ui && ui->tollPopup);
    auto held = [ui] {
        TriggerPass* tp = ui->tollPopup->getComponent<PayPointPrompt>()->servedPass();
        return tp && tp->HoldsBus() ? tp : nullptr;
    };
    Input::setAxis("Vertical", 0.7f);
    ASSERT_TRUE(Engine::runUntil([&] { return held() != nullptr; }, 30)) << "the toll plaza stops the bus";
    Input::clearAxis("Vertical");
    TriggerPass* tp = held();
    Engine::runSeconds(1.5);
    EXPECT_LT(bus()->speed(), 1.0f);
    EXPECT_FALSE(bus()->canControl());
    EXPECT_FALSE(bus()->engineRunning());
    EXPECT_TRUE(active("TollPopup"));
    EXPECT_NE(ui->tollPopup->titleText->text.find("The toll is 50 coins"), std::string::npos) << ui->tollPopup->titleText->text;
    SceneObject* arm = tp->tollgate->tollGate.get();
    EXPECT_NEAR(arm->transform().localEulerAngles().z, tp->tollgate->downRotation, 1.0f) << "the barrier is down";

    Input::tapKey(Key::Escape);  // the dialog's backdrop covers the HUD's pause button
    Engine::runFrames(2);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    SceneObject* resume = findObject("ResumeButton");
    ASSERT_NE(resume, nullptr);
    SceneObject* top = Ui::raycast(screenRectOf(*resume).center());
    EXPECT_TRUE(top && (top == resume || top->transform().isChildOf(&resume->transform()))) << "the pause card is on top";
    Ui::click(resume);  // (a press that hides its own button reports no handler)
    Engine::runFrames(2);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(active("PausePanel"));
    EXPECT_TRUE(active("UniversalPanel"));
    EXPECT_TRUE(active("TollPopup")) << "the toll still waits for its payment";
    EXPECT_TRUE(tp->HoldsBus());

    Ui::click(ui->tollPopup->payCoinButton.get());
    Engine::runSeconds(1.5);
    EXPECT_EQ(Global::totalCoin, 70);
    EXPECT_EQ(coinsOnDisk(), 70);
    EXPECT_FALSE(active("UniversalPanel"));
    EXPECT_TRUE(bus()->canControl());
    EXPECT_TRUE(bus()->engineRunning());
    EXPECT_NEAR(arm->transform().localEulerAngles().z, tp->tollgate->upRotation, 1.0f) << "the barrier is up";

    // with no dialog waiting, RESUME takes the whole panel away again
    GameManager::instance->PauseGame();
    Ui::click(std::string_view("ResumeButton"));
    Engine::runFrames(1);
    EXPECT_FALSE(active("UniversalPanel"));

    // and the bus drives on through the plaza, the throttle alone, nobody holding it again
    float from = route()->project(bus()->transform().position());
    Input::setAxis("Vertical", 0.7f);
    Engine::runSeconds(12);
    Input::clearAxis("Vertical");
    float to = route()->project(bus()->transform().position());
    EXPECT_GT(to - from, 60.0f) << "through the plaza";
    EXPECT_TRUE(bus()->canControl());
}

// RESET pressed in the plaza just after paying: the lift takes the bus out of the toll's volume
// and of its slice and puts it back; that is no new arrival (the toll is not asked again, the
// barrier stays up) and no departure (the slice is not unloaded under the bus).
TEST_F(RoadServices, AResetInThePlazaAfterPayingIsNoNewPassage) {
    startRun(1);
    CurrencyController::CreditCoins(200);
    putOnRoad(900);
    Game_UIController* ui = Game_UIController::instance.get();
    ASSERT_TRUE(ui && ui->tollPopup);
    auto* prompt = ui->tollPopup->getComponent<PayPointPrompt>();
    Input::setAxis("Vertical", 0.7f);
    ASSERT_TRUE(Engine::runUntil([&] { return prompt->servedPass() && prompt->servedPass()->HoldsBus(); }, 30));
    Input::clearAxis("Vertical");
    Ref<TriggerPass> tp(prompt->servedPass());
    Engine::runSeconds(1.5);
    Ui::click(ui->tollPopup->payCoinButton.get());
    Engine::runSeconds(1.5);
    ASSERT_EQ(Global::totalCoin, 150);
    const size_t unloadsBefore = SliceLog::unloads().size();
    const std::string slice = tp->gameObject()->scene()->name();

    ASSERT_TRUE(Ui::click(std::string_view("TrafficResetButton")));
    Engine::runSeconds(5);
    EXPECT_EQ(Global::totalCoin, 150) << "paid once";
    ASSERT_TRUE(tp) << "the plaza's slice was unloaded under the bus";
    EXPECT_FALSE(tp->HoldsBus());
    EXPECT_FALSE(active("UniversalPanel"));
    EXPECT_TRUE(bus()->canControl());
    SceneObject* arm = tp->tollgate->tollGate.get();
    EXPECT_NEAR(arm->transform().localEulerAngles().z, tp->tollgate->upRotation, 1.0f) << "the barrier stays up";
    EXPECT_EQ(SliceLog::unloads().size(), unloadsBefore) << "nothing unloaded by the lift";
    EXPECT_NE(SceneManager::sceneByName(slice), nullptr);

    float from = route()->project(bus()->transform().position());
    Input::setAxis("Vertical", 0.7f);
    Engine::runSeconds(12);
    Input::clearAxis("Vertical");
    EXPECT_GT(route()->project(bus()->transform().position()) - from, 60.0f) << "on through the plaza";
    EXPECT_EQ(Global::totalCoin, 150);
}

// Carried until the flight time runs out, far from both repair spots: the bus is put at the
// nearer one, whose slice is not loaded; the shop's scene holds it up until the slice comes.
TEST_F(RoadServices, AFlightThatRunsOutOfTimeEndsAtTheNearestRepairSpot) {
    startRun(1);
    putOnRoad(5000);
    ASSERT_EQ(SceneManager::sceneByName("D2N Slice2"), nullptr) << "the spot's slice is away";
    RepairService* rs = repairService();
    Helicopter* heli = rs->helicopter.get();
    heli->choperTweenTime = 0.5f;
    heli->ropeTweenTime = 0.3f;
    float tankBefore = bus()->fuelTank();
    bool stickShown = findAny("DriveControls")->activeSelf();  // a desktop hides it until a touch
    rs->Fall();
    ASSERT_TRUE(Engine::runUntil([heli] { return heli->canTimeCount; }, 10));
    heli->repairTimeRemaining = 0.05f;
    Vec3 spot;
    for (const auto& s : rs->repairSpots)
        if (s.subSceneName == "Signboard Repair Shop") spot = s.repairTran->transform().position();
    float lowest = 1e9f;
    ASSERT_TRUE(Engine::runUntil([&] {
        if (!bus()->transform().parent()) lowest = std::min(lowest, bus()->transform().position().y);
        return distance(bus()->transform().position(), spot) < 2.0f;
    }, 3)) << "at Signboard, 1.4 km back, not Pagla 1.8 km on";
    Engine::runSeconds(3);
    EXPECT_NE(SceneManager::sceneByName("Signboard Repair Shop"), nullptr);
    Vec3 p = bus()->transform().position();
    EXPECT_LT(distance(Vec3{p.x, 0, p.z}, Vec3{spot.x, 0, spot.z}), 1.0f);
    EXPECT_GT(p.y, -0.2f) << "standing on the ground";
    EXPECT_LT(p.y, 1.0f);
    EXPECT_GT(bus()->transform().up().y, 0.98f);
    EXPECT_TRUE(bus()->canControl());
    EXPECT_TRUE(bus()->engineRunning());
    EXPECT_NEAR(bus()->fuelTank(), tankBefore + RepairService::kRepairFuel, 0.5f);
    EXPECT_FALSE(active("RepairingScreen"));
    ASSERT_TRUE(Engine::runUntil([heli] { return !heli->gameObject()->activeSelf(); }, 10));
    EXPECT_EQ(findAny("DriveControls")->activeSelf(), stickShown) << "the flight leaves the driving controls as they were";
    EXPECT_TRUE(active("Dashboard"));
}

// A bus that a crash left turned across the road is flown on over its lane and set down in it:
// the helicopter flies along its own axes, which the pick-up takes from the bus's heading, so
// the autopilot turns it along the road and keeps it over the lane on the way.
TEST_F(RoadServices, TheAutopilotFliesATurnedBusOnOverItsLane) {
    startRun(1);
    putOnRoad(5000);
    auto* driver = pilot({});
    driver->driverOnly = true;
    Vec3 road = route()->directionAt(5000);
    bus()->transform().setRotation(Quat::lookRotation(Quat::euler({0, 25, 0}) * road));
    Engine::runFrames(2);
    RepairService* rs = repairService();
    Helicopter* heli = rs->helicopter.get();
    rs->Fall();
    bool carried = false;
    ASSERT_TRUE(Engine::runUntil([&] {
        driver->drive(false);
        carried = carried || bus()->transform().parent();
        return carried && !heli->posSetted;
    }, 90)) << "the flight is over";
    Vec3 p = bus()->transform().position();
    float d = route()->project(p);
    EXPECT_GT(d, 5020) << "flown on along the road";
    Vec3 lane = route()->lanePoint(d, true);
    EXPECT_LT(distance(Vec3{p.x, 0, p.z}, Vec3{lane.x, 0, lane.z}), 2.0f) << "set down in its lane";
    EXPECT_GT(dot(bus()->transform().forward(), route()->directionAt(d)), std::cos(5 * kDeg2Rad)) << "facing along the road";
}

// The autopilot lets the tank run dry, takes the helicopter, flies the bus on along the road
// with the sticks, sets it down in the road and finishes the trip; it takes the restaurant's
// break on the way; the coins on disk are the reward less what the report says was paid.
TEST_F(RoadServices, AStrandedBusIsFlownOnAndSetDownOnTheRoad) {
    CurrencyController::CreditCoins(1000);
    Autopilot::Options o;
    o.job = 1;
    o.strand = true;
    o.restaurant = true;
    auto* a = pilot(o);
    Ref<SceneObject> carrier;
    float offset = -1, roadHalf = 0;
    run(a, 1500, [&] {
        VehicleController* v = bus();
        if (!v || !route()) return;
        Transform* parent = v->transform().parent();
        if (parent) carrier = parent->gameObject();
        if (!parent && carrier && offset < 0) {  // just let go
            Vec3 p = v->transform().position();
            float d = route()->project(p);
            Vec3 c = route()->pointAt(d);
            offset = distance(Vec3{p.x, 0, p.z}, Vec3{c.x, 0, c.z});
            roadHalf = route()->laneOffset(d, 0) + 2.0f;  // the kerb lane's outer edge
        }
    });
    ASSERT_GE(offset, 0) << "the helicopter carried the bus";
    EXPECT_LT(offset, roadHalf) << "set down on the road";
    auto path = dir_ / "rescue.json";
    ASSERT_TRUE(a->writeReport(path.string()));
    nlohmann::json r = nlohmann::json::parse(std::ifstream(path), nullptr, false);
    EXPECT_EQ(r["rescues"], 1);
    EXPECT_EQ(r["repairs"], 0);
    EXPECT_EQ(r["restaurantBreaks"], 1);
    EXPECT_EQ(r["restaurantCoins"], 150);
    EXPECT_EQ(r["tollsPaid"], 2);
    EXPECT_EQ(coinsOnDisk(), 1000 + 5000 - r["servicesCoins"].get<int>());
}

TEST_F(RoadServices, TheMainMenuOpensTheEscapeMission) {
    Engine::runFrames(3);
    ASSERT_TRUE(Ui::click(std::string_view("NameInput")));  // a first start asks the name first
    Input::typeText("Rahim");
    Engine::runFrames(3);
    Ui::click(std::string_view("SaveNameButton"));
    Engine::runFrames(2);
    ASSERT_TRUE(Ui::click(std::string_view("MissionButton")));
    ASSERT_TRUE(Engine::runUntil([] { return SceneManager::activeScene()->name() == "EscapeRun"; }, 10));
    Engine::runFrames(3);
    EXPECT_NE(bus(), nullptr) << "the mission's bus";

    // Escape and the pause button pause the mission; MAIN MENU gives it up
    Input::tapKey(Key::Escape);
    Engine::runFrames(2);
    EXPECT_TRUE(active("PausePanel"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    Input::tapKey(Key::Escape);
    Engine::runFrames(2);
    EXPECT_FALSE(active("PausePanel"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    ASSERT_TRUE(Ui::click(std::string_view("PauseButton")));
    Engine::runFrames(2);
    ASSERT_TRUE(active("PausePanel"));
    Ui::click(std::string_view("MenuButton"));
    ASSERT_TRUE(Engine::runUntil([] { return SceneManager::activeScene()->name() == "MainMenu"; }, 10));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

}  // namespace
