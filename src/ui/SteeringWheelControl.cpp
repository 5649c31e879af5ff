/*
 * Turns a finger's motion around the wheel's centre into a clamped angle. A press stores the
 * pointer id and its bearing, each drag of that pointer adds the change in bearing, and update()
 * unwinds the angle once the pointer is up. The marker follows angle_ only through place(), so
 * every change of angle_ is followed by that call.
 */
#include "ui/SteeringWheelControl.h"

#include <algorithm>
#include <cmath>

#include "platform/Time.h"

using namespace eng;

float SteeringWheelControl::bearing(Vec2 p) const {
    Vec2 c = screenRectOf(*gameObject()).center();
    // x comes before y so that the angle is measured from straight up: a point directly right of
    // the centre gives 90, one directly left -90.
    return std::atan2(p.x - c.x, p.y - c.y) * kRad2Deg;
}

void SteeringWheelControl::place() {
    if (RectTransform* m = marker.get()) {
        float w = canvasRectOf(*gameObject()).width * markerRadius, a = angle_ * kDeg2Rad;
        m->setAnchoredPosition({std::sin(a) * w, std::cos(a) * w});
    }
}

void SteeringWheelControl::onPointerDown(PointerEventData& e) {
    if (held_) return;
    held_ = true;
    pointer_ = e.pointerId;
    lastBearing_ = bearing(e.position);
}

void SteeringWheelControl::onDrag(PointerEventData& e) {
    if (!held_ || e.pointerId != pointer_) return;
    float b = bearing(e.position);
    // Going from 170 to -170 gives -340, which the second correction below turns into +20.
    float d = b - lastBearing_;
    if (d > 180) d -= 360;  // the short way round, across the bottom
    if (d < -180) d += 360;
    lastBearing_ = b;
    angle_ = std::clamp(angle_ + d, -maxAngle, maxAngle);
    place();
}

void SteeringWheelControl::onPointerUp(PointerEventData& e) {
    if (held_ && e.pointerId == pointer_) held_ = false;
}

void SteeringWheelControl::update() {
    if (held_ || angle_ == 0) return;
    float step = returnSpeed * Time::unscaledDeltaTime();
    // A last step larger than the remaining angle lands on exactly 0, so the wheel cannot swing
    // past the middle and the test above ends the motion.
    angle_ = std::fabs(angle_) <= step ? 0.0f : angle_ - std::copysign(step, angle_);
    place();
}

void SteeringWheelControl::onDisable() {
    held_ = false;
    angle_ = 0;
    place();
}
