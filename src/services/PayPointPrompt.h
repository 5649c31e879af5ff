// PayPointPrompt.h - the scene's glue between the pay points and their dialog: when a pay point
// stops the bus, the dialog of its kind opens in the run's shared modal panel with the player's
// coins, the cost, the pay buttons bound to that pay point, and the way out when one is offered.
//
// Put it on the object of a pay-point Popup (one per kind: toll, fuel, restaurant), with the
// fields below set. Pay points reach it at run time through Game_UIController, so pay points in
// streamed slices and the HUD in the run scene need no reference to each other: a builder binds
// a pay point with PayPointPrompt::attach(pass).
//
// While the dialog is open it keeps the ad button and the way out in step with the ad's
// readiness and the player's coins.
#pragma once

#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "services/Popup.h"
#include "services/TriggerPass.h"

class PayPointPrompt : public eng::Behaviour {
public:
    eng::Ref<Popup> popup;               // the dialog on this object
    eng::Ref<eng::Button> wayOutButton;  // toll plazas and restaurants; hidden when not offered
    eng::Ref<eng::Text> hintText;        // a line under the cost (why the pump stopped, ...)

    // Opens the dialog for `pass`, which has just stopped the bus.
    void Open(TriggerPass* pass);
    TriggerPass* servedPass() const { return pass_.get(); }

    // Binds a pay point's hold to the dialog of its kind (found through Game_UIController).
    static void attach(TriggerPass* pass);

    void update() override;

private:
    void refresh();
    eng::Ref<TriggerPass> pass_;
    bool shownWayOut_ = false, shownAdReady_ = false;
    int shownHint_ = -1;
};
