// FollowCamera.h - a camera rig that follows any object from behind and above (the free-drive
// car of the traffic sandbox; the bus has VehicleCamera). Placed every late frame, smoothed.
#pragma once

#include "platform/SceneObject.h"

class FollowCamera : public eng::Behaviour {
public:
    eng::Ref<eng::SceneObject> target;
    float distance = 11.0f;       // metres behind the target
    float height = 4.5f;          // metres above it
    float lookHeight = 1.2f;      // the point looked at, above the target's origin
    float sharpness = 4.0f;       // 1/s: how fast the rig catches up (0: at once)

    void lateUpdate() override;

private:
    bool placed_ = false;
};
