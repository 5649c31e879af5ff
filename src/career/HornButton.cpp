/*
 * Polls the button's pressed state and turns its edges into Horn(true) and Horn(false), with a
 * click listener as a second way in for taps that no frame saw. held_ keeps the two ways from both
 * starting the horn, and sounding_ remembers the DpSystem that was started, so that one is
 * silenced even if the active vehicle has changed.
 */
#include "career/HornButton.h"

#include "career/DpSystem.h"
#include "platform/Time.h"
#include "platform/Vehicle.h"

void HornButton::start() {
    button_ = getComponent<eng::Button>();
    // a click that came and went between two frames (a quick tap) still honks
    if (eng::Button* b = button_.get()) b->onClick.addListener([this] { if (!held_) press(); });
}

void HornButton::press() {
    held_ = true;
    since_ = eng::Time::unscaledTime();
    if (DpSystem* d = horn()) {
        d->Horn(true);
        sounding_ = d;
    }
}

DpSystem* HornButton::horn() const {
    eng::VehicleController* v = eng::VehicleSystem::activePlayerVehicle();
    return v ? v->getComponent<DpSystem>() : nullptr;
}

void HornButton::update() {
    eng::Button* b = button_.get();
    // A button that stops being interactable counts as let go.
    bool pressed = b && b->isInteractable() && b->state() == eng::SelectionState::Pressed;
    if (pressed && !held_) press();
    else if (!pressed && held_ && eng::Time::unscaledTime() - since_ >= minSeconds) {
        release();
    }
}

void HornButton::release() {
    held_ = false;
    if (DpSystem* d = sounding_.get()) d->Horn(false);
    sounding_.reset();
}

void HornButton::onDisable() {
    if (held_) release();
}
