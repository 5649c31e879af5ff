// TrafficManager.h - the road traffic of a scene: the lane graph, the simulation, and a pool of
// car objects it moves. One per run scene; it registers in `instance`.
//
// Section map
//   1. TrafficBody      a kind of car: its look (a template) and how it drives
//   2. TrafficManager   editor-set fields, pieces of road, the player's bus, queries, figures
//
// What it does every physics step (fixedUpdate, before physics moves anything):
//   - reads the focus (the `focus` object, or the active player vehicle when none is set) and
//     every registered obstacle: where their footprints are and how fast they move;
//   - reads CustomPlayer::isHonked and the main camera;
//   - steps the simulation (TrafficSim.h), then shows its result: a car that appears takes an
//     object from the pool (enabling it re-dresses it, TraficRanmonize), a car that goes returns
//     its object, a driven car's kinematic body is moved along its lane (movePosition), a car
//     that an obstacle touched becomes a dynamic body that physics pushes about until it
//     settles; then it drives on from where it stands, or, knocked off its lane, is recycled
//     once out of view.
//   Nothing in that step allocates or looks a component up: the pool has its objects from the
//   start (every body kind as many as the simulation has cars, made when the manager starts).
//
// Pieces of road come from TrafficRoad behaviours in the scenes (a route slice holds one): each
// hands its description in when it starts and takes it away when it is destroyed.
//
// Stored settings: "trafficDensity" (float, cars per lane-km, default 10) and "trafficMaxCars"
// (int, the pool, default 48), read when the manager awakes unless useStoredSettings is off.
//
// Use:
//     // the run scene: one manager, the game's cars (content/TrafficCars.h)
//     auto* m = SceneObject::create("Traffic")->addComponent<TrafficManager>();
//     m->bodies = content::trafficBodies();
//     // each slice scene: its road, as the road's own drawing is described (content/RoadKit.h)
//     traffic::RoadDesc r;  r.centre = {...};  r.lanesForward = r.lanesBackward = 2;
//     r.crossings.push_back({0, 0, 350.0f, 9.0f});         // junction 0, phase group 0
//     auto* road = SceneObject::create("D2N Slice2 Road")->addComponent<TrafficRoad>();
//     road->road.junctions.push_back({...});  road->road.roads.push_back(r);
//     // the player's bus needs nothing (the active player vehicle is the focus); other buses:
//     m->addObstacle(remoteBus);
//     // the autopilot, every step:
//     auto ahead = m->lookAhead(busCentre, busForward, busHalfLength);
//     if (ahead.leader.found) ... ahead.leader.gap, ahead.leader.speed
//     if (ahead.stop.found && ahead.stop.signal != traffic::Signal::Green) ... ahead.stop.distance
// Ends of lanes that meet (a slice's road ending where the next slice's begins, within 1.5 m,
// heading alike) are linked by themselves; a slice that unloads takes its lanes and its cars.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Render.h"
#include "platform/SceneObject.h"
#include "traffic/LaneGraph.h"
#include "traffic/TrafficSim.h"

namespace eng { class Rigidbody; }

// ---------------------------------------------------------------------------------------------
// 1. TrafficBody
// ---------------------------------------------------------------------------------------------
struct TrafficBody {
    std::string name;        // "Hatchback", "CNG" ...
    eng::Template look;      // builds the car's renderers and dressing; origin at the ground, +Z forward
    traffic::BodyType type;  // length, width and the driver (type.params)
    float height = 1.5f;     // of the collider
    float mass = 1200.0f;    // kg, once a hit makes it dynamic
};

// ---------------------------------------------------------------------------------------------
// 2. TrafficManager
// ---------------------------------------------------------------------------------------------
class TrafficManager : public eng::Behaviour {
public:
    static constexpr int kTrafficLayer = 16;  // "Traffic"
    static eng::Ref<TrafficManager> instance;

    // --- editor-set ------------------------------------------------------------------------
    std::vector<TrafficBody> bodies;          // at least one
    traffic::TrafficConfig config;            // radii, density, pool, timing (bodies come from `bodies`)
    uint32_t seed = 1;                        // the same seed gives the same traffic
    bool useStoredSettings = true;            // density and pool size from the stored settings
    eng::Ref<eng::SceneObject> focus;         // whose surroundings get traffic; null: the player's vehicle

    // --- pieces of road ----------------------------------------------------------------------
    // kNoPiece (and one warning naming the piece) for an unusable description.
    traffic::PieceId addPiece(const traffic::PieceDesc& desc);
    void removePiece(traffic::PieceId piece);  // its cars are recycled at the next step

    // --- the player's bus and other vehicles cars must not drive into ----------------------
    // The focus is one already. halfExtents (x: half width, z: half length) of zero takes them
    // from the object's first box collider.
    void addObstacle(eng::SceneObject* vehicle, eng::Vec3 halfExtents = {});
    void removeObstacle(eng::SceneObject* vehicle);

    // Every car goes back to the pool; fresh traffic fills the focus's surroundings at the next
    // step (a jump of the focus does the same by itself).
    void ResetTraffic();
    void setDensity(float carsPerLaneKm);
    void setMaxCars(int cars);

    // --- queries (the autopilot) -------------------------------------------------------------
    struct RoadAhead {
        bool onLane = false;                  // the vehicle was found on a lane
        traffic::LaneId lane = traffic::kNoLane;
        float s = 0;                          // its centre along the lane
        float lateral = 0;                    // + right of the lane's middle
        traffic::TrafficSim::Leader leader;   // gap from the vehicle's front bumper
        traffic::TrafficSim::StopAhead stop;  // distance from the front bumper
    };
    // The lane under a vehicle (heading its way) and what is ahead of it there, as of the last
    // step. halfLength: from its centre to its front bumper.
    RoadAhead lookAhead(eng::Vec3 centre, eng::Vec3 forward, float halfLength, float horizon = 150.0f) const;

    traffic::LaneGraph& graph() { return graph_; }
    const traffic::LaneGraph& graph() const { return graph_; }
    traffic::TrafficSim& sim() { return *sim_; }
    const traffic::TrafficSim& sim() const { return *sim_; }
    // The scene object of a car of the simulation (null while it is in the pool).
    eng::SceneObject* carObject(int car) const;

    // Figures for run reports.
    int activeCars() const { return sim_ ? sim_->activeCount() : 0; }
    int maxActiveCars() const { return maxActive_; }
    uint64_t collisions() const { return sim_ ? sim_->hitCount() : 0; }

    TrafficManager();
    ~TrafficManager() override;
    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void onDestroy() override;

private:
    struct Slot {
        eng::Ref<eng::SceneObject> object;
        eng::Ref<eng::Rigidbody> body;
        int kind = -1;          // index into `bodies`
        uint32_t serial = 0;    // the life of the car it shows (TrafficSim's Car::serial)
        bool dynamic = false;   // handed to physics after a hit
        float still = 0;        // seconds it has lain still since
    };
    struct Tracked {
        eng::Ref<eng::SceneObject> object;
        eng::Vec3 centre;       // the footprint's centre in the object's space (y = 0)
        eng::Vec3 half;         // x: half width, z: half length
        eng::Vec3 last;         // its footprint centre at the last step
        bool seen = false;
    };

    void readFocus();
    static Tracked measure(eng::SceneObject* o, eng::Vec3 halfExtents);
    traffic::View makeView() const;
    void applyEvents();
    void reconcile(int car);
    void showCar(int car);
    eng::SceneObject* makeCar(int kind, eng::Vec3 position, eng::Quat rotation);
    void fillPool();
    void hideCar(int car);
    void followPhysics(int car, float dt, const traffic::View& view);

    traffic::LaneGraph graph_;
    std::unique_ptr<traffic::TrafficSim> sim_;
    std::vector<Slot> slots_;
    std::vector<std::vector<eng::Ref<eng::SceneObject>>> spare_;  // pooled objects per body kind
    std::vector<int> made_;                                       // objects made per body kind
    Tracked focusTrack_;
    std::vector<Tracked> tracked_;
    traffic::Obstacle obstacles_[traffic::TrafficSim::kMaxObstacles];
    int maxActive_ = 0;
    bool poolFilled_ = false;   // the pool was filled when the traffic started
    bool warnedNoFocus_ = false;
};

// A piece of road for the traffic: the roads, junctions and connector lanes of one scene (a
// route slice), in world space, or in this object's space with localSpace.
class TrafficRoad : public eng::Behaviour {
public:
    traffic::PieceDesc road;
    bool localSpace = false;

    traffic::PieceId piece() const { return piece_; }
    bool registered() const { return piece_ != traffic::kNoPiece; }
    // The graph id of junction `index` of this piece (kNoJunction until registered).
    traffic::JunctionId junctionId(int index) const;

    void start() override;      // hands the piece to TrafficManager::instance
    void onDestroy() override;  // and takes it away

private:
    friend class TrafficManager;
    void registerWith(TrafficManager& m);
    traffic::PieceId piece_ = traffic::kNoPiece;
    eng::Ref<TrafficManager> manager_;
};

// A traffic light's head: three lamps showing what a junction's phase group shows. The lit lamp
// takes its colour, the others a dark one; each lamp may also carry a TraficLight, so all of
// them glow at night, the lit one brightly.
class TrafficSignalHead : public eng::Behaviour {
public:
    eng::Ref<TrafficRoad> road;
    int junction = 0;                 // index into road->road.junctions
    int group = 0;                    // the phase group it shows
    eng::Ref<eng::MeshRenderer> red, amber, green;

    void update() override;

private:
    int shown_ = -1;
};
