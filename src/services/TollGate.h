// TollGate.h - the barrier of a toll plaza, with a trigger volume of its own: it lowers the
// barrier when the player's bus (layer 13) arrives and raises it when the toll is paid or
// anything leaves the volume. The arm turns about its local z axis, taking the short way.
//
// Fields a scene sets: upRotation, downRotation (degrees), tollGate (the arm).
#pragma once

#include "platform/Physics.h"
#include "platform/SceneObject.h"
#include "platform/Tween.h"

class TollGate : public eng::Behaviour {
public:
    float upRotation = 80;    // degrees, raised (open)
    float downRotation = 0;   // degrees, lowered (closed)
    eng::Ref<eng::SceneObject> tollGate;

    // Turns the arm to (0, 0, rotation) local degrees over `speed` seconds, linearly.
    void AnimateBar(float rotation, float speed);
    void OpenBar();
    void CloseBar();

    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

private:
    eng::TweenHandle tween_;
};
