// RouteServices.h - the road services on the Dhaka-Narayanganj road: each place the route plan
// keeps for a service (RoutePlan::services) gets its toll plaza, fuel station, restaurant or
// repair spot in the slice that holds it, and the career run gets the services' HUD (the
// pay-point dialogs, the fuel units, the repair offer, the helicopter's controls), the rescue
// helicopter and the repair service with every repair spot of the road.
//
// The run scene knows the repair spots whether their slices are loaded or not: it keeps one
// point per spot (where a repaired bus is put), and each spot's repair shop is a scene of its
// own with the ground under its forecourt, loaded when a bus is put there.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/SceneObject.h"

class Game_UIController;

namespace content::services {

// Prices on the road, in coins.
constexpr float kRouteTolls[] = {50, 70};   // the first toll plaza from Dhaka, the next
constexpr float kRouteFuelPrice = 2;        // a litre
constexpr float kRouteRestaurantPrice = 150;

// The scene of a repair place's shop: "Signboard Workshop" -> "Signboard Repair Shop".
std::string repairShopSceneOf(const std::string& placeName);
// Registers the shop scene of every repair place of the route in the build list.
void registerRouteRepairShops();

// Builds the services of the route's places in [from, to) under a slice's root.
void placeSliceServices(eng::SceneObject* sliceRoot, float from, float to);

// The services' share of the run's HUD on `canvas` (the pay-point dialogs in `universalPanel`,
// registered on `holder`), the helicopter that hides `driveControls` while it flies the bus,
// and the repair service. `keepOnTop` are the HUD's overlays that must stay above these
// pieces (loading, pause and pay dialogs, reward), in their order.
void buildRunServices(eng::SceneObject* canvas, Game_UIController* holder, eng::SceneObject* universalPanel,
                      eng::SceneObject* driveControls, std::initializer_list<eng::SceneObject*> keepOnTop);

// The tank a career run starts with (tank.json's runStartShare of the capacity).
void fuelForTheRun(eng::SceneObject* bus);

}  // namespace content::services
