// RoutePlan.h - the Dhaka-Narayanganj road as the game lays it out: about 9.7 km of centre line
// with its bends and the bridge over the canal, the lane layout (one lane each way in the two
// towns, two each way on the highway between, tapering where they meet), the five slices it is
// streamed in, and where the stops, junctions and the road services' places are.
//
// The run scene fills the Route facility from it (so every place is known while its slice is
// unloaded) and each slice scene builds its stretch from it; both read the same numbers.
#pragma once

#include <string>
#include <vector>

#include "career/Route.h"
#include "traffic/LaneGraph.h"

namespace content {

struct RoutePlan {
    RouteLine line;                         // the centre line, Dhaka end first, with heights
    std::vector<Route::Section> sections;   // lane layout (gaps are tapers)

    struct Slice {
        std::string name;  // "D2N Slice1" .. "D2N Slice5"
        float from = 0, to = 0;  // the stretch of road it holds
    };
    std::vector<Slice> slices;

    struct Stop {
        std::string name;
        float at = 0;
        bool terminalFlag = false;
    };
    std::vector<Stop> stops;

    struct Junction {
        std::string name;
        float at = 0;
        float crossHalfLength = 300;  // the cross road runs this far out on each side
        float startOffset = 0;        // seconds into its light cycle at time 0
    };
    std::vector<Junction> junctions;

    struct Service {
        Route::PlaceKind kind;
        std::string name;
        float at = 0;
        bool towardEnd = true;  // its pose heads toward Narayanganj (forecourt on that traffic's kerb)
    };
    std::vector<Service> services;

    struct Bridge {
        std::string name;
        float rampUp = 0, deckFrom = 0, deckTo = 0, rampDown = 0;  // distances along the road
        float height = 4.0f;   // of the deck above the ground
        float canalWidth = 36;
    } bridge;

    float terminalDepth = 17.0f;  // the arrival volume's centre from each end of the road
    float spawnDepth = 48.0f;     // where a run starts, from its end of the road
    float sliceOverlap = 320.0f;  // a slice's volume reaches this far along the road past its ends

    float length() const { return line.length(); }
    // The lane layout at a distance: the section holding it (a taper counts as the section after
    // it toward the nearer end).
    const Route::Section& sectionAt(float d) const;
    float halfWidth(float d) const;          // centre line to the road's edge (asphalt)
    bool inTown(float d) const;              // one lane each way
    // Unit vectors along the road (toward Narayanganj) and to its right, flat.
    eng::Vec3 along(float d) const;
    eng::Vec3 right(float d) const;
    float yawAt(float d) const;              // degrees, 0 along +Z
    int sliceOf(float d) const;              // the slice whose stretch holds `d`

    // The centre-line points of [from, to], ends included (interpolated where they fall inside a
    // span), for a road cut out of the route.
    std::vector<eng::Vec3> centreBetween(float from, float to) const;
};

// The route, made once.
const RoutePlan& routePlan();

// Fills a Route facility (the run scene's) with the plan's road and places.
void fillRoute(Route& route, const RoutePlan& plan);

}  // namespace content
