// CallPlane.cpp - calling the plane in.
#include "services/CallPlane.h"

using namespace eng;

void CallPlane::onTriggerEnter(Collider& other) {
    // planeCalled is set even when c130 is unset, so later entries do nothing either way.
    if (other.gameObject()->layer() != Physics::nameToLayer("Player") || planeCalled) return;
    if (c130) c130->setActive(true);
    planeCalled = true;
}
