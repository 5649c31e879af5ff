// RegionView.h - one region button of the online screen: shows its option text and switches
// to that region when pressed.
//
// Field the button template sets: regionText.
#pragma once

#include <string>

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class RegionView : public eng::Behaviour {
public:
    std::string region;  // the region option
    eng::Ref<eng::Text> regionText;

    void SetUp(const std::string& rgn);
    void JoinMultiplayer();  // the button: MultiplayerController::UpdateRegion(region)
};
