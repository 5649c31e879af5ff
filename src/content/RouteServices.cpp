// RouteServices.cpp - the road services placed on the route, and the run's share of them.
#include "content/RouteServices.h"

#include <cmath>
#include <vector>

#include "content/RoadServices.h"
#include "content/RoutePlan.h"
#include "content/ServiceUi.h"
#include "content/UiKit.h"
#include "platform/Scene.h"
#include "services/Helicopter.h"
#include "platform/Vehicle.h"
#include "state/Catalogue.h"
#include "ui/Game_UIController.h"
#include "ui/HideWhileActive.h"

using namespace eng;
namespace kit = content::ui;

namespace content::services {

namespace {
// The services' builders lay a forecourt out beside a road 5 m from the centre line to its
// edge; where the road is wider (the highway) the place moves out by the difference.
constexpr float kBuilderRoadHalf = 5.0f;

Pose poseOf(const RoutePlan& plan, const RoutePlan::Service& s) {
    Pose p{plan.line.pointAt(s.at), plan.yawAt(s.at) + (s.towardEnd ? 0.0f : 180.0f)};
    p.position.y = 0;
    if (s.kind != Route::PlaceKind::TollPlaza) {
        float out = plan.halfWidth(s.at) - kBuilderRoadHalf;
        p.position = p.position + Quat::euler(0, p.yawDeg, 0) * Vec3{-out, 0, 0};
    }
    return p;
}

// The toll of the plaza at `at`: the route's tolls in order from the Dhaka end.
float tollAt(const RoutePlan& plan, float at) {
    size_t i = 0;
    for (const auto& s : plan.services)
        if (s.kind == Route::PlaceKind::TollPlaza && s.at < at) ++i;
    constexpr size_t n = sizeof(kRouteTolls) / sizeof(kRouteTolls[0]);
    return kRouteTolls[i < n ? i : n - 1];
}
}  // namespace

std::string repairShopSceneOf(const std::string& placeName) {
    const std::string word = "Workshop";
    std::string n = placeName;
    if (size_t k = n.rfind(word); k != std::string::npos) return n.replace(k, word.size(), "Repair Shop");
    return n + " Repair Shop";
}

void registerRouteRepairShops() {
    const RoutePlan& plan = routePlan();
    for (const auto& s : plan.services)
        if (s.kind == Route::PlaceKind::RepairSpot) registerRepairShopScene(repairShopSceneOf(s.name), poseOf(plan, s));
}

void placeSliceServices(SceneObject* sliceRoot, float from, float to) {
    const RoutePlan& plan = routePlan();
    auto* root = SceneObject::create("RoadServices", sliceRoot);
    for (const auto& s : plan.services) {
        if (s.at < from || s.at >= to) continue;
        Pose at = poseOf(plan, s);
        switch (s.kind) {
            case Route::PlaceKind::TollPlaza: placeTollPlaza(at, tollAt(plan, s.at), root); break;
            case Route::PlaceKind::FuelStation: placeFuelStation(at, kRouteFuelPrice, root); break;
            case Route::PlaceKind::Restaurant: placeRestaurant(at, kRouteRestaurantPrice, root); break;
            case Route::PlaceKind::RepairSpot: placeRepairSpot(at, repairShopSceneOf(s.name), root); break;
        }
    }
}

void buildRunServices(SceneObject* canvas, Game_UIController* holder, SceneObject* universalPanel, SceneObject* driveControls,
                      std::initializer_list<SceneObject*> keepOnTop) {
    buildPayPointDialogs(universalPanel, holder);
    Popup* confirm = buildConfirmPopup(canvas);
    if (holder) holder->popUp = confirm;
    FuelReserveHud reserve = buildFuelReserve(canvas, kit::kTopLeft, {20, -84});
    RepairOfferHud offer = buildRepairOffer(canvas, reserve.fuelSystem);
    HelicopterHud heliHud = buildHelicopterControls(canvas);
    // The helicopter hides the driving controls while it carries the bus and shows them after;
    // on a desktop they stay hidden until a touch, so it works on a holder of them instead and
    // leaves their own state alone.
    SceneObject* controlsHolder = driveControls;
    if (driveControls) {
        controlsHolder = kit::fill(canvas, "DrivingControlsHolder");
        controlsHolder->transform().setSiblingIndex(driveControls->transform().siblingIndex());
        driveControls->transform().setParent(controlsHolder, false);
    }
    Helicopter* heli = buildHelicopter(heliHud, controlsHolder);
    // the driving HUD makes room for the flight controls while a rescue is under way
    auto* room = canvas->addComponent<HideWhileActive>();
    room->watched = heli->gameObject();
    for (const char* name : {"Dashboard", "GuideBox", "StopWarning", "BusStopSignHolder", "DoorButton", "TrafficResetButton", "HornButton"})
        if (Transform* t = canvas->transform().find(name)) room->targets.push_back(t->gameObject());

    // the repair spots as the run knows them, loaded slices or not
    const RoutePlan& plan = routePlan();
    auto* points = SceneObject::create("RepairPoints");
    std::vector<RepairService::RepairSpot> spots;
    for (const auto& s : plan.services) {
        if (s.kind != Route::PlaceKind::RepairSpot) continue;
        Pose at = poseOf(plan, s);
        auto* p = SceneObject::create(s.name + " Repair Point", points);
        p->transform().setPosition(repairPadPoint(at));
        p->transform().setEulerAngles({0, at.yawDeg, 0});
        spots.push_back({p, repairShopSceneOf(s.name)});
    }
    placeRepairService(std::move(spots), offer, heli);

    for (SceneObject* o : keepOnTop)
        if (o) o->transform().setAsLastSibling();
}

void fuelForTheRun(SceneObject* bus) {
    auto* v = bus ? bus->getComponent<VehicleController>() : nullptr;
    if (v) v->setFuelTank(std::round(v->fuelTankCapacity() * GameContent::get().tank.runStartShare));  // whole litres
}

}  // namespace content::services
