#include "content/BusModels.h"

#include "content/Props.h"
#include "platform/Animation.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Vehicle.h"

using namespace eng;

namespace content {

namespace {
const Color kGlass{0.18f, 0.24f, 0.30f, 1};
const Color kDark{0.08f, 0.08f, 0.09f, 1};
const Color kLamp{1.0f, 0.95f, 0.75f, 1};
const Color kTail{0.85f, 0.10f, 0.08f, 1};
constexpr float kWidth = 2.5f;
constexpr float kFloor = 0.6f;   // underside of the body above the ground

float bodyHeight(const BusLook& l) { return l.doubleDecker ? 4.0f : 2.8f; }

// Slot 0: the painted shell. Slot 1: glass, lamps, bumpers and trim, never painted.
MeshPtr bodyMesh(const BusLook& l) {
    float h = bodyHeight(l), len = l.length, top = kFloor + h;
    std::vector<Mesh::Part> p;
    p.push_back({Mesh::box({kWidth, h, len}), {0, kFloor + h / 2, 0}, {}, Vec3::one(), Color::white(), 0});
    p.push_back({Mesh::box({kWidth + 0.02f, 0.25f, len + 0.02f}), {0, top - 0.12f, 0}, {}, Vec3::one(), l.trim, 1});
    p.push_back({Mesh::box({kWidth + 0.02f, 0.3f, len + 0.02f}), {0, kFloor + 0.15f, 0}, {}, Vec3::one(), l.trim, 1});
    int decks = l.doubleDecker ? 2 : 1;
    for (int d = 0; d < decks; ++d) {
        float wy = kFloor + 1.55f + d * 1.6f;
        // side windows, leaving room for the doors on the left
        p.push_back({Mesh::box({0.04f, 1.0f, len - 2.6f}), {kWidth / 2 + 0.01f, wy, -0.3f}, {}, Vec3::one(), kGlass, 1});
        p.push_back({Mesh::box({0.04f, 1.0f, len - 5.2f}), {-kWidth / 2 - 0.01f, wy, -0.2f}, {}, Vec3::one(), kGlass, 1});
    }
    // windscreen and rear window
    p.push_back({Mesh::box({kWidth - 0.3f, 1.3f, 0.04f}), {0, kFloor + 1.6f, len / 2 + 0.01f}, {}, Vec3::one(), kGlass, 1});
    p.push_back({Mesh::box({kWidth - 0.5f, 0.9f, 0.04f}), {0, kFloor + 1.8f, -len / 2 - 0.01f}, {}, Vec3::one(), kGlass, 1});
    // lamps and bumpers
    for (float x : {-0.9f, 0.9f}) {
        p.push_back({Mesh::box({0.4f, 0.22f, 0.06f}), {x, kFloor + 0.55f, len / 2 + 0.03f}, {}, Vec3::one(), kLamp, 1});
        p.push_back({Mesh::box({0.3f, 0.3f, 0.06f}), {x, kFloor + 0.6f, -len / 2 - 0.03f}, {}, Vec3::one(), kTail, 1});
    }
    p.push_back({Mesh::box({kWidth, 0.3f, 0.25f}), {0, kFloor + 0.1f, len / 2 + 0.1f}, {}, Vec3::one(), kDark, 1});
    p.push_back({Mesh::box({kWidth, 0.3f, 0.25f}), {0, kFloor + 0.1f, -len / 2 - 0.1f}, {}, Vec3::one(), kDark, 1});
    // destination board
    p.push_back({Mesh::box({1.6f, 0.3f, 0.05f}), {0, top - 0.45f, len / 2 + 0.02f}, {}, Vec3::one(), {0.9f, 0.5f, 0.1f, 1}, 1});
    return Mesh::merge(p, "BusBody");
}

std::vector<MaterialPtr> bodyMaterials() {
    return {material("BusPaint", Color::white()), material("BusTrim", Color::white())};
}

SceneObject* addBody(SceneObject& root, const BusLook& l) {
    auto* body = SceneObject::create("Body", &root);
    auto* r = body->addComponent<MeshRenderer>(bodyMesh(l));
    r->setSharedMaterials(bodyMaterials());
    float wheelbase = l.length * 0.55f;
    static MeshPtr wheel = Mesh::cylinder(0.5f, 0.35f, 14, kDark);
    std::vector<float> axles = {wheelbase / 2, -wheelbase / 2};
    if (l.sixWheels) axles.push_back(-wheelbase / 2 - 1.3f);
    int i = 0;
    for (float z : axles)
        for (float x : {-1.1f, 1.1f})
            meshObject("Wheel" + std::to_string(i++), &root, wheel, material("Tyre", Color::white()), {x, 0.5f, z},
                       Quat::euler(0, 0, 90));
    return body;
}

// A door leaf hung on a hinge at its front edge, on the left side of the bus.
SceneObject* addDoor(SceneObject& root, const std::string& name, float z) {
    auto* hinge = SceneObject::create(name, &root);
    hinge->transform().setLocalPosition({-kWidth / 2 - 0.04f, kFloor, z + 0.6f});
    box("Leaf", hinge, {0, 1.1f, -0.6f}, {0.06f, 2.1f, 1.2f}, material("DoorGlass", {0.30f, 0.38f, 0.45f, 1}));
    return hinge;
}

std::shared_ptr<AnimatorController> doorController() {
    static std::shared_ptr<AnimatorController> ctrl;
    if (ctrl) return ctrl;
    ctrl = std::make_shared<AnimatorController>();
    auto swing = [](const char* path, float from, float to) {
        AnimationClip c;
        c.name = std::string(path) + (to > from ? " open" : " close");
        c.rotationKey(path, 0, {0, from, 0});
        c.rotationKey(path, 0.8f, {0, to, 0});
        return c;
    };
    ctrl->addState("Closed");
    ctrl->addState("DoorOpen", swing("DoorFront", 0, 95));
    ctrl->addState("DoorClose", swing("DoorFront", 95, 0));
    ctrl->addState("Side", swing("DoorRear", 0, 95));
    ctrl->addState("Side Close", swing("DoorRear", 95, 0));
    return ctrl;
}
}  // namespace

BusLook lookFor(const std::string& templateName) {
    BusLook l;
    if (templateName.find("Decker") != std::string::npos) l.doubleDecker = true;
    if (templateName.find("Express") != std::string::npos || templateName.find("Intercity") != std::string::npos) {
        l.length = 12.0f;
        l.sixWheels = true;
    }
    if (templateName.find("Royal") != std::string::npos || templateName.find("Jubilee") != std::string::npos) {
        l.length = 12.5f;
        l.sixWheels = true;
        l.trim = {0.85f, 0.70f, 0.25f, 1};
    }
    return l;
}

void buildDisplayBus(SceneObject& root, const BusLook& look) { addBody(root, look); }

void buildDrivableBus(SceneObject& root, const BusLook& look) {
    root.setLayer(kLocalBusLayer);
    root.setTag("Player");
    addBody(root, look);
    float h = bodyHeight(look);
    root.addComponent<BoxCollider>(Vec3{kWidth, h, look.length}, Vec3{0, kFloor + h / 2, 0});

    float front = look.length / 2 - 1.3f, rear = -look.length / 2 + 3.2f;
    addDoor(root, "DoorFront", front);
    addDoor(root, "DoorRear", rear);
    root.addComponent<Animator>(doorController());

    auto* volume = SceneObject::create("BoardingVolume", &root);
    volume->setLayer(kBoardingLayer);
    volume->transform().setLocalPosition({-kWidth / 2 - 0.8f, 1.0f, front});
    auto* coll = volume->addComponent<BoxCollider>(Vec3{1.6f, 2.0f, 1.8f}, Vec3{}, true);
    coll->setEnabled(false);
    SceneObject::create("TargetDoor", &root)->transform().setLocalPosition({-kWidth / 2 - 1.3f, 0, front});
    SceneObject::create("TargetDoor2", &root)->transform().setLocalPosition({0, 0, front - 1.0f});

    auto* v = root.addComponent<VehicleController>();
    v->wheels = VehicleController::busWheels(look.length * 0.55f, 2.2f, 0.5f, 0.5f, look.sixWheels);
    v->registerAsPlayerOnStart = true;
}

}  // namespace content
