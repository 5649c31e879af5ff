// BusModels.h - the buses of the catalogue as objects built from generated meshes: drivable
// buses (body, turning wheels, doors with their animations, lamps, boarding volume, vehicle
// physics) and the display models of the menu and the garage, plus the same model as plain
// pieces for drawing catalogue icons without a scene.
//
// Every bus is one body renderer "Body" with five material slots:
//   0 paint   the shell the paint-colour table colours ("_Color", "_ReflectColor")
//   1 glass   windscreen, side and rear windows
//   2 trim    skirt, stripe, bumpers, pillars, arches, mirrors, roof units (vertex colours)
//   3 head    headlamps and the destination board's light (glow at night)
//   4 tail    tail lamps (glow at night and while braking)
// Wheels are objects of their own ("Wheel0".."Wheel5") that the vehicle controller turns and
// spins; doors are hinged objects "DoorFront" and, on buses with a middle door, "DoorRear".
#pragma once

#include <string>
#include <vector>

#include "platform/Render.h"
#include "platform/SceneObject.h"

namespace content {

// The proportions and details of one bus model. Lengths in metres.
struct BusLook {
    float length = 11.0f;
    float height = 2.8f;          // body height above its floor (both decks for a double-decker)
    int decks = 1;
    bool sixWheels = false;       // a twin rear axle
    bool middleDoor = true;       // a second door between the axles (the "Side" door states)
    float nose = 0;               // a minibus bonnet in front of the windscreen
    float rake = 0;               // degrees the windscreen leans back
    float windowHeight = 1.0f;
    bool roofUnit = false;        // air-conditioning box on the roof
    bool roofRack = false;        // luggage rails on the roof
    bool chamfer = false;         // bevelled roof edges (one brand's style)
    bool tinted = false;          // dark glass
    eng::Color stripe{0.95f, 0.55f, 0.10f, 1};  // the band under the windows
    eng::Color skirt{0.22f, 0.23f, 0.25f, 1};   // the band along the bottom
};

// Material slots of the body renderer.
constexpr int kPaintSlot = 0, kGlassSlot = 1, kTrimSlot = 2, kHeadLampSlot = 3, kTailLampSlot = 4;

// The look of a catalogue bus by its template name (the name without "_Online"/"_Show").
// An unknown name gets a look guessed from words in it ("Decker", "Express", ...).
BusLook lookFor(const std::string& templateName);

// Builds a drivable bus under `root`: layer 13, a box collider, a VehicleController whose
// wheels turn the wheel objects, the doors with an Animator whose states are "DoorOpen",
// "DoorClose", "Side" and "Side Close", the boarding volume "BoardingVolume" on layer 7
// (disabled), and the door points "TargetDoor" (outside) and "TargetDoor2" (inside), both at
// the front door.
void buildDrivableBus(eng::SceneObject& root, const BusLook& look);
// The body and wheels only, standing on the origin, for display stands.
void buildDisplayBus(eng::SceneObject& root, const BusLook& look);

// One piece of a model as plain data: a mesh placed in the model's space and the colour of
// each of its material slots.
struct ModelPiece {
    eng::MeshPtr mesh;
    eng::Vec3 position{};
    eng::Quat rotation{};
    std::vector<eng::Color> slotColors;
};
// The closed bus in colour `paint`, wheels and doors included, for drawing without a scene.
std::vector<ModelPiece> busPieces(const BusLook& look, eng::Color paint);

}  // namespace content
