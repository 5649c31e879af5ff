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

}  // namespace content::services
