/*
 * Copies another wheel's height and world rotation onto this object each frame, leaving its own x
 * and z alone.
 */
#include "ui/FakeWheel.h"

void FakeWheel::awake() { fakeWheel = &transform(); }

void FakeWheel::update() {
    if (!referenceWheel || !fakeWheel) return;  // nothing to follow
    const eng::Transform& real = referenceWheel->transform();
    eng::Vec3 own = fakeWheel->position();
    newPosition = {own.x, real.position().y, own.z};
    fakeWheel->setPositionAndRotation(newPosition, real.rotation());
}
