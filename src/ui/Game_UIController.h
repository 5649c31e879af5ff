// Game_UIController.h - the run's interface holder: the shared modal panel, the pay-point
// dialogs and the coin count shown with trip rewards.
//
// Fields a scene sets: universalPanel, rewardCoinText; the dialogs fuelPopup, tollPopup,
// restaurantPopup and popUp are plain object references until the dialog behaviour lands.
// The first live instance registers; a later one removes its own behaviour.
#pragma once

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class Game_UIController : public eng::Behaviour {
public:
    static eng::Ref<Game_UIController> instance;

    eng::Ref<eng::SceneObject> universalPanel;
    eng::Ref<eng::SceneObject> fuelPopup;
    eng::Ref<eng::SceneObject> tollPopup;
    eng::Ref<eng::SceneObject> restaurantPopup;
    eng::Ref<eng::SceneObject> popUp;
    eng::Ref<eng::Text> rewardCoinText;

    // Reloads the save (GameData::Load) and shows the balance in short form.
    void UpdateCoinText();

    void awake() override;
    void onDestroy() override;
};
