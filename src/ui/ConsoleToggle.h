// ConsoleToggle.h - shows or hides the in-game log console with the ` key (kept across scenes
// with the console it sits beside).
#pragma once

#include "platform/SceneObject.h"

class ConsoleToggle : public eng::Behaviour {
public:
    bool startHidden = true;  // the console waits for the key
    void start() override;
    void update() override;
};
