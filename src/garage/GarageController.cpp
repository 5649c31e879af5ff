/*
 * Registers one garage hub in self and clears it again when that hub goes.
 */
#include "garage/GarageController.h"

eng::Ref<GarageController> GarageController::self;

void GarageController::awake() {
    if (self && self.get() != this) {
        eng::destroy(this);
        return;
    }
    self = this;
}

void GarageController::onDestroy() {
    // A rejected duplicate is destroyed too, and must not clear the first hub's registration.
    if (self.get() == this) self.reset();
}
