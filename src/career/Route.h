// Route.h - the road between the terminals: its centre line from the "Dhaka" end (distance 0)
// to the "Narayanganj" end, its lanes, and every place along it (the stops, the terminals, the
// junctions, the places of the road services). Everything that needs the road (the autopilot,
// the traffic reset, the HUD's distance readout and route strip) reads it from here.
//
// The route is streamed in slices (scenes loaded as the bus comes near), but this facility
// lives in the run scene and knows every place whether its slice is loaded or not: a stop's
// TargetTrigger is bound to its entry while its slice is loaded (RouteStop), and the entry
// remembers what the bus did there, so a stop served once stays served when its slice comes
// back.
//
// Distances are metres along the centre line from the Dhaka end. "Ahead" is the direction the
// run travels: from its start terminal (Global::selectedTerminal) toward the other one.
//
// Section map
//   1. RouteLine   a polyline with distances: points, directions, projection
//   2. Route       the behaviour: lanes, places, queries
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "platform/SceneObject.h"

class TargetTrigger;

// ---------------------------------------------------------------------------------------------
// 1. RouteLine
// ---------------------------------------------------------------------------------------------
// Points in order with the distance along the line to each; the queries do not allocate.
struct RouteLine {
    std::vector<eng::Vec3> points;
    std::vector<float> cum;  // cum[i]: distance from points[0] to points[i]
    // Runs of kChunk spans with their flat bounds, so a projection looks only at the runs near
    // the point.
    static constexpr size_t kChunk = 16;
    struct Chunk { float minX, minZ, maxX, maxZ; };
    std::vector<Chunk> chunks;

    void assign(std::vector<eng::Vec3> pts);
    float length() const { return cum.empty() ? 0.0f : cum.back(); }
    // The point `d` metres along (clamped to the ends), and the unit direction there.
    eng::Vec3 pointAt(float d) const;
    eng::Vec3 directionAt(float d) const;
    // The distance along the line of the point nearest to `p`, measured in the ground plane.
    float project(eng::Vec3 p) const;
    // The span that holds `d` (0 .. points.size() - 2).
    int spanAt(float d) const;

private:
    // The last projection: the HUD, the autopilot and others project the bus's position several
    // times a frame.
    mutable float lastX_ = NAN, lastZ_ = NAN, lastProjection_ = 0;
};

// ---------------------------------------------------------------------------------------------
// 2. Route
// ---------------------------------------------------------------------------------------------
class Route : public eng::Behaviour {
public:
    static eng::Ref<Route> instance;

    // --- the road ------------------------------------------------------------------------------
    std::vector<eng::Vec3> waypoints;  // road centre, Dhaka end first
    // The lane layout, Dhaka end first: between two sections the road tapers from one to the
    // other. Empty: one lane each way at defaultLaneOffset from the centre.
    struct Section {
        float from = 0, to = 0;     // distances along the road
        int lanes = 1;              // lanes in each direction
        float laneWidth = 5.0f;
        float speedLimit = 13.9f;   // m/s
    };
    std::vector<Section> sections;
    float defaultLaneOffset = 2.5f;  // metres from the centre to the middle of the lane
    float defaultSpeedLimit = 13.9f; // m/s
    bool leftHandTraffic = true;     // vehicles keep to the left of the centre line
    float placeLift = 0.2f;          // a vehicle put on the road starts this high, to settle

    // --- places ----------------------------------------------------------------------------------
    struct Stop {
        std::string name;            // "Jatrabari Stop"
        float distance = 0;
        bool terminalFlag = false;   // kept in City Service runs
        std::string slice;           // the slice scene that holds it
        eng::Ref<TargetTrigger> trigger;  // while its slice is loaded
        bool served = false;         // used up (remembered across the slice's unload)
        int pCount = 3;              // boardings still needed, as last seen
    };
    std::vector<Stop> stops;  // Dhaka end first
    eng::Ref<TargetTrigger> terminals[2];  // arrival volumes: 0 "Dhaka", 1 "Narayanganj"
    float terminalDistance[2] = {0, 0};    // where they are along the road

    enum class PlaceKind { TollPlaza, FuelStation, Restaurant, RepairSpot };
    // A place beside the road kept for a road service: its pose is a point on the centre line
    // with a heading (the service's forecourt lies on the left of it, the side of the kerb of
    // traffic going that way); a toll plaza stands across the road.
    struct ServicePlace {
        PlaceKind kind = PlaceKind::TollPlaza;
        std::string name;            // also the name of its marker object in the slice
        float distance = 0;
        eng::Vec3 position;          // on the centre line
        float yawDeg = 0;            // 0 runs along +Z
        std::string slice;
        int lanes = 1;               // lanes each way there
        float kerb = 5.0f;           // from the centre line to the road's edge
    };
    std::vector<ServicePlace> services;  // Dhaka end first
    struct Junction {
        std::string name;
        float distance = 0;
        std::string slice;
    };
    std::vector<Junction> junctions;

    // --- geometry --------------------------------------------------------------------------------
    float length() const;
    eng::Vec3 pointAt(float distance) const;      // on the centre line (clamped to the ends)
    eng::Vec3 directionAt(float distance) const;  // unit, toward Narayanganj
    float project(eng::Vec3 p) const;             // distance of the nearest centre-line point
    // Lanes each way at `distance` (the fewer of the two ends inside a taper).
    int lanesAt(float distance) const;
    // From the centre line to the middle of lane `lane` (0 the kerb lane, 1 the next toward the
    // centre); eased from one section's lanes to the next through a taper.
    float laneOffset(float distance, int lane = 0) const;
    float speedLimitAt(float distance) const;
    // The middle of a lane of a vehicle heading toward Narayanganj (towardEnd) or Dhaka.
    eng::Vec3 lanePoint(float distance, bool towardEnd, int lane = 0) const;

    // Whether this run heads toward the Narayanganj end (it started at "Dhaka").
    static bool runHeadsToEnd();
    // Metres still to drive from `fromDistance` to `toDistance` in the run's direction
    // (negative once passed).
    static float ahead(float fromDistance, float toDistance);

    // Where a vehicle near `p` goes back on the road: the nearest point of the kerb lane the
    // run drives in, `placeLift` above it, upright and facing along the route in the run's
    // direction.
    struct Pose {
        eng::Vec3 position;
        eng::Quat rotation;
    };
    Pose laneResetPose(eng::Vec3 p) const;

    // The next place the run serves ahead of `busDistance`: in Local Service the nearest stop
    // not served yet (in an online run none), else the destination terminal; in City Service
    // the destination terminal. A place counts as ahead until the bus is more than `passedBy`
    // metres beyond it. stop is -1 for the terminal; found is false when nothing is ahead.
    struct Target {
        bool found = false;
        int stop = -1;       // index into stops, or -1: the destination terminal
        float distance = 0;  // along the road
        float ahead = 0;     // metres still to drive (may be slightly negative while inside it)
        bool isStop() const { return stop >= 0; }
    };
    Target nextTarget(float busDistance, bool localService, float passedBy = 12.0f) const;
    // The terminal the run drives to (the one it did not start at); may be null.
    TargetTrigger* destinationTerminal() const;
    float destinationDistance() const { return terminalDistance[runHeadsToEnd() ? 1 : 0]; }
    // Whether a stop is still to be served by this run (Local Service, not served, not online).
    bool stopOpen(const Stop& s) const;

    // A stop's trigger as its slice loads: bound to the entry of that name, and given back what
    // the entry remembers (a served stop comes back served). False for an unknown name.
    bool bindStop(const std::string& name, TargetTrigger* trigger);
    int stopIndex(const std::string& name) const;  // -1 when absent

    void awake() override;
    void update() override;  // remembers what happened at the bound stops
    void onDestroy() override;

private:
    const RouteLine& line() const;
    mutable RouteLine line_;
    mutable size_t lineFrom_ = 0;  // waypoints.size() when line_ was made
};
