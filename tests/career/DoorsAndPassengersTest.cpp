// The bus's doors and passenger count, the door hooks and the passenger figures: who moves when
// the doors open, how the count changes per figure, the side door and the P key.
#include <gtest/gtest.h>

#include <set>

#include "CareerFixture.h"
#include "career/Door.h"
#include "platform/Input.h"

using namespace eng;

namespace {

// Checks what opening and closing the bus doors does to the boarding volume, the figures at a stop
// and the passenger count. Most tests hand the stop to the bus by setting its trigger field
// instead of driving in, then call RemoteDoor and look at the figures. Animator states are checked
// a few frames after the call, while the effects on figures and the boarding volume are mostly
// checked at once. Passenger rolls come from the seeded random source of the fixture.
class Doors : public CareerTest {
protected:
    // Needs both signs: a path on the agent and the Walk state on the animator. A figure that
    // merely has a path left, or merely plays the animation, does not count.
    static bool walking(const Passenger* p) { return p->agent->hasPath() && p->animator->currentStateIs("Walk"); }
};

TEST_F(Doors, PassengersMoveOnlyWhileTheBusStands) {
    struct Case { float kmh; bool move; };
    for (Case c : {Case{3.0f, false}, Case{0.5f, true}}) {
        SCOPED_TRACE(testing::Message() << c.kmh << " km/h");
        PlayerBus b = makeBus();
        Stop s = makeStop();
        frames(1);
        b.bus->trigger = s.trigger;
        // Velocity is in metres per second: 3 km/h is about 0.83 and 0.5 km/h about 0.14. No frame
        // runs between this and the door call, so the bus still has exactly this speed.
        b.vehicle->rigidbody()->setVelocity({0, 0, c.kmh / 3.6f});
        b.bus->RemoteDoor(true);
        EXPECT_EQ(b.boarding->enabled(), c.move);
        for (Passenger* p : s.waiting) EXPECT_EQ(walking(p), c.move) << "an empty bus calls the waiting figures at once";
        frames(2);
        EXPECT_TRUE(b.animator->currentStateIs("DoorOpen")) << "the doors animate either way";
        // The next pass builds its own bus and stop, so these must go first. The frame lets the
        // destruction take place.
        destroy(b.vehicle->gameObject());
        destroy(s.root);
        frames(1);
    }
}

TEST_F(Doors, NothingMovesOutsideALiveStop) {
    PlayerBus b = makeBus();
    Stop s = makeStop();
    frames(1);
    b.bus->RemoteDoor(true);  // no stop held
    EXPECT_FALSE(b.boarding->enabled());
    s.trigger->used = true;
    b.bus->trigger = s.trigger;
    // The trigger is now set, so it is the used flag alone that keeps the boarding volume off.
    b.bus->RemoteDoor(true);  // a used-up stop
    EXPECT_FALSE(b.boarding->enabled());
    for (Passenger* p : s.waiting) EXPECT_FALSE(walking(p));
}

TEST_F(Doors, ClosingDisablesBoardingAndFreezesTheStopsFigures) {
    PlayerBus b = makeBus();
    Stop s = makeStop();
    frames(1);
    b.bus->trigger = s.trigger;
    b.bus->RemoteDoor(true);
    ASSERT_TRUE(b.boarding->enabled());
    frames(2);
    b.bus->RemoteDoor(false);
    EXPECT_FALSE(b.boarding->enabled());
    for (Passenger* p : s.waiting) {
        EXPECT_FALSE(p->agent->enabled());
        EXPECT_TRUE(p->animator->currentStateIs("Idle"));
    }
    frames(2);
    EXPECT_TRUE(b.animator->currentStateIs("DoorClose"));
}

TEST_F(Doors, PassengerCountPerFigure) {
    // With room aboard the count moves by the roll, as in 3 + 5 = 8 and 4 - 3 = 1. It stops at the
    // capacity, where 12 + 7 gives 15 and not 19, and at zero.
    struct Case { int count, capacity, in, out; bool boarding; int expected; };
    const Case cases[] = {
        {12, 15, 7, 1, true, 15},   // capped at the capacity
        {15, 15, 5, 1, true, 15},   // full: nothing changes
        {3, 40, 5, 1, true, 8},
        {4, 40, 3, 3, false, 1},
        {1, 40, 3, 1, false, 0},
        {0, 40, 3, 1, false, 0},    // nobody aboard: nothing alights
    };
    PlayerBus b = makeBus();
    Run r = makeRun();
    frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.boarding ? " + " : " - ") << (c.boarding ? c.in : c.out));
        // The bus was built before the run manager, so the link is made by hand for the HUD to be
        // updated.
        b.bus->gameManager = r.gm;
        b.bus->currentPassenger = c.count;
        b.bus->maxPassenger = c.capacity;
        b.bus->passengerIn = c.in;
        b.bus->passengerOut = c.out;
        b.bus->PassengerHandle(c.boarding);
        EXPECT_EQ(b.bus->currentPassenger, c.expected);
        // When the count stays the same the HUD may still show an older text, so it is compared
        // just after a change. The format turns 8 into 08.
        if (c.count != c.expected) {
            EXPECT_EQ(r.passengerCount->text, Log::fmt("%02d", c.expected)) << "the HUD shows two digits";
        }
    }
    // A count of one lets exactly one off next.
    b.bus->currentPassenger = 4;
    // 4 - 3 leaves one aboard, and the next number to alight drops from 3 to 1 so that it cannot
    // exceed the count.
    b.bus->passengerOut = 3;
    b.bus->PassengerHandle(false);
    EXPECT_EQ(b.bus->currentPassenger, 1);
    EXPECT_EQ(b.bus->passengerOut, 1);
}

TEST_F(Doors, RollsStayInTheirRanges) {
    PlayerBus b = makeBus();
    frames(1);
    std::set<int> ins, outs;
    for (int count = 0; count <= 12; ++count) {
        for (int i = 0; i < 40; ++i) {
            b.bus->currentPassenger = count;
            b.bus->RollPassengers();
            ASSERT_GE(b.bus->passengerIn, 3);
            ASSERT_LE(b.bus->passengerIn, 9);
            ins.insert(b.bus->passengerIn);
            ASSERT_GE(b.bus->passengerOut, 1);
            // The number to alight is at least 1 even with nobody or one aboard, so staying below
            // the count is possible from two upwards.
            if (count >= 2) {
                ASSERT_LT(b.bus->passengerOut, count);
            }
            if (count == 12) outs.insert(b.bus->passengerOut);
        }
    }
    // 13 counts with 40 rolls each give 520 draws. With the fixed seed the outcome repeats, but a
    // change in how numbers are drawn can alter which values come up.
    EXPECT_EQ(ins.size(), 7u) << "every value from 3 to 9 comes up";
    EXPECT_TRUE(outs.count(11)) << "up to one below the count";
}

TEST_F(Doors, AFigureBoardingAFullBusIsStillTakenIn) {
    PlayerBus b = makeBus({0, 0, 0}, 15, 15);
    makeRun();
    Stop s = makeStop();
    frames(1);
    b.bus->trigger = s.trigger;
    // Kept to show below that the numbers for the next stop were not rolled again.
    int in = b.bus->passengerIn;
    Passenger* fig = s.waiting[0];
    // Calls the handler directly with the boarding collider, so the test needs neither an open
    // door nor a walk to it.
    fig->onTriggerEnter(*b.boarding);
    EXPECT_EQ(s.trigger->PCount, 2) << "the stop counts the boarding";
    EXPECT_TRUE(fig->animator->currentStateIs("GetIn"));
    // The figure is still visible after 0.9 seconds and gone after 1.1, which places its removal
    // about one second after boarding.
    runSeconds(0.9);
    EXPECT_TRUE(fig->gameObject()->activeSelf());
    runSeconds(0.2);
    EXPECT_FALSE(fig->gameObject()->activeSelf());
    EXPECT_EQ(b.bus->currentPassenger, 15);
    EXPECT_EQ(b.bus->passengerIn, in) << "a full bus does not even roll again";
}

TEST_F(Doors, OnlyTheBoardingVolumeTakesAFigureIn) {
    PlayerBus b = makeBus();
    Stop s = makeStop();
    frames(1);
    b.bus->trigger = s.trigger;
    // Looked up on the root object, so this is the body's collider. The boarding box sits on the
    // Door child.
    Collider* body = b.vehicle->getComponent<BoxCollider>();
    s.waiting[0]->onTriggerEnter(*body);  // the bus's body on layer 13
    runSeconds(1.5);
    EXPECT_EQ(s.trigger->PCount, 3);
    EXPECT_TRUE(s.waiting[0]->gameObject()->activeSelf());
}

TEST_F(Doors, AlightingFiguresStepOutFirstAndTheWaitingOnesFollowThreeSecondsLater) {
    PlayerBus b = makeBus({0, 0, 0}, 20);
    makeRun();
    Stop s = makeStop(TargetTrigger::TriggerType::BusCounter, false, 2, 3);
    s.alighting[1]->gameObject()->setActive(true);  // already out: the walk-out stops there
    frames(1);
    b.bus->trigger = s.trigger;
    Vec3 door = b.bus->targetDoor->transform().position();
    b.bus->RemoteDoor(true);

    Passenger* first = s.alighting[0];
    EXPECT_TRUE(first->gameObject()->activeSelf());
    EXPECT_NEAR((first->transform().position() - door).length(), 0.0f, 0.01f) << "placed at the door";
    EXPECT_TRUE(walking(first));
    EXPECT_FALSE(s.alighting[2]->gameObject()->activeSelf()) << "figures after an active one stay aboard";
    // The number alighting is rolled, so the test accepts a count from 1 to 19 instead of a fixed
    // one.
    EXPECT_LT(b.bus->currentPassenger, 20);
    EXPECT_GT(b.bus->currentPassenger, 0);
    for (Passenger* p : s.waiting) EXPECT_FALSE(walking(p));

    // The two waits check both sides of the delay: nobody walks at 2.8 seconds and both waiting
    // figures do at 3.2.
    runSeconds(2.8);
    for (Passenger* p : s.waiting) EXPECT_FALSE(walking(p));
    runSeconds(0.4);
    for (Passenger* p : s.waiting) EXPECT_TRUE(walking(p)) << "called to the door 3 s after the alighting";
}

TEST_F(Doors, SideDoorOpensOnceAndABusWithoutOneIgnoresIt) {
    PlayerBus b = makeBus();
    frames(1);
    b.bus->RemoteSideDoor(true);
    frames(2);
    EXPECT_TRUE(b.animator->currentStateIs("Side"));
    // Moves the shared animator away from Side, so that a second opening of the side door would be
    // visible as a change of state.
    b.bus->RemoteDoor(false);  // the main door plays on the same animator
    frames(2);
    b.bus->RemoteSideDoor(true);
    frames(2);
    EXPECT_TRUE(b.animator->currentStateIs("DoorClose")) << "an open side door does not open again";
    b.bus->RemoteSideDoor(false);
    frames(2);
    EXPECT_TRUE(b.animator->currentStateIs("Side Close"));
    EXPECT_FALSE(b.bus->sideDoorOpen);

    b.bus->haveSideDoor = false;
    b.bus->RemoteDoor(true);
    frames(2);
    b.bus->RemoteSideDoor(true);
    frames(2);
    EXPECT_TRUE(b.animator->currentStateIs("DoorOpen"));
    EXPECT_FALSE(b.bus->sideDoorOpen);
}

TEST_F(Doors, ThePKeyAndTheDoorHooksOpenLikeTheHud) {
    PlayerBus b = makeBus();
    Stop s = makeStop();
    Door* door = nullptr;
    // Built deferred so that busSystem is assigned before the component awakes.
    buildDeferred([&] {
        door = b.vehicle->gameObject()->addComponent<Door>();
        door->busSystem = b.bus;
    });
    frames(1);
    b.bus->trigger = s.trigger;
    Input::tapKey(Key::P);
    frames(3);
    EXPECT_TRUE(b.animator->currentStateIs("DoorOpen"));
    EXPECT_TRUE(b.boarding->enabled());
    for (Passenger* p : s.waiting) EXPECT_TRUE(walking(p));

    door->callOperation("PassangerStop");  // as an animation event would
    for (Passenger* p : s.waiting) EXPECT_FALSE(p->agent->enabled());
    // Switched off by hand, so that finding it on again proves the effect of the next operation.
    // These operations are found by their exact spelling.
    b.boarding->setEnabled(false);
    door->callOperation("CallPassernger");
    EXPECT_TRUE(b.boarding->enabled());
}

}  // namespace
