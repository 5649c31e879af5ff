// GRCamRotate.h - turns its object (the garage camera rig) about its own vertical axis by a
// fixed 0.3 degrees every frame, whatever the frame time.
#pragma once

#include "platform/SceneObject.h"

class GRCamRotate : public eng::Behaviour {
public:
    static constexpr float kDegreesPerFrame = 0.3f;

    void update() override;
};
