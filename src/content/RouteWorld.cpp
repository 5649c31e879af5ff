#include "content/RouteWorld.h"

#include <cmath>

#include "career/Route.h"
#include "content/Props.h"
#include "platform/Physics.h"
#include "platform/Render.h"

using namespace eng;

namespace content {

namespace {
// The road's centre line, Dhaka end first: two gentle bends between long straights.
const std::vector<Vec3> kWaypoints = {{0, 0, -70}, {0, 0, 400}, {50, 0, 750}, {50, 0, 1150}, {0, 0, 1500}, {0, 0, 1970}};
constexpr float kRoadWidth = 10.0f;
constexpr float kTerminalDepth = 17.0f;  // the arrival bay's centre from each road end
constexpr float kSpawnDepth = 48.0f;

Quat yawAlong(Vec3 dir) { return Quat::lookRotation({dir.x, 0, dir.z}); }

// Each straight is one renderer (asphalt, kerbs and lane marks in three material slots), so
// the whole road costs a handful of draws.
void layRoad(SceneObject* world, const Route& route) {
    std::vector<MaterialPtr> mats = {material("Asphalt", {0.22f, 0.22f, 0.24f, 1}), material("Kerb", {0.62f, 0.60f, 0.56f, 1}),
                                     material("LaneMark", {0.95f, 0.95f, 0.90f, 1})};
    MeshPtr unit = Mesh::box();
    for (size_t i = 1; i < route.waypoints.size(); ++i) {
        Vec3 a = route.waypoints[i - 1], b = route.waypoints[i];
        Vec3 mid = (a + b) * 0.5f;
        float len = distance(a, b);
        std::vector<Mesh::Part> parts;
        // slightly longer than the segment so bends have no gaps
        parts.push_back({unit, {0, 0.02f, 0}, {}, {kRoadWidth, 0.04f, len + kRoadWidth * 0.6f}, Color::white(), 0});
        parts.push_back({unit, {-kRoadWidth / 2 - 0.4f, 0.08f, 0}, {}, {0.8f, 0.16f, len}, Color::white(), 1});
        parts.push_back({unit, {kRoadWidth / 2 + 0.4f, 0.08f, 0}, {}, {0.8f, 0.16f, len}, Color::white(), 1});
        for (float z = -len / 2 + 3; z < len / 2 - 3; z += 12)
            parts.push_back({unit, {0, 0.045f, z}, {}, {0.18f, 0.01f, 4.0f}, Color::white(), 2});
        auto* seg = SceneObject::create("Road" + std::to_string(i), world);
        seg->transform().setPosition({mid.x, 0.0f, mid.z});
        seg->transform().setRotation(yawAlong(b - a));
        auto* r = seg->addComponent<MeshRenderer>(Mesh::merge(parts, "Road"));
        r->setSharedMaterials(mats);
    }
}

void dressRoadside(SceneObject* world, const Route& route) {
    // Deterministic scatter: the same town every run.
    uint32_t seed = 12345;
    auto rnd = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    const Color walls[] = {{0.85f, 0.78f, 0.65f, 1}, {0.78f, 0.55f, 0.45f, 1}, {0.70f, 0.72f, 0.75f, 1},
                           {0.90f, 0.86f, 0.70f, 1}, {0.60f, 0.68f, 0.58f, 1}};
    float L = route.length();
    for (float d = 60; d < L - 60; d += 38) {
        Vec3 c = route.pointAt(d), dir = route.directionAt(d);
        Vec3 right{dir.z, 0, -dir.x};
        float yaw = std::atan2(dir.x, dir.z) * kRad2Deg;
        for (int side : {-1, 1}) {
            float off = rnd(22, 30);
            Vec3 size{rnd(10, 18), rnd(6, 16), rnd(8, 12)};
            building(world, c + right * (side * off), yaw, size, walls[int(rnd(0, 4.99f))]);
            tree(world, c + right * (side * rnd(10, 14)) + dir * rnd(-10, 10), rnd(4, 7));
        }
    }
}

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
}
}  // namespace

RouteLayout buildRouteWorld() {
    RouteLayout out;
    auto* world = SceneObject::create("World");
    auto* route = world->addComponent<Route>();
    route->waypoints = kWaypoints;
    out.route = route;

    // Ground: one static box the wheels roll on, and grass to look at.
    auto* ground = SceneObject::create("Ground", world);
    ground->transform().setPosition({25, -0.5f, 950});
    ground->addComponent<BoxCollider>(Vec3{600, 1, 2600});
    meshObject("Grass", world, Mesh::plane({600, 2600}, 1), material("Grass", {0.36f, 0.55f, 0.26f, 1}), {25, 0, 950});

    layRoad(world, *route);
    dressRoadside(world, *route);

    float L = route->length();
    const char* names[2] = {"Dhaka", "Narayanganj"};
    for (int i = 0; i < 2; ++i) {
        float dv = i == 0 ? kTerminalDepth : L - kTerminalDepth;
        float ds = i == 0 ? kSpawnDepth : L - kSpawnDepth;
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

    struct Planned { const char* name; float d; bool terminal; };
    for (auto p : {Planned{"Jatrabari Stop", 330, false}, Planned{"Signboard Stop", 950, true},
                   Planned{"Chashara Stop", 1560, false}}) {
        StopSite s;
        s.name = p.name;
        s.distance = p.d;
        s.terminalFlag = p.terminal;
        s.centre = route->pointAt(p.d);
        Vec3 dir = route->directionAt(p.d);
        s.rotation = yawAlong(dir);
        s.curbSide = Vec3{-dir.z, 0, dir.x};  // left of travel toward Narayanganj
        shelter(world, s.centre + s.curbSide * 9.0f, std::atan2(-s.curbSide.x, -s.curbSide.z) * kRad2Deg);
        out.stops.push_back(s);
    }
    return out;
}

}  // namespace content
