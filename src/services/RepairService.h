// RepairService.h - the repair of a stuck or broken-down bus: the offer (watch an ad and a
// helicopter comes to lift the bus, see Helicopter.h) and the direct path that puts the bus at
// the nearest repair spot of the route, upright, with 20 more units in its tank and its engine
// running. A spot's repair shop is a scene of its own, loaded additively unless it is loaded.
//
// Fields a scene sets: helicopter (its object inactive), repairSpots (at least one), parentUI
// and paymentUI (the offer), repairingScreen (shown while the bus is moved). playerBus is the
// vehicle controller's active player vehicle, taken before the first frame and again whenever
// it is found missing.
//
// onBusPutDown is raised when a rescue has put the bus down: the helicopter let go of it near
// the ground, or the direct path placed it at a repair spot. What depends on where the bus is
// hangs on it (an online race counts the gates the bus was carried past).
#pragma once

#include <string>
#include <vector>

#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"

class Helicopter;

class RepairService : public eng::Behaviour {
public:
    struct RepairSpot {
        eng::Ref<eng::SceneObject> repairTran;  // where the bus is put (its position)
        std::string subSceneName;               // the scene of the spot's repair shop
    };

    static constexpr float kRepairFuel = 20.0f;  // units a repair adds to the tank

    eng::Ref<eng::VehicleController> playerBus;
    eng::Ref<Helicopter> helicopter;
    std::vector<RepairSpot> repairSpots;
    eng::Ref<eng::SceneObject> parentUI;
    eng::Ref<eng::SceneObject> paymentUI;
    eng::Ref<eng::SceneObject> repairingScreen;
    eng::UiEvent<> onBusPutDown;  // after a rescue set the bus down (see above)

    void EnableDisablePaymentUI(bool value);   // shows or hides the offer, and stops the bus
    void MovePlayerToTheNearestRepairShop();   // the offer's button: the ad-paid helicopter call
    void Fall();                               // the helicopter without an ad
    void CallOldRepair();                      // the direct path
    eng::Routine RepairRoutine();              // also started by the helicopter when time runs out

    // The nearest spot to the bus (straight-line distance; the earlier of equal ones), the
    // first entry when none is nearer than infinity, nullptr for an empty list.
    const RepairSpot* GetClosestRepairSpot(const std::vector<RepairSpot>& spots);

    void start() override;

private:
    void StopTheBus();
    void RepairCall();
    void DisableHelicopter();
    void LoadScene(const std::string& sceneName);
    eng::Routine LoadSceneAdditive(std::string sceneName);
    bool CheckIfSceneIsAlreadyLoadedOrNot(const std::string& sceneName);
    eng::VehicleController* bus();             // playerBus, taken again when missing
};
