// The race standings, without the network: checkpoints passed in and out of order, the lap
// count and the finish opening, the ranking keys, the scene-driven scores, the reward table, the
// prototype scene, and colours as text.
#include <gtest/gtest.h>

#include "common/EngineFixture.h"
#include "common/GlobalState.h"
#include "common/LogLines.h"
#include "content/BuildList.h"
#include "online/CarCube.h"
#include "online/CheckPointManager.h"
#include "online/Checkpoint.h"
#include "online/RaceController.h"
#include "online/RacePrototype.h"
#include "online/RacerPositionController.h"
#include "platform/Physics.h"
#include "platform/Scene.h"

using namespace eng;

namespace {

// Drives the race controller without physics contacts: course() builds the track and texts, car()
// registers racers, and pass() calls a car's trigger handler directly. A car therefore stays where
// the test put it while its laps and checkpoint advance, which lets a test choose progress and
// distance separately. googletest makes a new fixture object for each test, so the gate list
// starts empty.
class Standings : public EngineTest {
protected:
    RaceController* rc = nullptr;
    std::vector<BoxCollider*> gates;
    SceneObject* finish = nullptr;
    Text* place = nullptr;
    Text* laps = nullptr;

    // A course of `n` checkpoints 100 m apart along +Z, one lap, and its finish.
    void course(int n, int lapCount = 1) {
        resetGlobal();
        auto* host = SceneObject::create("Race");
        rc = host->addComponent<RaceController>();
        rc->numberOfLaps = lapCount;
        auto* canvas = SceneObject::create("Canvas");
        canvas->addComponent<Canvas>();
        place = SceneObject::create("Place", canvas)->addComponent<Text>();
        laps = SceneObject::create("Laps", canvas)->addComponent<Text>();
        rc->positionText = place;
        rc->lapsCountText = laps;
        for (int i = 0; i < n; ++i) {
            auto* g = SceneObject::create("Gate" + std::to_string(i), host);  // detached at start
            g->setTag("chk");
            g->transform().setPosition({0, 0, 100.0f * float(i)});
            gates.push_back(g->addComponent<BoxCollider>(Vec3{20, 6, 2}, Vec3{}, true));
            // Pushed in the same loop as gates, so index i means the same checkpoint in both
            // lists; pass(c, i) relies on that.
            rc->checkpoints.push_back(Ref<CheckpointVEMO>(g->addComponent<CheckpointVEMO>()));
        }
        finish = SceneObject::create("Finish");
        finish->setTag("Finish");
        // The finish starts inactive, so a later activeSelf() of true shows that the race opened
        // it.
        finish->setActive(false);
        rc->raceFinishTrigger = finish;
        // The start step runs in this frame, so the laps, texts, checkpoints and finish must all
        // be assigned before it. Afterwards the gates have no parent and the place text reads
        // "--".
        Engine::runFrames(1);
    }
    CarCube* car(const std::string& name, Vec3 at, bool player) {
        auto* o = SceneObject::create(name);
        o->transform().setPosition(at);
        auto* c = o->addComponent<CarCube>();
        // The car gets its controller before it is registered and before any gate is passed.
        c->controller = rc;
        rc->AddCar(c, player);
        return c;
    }
    // The gate index is not checked against the list, so it must be below the n given to course().
    void pass(CarCube* c, int gate) { c->onTriggerEnter(*gates[size_t(gate)]); }
};

TEST_F(Standings, ThreeCheckpointsOneLapOpenTheFinishOnlyInDrivingOrder) {
    course(3);
    EXPECT_EQ(place->text, "--");
    EXPECT_EQ(gates[0]->gameObject()->parentObject(), nullptr) << "checkpoints leave their parent, keeping their place";
    CarCube* me = car("Me", {0, 0, -10}, true);
    pass(me, 0);
    EXPECT_EQ(laps->text, "1/1");
    // The lap is counted on crossing gate 0, at its beginning: the count is already 1 with two
    // gates still to drive.
    EXPECT_EQ(me->lapsCompleted, 1);
    pass(me, 2);  // out of order: nothing changes
    EXPECT_EQ(me->currentCheckpoint, 1);
    EXPECT_FALSE(finish->activeSelf());
    pass(me, 1);
    pass(me, 2);
    EXPECT_EQ(me->currentCheckpoint, 0) << "after the last checkpoint the car heads for the start line";
    EXPECT_TRUE(finish->activeSelf());
}

TEST_F(Standings, AnotherCarsLapDoesNotOpenTheLocalPlayersFinish) {
    course(3);
    CarCube* me = car("Me", {0, 0, -10}, true);
    CarCube* other = car("Other", {0, 0, -20}, false);
    pass(me, 0);
    // The other car completes the only lap and wraps to checkpoint 0, which would open the finish
    // if it were the player.
    for (int g : {0, 1, 2}) pass(other, g);
    EXPECT_EQ(other->currentCheckpoint, 0);
    EXPECT_FALSE(finish->activeSelf()) << "the local player still has checkpoints to drive";
}

// A rescue that puts the car down further along the course counts the gates it was carried
// past, in order, laps included; put down behind its next gate, nothing changes. The course is
// a square lap of two: gates at (0, 0), (0, 100), (100, 100), (100, 0), the finish at (0, 0).
TEST_F(Standings, GatesACarWasCarriedPastCountInOrder) {
    struct Case {
        const char* what;
        std::vector<int> driven;  // the gates it drove through
        Vec3 at;                  // where the rescue put it down
        // The expected currentCheckpoint and lapsCompleted after the rescue; next is 0 once the
        // last gate counts.
        int next, laps;
        bool finishOpen;
    } cases[] = {
        {"on the first leg, ahead of nothing", {0}, {0, 0, 50}, 1, 1, false},
        {"past the second gate", {0}, {50, 0, 100}, 2, 1, false},
        {"behind its next gate", {0, 1}, {0, 0, 50}, 2, 1, false},
        {"over the start line into the second lap", {0, 1, 2, 3}, {0, 0, 30}, 1, 2, false},
        {"past the last gate of the last lap", {0, 1, 2, 3, 0, 1, 2}, {50, 0, 0}, 0, 2, true},
    };
    course(4, 2);
    const Vec3 square[] = {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}};
    // course() lays the gates in a straight line, so they are moved to the corners before any car
    // is placed.
    for (int i = 0; i < 4; ++i) gates[size_t(i)]->transform().setPosition(square[i]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one finish, so it is closed again before each of them.
        finish->setActive(false);
        CarCube* me = car("Me", {0, 0, -10}, true);
        for (int g : c.driven) pass(me, g);
        me->transform().setPosition(c.at);
        // Works from the car's position, so the car is moved first. In the fourth case gates 0 to
        // 3 leave it heading for gate 0 on lap 1; at (0, 30) it is beyond gate 0, which makes lap
        // 2 and next 1. In the last case it heads for gate 3 on lap 2; at (50, 0) that gate is
        // behind it, so next is 0 and the finish opens.
        me->PassGatesBehind();
        EXPECT_EQ(me->currentCheckpoint, c.next);
        EXPECT_EQ(me->lapsCompleted, c.laps);
        EXPECT_EQ(finish->activeSelf(), c.finishOpen);
        // Taken off the controller before it is destroyed, so the next case's player is the only
        // car registered.
        rc->RemoveCar(me);
        eng::destroy(me->gameObject());
    }
}

// The cars are registered in a different order from the expected ranking: Me is added first and
// must come third, so registration order cannot produce the result.
TEST_F(Standings, RankingByLapsThenCheckpointThenDistance) {
    course(3, 3);
    CarCube* me = car("Me", {0, 0, 150}, true);        // lap 1, heading for 2, 50 m from it
    CarCube* near = car("Near", {0, 0, 190}, false);   // lap 1, heading for 2, 10 m from it
    CarCube* wrapped = car("Wrapped", {0, 0, 230}, false);  // lap 1, past the last: heading for 0
    CarCube* lapAhead = car("LapAhead", {0, 0, 10}, false);  // lap 2, heading for 1
    for (CarCube* c : {me, near}) for (int g : {0, 1}) pass(c, g);
    for (int g : {0, 1, 2}) pass(wrapped, g);
    for (int g : {0, 1, 2, 0}) pass(lapAhead, g);
    Engine::runFrames(3);  // physics steps rank
    EXPECT_EQ(lapAhead->rank, 1) << "more laps first, whatever the checkpoints";
    EXPECT_EQ(near->rank, 2) << "same lap and checkpoint: nearer first";
    EXPECT_EQ(me->rank, 3);
    EXPECT_EQ(wrapped->rank, 4) << "past the last checkpoint it heads for checkpoint 0 and ranks behind its lap";
    EXPECT_EQ(place->text, "3");
}

// The manager is handed neither checkpoints nor trackers; these carry their tags and exist before
// it is created.
TEST_F(Standings, SceneDrivenScoresShareEqualPlacesAndIgnoreWrongCheckpoints) {
    resetGlobal();
    std::vector<SceneObject*> cps;
    for (int i = 0; i < 3; ++i) {
        auto* g = SceneObject::create("Chk" + std::to_string(i));
        g->setTag("chk");
        g->transform().setPosition({0, 0, 100.0f * float(i)});
        g->addComponent<BoxCollider>(Vec3{20, 6, 2}, Vec3{}, true);
        cps.push_back(g);
    }
    auto trackerAt = [](const std::string& n, Vec3 p) {
        auto* o = SceneObject::create(n);
        o->setTag("ChkTrigger");
        o->transform().setPosition(p);
        return o->addComponent<CheckTrigger>();
    };
    CheckTrigger* a = trackerAt("A", {0, 0, 60});
    CheckTrigger* b = trackerAt("B", {0, 0, 80});
    CheckTrigger* c = trackerAt("C", {0, 0, 60});
    auto* m = SceneObject::create("Manager")->addComponent<CheckPointManager>();
    m->isGameRunning = true;
    Engine::runFrames(1);
    LogLines log;
    // All three now head for the checkpoint at z = 100: B is 20 m away, A and C are 40 m away, so
    // B leads and the other two tie.
    for (CheckTrigger* t : {a, b, c}) t->onTriggerEnter(*cps[0]->getComponent<BoxCollider>());
    a->onTriggerEnter(*cps[2]->getComponent<BoxCollider>());
    EXPECT_EQ(log.count("Wrong Chk! Name: 2"), 1);
    EXPECT_EQ(a->numberOfChkCrossed, 1) << "a wrong checkpoint changes no counter";
    // The places are read only after further frames, so that the scores reflect the crossings
    // above.
    Engine::runFrames(3);
    EXPECT_EQ(m->GetCurrentPlayerPosition(b->indexInCarList), 1) << "nearer to its next checkpoint: the higher score";
    EXPECT_EQ(m->GetCurrentPlayerPosition(a->indexInCarList), 2);
    EXPECT_EQ(m->GetCurrentPlayerPosition(c->indexInCarList), 2) << "equal scores share the better place";
    EXPECT_EQ(m->sortedChkTriggers.front().get(), b);
}

// Place p takes entry p - 1 of the table, and places beyond it get 200. A lone player also gets
// 200, although first place in the table is worth 3000. The text pads the amount to at least two
// digits.
TEST(Rewards, PlacesOneToThreeThenTwoHundredAndTheLonePlayer) {
    RacerPositionController r;
    r.rewards = {3000, 2000, 5};
    struct Case { int place, players, reward; } cases[] = {{1, 3, 3000}, {2, 3, 2000}, {3, 3, 5}, {4, 5, 200}, {9, 10, 200}, {1, 1, 200}};
    for (const Case& c : cases) EXPECT_EQ(r.RewardFor(c.place, c.players), c.reward) << "place " << c.place << " of " << c.players;
    EXPECT_EQ(RacerPositionController::RewardText(5), "Reward: 05");
    EXPECT_EQ(RacerPositionController::RewardText(200), "Reward: 200");
}

// The comparisons are exact, so the text must keep enough digits to restore each float; nine
// significant digits are enough for that. The samples include a very small value, 1e-5, and a zero
// alpha.
TEST(ColorConvertVemo, ColoursSurviveTheRoundTripInAFixedForm) {
    for (Color c : {Color{0.1f, 0.2f, 0.3f, 1}, Color{1, 0, 0.333333343f, 0.5f}, Color{0.123456789f, 1e-5f, 0.999999f, 0}}) {
        Color back = ColorConvertVemo::StringToColor(ColorConvertVemo::ColorToString(c));
        EXPECT_EQ(back.r, c.r);
        EXPECT_EQ(back.g, c.g);
        EXPECT_EQ(back.b, c.b);
        EXPECT_EQ(back.a, c.a);
    }
    EXPECT_EQ(ColorConvertVemo::ColorToString({0.5f, 1, 0, 0.25f}), "0.5,1,0,0.25");
}

class Prototype : public EngineTest {};

TEST_F(Prototype, StartsWithThreeCarsThePlayersLastAndShowsItsPlace) {
    resetGlobal();
    // The build list has to be registered before a scene can be loaded by its name.
    ASSERT_TRUE(content::registerBuildList());
    ASSERT_TRUE(SceneManager::loadScene("Race Prototype"));
    Engine::runFrames(5);
    ASSERT_TRUE(ControllerVEMO::instance);
    RaceController* rc = ControllerVEMO::instance->rc.get();
    ASSERT_EQ(rc->cars.size(), 3u);
    ASSERT_TRUE(rc->player);
    EXPECT_EQ(rc->player->gameObject()->name(), "PrototypePlayerCar");
    EXPECT_TRUE(CarCube::startDis);
    // The text is compared with whatever rank the player has, so the test does not depend on how
    // the three cars line up.
    EXPECT_EQ(rc->positionText->text, std::to_string(rc->player->rank));
    EXPECT_GE(rc->player->rank, 1);
    EXPECT_EQ(ControllerVEMO::instance->countDownManager->countDownValue, 3);
    BuildList::clear();
}

}  // namespace
