// Small roads for the traffic tests: a straight road along +Z with a junction on it, built
// from the same description a route slice hands in, and a simulation on it with no spawner
// (density 0) unless a test asks for one.
#pragma once

#include <gtest/gtest.h>

#include "traffic/LaneGraph.h"
#include "traffic/TrafficSim.h"

namespace trafficTest {

using namespace traffic;

// A road from z = 0 to z = length. Junction 0 sits at z = junctionAt: phase group 0 (this
// road) is green for `green` seconds, then amber 3 s, all-red 2 s, then group 1 (the cross
// road) green for `crossGreen` seconds, amber and all-red again.
inline PieceDesc straightRoad(float length, int lanesEachWay, float junctionAt = -1, float green = 10, float crossGreen = 20) {
    PieceDesc d;
    d.name = "test road";
    RoadDesc r;
    r.centre = {{0, 0, 0}, {0, 0, length}};
    r.lanesForward = lanesEachWay;
    r.lanesBackward = lanesEachWay;
    r.speedLimit = 14;
    if (junctionAt >= 0) {
        JunctionDesc j;
        j.position = {0, 0, junctionAt};
        j.greenSeconds = {green, crossGreen};
        d.junctions.push_back(j);
        r.crossings.push_back({0, 0, junctionAt, 8.0f});
    }
    d.roads.push_back(r);
    return d;
}

// The forward lane of a road piece with kerb index k (0 = kerb lane).
inline LaneId forwardLane(const LaneGraph& g, PieceId piece, int kerbIndex) {
    for (LaneId l : g.lanesOf(piece)) {
        const Lane& L = g.lane(l);
        if (L.dirs.front().z > 0 && L.kerbIndex == kerbIndex) return l;
    }
    return kNoLane;
}

inline TrafficConfig quietConfig() {
    TrafficConfig c;
    c.density = 0;  // no spawner: the tests place their cars
    c.maxCars = 32;
    return c;
}

// Time into the signal cycle of straightRoad's junction at which group 0 turns red.
inline double redStart(float green) { return double(green) + 3.0; }

}  // namespace trafficTest
