// Stops and terminals: which volumes a run keeps, a stop served end to end, paying per used-up
// stop, leaving early, other traffic, used-up stops, and the terminal's arrival.
#include <gtest/gtest.h>

#include "CareerFixture.h"
#include "platform/Scene.h"

using namespace eng;

namespace {

using Type = TargetTrigger::TriggerType;

// Local Service keeps all three volumes, City Service drops only the plain stop, and an online run
// keeps none, even with job 0, which offline means Local Service.
TEST_F(CareerTest, EachRunKeepsTheVolumesItsModeUses) {
    struct Case { const char* name; bool online; int job; bool stop, terminalStop, terminal; };
    const Case cases[] = {
        {"Local Service", false, 0, true, true, true},
        {"City Service", false, 1, false, true, true},
        {"online", true, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Global::isMultiplayer = c.online;
        Global::selectedJobType = c.job;
        // The stops are made before the run manager: its start must still come first.
        Stop plain = makeStop(Type::BusCounter, false, 2, 1, "Plain");
        // This differs from the plain stop only in the second argument of makeStop, and that flag
        // alone keeps a counter stop alive in City Service.
        Stop flagged = makeStop(Type::BusCounter, true, 2, 1, "Flagged");
        Stop end = makeStop(Type::BusTerminal, true, 0, 0, "End");
        Run r = makeRun();
        frames(1);
        EXPECT_EQ(plain.root->activeSelf(), c.stop);
        EXPECT_EQ(flagged.root->activeSelf(), c.terminalStop);
        EXPECT_EQ(end.root->activeSelf(), c.terminal);
        EXPECT_EQ(plain.waiting[0]->gameObject()->activeInHierarchy(), c.stop) << "the figures go with the stop";
        // Stops, manager and HUD all go before the next case, because a surviving manager would
        // make the next one remove itself.
        for (auto* o : {plain.root.get(), flagged.root.get(), end.root.get(), r.gm->gameObject(), r.ui->gameObject()}) destroy(o);
        frames(1);
    }
}

// Follows one stop through its whole life: the bus enters, the door toggle starts the boarding,
// the third figure uses the stop up and brings the reward screen, the claim pays and restarts
// time, and two seconds later the stop lets go of the bus.
TEST_F(CareerTest, ALocalStopServedEndToEnd) {
    PlayerBus b = makeBus();
    Run r = makeRun();
    Stop s = makeStop();
    frames(1);

    driveTo(b, {0, 0, 0});
    EXPECT_EQ(b.bus->trigger.get(), s.trigger) << "the stop becomes the bus's current stop";
    EXPECT_TRUE(r.busStopSign->activeSelf());

    r.doorButton->setIsOn(true);  // the HUD's door toggle
    EXPECT_TRUE(b.boarding->enabled());
    ASSERT_TRUE(Engine::runUntil([&] { return r.rewardUI->activeSelf(); }, 10.0)) << "three figures board";
    EXPECT_TRUE(s.trigger->used);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    EXPECT_EQ(r.rewardCoin->text, "500");
    // The time scale is 0 here, so the count taken next is the one before the claim; boardings
    // that finish afterwards can only raise it.
    runSeconds(1.5);  // the boarding figures' last second waits for the game to run again
    int before = b.bus->currentPassenger;

    r.ui->ClaimReward();
    EXPECT_EQ(Global::totalCoin, 500);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    // A little more than the two seconds the stop takes to retire, counted from the moment the
    // claim lets time run again.
    runSeconds(2.2);
    EXPECT_GE(b.bus->currentPassenger, before);
    EXPECT_GE(b.bus->currentPassenger, 9) << "three figures of 3..9 passengers each";
    EXPECT_LE(b.bus->currentPassenger, 27);
    // The HUD pads to two digits, so the smallest possible total of 9 shows as 09.
    EXPECT_EQ(r.passengerCount->text, Log::fmt("%02d", b.bus->currentPassenger));
    for (Passenger* p : s.waiting) EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_FALSE(s.volume->enabled()) << "two seconds later the stop retires";
    EXPECT_FALSE(b.bus->trigger);
    EXPECT_FALSE(b.boarding->enabled());
    EXPECT_TRUE(b.animator->currentStateIs("DoorClose"));
    EXPECT_FALSE(r.doorButton->isOn());
    EXPECT_FALSE(r.busStopSign->activeSelf());
}

// Four figures walk to the door of a stop that three boardings use up: the fourth still
// boards and is counted, but the stop has paid and closes its doors once.
TEST_F(CareerTest, AServedStopPaysOnceAndALateBoarderOnlyBoards) {
    PlayerBus b = makeBus();
    Run r = makeRun();
    // The third argument is the number of figures: four here, one more than uses the stop up.
    Stop s = makeStop(Type::BusCounter, false, 4);
    frames(1);
    driveTo(b, {0, 0, 0});
    int rewardScreens = 0, boardings = 0;
    bool shown = false;
    int lastCount = b.bus->currentPassenger;
    r.doorButton->setIsOn(true);
    // The predicate serves as a per-frame observer and returns false on purpose, so the full 15
    // seconds run and a second reward or a late boarding would be seen.
    Engine::runUntil([&] {
        // Counts the change from hidden to shown, not the frames for which the screen is up; shown
        // still holds the previous frame's state here.
        if (r.rewardUI->activeSelf() && !shown) ++rewardScreens;
        shown = r.rewardUI->activeSelf();
        // Without the claim time would stay at 0 and the fourth figure could never reach the door.
        if (shown && Time::timeScale() == 0.0f) r.ui->ClaimReward();
        // A figure brings at least 3 passengers, so each boarding changes the total. Changes are
        // counted rather than amounts, which are random; two boardings in one frame would count as
        // one.
        if (b.bus->currentPassenger != lastCount) ++boardings;
        lastCount = b.bus->currentPassenger;
        return false;
    }, 15.0);
    EXPECT_EQ(rewardScreens, 1);
    EXPECT_EQ(Global::totalCoin, 500) << "one stop, one reward";
    EXPECT_EQ(boardings, 4) << "the late figure still boards";
    for (Passenger* p : s.waiting) EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_FALSE(s.volume->enabled());
    EXPECT_FALSE(b.bus->trigger);
}

TEST_F(CareerTest, CityServiceStopsDoNotPay) {
    Global::selectedJobType = 1;
    PlayerBus b = makeBus();
    Run r = makeRun();
    // The stop must be a flagged one, because City Service switches plain stops off.
    Stop s = makeStop(Type::BusCounter, true);
    frames(1);
    driveTo(b, {0, 0, 0});
    // Calls the boarding count directly instead of waiting for figures to walk; three calls use
    // the stop up.
    for (int i = 0; i < 3; ++i) s.trigger->PassengerCount();
    EXPECT_TRUE(s.trigger->used);
    EXPECT_FALSE(r.rewardUI->activeSelf());
    runSeconds(2.2);
    EXPECT_FALSE(b.bus->trigger) << "the stop still releases the bus";
}

// Leaving early undoes the bus's side (current stop, boarding, doors) but not the stop's count, so
// the second visit carries on where the first ended.
TEST_F(CareerTest, LeavingAfterOneBoardingClosesTheDoorsAndKeepsTheProgress) {
    PlayerBus b = makeBus();
    Run r = makeRun();
    Stop s = makeStop();
    frames(1);
    driveTo(b, {0, 0, 0});
    b.bus->RemoteDoor(true);
    s.trigger->PassengerCount();
    driveTo(b, {0, 0, -30});
    EXPECT_FALSE(b.bus->trigger);
    EXPECT_FALSE(b.boarding->enabled());
    // The animator needs frames to reach the closed state, while the trigger and the boarding are
    // already released.
    frames(2);
    EXPECT_TRUE(b.animator->currentStateIs("DoorClose"));
    EXPECT_EQ(s.trigger->PCount, 2);
    EXPECT_TRUE(s.volume->enabled()) << "the stop stays available";
    for (Passenger* p : s.waiting) EXPECT_FALSE(p->agent->enabled()) << "the figures stand still";

    driveTo(b, {0, 0, 0});
    EXPECT_EQ(b.bus->trigger.get(), s.trigger);
    for (Passenger* p : s.waiting) EXPECT_TRUE(p->agent->enabled()) << "standing in the stop lets them walk again";
    // The count continues from 2, so two more boardings finish the stop: this one leaves it unused
    // and the next uses it up. A count reset on leaving would need three.
    s.trigger->PassengerCount();
    EXPECT_FALSE(s.trigger->used);
    s.trigger->PassengerCount();
    EXPECT_TRUE(s.trigger->used);
    EXPECT_TRUE(r.rewardUI->activeSelf());
}

TEST_F(CareerTest, TrafficOnAnotherLayerIsIgnored) {
    PlayerBus b = makeBus();
    Run r = makeRun();
    Stop s = makeStop();
    Ref<SceneObject> car;
    buildDeferred([&] {
        // The car is given no layer, unlike the bus, yet it has a collider and a body, so the
        // stop's volume does meet it. Gravity is off so that it stays at the height it is placed
        // at.
        car = SceneObject::create("TrafficCar");
        car->transform().setPosition({20, 0, 0});
        car->addComponent<BoxCollider>(Vec3{2, 1.5f, 4});
        car->addComponent<Rigidbody>()->setUseGravity(false);
    });
    frames(1);
    car->transform().setPosition({0, 0, 0});
    frames(4);
    EXPECT_FALSE(b.bus->trigger);
    EXPECT_FALSE(r.busStopSign->activeSelf());
    b.bus->trigger = s.trigger;  // the bus stands in the stop elsewhere; the car leaving must not release it
    car->transform().setPosition({20, 0, 0});
    frames(4);
    EXPECT_EQ(b.bus->trigger.get(), s.trigger);
}

TEST_F(CareerTest, AUsedUpStopIgnoresTheBus) {
    PlayerBus b = makeBus();
    Run r = makeRun();
    Stop s = makeStop();
    frames(1);
    driveTo(b, {0, 0, 0});
    for (int i = 0; i < 3; ++i) s.trigger->PassengerCount();
    // The reward screen has stopped time, so the claim must come first or the two seconds until
    // the stop retires would not pass.
    r.ui->ClaimReward();
    runSeconds(2.2);
    // The sign has to be off before the bus returns; otherwise the check after the second visit
    // could be seeing the first visit's sign.
    ASSERT_FALSE(r.busStopSign->activeSelf());
    // Driving out and back in makes the bus enter afresh, which a stop that was still live would
    // answer by becoming its current stop again.
    driveTo(b, {0, 0, -30});
    driveTo(b, {0, 0, 0});
    frames(5);
    EXPECT_FALSE(b.bus->trigger);
    EXPECT_FALSE(r.busStopSign->activeSelf());
    // With no current stop, opening the doors must not start a boarding.
    b.bus->RemoteDoor(true);
    EXPECT_FALSE(b.boarding->enabled());
}

TEST_F(CareerTest, ATerminalStopsTheBusOpensTheDoorsAndPays) {
    PlayerBus b = makeBus();
    Run r = makeRun();
    Stop t = makeStop(Type::BusTerminal, true, 0, 0, "Terminal");
    frames(1);
    // The bus arrives rolling at 4 units per second, so that the near-zero speed below is the
    // result of the arrival.
    b.vehicle->rigidbody()->setVelocity({0, 0, 4});
    driveTo(b, {0, 0, 0});
    EXPECT_FALSE(b.vehicle->engineRunning());
    EXPECT_FALSE(b.vehicle->canControl());
    EXPECT_NEAR(b.vehicle->rigidbody()->velocity().length(), 0.0f, 0.05f);
    EXPECT_EQ(b.bus->trigger.get(), t.trigger);
    EXPECT_FALSE(b.animator->currentStateIs("DoorOpen"));
    // The waits add up: 1.05 s is just past the door opening, and another 1.0 s makes 2.05 s, just
    // past the reward screen. The checks between them pin the order, doors first and reward later.
    runSeconds(1.05);
    EXPECT_TRUE(b.animator->currentStateIs("DoorOpen")) << "the doors open after 1 s";
    EXPECT_FALSE(r.rewardUI->activeSelf());
    runSeconds(1.0);
    EXPECT_TRUE(r.rewardUI->activeSelf()) << "the reward screen after 2 s";
    EXPECT_EQ(r.rewardCoin->text, "500");

    r.ui->ClaimReward();
    driveTo(b, {0, 0, -30});
    EXPECT_FALSE(b.vehicle->canControl()) << "a terminal never gives control back";
}

// A run ends only at the terminal it drives to: backing into the yard it started from is road.
TEST_F(CareerTest, OnlyTheFarTerminalEndsTheRun) {
    // A terminal ends the run when its index differs from the one the run started from: 1 against
    // 0 arrives, 0 against 0 does not. An index of -1 equals neither terminal, so it arrives too.
    struct Case { int terminalIndex, startTerminal; bool arrives; };
    for (Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}, Case{1, 1, false}, Case{-1, 0, true}}) {
        SCOPED_TRACE(testing::Message() << "terminal " << c.terminalIndex << ", run from " << c.startTerminal);
        Global::selectedTerminal = c.startTerminal;
        PlayerBus b = makeBus();
        Run r = makeRun();
        Stop t = makeStop(Type::BusTerminal, true, 0, 0, "Terminal");
        // Set before the first frame, so the terminal already has its index when it starts.
        t.trigger->terminalIndex = c.terminalIndex;
        frames(1);
        driveTo(b, {0, 0, 0});
        runSeconds(2.5);
        EXPECT_EQ(r.rewardUI->activeSelf(), c.arrives);
        // Where the bus does not arrive, it must keep both its control and its running engine, as
        // on open road.
        EXPECT_EQ(b.vehicle->canControl(), !c.arrives);
        EXPECT_EQ(b.vehicle->engineRunning(), !c.arrives);
        if (r.rewardUI->activeSelf()) r.ui->ClaimReward();
        for (auto* o : {t.root.get(), r.gm->gameObject(), r.ui->gameObject(), b.vehicle->gameObject()}) destroy(o);
        // Puts time back to normal whatever the reward and its claim left behind, so that the next
        // case does not begin frozen.
        Time::setTimeScale(1);
        frames(1);
    }
}

// Arriving at the far terminal in Local Service pays the stop reward; the bus stands there for
// good, so the claim takes the player back to the main menu, as City Service does.
TEST_F(CareerTest, ALocalServiceTerminalClaimReturnsToTheMenu) {
    BuildList::clear();
    BuildList::add("MainMenu", [](Scene&) { SceneObject::create("Menu"); });
    PlayerBus b = makeBus();
    Run r = makeRun();
    Stop t = makeStop(Type::BusTerminal, true, 0, 0, "Terminal");
    // Index 1 differs from terminal 0, where the run starts by default, so this is the far
    // terminal.
    t.trigger->terminalIndex = 1;
    frames(1);
    driveTo(b, {0, 0, 0});
    ASSERT_TRUE(Engine::runUntil([&] { return r.rewardUI->activeSelf(); }, 5.0));
    EXPECT_EQ(r.rewardCoin->text, "500");
    // Asked while the reward screen is still up, since the claim on the next line leaves the run.
    EXPECT_TRUE(r.ui->rewardEndsRun());
    r.ui->ClaimReward();
    frames(2);
    EXPECT_EQ(Global::totalCoin, 500);
    // Stops the test here if no scene is active, as the next line reads its name.
    ASSERT_NE(SceneManager::activeScene(), nullptr);
    EXPECT_EQ(SceneManager::activeScene()->name(), "MainMenu");
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    // The build list is shared between tests, so the menu entry must not stay behind.
    BuildList::clear();
}

}  // namespace
