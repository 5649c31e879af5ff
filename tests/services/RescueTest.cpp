// The repair service and the helicopter, built by the game's own builders: the nearest spot,
// the direct path that rights and refuels the bus, the offer of a stuck bus, a rescue flown
// with the joysticks that sets the bus down on the road, and a flight that runs out of time.
#include <cmath>

#include "ServicesFixture.h"
#include "content/RoadServices.h"
#include "content/ServiceUi.h"
#include "online/CarCube.h"
#include "online/Checkpoint.h"
#include "online/RaceController.h"
#include "platform/Input.h"
#include "platform/Joystick.h"
#include "platform/Scene.h"
#include "services/Helicopter.h"
#include "services/RepairService.h"
#include "services/StuckBusWatch.h"

using namespace eng;
namespace svc = content::services;

namespace {

class Rescue : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        BuildList::clear();
        BuildList::add("Test", [](Scene&) {});
        shopLoads = 0;
        BuildList::add("Shop A", [this](Scene&) { ++shopLoads; });
        BuildList::add("Shop B", [this](Scene&) { ++shopLoads; });
        SceneManager::loadScene("Test");
    }
    void TearDown() override {
        Input::resetAll();
        ServicesTest::TearDown();
        BuildList::clear();
    }
    // The run's pieces: HUD, helicopter, two repair spots (A at z -50, B at z 200) and the service.
    void build(float repairTime = 90) {
        auto* c = canvas();
        drive = content::ui::fill(c, "DriveControls");
        offer = svc::buildRepairOffer(c, nullptr);
        hud = svc::buildHelicopterControls(c);
        heli = svc::buildHelicopter(hud, drive);
        heli->repairTime = repairTime;
        heli->repairTimeRemaining = repairTime;
        spotA = svc::placeRepairSpot({{0, 0, -50}, 0}, "Shop A");
        spotB = svc::placeRepairSpot({{0, 0, 200}, 0}, "Shop B");
        service = svc::placeRepairService({spotA, spotB}, offer, heli);
    }
    // The bus on its roof on the grass, 20 m off the road, until it has settled.
    VehicleController* strandedBus() {
        VehicleController* v = bus({20, 3, 0});
        v->transform().setEulerAngles({0, 90, 178});
        Engine::runSeconds(1.5);
        return v;
    }
    void carrying() {
        ASSERT_TRUE(runUntil([&] { return heli->canTimeCount; }, 10.0));
        Engine::step();
    }
    // A finger on a joystick, pushed by `dir` (x right, y up) of its radius.
    static void hold(Joystick* j, Vec2 dir) {
        UiRect r = j->getComponent<RectTransform>()->screenRect();
        Input::beginTouch(5, r.center());
        Input::moveTouch(5, r.center() + Vec2{dir.x * r.width * 0.5f, dir.y * r.height * 0.5f}, 1);
        Engine::runFrames(3);
    }
    static void letGo() {
        Input::endTouch(5);
        Engine::runFrames(2);
    }

    int shopLoads = 0;
    SceneObject* drive = nullptr;
    svc::RepairOfferHud offer;
    svc::HelicopterHud hud;
    Helicopter* heli = nullptr;
    RepairService::RepairSpot spotA, spotB;
    RepairService* service = nullptr;
};

}  // namespace

TEST_F(Rescue, TheNearestSpotAndTheEarlierOfEqualOnes) {
    build();
    VehicleController* v = bus({0, 0.2f, 75});  // 125 m from both
    Engine::step();
    EXPECT_EQ(service->GetClosestRepairSpot(service->repairSpots), &service->repairSpots[0]);
    std::vector<RepairService::RepairSpot> spots = {spotB, spotA};
    EXPECT_EQ(service->GetClosestRepairSpot(spots)->repairTran, spotB.repairTran);
    v->transform().setPosition({0, 0.2f, 150});
    EXPECT_EQ(service->GetClosestRepairSpot(spots)->repairTran, spotB.repairTran);
    v->transform().setPosition({0, 0.2f, 0});
    EXPECT_EQ(service->GetClosestRepairSpot(spots)->repairTran, spotA.repairTran);
    std::vector<RepairService::RepairSpot> one = {spotB};
    EXPECT_EQ(service->GetClosestRepairSpot(one)->repairTran, spotB.repairTran);  // whatever the distance
    EXPECT_EQ(service->GetClosestRepairSpot({}), nullptr);
}

TEST_F(Rescue, TheDirectPathRightsAndRefuelsTheBusAtItsSpot) {
    build();
    VehicleController* v = strandedBus();
    v->setFuelTank(0);
    Engine::step();
    service->EnableDisablePaymentUI(false);
    EXPECT_FALSE(v->canControl());  // hiding the offer leaves the bus stopped
    EXPECT_FALSE(v->engineRunning());

    service->CallOldRepair();
    Engine::runFrames(3);
    EXPECT_TRUE(offer.repairingScreen->activeSelf());
    Engine::runSeconds(1.2);
    EXPECT_FALSE(offer.repairingScreen->activeSelf());
    Vec3 p = v->transform().position();
    EXPECT_LT(std::fabs(p.z - (-50)), 1.0f);
    EXPECT_GT(v->transform().up().y, 0.99f);
    EXPECT_GT(v->transform().forward().z, 0.99f);  // along the world's forward axis
    EXPECT_NEAR(v->fuelTank(), RepairService::kRepairFuel, 0.01f);
    EXPECT_TRUE(v->canControl());
    EXPECT_TRUE(v->engineRunning());
    EXPECT_FALSE(v->rigidbody()->isKinematic());
    EXPECT_EQ(shopLoads, 1);
    EXPECT_NE(SceneManager::sceneByName("Shop A"), nullptr);

    // Its shop already loaded: no second load, and the screen goes at once.
    service->CallOldRepair();
    Engine::runFrames(3);
    EXPECT_EQ(shopLoads, 1);
    EXPECT_FALSE(offer.repairingScreen->activeSelf());
    EXPECT_NEAR(v->fuelTank(), 2 * RepairService::kRepairFuel, 0.01f);
}

TEST_F(Rescue, AStrandedBusIsOfferedTheHelicopterThatSetsItDownOnTheRoad) {
    placeBroker();
    build();
    VehicleController* v = strandedBus();
    v->setFuelTank(0);  // upside down and dry
    ASSERT_TRUE(runUntil([&] { return offer.paymentUI->activeInHierarchy(); }, 5.0));
    EXPECT_EQ(offer.watch->reason(), StuckBusWatch::Reason::Overturned);
    Ui::click(offer.callHelicopter);
    watchAd();
    EXPECT_TRUE(heli->posSetted);
    EXPECT_FALSE(offer.paymentUI->activeInHierarchy());
    EXPECT_TRUE(hud.repairScene->activeSelf());  // "Calling Helicopter"
    EXPECT_EQ(hud.loadingPanelTxt->text, "Calling Helicopter");
    // A second call while it flies starts nothing.
    Engine::runSeconds(0.3);
    float rotor = heli->aud->time();
    service->Fall();
    EXPECT_GE(heli->aud->time(), rotor);

    carrying();
    EXPECT_TRUE(v->transform().isChildOf(&heli->transform()));
    EXPECT_GT(v->transform().up().y, 0.99f);  // hangs level: on its wheels again
    EXPECT_TRUE(v->rigidbody()->isKinematic());
    EXPECT_TRUE(hud.helicopterBtn->activeSelf());
    EXPECT_FALSE(drive->activeSelf());
    EXPECT_EQ(hud.timerText->text, "01:30");

    // Fly to the road: the bus faced +x, so back on the stick is toward -x.
    hold(hud.leftRight, {0, -1});
    ASSERT_TRUE(runUntil([&] { return v->transform().position().x < -1.0f; }, 10.0));
    letGo();
    Input::pressKey(Key::F);  // down to the lowest the helicopter goes
    Engine::runSeconds(4.0);
    Input::releaseKey(Key::F);
    Engine::runFrames(2);
    ASSERT_TRUE(heli->BusHeightAboveGround());
    EXPECT_LE(*heli->BusHeightAboveGround(), heli->busYpos + Helicopter::kSetDownHeight);
    Ui::click(hud.setDown);
    EXPECT_EQ(v->transform().parent(), nullptr);
    ASSERT_TRUE(runUntil([&] { return !heli->gameObject()->activeSelf(); }, 15.0));
    Engine::runSeconds(1.0);
    Vec3 p = v->transform().position();
    EXPECT_LT(std::fabs(p.x), 5.0f) << "on the road";
    EXPECT_GT(v->transform().up().y, 0.95f);
    EXPECT_FALSE(v->rigidbody()->isKinematic());
    EXPECT_TRUE(v->canControl());
    EXPECT_TRUE(v->engineRunning());  // the release left it the repair's fuel
    EXPECT_GE(v->fuelTank(), RepairService::kRepairFuel - 0.1f);
    EXPECT_TRUE(drive->activeSelf());
    EXPECT_FALSE(hud.helicopterBtn->activeSelf());
    EXPECT_FALSE(heli->posSetted || heli->canControll || heli->canTimeCount);
}

// An ad closed early pays for nothing: no helicopter, the offer still up, and NOT NOW gives
// the driver the bus back.
TEST_F(Rescue, ASkippedAdLeavesTheOfferAndNotNowGivesTheBusBack) {
    placeBroker();
    build();
    VehicleController* v = strandedBus();
    ASSERT_TRUE(runUntil([&] { return offer.paymentUI->activeInHierarchy(); }, 5.0));
    Ui::click(offer.callHelicopter);
    ASSERT_TRUE(runUntil([] { return HouseAds::isShowing(); }, 2.0));
    ASSERT_TRUE(HouseAds::pressClose());
    Engine::runFrames(3);
    EXPECT_FALSE(heli->gameObject()->activeSelf());
    EXPECT_TRUE(offer.paymentUI->activeInHierarchy());
    EXPECT_FALSE(v->canControl());
    Ui::click(offer.notNow);
    EXPECT_FALSE(offer.parentUI->activeSelf());
    EXPECT_TRUE(v->canControl());
    EXPECT_TRUE(v->engineRunning());
}

TEST_F(Rescue, AFlightThatRunsOutOfTimeEndsAtTheNearestRepairSpot) {
    build(3.0f);
    VehicleController* v = strandedBus();
    service->Fall();
    carrying();
    ASSERT_TRUE(runUntil([&] { return !heli->posSetted; }, 5.0));
    Engine::runSeconds(1.5);
    EXPECT_EQ(v->transform().parent(), nullptr);
    EXPECT_LT(distance(v->transform().position(), spotA.repairTran->transform().position()), 1.5f);
    EXPECT_GT(v->transform().up().y, 0.99f);
    EXPECT_FALSE(v->rigidbody()->isKinematic());
    EXPECT_TRUE(v->canControl());
    EXPECT_EQ(shopLoads, 1);
    ASSERT_TRUE(runUntil([&] { return !heli->gameObject()->activeSelf(); }, 5.0));
}

// A bus that fell through the road has no ground under it for the helicopter to lift it from:
// the rescue the player asked for puts it at the nearest repair spot instead of doing nothing.
TEST_F(Rescue, ABusWithNoGroundBelowIsTakenToTheNearestRepairSpot) {
    build();
    VehicleController* v = bus({0, -60, 0});
    v->rigidbody()->setIsKinematic(true);
    Engine::runFrames(2);
    LogLines log;
    service->Fall();
    Engine::runSeconds(1.5);
    EXPECT_EQ(log.countContaining("taken to the nearest repair spot"), 1);
    EXPECT_LT(distance(v->transform().position(), spotA.repairTran->transform().position()), 1.5f);
    EXPECT_FALSE(v->rigidbody()->isKinematic());
    EXPECT_TRUE(v->canControl());
    EXPECT_EQ(shopLoads, 1);
}

// A racing bus that a rescue puts down further along the course has its gates up to there
// counted, in order, so it can still finish; put down behind its next gate, nothing changes.
// The course: gates at z 0 (the start line), 60, 120 and 180, one lap, the finish at z 240.
TEST_F(Rescue, ARacerPutDownPastGatesStillFinishes) {
    struct Case {
        const char* what;
        float from;          // where the bus stands, having driven the gates before it
        float flyTo;         // > 0: the helicopter carries it there; else the direct path
        int next, laps;      // its next gate and lap after the rescue
        bool finishOpen;
    } cases[] = {
        {"the direct path to the spot ahead (z 200), past the last gate", 100, 0, 0, 1, true},
        {"the direct path to the spot behind (z -50)", 70, 0, 2, 1, false},
        {"the helicopter, set down past two gates", 10, 130, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Input::resetAll();
        SceneManager::loadScene("Test");
        Engine::runFrames(1);
        build();
        auto* rc = SceneObject::create("Race")->addComponent<RaceController>();
        std::vector<Collider*> gates;
        for (int i = 0; i < 4; ++i) {
            auto* g = SceneObject::create("Gate" + std::to_string(i));
            g->setTag("chk");
            g->transform().setPosition({0, 0, 60.0f * float(i)});
            gates.push_back(g->addComponent<BoxCollider>(Vec3{20, 6, 2}, Vec3{}, true));
            rc->checkpoints.push_back(Ref<CheckpointVEMO>(g->addComponent<CheckpointVEMO>()));
        }
        auto* finish = SceneObject::create("Finish");
        finish->transform().setPosition({0, 0, 240});
        finish->setActive(false);
        rc->raceFinishTrigger = finish;
        rc->repairService = service;
        VehicleController* v = bus({0, 0.2f, c.from});
        auto* me = v->gameObject()->addComponent<CarCube>();
        me->controller = rc;
        rc->AddCar(me, true);
        Engine::runFrames(2);
        for (int i = 0; i < 4 && 60.0f * float(i) < c.from; ++i) me->onTriggerEnter(*gates[size_t(i)]);

        if (c.flyTo > 0) {
            service->Fall();
            carrying();
            heli->transform().setPosition(heli->transform().position() + Vec3{0, 0, c.flyTo - c.from});
            Input::pressKey(Key::F);
            Engine::runSeconds(3.0);
            Input::releaseKey(Key::F);
            Engine::runFrames(2);
            Ui::click(hud.setDown);
            ASSERT_EQ(v->transform().parent(), nullptr) << "set down";
        } else {
            service->CallOldRepair();
        }
        Engine::runSeconds(1.5);
        EXPECT_EQ(me->currentCheckpoint, c.next);
        EXPECT_EQ(me->lapsCompleted, c.laps);
        EXPECT_EQ(finish->activeSelf(), c.finishOpen);
    }
}

TEST_F(Rescue, TheSetDownHeightAndTheClimbLimit) {
    build();
    VehicleController* v = strandedBus();
    service->Fall();
    carrying();
    float h = *heli->BusHeightAboveGround();

    // Not below where the bus stood: down only moves it sideways and forward.
    heli->busYpos = h + 0.5f;
    Vec3 before = heli->transform().position();
    Input::pressKey(Key::F);
    hold(hud.leftRight, {1, 0});
    Engine::runFrames(10);
    Vec3 after = heli->transform().position();
    EXPECT_NEAR(after.y, before.y, 1e-4f);
    EXPECT_GT(distance(Vec3{after.x, 0, after.z}, Vec3{before.x, 0, before.z}), 0.5f);
    letGo();
    Input::releaseKey(Key::F);
    Input::pressKey(Key::R);
    Engine::runFrames(10);
    Input::releaseKey(Key::R);
    Engine::runFrames(1);
    EXPECT_GT(heli->transform().position().y, after.y + 0.3f);  // up still climbs

    // Released at exactly busYpos + 1.0, not a little above.
    h = *heli->BusHeightAboveGround();
    heli->busYpos = h - Helicopter::kSetDownHeight - 0.01f;
    heli->FinishRepair();
    EXPECT_TRUE(v->transform().isChildOf(&heli->transform()));
    EXPECT_FALSE(heli->aud->isPlaying());
    float exact = h - Helicopter::kSetDownHeight;
    if (exact + Helicopter::kSetDownHeight < h) exact = std::nextafter(exact, 1e9f);
    heli->busYpos = exact;
    heli->FinishRepair();
    EXPECT_EQ(v->transform().parent(), nullptr);
}

// The turn is degrees per second, whatever the frame rate.
TEST_F(Rescue, TheHelicopterTurnsAsFastAtAnyFrameRate) {
    build();
    strandedBus();
    service->Fall();
    carrying();
    for (double frame : {1.0 / 30.0, 1.0 / 120.0}) {
        Engine::setHeadlessFrameSeconds(frame);
        float before = heli->transform().eulerAngles().y;
        Input::pressKey(Key::E);
        Engine::step();  // the key is down from this frame on
        Engine::runSeconds(1.0);
        Input::releaseKey(Key::E);
        Engine::step();
        float turned = std::fmod(heli->transform().eulerAngles().y - before + 720.0f, 360.0f);
        EXPECT_NEAR(turned, heli->turnSpeed, heli->turnSpeed * 0.06f) << "frame " << frame;
    }
    Engine::setHeadlessFrameSeconds(1.0 / 60.0);
}

TEST_F(Rescue, CountdownTextsAndTheRopeScale) {
    for (auto [t, text] : {std::pair{89.5f, "01:30"}, {0.4f, "00:01"}, {-0.01f, "00:00"}, {59.2f, "01:00"}, {600.0f, "10:01"}})
        EXPECT_EQ(Helicopter::CountdownText(t), text) << t;
    build();
    heli->ropeZScale = 3;
    heli->gameObject()->setActive(true);
    Engine::runFrames(2);
    EXPECT_EQ(heli->ropeZScale, -3);
}
