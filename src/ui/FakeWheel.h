// FakeWheel.h - makes a display wheel follow a real one: every frame the object keeps its own
// x and z, takes the real wheel's height and its world rotation, in one placement.
#pragma once

#include "platform/Math.h"
#include "platform/SceneObject.h"

class FakeWheel : public eng::Behaviour {
public:
    eng::Ref<eng::SceneObject> referenceWheel;  // set by the scene: the real wheel to follow
    // The object's own transform, taken when the object is created. It lives exactly as long
    // as this behaviour.
    eng::Transform* fakeWheel = nullptr;
    eng::Vec3 newPosition;

    void awake() override;
    void update() override;
};
