// Analytics.h - the game's analytics hooks. No event is reported anywhere yet and nothing calls
// them; they are here so a reporting service can be attached in one place.
#pragma once

#include <string>

#include "platform/SceneObject.h"

class Analytics : public eng::Behaviour {
public:
    void AppOpenEvent();
    void MultiplayerGamePlayEvent();
    void SinglePlayerGamePlayEvent();
    void CarPurchaseEvent(std::string carName);
};
