// ServiceUi.h - the interface pieces of the road services, each a self-contained builder that a
// scene's HUD calls: the confirmation dialog, the three pay-point dialogs inside the run's shared
// modal panel, the fuel reserve with its countdown, the repair offer of a stuck bus, and the
// helicopter's flight controls. Layout in canvas units of the 1280x720 reference screen.
#pragma once

#include <string>

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class Popup;
class Game_UIController;
class FuelSystem;
class StuckBusWatch;
namespace eng { class Joystick; }

namespace content::services {

// The plain confirmation dialog: a card (inactive) with a title and two buttons, named "Left"
// and "Right", that show and hide with a zoom. Popup::Show fills it.
Popup* buildConfirmPopup(eng::SceneObject* parent, const std::string& name = "ConfirmPopup");

// The pay-point dialogs ("TollPopup", "FuelPopup", "RestaurantPopup"), inactive, inside
// `universalPanel`, each with its PayPointPrompt, registered on `holder` (tollPopup, fuelPopup,
// restaurantPopup). Buttons: "PayCoins" (the left button), "PayAds" (the right one), "WayOut";
// the fuel dialog adds the meter and "StartRefuel" / "StopRefuel".
struct PayPointDialogs {
    Popup* toll = nullptr;
    Popup* fuel = nullptr;
    Popup* restaurant = nullptr;
};
PayPointDialogs buildPayPointDialogs(eng::SceneObject* universalPanel, Game_UIController* holder);

// The fuel reserve's widget ("FuelReserve", 320 x 84, placed at `anchor` + `pos` of `canvas`):
// the units ("3/5"), the countdown to the next free one, a USE button (UseFuel) and a +1 button
// (GiveFuel, an ad), and the notice shown when no ad is ready. OnFuelUse has no listener yet:
// bind it (RepairOffer's watch refills the tank with it).
struct FuelReserveHud {
    FuelSystem* fuelSystem = nullptr;
    eng::SceneObject* widget = nullptr;
    eng::Button* use = nullptr;
    eng::Button* getUnit = nullptr;
    eng::SceneObject* noAdNotice = nullptr;
};
FuelReserveHud buildFuelReserve(eng::SceneObject* canvas, eng::Vec2 anchor, eng::Vec2 pos);

// The repair offer of a stuck bus on a modal of its own ("RepairOffer", inactive): why, "CALL
// HELICOPTER (AD)", "USE A FUEL UNIT" (out of fuel; spends one of `reserve`, whose OnFuelUse
// then refills the tank), "NOT NOW"; the "Repairing" screen; and the StuckBusWatch that opens
// the offer. Give the returned pieces to placeRepairService (RoadServices.h), which binds the
// helicopter button.
struct RepairOfferHud {
    eng::SceneObject* parentUI = nullptr;        // the modal
    eng::SceneObject* paymentUI = nullptr;       // the card
    eng::SceneObject* repairingScreen = nullptr;
    eng::Button* callHelicopter = nullptr;
    eng::Button* useFuel = nullptr;
    eng::Button* notNow = nullptr;
    StuckBusWatch* watch = nullptr;
};
RepairOfferHud buildRepairOffer(eng::SceneObject* canvas, FuelSystem* reserve);

// The helicopter's flight controls, hidden until the bus hangs on the ropes: three joysticks
// (bottom left: sideways and forward, keys W A S D; bottom right: up and down, keys R F;
// beside it: turn, keys Q E), "SET DOWN" (helicopterBtn), the flight countdown, and the
// full-screen overlay of the approach and the release with its text.
struct HelicopterHud {
    eng::Joystick* leftRight = nullptr;
    eng::Joystick* upDown = nullptr;
    eng::Joystick* rotation = nullptr;
    eng::SceneObject* helicopterBtn = nullptr;
    eng::Button* setDown = nullptr;
    eng::Text* setDownHint = nullptr;  // "Lower the bus first", shown for a moment
    eng::SceneObject* repairScene = nullptr;
    eng::Text* loadingPanelTxt = nullptr;
    eng::Text* timerText = nullptr;
};
HelicopterHud buildHelicopterControls(eng::SceneObject* canvas);

}  // namespace content::services
