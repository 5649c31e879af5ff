// Rotating.h - turns its object about its own vertical axis at a steady rate (decoration).
#pragma once

#include "platform/SceneObject.h"

class Rotating : public eng::Behaviour {
public:
    float speed = 30.0f;  // degrees per second of game time

    void update() override;
};
