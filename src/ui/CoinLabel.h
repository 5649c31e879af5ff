// CoinLabel.h - keeps a text label showing the coin balance in its short form, refreshed the
// frame the balance changes (the run's HUD: coins earned at a stop show at once).
#pragma once

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class CoinLabel : public eng::Behaviour {
public:
    eng::Ref<eng::Text> label;  // the label on this object when not set

    void start() override;
    void update() override;

private:
    long long shown_ = -1;
};
