// HideWhileActive.h - keeps a set of widgets out of the way while another object is active:
// when `watched` becomes active they are hidden, and when it goes they come back, each as it
// was (one that was hidden anyway stays hidden). The run's HUD watches the rescue helicopter,
// so the driving HUD (the dashboard, the door, horn and reset buttons, the stop's sign and
// warning) makes room for the flight controls while a rescue is under way.
//
// It looks at `watched` once a frame (it is usually inactive, so it cannot say so itself), and
// only at changes after its own first frame: what the scene's set-up does is left alone.
#pragma once

#include <vector>

#include "platform/SceneObject.h"

class HideWhileActive : public eng::Behaviour {
public:
    eng::Ref<eng::SceneObject> watched;
    std::vector<eng::Ref<eng::SceneObject>> targets;

    void start() override;
    void update() override;

private:
    bool watchedActive() const { return watched && watched->activeInHierarchy(); }
    bool was_ = false;
    std::vector<eng::Ref<eng::SceneObject>> hidden_;  // the ones this hid, to show again
};
