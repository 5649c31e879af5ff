// The race prototype: a square circuit on open ground, two laps, four checkpoint gates, two
// other cars waiting on the grid and the player's bus, the place and lap readouts of both
// standings models. Drive it with the arrow keys: `bus-game --scene "Race Prototype"`.
#include "career/BusTemplates.h"
#include "career/GameManager.h"
#include "content/Props.h"
#include "content/Scenes.h"
#include "content/UiKit.h"
#include "online/CarCube.h"
#include "online/CheckPointManager.h"
#include "online/Checkpoint.h"
#include "online/RaceController.h"
#include "online/RacePrototype.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Vehicle.h"
#include "state/Catalogue.h"

using namespace eng;
namespace kit = content::ui;

namespace content {

namespace {
constexpr float kSide = 160;  // the circuit's square, metres a side

// A car of the race: the standings' CarCube on its root, a tracker of the scene's own
// standings, its trigger volume meeting the gates.
void raceCar(SceneObject& root) {
    // CarCube sits on the root and CheckTrigger on a child. The child gets no collider here;
    // playerCarTemplate looks it up by the name "Tracker" to add one, so the two names must stay
    // the same.
    root.addComponent<CarCube>();
    auto* tracker = SceneObject::create("Tracker", &root);
    tracker->setTag("ChkTrigger");
    tracker->addComponent<CheckTrigger>();
}

Template playerCarTemplate() {
    return Template{"PrototypePlayerCar", [](SceneObject& root) {
        const auto& brands = GameContent::get().busData->brands;
        // Takes the first bus of the catalogue's first brand. With no brand, no bus or no template
        // found, nothing is built here and the car consists of the race parts alone.
        if (const Template* bus = brands.empty() || brands[0].buses.empty() ? nullptr : BusTemplates::find(brands[0].buses[0].offlineBusTemplate))
            bus->build(root);
        raceCar(root);
        // Has to follow raceCar, which creates the tracker. The trigger is a 2 m cube resting on
        // the car's origin.
        if (auto* t = root.transform().find("Tracker")) t->gameObject()->addComponent<BoxCollider>(Vec3{2, 2, 2}, Vec3{0, 1, 0}, true);
    }};
}

Template otherCarTemplate() {
    return Template{"PrototypeOtherCar", [](SceneObject& root) {
        box("Body", &root, {0, 0.8f, 0}, {1.9f, 1.5f, 4.6f}, material("PrototypeCar", {0.85f, 0.25f, 0.2f, 1}));
        auto* body = root.addComponent<Rigidbody>();
        // Kinematic, so that gravity and knocks do not move the waiting car off the grid.
        body->setIsKinematic(true);
        root.addComponent<BoxCollider>(Vec3{1.9f, 1.5f, 4.6f}, Vec3{0, 0.8f, 0});
        raceCar(root);
    }};
}
}  // namespace

// The managers are made before the gates because the gate loop appends to the race controller's
// list, and the HUD comes last because it hands its labels to both standings components.
void buildRacePrototype(Scene&) {
    auto* world = SceneObject::create("World");
    auto* ground = SceneObject::create("Ground", world);
    ground->transform().setPosition({0, -0.5f, 0});
    // The collider is 1 m thick and centred at -0.5, so its top is at y = 0, level with the top of
    // the grass. The track is drawn up to 0.03, enough not to flicker against the grass, and has
    // no collider of its own.
    ground->addComponent<BoxCollider>(Vec3{600, 1, 600});
    box("Grass", world, {0, -0.02f, 0}, {600, 0.04f, 600}, material("PrototypeGrass", {0.36f, 0.55f, 0.3f, 1}));
    auto asphalt = material("PrototypeAsphalt", {0.25f, 0.25f, 0.27f, 1});
    float h = kSide / 2;
    // Each strip is 14 m longer than the side, so neighbouring strips overlap and fill the corner
    // squares.
    box("TrackSouth", world, {0, 0.01f, -h}, {kSide + 14, 0.04f, 14}, asphalt);
    box("TrackNorth", world, {0, 0.01f, h}, {kSide + 14, 0.04f, 14}, asphalt);
    box("TrackWest", world, {-h, 0.01f, 0}, {14, 0.04f, kSide + 14}, asphalt);
    box("TrackEast", world, {h, 0.01f, 0}, {14, 0.04f, kSide + 14}, asphalt);
    auto* sun = SceneObject::create("Sun");
    sun->transform().setEulerAngles({50, -30, 0});
    sun->addComponent<Light>()->intensity = 1.1f;
    RenderSettings::setSkybox(Material::sky({0.32f, 0.55f, 0.88f, 1}, {0.78f, 0.86f, 0.95f, 1}, {0.4f, 0.45f, 0.4f, 1}, "DaySky"));

    // the race's parts and the run manager that reaches them
    auto* managerObject = SceneObject::create("GameManager");
    auto* manager = managerObject->addComponent<GameManager>();
    auto* rc = managerObject->addComponent<RaceController>();
    // The lap label further down starts as "0/2"; change both together.
    rc->numberOfLaps = 2;
    manager->raceController = rc;
    auto* registry = managerObject->addComponent<ControllerVEMO>();
    registry->rc = rc;
    registry->countDownManager = managerObject->addComponent<CountDownManager>();
    managerObject->addComponent<TestVemo>();
    auto* standings = managerObject->addComponent<CheckPointManager>();
    standings->isGameRunning = true;

    // four gates, counter-clockwise from the start line on the south side (driving order)
    const Vec3 gates[] = {{0, 0, -h}, {h, 0, 0}, {0, 0, h}, {-h, 0, 0}};
    // Each yaw turns the gate's +Z into the driving direction: 90 is +X on the south side, 0 is +Z
    // on the east, -90 is -X on the north and 180 is -Z on the west. The 20 m width of the trigger
    // then lies across the 14 m track.
    const float yaw[] = {90, 0, -90, 180};
    for (int i = 0; i < 4; ++i) {
        auto* g = SceneObject::create(i == 0 ? "StartLine" : "Checkpoint" + std::to_string(i), world);
        g->setTag("chk");
        // Lifted by half the trigger's height of 6 m, so that it reaches from the ground up.
        g->transform().setPosition(gates[i] + Vec3{0, 3, 0});
        g->transform().setEulerAngles({0, yaw[i], 0});
        g->addComponent<BoxCollider>(Vec3{20, 6, 3}, Vec3{}, true);
        g->addComponent<Checkpoint>();
        // Each gate carries a component for both standings models. The list is filled in driving
        // order, with the start line at index 0.
        rc->checkpoints.push_back(Ref<CheckpointVEMO>(g->addComponent<CheckpointVEMO>()));
        // The start line and the other gates need separate material names, since material() keeps
        // the first colour given for a name.
        box("Banner", g, {0, 2.6f, 0}, {16, 0.8f, 0.3f}, material(i == 0 ? "PrototypeStart" : "PrototypeGate",
                                                                    i == 0 ? Color{0.95f, 0.95f, 0.95f, 1} : Color{0.95f, 0.6f, 0.1f, 1}));
    }
    auto* finish = SceneObject::create("FinishLine", world);
    finish->setTag("Finish");
    finish->transform().setPosition({-20, 3, -h});
    finish->transform().setEulerAngles({0, 90, 0});
    finish->addComponent<BoxCollider>(Vec3{20, 6, 3}, Vec3{}, true);
    // Starts switched off. The grid is at x = -30 and the start line at x = 0, so cars pass this
    // spot at x = -20 on their way to the start, before they have driven a lap.
    finish->setActive(false);
    rc->raceFinishTrigger = finish;

    auto* spawner = managerObject->addComponent<PlayerSpawner>();
    registry->spawner = spawner;
    spawner->playerCar = playerCarTemplate();
    spawner->otherCar = otherCarTemplate();
    auto* carAt = SceneObject::create("CarSpawnPos", world);
    // The two grid places are 10 m behind the finish line, 3 m to either side of the track's
    // middle and turned to +X, the direction of the start line.
    carAt->transform().setPosition({-30, 0.3f, -h - 3});
    carAt->transform().setEulerAngles({0, 90, 0});
    auto* otherAt = SceneObject::create("OtherCarSpawnPos", world);
    otherAt->transform().setPosition({-30, 0, -h + 3});
    otherAt->transform().setEulerAngles({0, 90, 0});
    spawner->carSpawnPos = carAt;
    spawner->otherCarSpwnPos = otherAt;

    auto* rig = SceneObject::create("CameraRig");
    rig->addComponent<VehicleCamera>();
    auto* cam = SceneObject::create("MainCamera", rig);
    cam->setTag("MainCamera");
    cam->addComponent<Camera>()->farClipPlane = 1500;

    auto* canvas = kit::canvas("PrototypeHUD", 10);
    auto* panel = kit::image(canvas, "RaceBox", kit::kTopLeft, {20, -20}, {330, 84}, kit::colors::bar)->gameObject();
    kit::label(panel, "PlaceCaption", "PLACE", 14, kit::kTopLeft, {12, -6}, {100, 20}, TextAnchor::MiddleLeft, kit::colors::dim);
    // PLACE and LAP belong to the race controller, while SCORE PLACE below belongs to
    // CheckPointManager, so the two models can be compared side by side while driving.
    rc->positionText = kit::label(panel, "PositionText", "--", 40, kit::kTopLeft, {12, -26}, {100, 50}, TextAnchor::MiddleLeft,
                                  kit::colors::accent, true);
    kit::label(panel, "LapCaption", "LAP", 14, kit::kTopLeft, {124, -6}, {100, 20}, TextAnchor::MiddleLeft, kit::colors::dim);
    rc->lapsCountText = kit::label(panel, "LapsCountText", "0/2", 32, kit::kTopLeft, {124, -30}, {90, 44}, TextAnchor::MiddleLeft,
                                   kit::colors::text, true);
    kit::label(panel, "ScoreCaption", "SCORE PLACE", 14, kit::kTopLeft, {220, -6}, {110, 20}, TextAnchor::MiddleLeft, kit::colors::dim);
    standings->positionDisplay = kit::label(panel, "PositionDisplay", "-", 32, kit::kTopLeft, {220, -30}, {100, 44},
                                            TextAnchor::MiddleLeft, kit::colors::text, true);
}

}  // namespace content
