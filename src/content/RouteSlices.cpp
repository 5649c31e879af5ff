// RouteSlices.cpp - the slice scenes "D2N Slice1" .. "D2N Slice5". Each builds its stretch of
// the route from the plan (RoutePlan.h) in steps, so that a slice streaming in never holds up a
// frame: first the road itself (drawn, the ground and the bridge under it, its lanes for the
// traffic, the service places' markers), then each junction's lights, each stop with its
// figures, and the roadside 250 m at a time.
//
// Section map
//   1. Stops and their figures
//   2. The road: main road, tapers, junctions, bridge, ground
//   3. Junction dressing
//   4. The roadside
//   5. The builder and the build list
#include <algorithm>
#include <cmath>
#include <memory>

#include "career/GameManager.h"
#include "career/Passenger.h"
#include "career/Route.h"
#include "career/RouteStop.h"
#include "career/TargetTrigger.h"
#include "content/Props.h"
#include "content/RoadKit.h"
#include "content/RoadsideKit.h"
#include "content/RoutePlan.h"
#include "content/RouteServices.h"
#include "content/RouteWorld.h"
#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "state/Global.h"
#include "traffic/TrafficManager.h"

using namespace eng;

namespace content {

namespace {

constexpr float kCrossLaneWidth = 3.5f;   // cross roads: one lane each way
constexpr float kCrossLimit = 11.1f;      // 40 km/h
constexpr float kChunk = 250.0f;          // roadside built per step

// What the steps of one slice share.
struct SliceBuild {
    const RoutePlan* plan = nullptr;
    int index = 0;
    float from = 0, to = 0;
    bool towardEnd = true;  // the run heads toward Narayanganj: stops serve that side
    bool night = false;
    Ref<SceneObject> root;
    Ref<TrafficRoad> road;
    std::vector<int> junctions;  // plan indices of this slice's junctions, in piece order
};
using Build = std::shared_ptr<SliceBuild>;

Quat yawOf(float deg) { return Quat::euler(0, deg, 0); }
Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

// ---------------------------------------------------------------------------------------------
// 1. Stops and their figures
// ---------------------------------------------------------------------------------------------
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

// A stop serves the side of the road this run drives on: its volume covers that carriageway,
// its figures wait on that kerb; shelters stand on both kerbs.
void placeStop(const SliceBuild& b, int planIndex) {
    const RoutePlan& plan = *b.plan;
    const RoutePlan::Stop& s = plan.stops[size_t(planIndex)];
    float half = plan.halfWidth(s.at);
    Vec3 centre = plan.line.pointAt(s.at), along = plan.along(s.at), right = plan.right(s.at);
    Vec3 kerb = b.towardEnd ? -right : right;  // toward this run's kerb
    auto* stop = SceneObject::create(s.name, b.root.get());
    stop->transform().setPosition(centre);
    stop->transform().setRotation(Quat::lookRotation(along));
    auto* volume = SceneObject::create("Volume", stop);
    volume->transform().setPosition(centre + kerb * (half / 2) + Vec3{0, 3, 0});
    volume->transform().setRotation(Quat::lookRotation(along));
    volume->addComponent<BoxCollider>(Vec3{half + 2, 6, 24}, Vec3{}, true);
    auto* t = volume->addComponent<TargetTrigger>();
    t->triggerType = TargetTrigger::TriggerType::BusCounter;
    t->terminal = s.terminalFlag;
    t->PCount = 3;
    auto* link = stop->addComponent<RouteStop>();
    link->stopName = s.name;
    link->trigger = t;

    auto faceAway = [](Vec3 dir) { return std::atan2(-dir.x, -dir.z) * kRad2Deg; };  // looking back along -dir
    for (Vec3 side : {kerb, -kerb}) shelter(stop, centre + side * (half + 3.2f), faceAway(side));
    Vec3 run = b.towardEnd ? along : -along;
    for (int i = 0; i < 4; ++i) {
        Vec3 at = centre + kerb * (half + 1.8f + 0.4f * float(i % 2)) + run * (-3.0f + 1.6f * float(i));
        t->passengers.push_back(figure(stop, "Waiting" + std::to_string(i), at, faceAway(kerb), kShirts[(i + planIndex) % 6]));
    }
    for (int i = 0; i < 2; ++i) {
        auto* p = figure(stop, "GettingOff" + std::to_string(i), centre + kerb * (half + 2.5f), faceAway(kerb),
                         kShirts[(i + planIndex + 3) % 6]);
        // They step out right beside the door: their own layer keeps the boarding volume from
        // taking them straight back in.
        p->gameObject()->setLayerRecursively(kAlightingLayer);
        p->gameObject()->setActive(false);
        t->Outpassengers.push_back(p);
    }
    for (int i = 0; i < 3; ++i) {
        auto* post = SceneObject::create("OutPost" + std::to_string(i), stop);
        post->transform().setPosition(centre + kerb * (half + 6.0f + float(i)) + run * (-8.0f + 8.0f * float(i)));
        t->outPost.push_back(post);
    }
}

// ---------------------------------------------------------------------------------------------
// 2. The road
// ---------------------------------------------------------------------------------------------
// Where the road narrows or widens between two lane layouts: the asphalt as a trapezoid with
// its kerbs, and for the traffic a lane from every lane of one end to every lane of the other in
// each direction (a fork one way, a merge the other).
void taper(SceneObject* root, const RoutePlan& plan, const Route::Section& a, const Route::Section& b,
           traffic::PieceDesc& piece) {
    float t0 = a.to, t1 = b.from;
    Vec3 p0 = plan.line.pointAt(t0), p1 = plan.line.pointAt(t1), right = plan.right(t0);
    float h0 = float(a.lanes) * a.laneWidth, h1 = float(b.lanes) * b.laneWidth;
    std::vector<Vertex> v = {{p0 - right * h0 + Vec3{0, 0.04f, 0}, {0, 1, 0}, Color::white(), {}},
                             {p0 + right * h0 + Vec3{0, 0.04f, 0}, {0, 1, 0}, Color::white(), {}},
                             {p1 + right * h1 + Vec3{0, 0.04f, 0}, {0, 1, 0}, Color::white(), {}},
                             {p1 - right * h1 + Vec3{0, 0.04f, 0}, {0, 1, 0}, Color::white(), {}}};
    auto* o = SceneObject::create("Taper", root);
    o->addComponent<MeshRenderer>(Mesh::fromData(std::move(v), {0, 2, 1, 0, 3, 2}, "Taper"), material("Asphalt", {0.22f, 0.22f, 0.24f, 1}));
    for (float side : {-1.0f, 1.0f}) {
        Vec3 e0 = p0 + right * (side * (h0 + 0.4f)), e1 = p1 + right * (side * (h1 + 0.4f));
        auto* k = box("Kerb", o, (e0 + e1) * 0.5f + Vec3{0, 0.08f, 0}, {0.8f, 0.16f, distance(e0, e1)}, material("Kerb", {0.62f, 0.60f, 0.56f, 1}));
        k->transform().setRotation(Quat::lookRotation(flat(e1 - e0)));
    }
    auto smooth = [](float u) { return u * u * (3 - 2 * u); };
    auto offset = [](const Route::Section& s, int lane) { return (float(s.lanes - lane) - 0.5f) * s.laneWidth; };
    for (int ka = 0; ka < a.lanes; ++ka)
        for (int kb = 0; kb < b.lanes; ++kb) {
            traffic::LaneDesc fwd, back;
            fwd.speedLimit = back.speedLimit = std::min(a.speedLimit, b.speedLimit);
            for (int i = 0; i <= 6; ++i) {
                float u = float(i) / 6.0f;
                float oa = offset(a, ka), ob = offset(b, kb);
                // toward Narayanganj on the left of the centre, toward Dhaka on its right
                fwd.points.push_back(plan.line.pointAt(t0 + (t1 - t0) * u) - right * (oa + (ob - oa) * smooth(u)));
                back.points.push_back(plan.line.pointAt(t1 - (t1 - t0) * u) + right * (ob + (oa - ob) * smooth(u)));
            }
            piece.connectors.push_back(fwd);
            piece.connectors.push_back(back);
        }
}

// Where a road ends, traffic turns round: a lane from the end of the lane arriving there
// (heading `out`, on its left at `offset` from the centre) round to the start of the lane
// leaving, `reach` metres past the end.
void uTurn(traffic::PieceDesc& piece, Vec3 end, Vec3 out, float offset, float reach = 6.0f) {
    Vec3 left{-out.z, 0, out.x};
    traffic::LaneDesc l;
    l.speedLimit = 3.5f;
    for (int i = 0; i <= 10; ++i) {
        float th = float(i) / 10.0f * kPi;
        l.points.push_back(end + out * (reach * std::sin(th)) + left * (offset * std::cos(th)));
    }
    piece.connectors.push_back(std::move(l));
}

// The bridge over the canal: decks and ramps to drive on, railings that keep a bus on them,
// piers standing in the water, the canal under it.
void bridge(SceneObject* root, const RoutePlan& plan) {
    const RoutePlan::Bridge& br = plan.bridge;
    auto* o = SceneObject::create(br.name, root);
    auto concrete = material("BridgeConcrete", {0.70f, 0.69f, 0.66f, 1});
    auto rail = material("BridgeRail", {0.85f, 0.84f, 0.80f, 1});
    float mid = (br.deckFrom + br.deckTo) / 2;
    Vec3 along = plan.along(mid), right = plan.right(mid);
    float half = plan.halfWidth(mid);
    // the driving surfaces, their tops on the road's centre line
    for (auto [s0, s1] : {std::pair{br.rampUp, br.deckFrom}, std::pair{br.deckFrom, br.deckTo}, std::pair{br.deckTo, br.rampDown}}) {
        Vec3 a = plan.line.pointAt(s0), b = plan.line.pointAt(s1);
        Quat r = Quat::lookRotation(b - a);
        auto* deck = SceneObject::create("Deck", o);
        deck->transform().setPosition((a + b) * 0.5f - r * Vec3{0, 0.35f, 0});
        deck->transform().setRotation(r);
        deck->addComponent<BoxCollider>(Vec3{2 * half + 2.4f, 0.7f, distance(a, b)});
        deck->addComponent<MeshRenderer>(Mesh::box({2 * half + 2.4f, 0.7f, distance(a, b)}), concrete);
        for (float side : {-1.0f, 1.0f}) {
            auto* railing = SceneObject::create("Railing", o);
            railing->transform().setPosition((a + b) * 0.5f + right * (side * (half + 1.0f)) + r * Vec3{0, 0.55f, 0});
            railing->transform().setRotation(r);
            railing->addComponent<BoxCollider>(Vec3{0.4f, 1.1f, distance(a, b)});
            railing->addComponent<MeshRenderer>(Mesh::box({0.4f, 1.1f, distance(a, b)}), rail);
        }
    }
    // piers in the water and on the banks, under the deck
    Vec3 deckCentre = plan.line.pointAt(mid);
    for (float k : {-1.0f, 0.0f, 1.0f}) {
        Vec3 at = flat(deckCentre) + along * (k * (br.canalWidth / 2 + 6));
        box("Pier", o, at + Vec3{0, (br.height - 0.7f) / 2, 0}, {2 * half, br.height - 0.7f, 1.6f}, concrete, true)
            ->transform().setRotation(Quat::lookRotation(along));
    }
    // the canal: water with muddy banks, running across the road
    auto water = material("CanalWater", {0.16f, 0.36f, 0.46f, 1});
    auto bank = material("CanalBank", {0.45f, 0.38f, 0.26f, 1});
    auto* canal = SceneObject::create("Canal", o);
    canal->transform().setPosition(flat(deckCentre));
    canal->transform().setRotation(Quat::lookRotation(along));
    box("Water", canal, {0, 0.015f, 0}, {1400, 0.02f, br.canalWidth}, water);
    for (float side : {-1.0f, 1.0f}) box("Bank", canal, {0, 0.012f, side * (br.canalWidth / 2 + 2.5f)}, {1400, 0.02f, 5}, bank);
    // lamps along the deck
    RoadsideChunk lamps;
    for (float d = br.deckFrom + 15; d < br.deckTo; d += 45)
        for (float side : {-1.0f, 1.0f}) {
            Vec3 p = plan.line.pointAt(d);
            lamps.streetLamp(p + right * (side * (half + 1.0f)) + Vec3{0, 1.1f, 0}, right * -side, p.y);
        }
    lamps.build(o, "Lamps", Global::dayNightMode == int(GameManager::TypeOfDay::Night));
}

// Solid ground under the stretch [from, to] and a little past it: boxes along the road.
void ground(SceneObject* root, const RoutePlan& plan, float from, float to) {
    auto* g = SceneObject::create("Ground", root);
    float lo = std::max(-40.0f, from - 40), hi = std::min(plan.length() + 40, to + 40);
    for (float s = lo; s < hi; s += 100) {
        Vec3 a = flat(plan.line.pointAt(s)), b = flat(plan.line.pointAt(std::min(s + 110, hi)));
        if (distance(a, b) < 1) continue;
        auto* box = SceneObject::create("GroundBox", g);
        box->transform().setPosition((a + b) * 0.5f + Vec3{0, -0.5f, 0});
        box->transform().setRotation(Quat::lookRotation(b - a));
        box->addComponent<BoxCollider>(Vec3{140, 1, distance(a, b)});
    }
}

void buildRoad(SliceBuild& b) {
    const RoutePlan& plan = *b.plan;
    const RoutePlan::Slice& slice = plan.slices[size_t(b.index)];
    auto* root = SceneObject::create(slice.name + " World");
    b.root = root;
    traffic::PieceDesc piece;
    piece.name = slice.name;
    for (size_t j = 0; j < plan.junctions.size(); ++j)
        if (plan.junctions[j].at > b.from && plan.junctions[j].at < b.to) b.junctions.push_back(int(j));

    // the main road, cut where its lane layout changes
    for (const Route::Section& sec : plan.sections) {
        float a = std::max(b.from, sec.from), e = std::min(b.to, sec.to);
        if (e - a < 1) continue;
        traffic::RoadDesc r;
        r.centre = plan.centreBetween(a, e);
        r.lanesForward = r.lanesBackward = sec.lanes;
        r.laneWidth = sec.laneWidth;
        r.speedLimit = sec.speedLimit;
        for (size_t k = 0; k < b.junctions.size(); ++k) {
            float at = plan.junctions[size_t(b.junctions[k])].at;
            if (at > a && at < e) r.crossings.push_back({int(k), 0, at - a, kCrossLaneWidth + 2.5f});
        }
        drawRoad(root, "Road", r);
        // at the terminals the road ends: its traffic turns round in the yard's mouth
        float offset = (float(sec.lanes) - 0.5f) * sec.laneWidth;
        if (a <= 0) uTurn(piece, r.centre.front(), -plan.along(0), offset);
        if (e >= plan.length()) uTurn(piece, r.centre.back(), plan.along(plan.length()), offset);
        piece.roads.push_back(std::move(r));
    }
    for (size_t i = 0; i + 1 < plan.sections.size(); ++i)
        if (plan.sections[i].to >= b.from && plan.sections[i + 1].from <= b.to)
            taper(root, plan, plan.sections[i], plan.sections[i + 1], piece);

    // junctions: the cross road through each, a square of asphalt where they cross
    for (size_t k = 0; k < b.junctions.size(); ++k) {
        const RoutePlan::Junction& j = plan.junctions[size_t(b.junctions[k])];
        Vec3 at = plan.line.pointAt(j.at), right = plan.right(j.at);
        traffic::JunctionDesc jd;
        jd.position = at;
        jd.greenSeconds = {25.0f, 12.0f};  // the main road, then the cross road
        jd.startOffset = j.startOffset;
        piece.junctions.push_back(jd);
        traffic::RoadDesc cross;
        cross.centre = {at - right * j.crossHalfLength, at + right * j.crossHalfLength};
        cross.lanesForward = cross.lanesBackward = 1;
        cross.laneWidth = kCrossLaneWidth;
        cross.speedLimit = kCrossLimit;
        cross.crossings.push_back({int(k), 1, j.crossHalfLength, plan.halfWidth(j.at) + 2.0f});
        drawRoad(root, j.name + " Road", cross);
        for (float end : {-1.0f, 1.0f}) {  // its traffic turns round at its far ends
            Vec3 p = at + right * (end * j.crossHalfLength);
            uTurn(piece, p, right * end, kCrossLaneWidth / 2);
            box("TurningPad", root, p + right * (end * 3.0f) + Vec3{0, 0.02f, 0}, {11, 0.04f, 11}, material("Asphalt", {0.22f, 0.22f, 0.24f, 1}));
        }
        junctionPad(root, at, 2 * std::max(plan.halfWidth(j.at), kCrossLaneWidth) + 1.6f)
            ->transform().setRotation(Quat::lookRotation(plan.along(j.at)));
        auto* g = SceneObject::create("CrossGround", root);
        g->transform().setPosition(at + Vec3{0, -0.5f, 0});
        g->transform().setRotation(Quat::lookRotation(right));
        g->addComponent<BoxCollider>(Vec3{40, 1, 2 * j.crossHalfLength + 40});
        piece.roads.push_back(std::move(cross));
    }
    if (plan.bridge.rampUp > b.from && plan.bridge.rampDown < b.to) bridge(root, plan);
    ground(root, plan, b.from, b.to);

    auto* lanes = SceneObject::create(slice.name + " Road", root);
    auto* road = lanes->addComponent<TrafficRoad>();
    road->road = std::move(piece);
    b.road = road;

    // the places kept for the road services, one named marker each
    auto* places = SceneObject::create("ServicePlaces", root);
    for (const auto& s : plan.services) {
        if (s.at < b.from || s.at >= b.to) continue;
        auto* m = SceneObject::create(s.name, places);
        m->transform().setPosition(plan.line.pointAt(s.at));
        m->transform().setRotation(yawOf(plan.yawAt(s.at) + (s.towardEnd ? 0.0f : 180.0f)));
    }
}

// ---------------------------------------------------------------------------------------------
// 3. Junction dressing
// ---------------------------------------------------------------------------------------------
void dressJunction(const SliceBuild& b, int k) {
    const RoutePlan& plan = *b.plan;
    const RoutePlan::Junction& j = plan.junctions[size_t(b.junctions[size_t(k)])];
    Vec3 at = plan.line.pointAt(j.at), a = plan.along(j.at), r = plan.right(j.at);
    float mainHalf = plan.halfWidth(j.at), crossHalf = kCrossLaneWidth;
    float mainStop = crossHalf + 2.5f, crossStop = mainHalf + 2.0f;
    auto* o = SceneObject::create(j.name, b.root.get());
    TrafficRoad* road = b.road.get();
    // each approach's pole at its kerb before the stop line, facing the traffic that stops there
    signalPole(o, road, k, 0, at - a * (mainStop + 0.6f) - r * (mainHalf + 1.2f), -a);
    signalPole(o, road, k, 0, at + a * (mainStop + 0.6f) + r * (mainHalf + 1.2f), a);
    signalPole(o, road, k, 1, at - r * (crossStop + 0.6f) + a * (crossHalf + 1.2f), -r);
    signalPole(o, road, k, 1, at + r * (crossStop + 0.6f) - a * (crossHalf + 1.2f), r);
    // houses along the cross road, lamps at the corners
    RoadsideChunk c;
    Scatter rnd(uint32_t(7919 * (k + 1) + 31 * b.index));
    bool town = plan.inTown(j.at);
    const Color walls[] = {{0.85f, 0.78f, 0.65f, 1}, {0.78f, 0.55f, 0.45f, 1}, {0.70f, 0.72f, 0.75f, 1}, {0.90f, 0.86f, 0.70f, 1}};
    float yaw = std::atan2(r.x, r.z) * kRad2Deg;  // along the cross road
    for (float dir : {-1.0f, 1.0f})
        for (float x = mainHalf + 16; x < j.crossHalfLength - 20; x += rnd(14, town ? 18 : 40))
            for (float side : {-1.0f, 1.0f}) {
                if (rnd.chance(town ? 0.1f : 0.45f)) continue;
                Vec3 size{rnd(9, 13), town ? rnd(8, 18) : rnd(5, 10), rnd(10, 14)};
                float front = crossHalf + (town ? 5.0f : rnd(8, 16));
                Vec3 p = at + r * (dir * (x + size.z / 2)) + a * (side * (front + size.x / 2));
                c.building(p, yaw, size, -side * dir, walls[int(rnd(0, 3.99f))], rnd, town);
            }
    for (float sa : {-1.0f, 1.0f})
        for (float sr : {-1.0f, 1.0f}) c.streetLamp(at + a * (sa * (crossHalf + 9)) + r * (sr * (mainHalf + 1.6f)), r * -sr, 0);
    c.build(o, "Houses", b.night);
}

// ---------------------------------------------------------------------------------------------
// 4. The roadside
// ---------------------------------------------------------------------------------------------
enum class Thing { Building, Tree, Lamp, Field };

// Whether something may stand at `d` on `side` (-1 left of the Narayanganj-bound lanes, +1
// right), `reach` metres along the road on each side of `d`: the terminals' yards, junctions,
// stops, the services' forecourts and toll plazas, and the bridge stay clear.
bool allowed(const RoutePlan& plan, Thing what, float d, float side, float reach) {
    float L = plan.length();
    if (d - reach < 120 || d + reach > L - 120) return false;
    auto near = [&](float at, float r) { return std::fabs(d - at) < r + reach; };
    const RoutePlan::Bridge& br = plan.bridge;
    if (d + reach > br.rampUp - 20 && d - reach < br.rampDown + 20) return false;
    if (what == Thing::Field) return true;
    for (const auto& j : plan.junctions)
        if (near(j.at, kCrossLaneWidth + (what == Thing::Building ? 12.0f : 4.0f))) return false;
    for (const auto& s : plan.stops)
        if (near(s.at, 16)) return false;
    for (const auto& s : plan.services) {
        if (s.kind == Route::PlaceKind::TollPlaza) {
            if (near(s.at, 45)) return false;
            continue;
        }
        float forecourt = s.towardEnd ? -1.0f : 1.0f;  // the pose's left
        if (side == forecourt && near(s.at, 55)) return false;
    }
    return true;
}

void dressChunk(const SliceBuild& b, float c0, float c1, uint32_t seed) {
    const RoutePlan& plan = *b.plan;
    RoadsideChunk c;
    Scatter rnd(seed);
    const Color walls[] = {{0.85f, 0.78f, 0.65f, 1}, {0.78f, 0.55f, 0.45f, 1}, {0.70f, 0.72f, 0.75f, 1},
                           {0.90f, 0.86f, 0.70f, 1}, {0.60f, 0.68f, 0.58f, 1}, {0.88f, 0.70f, 0.62f, 1}};
    const Color fields[] = {{0.42f, 0.60f, 0.25f, 1}, {0.55f, 0.62f, 0.22f, 1}, {0.80f, 0.72f, 0.20f, 1}, {0.50f, 0.42f, 0.28f, 1}};
    for (float side : {-1.0f, 1.0f}) {
        for (float d = c0 + rnd(0, 6); d < c1;) {
            bool town = plan.inTown(d);
            float frontage = town ? rnd(10, 16) : rnd(10, 18);
            float mid = d + frontage / 2;
            if (mid < c1 && allowed(plan, Thing::Building, mid, side, frontage / 2) && (town || rnd.chance(0.55f))) {
                float half = plan.halfWidth(mid);
                Vec3 size{town ? rnd(10, 14) : rnd(9, 13), town ? rnd(9, 22) : rnd(5, 12), frontage};
                float front = town ? half + 4.8f : half + rnd(12, 24);
                Vec3 at = flat(plan.line.pointAt(mid)) + plan.right(mid) * (side * (front + size.x / 2));
                c.building(at, plan.yawAt(mid), size, -side, walls[int(rnd(0, 5.99f))], rnd, town || rnd.chance(0.35f));
            }
            d += frontage + (town ? rnd(0.5f, 2.5f) : rnd(6, 30));
        }
        for (float d = c0 + rnd(2, 12); d < c1; d += plan.inTown(d) ? rnd(30, 45) : rnd(14, 26)) {
            if (!allowed(plan, Thing::Tree, d, side, 3)) continue;
            float off = plan.halfWidth(d) + (plan.inTown(d) ? 3.4f : rnd(9, 13));
            c.tree(flat(plan.line.pointAt(d)) + plan.right(d) * (side * off), rnd(4, 7));
        }
        // lamps every 50 m, the two sides staggered
        for (float d = std::ceil((c0 - (side > 0 ? 25 : 0)) / 50) * 50 + (side > 0 ? 25 : 0); d < c1; d += 50) {
            if (d < c0 || !allowed(plan, Thing::Lamp, d, side, 4)) continue;
            c.streetLamp(flat(plan.line.pointAt(d)) + plan.right(d) * (side * (plan.halfWidth(d) + 1.6f)), plan.right(d) * -side, 0);
        }
        // pavements in the towns, fields out of them
        for (float d = c0; d < c1; d += 50) {
            float e = std::min(d + 50, c1), m = (d + e) / 2;
            if (plan.inTown(m) && allowed(plan, Thing::Field, m, side, 25)) {
                float half = plan.halfWidth(m);
                c.patch(flat(plan.line.pointAt(m)) + plan.right(m) * (side * (half + 2.8f)) + Vec3{0, 0.1f, 0}, plan.yawAt(m),
                        {4.0f, e - d + 1.0f}, {0.58f, 0.56f, 0.52f, 1});
            } else if (!plan.inTown(m) && rnd.chance(0.5f) && allowed(plan, Thing::Field, m, side, 25)) {
                float off = plan.halfWidth(m) + rnd(50, 120);
                Vec2 size{rnd(50, 140), rnd(40, 90)};
                c.patch(flat(plan.line.pointAt(m)) + plan.right(m) * (side * (off + size.x / 2)) + Vec3{0, 0.012f, 0},
                        plan.yawAt(m) + rnd(-8, 8), size, fields[int(rnd(0, 3.99f))]);
            }
        }
    }
    if (!c.empty()) c.build(b.root.get(), "Roadside " + std::to_string(int(c0)), b.night);
}

// ---------------------------------------------------------------------------------------------
// 5. The builder and the build list
// ---------------------------------------------------------------------------------------------
void buildSlice(int index) {
    const RoutePlan& plan = routePlan();
    auto b = std::make_shared<SliceBuild>();
    b->plan = &plan;
    b->index = index;
    b->from = plan.slices[size_t(index)].from;
    b->to = plan.slices[size_t(index)].to;
    b->towardEnd = Route::runHeadsToEnd();
    b->night = Global::dayNightMode == int(GameManager::TypeOfDay::Night);
    buildRoad(*b);
    // the rest a piece per frame; each step does nothing if its slice went meanwhile
    auto later = [b](auto fn) {
        SceneManager::addBuildStep([b, fn] {
            if (b->root) fn(*b);
        });
    };
    for (size_t k = 0; k < b->junctions.size(); ++k) later([k](SliceBuild& s) { dressJunction(s, int(k)); });
    later([](SliceBuild& s) { services::placeSliceServices(s.root.get(), s.from, s.to); });  // at the kept places
    for (size_t i = 0; i < plan.stops.size(); ++i)
        if (plan.stops[i].at >= b->from && plan.stops[i].at < b->to) later([i](SliceBuild& s) { placeStop(s, int(i)); });
    uint32_t n = 0;
    for (float c0 = b->from; c0 < b->to; c0 += kChunk, ++n) {
        float c1 = std::min(b->to, c0 + kChunk);
        uint32_t seed = uint32_t(index) * 1000u + n;
        later([c0, c1, seed](SliceBuild& s) { dressChunk(s, c0, c1, seed); });
    }
}
}  // namespace

void registerRouteSlices() {
    const RoutePlan& plan = routePlan();
    for (size_t i = 0; i < plan.slices.size(); ++i)
        BuildList::add(plan.slices[i].name, [i](Scene&) { buildSlice(int(i)); });
}

}  // namespace content
