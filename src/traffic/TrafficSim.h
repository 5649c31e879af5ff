// TrafficSim.h - the traffic itself: a fixed pool of cars that drive the lane graph, follow
// each other (IDM), stop at red and amber lines, queue behind each other and behind the
// player's bus, change lanes (MOBIL, the front sensor, the honk), and are spawned around a focus
// point and recycled far from it.
//
// Section map
//   1. Configuration    radii, density, pool size, lane-change timing, driver bodies
//   2. Cars             what a car is; its modes
//   3. Obstacles        vehicles the simulation does not drive (the player's bus)
//   4. TrafficSim       the step, spawning and recycling, queries for other drivers
//
// The step (call it once per physics step, before physics moves anything):
//   1. Signals advance; cars of removed lanes are recycled.
//   2. Occupancy: every car and every obstacle is listed in the lanes it covers, by position.
//      A car changing lanes is listed in both lanes until the change is over.
//   3. Each driving car reads the lists as they were at the start of the step (every car sees
//      the same moment): its leader, the next stop line, the front sensor; with `honk` raised
//      or an obstacle reported ahead it starts a lane change when its cooldown has run out and
//      the change is safe; otherwise MOBIL decides every half second. Then it moves.
//   4. Hits: a car whose box touches an obstacle's box leaves the simulation's control
//      (mode External); the caller hands it to physics and reports its pose back.
//   5. Spawning and recycling around the focus (every spawnInterval; at once after a jump).
// Events of a step (spawned, despawned, hit) are listed until the next step.
//
// Determinism: the same graph, seed, obstacles and view give the same cars, to the bit. All
// random draws come from one generator of the simulation's own (PCG32).
//
// Allocation: none in a step once every per-lane list has grown to its working size; adding or
// removing pieces allocates.
//
// Conventions: metres, seconds, m/s. A car's `s` is its centre along its lane.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Math.h"
#include "traffic/DriverModel.h"
#include "traffic/LaneGraph.h"

namespace traffic {

// ---------------------------------------------------------------------------------------------
// 1. Configuration
// ---------------------------------------------------------------------------------------------
// A kind of vehicle the pool holds (hatchback, auto-rickshaw, truck ...).
struct BodyType {
    CarParams params;
    float weight = 1.0f;           // how often it is drawn, relative to the others
    float speedFactorMin = 0.9f;   // the driver's desired speed is the limit x a factor drawn
    float speedFactorMax = 1.1f;   //   from this range
};

struct TrafficConfig {
    float spawnRadius = 220.0f;     // cars appear within this distance of the focus ...
    float minSpawnDistance = 70.0f; // ... but not nearer than this,
    float inViewSpawnDistance = 160.0f; // and where the camera looks only this far away or more
    float recycleRadius = 300.0f;   // and go beyond this (out of the camera's view where possible)
    float density = 10.0f;          // cars per lane-km the spawner keeps up to
    int maxCars = 64;               // the pool: cars active at once at most
    float spawnInterval = 0.25f;    // seconds between spawn checks
    float laneChangeSeconds = 3.0f; // lateral motion of one change at full speed
    float laneChangeCooldown = 5.0f;// seconds after a change before the next may start
    float sensorRange = 22.0f;      // the front sensor sees this far (plus one second of travel)
    float mobilInterval = 0.5f;     // seconds between a car's voluntary lane-change checks
    MobilParams mobil;
    std::vector<BodyType> bodies{BodyType{}};  // at least one
};

// ---------------------------------------------------------------------------------------------
// 2. Cars
// ---------------------------------------------------------------------------------------------
enum class CarMode : uint8_t {
    Free = 0,     // in the pool, not on the road
    Driving,      // driven by the simulation
    External,     // moved by someone else (physics after a hit); listed where it is
    Recovering,   // back under control, easing from where it was left onto its lane
};

struct Car {
    CarMode mode = CarMode::Free;
    uint16_t body = 0;              // index into TrafficConfig::bodies
    CarParams p;                    // the body's parameters with this driver's speed factor
    uint32_t serial = 0;            // counts spawns: tells two lives of one pool slot apart

    LaneId lane = kNoLane;
    float s = 0;                    // centre, along `lane`
    int span = 0;
    float v = 0;                    // m/s along the lane
    float acc = 0;                  // last acceleration
    float v0 = 0;                   // desired speed now
    LaneId nextLane = kNoLane;      // where it goes at the end of `lane`

    // lane change (fromLane != kNoLane while it lasts)
    LaneId fromLane = kNoLane;
    float fromS = 0;
    int fromSpan = 0;
    float change = 0;               // 0..1 of the lateral motion
    float cooldown = 0;             // seconds until another change may start
    float mobilClock = 0;           // seconds until the next voluntary check

    JunctionId passJunction = kNoJunction;  // decided on amber to go through this junction
    bool queued = false;            // waiting at a light, or behind a car that is
    bool blocked = false;           // the front sensor reports an obstacle ahead
    bool deadEnd = false;           // standing at the end of a lane that leads nowhere
    bool onLane = true;             // External: still on its lane, where the cars behind see it
    float externalSeconds = 0;      // time out of the simulation's control

    // the pose, as of the end of the last step
    eng::Vec3 position;             // on the road surface, the car's centre
    eng::Vec3 forward{0, 0, 1};
    eng::Vec3 velocity;
    // recovering: the pose eased from, and how far the easing is
    eng::Vec3 blendFrom, blendFromForward;
    float blend = 1;

    bool active() const { return mode != CarMode::Free; }
    bool changing() const { return fromLane != kNoLane; }
    // A change may start: the cooldown has run out and no change is under way.
    bool mayChangeLanes() const { return cooldown <= 0.0f && !changing(); }
};

// ---------------------------------------------------------------------------------------------
// 3. Obstacles
// ---------------------------------------------------------------------------------------------
// A vehicle on the road that the simulation does not drive: cars brake for it, queue behind it
// and steer around it. Set the list before each step.
struct Obstacle {
    eng::Vec3 position;             // the centre of its footprint, at the road surface
    eng::Vec3 forward{0, 0, 1};
    eng::Vec3 velocity;
    float halfLength = 6.0f, halfWidth = 1.25f;
};

// What the camera sees: spawning and recycling happen out of view where they can.
struct View {
    bool hasFocus = false;
    eng::Vec3 focus;                // whose surroundings get traffic
    bool hasCamera = false;
    eng::Vec3 cameraPosition;
    eng::Quat cameraRotation;
    float tanHalfFov = 0.577f;      // tan(vertical field of view / 2)
    float aspect = 16.0f / 9.0f;
    float farClip = 1000.0f;
    bool sees(eng::Vec3 p, float margin = 4.0f) const;
};

// ---------------------------------------------------------------------------------------------
// 4. TrafficSim
// ---------------------------------------------------------------------------------------------
class TrafficSim {
public:
    explicit TrafficSim(LaneGraph& graph, TrafficConfig config = {}, uint32_t seed = 1);

    LaneGraph& graph() { return graph_; }
    const LaneGraph& graph() const { return graph_; }
    const TrafficConfig& config() const { return cfg_; }
    // Radii, density and timing may change at any time; a smaller pool recycles the surplus
    // at the next step.
    void setConfig(const TrafficConfig& c);
    void setSeed(uint32_t seed);

    // --- the step --------------------------------------------------------------------------
    void setObstacles(const Obstacle* list, int count);  // copied; at most kMaxObstacles
    void step(float dt, bool honk, const View& view);
    static constexpr int kMaxObstacles = 16;

    // Events of the last step (car indices). Valid until the next step.
    const std::vector<int>& spawned() const { return spawned_; }
    const std::vector<int>& despawned() const { return despawned_; }
    const std::vector<int>& hits() const { return hits_; }

    // --- cars ------------------------------------------------------------------------------
    int poolSize() const { return int(cars_.size()); }
    const Car& car(int i) const { return cars_[size_t(i)]; }
    int activeCount() const { return active_; }
    // Puts a car on the road now (the spawner's own way in, and scripted scenes'). The body's
    // speed factor is drawn unless speedFactor > 0. -1 when the pool is full or the lane dead.
    int spawnAt(LaneId lane, float s, float v, int body = 0, float speedFactor = 0.0f);
    void despawn(int car);                // back to the pool (listed in despawned())
    void despawnAll();                    // and spawn afresh around the focus at the next step
    void setCooldown(int car, float seconds);
    // A car out of control (mode External): where physics has it now. Its lane position
    // follows, so that the cars behind still see it.
    void setExternalPose(int car, eng::Vec3 position, eng::Vec3 forward, eng::Vec3 velocity);
    // Back under control from where it stands, easing onto its lane. False (and nothing
    // changes) when it is too far from its lane, turned too far, or still against an obstacle.
    bool recover(int car);
    // Takes a driving car out of the simulation's control (as a hit does).
    void release(int car);

    // --- queries for other drivers (the autopilot) -----------------------------------------
    struct Leader {
        bool found = false;
        float gap = 0;          // from the query point to the leader's rear
        float speed = 0;        // along the lane
        int car = -1;           // the car, or -1 for an obstacle
        int obstacle = -1;      // the obstacle, or -1 for a car
    };
    // The first vehicle whose rear is ahead of `s` on the lane or on the lanes it leads to
    // (through each lane's straight successor), within `horizon`. Answers the last step.
    Leader leaderAhead(LaneId lane, float s, float horizon = 150.0f) const;
    struct StopAhead {
        bool found = false;
        float distance = 0;     // from the query point to the line
        Signal signal = Signal::Red;
        float timeLeft = 0;     // seconds until that light changes
        JunctionId junction = kNoJunction;
        int group = 0;
    };
    // The next stop line ahead of `s` within `horizon`, and what its light shows now.
    StopAhead nextStopLine(LaneId lane, float s, float horizon = 150.0f) const;
    // Cars listed on a lane after the last step (changing cars count in both lanes).
    int carsOnLane(LaneId lane) const;

    // Counters for reports.
    uint64_t spawnCount() const { return spawnCount_; }
    uint64_t hitCount() const { return hitCount_; }

private:
    struct Occupant {
        float s;          // centre along the lane
        float half;       // half length along the lane
        float v;          // speed along the lane
        int32_t who;      // car index, or -(obstacle + 1)
        uint8_t side;     // 0: the car's own lane, 1: the lane it is changing from
        uint8_t queued;
    };
    struct Ahead {
        float acc = 0;                   // the acceleration all constraints allow
        bool leaderFound = false;
        float gap = 0, vLead = 0;        // to the leader, if any
        int32_t who = 0;
        bool leaderQueued = false;
        bool stopBinding = false;        // a stop line (or a dead end) holds the car back
        bool sameLaneLeader = false;     // the leader is on the car's own lane
    };
    struct Rng {
        uint64_t state = 0x853c49e6748fea9bULL, inc = 0xda3e39cb94b95bdbULL;
        void seed(uint64_t s) { state = 0; inc = (s << 1u) | 1u; next(); state += 0x853c49e6748fea9bULL + s; next(); }
        uint32_t next() {
            uint64_t old = state;
            state = old * 6364136223846793005ULL + inc;
            uint32_t x = uint32_t(((old >> 18u) ^ old) >> 27u), rot = uint32_t(old >> 59u);
            return (x >> rot) | (x << ((32u - rot) & 31u));
        }
        float uniform(float lo, float hi) { return lo + (hi - lo) * float(next() >> 8) * (1.0f / 16777216.0f); }
    };

    void syncGraph();
    void buildOccupancy();
    void listObstacle(int k);
    void sortLists();
    Ahead lookAhead(int i, LaneId lane, float s, int slot);
    void mergeLeader(int i, LaneId lane, LaneId next, float dist, float horizon, Ahead& r) const;
    void drive(int i, float dt, bool honk);
    // MOBIL's verdict on a change of car i to `target`: a score > -1e8 when it may and wants
    // to change (forced: safety only).
    float judgeChange(int i, LaneId target, const Ahead& now, bool forced, float& sTarget) const;
    void startChange(int i, LaneId target, float sTarget);
    void finishChange(Car& c);
    void place(Car& c, float dt, float changeRate);
    void detectHits();
    // The obstacle whose footprint (grown by margin) the car's touches, or -1: boxes in the
    // ground plane, tested on their four axes.
    int touchedObstacle(const Car& c, float margin) const;
    void populate(const View& view, float dt);
    void touch(LaneId lane);
    void insertOccupant(LaneId lane, const Occupant& o);
    int pickBody();
    bool laneRoomAt(LaneId lane, float s, float need) const;
    LaneId pickNext(LaneId lane);
    int findSlot(LaneId lane, float s) const;  // index of the first occupant with s > `s`
    float desiredSpeed(const Car& c) const;
    bool insideJunction(const Car& c) const;

    LaneGraph& graph_;
    TrafficConfig cfg_;
    Rng rng_;
    uint64_t graphVersion_ = 0;
    std::vector<Car> cars_;
    std::vector<std::vector<Occupant>> occ_;  // per lane slot
    std::vector<LaneId> touched_;             // lanes whose lists hold something
    std::vector<uint8_t> touchedFlag_;
    std::vector<int> slotMain_, slotFrom_;    // each car's index in its lanes' lists
    Obstacle obstacles_[kMaxObstacles];
    int obstacleCount_ = 0;
    std::vector<int> spawned_, despawned_, hits_;
    struct SpanPick { LaneId lane; int span; };
    std::vector<SpanPick> candidates_;
    int active_ = 0;
    float spawnClock_ = 0;
    bool warm_ = true;                        // fill the whole radius at the next check
    eng::Vec3 lastFocus_;
    bool hadFocus_ = false;
    uint64_t spawnCount_ = 0, hitCount_ = 0;
};

}  // namespace traffic
