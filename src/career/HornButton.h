// HornButton.h - the HUD's horn: while the button is held, the active player vehicle's horn
// sounds (DpSystem.Horn(true) on the press, Horn(false) on the release). A tap too short to be
// heard sounds for minSeconds (real time, so a paused run's tap is no longer).
//
// Put it on the object of the horn Button.
#pragma once

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class DpSystem;

class HornButton : public eng::Behaviour {
public:
    float minSeconds = 0.35f;

    void start() override;
    void update() override;
    void onDisable() override;  // a hidden button lets go of the horn

private:
    DpSystem* horn() const;
    void press();
    void release();
    eng::Ref<eng::Button> button_;
    eng::Ref<DpSystem> sounding_;
    bool held_ = false;
    double since_ = 0;
};
