// Controller.cpp - the main menu's holder of its controllers.
#include "ui/Controller.h"

eng::Ref<Controller> Controller::self;

void Controller::awake() {
    if (self && self.get() != this) {
        eng::destroy(this);
        return;
    }
    self = this;
}

void Controller::onDestroy() {
    if (self.get() == this) self.reset();
}
