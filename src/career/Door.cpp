// Door.cpp - forwards the door's animation events to the bus.
#include "career/Door.h"

#include "career/BusSystem.h"

void Door::awake() {
    registerOperation("CallPassernger", [this] { CallPassernger(); });
    registerOperation("PassangerStop", [this] { PassangerStop(); });
}

void Door::CallPassernger() {
    if (busSystem) busSystem->ReadyForPassenger();
}

void Door::PassangerStop() {
    if (busSystem) busSystem->PassStop();
}
