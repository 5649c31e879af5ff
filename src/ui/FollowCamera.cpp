// FollowCamera.cpp - behind, above, looking at the target.
#include "ui/FollowCamera.h"

#include <cmath>

#include "platform/Time.h"

void FollowCamera::lateUpdate() {
    eng::SceneObject* t = target.get();
    if (!t) return;
    eng::Vec3 at = t->transform().position();
    // Flattening the heading keeps the rig's offset level, so a target pitched on a slope does not
    // lift or sink the camera.
    eng::Vec3 back = t->transform().forward();
    back.y = 0;
    back = back.normalized();
    eng::Vec3 want = at - back * distance + eng::Vec3{0, height, 0};
    eng::Transform& me = transform();
    // The exponential keeps the catch-up rate independent of frame length: sharpness 4 over 0.1 s
    // gives about 0.33 of the way. The first placement uses 1 and jumps there.
    float k = placed_ && sharpness > 0 ? 1.0f - std::exp(-sharpness * eng::Time::unscaledDeltaTime()) : 1.0f;
    me.setPosition(eng::lerp(me.position(), want, k));
    me.lookAt(at + eng::Vec3{0, lookHeight, 0});
    placed_ = true;
}
