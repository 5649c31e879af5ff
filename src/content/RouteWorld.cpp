// RouteWorld.cpp - the run scene's share of the route: the Route facility, the ground to the
// horizon, the terminal yards, the slice volumes and loaders, the navigation markers.
#include "content/RouteWorld.h"

#include <algorithm>
#include <cmath>

#include "career/BusPositionController.h"
#include "career/DefaultSliceLoader.h"
#include "career/GameManager.h"
#include "career/Route.h"
#include "career/ScenePartLoader.h"
#include "content/Props.h"
#include "content/RoutePlan.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "state/Global.h"

using namespace eng;

namespace content {

void routeLayers() {
    Physics::setLayerName(kAlightingLayer, "Alighting");
    Physics::setLayerName(kNavigationLayer, "Navigation");
    Physics::setLayerName(kDestinationLayer, "Destinations");
    Physics::setLayerName(kSliceVolumeLayer, "SliceVolume");
    Physics::ignoreLayerCollision(kAlightingLayer, kBoardingLayer);
    for (int l = 0; l < 32; ++l) {
        Physics::ignoreLayerCollision(kNavigationLayer, l, l != kDestinationLayer);
        Physics::ignoreLayerCollision(kDestinationLayer, l, l != kNavigationLayer);
        if (l != kNavigationLayer && l != kDestinationLayer)
            Physics::ignoreLayerCollision(kSliceVolumeLayer, l, l != kLocalBusLayer && l != kRemoteBusLayer);
    }
}

namespace {
Quat yawAlong(Vec3 dir) { return Quat::lookRotation({dir.x, 0, dir.z}); }

void terminalYard(SceneObject* world, const TerminalSite& t, Vec3 outward) {
    auto* yard = SceneObject::create(t.name + " Yard", world);
    yard->transform().setPosition(t.volumeCentre);
    yard->transform().setRotation(yawAlong(outward));
    auto concrete = material("Concrete", {0.66f, 0.66f, 0.64f, 1});
    auto roof = material("TerminalRoof", {0.80f, 0.25f, 0.15f, 1});
    auto steel = material("Steel", {0.55f, 0.57f, 0.60f, 1});
    box("Apron", yard, {0, 0.03f, 10}, {36, 0.05f, 60}, concrete);
    // the hall across the far end, with a canopy over the bays
    box("Hall", yard, {0, 5, 44}, {40, 10, 10}, material("TerminalHall", {0.93f, 0.90f, 0.82f, 1}), true);
    box("Canopy", yard, {0, 6.2f, 8}, {26, 0.3f, 30}, roof);
    for (float x : {-12.0f, 12.0f})
        for (float z : {-6.0f, 8.0f, 22.0f}) box("Pillar", yard, {x, 3.1f, z}, {0.5f, 6.2f, 0.5f}, steel);
    // the ground a run starts on, reaching along the road past the departure bay: the bus
    // stands on it while the first slice is still on its way
    auto* slab = SceneObject::create("YardGround", yard);
    slab->transform().setLocalPosition({0, -0.5f, -30});
    slab->addComponent<BoxCollider>(Vec3{90, 1, 200});
}

// A slice's volume: a box along the chord of its stretch of road, reaching `overlap` metres of
// road past each end and far to both sides, so that the bus is inside the next slice's volume
// well before it leaves this one.
void sliceVolume(SceneObject* parent, const RoutePlan& plan, const RoutePlan::Slice& s) {
    float from = std::max(-150.0f, s.from - plan.sliceOverlap), to = std::min(plan.length() + 150.0f, s.to + plan.sliceOverlap);
    Vec3 a = plan.line.pointAt(std::max(0.0f, from)), b = plan.line.pointAt(std::min(plan.length(), to));
    Vec3 axis = b - a;
    axis.y = 0;
    axis = axis.normalized();
    Vec3 side{axis.z, 0, -axis.x};
    float lo = 1e9f, hi = -1e9f, left = 0, right = 0;
    for (float d = std::max(0.0f, from); d <= std::min(plan.length(), to) + 0.1f; d += 10.0f) {
        Vec3 p = plan.line.pointAt(d) - a;
        float u = dot(p, axis), v = dot(p, side);
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        left = std::min(left, v);
        right = std::max(right, v);
    }
    if (from < 0) lo += from;  // past the terminal's end of the road, into its yard
    if (to > plan.length()) hi += to - plan.length();
    constexpr float kSide = 260.0f;  // reaches over the cross roads and the fields
    auto* o = SceneObject::create(s.name, parent);
    o->setLayer(kSliceVolumeLayer);
    Vec3 centre = a + axis * ((lo + hi) / 2) + side * ((left + right) / 2);
    o->transform().setPosition({centre.x, 60, centre.z});
    o->transform().setRotation(yawAlong(axis));
    o->addComponent<BoxCollider>(Vec3{right - left + 2 * kSide, 260, hi - lo}, Vec3{}, true);
    o->addComponent<ScenePartLoader>();
}

// The markers the navigation arrow walks, in the order this run meets them: every stop in
// Local Service, then the far terminal (only that in City Service).
void destinations(const RoutePlan& plan, const Route& route, bool localService) {
    auto* list = SceneObject::create("Destinations");
    bool towardEnd = Route::runHeadsToEnd();
    std::vector<float> at;
    if (localService)
        for (const auto& s : plan.stops) at.push_back(s.at);
    if (!towardEnd) std::reverse(at.begin(), at.end());
    at.push_back(route.terminalDistance[towardEnd ? 1 : 0]);
    for (size_t i = 0; i < at.size(); ++i) {
        bool terminal = i + 1 == at.size();
        auto* m = SceneObject::create(terminal ? "Marker Terminal" : "Marker " + std::to_string(i), list);
        m->setTag("Destination");
        m->setLayer(kDestinationLayer);
        float half = plan.halfWidth(at[i]);
        Vec3 p = terminal ? route.pointAt(at[i]) : route.pointAt(at[i]) + plan.right(at[i]) * (towardEnd ? -half / 2 : half / 2);
        m->transform().setPosition(p);
        m->transform().setRotation(yawAlong(plan.along(at[i])));
        m->addComponent<BoxCollider>(Vec3{terminal ? 2 * half + 4 : half + 2, 10, terminal ? 20.0f : 14.0f}, Vec3{0, 4, 0}, true);
    }
}
}  // namespace

RouteLayout buildRouteWorld(GameManager* manager) {
    routeLayers();
    const RoutePlan& plan = routePlan();
    RouteLayout out;
    auto* world = SceneObject::create("World");
    auto* route = world->addComponent<Route>();
    fillRoute(*route, plan);
    out.route = route;

    // Grass to the horizon under every slice (each slice brings its own solid ground).
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    for (Vec3 p : plan.line.points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
    }
    Vec2 size{maxX - minX + 3000, maxZ - minZ + 3000};
    meshObject("Grass", world, Mesh::plane(size, 1), material("Grass", {0.36f, 0.55f, 0.26f, 1}),
               {(minX + maxX) / 2, 0, (minZ + maxZ) / 2});

    float L = plan.length();
    const char* names[2] = {"Dhaka", "Narayanganj"};
    for (int i = 0; i < 2; ++i) {
        float dv = i == 0 ? plan.terminalDepth : L - plan.terminalDepth;
        float ds = i == 0 ? plan.spawnDepth : L - plan.spawnDepth;
        bool towardEnd = i == 0;
        Vec3 dir = route->directionAt(ds) * (towardEnd ? 1.0f : -1.0f);
        TerminalSite& t = out.terminals[i];
        t.name = names[i];
        t.volumeCentre = route->pointAt(dv);
        t.rotation = yawAlong(route->directionAt(dv));
        t.spawn = route->lanePoint(ds, towardEnd) + Vec3{0, 0.2f, 0};
        t.spawnRotation = yawAlong(dir);
        terminalYard(world, t, -dir);
    }

    // Streaming: a volume per slice, the start slice's loader, the online buses' positions.
    auto* streaming = SceneObject::create("Streaming");
    for (const auto& s : plan.slices) sliceVolume(streaming, plan, s);
    streaming->addComponent<DefaultSliceLoader>();
    auto* positions = streaming->addComponent<BusPositionController>();
    auto* end = SceneObject::create("RouteEnd", streaming);
    end->transform().setPosition(out.terminals[1].volumeCentre);
    positions->endPosition = end;
    if (manager) manager->busPositionController = positions;

    // an online race puts its own markers along its course (OnlineRun.cpp)
    bool local = Global::selectedJobType == int(GameManager::GameMode::LocalService);
    if (!Global::isMultiplayer) destinations(plan, *route, local);
    return out;
}

}  // namespace content
