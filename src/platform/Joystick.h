// Joystick.h - an on-screen joystick: a round area the player presses and drags a finger (or
// the mouse) in, giving a horizontal and a vertical axis from -1 to 1.
//
// Put it on an object with a RectTransform and a raycast target (an Image) under a canvas.
// Pressing inside the area starts a drag; the axes are the finger's offset from the area's
// centre divided by half the area's width (height), kept inside the unit circle, and stay
// live while the finger moves, even outside the area. Lifting the finger returns them to 0.
// While no finger holds it, the fallback keys (none by default) drive the axes, so the
// helicopter can be flown from a desktop keyboard.
#pragma once

#include "platform/Input.h"
#include "platform/Ui.h"

namespace eng {

class Joystick : public Copyable<Joystick>, public PointerDownHandler, public DragHandler, public PointerUpHandler {
public:
    enum class Axes { Both, HorizontalOnly, VerticalOnly };

    Ref<RectTransform> handle;   // the knob, moved to show the deflection (optional)
    float handleRange = 1.0f;    // how far the knob travels, in area radii
    float deadZone = 0.0f;       // deflections below this read 0
    Axes axes = Axes::Both;
    Key keyLeft = Key::None, keyRight = Key::None, keyUp = Key::None, keyDown = Key::None;

    float horizontal() const;    // -1 .. 1, right is +
    float vertical() const;      // -1 .. 1, up is +
    Vec2 direction() const { return {horizontal(), vertical()}; }
    bool isHeld() const { return held_; }

    void onPointerDown(PointerEventData& e) override;
    void onDrag(PointerEventData& e) override;
    void onPointerUp(PointerEventData& e) override;
    void onDisable() override;   // a hidden joystick lets go

private:
    void follow(Vec2 screenPos);
    void release();
    Vec2 fromKeys() const;
    bool held_ = false;
    int pointerId_ = 0;
    Vec2 input_;
};

}  // namespace eng
