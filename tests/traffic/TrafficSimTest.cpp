// The traffic simulation on its own (no engine): lights, queues, lane changes, the honk, the
// spawner's radii, pieces coming and going, hits, and repeatability.
#include <cmath>
#include <vector>

#include "traffic/SimFixture.h"

using namespace trafficTest;

namespace {
// Step length in seconds: 50 steps make one simulated second.
constexpr float kDt = 0.02f;
const View kNoView{};

// A car's s marks its middle, so half the length is added to reach the front bumper. A car 4.4 m
// long at s = 100 has its front at 102.2.
float front(const Car& c) { return c.s + c.p.length * 0.5f; }

// Steps the simulation for a span of time with the same honk flag and view on every step. The
// quotient is rounded, because a float division that lands just under a whole number would
// otherwise lose a step; 3.5 s gives 175 steps.
void run(TrafficSim& sim, float seconds, bool honk = false, const View& view = kNoView) {
    for (int i = 0; i < int(std::lround(seconds / kDt)); ++i) sim.step(kDt, honk, view);
}
}  // namespace

TEST(TrafficSim, ACarStopsAtARedLineAndGoesOnGreen) {
    LaneGraph g;
    PieceId road = g.addPiece(straightRoad(600, 1, 300, 10, 30));
    ASSERT_NE(road, kNoPiece);
    LaneId lane = forwardLane(g, road, 0);
    const float line = g.lane(lane).stopLines.at(0).s;
    // The crossing reaches 8 m to either side of the junction at 300, so the line lies at 300 - 8
    // = 292.
    EXPECT_NEAR(line, 292.0f, 0.01f);
    TrafficSim sim(g, quietConfig());
    g.setSignalTime(redStart(10));  // group 0 red for the next 35 s
    int car = sim.spawnAt(lane, 150, 13);
    // The cycle stood at 13 s, so this ends at 43 s, still before the next green at 50 s.
    run(sim, 30);
    EXPECT_EQ(g.signal(0, 0), Signal::Red);
    EXPECT_LT(sim.car(car).v, 0.05f);
    EXPECT_LE(front(sim.car(car)), line) << "it stands before the line";
    EXPECT_GT(front(sim.car(car)), line - 5.0f) << "close to it";
    sim.step(kDt, false, kNoView);
    // the light turns green at 10 + 3 + 2 + 30 + 3 + 2 = 50 s into the cycle
    run(sim, 8);
    // The clock is now at 13 + 30 + 0.02 + 8 = 51.02 s, about one second into the new green.
    EXPECT_EQ(g.signal(0, 0), Signal::Green);
    run(sim, 10);
    EXPECT_GT(front(sim.car(car)), line + 20.0f) << "it went on when the light turned green";
    EXPECT_GT(sim.car(car).v, 5.0f);
}

TEST(TrafficSim, OnAmberACarThatCanStopStopsAndOneThatCannotGoesOn) {
    // Braking from 13 m/s takes 13 * 13 / (2 * 1.8), about 47 m. With 80 m left the car can stop
    // in comfort; with 20 m it would need over 4 m/s^2.
    struct Case { float distanceToLine; bool stops; };
    // at 13 m/s with 1.8 m/s^2 of comfortable braking a car needs 47 m to stop
    for (Case k : {Case{80, true}, Case{20, false}}) {
        LaneGraph g;
        PieceId road = g.addPiece(straightRoad(600, 1, 300, 10, 30));
        LaneId lane = forwardLane(g, road, 0);
        float line = g.lane(lane).stopLines.at(0).s;
        TrafficSim sim(g, quietConfig());
        g.setSignalTime(10.0);  // amber starts now
        // The 2.2 m is half a car's length: it places the front bumper, not the middle, at the
        // wanted distance from the line.
        int car = sim.spawnAt(lane, line - k.distanceToLine - 2.2f, 13, 0, 1.0f);
        sim.step(kDt, false, kNoView);
        EXPECT_EQ(g.signal(0, 0), Signal::Amber);
        // Amber began at 10 s, so this ends at about 30 s, while the light is still red until 50
        // s. A car that stopped is therefore still being held when it is checked.
        run(sim, 20);
        // Both halves are needed: a car that went on is past the line, and one still rolling
        // towards it has not stopped.
        bool stoppedBefore = front(sim.car(car)) <= line && sim.car(car).v < 0.05f;
        EXPECT_EQ(stoppedBefore, k.stops) << "at " << k.distanceToLine << " m from the line";
    }
}

TEST(TrafficSim, AQueueAtARedLightKeepsSafeGaps) {
    LaneGraph g;
    // With 60 s of cross green, group 0 stays red from 13 s to 80 s of the cycle. The 3000 steps
    // below take 60 s and end at 73 s, so the queue is never released during the test.
    PieceId road = g.addPiece(straightRoad(800, 1, 600, 10, 60));
    LaneId lane = forwardLane(g, road, 0);
    TrafficSim sim(g, quietConfig());
    g.setSignalTime(redStart(10));
    std::vector<int> cars;
    // The cars are listed from front to back, 40 m apart from s = 500 down to 220. Each one starts
    // 0.2 m/s faster than the car ahead, so the gaps shrink from the start and the followers have
    // to react.
    for (int i = 0; i < 8; ++i) cars.push_back(sim.spawnAt(lane, 500 - i * 40.0f, 12 + 0.2f * float(i)));
    float closest = 1e9f;
    for (int step = 0; step < 3000; ++step) {
        sim.step(kDt, false, kNoView);
        for (size_t i = 1; i < cars.size(); ++i) {
            const Car& a = sim.car(cars[i - 1]);
            const Car& b = sim.car(cars[i]);
            // Rear bumper of the car ahead minus front bumper of the follower. The minimum is kept
            // over every step, so a brief near miss on the way counts as well as the final
            // standing gaps.
            closest = std::min(closest, (a.s - a.p.length / 2) - (b.s + b.p.length / 2));
        }
    }
    EXPECT_GT(closest, 1.0f) << "no car ever came within a metre of the one ahead";
    for (size_t i = 0; i < cars.size(); ++i) EXPECT_LT(sim.car(cars[i]).v, 0.05f) << "car " << i << " waits";
    // Starts at the second car, since the first one has no car ahead to measure a gap to.
    for (size_t i = 1; i < cars.size(); ++i) {
        const Car& a = sim.car(cars[i - 1]);
        const Car& b = sim.car(cars[i]);
        float gap = (a.s - a.p.length / 2) - (b.s + b.p.length / 2);
        EXPECT_GT(gap, 1.5f);
        EXPECT_LT(gap, 4.0f) << "the queue closes up to about the standing gap";
        EXPECT_TRUE(b.queued);
    }
}

TEST(TrafficSim, ABlockedCarChangesLanesOnceItsCooldownHasRunOut) {
    LaneGraph g;
    PieceId road = g.addPiece(straightRoad(800, 2, -1));
    LaneId kerb = forwardLane(g, road, 0), centre = forwardLane(g, road, 1);
    TrafficSim sim(g, quietConfig());
    // a bus standing in the kerb lane at s = 300
    int span = 0;
    Obstacle bus;
    bus.position = LaneGraph::pointAt(g.lane(kerb), 300, span);
    bus.forward = {0, 0, 1};
    sim.setObstacles(&bus, 1);
    // The car starts at rest 20 m behind the middle of the bus, so the bus is what holds it up and
    // a lane change is the way past.
    int car = sim.spawnAt(kerb, 280, 0.0f);
    sim.setCooldown(car, 4.0f);
    run(sim, 3.5f);
    EXPECT_FALSE(sim.car(car).changing()) << "still cooling down";
    EXPECT_EQ(sim.car(car).lane, kerb);
    EXPECT_TRUE(sim.car(car).blocked) << "the front sensor sees the bus";
    // Total time is now 4.5 s against a cooldown of 4 s. The lane already reads as the centre one
    // although the move has just begun, because a car's lane is its target from the moment the
    // change starts.
    run(sim, 1.0f);
    EXPECT_EQ(sim.car(car).lane, centre) << "the change started once the cooldown was over";
    run(sim, 30);
    EXPECT_GT(sim.car(car).s, 330.0f) << "it drove past the bus";
    EXPECT_EQ(sim.car(car).lane, kerb) << "and kept to the kerb lane again";
    EXPECT_EQ(sim.hitCount(), 0u);
}

TEST(TrafficSim, TheHonkMovesEveryCarThatMayChangeAndNoOtherCar) {
    LaneGraph g;
    PieceId road = g.addPiece(straightRoad(1500, 2, -1));
    PieceDesc single = straightRoad(1500, 1, -1);
    // The one-lane road is moved 200 m aside, so that neither of the two roads offers a
    // neighbouring lane to the other.
    single.roads[0].centre = {{200, 0, 0}, {200, 0, 1500}};
    PieceId narrow = g.addPiece(single);
    LaneId kerb = forwardLane(g, road, 0), centre = forwardLane(g, road, 1);
    TrafficSim sim(g, quietConfig());

    // This car is brought into a lane change first, by a single honked step, so that the later
    // honk meets it halfway across.
    int midChange = sim.spawnAt(kerb, 100, 10);
    sim.setCooldown(midChange, 0);
    sim.step(kDt, true, kNoView);
    ASSERT_TRUE(sim.car(midChange).changing());
    // The lane being left is remembered: a restarted change would set it anew, which the check at
    // the end would notice.
    LaneId wasFrom = sim.car(midChange).fromLane;
    sim.step(kDt, false, kNoView);

    // The cars on the wide road stand about 300 m apart, so no car is held up by another and the
    // honk is the only reason to change lanes.
    int eligible = sim.spawnAt(kerb, 400, 10);
    int eligible2 = sim.spawnAt(centre, 700, 10);
    int cooling = sim.spawnAt(kerb, 1000, 10);
    int noLaneBeside = sim.spawnAt(forwardLane(g, narrow, 0), 400, 10);
    for (int c : {eligible, eligible2, noLaneBeside}) sim.setCooldown(c, 0);
    sim.setCooldown(cooling, 4);
    float changeBefore = sim.car(midChange).change;

    // A control step without the honk, with all cooldowns already set. It shows that the changes
    // after the next step come from the honk.
    sim.step(kDt, false, kNoView);
    EXPECT_FALSE(sim.car(eligible).changing()) << "no honk, free road: no change";

    sim.step(kDt, true, kNoView);
    EXPECT_TRUE(sim.car(eligible).changing());
    EXPECT_EQ(sim.car(eligible).lane, centre) << "from the kerb lane it moves out";
    EXPECT_TRUE(sim.car(eligible2).changing());
    EXPECT_EQ(sim.car(eligible2).lane, kerb) << "from the centre lane it moves over to the kerb";
    EXPECT_FALSE(sim.car(cooling).changing()) << "cooling down";
    EXPECT_FALSE(sim.car(noLaneBeside).changing()) << "no lane to go to";
    EXPECT_EQ(sim.car(midChange).fromLane, wasFrom) << "a change under way is not started again";
    EXPECT_GT(sim.car(midChange).change, changeBefore);
}

TEST(TrafficSim, CarsAppearAroundTheFocusAndGoBeyondTheRecycleRadius) {
    LaneGraph g;
    g.addPiece(straightRoad(3000, 2, 1500));
    TrafficConfig cfg;
    cfg.density = 20;
    cfg.maxCars = 200;
    TrafficSim sim(g, cfg, 3);
    View view;
    view.hasFocus = true;
    view.focus = {0, 0, 500};
    // One step is enough to fill the surroundings of the focus, so the cars are checked before
    // they have driven any real distance; the 1 m of slack below covers what they did move.
    sim.step(kDt, false, view);
    ASSERT_GE(sim.activeCount(), 10);
    for (int i = 0; i < sim.poolSize(); ++i) {
        const Car& c = sim.car(i);
        if (!c.active()) continue;
        // Distance is measured along the road only, as the lanes lie just a few metres to the side
        // of the focus.
        float d = std::fabs(c.position.z - 500);
        EXPECT_LE(d, cfg.spawnRadius + 1);
        EXPECT_GE(d, cfg.minSpawnDistance - 1);
    }
    // The focus jumps far along the road: the old cars go, new ones fill the new place.
    view.focus = {0, 0, 2200};
    // A single step must both drop the cars left 1700 m behind and fill the new place.
    sim.step(kDt, false, view);
    for (int i = 0; i < sim.poolSize(); ++i) {
        if (!sim.car(i).active()) continue;
        EXPECT_LE(std::fabs(sim.car(i).position.z - 2200), cfg.recycleRadius);
    }
    EXPECT_GE(sim.activeCount(), 10);

    // Hysteresis: a car seen by the camera beyond the recycle radius stays until it is out of
    // view (or very far).
    view.focus = {0, 0, 2200};
    view.hasCamera = true;
    view.cameraPosition = {0, 5, 2200};
    view.cameraRotation = eng::Quat::identity();  // looking along +Z, up the road
    view.farClip = 1000;
    // Two seconds with the camera at the focus let the population settle under the view rule
    // before unseen cars beyond the radius are counted.
    run(sim, 2, false, view);
    int seenBeyond = 0, unseenBeyond = 0;
    for (int i = 0; i < sim.poolSize(); ++i) {
        const Car& c = sim.car(i);
        if (!c.active()) continue;
        float d = std::fabs(c.position.z - 2200);
        if (d > cfg.recycleRadius) (view.sees(c.position) ? seenBeyond : unseenBeyond)++;
    }
    EXPECT_EQ(unseenBeyond, 0);
    // Only the focus moves; the camera stays at 2200 and still looks up the road. Cars ahead that
    // were inside the radius now lie outside it without leaving the view.
    view.focus = {0, 0, 2000};  // 200 m back: the cars ahead are now beyond the radius, in view
    run(sim, 1, false, view);
    seenBeyond = 0;
    // The signed difference counts only cars ahead of the focus, the side the camera faces; cars
    // behind it would give a negative value.
    for (int i = 0; i < sim.poolSize(); ++i)
        if (sim.car(i).active() && sim.car(i).position.z - 2000 > cfg.recycleRadius) ++seenBeyond;
    EXPECT_GT(seenBeyond, 0) << "cars in view are not popped away at the radius";
}

TEST(TrafficSim, NewCarsAppearOutOfTheCamerasViewOrFarAway) {
    LaneGraph g;
    g.addPiece(straightRoad(3000, 2, -1));
    TrafficConfig cfg;
    cfg.density = 25;
    cfg.maxCars = 300;
    TrafficSim sim(g, cfg, 5);
    View view;
    view.hasFocus = true;
    view.focus = {0, 0, 1000};
    view.hasCamera = true;
    view.cameraPosition = {0, 5, 990};
    view.cameraRotation = eng::Quat::identity();
    sim.step(kDt, false, view);  // the first fill may place cars anywhere: behind a loading screen
    int nearInView = 0, farInView = 0, spawns = 0;
    // 1500 steps of 0.3 m move focus and camera 450 m in 30 s, or 15 m/s, so new road keeps coming
    // into range and the spawner has to keep working.
    for (int i = 0; i < 1500; ++i) {
        view.focus.z += 0.3f;
        view.cameraPosition.z += 0.3f;
        sim.step(kDt, false, view);
        // New cars are looked at straight after the step that made them, because the view moves on
        // each step and a car must be judged by the view it appeared in.
        for (int c : sim.spawned()) {
            ++spawns;
            if (!view.sees(sim.car(c).position)) continue;
            (eng::distance(sim.car(c).position, view.focus) < cfg.inViewSpawnDistance ? nearInView : farInView)++;
        }
    }
    EXPECT_GT(spawns, 0);
    EXPECT_EQ(nearInView, 0) << "nothing pops up near the camera";
    EXPECT_GT(farInView, 0) << "the road ahead does not run empty";
}

TEST(TrafficSim, TheSameSeedGivesTheSameTraffic) {
    // Graph, simulation, view and bus are all built afresh in each call, so the seed is the one
    // thing that can differ between two drives.
    auto drive = [](uint32_t seed) {
        LaneGraph g;
        g.addPiece(straightRoad(3000, 2, 800));
        TrafficConfig cfg;
        cfg.density = 15;
        cfg.maxCars = 120;
        TrafficSim sim(g, cfg, seed);
        View view;
        view.hasFocus = true;
        Obstacle bus;
        for (int i = 0; i < 3000; ++i) {
            // 0.25 m per step of 0.02 s equals the 12.5 m/s given as the bus's velocity below, so
            // its position and its speed agree.
            view.focus = {-1.75f, 0, 200 + 0.25f * float(i)};
            bus.position = view.focus;
            bus.velocity = {0, 0, 12.5f};
            sim.setObstacles(&bus, 1);
            // The horn sounds for the first 50 steps of every 500, one second in ten, so honked
            // lane changes are part of what has to repeat.
            sim.step(kDt, i % 500 < 50, view);
        }
        std::vector<float> state;
        for (int i = 0; i < sim.poolSize(); ++i) {
            const Car& c = sim.car(i);
            if (!c.active()) continue;
            // Seven numbers for each active car. The pool index is among them, so the same cars in
            // different slots would count as a difference.
            state.insert(state.end(), {float(i), float(c.body), float(c.lane), c.s, c.v, c.position.x, c.position.z});
        }
        // The number of spawns is added so that two drives which end alike but made a different
        // number of cars on the way still compare unequal.
        state.push_back(float(sim.spawnCount()));
        return state;
    };
    std::vector<float> a = drive(11), b = drive(11), c = drive(12);
    // With seven values per car and one total, more than 50 values means at least 8 active cars (7
    // * 8 + 1 = 57). It keeps the comparison from passing on empty traffic.
    EXPECT_GT(a.size(), 50u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(TrafficSim, PiecesLinkEndToEndAndTakeTheirCarsWithThemWhenRemoved) {
    LaneGraph g;
    PieceDesc first = straightRoad(400, 1, -1);
    PieceDesc second = straightRoad(400, 1, -1);
    // The second road starts at z = 400, exactly where the first one ends; the shared end point is
    // what lets the lanes link.
    second.roads[0].centre = {{0, 0, 400}, {0, 0, 800}};
    PieceId a = g.addPiece(first), b = g.addPiece(second);
    LaneId laneA = forwardLane(g, a, 0), laneB = forwardLane(g, b, 0);
    ASSERT_EQ(g.lane(laneA).successors, std::vector<LaneId>{laneB});
    EXPECT_EQ(g.lane(laneB).predecessors, std::vector<LaneId>{laneA});
    // the backward lanes link the other way
    LaneId backA = kNoLane, backB = kNoLane;
    // Each piece has one lane each way, so whichever lane is not the forward one is the backward
    // one.
    for (LaneId l : g.lanesOf(a)) if (l != laneA) backA = l;
    for (LaneId l : g.lanesOf(b)) if (l != laneB) backB = l;
    EXPECT_EQ(g.lane(backB).successors, std::vector<LaneId>{backA});

    TrafficSim sim(g, quietConfig());
    int car = sim.spawnAt(laneA, 350, 13);
    // This car drives away from the second piece and covers some 130 m of its 400 m lane in 10 s,
    // so it is still on the first piece when the other is removed.
    int stays = sim.spawnAt(backA, 100, 13);
    run(sim, 10);
    EXPECT_EQ(sim.car(car).lane, laneB) << "it drove on into the next piece";
    g.removePiece(b);
    EXPECT_TRUE(g.lane(laneA).successors.empty());
    // Removing a piece changes the graph only; the simulation lets go of the cars on it during its
    // next step, so this step must come before the checks.
    sim.step(kDt, false, kNoView);
    EXPECT_FALSE(sim.car(car).active()) << "its lane went with the piece";
    EXPECT_TRUE(sim.car(stays).active());
    EXPECT_EQ(sim.despawned(), std::vector<int>{car});
}

// The bus overshot a stop on a one-lane street and a queue formed behind it: as it reverses,
// the queue backs up with it (each car as far as the one behind lets it), and nobody is hit.
TEST(TrafficSim, AQueueBacksUpForTheBusReversingIntoIt) {
    LaneGraph g;
    PieceId road = g.addPiece(straightRoad(800, 1, -1));
    LaneId lane = forwardLane(g, road, 0);
    TrafficSim sim(g, quietConfig());
    int span = 0;
    Obstacle bus;
    float busAt = 300;
    bus.position = LaneGraph::pointAt(g.lane(lane), busAt, span);
    bus.forward = {0, 0, 1};
    sim.setObstacles(&bus, 1);
    int first = sim.spawnAt(lane, 270, 8.0f), second = sim.spawnAt(lane, 250, 8.0f);
    run(sim, 15);
    float queuedAt = sim.car(first).s;
    ASSERT_LT(sim.car(first).v, 0.1f) << "queued behind the standing bus";
    // 200 steps of 0.06 m take the bus back 12 m, from 300 to 288, which is why the first car must
    // give up more than 10 m.
    for (int k = 0; k < 200; ++k) {  // 4 s reversing at 3 m/s
        busAt -= 3.0f * kDt;
        bus.position = LaneGraph::pointAt(g.lane(lane), busAt, span);
        // The velocity is set to match the movement, since the cars can react to how fast the
        // obstacle comes and not just to where it is.
        bus.velocity = {0, 0, -3.0f};
        sim.setObstacles(&bus, 1);
        sim.step(kDt, false, kNoView);
        ASSERT_EQ(sim.hitCount(), 0u) << "after " << k * kDt << " s";
        // The middles must lie further apart than the two half lengths together, otherwise the
        // first car would have backed into the second.
        EXPECT_GT(sim.car(first).s, sim.car(second).s + sim.car(first).p.length * 0.5f + sim.car(second).p.length * 0.5f);
    }
    EXPECT_LT(sim.car(first).s, queuedAt - 10.0f) << "it made room";
    EXPECT_EQ(sim.car(first).mode, CarMode::Driving);
    // the bus drives off again: the queue follows
    bus.velocity = {};
    sim.setObstacles(nullptr, 0);
    run(sim, 5);
    EXPECT_GT(sim.car(first).v, 3.0f);
}

TEST(TrafficSim, AnObstacleThatTouchesACarTakesItOutOfControlAndItCanRecover) {
    LaneGraph g;
    PieceId road = g.addPiece(straightRoad(600, 2, -1));
    LaneId kerb = forwardLane(g, road, 0), centre = forwardLane(g, road, 1);
    TrafficSim sim(g, quietConfig());
    int car = sim.spawnAt(kerb, 200, 0);
    // A long cooldown keeps the car from changing lanes by itself, so it stays beside the bus
    // until the bus moves into it.
    sim.setCooldown(car, 100);
    int span = 0;
    Obstacle bus;
    bus.forward = {0, 0, 1};
    // the bus drives in the centre lane beside the car: no contact
    bus.position = LaneGraph::pointAt(g.lane(centre), 200, span);
    sim.setObstacles(&bus, 1);
    run(sim, 0.5f);
    EXPECT_EQ(sim.car(car).mode, CarMode::Driving);
    // it swerves into the car's side
    bus.position.x = sim.car(car).position.x + 2.0f;
    sim.setObstacles(&bus, 1);
    sim.step(kDt, false, kNoView);
    EXPECT_EQ(sim.hits(), std::vector<int>{car});
    EXPECT_EQ(sim.car(car).mode, CarMode::External);
    // physics pushed it a little; the bus moves away; it recovers onto its lane
    bus.position = {30, 0, 0};
    sim.setObstacles(&bus, 1);
    eng::Vec3 pushed = sim.car(car).position + eng::Vec3{-0.8f, 0, 0.5f};
    // Plays the part of the physics engine: the car ends up 0.8 m to the side and 0.5 m further
    // on, turned by 10 degrees, which is near enough to its lane to be taken back.
    sim.setExternalPose(car, pushed, eng::Quat::euler(0, 10, 0) * eng::Vec3::forward(), {});
    ASSERT_TRUE(sim.recover(car));
    run(sim, 2);
    EXPECT_EQ(sim.car(car).mode, CarMode::Driving);
    int sp = 0;
    EXPECT_NEAR(sim.car(car).position.x, LaneGraph::pointAt(g.lane(kerb), sim.car(car).s, sp).x, 0.01f) << "back on its lane";
    // thrown off the road it does not come back
    sim.release(car);
    sim.setExternalPose(car, {25, 0, 200}, {1, 0, 0}, {});
    EXPECT_FALSE(sim.recover(car));
}

TEST(LaneGraph, BadDescriptionsAreRefusedWithAReason) {
    struct Case { const char* what; PieceDesc desc; const char* mustSay; };
    PieceDesc noCentre = straightRoad(100, 1);
    // A single point leaves no stretch of road to lay lanes along.
    noCentre.roads[0].centre.resize(1);
    PieceDesc noLanes = straightRoad(100, 1);
    noLanes.roads[0].lanesForward = noLanes.roads[0].lanesBackward = 0;
    PieceDesc badJunction = straightRoad(100, 1, 50);
    // The description holds one junction, number 0, so index 3 points at nothing.
    badJunction.roads[0].crossings[0].junction = 3;
    PieceDesc noGreen = straightRoad(100, 1, 50);
    noGreen.junctions[0].greenSeconds.clear();
    PieceDesc badLimits = straightRoad(100, 1);
    // Two limits are given, but a centre line of two points has only one span.
    badLimits.roads[0].spanSpeedLimits = {10, 10};
    for (const Case& c : {Case{"one point", noCentre, "centre line"}, Case{"no lanes", noLanes, "at least one lane"},
                          Case{"junction index", badJunction, "crossing 0"}, Case{"no green", noGreen, "junction 0"},
                          Case{"limits", badLimits, "spanSpeedLimits"}}) {
        LaneGraph g;
        std::string why;
        // A refusal shows in three ways, all checked here: no piece id, a reason that names both
        // the piece and the faulty part, and a graph left without any lanes.
        EXPECT_EQ(g.addPiece(c.desc, &why), kNoPiece) << c.what;
        EXPECT_NE(why.find("test road"), std::string::npos) << why;
        EXPECT_NE(why.find(c.mustSay), std::string::npos) << why;
        EXPECT_EQ(g.laneCount(), 0u);
    }
}

TEST(LaneGraph, SignalsCycleGreenAmberRedAndTheGroupsNeverShowGreenTogether) {
    LaneGraph g;
    PieceDesc d = straightRoad(200, 1, 100, 10, 20);
    g.addPiece(d);
    struct Case { double t; Signal main, cross; float mainLeft; };
    // cycle: main green 0-10, amber -13, all red -15; cross green -35, amber -38, all red -40
    for (Case c : {Case{0, Signal::Green, Signal::Red, 10}, Case{11, Signal::Amber, Signal::Red, 2},
                   Case{14, Signal::Red, Signal::Red, 26}, Case{16, Signal::Red, Signal::Green, 24},
                   Case{37, Signal::Red, Signal::Amber, 3}, Case{39, Signal::Red, Signal::Red, 1},
                   Case{85, Signal::Green, Signal::Red, 5}}) {
        // The time may lie beyond one cycle and wraps at 40 s: 85 s is 5 s into the third cycle,
        // so green has 5 s left. For a red light the time left runs to its next green, 40 - 14 =
        // 26 s in the third case.
        g.setSignalTime(c.t);
        EXPECT_EQ(g.signal(0, 0), c.main) << "t=" << c.t;
        EXPECT_EQ(g.signal(0, 1), c.cross) << "t=" << c.t;
        EXPECT_NEAR(g.signalTimeLeft(0, 0), c.mainLeft, 1e-3) << "t=" << c.t;
    }
    for (double t = 0; t < 120; t += 0.1) {
        g.setSignalTime(t);
        // Stricter than never green together: amber counts too, so at each moment at least one
        // group must be red. The 120 s cover three full cycles.
        EXPECT_FALSE(g.signal(0, 0) != Signal::Red && g.signal(0, 1) != Signal::Red) << "t=" << t;
    }
}

// Two lanes that become one: cars arriving on both, level or nearly so, take turns at the merge,
// the one nearer it first, and never drive into each other.
TEST(TrafficSim, WhereTwoLanesMergeTheCarNearerTheMergeGoesFirst) {
    PieceDesc d;
    d.name = "merge";
    for (float x : {-3.5f, 3.5f}) {
        LaneDesc in;
        in.speedLimit = 12;
        for (int i = 0; i <= 6; ++i) {
            float u = float(i) / 6.0f;
            // The sideways offset fades from full to zero with no slope at either end, so both
            // lanes arrive at x = 0 pointing straight along the road. Halfway, at u = 0.5, the
            // weight is 0.5 and the offset 1.75 m.
            in.points.push_back({x * (1 - u * u * (3 - 2 * u)), 0, 80.0f * u});
        }
        d.connectors.push_back(in);
    }
    d.connectors.push_back(LaneDesc{{{0, 0, 80}, {0, 0, 400}}, 12});
    struct Case { float sA, sB; };
    // The incoming lanes mirror each other and are equally long, so s can be compared between
    // them: level, the first car 2 m ahead, then the second 3.5 m ahead.
    for (Case c : {Case{20, 20}, Case{22, 20}, Case{20, 23.5f}}) {
        SCOPED_TRACE(c.sB - c.sA);
        LaneGraph g;
        PieceId p = g.addPiece(d);
        ASSERT_NE(p, kNoPiece);
        const auto& lanes = g.lanesOf(p);
        ASSERT_EQ(g.lane(lanes[2]).predecessors.size(), 2u) << "both lanes lead into the third";
        TrafficSim sim(g, quietConfig());
        int a = sim.spawnAt(lanes[0], c.sA, 10, 0, 1.0f), b = sim.spawnAt(lanes[1], c.sB, 10, 0, 1.0f);
        float closest = 1e9f;
        for (int i = 0; i < 1500; ++i) {
            sim.step(kDt, false, kNoView);
            closest = std::min(closest, eng::distance(sim.car(a).position, sim.car(b).position));
        }
        EXPECT_GT(closest, sim.car(a).p.length) << "one dropped in behind the other";
        EXPECT_EQ(sim.car(a).lane, lanes[2]);
        EXPECT_EQ(sim.car(b).lane, lanes[2]);
        bool aFirst = sim.car(a).s > sim.car(b).s;
        // When both are level the car with the lower index goes first, so the tie has one fixed
        // outcome and the two do not wait for each other.
        EXPECT_EQ(aFirst, c.sA > c.sB || (c.sA == c.sB && a < b)) << "the one nearer the merge went first";
    }
}
