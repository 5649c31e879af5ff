// DragHandler.h - turns its object about the vertical axis as the player drags one finger
// across the screen (the garage and menu display models).
//
// Only a single finger turns it; two or more fingers leave it alone. The yaw accumulates
// across drags, so a new drag continues from the current angle.
// (Not to be confused with eng::DragHandler, the interface's pointer-drag event interface.)
#pragma once

#include "platform/Input.h"
#include "platform/SceneObject.h"

class DragHandler : public eng::Behaviour {
public:
    float smoothness = 10.0f;  // degrees of turn per pixel of finger travel per second of frame time
    eng::Touch screenTouch;    // the last touch read (empty after the finger is lifted)
    float x = 0.0f;            // the last horizontal finger movement, pixels
    float y = 0.0f;            // the accumulated yaw, degrees

    void update() override;
};
