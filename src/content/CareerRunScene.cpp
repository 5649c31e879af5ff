// The career run: the road between the terminals with its stops, the player's bus at the
// chosen terminal, the run manager, the HUD with the reward screen, and the pause panels.
#include <cmath>
#include <tuple>

#include "ads/AdsSetup.h"
#include "career/BusTemplates.h"
#include "career/DayNightController.h"
#include "career/GameManager.h"
#include "career/Passenger.h"
#include "career/Route.h"
#include "career/TargetTrigger.h"
#include "career/UiController.h"
#include "content/DrivingControlsHud.h"
#include "content/Props.h"
#include "content/RouteWorld.h"
#include "content/Scenes.h"
#include "content/SettingsPanel.h"
#include "content/UiKit.h"
#include "platform/Animation.h"
#include "platform/Log.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Vehicle.h"
#include "state/Catalogue.h"
#include "state/CurrencyController.h"
#include "state/Global.h"
#include "ui/CoinLabel.h"
#include "ui/Game_UIController.h"
#include "ui/UIAnimator.h"
#include "ui/UISettings.h"

using namespace eng;
namespace kit = content::ui;

namespace content {

namespace {

constexpr int kAlightingLayer = 15;  // figures getting off: never meet the boarding volume

std::shared_ptr<AnimatorController> figureController() {
    static std::shared_ptr<AnimatorController> ctrl;
    if (ctrl) return ctrl;
    ctrl = std::make_shared<AnimatorController>();
    AnimationClip idle;
    idle.name = "Idle";
    idle.loop = true;
    idle.positionKey("Body", 0, {0, 0, 0}).positionKey("Body", 1.5f, {0, 0.02f, 0}).positionKey("Body", 3.0f, {0, 0, 0});
    AnimationClip walk;
    walk.name = "Walk";
    walk.loop = true;
    walk.positionKey("Body", 0, {0, 0, 0}).positionKey("Body", 0.25f, {0, 0.06f, 0}).positionKey("Body", 0.5f, {0, 0, 0});
    walk.rotationKey("Body", 0, {0, -4, 0}).rotationKey("Body", 0.25f, {0, 4, 0}).rotationKey("Body", 0.5f, {0, -4, 0});
    AnimationClip getIn;
    getIn.name = "GetIn";
    getIn.positionKey("Body", 0, {0, 0, 0}).positionKey("Body", 0.6f, {0, 0.35f, 0});
    ctrl->addState("Idle", idle);
    ctrl->addState("Walk", walk);
    ctrl->addState("GetIn", getIn);
    return ctrl;
}

Passenger* figure(SceneObject* parent, const std::string& name, Vec3 worldPos, float yawDeg, Color shirt) {
    auto* f = SceneObject::create(name, parent);
    f->transform().setPosition(worldPos);
    f->transform().setEulerAngles({0, yawDeg, 0});
    meshObject("Body", f, figureMesh(shirt), material("Figure", Color::white()));
    auto* body = f->addComponent<Rigidbody>();
    body->setIsKinematic(true);
    f->addComponent<CapsuleCollider>(0.3f, 1.7f, CapsuleCollider::Axis::Y, Vec3{0, 0.85f, 0}, true);
    auto* agent = f->addComponent<NavAgent>();
    agent->speed = 1.6f;
    agent->stoppingDistance = 0.2f;
    auto* anim = f->addComponent<Animator>(figureController());
    auto* p = f->addComponent<Passenger>();
    p->agent = agent;
    p->animator = anim;
    return p;
}

const Color kShirts[] = {{0.85f, 0.2f, 0.2f, 1}, {0.2f, 0.5f, 0.85f, 1}, {0.95f, 0.8f, 0.2f, 1}, {0.3f, 0.7f, 0.35f, 1},
                         {0.7f, 0.35f, 0.75f, 1}, {0.95f, 0.55f, 0.2f, 1}};

TargetTrigger* placeStop(const StopSite& site, int index) {
    auto* stop = SceneObject::create(site.name);
    stop->transform().setPosition(site.centre);
    stop->transform().setRotation(site.rotation);
    auto* volume = SceneObject::create("Volume", stop);
    volume->transform().setLocalPosition({0, 3, 0});
    volume->addComponent<BoxCollider>(Vec3{16, 6, 24}, Vec3{}, true);
    auto* t = volume->addComponent<TargetTrigger>();
    t->triggerType = TargetTrigger::TriggerType::BusCounter;
    t->terminal = site.terminalFlag;
    t->PCount = 3;

    Vec3 along = site.rotation * Vec3::forward();
    float faceRoad = std::atan2(-site.curbSide.x, -site.curbSide.z) * kRad2Deg;
    for (int i = 0; i < 4; ++i) {
        Vec3 at = site.centre + site.curbSide * (7.0f + 0.4f * (i % 2)) + along * (-3.0f + 1.6f * i);
        t->passengers.push_back(figure(stop, "Waiting" + std::to_string(i), at, faceRoad, kShirts[(i + index) % 6]));
    }
    for (int i = 0; i < 2; ++i) {
        auto* p = figure(stop, "GettingOff" + std::to_string(i), site.centre + site.curbSide * 8.0f, faceRoad,
                         kShirts[(i + index + 3) % 6]);
        // They step out right beside the door: their own layer keeps the boarding volume from
        // taking them straight back in.
        p->gameObject()->setLayerRecursively(kAlightingLayer);
        p->gameObject()->setActive(false);
        t->Outpassengers.push_back(p);
    }
    for (int i = 0; i < 3; ++i) {
        auto* post = SceneObject::create("OutPost" + std::to_string(i), stop);
        post->transform().setPosition(site.centre + site.curbSide * (11.0f + i) + along * (-8.0f + 8.0f * i));
        t->outPost.push_back(post);
    }
    return t;
}

void placeTerminal(const TerminalSite& site) {
    auto* term = SceneObject::create(site.name + " Terminal");
    term->transform().setPosition(site.volumeCentre);
    term->transform().setRotation(site.rotation);
    auto* volume = SceneObject::create("Volume", term);
    volume->transform().setLocalPosition({0, 3, 0});
    volume->addComponent<BoxCollider>(Vec3{14, 6, 14}, Vec3{}, true);
    auto* t = volume->addComponent<TargetTrigger>();
    t->triggerType = TargetTrigger::TriggerType::BusTerminal;
    t->terminal = true;
}

// The player's bus: the selected bus's single-player template, or the rented one, placed at the
// chosen terminal's departure bay.
void placePlayerBus(const RouteLayout& layout) {
    const auto& brands = GameContent::get().busData->brands;
    int brand = Global::playerData ? Global::playerData->selectedBrand : 0;
    int bus = Global::playerData ? Global::playerData->selectedBus : 0;
    if (Global::hasRented) {
        brand = Global::rentedBrandIndex;
        bus = Global::rentedCarIndex;
        Global::hasRented = false;
    }
    if (brand < 0 || brand >= int(brands.size()) || bus < 0 || bus >= int(brands[size_t(brand)].buses.size())) {
        Log::warning("run: the selected bus is not in the catalogue; driving the starter bus");
        brand = 0;
        bus = 0;
    }
    const std::string& name = brands[size_t(brand)].buses[size_t(bus)].offlineBusTemplate;
    const Template* tpl = BusTemplates::find(name);
    if (!tpl) {
        Log::error("run: no bus template named '" + name + "'");
        return;
    }
    const TerminalSite& start = layout.terminals[Global::selectedTerminal == 0 ? 0 : 1];
    instantiate(*tpl, start.spawn, start.spawnRotation);
}

struct Hud {
    UiController* ui = nullptr;
    SceneObject* universalPanel = nullptr;
    SceneObject* loadingCanvas = nullptr;
};

Hud buildHud(GameManager* manager) {
    Hud h;
    auto* canvas = kit::canvas("HUD", 10);
    auto* ui = canvas->addComponent<UiController>();
    h.ui = ui;

    // top bar: passengers, coins
    kit::image(canvas, "TopBar", kit::kTop, {0, 0}, {1280, 64}, {0, 0, 0, 0.45f});
    kit::label(canvas, "PassengerCaption", "PASSENGERS", 18, kit::kTopLeft, {20, -8}, {200, 24}, TextAnchor::MiddleLeft,
               kit::colors::dim);
    ui->passengerCount = kit::label(canvas, "PassengerCount", "00", 30, kit::kTopLeft, {20, -30}, {200, 32},
                                    TextAnchor::MiddleLeft, kit::colors::text, true);
    auto* coins = kit::label(canvas, "CoinText", CurrencyController::CacualateToShort(float(Global::totalCoin)), 28, kit::kTopRight, {-110, -18}, {200, 32}, TextAnchor::MiddleRight,
                             kit::colors::accent, true);
    coins->gameObject()->addComponent<CoinLabel>()->label = coins;
    kit::label(canvas, "GuideText", "Drive to the stop, halt, open the doors", 18, kit::kTop, {0, -20}, {600, 24},
               TextAnchor::MiddleCenter, kit::colors::dim);

    // door toggle and the bus-stop sign
    ui->DoorButton = kit::toggle(canvas, "DoorButton", "DOORS", kit::kBottomRight, {-40, 150}, {150, 64}, kit::colors::good);
    auto* sign = kit::image(canvas, "BusStopSign", kit::kRight, {-40, 80}, {170, 90}, kit::colors::accent)->gameObject();
    kit::label(sign, "Caption", "BUS STOP", 26, kit::kCenter, {0, 10}, {170, 40}, TextAnchor::MiddleCenter, {0.1f, 0.1f, 0.1f, 1},
               true);
    kit::label(sign, "Hint", "stop and open the doors", 14, kit::kCenter, {0, -22}, {170, 24}, TextAnchor::MiddleCenter,
               {0.1f, 0.1f, 0.1f, 1});
    sign->setActive(false);
    ui->busStopSign = sign;
    kit::button(canvas, "TrafficResetButton", "RESET", kit::kBottomRight, {-40, 230}, {150, 50}, [ui] { ui->TrafficReset(); },
                {0.35f, 0.35f, 0.4f, 1}, 20);

    // the on-screen driving controls of the chosen scheme, in a group whose opacity can be set
    CanvasGroup* controlsGroup = buildDrivingControls(canvas);

    // pause
    auto* universal = kit::modal(canvas, "UniversalPanel");
    universal->setActive(false);
    auto* pause = kit::image(universal, "PausePanel", kit::kCenter, {0, 0}, {420, 340}, kit::colors::panel)->gameObject();
    kit::label(pause, "Title", "PAUSED", 40, kit::kTop, {0, -30}, {400, 50}, TextAnchor::MiddleCenter, kit::colors::text, true);
    kit::button(pause, "ResumeButton", "RESUME", kit::kCenter, {0, 10}, {260, 60}, [manager, universal] {
        universal->setActive(false);
        manager->ResumeGame();
    }, kit::colors::good);
    SceneObject* settings = buildSettingsPanel();
    kit::button(pause, "SettingsButton", "SETTINGS", kit::kTopRight, {-12, -12}, {120, 40}, [settings] { settings->setActive(true); },
                {0.35f, 0.35f, 0.4f, 1}, 16);
    kit::button(pause, "MenuButton", "MAIN MENU", kit::kCenter, {0, -70}, {260, 60}, [manager] { manager->BackToMainMenu(); },
                kit::colors::bad);
    // how opaque the driving stick is: hidden, half, full
    auto* opacity = canvas->addComponent<UISettings>();
    opacity->controllCanvasGroup = controlsGroup;
    opacity->normalColor = {0.3f, 0.3f, 0.35f, 1};
    opacity->selectColor = kit::colors::accent;
    kit::label(pause, "ControlsCaption", "CONTROLS", 16, kit::kBottom, {0, 58}, {300, 20}, TextAnchor::MiddleCenter, kit::colors::dim);
    float x = -120;
    for (auto [name, caption, value] : {std::tuple{"Opacity0", "OFF", 0.0f}, std::tuple{"Opacity50", "50%", 0.5f},
                                        std::tuple{"Opacity100", "100%", 1.0f}}) {
        opacity->buttons.push_back(kit::button(pause, name, caption, kit::kBottom, {x, 14}, {110, 40},
                                               [opacity, value = value] { opacity->SetCanvasGroupAlpha(value); },
                                               opacity->normalColor, 18));
        x += 120;
    }
    ui->universalPanel = universal;
    ui->pausePanel = pause;
    h.universalPanel = universal;
    kit::button(canvas, "PauseButton", "II", kit::kTopRight, {-20, -12}, {60, 40}, [manager] { manager->PauseGame(); },
                {0.3f, 0.3f, 0.35f, 1});

    // reward screen
    auto* reward = kit::modal(canvas, "RewardUI", {0, 0, 0, 0.6f});
    auto* card = kit::image(reward, "Card", kit::kCenter, {0, 0}, {520, 360}, kit::colors::panel)->gameObject();
    auto* anim = reward->addComponent<UIAnimator>();  // grows in, and shrinks away after the claim
    anim->tweanType = TweanType::ZoomIn;
    anim->tweanTime = 0.25f;
    kit::label(card, "Title", "TRIP REWARD", 36, kit::kTop, {0, -30}, {500, 48}, TextAnchor::MiddleCenter, kit::colors::accent,
               true);
    ui->rewardCoin = kit::label(card, "RewardCoin", "0", 64, kit::kCenter, {0, 50}, {500, 80}, TextAnchor::MiddleCenter,
                                kit::colors::text, true);
    kit::label(card, "BalanceCaption", "BALANCE", 18, kit::kCenter, {-76, -10}, {140, 24}, TextAnchor::MiddleRight,
               kit::colors::dim);
    ui->playerCoin = kit::label(card, "PlayerCoin", "00", 22, kit::kCenter, {76, -10}, {140, 24}, TextAnchor::MiddleLeft,
                                kit::colors::accent, true);
    kit::button(card, "ClaimButton", "CLAIM", kit::kBottom, {-120, 40}, {200, 64}, [ui] { ui->ClaimReward(); }, kit::colors::good);
    kit::button(card, "Claim2XButton", "2X  (watch ad)", kit::kBottom, {120, 40}, {200, 64}, [ui] { ui->ClaimReward2X(); },
                kit::colors::button, 20);
    reward->setActive(false);
    ui->rewardUI = reward;
    ui->adTriggerLimit = {2, 4};

    // the run's loading overlay (traffic reset)
    auto* loading = kit::canvas("LoadingCanvas", 50);
    kit::modal(loading, "Backdrop", {0.05f, 0.06f, 0.08f, 1});
    kit::label(loading, "Text", "Loading...", 36, kit::kCenter, {0, 0}, {600, 60});
    loading->setActive(false);
    h.loadingCanvas = loading;

    auto* holder = canvas->addComponent<Game_UIController>();
    holder->universalPanel = universal;
    holder->rewardCoinText = coins;
    return h;
}

void lighting(GameManager* manager) {
    auto* env = SceneObject::create("Environment");
    auto* day = SceneObject::create("DayLight", env);
    day->transform().setEulerAngles({50, -30, 0});
    auto* sun = day->addComponent<Light>();
    sun->color = {1.0f, 0.96f, 0.88f, 1};
    sun->intensity = 1.1f;
    auto* night = SceneObject::create("NightLight", env);
    night->transform().setEulerAngles({60, 40, 0});
    auto* moon = night->addComponent<Light>();
    moon->color = {0.55f, 0.62f, 0.85f, 1};
    moon->intensity = 0.35f;
    night->setActive(false);
    auto* dn = env->addComponent<DayNightController>();
    dn->dayLight = day;
    dn->nightLight = night;
    dn->daySkybox = Material::sky({0.32f, 0.55f, 0.88f, 1}, {0.78f, 0.86f, 0.95f, 1}, {0.4f, 0.45f, 0.4f, 1}, "DaySky");
    dn->nightSkybox = Material::sky({0.02f, 0.03f, 0.08f, 1}, {0.10f, 0.12f, 0.20f, 1}, {0.05f, 0.05f, 0.06f, 1}, "NightSky");
    RenderSettings::setSkybox(dn->daySkybox);
    RenderSettings::setFog(true);
    // the haze takes the colour of the chosen time of day's horizon
    bool byNight = Global::dayNightMode == int(GameManager::TypeOfDay::Night);
    RenderSettings::setFogColor(byNight ? Color{0.08f, 0.09f, 0.14f, 1} : Color{0.75f, 0.82f, 0.9f, 1});
    RenderSettings::setFogDensity(0.0025f);
    manager->dayNightController = dn;
}

}  // namespace

void buildCareerRun(Scene&) {
    Physics::setLayerName(kAlightingLayer, "Alighting");
    Physics::ignoreLayerCollision(kAlightingLayer, kBoardingLayer);
    placeAdManager();
    auto* managerObject = SceneObject::create("GameManager");
    auto* manager = managerObject->addComponent<GameManager>();

    RouteLayout layout = buildRouteWorld();
    for (size_t i = 0; i < layout.stops.size(); ++i) layout.route->stops.push_back(placeStop(layout.stops[i], int(i)));
    for (const auto& t : layout.terminals) placeTerminal(t);

    auto* cam = SceneObject::create("MainCamera");
    cam->setTag("MainCamera");
    auto* camera = cam->addComponent<Camera>();
    camera->farClipPlane = 1500;
    cam->addComponent<VehicleCamera>();

    lighting(manager);
    Hud hud = buildHud(manager);
    manager->uiController = hud.ui;
    manager->loadingCanvas = hud.loadingCanvas;
    placePlayerBus(layout);
}

}  // namespace content
