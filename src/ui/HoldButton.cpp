/*
 * Counts presses instead of keeping a flag, so the button stays held until its last finger lifts.
 */
#include "ui/HoldButton.h"

using namespace eng;

void HoldButton::show() {
    if (auto* img = getComponent<Image>()) img->color.a = isHeld() ? heldAlpha : idleAlpha;
}

void HoldButton::onPointerDown(PointerEventData&) {
    ++fingers_;
    show();
}

void HoldButton::onPointerUp(PointerEventData&) {
    // A release arriving after onDisable zeroed the count must not take it below zero, or the next
    // press would not register.
    if (fingers_ > 0) --fingers_;
    show();
}

void HoldButton::onEnable() { show(); }

void HoldButton::onDisable() {
    fingers_ = 0;
    show();
}
