// SteeringWheelControl.h - an on-screen steering wheel: press anywhere on it and turn the
// finger around its centre; the wheel turns with the finger up to `maxAngle` either way and
// winds back to the middle when let go. A marker on the rim shows the turn (the interface
// does not draw rotated images).
#pragma once

#include "platform/Ui.h"

class SteeringWheelControl : public eng::Behaviour,
                             public eng::PointerDownHandler, public eng::DragHandler, public eng::PointerUpHandler {
public:
    float maxAngle = 150;       // degrees of turn for full lock
    float returnSpeed = 360;    // degrees per second back to the middle once released
    eng::Ref<eng::RectTransform> marker;  // moved around the rim (optional)
    float markerRadius = 0.4f;  // of the wheel's width

    float angle() const { return angle_; }          // degrees, right +
    float steer() const { return angle_ / maxAngle; }  // -1..1
    bool isHeld() const { return held_; }

    void onPointerDown(eng::PointerEventData& e) override;
    void onDrag(eng::PointerEventData& e) override;
    void onPointerUp(eng::PointerEventData& e) override;
    void update() override;
    void onDisable() override;

private:
    float bearing(eng::Vec2 screen) const;  // degrees clockwise from straight up
    void place();
    bool held_ = false;
    int pointer_ = 0;
    float angle_ = 0, lastBearing_ = 0;
};
