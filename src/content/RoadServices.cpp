// RoadServices.cpp - building the road services in the world.
#include "content/RoadServices.h"

#include "content/Props.h"
#include "platform/Audio.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Vehicle.h"
#include "services/Helicopter.h"
#include "services/PayPointPrompt.h"
#include "services/StuckBusWatch.h"
#include "services/TollGate.h"
#include "services/TriggerPass.h"
#include "ui/Rotating.h"

using namespace eng;

namespace content::services {

namespace {
constexpr float kKerb = 5.8f;         // the road's edge, from the centre line
constexpr float kForecourtX = -12.0f; // the forecourt lane's centre beside the kerb
// In the site's own frame. placeRepairSpot and repairPadPoint both use it, so the object in the
// world and the computed point agree.
const Vec3 kRepairPad{kForecourtX, 0.3f, 0};  // where a repaired bus is put

// The pose is set in world terms after parenting, so a parent that is itself moved or turned does
// not shift the site. Only the yaw is used, which keeps sites level.
SceneObject* placed(const std::string& name, const Pose& at, SceneObject* parent) {
    auto* o = SceneObject::create(name, parent);
    o->transform().setPosition(at.position);
    o->transform().setEulerAngles({0, at.yawDeg, 0});
    return o;
}

// A trigger volume on its own child object, `centre` and `size` in the parent's frame.
SceneObject* volume(SceneObject* parent, const std::string& name, Vec3 centre, Vec3 size) {
    // The child sits at the volume's centre and the collider has no offset. Having its own object
    // lets each volume carry its own gate or pay component.
    auto* v = SceneObject::create(name, parent);
    v->transform().setLocalPosition(centre);
    v->addComponent<BoxCollider>(size, Vec3{}, true);
    return v;
}

// The paved forecourt beside the kerb with its two ramps from the road.
void forecourt(SceneObject* site, float length, const MaterialPtr& paving) {
    // 13 m wide around x = -11.5, so it runs from -18 to -5 and reaches 0.8 m inside the kerb at
    // -5.8, leaving no gap to the road. It is only drawn; it has no collider.
    box("Forecourt", site, {kForecourtX + 0.5f, 0.02f, 0}, {13, 0.04f, length}, paving);
}

// `v` must already carry its trigger collider, as the objects from volume() do. What `amount`
// means depends on the type: the toll, the price per unit of fuel or the restaurant's price.
TriggerPass* payPoint(SceneObject* v, TriggerPass::PassType type, float amount) {
    auto* tp = v->addComponent<TriggerPass>();
    tp->passType = type;
    tp->amount = amount;
    PayPointPrompt::attach(tp);
    return tp;
}

// A sign on a post: a coloured board (the text is drawn on the HUD's dialog, not in the world).
void signPost(SceneObject* parent, Vec3 at, Color board) {
    box("Post", parent, at + Vec3{0, 2, 0}, {0.18f, 4, 0.18f}, material("Steel", {0.55f, 0.57f, 0.6f, 1}));
    // The material's name comes from the board's red value alone, so boards of different colours
    // must differ in red, as 0.80, 0.95 and 0.20 do here; otherwise the cache returns the earlier
    // colour.
    box("Board", parent, at + Vec3{0, 4.3f, 0}, {2.6f, 1.4f, 0.15f}, material("Sign" + std::to_string(int(board.r * 100)), board));
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Toll plaza
// ---------------------------------------------------------------------------------------------
TollPlaza placeTollPlaza(const Pose& at, float toll, SceneObject* parent) {
    // Scenery is built once in the site's frame, while barrier, gate and pay point are built once
    // per direction. `passes` and `gates` share an index: 0 is travel toward the site's +Z, 1 is
    // the opposite way.
    TollPlaza p;
    SceneObject* site = placed("TollPlaza", at, parent);
    p.root = site;
    auto concrete = material("Concrete", {0.66f, 0.66f, 0.64f, 1});
    auto booth = material("TollBooth", {0.95f, 0.93f, 0.86f, 1});
    auto canopy = material("TollCanopy", {0.12f, 0.40f, 0.70f, 1});
    auto stripes = material("TollStripes", {0.95f, 0.80f, 0.10f, 1});
    // booths on the kerbs and the middle island, under one canopy
    for (float x : {-kKerb - 1.2f, 0.0f, kKerb + 1.2f}) {
        // The outer islands are centred at x = -7 and 7 and are 1.6 m wide like the middle one,
        // which leaves a gap from 0.8 to 6.2, or 5.4 m, for each direction. Islands and booths are
        // solid, while canopy and pillars are only drawn.
        box("Island", site, {x, 0.12f, 0}, {1.6f, 0.24f, 10}, concrete, true);
        box("Booth", site, {x, 1.5f, 0}, {1.4f, 2.6f, 2.4f}, booth, true);
    }
    box("Canopy", site, {0, 6.4f, 0}, {16, 0.5f, 9}, canopy);
    for (float x : {-kKerb - 1.2f, kKerb + 1.2f})
        for (float z : {-3.5f, 3.5f}) box("Pillar", site, {x, 3.2f, z}, {0.4f, 6.2f, 0.4f}, concrete);
    // rumble strips before each barrier, so a driver sees where to stop
    for (float z = -26; z <= -10; z += 4) box("Strip", site, {-2.5f, 0.03f, z}, {4.6f, 0.02f, 0.5f}, stripes);
    // The same five strips for the opposite direction: turned by 180 degrees about the site's
    // middle, the strip at (-2.5, -10) lands at (2.5, 10).
    for (float z = 10; z <= 26; z += 4) box("Strip", site, {2.5f, 0.03f, z}, {4.6f, 0.02f, 0.5f}, stripes);

    // Each direction of travel is the same lane turned round: +Z travel keeps to -X.
    for (int dir = 0; dir < 2; ++dir) {
        auto* lane = SceneObject::create(dir == 0 ? "TowardNarayanganj" : "TowardDhaka", site);
        // Everything below is placed in this lane's frame, so one set of numbers serves both
        // directions: the volume at (-2.5, -26) ends up at (2.5, 26) when the lane is turned by
        // 180 degrees.
        lane->transform().setLocalEulerAngles({0, dir == 0 ? 0.0f : 180.0f, 0});
        // the barrier: a pivot at the kerb, the arm across the lane; it rests raised
        auto* pivot = SceneObject::create("Barrier", lane);
        pivot->transform().setLocalPosition({-5.2f, 1.1f, -2.0f});
        // The arm's middle is half its length from the pivot, so it turns about its kerb end.
        // Lowered, it reaches from x = -5.2 to the centre line.
        box("Arm", pivot, {2.6f, 0, 0}, {5.2f, 0.18f, 0.18f}, stripes);
        // The same angle as the gate's upRotation below, so the barrier starts exactly in its
        // raised position. Turning about z lifts the free end.
        pivot->transform().setLocalEulerAngles({0, 0, 80});
        // the approach: the gate's volume (down while the bus waits) and the pay volume in it
        auto* gateVol = volume(lane, "GateVolume", {-2.5f, 2, -26}, {4.6f, 4, 44});
        auto* gate = gateVol->addComponent<TollGate>();
        gate->tollGate = pivot;
        gate->upRotation = 80;
        gate->downRotation = 0;
        auto* passVol = volume(lane, "PayVolume", {-2.5f, 2, -26}, {4.6f, 4, 40});
        auto* tp = payPoint(passVol, TriggerPass::PassType::TollPlaza, toll);
        // Ties the pay point to the barrier of its own lane; the other direction keeps its own
        // pair.
        tp->tollgate = gate;
        p.passes[dir] = tp;
        p.gates[dir] = gate;
    }
    return p;
}

// ---------------------------------------------------------------------------------------------
// Fuel station and restaurant
// ---------------------------------------------------------------------------------------------
TriggerPass* placeFuelStation(const Pose& at, float pricePerUnit, SceneObject* parent, float refillSpeed) {
    SceneObject* site = placed("FuelStation", at, parent);
    auto paving = material("Forecourt", {0.58f, 0.58f, 0.56f, 1});
    forecourt(site, 44, paving);
    auto white = material("StationWhite", {0.95f, 0.95f, 0.95f, 1});
    auto red = material("StationRed", {0.80f, 0.12f, 0.10f, 1});
    // The island covers x = -17 to -15.4, on the side of the lane away from the road. The pump
    // volume below covers -14.5 to -9.5, so a bus can stand in it without touching the solid
    // island.
    box("PumpIsland", site, {kForecourtX - 4.2f, 0.15f, 0}, {1.6f, 0.3f, 16}, white, true);
    for (float z : {-5.0f, 0.0f, 5.0f}) box("Pump", site, {kForecourtX - 4.2f, 1.1f, z}, {0.8f, 1.6f, 0.9f}, red, true);
    box("Canopy", site, {kForecourtX - 1.5f, 6.0f, 0}, {11, 0.6f, 22}, white);
    // A little larger than the canopy, so that its faces stand 0.05 m outside and do not flicker
    // where the two overlap.
    box("CanopyBand", site, {kForecourtX - 1.5f, 5.6f, 0}, {11.1f, 0.3f, 22.1f}, red);
    for (float z : {-9.0f, 9.0f}) box("Pillar", site, {kForecourtX - 4.2f, 2.9f, z}, {0.4f, 5.8f, 0.4f}, white);
    box("Shop", site, {kForecourtX - 13, 2.5f, 6}, {8, 5, 12}, material("StationShop", {0.90f, 0.88f, 0.80f, 1}), true);
    signPost(site, {-kKerb - 1.5f, 0, -24}, {0.80f, 0.12f, 0.10f, 1});
    // 5 m wide about the lane's middle and 30 m long, inside the 44 m forecourt, so driving past
    // on the road does not enter it.
    auto* v = volume(site, "PumpVolume", {kForecourtX, 2, 0}, {5, 4, 30});
    auto* tp = payPoint(v, TriggerPass::PassType::FuelStation, pricePerUnit);
    tp->refillSpeed = refillSpeed;
    return tp;
}

TriggerPass* placeRestaurant(const Pose& at, float price, SceneObject* parent) {
    SceneObject* site = placed("Restaurant", at, parent);
    forecourt(site, 40, material("Forecourt", {0.58f, 0.58f, 0.56f, 1}));
    // Turned by 90 degrees, so the 20 m side with the windows runs along the road. The front wall
    // then lies at x = -19, and the awning, from -19.75 to -17.25, starts inside it and leaves no
    // gap.
    building(site, {kForecourtX - 13, 0, 0}, 90, {20, 7, 12}, {0.90f, 0.70f, 0.45f, 1});
    auto awning = material("Awning", {0.20f, 0.55f, 0.30f, 1});
    box("Awning", site, {kForecourtX - 6.5f, 3.2f, 0}, {2.5f, 0.2f, 18}, awning);
    for (float z : {-6.0f, -2.0f, 2.0f, 6.0f}) {
        box("Table", site, {kForecourtX - 6.8f, 0.75f, z}, {1.2f, 0.08f, 1.2f}, material("Wood", {0.55f, 0.38f, 0.22f, 1}));
        box("TableLeg", site, {kForecourtX - 6.8f, 0.37f, z}, {0.12f, 0.74f, 0.12f}, material("Wood", {0.55f, 0.38f, 0.22f, 1}));
    }
    signPost(site, {-kKerb - 1.5f, 0, -22}, {0.20f, 0.55f, 0.30f, 1});
    auto* v = volume(site, "ParkingVolume", {kForecourtX, 2, 0}, {5, 4, 26});
    return payPoint(v, TriggerPass::PassType::Restaurant, price);
}

// ---------------------------------------------------------------------------------------------
// Repair spots and shops
// ---------------------------------------------------------------------------------------------
RepairService::RepairSpot placeRepairSpot(const Pose& at, const std::string& subSceneName, SceneObject* parent) {
    SceneObject* site = placed("RepairSpot", at, parent);
    forecourt(site, 36, material("Forecourt", {0.58f, 0.58f, 0.56f, 1}));
    box("Pad", site, {kForecourtX, 0.05f, 0}, {4.5f, 0.02f, 14}, material("RepairPad", {0.95f, 0.55f, 0.10f, 1}));
    signPost(site, {-kKerb - 1.5f, 0, -20}, {0.95f, 0.55f, 0.10f, 1});
    // An object without a mesh that marks where the bus goes. Being a child of the site, it turns
    // with the site's yaw. The scene name is only passed on here, not checked.
    auto* spot = SceneObject::create("RepairPoint", site);
    spot->transform().setLocalPosition(kRepairPad);
    return {spot, subSceneName};
}

// Gives the same point as placeRepairSpot without building anything: the pad's offset is turned by
// the yaw, then added to the position. A site at (100, 0, 50) with yaw 90 has its pad at (100,
// 0.3, 62).
Vec3 repairPadPoint(const Pose& at) { return at.position + Quat::euler(0, at.yawDeg, 0) * kRepairPad; }

void buildRepairShop(const Pose& at) {
    // Uses the same forecourt offsets as placeRepairSpot, so a shop and a spot given the same pose
    // line up. There is no parent, so the pose is also the shop's place in the world.
    SceneObject* shop = placed("RepairShop", at, nullptr);
    auto wall = material("Workshop", {0.62f, 0.64f, 0.68f, 1});
    auto roof = material("WorkshopRoof", {0.30f, 0.32f, 0.36f, 1});
    float x = kForecourtX - 13;
    // The back wall is at x = -31 and the side walls reach from there to -19, which leaves the
    // workshop open toward the forecourt.
    box("BackWall", shop, {x - 6, 3, 0}, {0.4f, 6, 18}, wall, true);
    for (float z : {-9.0f, 9.0f}) box("SideWall", shop, {x, 3, z}, {12, 6, 0.4f}, wall, true);
    box("Roof", shop, {x, 6.2f, 0}, {12.5f, 0.4f, 18.5f}, roof);
    auto* ground = SceneObject::create("ShopGround", shop);
    ground->transform().setLocalPosition({kForecourtX - 4, -0.5f, 0});
    // An undrawn floor with its top at y = 0, from x = -33 to 1 and 24 m each way along z: from
    // behind the back wall to just past the road's centre line.
    ground->addComponent<BoxCollider>(Vec3{34, 1, 48});
    box("Lift", shop, {x, 0.3f, 0}, {3, 0.6f, 10}, material("Lift", {0.85f, 0.20f, 0.15f, 1}));
    for (float z : {-7.0f, -5.0f, 5.0f}) box("Toolbox", shop, {x - 5, 0.6f, z}, {0.9f, 1.2f, 1.4f}, material("Toolbox", {0.15f, 0.25f, 0.65f, 1}));
    for (int i = 0; i < 2; ++i) {
        auto* m = meshObject("Mechanic", shop, figureMesh({0.15f, 0.25f, 0.65f, 1}), material("Figure", Color::white()),
                             {kForecourtX - 4.5f, 0, -3.0f + 6.0f * i});
        m->transform().setLocalEulerAngles({0, 90, 0});
    }
}

void registerRepairShopScene(const std::string& name, const Pose& at) {
    // A name that is already listed keeps its first builder, so calling again is harmless but does
    // not move the shop to a new pose.
    if (BuildList::indexOf(name) >= 0) return;
    // The pose is captured by value because the builder runs later, when the caller's `at` may be
    // gone.
    BuildList::add(name, [at](Scene&) { buildRepairShop(at); });
}

// ---------------------------------------------------------------------------------------------
// Helicopter and repair service
// ---------------------------------------------------------------------------------------------
Helicopter* buildHelicopter(const HelicopterHud& c, SceneObject* driveControls) {
    auto* root = SceneObject::create("RescueHelicopter");
    auto dark = material("HeliDark", {0.15f, 0.16f, 0.18f, 1});
    std::vector<Mesh::Part> parts;
    // Turned to lie along z with the nose toward +Z; the cabin glass is ahead of the middle and
    // the tail boom behind it.
    parts.push_back({Mesh::capsule(1.3f, 6.5f, 14), {0, 0, 0}, Quat::euler({90, 0, 0}), Vec3::one(), {0.85f, 0.2f, 0.15f, 1}, 0});
    parts.push_back({Mesh::sphere(1.15f, 12, 10), {0, 0.25f, 2.4f}, {}, {1, 0.9f, 1}, {0.3f, 0.45f, 0.6f, 1}, 0});
    parts.push_back({Mesh::box({0.5f, 0.6f, 6.0f}), {0, 0.5f, -5.5f}, {}, Vec3::one(), {0.85f, 0.2f, 0.15f, 1}, 0});
    parts.push_back({Mesh::box({0.2f, 2.0f, 1.2f}), {0, 1.4f, -8.3f}, {}, Vec3::one(), {0.85f, 0.2f, 0.15f, 1}, 0});
    parts.push_back({Mesh::box({3.2f, 0.3f, 0.8f}), {0, 1.45f, 0}, {}, Vec3::one(), {0.15f, 0.16f, 0.18f, 1}, 0});
    for (float x : {-1.2f, 1.2f}) {
        parts.push_back({Mesh::box({0.15f, 0.15f, 4.5f}), {x, -1.75f, 0.2f}, {}, Vec3::one(), {0.15f, 0.16f, 0.18f, 1}, 0});
        for (float z : {-1.0f, 1.2f}) parts.push_back({Mesh::box({0.1f, 0.6f, 0.1f}), {x, -1.4f, z}, {}, Vec3::one(), {0.15f, 0.16f, 0.18f, 1}, 0});
    }
    root->addComponent<MeshRenderer>(Mesh::merge(parts, "Helicopter"), material("Props", Color::white()));
    auto* rotor = SceneObject::create("MainRotor", root);
    rotor->transform().setLocalPosition({0, 1.75f, 0});
    box("BladeA", rotor, {}, {14, 0.08f, 0.45f}, dark);
    box("BladeB", rotor, {}, {0.45f, 0.08f, 14}, dark);
    rotor->addComponent<Rotating>()->speed = 900;
    auto* tail = SceneObject::create("TailRotor", root);
    tail->transform().setLocalPosition({0.2f, 1.4f, -8.3f});
    // The blade is modelled flat; turning its holder by 90 degrees about z stands the tail rotor's
    // disc upright.
    tail->transform().setLocalEulerAngles({0, 0, 90});
    box("Blade", tail, {}, {2.4f, 0.06f, 0.25f}, dark);
    tail->addComponent<Rotating>()->speed = 1500;

    auto* heli = root->addComponent<Helicopter>();
    // two ropes from the belly: each piece's local +z points up, so a negative z scale hangs it down
    auto rope = material("Rope", {0.85f, 0.78f, 0.55f, 1});
    for (float x : {-0.8f, 0.8f}) {
        auto* piece = SceneObject::create("Rope", root);
        piece->transform().setLocalPosition({x, -1.6f, 0});
        piece->transform().setLocalEulerAngles({-90, 0, 0});
        // No length at first, so the ropes are not seen until they are let out. The strand is 1 m
        // long and starts at the piece's origin, so the z scale is the rope's length in metres and
        // stretching it leaves the upper end at the belly.
        piece->transform().setLocalScale({1, 1, 0});
        box("Strand", piece, {0, 0, 0.5f}, {0.08f, 0.08f, 1}, rope);
        heli->roshi.push_back(piece);
    }
    heli->layerMask = layerBit(kDefaultLayer);
    heli->joystickLeftRight = c.leftRight;
    heli->joystickUpDown = c.upDown;
    heli->joystickRotation = c.rotation;
    heli->mobileControll = driveControls;
    heli->helicopterBtn = c.helicopterBtn;
    heli->repairScene = c.repairScene;
    heli->loadingPanelTxt = c.loadingPanelTxt;
    heli->timerText = c.timerText;
    heli->repairTime = 90;
    // Starts equal to repairTime, so that the countdown begins full; change the two together.
    heli->repairTimeRemaining = 90;
    heli->yOffset = 20;
    heli->yDisFromBusToChoper = 8;
    heli->ropeZScale = 4.5f;
    heli->choperTweenTime = 2;
    heli->ropeTweenTime = 1;
    heli->moveSpeed = 10;
    heli->climbSpeed = 4;
    heli->turnSpeed = 45;
    heli->carryCameraDistance = 26;
    heli->carryCameraHeight = 11;
    auto* aud = root->addComponent<AudioSource>();
    aud->clip = AudioClips::get("helicopter");
    aud->loop = true;
    aud->volume = 0.8f;
    heli->aud = aud;
    if (c.setDown) {
        // The button can outlive the helicopter, so the listener holds Ref handles and checks them
        // at each press instead of keeping raw pointers. Without a hint label, `hint` stays empty
        // and nothing is shown.
        Ref<Helicopter> h = heli;
        Ref<SceneObject> hint = c.setDownHint ? Ref<SceneObject>(c.setDownHint->gameObject()) : Ref<SceneObject>();
        c.setDown->onClick.addPersistentListener([h, hint] {
            if (!h) return;
            // Read before FinishRepair, so the hint is decided by the height at the moment of the
            // press. With no height to read, the bus counts as not near the ground and the hint
            // appears; a height exactly at the limit still counts as near.
            auto height = h->BusHeightAboveGround();
            bool nearGround = height && *height <= h->busYpos + Helicopter::kSetDownHeight;
            h->FinishRepair();
            if (!nearGround && hint) hint->setActive(true);  // said why nothing happened
        });
    }
    return heli;
}

// Joins the parts that need each other: the service gets the helicopter, and the helicopter and
// the watch get the service. Helicopter, watch and call button may each be null, and that link is
// then left out. The spots are moved in, so the service owns the list.
RepairService* placeRepairService(std::vector<RepairService::RepairSpot> spots, const RepairOfferHud& offer,
                                  Helicopter* helicopter) {
    auto* o = SceneObject::create("RepairService");
    auto* rs = o->addComponent<RepairService>();
    rs->repairSpots = std::move(spots);
    rs->parentUI = offer.parentUI;
    rs->paymentUI = offer.paymentUI;
    rs->repairingScreen = offer.repairingScreen;
    rs->helicopter = helicopter;
    if (helicopter) helicopter->repairService = rs;
    if (offer.watch) offer.watch->repairService = rs;
    if (offer.callHelicopter) {
        // A Ref for the same reason as on the set-down button: a press after the service is gone
        // does nothing.
        Ref<RepairService> ref = rs;
        // The offer stays up behind the ad: a skipped or failed ad leaves it there to try again
        // (the watch takes it away once the helicopter is on its way).
        offer.callHelicopter->onClick.addPersistentListener([ref] {
            if (ref) ref->MovePlayerToTheNearestRepairShop();
        });
    }
    return rs;
}

}  // namespace content::services
