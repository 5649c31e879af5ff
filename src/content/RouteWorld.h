// RouteWorld.h - the road from the "Dhaka" terminal to the "Narayanganj" terminal: ground,
// road with lane markings, buildings and trees along it, the two terminal yards, and the
// roadside stops' scenery. The builder returns where everything is, so the run scene can put
// its stops, terminals and the player's bus there.
#pragma once

#include <string>
#include <vector>

#include "platform/SceneObject.h"

class Route;

namespace content {

struct StopSite {
    std::string name;
    float distance = 0;       // along the road from the Dhaka end
    bool terminalFlag = false;  // kept in City Service runs
    eng::Vec3 centre;         // on the road's centre line
    eng::Quat rotation;       // +Z along the road toward Narayanganj
    eng::Vec3 curbSide;       // unit vector to the stop's kerb (left of travel toward Narayanganj)
};

struct TerminalSite {
    std::string name;         // "Dhaka" or "Narayanganj"
    eng::Vec3 volumeCentre;   // the arrival bay's trigger volume
    eng::Quat rotation;
    eng::Vec3 spawn;          // where a run from this terminal starts (outside the volume)
    eng::Quat spawnRotation;  // facing the other terminal, in the left lane
};

struct RouteLayout {
    Route* route = nullptr;
    std::vector<StopSite> stops;
    TerminalSite terminals[2];
};

// Builds the world under a new root object "World" and a Route behaviour holding the road.
RouteLayout buildRouteWorld();

}  // namespace content
