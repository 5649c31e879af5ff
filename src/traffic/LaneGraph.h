// LaneGraph.h - the roads traffic drives on: lanes as polylines of waypoints with a speed limit
// per span, parallel neighbours for lane changes, successors where lanes meet, stop lines at
// junctions whose signals cycle green, amber and red, and a grid for "which lanes are near
// this point".
//
// Section map
//   1. Ids and signals
//   2. Descriptions   what content hands in: a road as a centre polyline with lane counts,
//                     speed limits and junction crossings; junctions with their phases;
//                     connector lanes (turns, slip roads)
//   3. Lane           one lane's geometry and links, as built
//   4. LaneGraph      pieces added and removed as the route streams; geometry and signal queries
//
// Pieces. Everything comes in pieces (a route slice gives one): addPiece builds the piece's
// lanes and junctions and links lane ends that meet lane starts of this or any other piece
// (within linkTolerance, heading within 35 degrees), so a road cut into slices is one road to
// the cars. removePiece takes them out again and cuts the links. The graph never moves a car;
// the simulation (TrafficSim.h) recycles the cars of removed lanes.
//
// Conventions: metres, seconds, m/s; the world of platform/Math.h (+Y up). A lane runs in the
// order of its points; `s` is the distance along it from its first point. Roads drive on the
// left by default (Bangladesh): a lane's kerb side is its left. Lanes of one road that run the
// same way are parallel neighbours with the same point count, so a position maps across by span
// and fraction (mapAcross).
//
// Threads: the frame loop only. Queries do not allocate; add/remove do.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"

namespace traffic {

// ---------------------------------------------------------------------------------------------
// 1. Ids and signals
// ---------------------------------------------------------------------------------------------
using LaneId = uint32_t;
using JunctionId = uint32_t;
using PieceId = uint32_t;
constexpr LaneId kNoLane = 0xFFFFFFFFu;
constexpr JunctionId kNoJunction = 0xFFFFFFFFu;
constexpr PieceId kNoPiece = 0;

enum class Signal : uint8_t { Green = 0, Amber = 1, Red = 2 };
const char* signalName(Signal s);  // "green", "amber", "red"

// ---------------------------------------------------------------------------------------------
// 2. Descriptions
// ---------------------------------------------------------------------------------------------
// A junction with traffic lights. Its phase groups get green in turn: group 0 for
// greenSeconds[0], then amber, then every group red for allRedSeconds, then group 1, and so on.
struct JunctionDesc {
    eng::Vec3 position;
    std::vector<float> greenSeconds{20.0f, 15.0f};  // one entry per phase group
    float amberSeconds = 3.0f;
    float allRedSeconds = 2.0f;
    float startOffset = 0.0f;  // seconds into the cycle at time 0 (so neighbours are not in step)
};

// Where a road passes through one of its piece's junctions.
struct Crossing {
    int junction = 0;         // index into PieceDesc::junctions
    int group = 0;            // the phase group whose green lets this road through
    float station = 0;        // distance along the road's centre polyline to the junction's middle
    float halfWidth = 9.0f;   // from the middle to the stop line on each side
};

// A road: a centre polyline with lanes on both sides. Forward lanes run from centre.front()
// toward centre.back(), backward lanes the other way. With left-hand traffic the forward lanes
// lie left of the centre line (seen facing forward).
struct RoadDesc {
    std::vector<eng::Vec3> centre;         // at least two points, at the road surface
    int lanesForward = 1;                  // 0..4
    int lanesBackward = 1;                 // 0..4
    float laneWidth = 3.5f;
    float speedLimit = 13.9f;              // m/s (50 km/h), for every span without its own
    std::vector<float> spanSpeedLimits;    // optional: one per centre span (centre.size() - 1)
    std::vector<Crossing> crossings;
    bool leftHandTraffic = true;
};

// A single lane given point by point: a turn through a junction, a slip road, a lay-by.
struct LaneDesc {
    std::vector<eng::Vec3> points;         // at least two, in driving order
    float speedLimit = 8.0f;
    float width = 3.5f;
};

struct PieceDesc {
    std::string name;                      // for log lines ("D2N Slice2")
    std::vector<JunctionDesc> junctions;
    std::vector<RoadDesc> roads;
    std::vector<LaneDesc> connectors;
    float linkTolerance = 1.5f;            // lane ends closer than this to a lane start are linked
};

// ---------------------------------------------------------------------------------------------
// 3. Lane
// ---------------------------------------------------------------------------------------------
struct StopLine {
    float s = 0;                           // along the lane
    JunctionId junction = kNoJunction;
    int group = 0;
    float clearDistance = 18.0f;           // from the line to the far side of the junction
};

struct Lane {
    bool alive = false;
    PieceId piece = kNoPiece;
    std::vector<eng::Vec3> points;
    std::vector<float> cum;                // cum[i]: distance along the lane to points[i]
    std::vector<eng::Vec3> dirs;           // dirs[i]: unit direction of span i (points[i] -> [i+1])
    std::vector<float> limits;             // limits[i]: speed limit of span i, m/s
    float length = 0;
    float width = 3.5f;
    int kerbIndex = 0;                     // 0: the kerb (slow) lane of its road and direction
    LaneId towardKerb = kNoLane;           // parallel neighbour one lane nearer the kerb
    LaneId towardCentre = kNoLane;         // parallel neighbour one lane nearer the centre line
    std::vector<LaneId> successors;        // lanes that start where this one ends
    std::vector<LaneId> predecessors;
    LaneId straight = kNoLane;             // the successor that turns least (look-ahead follows it)
    std::vector<StopLine> stopLines;       // sorted by s

    int spanCount() const { return int(points.size()) - 1; }
    float spanLength(int i) const { return cum[size_t(i) + 1] - cum[size_t(i)]; }
};

// ---------------------------------------------------------------------------------------------
// 4. LaneGraph
// ---------------------------------------------------------------------------------------------
class LaneGraph {
public:
    // --- pieces --------------------------------------------------------------------------
    // Builds the piece and links it to what is there. kNoPiece (and `error` says why, naming
    // the piece and the road or junction) when the description is unusable; nothing is added
    // then.
    PieceId addPiece(const PieceDesc& desc, std::string* error = nullptr);
    // False for an unknown piece. Its lanes and junctions are gone afterwards (ids read dead).
    bool removePiece(PieceId piece);
    void clear();
    // Bumped by every add and remove (the simulation resizes its per-lane tables on a change).
    uint64_t version() const { return version_; }

    // --- lanes ---------------------------------------------------------------------------
    bool alive(LaneId id) const { return id < lanes_.size() && lanes_[id].alive; }
    const Lane& lane(LaneId id) const { return lanes_[id]; }
    size_t laneSlots() const { return lanes_.size(); }   // ids are below this
    size_t laneCount() const { return liveLanes_; }
    const std::vector<LaneId>& lanesOf(PieceId piece) const;  // empty for an unknown piece

    // The span that holds `s`, searching from `hint` (cheap when s moved a little).
    static int spanAt(const Lane& l, float s, int hint = 0);
    // The point at `s` (clamped to the lane), and its span in `span`.
    static eng::Vec3 pointAt(const Lane& l, float s, int& span);
    static float speedLimitAt(const Lane& l, int span) { return l.limits[size_t(span)]; }
    // `s` on a parallel neighbour: the same span at the same fraction.
    float mapAcross(LaneId from, float s, int span, LaneId to) const;

    struct LanePoint {
        LaneId lane = kNoLane;
        float s = 0;          // along the lane
        float lateral = 0;    // signed distance from the lane's middle, + to the right of travel
        float distance = 0;   // straight-line distance from the query point to the lane
        int span = 0;
        explicit operator bool() const { return lane != kNoLane; }
    };
    // The nearest lane within maxDistance. With a heading, lanes running against it (more than
    // 60 degrees off) are skipped, so a bus finds its own side of the road.
    LanePoint nearest(eng::Vec3 p, eng::Vec3 heading = {}, float maxDistance = 6.0f) const;
    // The projection of `p` onto one lane, searching the spans around `hintSpan` (within
    // `searchSpans` either way; -1 searches all).
    LanePoint project(LaneId lane, eng::Vec3 p, int hintSpan = 0, int searchSpans = -1) const;

    // Calls fn(LaneId, int span) for every lane span that may lie within `radius` of `p`
    // (a span may be reported more than once when it crosses several cells).
    template <class F>
    void forEachSpanNear(eng::Vec3 p, float radius, F&& fn) const {
        int x0 = cellOf(p.x - radius), x1 = cellOf(p.x + radius), z0 = cellOf(p.z - radius), z1 = cellOf(p.z + radius);
        for (int cx = x0; cx <= x1; ++cx)
            for (int cz = z0; cz <= z1; ++cz) {
                auto it = grid_.find(key(cx, cz));
                if (it == grid_.end()) continue;
                for (const SpanRef& r : it->second) fn(r.lane, int(r.span));
            }
    }

    // --- junctions and signals -----------------------------------------------------------
    struct Junction {
        bool alive = false;
        PieceId piece = kNoPiece;
        eng::Vec3 position;
        std::vector<float> green;
        float amber = 3, allRed = 2, cycle = 0, offset = 0;
    };
    bool junctionAlive(JunctionId id) const { return id < junctions_.size() && junctions_[id].alive; }
    const Junction& junction(JunctionId id) const { return junctions_[id]; }
    size_t junctionSlots() const { return junctions_.size(); }
    const std::vector<JunctionId>& junctionsOf(PieceId piece) const;
    // The light a phase group of a junction shows now. Red for a dead junction or bad group.
    Signal signal(JunctionId j, int group) const;
    // Seconds until that light changes.
    float signalTimeLeft(JunctionId j, int group) const;
    // Signal time: every junction's cycle runs on it. The simulation advances it per step.
    void advanceSignals(float dt) { signalTime_ += double(dt); }
    void setSignalTime(double t) { signalTime_ = t; }
    double signalTime() const { return signalTime_; }

private:
    struct SpanRef { LaneId lane; uint32_t span; };
    static constexpr float kCell = 32.0f;
    static int cellOf(float v) { return int(std::floor(v / kCell)); }
    static uint64_t key(int cx, int cz) { return (uint64_t(uint32_t(cx)) << 32) | uint32_t(cz); }

    LaneId newLane(PieceId piece, std::vector<eng::Vec3> points, std::vector<float> limits, float width);
    template <class Fn> void forEachCellOf(const Lane& l, Fn&& fn) const;
    void indexLane(LaneId id);
    void unindexLane(LaneId id);
    void linkEnds(const std::vector<LaneId>& added, float tolerance);
    void link(LaneId from, LaneId to);
    void pickStraight(LaneId id);
    static bool validate(const PieceDesc& d, std::string& why);

    std::vector<Lane> lanes_;
    std::vector<LaneId> freeLanes_;
    size_t liveLanes_ = 0;
    std::vector<Junction> junctions_;
    std::vector<JunctionId> freeJunctions_;
    struct Piece { std::vector<LaneId> lanes; std::vector<JunctionId> junctions; };
    std::unordered_map<PieceId, Piece> pieces_;
    PieceId nextPiece_ = 1;
    std::unordered_map<uint64_t, std::vector<SpanRef>> grid_;
    double signalTime_ = 0;
    uint64_t version_ = 1;
};

}  // namespace traffic
