// The escape run: the player's bus at the start of a road to an airfield, police behind it, a
// call point on the road that brings a cargo plane in to land, open its ramp, wait, and take
// off again; inside its hold when the door closes is "You Escaped", anywhere else "Busted".
// The plane's flight and its door, camera and result moments are one animation on the plane.
#include "ads/AdsSetup.h"
#include "content/Props.h"
#include "content/Scenes.h"
#include "content/UiKit.h"
#include "platform/Animation.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Vehicle.h"
#include "services/C130.h"
#include "services/CallPlane.h"
#include "services/RunnerMode.h"
#include "ui/PauseMenu.h"

using namespace eng;
namespace kit = content::ui;

namespace content {

namespace {
constexpr Vec3 kParked{-2.5f, 0, 400};  // where the plane waits, in line with the lane, its ramp toward the road
constexpr float kRunwayX = 70;           // the runway beside the road
constexpr float kRampPivotZ = -11;  // the hold's rear edge, plane-local
constexpr float kFloor = 1.6f;      // the hold's floor above the ground

// The plane's door: a ramp hinged at the hold's rear edge, up (closed) or down to the ground.
std::shared_ptr<AnimatorController> rampController() {
    auto ctrl = std::make_shared<AnimatorController>();
    AnimationClip closed{"Closed", 0.1f};
    closed.rotationKey("", 0, {80, 0, 0});
    AnimationClip open{"Open", 0.1f};
    open.rotationKey("", 0, {-15.5f, 0, 0});
    ctrl->addState("Closed", closed).addState("Open", open);
    ctrl->addBool("Door").addTransition("Door", true, "Open", 2.5f).addTransition("Door", false, "Closed", 2.5f);
    return ctrl;
}

// Approach and landing on the runway beside the road (0-17 s), taxi across to the end of the
// road and turn its ramp toward it (17-30 s), ramp down (30.5 s), the wait, ramp up (56 s),
// take-off along the road's line, the end camera (66 s) and the result (72 s).
std::shared_ptr<AnimatorController> flightController() {
    auto ctrl = std::make_shared<AnimatorController>();
    AnimationClip f{"Flight", 90.0f};
    auto at = [&](float t, Vec3 p, Vec3 angles) {
        f.positionKey("", t, p);
        f.rotationKey("", t, angles);
    };
    const float x = kRunwayX, z = kParked.z;
    at(0, {x, 110, -800}, {6, 0, 0});
    at(8, {x, 30, 0}, {5, 0, 0});
    at(11, {x, 0, 200}, {0, 0, 0});
    at(14, {x, 0, 330}, {0, 0, 0});
    at(17, {x, 0, z}, {0, 0, 0});
    at(20, {x - 8, 0, z}, {0, -90, 0});
    at(27, {kParked.x + 8, 0, z}, {0, -90, 0});
    at(30, kParked, {0, 0, 0});
    at(58, kParked, {0, 0, 0});
    at(64, kParked + Vec3{0, 0, 160}, {0, 0, 0});
    at(68, kParked + Vec3{0, 6, 380}, {-8, 0, 0});
    at(76, kParked + Vec3{0, 90, 900}, {-10, 0, 0});
    at(84, kParked + Vec3{0, 180, 1400}, {-10, 0, 0});
    f.event(30.5f, "DoorOpen").event(56.0f, "DoorClose").event(66.0f, "EndCamera").event(72.0f, "GameEnd");
    ctrl->addState("Flight", f);
    return ctrl;
}

SceneObject* cargoPlane() {
    int jet = Physics::nameToLayer("Jet");
    auto* plane = SceneObject::create("C130");
    plane->transform().setPosition({kRunwayX, 110, -800});
    auto grey = material("PlaneGrey", {0.48f, 0.52f, 0.50f, 1});
    auto dark = material("PlaneDark", {0.22f, 0.24f, 0.24f, 1});
    auto* body = plane->addComponent<Rigidbody>();
    body->setIsKinematic(true);
    // the hull in panels, open at the rear where the ramp closes it
    auto solid = [&](const char* n, Vec3 at, Vec3 size, const MaterialPtr& m) { box(n, plane, at, size, m, true); };
    solid("Floor", {0, kFloor - 0.15f, -3}, {5.0f, 0.3f, 17}, grey);
    solid("WallL", {-2.8f, 4.0f, -1}, {0.4f, 5.2f, 21}, grey);
    solid("WallR", {2.8f, 4.0f, -1}, {0.4f, 5.2f, 21}, grey);
    solid("Roof", {0, 6.8f, -1}, {6.0f, 0.4f, 21}, grey);
    solid("Nose", {0, 4.0f, 10.5f}, {6.0f, 5.6f, 2.0f}, grey);
    box("Cockpit", plane, {0, 4.6f, 12.3f}, {4.6f, 3.2f, 1.8f}, material("PlaneGlass", {0.25f, 0.35f, 0.45f, 1}));
    box("Wing", plane, {0, 6.9f, 1}, {44, 0.5f, 5}, grey);
    for (float x : {-14.0f, -7.0f, 7.0f, 14.0f}) box("Engine", plane, {x, 6.2f, 3}, {1.3f, 1.3f, 4}, dark);
    box("TailBoom", plane, {0, 6.0f, -15}, {3.0f, 1.6f, 8}, grey);
    box("Fin", plane, {0, 9.5f, -17.5f}, {0.4f, 6, 4}, grey);
    box("Stabiliser", plane, {0, 7.0f, -18}, {14, 0.3f, 3}, grey);
    for (float x : {-2.6f, 2.6f}) box("Gear", plane, {x, 0.6f, 0}, {0.8f, 1.2f, 3}, dark);
    // the ramp: its own kinematic body, so its collider follows the door's animation
    auto* hinge = SceneObject::create("Ramp", plane);
    hinge->transform().setLocalPosition({0, kFloor, kRampPivotZ});
    hinge->transform().setLocalEulerAngles({80, 0, 0});
    hinge->addComponent<Rigidbody>()->setIsKinematic(true);
    box("RampDeck", hinge, {0, -0.12f, -3.25f}, {4.6f, 0.24f, 6.5f}, dark, true);
    auto* rampAnim = hinge->addComponent<Animator>(rampController());
    plane->setLayerRecursively(jet);
    // the hold: a box trigger on the plane itself
    plane->addComponent<BoxCollider>(Vec3{4.6f, 3.8f, 16}, Vec3{0, kFloor + 2.0f, -3}, true);
    auto* c130 = plane->addComponent<C130>();
    c130->animator = rampAnim;
    plane->addComponent<Animator>(flightController());
    plane->setActive(false);
    return plane;
}

void airfield(SceneObject* world) {
    auto* ground = SceneObject::create("Ground", world);
    ground->transform().setPosition({0, -0.5f, 600});
    ground->addComponent<BoxCollider>(Vec3{1200, 1, 2400});
    meshObject("Grass", world, Mesh::plane({1200, 2400}, 1), material("DryGrass", {0.52f, 0.55f, 0.30f, 1}), {0, 0, 600});
    auto asphalt = material("Asphalt", {0.22f, 0.22f, 0.24f, 1});
    auto marks = material("LaneMark", {0.95f, 0.95f, 0.90f, 1});
    box("Road", world, {0, 0.02f, 150}, {10, 0.04f, 330}, asphalt);
    box("Apron", world, {0, 0.02f, 440}, {60, 0.04f, 120}, material("Concrete", {0.66f, 0.66f, 0.64f, 1}));
    box("Taxiway", world, {0, 0.02f, 1000}, {24, 0.04f, 1000}, material("Runway", {0.30f, 0.30f, 0.32f, 1}));
    box("Runway", world, {kRunwayX, 0.02f, 600}, {46, 0.04f, 1800}, material("Runway", {0.30f, 0.30f, 0.32f, 1}));
    for (float z = -200; z < 1480; z += 30) box("RunwayMark", world, {kRunwayX, 0.045f, z}, {0.8f, 0.01f, 12}, marks);
    for (float z = 20; z < 300; z += 12) box("LaneMark", world, {0, 0.045f, z}, {0.18f, 0.01f, 4}, marks);
    // hangars beside the apron, and the police the bus is running from
    for (float z = 360; z < 1500; z += 120) building(world, {-60, 0, z}, 0, {30, 12, 40}, {0.70f, 0.72f, 0.75f, 1});
    for (float x : {-2.5f, 2.5f}) {
        auto* car = box("PoliceCar", world, {x, 0.8f, -22}, {1.9f, 1.5f, 4.6f}, material("Police", {0.95f, 0.95f, 0.97f, 1}), true);
        box("LightRed", car, {-0.4f, 0.85f, 0}, {0.5f, 0.2f, 0.3f}, material("LightRed", {0.95f, 0.1f, 0.1f, 1}));
        box("LightBlue", car, {0.4f, 0.85f, 0}, {0.5f, 0.2f, 0.3f}, material("LightBlue", {0.1f, 0.3f, 0.95f, 1}));
    }
}

void resultPanel(SceneObject* canvas, SceneObject*& panel, const std::string& name, const std::string& title, Color color,
                 PauseMenu* menu, bool won) {
    panel = kit::modal(canvas, name, {0, 0, 0, 0.55f});
    auto* card = kit::image(panel, "Card", kit::kCenter, {0, 0}, {560, 320}, kit::colors::panel)->gameObject();
    kit::label(card, "Title", title, 48, kit::kTop, {0, -50}, {520, 64}, TextAnchor::MiddleCenter, color, true);
    Ref<PauseMenu> m = menu;
    if (won) {
        kit::label(card, "Reward", "5000 coins", 28, kit::kCenter, {0, 20}, {520, 40});
        kit::button(card, "Claim", "CLAIM", kit::kBottom, {-120, 50}, {200, 64}, [m] { if (m) m->Btn_MainMenuWin(); },
                    kit::colors::good);
        kit::button(card, "Double", "2X (AD)", kit::kBottom, {120, 50}, {200, 64}, [m] { if (m) m->Get2XRewards(); });
    } else {
        kit::label(card, "Line", "The police caught up with you.", 24, kit::kCenter, {0, 20}, {520, 40});
        kit::button(card, "Retry", "TRY AGAIN", kit::kBottom, {-120, 50}, {200, 64},
                    [] { SceneManager::loadSceneAsync("EscapeRun", LoadSceneMode::Single); }, kit::colors::good);
        kit::button(card, "Menu", "MAIN MENU", kit::kBottom, {120, 50}, {200, 64}, [m] { if (m) m->Btn_MainMenuLose(); },
                    kit::colors::bad);
    }
    panel->setActive(false);
}
}  // namespace

void buildEscapeRun(Scene&) {
    placeAdManager();
    auto* world = SceneObject::create("World");
    airfield(world);
    auto* sun = SceneObject::create("Sun");
    sun->transform().setEulerAngles({45, -35, 0});
    sun->addComponent<Light>()->intensity = 1.1f;
    RenderSettings::setSkybox(Material::sky({0.40f, 0.58f, 0.85f, 1}, {0.85f, 0.82f, 0.75f, 1}, {0.45f, 0.42f, 0.35f, 1}, "DuskSky"));

    auto* spawn = SceneObject::create("Spawn");
    spawn->transform().setPosition({-2.5f, 0.3f, 0});

    auto* endCam = SceneObject::create("EndCamera");
    endCam->transform().setPosition({40, 12, 520});
    endCam->transform().lookAt({0, 40, 1000});
    auto* endCamera = endCam->addComponent<Camera>();
    endCamera->farClipPlane = 3000;
    endCam->setActive(false);

    auto* cam = SceneObject::create("MainCamera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>()->farClipPlane = 3000;
    cam->addComponent<VehicleCamera>();
    auto* runner = cam->addComponent<RunnerMode>();
    runner->spawnTransform = spawn;
    runner->EndCamera = endCamera;

    SceneObject* plane = cargoPlane();
    auto* callPoint = SceneObject::create("CallPoint");
    callPoint->transform().setPosition({0, 2, 70});
    callPoint->addComponent<BoxCollider>(Vec3{12, 4, 4}, Vec3{}, true);
    callPoint->addComponent<CallPlane>()->c130 = plane;

    auto* canvas = kit::canvas("EscapeHud", 10);
    auto* menu = canvas->addComponent<PauseMenu>();
    kit::label(canvas, "Goal", "Race to the airfield: a cargo plane is coming. Drive into its hold before the door closes!", 20,
               kit::kTop, {0, -24}, {1100, 30}, TextAnchor::MiddleCenter, kit::colors::text, true);
    kit::drivingStick(canvas, canvas);
    Ref<PauseMenu> m = menu;
    kit::button(canvas, "PauseButton", "II", kit::kTopRight, {-20, -14}, {60, 48}, [m] { if (m) m->Btn_PauseGame(); });
    auto* c130 = plane->getComponent<C130>();
    SceneObject *won = nullptr, *lost = nullptr;
    resultPanel(canvas, won, "MissionSuccess", "You Escaped", kit::colors::good, menu, true);
    resultPanel(canvas, lost, "MissionFail", "Busted", kit::colors::bad, menu, false);
    c130->missionSuccessPanel = won;
    c130->missionFailPanel = lost;
    // the pause card: the mission waits, or the player gives it up for the main menu
    auto* paused = kit::modal(canvas, "PausePanel", {0, 0, 0, 0.55f});
    auto* card = kit::image(paused, "Card", kit::kCenter, {0, 0}, {440, 260}, kit::colors::panelSolid)->gameObject();
    kit::label(card, "Title", "PAUSED", 40, kit::kTop, {0, -24}, {400, 52}, TextAnchor::MiddleCenter, kit::colors::text, true);
    kit::button(card, "ResumeButton", "RESUME", kit::kTop, {0, -96}, {260, 60}, [m] { if (m) m->Btn_ResumeGame(); },
                kit::colors::good);
    kit::button(card, "MenuButton", "MAIN MENU", kit::kTop, {0, -170}, {260, 60}, [m] { if (m) m->Btn_MainMenuLose(); },
                kit::colors::bad);
    paused->setActive(false);
    menu->pausePanel = paused;
    menu->resultPanels = {Ref<SceneObject>(won), Ref<SceneObject>(lost)};
}

}  // namespace content
