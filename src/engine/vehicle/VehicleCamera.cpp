// VehicleCamera.cpp - the chase, top-view and interior views that follow the player's bus.
//
// Implements: VehicleCamera of platform/Vehicle.h. It only places its own object's transform;
// the Camera component on that object (platform/Render.h) draws from there.
// Does not implement: collision of the camera with walls, orbiting by touch or mouse.
#include <cmath>

#include "platform/Time.h"
#include "platform/Vehicle.h"

namespace eng {

void VehicleCamera::setTarget(VehicleController* v) {
    target = v;
    placed_ = false;  // a new target: jump to it rather than sweep across the map
}

void VehicleCamera::setMode(CameraMode m) {
    if (mode == m) return;
    mode = m;
    placed_ = false;
}

void VehicleCamera::cycleMode() { setMode(CameraMode((int(mode) + 1) % 3)); }

void VehicleCamera::snap() { placed_ = false; }

void VehicleCamera::awake() {
    if (registerAsPlayerCamera && !VehicleSystem::activePlayerCamera()) VehicleSystem::setActivePlayerCamera(this);
}

void VehicleCamera::lateUpdate() {
    VehicleController* v = target.get();
    if (!v) return;
    const Transform& vt = v->transform();
    Vec3 vpos = vt.position();
    Transform& me = transform();
    switch (mode) {
        case CameraMode::Chase: {
            // behind the bus along its heading on the ground plane, so that pitching on a ramp
            // or rolling in a turn does not swing the view
            Vec3 fwd = vt.forward();
            fwd.y = 0;
            fwd = fwd.sqrLength() > 1e-6f ? fwd.normalized() : Vec3::forward();
            Vec3 desired = vpos - fwd * chaseDistance + Vec3{0, chaseHeight, 0};
            Vec3 pos = desired;
            if (placed_ && followSharpness > 0) {
                float k = 1.0f - std::exp(-followSharpness * Time::deltaTime());
                pos = lerp(me.position(), desired, k);
            }
            me.setPosition(pos);
            me.lookAt(vpos + Vec3{0, lookHeight, 0});
            break;
        }
        case CameraMode::TopView: {
            Vec3 fwd = vt.forward();
            fwd.y = 0;
            fwd = fwd.sqrLength() > 1e-6f ? fwd.normalized() : Vec3::forward();
            me.setPosition(vpos + Vec3{0, topHeight, 0});
            me.setRotation(Quat::lookRotation({0, -1, 0}, fwd));  // the bus heads up the screen
            break;
        }
        case CameraMode::Interior:
            me.setPosition(vt.transformPoint(interiorOffset));
            me.setRotation(vt.rotation());
            break;
    }
    placed_ = true;
}

}  // namespace eng
