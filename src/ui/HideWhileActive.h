// HideWhileActive.h - keeps a set of widgets out of the way while its own object is active:
// they are hidden when it becomes active and come back when it goes, each as it was (one that
// was hidden anyway stays hidden). The run's helicopter carries one, so the driving HUD (the
// dashboard, the door, horn and reset buttons, the stop's sign and warning) makes room for the
// flight controls while a rescue is under way.
#pragma once

#include <vector>

#include "platform/SceneObject.h"

class HideWhileActive : public eng::Behaviour {
public:
    std::vector<eng::Ref<eng::SceneObject>> targets;

    void onEnable() override;
    void onDisable() override;

private:
    std::vector<eng::Ref<eng::SceneObject>> hidden_;  // the ones this hid, to show again
};
