// ConsoleToggle.h - the in-game log console's visibility: at start as the stored setting
// "debugConsole" says (1 shown, the default; the settings screen changes it), and the ` key
// shows or hides it. Kept across scenes with the console it sits beside.
#pragma once

#include "platform/SceneObject.h"

class ConsoleToggle : public eng::Behaviour {
public:
    void start() override;
    void update() override;
};
