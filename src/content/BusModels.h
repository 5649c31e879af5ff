// BusModels.h - the buses of the catalogue as objects built from primitive meshes: drivable
// buses (body, wheels, doors with their animations, boarding volume, vehicle physics) and the
// display models of the menu and the garage.
#pragma once

#include <string>

#include "platform/SceneObject.h"

namespace content {

struct BusLook {
    eng::Color trim{0.92f, 0.92f, 0.90f, 1};  // roof and skirt band
    float length = 11.0f;
    bool sixWheels = false;
    bool doubleDecker = false;
};

// The look of a catalogue bus by its template name (the name without "_Online"/"_Show").
BusLook lookFor(const std::string& templateName);

// Builds a drivable bus under `root`: layer 13, a box collider, a VehicleController, the
// doors ("DoorFront", "DoorRear") with an Animator whose states are "DoorOpen", "DoorClose",
// "Side" and "Side Close", the boarding volume "BoardingVolume" on layer 7 (disabled), and the
// door points "TargetDoor" (outside) and "TargetDoor2" (inside). Material slot 0 of the body
// renderer "Body" is the paint.
void buildDrivableBus(eng::SceneObject& root, const BusLook& look);
// Only the body, for display stands.
void buildDisplayBus(eng::SceneObject& root, const BusLook& look);

}  // namespace content
