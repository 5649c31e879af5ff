// Game_UIController.h - the run's interface holder: the shared modal panel, the pay-point
// dialogs and the coin count shown with trip rewards.
//
// Fields a scene sets: universalPanel, rewardCoinText, and the dialogs: fuelPopup, tollPopup and
// restaurantPopup (the pay points' dialogs, shown inside universalPanel) and popUp (a general
// confirmation). The first live instance registers; a later one removes its own behaviour.
#pragma once

#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "services/Popup.h"

class Game_UIController : public eng::Behaviour {
public:
    static eng::Ref<Game_UIController> instance;

    eng::Ref<eng::SceneObject> universalPanel;
    eng::Ref<Popup> fuelPopup;
    eng::Ref<Popup> tollPopup;
    eng::Ref<Popup> restaurantPopup;
    eng::Ref<Popup> popUp;
    eng::Ref<eng::Text> rewardCoinText;

    // Reloads the save (GameData::Load) and shows the balance in short form.
    void UpdateCoinText();

    void awake() override;
    void onDestroy() override;
};
