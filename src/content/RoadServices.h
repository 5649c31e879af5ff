// RoadServices.h - the road services placed in the world: toll plazas with their barriers, fuel
// stations, restaurants and repair spots, each built at a pose on the road; the repair shops'
// scenes; the rescue helicopter and the repair service that brings it.
//
// A pose is a point on the road's centre line and the road's heading there: +Z of the pose
// runs along the road toward Narayanganj, traffic keeps left, so a bus going that way has the
// kerb on its -X side. Toll plazas stand across both lanes; fuel stations, restaurants and
// repair spots sit on a forecourt beside the kerb (-X), entered from the road.
//
// Pay points need the run's HUD (Game_UIController with the dialogs of ServiceUi.h) only when
// the bus arrives, so they may be built in a streamed slice and the HUD in the run scene.
#pragma once

#include <string>
#include <vector>

#include "content/ServiceUi.h"
#include "platform/SceneObject.h"
#include "services/RepairService.h"

class TriggerPass;
class TollGate;
class Helicopter;

namespace content::services {

struct Pose {
    eng::Vec3 position;   // on the road's centre line, at ground level
    float yawDeg = 0;     // the road's heading: 0 runs along +Z
};

// Across the road: booths, a canopy, and for each direction of travel a barrier (TollGate) with
// the pay volume before it: passes[0] and gates[0] for travel along +Z (left lane, x -2.5),
// passes[1] and gates[1] for travel along -Z. The barriers rest raised.
struct TollPlaza {
    eng::SceneObject* root = nullptr;
    TriggerPass* passes[2] = {nullptr, nullptr};
    TollGate* gates[2] = {nullptr, nullptr};
};
TollPlaza placeTollPlaza(const Pose& at, float toll, eng::SceneObject* parent = nullptr);

// A forecourt with a pump island and canopy beside the kerb; its pay volume covers the lane by
// the pumps (about 12 m from the centre line, 30 m long). `refillSpeed` is litres per second.
TriggerPass* placeFuelStation(const Pose& at, float pricePerUnit, eng::SceneObject* parent = nullptr,
                              float refillSpeed = 5.0f);
// A roadside restaurant with a parking bay; the bay is the pay volume.
TriggerPass* placeRestaurant(const Pose& at, float price, eng::SceneObject* parent = nullptr);

// A repair spot: a pad on a forecourt beside the kerb with a sign; the repaired bus is put on
// the pad. `subSceneName` is the scene of its repair shop (registerRepairShopScene).
RepairService::RepairSpot placeRepairSpot(const Pose& at, const std::string& subSceneName, eng::SceneObject* parent = nullptr);
// Where a repaired bus is put at the spot placed at `at` (on its pad, a little above it).
eng::Vec3 repairPadPoint(const Pose& at);
// Registers a scene `name` in the build list holding the repair shop of the spot at `at`
// (workshop, mechanics, tools, and solid ground under the forecourt, so a bus put there stands
// on it while the road's own stretch is still streaming in), loaded additively when a bus is
// repaired there.
void registerRepairShopScene(const std::string& name, const Pose& at);
void buildRepairShop(const Pose& at);

// The rescue helicopter (its object inactive until called): model, spinning rotors, two ropes,
// rotor sound, flown with `controls`; `driveControls` is hidden while it flies the bus.
// Flight values: 90 s, 10 m/s sideways and forward, 4 m/s up and down, 45 degrees a second.
Helicopter* buildHelicopter(const HelicopterHud& controls, eng::SceneObject* driveControls);

// The run's repair service with its spots, the offer of buildRepairOffer and the helicopter;
// binds the offer's CALL HELICOPTER button.
RepairService* placeRepairService(std::vector<RepairService::RepairSpot> spots, const RepairOfferHud& offer,
                                  Helicopter* helicopter);

}  // namespace content::services
