// The trip HUD: the passenger count, the door toggle, the reward screen in both jobs with the
// doubling ad and the interstitial pacing, the in-run registry, and the traffic reset.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "CareerFixture.h"
#include "career/Route.h"
#include "ads/AdManager.h"
#include "ads/AdsSetup.h"
#include "platform/Ads.h"
#include "platform/Scene.h"
#include "platform/Settings.h"
#include "state/save/SaveSystem.h"
#include "ui/UIAnimator.h"

using namespace eng;

namespace {

// Base fixture for the reward and reset tests. The installed game content and the build list are
// global state that several tests change, so the fixture keeps a copy of the content and undoes
// both changes once a test ends.
class Rewards : public CareerTest {
protected:
    // The career teardown runs while the test's content is still installed, and the old content
    // goes back after it. Clearing the build list keeps one test's "Run" and "MainMenu" builders
    // out of the next test.
    void TearDown() override {
        CareerTest::TearDown();
        GameContent::install(saved_);
        BuildList::clear();
    }
    // The ad broker on quick house-ad timings, with both first ads loaded.
    void placeBroker() {
        // Edits a copy and installs it whole, so the rest of the content stays as it was and just
        // the key differs.
        GameContent c = GameContent::get();
        c.deployment.adAppKey = "test-app-key";
        GameContent::install(c);
        Settings::setFloat("ads.loadDelay", 0.2f);
        Settings::setFloat("ads.countdown", 1.0f);
        placeAdManager();
        // The limit of 3 leaves ample room for the 0.2 load delay set above. A failed ASSERT
        // returns from this helper but not from the test that called it, so the calling test would
        // carry on without loaded ads.
        ASSERT_TRUE(Engine::runUntil([] { return Ads::interstitial().isLoaded() && Ads::rewarded().isLoaded(); }, 3.0));
    }
    GameData* placeGameData() {
        GameData* gd = nullptr;
        buildDeferred([&] { gd = SceneObject::create("GameData")->addComponent<GameData>(); });
        return gd;
    }
    // Filled while the fixture is constructed. GoogleTest makes a new fixture for each test before
    // its body runs, so this holds the content as it was before placeBroker() changes it.
    GameContent saved_ = GameContent::get();
};

TEST_F(Rewards, PassengerCountShowsTwoDigits) {
    Run r = makeRun();
    frames(1);
    // Two digits are a minimum, not a limit: 7 and 0 gain a leading zero, while 135 keeps its
    // three digits.
    for (auto [n, text] : {std::pair{7, "07"}, {0, "00"}, {12, "12"}, {135, "135"}}) {
        r.ui->PassengerCount(n);
        EXPECT_EQ(r.passengerCount->text, text);
    }
}

TEST_F(Rewards, CityServiceArrivalShowsAnInterstitialAndADoubledClaimReturnsToTheMenu) {
    BuildList::clear();
    // The menu scene holds a single named object, so finding "Menu" later proves that this scene
    // was really loaded.
    BuildList::add("MainMenu", [](Scene&) { SceneObject::create("Menu"); });
    BuildList::add("Run", [](Scene&) {});
    ASSERT_TRUE(SceneManager::loadScene("Run"));
    placeBroker();
    placeGameData();
    // Job type 1 pays 5000 here, against the 500 seen in the tests that leave the job type alone.
    // It is set before the run is built and the reward is called.
    Global::selectedJobType = 1;
    Run r = makeRun();
    frames(1);

    r.ui->CallReward();
    EXPECT_EQ(r.ui->reward, 5000);
    EXPECT_EQ(r.rewardCoin->text, "5000");
    EXPECT_TRUE(r.rewardUI->activeSelf());
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    // The reward screen has just set the time scale to 0, yet the ad has to appear, so showing an
    // ad must not depend on scaled game time.
    ASSERT_TRUE(Engine::runUntil([] { return HouseAds::isShowing(); }, 1.0));
    EXPECT_EQ(HouseAds::showingFormat(), AdFormat::Interstitial) << "City Service shows an interstitial at once";
    HouseAds::finishCountdown();
    frames(2);
    ASSERT_TRUE(HouseAds::pressClose());
    // Waits for two things: the interstitial must be gone, and a rewarded ad must be ready,
    // because the doubled claim that follows needs one to show.
    ASSERT_TRUE(Engine::runUntil([] { return !HouseAds::isShowing() && Ads::rewarded().isLoaded(); }, 2.0));

    r.ui->ClaimReward2X();
    ASSERT_TRUE(Engine::runUntil([] { return HouseAds::isShowing(); }, 1.0));
    EXPECT_EQ(HouseAds::showingFormat(), AdFormat::Rewarded);
    HouseAds::finishCountdown();
    frames(2);
    ASSERT_TRUE(HouseAds::pressClose());
    // The trip to the menu comes after the rewarded ad is closed. By then 2 x 5000 has been added
    // to an empty purse, which gives 10000, and the clock runs again.
    ASSERT_TRUE(Engine::runUntil([] { return findObject("Menu") != nullptr; }, 3.0));
    EXPECT_EQ(Global::totalCoin, 10000);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    auto saved = SaveSystem::Load<UserData>(GameData::SavePath());
    // Stops the test if nothing could be loaded, since the next line dereferences the value.
    ASSERT_TRUE(saved.value);
    EXPECT_EQ(saved.value->totalCoin, 10000) << "the claim is saved at once";
}

TEST_F(Rewards, LocalServiceClaimResumesTheRunAndHidesTheScreen) {
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "with a panel animation" : "plain panel");
        // A known start makes the sums plain: 100 + 500 = 600 after the claim. Until the claim the
        // player's coin text must still show 100.
        Global::totalCoin = 100;
        Run r = makeRun([&](Run& run) {
            if (!animated) return;
            run.rewardUI->addComponent<RectTransform>();
            auto* anim = run.rewardUI->addComponent<UIAnimator>();
            // Shorter than the 0.5 s waited below, so an animated panel has time to finish closing
            // before it is checked.
            anim->tweanTime = 0.2f;
        });
        frames(1);
        r.ui->CallReward();
        EXPECT_EQ(r.rewardCoin->text, "500");
        EXPECT_EQ(r.playerCoin->text, CurrencyController::CacualateToShort(100));
        r.ui->ClaimReward();
        EXPECT_EQ(Global::totalCoin, 600);
        EXPECT_EQ(r.playerCoin->text, CurrencyController::CacualateToShort(600));
        r.ui->ClaimReward();  // a second press while the screen is closing
        r.ui->ClaimReward2X();
        // A second normal claim would have made this 1100, and a doubled one more still. Both
        // extra calls come before any frame has passed, so the claim has to be marked as taken at
        // once, not when the panel has closed.
        EXPECT_EQ(Global::totalCoin, 600) << "one claim per reward screen";
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
        runSeconds(0.5);
        EXPECT_FALSE(r.rewardUI->activeSelf());
        EXPECT_TRUE(GameManager::instance) << "the run goes on";
        // Both passes share one test body, so teardown does not run between them. The run is
        // removed by hand and given a frame, so that the second pass does not start beside the
        // first one's manager and screen.
        destroy(r.gm->gameObject());
        destroy(r.ui->gameObject());
        frames(1);
    }
}

// placeBroker() is not called here, so no ad can be shown. The claim must then pay 500 rather than
// 1000, and restart the clock within the same call instead of waiting for an ad that never comes.
TEST_F(Rewards, WithoutABrokerTheDoubleClaimPaysTheNormalReward) {
    Run r = makeRun();
    frames(1);
    r.ui->CallReward();
    r.ui->ClaimReward2X();
    EXPECT_EQ(Global::totalCoin, 500);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(Rewards, InterstitialPacingFollowsTheRolledThreshold) {
    Run r = makeRun();
    frames(1);
    ASSERT_GE(r.ui->adTriggerTreshHold, 2);
    ASSERT_LE(r.ui->adTriggerTreshHold, 4);
    std::set<int> gaps;
    int sinceLast = 0;
    for (int i = 0; i < 120; ++i) {
        // Read before the reward, because the round that reaches the threshold also rolls a new
        // one. With a threshold of 3 the counter reads 1, 2, 0 after successive rounds, and the
        // gap recorded is 3.
        int threshold = r.ui->adTriggerTreshHold;
        r.ui->CallReward();
        r.ui->ClaimReward();
        ++sinceLast;
        if (r.ui->counterCount == 0) {
            EXPECT_EQ(sinceLast, threshold) << "the interstitial comes at the threshold, not before";
            gaps.insert(sinceLast);
            sinceLast = 0;
            EXPECT_GE(r.ui->adTriggerTreshHold, 2);
            EXPECT_LE(r.ui->adTriggerTreshHold, 4);
        } else {
            EXPECT_EQ(r.ui->counterCount, sinceLast);
        }
    }
    // A gap is at most 4 rounds, so 120 rounds hold at least 30 of them. If the rolls are even,
    // missing one of the three values is very unlikely.
    EXPECT_EQ(gaps, (std::set<int>{2, 3, 4})) << "both ends of (2, 4) are included";
}

TEST_F(Rewards, RewardScreenRefreshesTheInRunCoinsFromTheSave) {
    GameData* gd = placeGameData();
    Global::totalCoin = 15000;
    // Puts 15000 into the save before the value in memory is changed to 3, so the two differ and
    // the test can tell which one the reward screen reads.
    gd->Save();
    Text* coins = nullptr;
    Game_UIController *first = nullptr, *second = nullptr;
    Run r = makeRun([&](Run&) {
        auto* o = SceneObject::create("GameUI");
        first = o->addComponent<Game_UIController>();
        coins = SceneObject::create("Coins", o)->addComponent<Text>();
        first->rewardCoinText = coins;
        second = SceneObject::create("GameUI2")->addComponent<Game_UIController>();
    });
    // The second controller is expected to be removed, which would leave the raw pointer dangling.
    // The Ref turns false instead, so it can be tested after the frame.
    Ref<Game_UIController> secondRef(second);
    frames(1);
    EXPECT_EQ(Game_UIController::instance.get(), first);
    EXPECT_FALSE(secondRef) << "a second holder removes its behaviour";
    Global::totalCoin = 3;  // not saved: the screen shows what the save holds
    r.ui->CallReward();
    EXPECT_EQ(Global::totalCoin, 15000);
    EXPECT_EQ(coins->text, CurrencyController::CacualateToShort(15000));
}

TEST_F(Rewards, TheDoorToggleDrivesTheDoors) {
    PlayerBus b = makeBus();
    Run r = makeRun();
    frames(1);
    r.doorButton->setIsOn(true);
    frames(2);
    EXPECT_TRUE(b.animator->currentStateIs("DoorOpen"));
    r.doorButton->setIsOn(false);
    frames(2);
    EXPECT_TRUE(b.animator->currentStateIs("DoorClose"));
}

TEST_F(Rewards, TrafficResetWaitsForTheGameToRun) {
    PlayerBus b = makeBus({10, 0, 10});
    Run r = makeRun();
    frames(1);
    Time::setTimeScale(0.0f);  // paused
    r.ui->TrafficReset();
    Rigidbody* rb = b.vehicle->rigidbody();
    EXPECT_TRUE(r.loadingCanvas->activeSelf());
    EXPECT_FALSE(b.vehicle->canControl());
    EXPECT_FALSE(rb->useGravity());
    // The bus is parked 2000 away on both x and z while the reset runs: 10 + 2000 = 2010.
    EXPECT_NEAR(b.vehicle->transform().position().x, 2010.0f, 0.01f);
    EXPECT_NEAR(b.vehicle->transform().position().z, 2010.0f, 0.01f);
    // Longer than the whole 3.5 s sequence, so a reset timed by the real clock would have finished
    // by now and failed the checks below.
    runSeconds(5.0);
    EXPECT_NEAR(b.vehicle->transform().position().x, 2010.0f, 0.01f) << "nothing moves while paused";
    EXPECT_TRUE(r.loadingCanvas->activeSelf());

    Time::setTimeScale(1.0f);
    // The three waits add up to 1.1, 2.1 and 3.6 s, each just past one step of the reset at 1, 2
    // and 3.5 s. The checks in between show that the later steps have not happened early.
    runSeconds(1.1);
    EXPECT_NEAR(b.vehicle->transform().position().x, 10.0f, 0.05f) << "back after 1 s";
    EXPECT_FALSE(rb->useGravity());
    runSeconds(1.0);
    EXPECT_TRUE(rb->useGravity()) << "gravity after 2 s";
    EXPECT_FALSE(b.vehicle->canControl());
    runSeconds(1.5);
    EXPECT_FALSE(r.loadingCanvas->activeSelf());
    EXPECT_TRUE(b.vehicle->canControl()) << "control after 3.5 s";
}


// The reset's interleavings with a road under the bus: where it puts the bus, a second press,
// and a reward screen that opens before it is done.
class Reset : public Rewards {
protected:
    // A straight road along +z from (0,0,0) to (0,0,400) with a ground to stand on.
    Route* makeRoad() {
        Route* route = nullptr;
        buildDeferred([&] {
            auto* world = SceneObject::create("World");
            route = world->addComponent<Route>();
            route->waypoints = {{0, 0, 0}, {0, 0, 400}};
            auto* ground = SceneObject::create("Ground", world);
            // The box is 1 high and centred at y = -0.5, so its top lies at y = 0, level with the
            // waypoints. In z it reaches from -200 to 600, well past both ends of the road.
            ground->transform().setPosition({0, -0.5f, 200});
            ground->addComponent<BoxCollider>(Vec3{400, 1, 800});
        });
        return route;
    }
    // The y part of this vector is 1 for an upright bus, 0 for one on its side and -1 for one on
    // its roof.
    static Vec3 up(const VehicleController* v) { return v->transform().rotation() * Vec3::up(); }
    static Vec3 forward(const VehicleController* v) { return v->transform().forward(); }
};

TEST_F(Reset, PutsTheBusUprightOnItsLaneFacingAlongTheRoute) {
    struct Case { int startTerminal; float laneX; float heading; };
    // from Dhaka the run heads +z in the lane left of the centre (x = -2.5); from Narayanganj -z
    for (Case c : {Case{0, -2.5f, 1}, Case{1, 2.5f, -1}}) {
        SCOPED_TRACE(c.startTerminal);
        Global::selectedTerminal = c.startTerminal;
        Route* route = makeRoad();
        PlayerBus b = makeBus({18, 2, 150});  // off the road, on its roof, rolling
        b.vehicle->transform().setEulerAngles({0, 70, 180});
        Run r = makeRun();
        frames(1);
        // Gives the bus a sideways drift, so the reset has to take away its speed as well as
        // correct its place and rotation.
        b.vehicle->rigidbody()->setVelocity({3, 0, -2});
        r.ui->TrafficReset();
        runSeconds(4.0);
        Vec3 p = b.vehicle->transform().position();
        EXPECT_NEAR(p.x, c.laneX, 0.3f);
        EXPECT_NEAR(p.z, 150.0f, 0.5f) << "the nearest point of the lane";
        EXPECT_LT(std::fabs(p.y), 1.5f) << "on the road";
        EXPECT_GT(up(b.vehicle).y, 0.98f) << "upright";
        // Multiplying by the heading lets one check serve both directions: for the run towards -z,
        // a forward z of -1 times -1 gives 1. The limit of 0.98 allows about 11 degrees of error.
        EXPECT_GT(forward(b.vehicle).z * c.heading, 0.98f) << "facing along the route";
        EXPECT_LT(b.vehicle->speed(), 1.0f);
        EXPECT_TRUE(b.vehicle->canControl());
        EXPECT_FALSE(r.loadingCanvas->activeSelf());
        for (auto* o : {route->gameObject(), r.gm->gameObject(), r.ui->gameObject(), b.vehicle->gameObject()}) destroy(o);
        frames(1);
    }
}

TEST_F(Reset, ASecondPressWhileTheBusIsAwayIsIgnored) {
    makeRoad();
    PlayerBus b = makeBus({-2.5f, 0.5f, 100});
    Run r = makeRun();
    frames(1);
    r.ui->TrafficReset();
    runSeconds(0.5);
    r.ui->TrafficReset();  // the bus is 2 km away now: that must not become its place
    runSeconds(4.0);
    // The bus began on its lane, so it must come back to where it was. Had the second press taken
    // the parked place at z = 2100, the nearest point of a road ending at z = 400 would be far
    // from 100.
    EXPECT_NEAR(b.vehicle->transform().position().z, 100.0f, 0.5f);
    EXPECT_NEAR(b.vehicle->transform().position().x, -2.5f, 0.3f);
    EXPECT_TRUE(b.vehicle->canControl());
    EXPECT_FALSE(r.loadingCanvas->activeSelf());
}

// A reward screen stops the clock the reset waits on: it finishes the reset before it shows,
// and the stopped routine does not take control away later.
TEST_F(Reset, ARewardScreenOpeningMeanwhileFinishesTheResetFirst) {
    makeRoad();
    PlayerBus b = makeBus({-2.5f, 0.5f, 100});
    Run r = makeRun();
    frames(1);
    r.ui->TrafficReset();
    // Half a second is before the return at 1 s, so the bus is still parked far away, without
    // gravity or control, when the reward screen opens.
    runSeconds(0.5);
    ASSERT_TRUE(r.ui->resetting());
    r.ui->CallReward();
    // No frame passes between CallReward() and these checks, so the rest of the reset has to be
    // completed inside that call.
    EXPECT_FALSE(r.ui->resetting());
    EXPECT_FALSE(r.loadingCanvas->activeSelf()) << "nothing covers the reward screen";
    EXPECT_TRUE(r.rewardUI->activeSelf());
    EXPECT_NEAR(b.vehicle->transform().position().z, 100.0f, 0.5f) << "the bus is back on the road";
    EXPECT_TRUE(b.vehicle->rigidbody()->useGravity());
    EXPECT_TRUE(b.vehicle->canControl());
    runSeconds(2.0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    r.ui->ClaimReward();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    // With the clock running again, 4 s is enough for a leftover reset routine to go through its
    // remaining steps. Control and the hidden loading canvas show that none did.
    runSeconds(4.0);
    EXPECT_TRUE(b.vehicle->canControl());
    EXPECT_FALSE(r.loadingCanvas->activeSelf());
    EXPECT_EQ(Global::totalCoin, 500);
}

}  // namespace
