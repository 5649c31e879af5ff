// HoldButton.h - an on-screen pedal or steering button: held while a finger (or the mouse)
// presses it, several fingers at once on different buttons. Its image brightens while held.
#pragma once

#include "platform/Ui.h"

class HoldButton : public eng::Behaviour, public eng::PointerDownHandler, public eng::PointerUpHandler {
public:
    float heldAlpha = 0.85f, idleAlpha = 0.45f;  // of the button's own image

    bool isHeld() const { return fingers_ > 0; }

    void onPointerDown(eng::PointerEventData& e) override;
    void onPointerUp(eng::PointerEventData& e) override;
    void onEnable() override;
    void onDisable() override;  // a hidden button lets go

private:
    void show();
    int fingers_ = 0;
};
