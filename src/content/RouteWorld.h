// RouteWorld.h - the road from the "Dhaka" terminal to the "Narayanganj" terminal (RoutePlan.h)
// as scenes: the run scene's share of it, and the five slice scenes it streams in.
//
// The run scene keeps what every stretch shares: the Route facility with every place on the
// road, the ground to the horizon, both terminal yards (with the ground the bus starts on), a
// ScenePartLoader volume per slice, the DefaultSliceLoader, the BusPositionController and the
// navigation markers under "Destinations". Each slice "D2N Slice1" .. "D2N Slice5" holds its
// stretch of road (drawn, and the ground and ramps under it, and its lanes for the traffic),
// its junctions with their lights, its stops with their figures, the buildings, trees and
// street lamps beside it, and a marker object for each road service's place. A slice builds in
// steps: its road first, then the roadside a stretch at a time.
#pragma once

#include <string>

#include "platform/SceneObject.h"

class GameManager;
class Route;

namespace content {

// Layers of the run.
constexpr int kAlightingLayer = 15;    // figures getting off: never meet the boarding volume
constexpr int kNavigationLayer = 17;   // the navigation arrow's trigger: meets only the markers
constexpr int kDestinationLayer = 18;  // the markers under "Destinations"
constexpr int kSliceVolumeLayer = 19;  // slice volumes: meet only buses (13, 14)
// Names the run's layers and sets which of them meet.
void routeLayers();

struct TerminalSite {
    std::string name;         // "Dhaka" or "Narayanganj"
    eng::Vec3 volumeCentre;   // the arrival bay's trigger volume
    eng::Quat rotation;
    eng::Vec3 spawn;          // where a run from this terminal starts (outside the volume)
    eng::Quat spawnRotation;  // facing the other terminal, in the kerb lane
};

struct RouteLayout {
    Route* route = nullptr;
    TerminalSite terminals[2];
};

// Builds the run scene's share of the route under a new root object "World"; the run manager
// gets the bus positions' controller.
RouteLayout buildRouteWorld(GameManager* manager);

// Registers "D2N Slice1" .. "D2N Slice5" in the build list.
void registerRouteSlices();

}  // namespace content
