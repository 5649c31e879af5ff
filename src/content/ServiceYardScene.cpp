// The service yard: a straight road with every road service on it, in the order a trip meets
// them - a toll plaza, a fuel station, a restaurant - and a repair spot at each end, with the
// services' HUD (pay-point dialogs, fuel units, the repair offer, the helicopter's controls) and
// the player's bus on a low tank. A place to try the services, and the scene of their tests.
#include "ads/AdsSetup.h"
#include "career/BusTemplates.h"
#include "content/Props.h"
#include "content/RoadServices.h"
#include "content/Scenes.h"
#include "content/ServiceUi.h"
#include "content/UiKit.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Vehicle.h"
#include "state/Catalogue.h"
#include "state/CurrencyController.h"
#include "state/Global.h"
#include "ui/CoinLabel.h"
#include "ui/Game_UIController.h"
#include "platform/Input.h"
#include "platform/Routine.h"
#include "services/Helicopter.h"
#include "services/Popup.h"
#include "services/RepairService.h"
#include "services/TriggerPass.h"

using namespace eng;
namespace kit = content::ui;
namespace svc = content::services;

namespace content {

// Lays a straight road along +Z, puts the road services on it, and builds the HUD, camera and bus
// needed to use them. buildServiceYard makes the world and the pay points first, then the HUD,
// which also places the two repair spots, and last the bus. The shop poses are shared: hud places
// a spot at each, and registerServiceYardShops registers a shop scene under the same name and
// pose. serviceYardMoment must be set before buildServiceYard runs, because it is read there; when
// it is not empty, a YardMoment object moves the bus to that situation.
std::string serviceYardMoment;

namespace {
// The road is 1080 long with its middle at z = 460, where the ground and grass are centred. They
// are 1400 long, so they reach 160 past each end of the road.
constexpr float kRoadStart = -80, kRoadEnd = 1000;
const svc::Pose kSouthShop{{0, 0, 40}, 0};
const svc::Pose kNorthShop{{0, 0, 760}, 0};

void road(SceneObject* world) {
    auto* ground = SceneObject::create("Ground", world);
    ground->transform().setPosition({0, -0.5f, 460});
    // The collider is 1 thick and centred at y = -0.5, so its top is at y = 0, level with the
    // grass.
    ground->addComponent<BoxCollider>(Vec3{400, 1, 1400});
    meshObject("Grass", world, Mesh::plane({400, 1400}, 1), material("Grass", {0.36f, 0.55f, 0.26f, 1}), {0, 0, 460});
    float len = kRoadEnd - kRoadStart, mid = (kRoadEnd + kRoadStart) / 2;
    box("Road", world, {0, 0.02f, mid}, {10, 0.04f, len}, material("Asphalt", {0.22f, 0.22f, 0.24f, 1}));
    for (float x : {-5.4f, 5.4f}) box("Kerb", world, {x, 0.08f, mid}, {0.8f, 0.16f, len}, material("Kerb", {0.62f, 0.60f, 0.56f, 1}));
    // Marks are 4 long every 12, leaving gaps of 8. They are centred at y = 0.045 because the
    // asphalt's top is at 0.04; any lower and they would sink into it.
    for (float z = kRoadStart + 3; z < kRoadEnd; z += 12)
        box("LaneMark", world, {0, 0.045f, z}, {0.18f, 0.01f, 4}, material("LaneMark", {0.95f, 0.95f, 0.90f, 1}));
    for (float z = 0; z < 900; z += 45) {
        tree(world, {14, 0, z + 10}, 5);
        building(world, {30, 0, z}, 0, {12, 8 + float(int(z) % 3) * 3, 10}, {0.85f, 0.78f, 0.65f, 1});
    }
    // containers on the far verge: a wall to get the bus stuck against
    for (int i = 0; i < 4; ++i) box("Container", world, {16, 1.3f, 250 + 6.5f * i}, {2.5f, 2.6f, 6}, material("Container", {0.20f, 0.40f, 0.65f, 1}), true);
}

void playerBus() {
    const auto& brands = GameContent::get().busData->brands;
    int brand = Global::playerData ? Global::playerData->selectedBrand : 0;
    int bus = Global::playerData ? Global::playerData->selectedBus : 0;
    // The brand is checked before it indexes the list, and the bus only against that brand's own
    // list. A selection out of range falls back to the first bus of the first brand. With no
    // brands at all the first tests stop the expression early, and the next line returns before
    // anything is indexed.
    if (brand < 0 || brand >= int(brands.size()) || bus < 0 || bus >= int(brands[size_t(brand)].buses.size())) brand = bus = 0;
    if (brands.empty()) return;
    const Template* tpl = BusTemplates::find(brands[size_t(brand)].buses[size_t(bus)].offlineBusTemplate);
    if (!tpl) {
        Log::error("ServiceYard: no template for the selected bus");
        return;
    }
    SceneObject* b = instantiate(*tpl, {-2.5f, 0.3f, 0}, Quat{});
    // The tank starts at 30 percent of this bus's own capacity, so a tank of 200 would hold 60 and
    // the fuel station has something to fill.
    if (auto* v = b->getComponent<VehicleController>()) v->setFuelTank(v->fuelTankCapacity() * 0.3f);
}

void hud() {
    auto* canvas = kit::canvas("HUD", 10);
    kit::image(canvas, "TopBar", kit::kTop, {0, 0}, {1280, 64}, {0, 0, 0, 0.45f});
    kit::label(canvas, "Title", "SERVICE YARD", 24, kit::kTopLeft, {20, -20}, {300, 28}, TextAnchor::MiddleLeft,
               kit::colors::text, true);
    auto* coins = kit::label(canvas, "CoinText", CurrencyController::CacualateToShort(float(Global::totalCoin)), 28,
                             kit::kTopRight, {-30, -18}, {200, 32}, TextAnchor::MiddleRight, kit::colors::accent, true);
    coins->gameObject()->addComponent<CoinLabel>()->label = coins;
    kit::label(canvas, "Guide", "Toll plaza, fuel station, restaurant ahead. Stuck? Wait a moment for the rescue offer.", 16,
               kit::kTop, {0, -44}, {900, 20}, TextAnchor::MiddleCenter, kit::colors::dim);

    // The stick sits under one parent object so that buildHelicopter can be handed the driving
    // controls as a whole.
    auto* controls = kit::fill(canvas, "DriveControls");
    kit::drivingStick(controls, canvas);

    auto reserve = svc::buildFuelReserve(canvas, kit::kTopLeft, {20, -76});
    auto universal = kit::modal(canvas, "UniversalPanel");
    universal->setActive(false);
    // The controller sits on the canvas, not on the panel, so it stays active while the panel with
    // the pay-point dialogs is hidden.
    auto* holder = canvas->addComponent<Game_UIController>();
    holder->universalPanel = universal;
    holder->rewardCoinText = coins;
    svc::buildPayPointDialogs(universal, holder);
    holder->popUp = svc::buildConfirmPopup(canvas);

    // The order follows the dependencies: the offer needs the reserve's fuel system, the
    // helicopter needs its own controls and the driving ones, and the repair service needs the
    // spots, the offer and the helicopter.
    auto offer = svc::buildRepairOffer(canvas, reserve.fuelSystem);
    auto heliHud = svc::buildHelicopterControls(canvas);
    Helicopter* heli = svc::buildHelicopter(heliHud, controls);
    std::vector<RepairService::RepairSpot> spots = {
        svc::placeRepairSpot(kSouthShop, "ServiceYard Repair Shop South"),
        svc::placeRepairSpot(kNorthShop, "ServiceYard Repair Shop North"),
    };
    svc::placeRepairService(std::move(spots), offer, heli);
}
// Takes the yard to a moment of a service, as a player would reach it, for pictures: the bus
// waiting at the toll, pumping at the fuel station, or hanging from the helicopter.
class YardMoment : public Behaviour {
public:
    std::string moment;
    void start() override { startRoutine(play()); }

private:
    Routine play() {
        co_await NextFrame{};
        VehicleController* bus = VehicleSystem::activePlayerVehicle();
        if (!bus) co_return;
        // Only raises the balance: 200 coins become 500, while 900 stay 900.
        Global::totalCoin = std::max(Global::totalCoin, 500);  // lent for the moment, not saved
        // Moving the bus leaves its velocity as it was, so it is zeroed here; otherwise the bus
        // would go on rolling from the new place.
        auto put = [bus](Vec3 at, Vec3 euler) {
            bus->transform().setPosition(at);
            bus->transform().setEulerAngles(euler);
            if (Rigidbody* rb = bus->rigidbody()) rb->setVelocity({});
        };
        if (moment == "toll") {
            put({-2.5f, 0.3f, 150}, {});
        } else if (moment == "fuel") {
            // The bus goes beside the road, 6 short of the station's origin at z = 380, and gets
            // half a second there before refuelling starts.
            put({-12, 0.3f, 374}, {});
            co_await WaitForSeconds{0.5f};
            Game_UIController* ui = Game_UIController::instance.get();
            if (ui && ui->fuelPopup) ui->fuelPopup->StartRefuel();
        } else if (moment == "helicopter") {
            // A roll of 178 degrees drops the bus almost on its roof, well off the road, and the
            // second that follows lets it come down.
            put({24, 3, 300}, {0, 90, 178});
            co_await WaitForSeconds{1.0f};
            auto* rs = findObjectOfType<RepairService>();
            if (!rs || !rs->helicopter) co_return;
            Helicopter* h = rs->helicopter.get();
            // The tween times are shortened before Fall() so that they are in place when the
            // rescue begins.
            h->choperTweenTime = 0.8f;
            h->ropeTweenTime = 0.5f;
            rs->Fall();
            co_await WaitUntil{[h] { return h->canTimeCount; }};
            Input::pressKey(Key::S);  // back toward the road, and up
            Input::pressKey(Key::R);
            // The keys stay pressed for 0.8 seconds; each pressKey above needs its releaseKey
            // below, or the key would be left held down.
            co_await WaitForSeconds{0.8f};
            Input::releaseKey(Key::S);
            Input::releaseKey(Key::R);
        }
    }
};
}  // namespace

void registerServiceYardShops() {
    // Names and poses here must stay the same as in hud; another repair spot needs an entry in
    // both places.
    svc::registerRepairShopScene("ServiceYard Repair Shop South", kSouthShop);
    svc::registerRepairShopScene("ServiceYard Repair Shop North", kNorthShop);
}

void buildServiceYard(Scene&) {
    placeAdManager();
    auto* world = SceneObject::create("World");
    road(world);
    svc::placeTollPlaza({{0, 0, 180}, 0}, 50);
    svc::placeFuelStation({{0, 0, 380}, 0}, 2);
    svc::placeRestaurant({{0, 0, 560}, 0}, 150);

    auto* sun = SceneObject::create("Sun");
    sun->transform().setEulerAngles({50, -30, 0});
    sun->addComponent<Light>()->intensity = 1.1f;
    RenderSettings::setSkybox(Material::sky({0.32f, 0.55f, 0.88f, 1}, {0.78f, 0.86f, 0.95f, 1}, {0.4f, 0.45f, 0.4f, 1}, "DaySky"));

    auto* cam = SceneObject::create("MainCamera");
    cam->setTag("MainCamera");
    // The far plane lies beyond the 1400 length of the ground, so one end of the yard can be seen
    // from the other.
    cam->addComponent<Camera>()->farClipPlane = 1500;
    cam->addComponent<VehicleCamera>();
    hud();
    playerBus();
    // The moment is assigned after the component is added, which is early enough because play()
    // reads it only after waiting a frame.
    if (!serviceYardMoment.empty()) SceneObject::create("YardMoment")->addComponent<YardMoment>()->moment = serviceYardMoment;
}

}  // namespace content
