// The career run: the road between the terminals with its stops, the player's bus at the
// chosen terminal, the run manager, the HUD with the reward screen, and the pause panels.
#include <cmath>
#include <tuple>

#include "ads/AdsSetup.h"
#include "career/BusImpact.h"
#include "career/BusTemplates.h"
#include "career/DriverHud.h"
#include "career/DayNightController.h"
#include "career/GameManager.h"
#include "career/Route.h"
#include "career/RunBus.h"
#include "career/TargetTrigger.h"
#include "career/HornButton.h"
#include "career/TraficLight.h"
#include "career/UiController.h"
#include "content/DrivingControlsHud.h"
#include "content/OnlineRun.h"
#include "content/Props.h"
#include "content/RouteServices.h"
#include "content/RouteWorld.h"
#include "content/Scenes.h"
#include "content/SettingsPanel.h"
#include "content/TrafficCars.h"
#include "content/UiKit.h"
#include "online/NetworkGameManager.h"
#include "platform/Animation.h"
#include "platform/Joystick.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Vehicle.h"
#include "state/Catalogue.h"
#include "state/CurrencyController.h"
#include "state/Global.h"
#include "traffic/TrafficManager.h"
#include "ui/CoinLabel.h"
#include "ui/Game_UIController.h"
#include "ui/UIAnimator.h"
#include "ui/UISettings.h"

using namespace eng;
namespace kit = content::ui;

namespace content {

namespace {

TargetTrigger* placeTerminal(const TerminalSite& site, int index) {
    auto* term = SceneObject::create(site.name + " Terminal");
    term->transform().setPosition(site.volumeCentre);
    term->transform().setRotation(site.rotation);
    auto* volume = SceneObject::create("Volume", term);
    volume->transform().setLocalPosition({0, 3, 0});
    volume->addComponent<BoxCollider>(Vec3{14, 6, 14}, Vec3{}, true);
    auto* t = volume->addComponent<TargetTrigger>();
    t->triggerType = TargetTrigger::TriggerType::BusTerminal;
    t->terminal = true;
    t->terminalIndex = index;
    return t;
}

// The player's bus: the selected bus's single-player template, or the rented one, placed at the
// chosen terminal's departure bay.
SceneObject* placePlayerBus(const RouteLayout& layout) {
    RunBus chosen = RunBus::take(*GameContent::get().busData);
    if (!chosen.entry) return nullptr;
    const std::string& name = chosen.entry->offlineBusTemplate;
    const Template* tpl = BusTemplates::find(name);
    if (!tpl) {
        Log::error("run: no bus template named '" + name + "'");
        return nullptr;
    }
    const TerminalSite& start = layout.terminals[Global::selectedTerminal == 0 ? 0 : 1];
    return instantiate(*tpl, start.spawn, start.spawnRotation);
}

// What the run adds to a bus on the road: lamps that light at night (and at night the road lit
// ahead of it), and on the bus the player drives the navigation arrow over its front pointing
// at the next marker. An online run dresses every player's bus as it arrives, the arrow only
// on the local one (the markers are the local player's way).
void dressRunBus(SceneObject* bus, bool navigation) {
    auto* body = bus ? bus->getComponent<BoxCollider>() : nullptr;
    if (!body) return;
    Vec3 size = body->size(), c = body->center();
    float front = c.z + size.z / 2, rear = c.z - size.z / 2, floor = c.y - size.y / 2, top = c.y + size.y / 2;
    auto lamps = [&](const char* name, float z, Vec3 lampSize, Color colour) {
        std::vector<Mesh::Part> parts;
        for (float x : {-0.9f, 0.9f}) parts.push_back({Mesh::box(lampSize), {x, floor + 0.55f, z}, {}, Vec3::one(), Color::white(), 0});
        auto* o = SceneObject::create(name, bus);
        auto* r = o->addComponent<MeshRenderer>(Mesh::merge(parts, name), material(std::string("Bus") + name, colour));
        o->addComponent<TraficLight>()->body = r;
    };
    lamps("HeadLamps", front + 0.07f, {0.42f, 0.24f, 0.04f}, {1.0f, 0.95f, 0.78f, 1});
    lamps("TailLamps", rear - 0.07f, {0.32f, 0.32f, 0.04f}, {0.85f, 0.06f, 0.04f, 1});
    if (Global::dayNightMode == int(GameManager::TypeOfDay::Night)) {
        // the headlights' beams on the road: bright at the bumper, fading out 30 m ahead
        std::vector<Vertex> v = {{{-1.3f, 0, 0}, {0, 1, 0}, {1, 1, 1, 0.42f}, {}}, {{1.3f, 0, 0}, {0, 1, 0}, {1, 1, 1, 0.42f}, {}},
                                 {{5.5f, 0, 30}, {0, 1, 0}, {1, 1, 1, 0}, {}},      {{-5.5f, 0, 30}, {0, 1, 0}, {1, 1, 1, 0}, {}}};
        auto beam = Material::create("HeadlightBeam", ShaderKind::Unlit, {1.0f, 0.93f, 0.72f, 1});
        beam->setTransparent(true);
        meshObject("HeadlightBeam", bus, Mesh::fromData(std::move(v), {0, 2, 1, 0, 3, 2}, "HeadlightBeam"), beam,
                   {0, 0.06f, front + 0.3f});
    }
    if (!navigation) return;
    // the arrow rides over the windscreen; its trigger meets only the markers' layer
    auto* arrow = compassArrow(bus, {0, top + 1.1f, front - 2.0f}, 1.8f);
    arrow->setLayerRecursively(kNavigationLayer);
}

struct Hud {
    UiController* ui = nullptr;
    SceneObject* loadingCanvas = nullptr;
};

// The top bar: passengers (Local Service) or the destination (City Service), the route strip,
// the coins and the pause button.
void topBar(SceneObject* canvas, GameManager* manager, UiController* ui, DriverHud* hud, const RouteLayout& layout) {
    auto* bar = kit::strip(canvas, "TopBar", true, 76, kit::colors::bar)->gameObject();

    auto* passengers = kit::rect(bar, "PassengerPanel", kit::kTopLeft, {20, -8}, {200, 60});
    kit::label(passengers, "Caption", "PASSENGERS", 16, kit::kTopLeft, {0, 0}, {200, 22}, TextAnchor::MiddleLeft, kit::colors::dim);
    ui->passengerCount = kit::label(passengers, "PassengerCount", "00", 30, kit::kTopLeft, {0, -22}, {120, 36},
                                    TextAnchor::MiddleLeft, kit::colors::text, true);
    hud->passengerPanel = passengers;
    auto* destination = kit::rect(bar, "DestinationPanel", kit::kTopLeft, {20, -8}, {220, 60});
    kit::label(destination, "Caption", "DESTINATION", 16, kit::kTopLeft, {0, 0}, {220, 22}, TextAnchor::MiddleLeft,
               kit::colors::dim);
    hud->destinationText = kit::label(destination, "Name", "", 24, kit::kTopLeft, {0, -22}, {220, 36}, TextAnchor::MiddleLeft,
                                      kit::colors::text, true);
    destination->setActive(false);
    hud->destinationPanel = destination;

    // the route strip: both terminals at its ends, the stops between, the bus moving along it
    auto* route = kit::rect(bar, "RouteStrip", kit::kTop, {0, -10}, {560, 56});
    kit::label(route, "From", layout.terminals[0].name, 14, kit::kLeft, {0, 0}, {100, 24}, TextAnchor::MiddleRight, kit::colors::text);
    kit::label(route, "To", layout.terminals[1].name, 14, kit::kRight, {0, 0}, {100, 24}, TextAnchor::MiddleLeft, kit::colors::text);
    auto* track = kit::rect(route, "Track", kit::kLeft, {108, 0}, {344, 20});
    kit::image(track, "Line", kit::kCenter, {0, 0}, {344, 6}, {1, 1, 1, 0.55f})->raycastTarget = false;
    auto marker = [track](const std::string& name, float fraction, Vec2 size, Color c) {
        auto* m = kit::image(track, name, {fraction, 0.5f}, {0, 0}, size, c);
        m->raycastTarget = false;
        return m;
    };
    hud->strip = track->getComponent<RectTransform>();
    for (int i = 0; i < 2; ++i) hud->terminalMarkers[i] = marker(layout.terminals[i].name + "Marker", float(i), {14, 14}, kit::colors::text);
    for (size_t i = 0; i < layout.route->stops.size(); ++i)
        hud->stopMarkers.push_back(marker("StopMarker" + std::to_string(i), 0.5f, {10, 10}, hud->stopColor));
    hud->busMarker = marker("BusMarker", 0, {18, 18}, kit::colors::good)->getComponent<RectTransform>();

    auto* coinBox = kit::image(bar, "CoinBox", kit::kTopRight, {-92, -10}, {210, 56}, kit::colors::panel)->gameObject();
    kit::label(coinBox, "Caption", "COINS", 14, kit::kLeft, {10, 0}, {56, 24}, TextAnchor::MiddleLeft, kit::colors::dim);
    auto* coins = kit::label(coinBox, "CoinText", CurrencyController::CacualateToShort(float(Global::totalCoin)), 24, kit::kRight,
                             {-10, 0}, {132, 32}, TextAnchor::MiddleRight, kit::colors::accent, true);
    coins->gameObject()->addComponent<CoinLabel>()->label = coins;
    if (auto* holder = canvas->getComponent<Game_UIController>()) holder->rewardCoinText = coins;
    kit::button(bar, "PauseButton", "II", kit::kTopRight, {-20, -14}, {60, 48}, [manager] { manager->PauseGame(); },
                {0.3f, 0.3f, 0.35f, 1});
}

// The dashboard at the bottom: speed, the tank, and the next place to serve.
CanvasGroup* dashboard(SceneObject* canvas, DriverHud* hud) {
    auto* dash = kit::image(canvas, "Dashboard", kit::kBottom, {0, 16}, {560, 100}, kit::colors::bar)->gameObject();
    auto* group = dash->addComponent<CanvasGroup>();
    hud->speedText = kit::label(dash, "SpeedText", "0", 48, kit::kLeft, {16, 12}, {110, 60}, TextAnchor::MiddleCenter,
                                kit::colors::text, true);
    kit::label(dash, "SpeedUnit", "km/h", 14, kit::kLeft, {16, -32}, {110, 22}, TextAnchor::MiddleCenter, kit::colors::dim);

    kit::label(dash, "FuelCaption", "FUEL", 14, kit::kLeft, {150, 24}, {80, 22}, TextAnchor::MiddleLeft, kit::colors::dim);
    hud->fuelText = kit::label(dash, "FuelText", "", 14, kit::kLeft, {240, 24}, {80, 22}, TextAnchor::MiddleRight, kit::colors::text);
    auto* gauge = kit::image(dash, "FuelGauge", kit::kLeft, {150, -8}, {170, 18}, {0, 0, 0, 0.55f})->gameObject();
    auto* fill = kit::image(gauge, "Fill", kit::kCenter, {0, 0}, {170, 18}, hud->fuelColor);
    fill->type = ImageType::Filled;
    hud->fuelFill = fill;

    hud->targetCaption = kit::label(dash, "TargetCaption", "", 14, kit::kLeft, {350, 30}, {194, 22}, TextAnchor::MiddleLeft,
                                    kit::colors::dim);
    hud->targetDistance = kit::label(dash, "TargetDistance", "", 28, kit::kLeft, {350, 2}, {194, 34}, TextAnchor::MiddleLeft,
                                     kit::colors::accent, true);
    hud->targetName = kit::label(dash, "TargetName", "", 14, kit::kLeft, {350, -30}, {194, 22}, TextAnchor::MiddleLeft,
                                 kit::colors::text);
    return group;
}

// The run's loading overlay (the traffic reset's), then the pause panel and the reward screen
// drawn over it: a reset still running when either opens never hides them. All on the HUD's
// canvas, after its widgets, so the overlay covers the HUD and no canvas is added for it.
SceneObject* overlays(SceneObject* canvas, GameManager* manager, UiController* ui, CanvasGroup* controlsGroup,
                      CanvasGroup* dashboardGroup) {
    auto* loading = kit::modal(canvas, "LoadingOverlay", {0.05f, 0.06f, 0.08f, 1});
    kit::label(loading, "Text", "Loading...", 36, kit::kCenter, {0, 0}, {600, 60});
    loading->setActive(false);

    auto* universal = kit::modal(canvas, "UniversalPanel");
    universal->setActive(false);
    auto* pause = kit::image(universal, "PausePanel", kit::kCenter, {0, 0}, {440, 390}, kit::colors::panelSolid)->gameObject();
    kit::label(pause, "Title", "PAUSED", 40, kit::kTop, {0, -24}, {400, 52}, TextAnchor::MiddleCenter, kit::colors::text, true);
    kit::button(pause, "ResumeButton", "RESUME", kit::kTop, {0, -96}, {260, 60}, [manager] { manager->ClosePausePanel(); },
                kit::colors::good);
    kit::button(pause, "MenuButton", "MAIN MENU", kit::kTop, {0, -170}, {260, 60}, [manager] { manager->BackToMainMenu(); },
                kit::colors::bad);
    SceneObject* settings = buildSettingsPanel();
    kit::button(pause, "SettingsButton", "SETTINGS", kit::kBottom, {0, 8}, {200, 36}, [settings] { settings->setActive(true); },
                {0.35f, 0.35f, 0.4f, 1}, 16);
    // how opaque the driving stick and the dashboard are: hidden, half, full
    auto* opacity = canvas->addComponent<UISettings>();
    opacity->controllCanvasGroup = controlsGroup;
    opacity->dashboardCanvasGroup = dashboardGroup;
    opacity->normalColor = {0.3f, 0.3f, 0.35f, 1};
    opacity->selectColor = kit::colors::accent;
    kit::label(pause, "ControlsCaption", "CONTROLS", 16, kit::kTop, {0, -252}, {300, 22}, TextAnchor::MiddleCenter, kit::colors::dim);
    float x = -120;
    for (auto [name, caption, value] : {std::tuple{"Opacity0", "OFF", 0.0f}, std::tuple{"Opacity50", "50%", 0.5f},
                                        std::tuple{"Opacity100", "100%", 1.0f}}) {
        opacity->buttons.push_back(kit::button(pause, name, caption, kit::kTop, {x, -290}, {110, 44},
                                               [opacity, value = value] { opacity->SetCanvasGroupAlpha(value); },
                                               opacity->normalColor, 18));
        x += 120;
    }
    ui->universalPanel = universal;
    ui->pausePanel = pause;

    auto* reward = kit::modal(canvas, "RewardUI", {0, 0, 0, 0.6f});
    auto* card = kit::image(reward, "Card", kit::kCenter, {0, 0}, {520, 360}, kit::colors::panelSolid)->gameObject();
    auto* anim = reward->addComponent<UIAnimator>();  // grows in, and shrinks away after the claim
    anim->tweanType = TweanType::ZoomIn;
    anim->tweanTime = 0.25f;
    kit::label(card, "Title", "TRIP REWARD", 36, kit::kTop, {0, -30}, {500, 48}, TextAnchor::MiddleCenter, kit::colors::accent,
               true);
    ui->rewardCoin = kit::label(card, "RewardCoin", "0", 64, kit::kCenter, {0, 50}, {500, 80}, TextAnchor::MiddleCenter,
                                kit::colors::text, true);
    kit::label(card, "BalanceCaption", "BALANCE", 18, kit::kCenter, {-76, -10}, {140, 28}, TextAnchor::MiddleRight,
               kit::colors::dim);
    ui->playerCoin = kit::label(card, "PlayerCoin", "00", 22, kit::kCenter, {76, -10}, {140, 28}, TextAnchor::MiddleLeft,
                                kit::colors::accent, true);
    kit::button(card, "ClaimButton", "CLAIM", kit::kBottom, {-120, 40}, {200, 64}, [ui] { ui->ClaimReward(); }, kit::colors::good);
    kit::button(card, "Claim2XButton", "2X  (watch ad)", kit::kBottom, {120, 40}, {200, 64}, [ui] { ui->ClaimReward2X(); },
                kit::colors::button, 20);
    reward->setActive(false);
    ui->rewardUI = reward;
    return loading;
}

Hud buildHud(GameManager* manager, const RouteLayout& layout) {
    Hud h;
    auto* canvas = kit::canvas("HUD", 10);
    auto* ui = canvas->addComponent<UiController>();
    auto* hud = canvas->addComponent<DriverHud>();
    auto* holder = canvas->addComponent<Game_UIController>();
    h.ui = ui;

    topBar(canvas, manager, ui, hud, layout);
    auto* guide = kit::image(canvas, "GuideBox", kit::kTop, {0, -84}, {560, 32}, kit::colors::bar)->gameObject();
    hud->guideText = kit::label(guide, "GuideText", "", 18, kit::kCenter, {0, 0}, {540, 28}, TextAnchor::MiddleCenter,
                                kit::colors::text);
    auto* warning = kit::image(canvas, "StopWarning", kit::kTop, {0, -126}, {380, 52}, kit::colors::accent)->gameObject();
    hud->warningText = kit::label(warning, "Text", DriverHud::warningFor(true), 26, kit::kCenter, {0, 0}, {360, 44},
                                  TextAnchor::MiddleCenter, {0.1f, 0.1f, 0.1f, 1}, true);
    warning->setActive(false);
    hud->warning = warning;
    CanvasGroup* dashGroup = dashboard(canvas, hud);

    // door toggle, reset, and the bus-stop sign (Local Service's: City Service hides them)
    ui->DoorButton = kit::toggle(canvas, "DoorButton", "DOORS", kit::kBottomRight, {-40, 150}, {170, 64}, kit::colors::good);
    hud->localServiceOnly.push_back(ui->DoorButton->gameObject());
    auto* signHolder = kit::fill(canvas, "BusStopSignHolder");
    hud->localServiceOnly.push_back(signHolder);
    auto* sign = kit::image(signHolder, "BusStopSign", kit::kRight, {-40, 80}, {190, 90}, kit::colors::accent)->gameObject();
    kit::label(sign, "Caption", "BUS STOP", 26, kit::kCenter, {0, 12}, {170, 36}, TextAnchor::MiddleCenter, {0.1f, 0.1f, 0.1f, 1},
               true);
    kit::label(sign, "Hint", "halt and open the doors", 14, kit::kCenter, {0, -22}, {176, 22}, TextAnchor::MiddleCenter,
               {0.1f, 0.1f, 0.1f, 1});
    sign->setActive(false);
    ui->busStopSign = sign;
    kit::button(canvas, "TrafficResetButton", "RESET", kit::kBottomRight, {-40, 230}, {170, 50}, [ui] { ui->TrafficReset(); },
                {0.35f, 0.35f, 0.4f, 1}, 20);
    // the horn, held as long as the button is (H on the keyboard): traffic ahead moves over
    kit::button(canvas, "HornButton", "HORN", kit::kBottomRight, {-220, 150}, {130, 64}, [] {}, {0.80f, 0.45f, 0.10f, 1}, 22)
        ->gameObject()->addComponent<HornButton>();

    // the on-screen driving controls of the chosen scheme, in a group whose opacity can be set
    CanvasGroup* controlsGroup = buildDrivingControls(canvas);

    h.loadingCanvas = overlays(canvas, manager, ui, controlsGroup, dashGroup);
    ui->adTriggerLimit = {2, 4};

    holder->universalPanel = ui->universalPanel;
    // the road services' dialogs, fuel units, repair offer and helicopter (RouteServices.h)
    services::buildRunServices(canvas, holder, ui->universalPanel.get(), controlsGroup->gameObject(),
                               {h.loadingCanvas, ui->universalPanel.get(), ui->rewardUI.get()});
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
    placeAdManager();
    auto* managerObject = SceneObject::create("GameManager");
    auto* manager = managerObject->addComponent<GameManager>();

    // the road's shared part; its slices stream in as the bus drives (RouteWorld.h)
    RouteLayout layout = buildRouteWorld(manager);
    for (int i = 0; i < 2; ++i) layout.route->terminals[i] = placeTerminal(layout.terminals[i], i);

    // the chase camera places the rig; the lens under it shakes when the bus hits something
    auto* rig = SceneObject::create("CameraRig");
    rig->addComponent<VehicleCamera>();
    auto* cam = SceneObject::create("MainCamera", rig);
    cam->setTag("MainCamera");
    auto* camera = cam->addComponent<Camera>();
    camera->farClipPlane = 1500;
    cam->addComponent<CameraShake>();

    lighting(manager);
    Hud hud = buildHud(manager, layout);
    manager->uiController = hud.ui;
    manager->loadingCanvas = hud.loadingCanvas;

    // the road's traffic, around the player's bus
    auto* traffic = SceneObject::create("Traffic")->addComponent<TrafficManager>();
    traffic->bodies = trafficBodies();
    traffic->seed = 9;
    // an online run's buses come over the network, one per player of the room
    if (Global::isMultiplayer) {
        buildOnlineRun(manager, layout);
        if (manager->networkGameManager) manager->networkGameManager->dressBus = dressRunBus;
    } else {
        SceneObject* bus = placePlayerBus(layout);
        dressRunBus(bus, true);
        services::fuelForTheRun(bus);
    }
}

}  // namespace content
