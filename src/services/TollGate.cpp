// TollGate.cpp - the toll plaza's barrier.
#include "services/TollGate.h"

#include "career/UiController.h"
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

// A bus put back into the plaza by a traffic reset finds the barrier as it left it.
void TollGate::onTriggerEnter(Collider& other) {
    if (other.gameObject()->layer() == kLocalBusLayer && !UiController::inReset(other)) AnimateBar(downRotation, 1);
}

void TollGate::onTriggerExit(Collider&) { AnimateBar(upRotation, 1); }
