// Joystick.cpp - the on-screen joystick's axes from a drag, with keys as the desktop fallback.
//
// Implements: one finger per joystick (a second finger is ignored while the first holds it),
// a circular limit, a dead zone, single-axis modes, knob placement.
// Does not implement: a floating joystick that moves to where the finger lands.
#include <cmath>

#include "engine/ui/UiInternal.h"
#include "platform/Joystick.h"

namespace eng {

void Joystick::follow(Vec2 pos) {
    UiRect r = screenRectOf(*gameObject());
    Vec2 half = r.size() * 0.5f;
    if (half.x <= 0 || half.y <= 0) return;
    Vec2 v{(pos.x - r.center().x) / half.x, (pos.y - r.center().y) / half.y};
    if (axes == Axes::HorizontalOnly) v.y = 0;
    if (axes == Axes::VerticalOnly) v.x = 0;
    float m = v.length();
    if (m > 1) v = v / m;
    if (m < deadZone) v = {};
    input_ = v;
    if (RectTransform* h = handle.get()) {
        // The knob moves in the area's own canvas units.
        UiRect local = canvasRectOf(*gameObject());
        h->setAnchoredPosition({v.x * local.width * 0.5f * handleRange, v.y * local.height * 0.5f * handleRange});
    }
}

void Joystick::release() {
    held_ = false;
    input_ = {};
    if (RectTransform* h = handle.get()) h->setAnchoredPosition({0, 0});
}

void Joystick::onPointerDown(PointerEventData& e) {
    if (held_) return;
    held_ = true;
    pointerId_ = e.pointerId;
    follow(e.position);
}

void Joystick::onDrag(PointerEventData& e) {
    if (held_ && e.pointerId == pointerId_) follow(e.position);
}

void Joystick::onPointerUp(PointerEventData& e) {
    if (held_ && e.pointerId == pointerId_) release();
}

void Joystick::onDisable() { release(); }

Vec2 Joystick::fromKeys() const {
    Vec2 v;
    if (keyRight != Key::None && Input::getKey(keyRight)) v.x += 1;
    if (keyLeft != Key::None && Input::getKey(keyLeft)) v.x -= 1;
    if (keyUp != Key::None && Input::getKey(keyUp)) v.y += 1;
    if (keyDown != Key::None && Input::getKey(keyDown)) v.y -= 1;
    if (axes == Axes::HorizontalOnly) v.y = 0;
    if (axes == Axes::VerticalOnly) v.x = 0;
    return v;
}

float Joystick::horizontal() const { return held_ ? input_.x : (isActiveAndEnabled() ? fromKeys().x : 0); }
float Joystick::vertical() const { return held_ ? input_.y : (isActiveAndEnabled() ? fromKeys().y : 0); }

}  // namespace eng
