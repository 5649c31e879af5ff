// TollGate.cpp - the toll plaza's barrier.
#include "services/TollGate.h"

#include "platform/Physics.h"

using namespace eng;

void TollGate::AnimateBar(float rotation, float speed) {
    SceneObject* arm = tollGate.get();
    if (!arm) return;
    tween_.kill();  // the latest order wins
    tween_ = Tween::rotateLocal(arm->transform(), {0, 0, rotation}, speed).setEase(Ease::Linear);
}

void TollGate::OpenBar() { AnimateBar(upRotation, 1); }
void TollGate::CloseBar() { AnimateBar(downRotation, 1); }

void TollGate::onTriggerEnter(Collider& other) {
    if (other.gameObject()->layer() == kLocalBusLayer) AnimateBar(downRotation, 1);
}

void TollGate::onTriggerExit(Collider&) { AnimateBar(upRotation, 1); }
