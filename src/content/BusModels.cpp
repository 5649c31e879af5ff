// BusModels.cpp - generated bus models. Section map:
//   1. Shapes      a prism from a side profile, the wheel, the door leaf
//   2. Geometry    where the axles, doors, windows and lamps of a look sit
//   3. The body    one merged mesh in five material slots
//   4. Objects     display and drivable buses, the door animations
//   5. Looks       the catalogue's buses
#include "content/BusModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "content/Props.h"
#include "garage/BusLamps.h"
#include "platform/Animation.h"
#include "platform/Physics.h"
#include "platform/Vehicle.h"

using namespace eng;

namespace content {

namespace {

constexpr float kWidth = 2.5f;
constexpr float kFloor = 0.55f;      // underside of the body above the ground
constexpr float kWheelRadius = 0.5f;
constexpr float kWheelMount = 0.5f;  // suspension tops, in the bus's space
constexpr float kTrack = 2.2f;
constexpr float kDash = 0.95f;       // windscreen's lower edge above the floor

const Color kDark{0.07f, 0.07f, 0.08f, 1};
const Color kRubber{0.10f, 0.10f, 0.11f, 1};
const Color kSteel{0.62f, 0.64f, 0.66f, 1};
const Color kChrome{0.80f, 0.82f, 0.85f, 1};
const Color kAmber{1.0f, 0.62f, 0.12f, 1};
const Color kBoard{0.95f, 0.75f, 0.20f, 1};

// ---------------------------------------------------------------------------------------------
// 1. Shapes
// ---------------------------------------------------------------------------------------------
// A solid across the bus (x from -w/2 to w/2) whose side outline is `profile`: a convex
// polygon of (z, y) points in counter-clockwise order seen from +x.
MeshPtr prism(const std::vector<Vec2>& profile, float w, Color color = Color::white()) {
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    size_t n = profile.size();
    for (float side : {-1.0f, 1.0f}) {  // the two side caps, fanned from the first point
        uint32_t base = uint32_t(v.size());
        for (const Vec2& p : profile) v.push_back({{side * w / 2, p.y, p.x}, {side, 0, 0}, color, {p.x, p.y}});
        for (uint32_t i = 1; i + 1 < n; ++i) {
            idx.insert(idx.end(), {base, base + i, base + i + 1});
        }
    }
    for (size_t i = 0; i < n; ++i) {  // the faces around the outline
        Vec2 a = profile[i], b = profile[(i + 1) % n];
        Vec2 e{b.x - a.x, b.y - a.y};
        float len = std::sqrt(e.x * e.x + e.y * e.y);
        if (len < 1e-5f) continue;
        Vec3 normal{0, -e.x / len, e.y / len};  // outward for a counter-clockwise outline
        uint32_t base = uint32_t(v.size());
        v.push_back({{-w / 2, a.y, a.x}, normal, color, {0, 0}});
        v.push_back({{w / 2, a.y, a.x}, normal, color, {1, 0}});
        v.push_back({{w / 2, b.y, b.x}, normal, color, {1, 1}});
        v.push_back({{-w / 2, b.y, b.x}, normal, color, {0, 1}});
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return Mesh::fromData(std::move(v), std::move(idx), "Prism");  // winding follows the normals
}

// A tyre with a steel hub and five bolts, its axle along x, so that a spinning wheel shows it.
MeshPtr wheelMesh() {
    static MeshPtr m;
    if (m) return m;
    Quat axleX = Quat::euler(0, 0, 90);
    std::vector<Mesh::Part> p;
    p.push_back({Mesh::cylinder(kWheelRadius, 0.34f, 20), {}, axleX, Vec3::one(), kRubber, 0});
    p.push_back({Mesh::cylinder(0.30f, 0.36f, 16), {}, axleX, Vec3::one(), kSteel, 0});
    p.push_back({Mesh::cylinder(0.09f, 0.40f, 8), {}, axleX, Vec3::one(), kDark, 0});
    for (int i = 0; i < 5; ++i) {
        float a = float(i) * 72.0f * kDeg2Rad;
        p.push_back({Mesh::box({0.40f, 0.05f, 0.05f}), {0, 0.19f * std::cos(a), 0.19f * std::sin(a)}, {}, Vec3::one(), kDark, 0});
    }
    m = Mesh::merge(p, "Wheel");
    return m;
}

// A door leaf hanging from its hinge at the front edge: a dark frame with glass above the
// waist. Slot 0 frame, slot 1 glass.
MeshPtr doorLeafMesh(float w, float h) {
    std::vector<Mesh::Part> p;
    p.push_back({Mesh::box({0.05f, h, w}), {0, h / 2, -w / 2}, {}, Vec3::one(), kDark, 0});
    p.push_back({Mesh::box({0.06f, h * 0.55f, w - 0.16f}), {0, h * 0.66f, -w / 2}, {}, Vec3::one(), {0.45f, 0.55f, 0.64f, 1}, 1});
    p.push_back({Mesh::box({0.07f, 0.04f, w - 0.1f}), {0, h * 0.36f, -w / 2}, {}, Vec3::one(), kChrome, 0});
    return Mesh::merge(p, "DoorLeaf");
}

// ---------------------------------------------------------------------------------------------
// 2. Geometry
// ---------------------------------------------------------------------------------------------
struct Door {
    float front = 0, width = 1.0f, height = 2.0f;  // z of the hinge (front edge)
    float centre() const { return front - width / 2; }
};

struct Layout {
    float rear = 0, front = 0, cabFront = 0;  // z of the back, the nose, the windscreen's foot
    float top = 0;                             // y of the roof
    float rakeRun = 0;                         // how far the windscreen's top sits back
    std::vector<float> axles;                  // z of each axle, front first
    Door frontDoor, middleDoor;
    // z of the windscreen at height y (it leans back from the dash line to the roof)
    float screenZ(float y) const {
        float rise = top - (kFloor + kDash);
        return cabFront - rakeRun * std::clamp((y - kFloor - kDash) / rise, 0.0f, 1.0f);
    }
};

Layout layoutOf(const BusLook& l) {
    Layout g;
    g.front = l.length / 2;
    g.rear = -l.length / 2;
    g.cabFront = g.front - l.nose;
    g.top = kFloor + l.height;
    g.rakeRun = std::tan(l.rake * kDeg2Rad) * (l.height - kDash);
    float frontOverhang = l.nose > 0 ? l.nose + 0.85f : std::clamp(l.length * 0.2f, 1.6f, 2.6f);
    float rearOverhang = std::clamp(l.length * 0.24f, 1.4f, 3.1f);
    float frontAxle = g.front - frontOverhang, rearAxle = g.rear + rearOverhang;
    g.axles = {frontAxle};
    if (l.sixWheels) g.axles.insert(g.axles.end(), {rearAxle + 0.68f, rearAxle - 0.68f});
    else g.axles.push_back(rearAxle);

    float doorH = std::min(2.15f, l.height - 0.45f);
    // The front door goes ahead of the front wheel when the overhang has room, else behind it.
    float ahead = frontAxle + kWheelRadius + 0.12f;
    g.frontDoor = {g.cabFront - 0.25f - ahead >= 1.0f ? ahead + 1.05f : frontAxle - kWheelRadius - 0.12f, 1.05f, doorH};
    if (g.frontDoor.front > g.cabFront - 0.2f) g.frontDoor.front = g.cabFront - 0.2f;
    // the middle door sits between the axles, a little behind the middle
    g.middleDoor = {(frontAxle + g.axles[1]) / 2 + 0.2f, 1.2f, doorH};
    return g;
}

// Stretches of the left side that a door leaves free for windows, from rear to front.
std::vector<std::pair<float, float>> leftWindowRuns(const BusLook& l, const Layout& g, float from, float to) {
    std::vector<std::pair<float, float>> gaps = {{g.frontDoor.front - g.frontDoor.width - 0.12f, g.frontDoor.front + 0.12f}};
    if (l.middleDoor) gaps.push_back({g.middleDoor.front - g.middleDoor.width - 0.12f, g.middleDoor.front + 0.12f});
    std::sort(gaps.begin(), gaps.end());
    std::vector<std::pair<float, float>> runs;
    float z = from;
    for (auto [a, b] : gaps) {
        if (a - z > 0.3f) runs.push_back({z, std::min(a, to)});
        z = std::max(z, b);
    }
    if (to - z > 0.3f) runs.push_back({z, to});
    return runs;
}

// ---------------------------------------------------------------------------------------------
// 3. The body
// ---------------------------------------------------------------------------------------------
struct Body {
    std::vector<Mesh::Part> parts;
    void add(MeshPtr m, Vec3 at, int slot, Color c = Color::white(), Quat r = {}) {
        parts.push_back({std::move(m), at, r, Vec3::one(), c, slot});
    }
    void box(Vec3 size, Vec3 at, int slot, Color c = Color::white(), Quat r = {}) { add(Mesh::box(size), at, slot, c, r); }
};

// The window band of one deck on both sides, with pillars, and a stripe below it.
void windowBand(Body& b, const BusLook& l, const Layout& g, float bottom, float height, Color glass) {
    float rear = g.rear + 0.45f;
    float front = g.screenZ(bottom + height) - 0.12f;
    float mid = bottom + height / 2;
    auto run = [&](float side, float z0, float z1) {
        float x = side * (kWidth / 2 + 0.012f);
        b.box({0.03f, height, z1 - z0}, {x, mid, (z0 + z1) / 2}, kGlassSlot, glass);
        int panes = std::max(1, int(std::round((z1 - z0) / 1.35f)));
        for (int i = 1; i < panes; ++i) {
            float z = z0 + (z1 - z0) * float(i) / float(panes);
            b.box({0.05f, height + 0.02f, 0.09f}, {side * (kWidth / 2 + 0.02f), mid, z}, kTrimSlot, kDark);
        }
    };
    run(1, rear, front);
    for (auto [z0, z1] : leftWindowRuns(l, g, rear, front)) run(-1, z0, z1);
    for (float side : {-1.0f, 1.0f})
        b.box({0.03f, 0.12f, g.cabFront - g.rear - 0.2f}, {side * (kWidth / 2 + 0.02f), bottom - 0.16f, (g.cabFront + g.rear) / 2},
              kTrimSlot, l.stripe);
}

MeshPtr bodyMesh(const BusLook& l) {
    Layout g = layoutOf(l);
    Body b;
    Color glass = l.tinted ? Color{0.35f, 0.38f, 0.45f, 1} : Color{0.62f, 0.74f, 0.84f, 1};
    float y0 = kFloor, dash = kFloor + kDash;

    // the painted shell: a side outline with the windscreen leaning back, and the bonnet
    b.add(prism({{g.rear, y0}, {g.cabFront, y0}, {g.cabFront, dash}, {g.cabFront - g.rakeRun, g.top}, {g.rear, g.top}}, kWidth),
          {}, kPaintSlot);
    if (l.nose > 0) b.add(prism({{g.cabFront, y0}, {g.front, y0}, {g.front, y0 + 0.8f}, {g.cabFront, dash}}, kWidth - 0.1f), {},
                          kPaintSlot);
    if (l.chamfer)  // a raised roof cap reads as rounded edges
        b.box({kWidth - 0.5f, 0.14f, g.cabFront - g.rakeRun - g.rear - 0.5f}, {0, g.top + 0.07f, (g.cabFront - g.rakeRun + g.rear) / 2},
              kPaintSlot);

    // windows: one band per deck, the windscreen on the slanted front, the rear window
    windowBand(b, l, g, y0 + 1.2f, l.windowHeight, glass);
    if (l.decks > 1) windowBand(b, l, g, y0 + 2.55f, 0.95f, glass);
    {
        float lowY = dash + 0.08f, highY = (l.decks > 1 ? y0 + 2.1f : g.top - 0.2f);
        Vec3 lo{0, lowY, g.screenZ(lowY)}, hi{0, highY, g.screenZ(highY)};
        Vec3 up = hi - lo;
        Vec3 normal = Vec3{0, g.rakeRun, l.height - kDash}.normalized();
        Quat face = Quat::lookRotation(normal, up.normalized());
        Vec3 mid = (lo + hi) * 0.5f + normal * 0.015f;
        b.box({kWidth - 0.22f, up.length(), 0.03f}, mid, kGlassSlot, glass, face);
        // destination board along the windscreen's top
        Vec3 board = hi + normal * 0.03f - up.normalized() * 0.18f;
        b.box({1.7f, 0.26f, 0.03f}, board, kTrimSlot, kBoard, face);
        if (l.decks > 1) {
            float uy = y0 + 2.55f;
            b.box({kWidth - 0.3f, 0.95f, 0.03f}, {0, uy + 0.475f, g.screenZ(uy + 0.5f) + 0.015f}, kGlassSlot, glass);
        }
        // wipers
        for (float x : {-0.5f, 0.45f})
            b.box({0.04f, 0.75f, 0.02f}, lo + Vec3{x, 0.38f, 0} + normal * 0.035f, kTrimSlot, kDark, face * Quat::euler(0, 0, 25));
    }
    b.box({kWidth - 0.6f, 0.85f, 0.03f}, {0, g.top - 0.75f, g.rear - 0.012f}, kGlassSlot, glass);

    // bands: skirt along the bottom and a roof edge
    b.box({kWidth + 0.02f, 0.32f, g.cabFront - g.rear + 0.02f}, {0, y0 + 0.16f, (g.cabFront + g.rear) / 2}, kTrimSlot, l.skirt);
    // wheel arches on both sides
    for (size_t i = 0; i < g.axles.size(); ++i) {
        if (l.sixWheels && i == 2) continue;  // the twin axle shares one long arch
        float z = (l.sixWheels && i == 1) ? (g.axles[1] + g.axles[2]) / 2 : g.axles[i];
        float len = (l.sixWheels && i == 1) ? 2.55f : 1.25f;
        for (float side : {-1.0f, 1.0f})
            b.box({0.04f, 0.62f, len}, {side * (kWidth / 2 + 0.02f), 0.72f, z}, kTrimSlot, kDark);
    }
    // dark openings behind the door leaves, seen while the doors are open
    auto opening = [&](const Door& d) {
        b.box({0.02f, d.height, d.width}, {-kWidth / 2 - 0.006f, y0 + d.height / 2, d.centre()}, kTrimSlot, kDark);
    };
    opening(g.frontDoor);
    if (l.middleDoor) opening(g.middleDoor);

    // the front: bumper, grille, lamps, indicators, mirrors
    float nose = g.front;
    float faceZ = l.nose > 0 ? nose : g.cabFront;
    b.box({kWidth + 0.06f, 0.34f, 0.24f}, {0, y0 + 0.05f, nose + 0.08f}, kTrimSlot, kDark);
    b.box({1.2f, 0.32f, 0.03f}, {0, y0 + 0.5f, faceZ + 0.012f}, kTrimSlot, kDark);
    for (float x : {-0.86f, 0.86f}) {
        b.box({0.46f, 0.22f, 0.05f}, {x, y0 + 0.5f, faceZ + 0.02f}, kHeadLampSlot);
        b.box({0.16f, 0.12f, 0.05f}, {x * 1.2f, y0 + 0.28f, faceZ + 0.02f}, kTrimSlot, kAmber);
        float side = x < 0 ? -1.0f : 1.0f;
        b.box({0.32f, 0.04f, 0.04f}, {side * (kWidth / 2 + 0.15f), y0 + 2.05f, g.cabFront - 0.3f}, kTrimSlot, kDark);
        b.box({0.06f, 0.42f, 0.2f}, {side * (kWidth / 2 + 0.32f), y0 + 1.85f, g.cabFront - 0.28f}, kTrimSlot, kDark);
    }
    // the back: bumper, tail lamps, number plate
    b.box({kWidth + 0.06f, 0.34f, 0.22f}, {0, y0 + 0.05f, g.rear - 0.07f}, kTrimSlot, kDark);
    for (float x : {-1.02f, 1.02f}) {
        b.box({0.3f, 0.62f, 0.05f}, {x, y0 + 0.72f, g.rear - 0.02f}, kTailLampSlot);
        b.box({0.3f, 0.14f, 0.05f}, {x, y0 + 0.32f, g.rear - 0.02f}, kTrimSlot, kAmber);
    }
    b.box({0.55f, 0.16f, 0.03f}, {0, y0 + 0.45f, g.rear - 0.02f}, kTrimSlot, {0.92f, 0.92f, 0.88f, 1});

    // on the roof
    float roofMid = (g.cabFront - g.rakeRun + g.rear) / 2;
    if (l.roofUnit) {
        b.box({1.5f, 0.3f, 2.6f}, {0, g.top + 0.15f, roofMid - 0.5f}, kTrimSlot, {0.82f, 0.83f, 0.84f, 1});
        b.box({1.3f, 0.05f, 2.3f}, {0, g.top + 0.32f, roofMid - 0.5f}, kTrimSlot, {0.3f, 0.32f, 0.34f, 1});
    }
    if (l.roofRack) {
        float len = g.cabFront - g.rakeRun - g.rear - 1.6f;
        for (float x : {-0.95f, 0.95f}) b.box({0.06f, 0.12f, len}, {x, g.top + 0.22f, roofMid}, kTrimSlot, kChrome);
        for (int i = 0; i < 6; ++i)
            b.box({1.96f, 0.05f, 0.06f}, {0, g.top + 0.16f, roofMid - len / 2 + len * float(i) / 5}, kTrimSlot, kChrome);
    }
    return Mesh::merge(b.parts, "BusBody");
}

struct Model {
    BusLook look;
    Layout layout;
    MeshPtr body, frontLeaf, middleLeaf;
};

// Models are made once per look and shared by every bus built from it.
const Model& modelFor(const BusLook& l) {
    static std::map<std::string, Model> cache;
    char key[256];
    std::snprintf(key, sizeof key, "%.2f/%.2f/%d/%d/%d/%.2f/%.1f/%.2f/%d%d%d%d/%.2f,%.2f,%.2f/%.2f,%.2f,%.2f", l.length, l.height,
                  l.decks, l.sixWheels, l.middleDoor, l.nose, l.rake, l.windowHeight, l.roofUnit, l.roofRack, l.chamfer, l.tinted,
                  l.stripe.r, l.stripe.g, l.stripe.b, l.skirt.r, l.skirt.g, l.skirt.b);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    Model m{l, layoutOf(l), bodyMesh(l), nullptr, nullptr};
    m.frontLeaf = doorLeafMesh(m.layout.frontDoor.width, m.layout.frontDoor.height);
    m.middleLeaf = doorLeafMesh(m.layout.middleDoor.width, m.layout.middleDoor.height);
    return cache.emplace(key, std::move(m)).first->second;
}

// ---------------------------------------------------------------------------------------------
// 4. Objects
// ---------------------------------------------------------------------------------------------
std::vector<MaterialPtr> bodyMaterials() {
    auto lamp = [](const char* name, Color c) {
        MaterialPtr m = material(name, c);
        m->setColor("_EmissionColor", c);  // the glow, switched by the "_EMISSION" keyword
        return m;
    };
    return {material("BusPaint", Color::white()), material("BusGlass", Color::white()), material("BusTrim", Color::white()),
            lamp("BusHeadLamp", {1.0f, 0.96f, 0.82f, 1}), lamp("BusTailLamp", {0.9f, 0.08f, 0.06f, 1})};
}

std::vector<Vec3> wheelPositions(const Layout& g) {
    std::vector<Vec3> out;
    for (float z : g.axles)
        for (float x : {-kTrack / 2, kTrack / 2}) out.push_back({x, kWheelMount, z});
    return out;
}

// The body renderer, the wheels and the door leaves; returns the wheel objects.
std::vector<SceneObject*> addModel(SceneObject& root, const Model& m) {
    auto* body = SceneObject::create("Body", &root);
    body->addComponent<MeshRenderer>(m.body)->setSharedMaterials(bodyMaterials());
    auto* lamps = root.addComponent<BusLamps>();
    lamps->lamps = body->getComponent<MeshRenderer>();
    lamps->headSlot = kHeadLampSlot;
    lamps->tailSlot = kTailLampSlot;

    std::vector<SceneObject*> wheels;
    int i = 0;
    for (Vec3 p : wheelPositions(m.layout))
        wheels.push_back(meshObject("Wheel" + std::to_string(i++), &root, wheelMesh(), material("Tyre", Color::white()), p));

    auto door = [&](const char* name, const Door& d, const MeshPtr& leaf) {
        auto* hinge = SceneObject::create(name, &root);
        hinge->transform().setLocalPosition({-kWidth / 2 - 0.04f, kFloor, d.front});
        auto* r = meshObject("Leaf", hinge, leaf, nullptr)->getComponent<MeshRenderer>();
        r->setSharedMaterials({material("DoorFrame", Color::white()), material("BusGlass", Color::white())});
    };
    door("DoorFront", m.layout.frontDoor, m.frontLeaf);
    if (m.look.middleDoor) door("DoorRear", m.layout.middleDoor, m.middleLeaf);
    return wheels;
}

// The front door swings out on its hinge; the middle door pushes out and slides back along
// the side.
std::shared_ptr<AnimatorController> doorController(const Model& m) {
    static std::map<const Model*, std::shared_ptr<AnimatorController>> cache;
    auto& ctrl = cache[&m];
    if (ctrl) return ctrl;
    ctrl = std::make_shared<AnimatorController>();
    auto swing = [](float from, float to) {
        AnimationClip c;
        c.name = to > from ? "front door open" : "front door close";
        c.rotationKey("DoorFront", 0, {0, from, 0});
        c.rotationKey("DoorFront", 0.8f, {0, to, 0});
        return c;
    };
    Vec3 shut{-kWidth / 2 - 0.04f, kFloor, m.layout.middleDoor.front};
    Vec3 out = shut + Vec3{-0.1f, 0, 0};
    Vec3 open = out + Vec3{0, 0, -m.layout.middleDoor.width * 0.95f};
    auto slide = [](const char* name, Vec3 a, Vec3 b, Vec3 c) {
        AnimationClip clip;
        clip.name = name;
        clip.positionKey("DoorRear", 0, a).positionKey("DoorRear", 0.25f, b).positionKey("DoorRear", 0.9f, c);
        return clip;
    };
    ctrl->addState("Closed");
    ctrl->addState("DoorOpen", swing(0, 95));
    ctrl->addState("DoorClose", swing(95, 0));
    ctrl->addState("Side", slide("middle door open", shut, out, open));
    ctrl->addState("Side Close", slide("middle door close", open, out, shut));
    return ctrl;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 5. Looks
// ---------------------------------------------------------------------------------------------
BusLook lookFor(const std::string& name) {
    const Color orange{0.95f, 0.55f, 0.10f, 1}, red{0.80f, 0.12f, 0.10f, 1}, teal{0.05f, 0.60f, 0.58f, 1},
        gold{0.86f, 0.68f, 0.22f, 1}, blue{0.10f, 0.35f, 0.80f, 1}, violet{0.45f, 0.22f, 0.75f, 1}, green{0.12f, 0.50f, 0.25f, 1};
    auto look = [](float length, float height, int decks, bool six, bool middle, float nose, float rake, Color stripe) {
        BusLook l;
        l.length = length;
        l.height = height;
        l.decks = decks;
        l.sixWheels = six;
        l.middleDoor = middle;
        l.nose = nose;
        l.rake = rake;
        l.stripe = stripe;
        return l;
    };
    BusLook l;
    // Padma Motors: square city and intercity bodies with a bright stripe.
    if (name == "PadmaCity30") l = look(10.5f, 2.75f, 1, false, true, 0, 0, orange);
    else if (name == "PadmaExpress40") { l = look(12.0f, 2.95f, 1, true, false, 0, 8, red); l.roofUnit = true; l.windowHeight = 1.1f; }
    else if (name == "PadmaHoliday") { l = look(11.5f, 3.0f, 1, false, false, 0, 6, teal); l.roofRack = true; l.windowHeight = 1.1f; }
    else if (name == "PadmaJubilee") {
        l = look(13.0f, 3.1f, 1, true, false, 0, 12, gold);
        l.roofUnit = l.tinted = true;
        l.windowHeight = 1.15f;
        l.skirt = {0.55f, 0.45f, 0.18f, 1};
    }
    // Meghna Coaches: rounded roofs, blue bands.
    else if (name == "MeghnaCommuter") { l = look(7.6f, 2.5f, 1, false, false, 1.0f, 16, blue); l.chamfer = true; l.windowHeight = 0.9f; }
    else if (name == "MeghnaIntercity") { l = look(12.0f, 2.95f, 1, true, false, 0, 9, blue); l.chamfer = l.roofUnit = true; l.windowHeight = 1.1f; }
    else if (name == "MeghnaDecker") { l = look(10.8f, 4.1f, 2, false, true, 0, 0, blue); l.chamfer = true; l.windowHeight = 0.95f; }
    else if (name == "MeghnaNight") {
        l = look(12.0f, 3.0f, 1, false, false, 0, 10, violet);
        l.chamfer = l.tinted = l.roofUnit = true;
        l.windowHeight = 1.1f;
    }
    // Sundarban Royal: long luxury coaches with raked fronts and tinted glass.
    else if (name == "RoyalTiger") {
        l = look(13.5f, 3.2f, 1, true, false, 0, 18, gold);
        l.tinted = l.roofUnit = true;
        l.windowHeight = 1.2f;
        l.skirt = {0.12f, 0.10f, 0.08f, 1};
    } else if (name == "RoyalMangrove") {
        l = look(12.8f, 3.15f, 1, true, false, 0, 14, green);
        l.tinted = l.roofUnit = true;
        l.windowHeight = 1.15f;
    }
    // Not one of the catalogue's own: guess from the name.
    else {
        if (name.find("Decker") != std::string::npos) { l.decks = 2; l.height = 4.1f; }
        if (name.find("Express") != std::string::npos || name.find("Intercity") != std::string::npos) {
            l.length = 12.0f;
            l.sixWheels = true;
            l.middleDoor = false;
        }
    }
    return l;
}

void buildDisplayBus(SceneObject& root, const BusLook& look) { addModel(root, modelFor(look)); }

void buildDrivableBus(SceneObject& root, const BusLook& look) {
    const Model& m = modelFor(look);
    root.setLayer(kLocalBusLayer);
    root.setTag("Player");
    std::vector<SceneObject*> wheelObjects = addModel(root, m);
    root.addComponent<BoxCollider>(Vec3{kWidth, look.height, look.length}, Vec3{0, kFloor + look.height / 2, 0});
    root.addComponent<Animator>(doorController(m));
    root.getComponent<BusLamps>()->followTimeOfDay = true;

    float door = m.layout.frontDoor.centre();
    auto* volume = SceneObject::create("BoardingVolume", &root);
    volume->setLayer(kBoardingLayer);
    volume->transform().setLocalPosition({-kWidth / 2 - 0.8f, 1.0f, door});
    auto* coll = volume->addComponent<BoxCollider>(Vec3{1.6f, 2.0f, 1.8f}, Vec3{}, true);
    coll->setEnabled(false);
    SceneObject::create("TargetDoor", &root)->transform().setLocalPosition({-kWidth / 2 - 1.3f, 0, door});
    SceneObject::create("TargetDoor2", &root)->transform().setLocalPosition({0, 0, door - 1.0f});

    auto* v = root.addComponent<VehicleController>();
    std::vector<Vec3> at = wheelPositions(m.layout);
    for (size_t i = 0; i < at.size(); ++i) {
        bool front = i < 2;
        v->wheels.push_back({at[i], kWheelRadius, front, !front, !front, wheelObjects[i]});
    }
    v->registerAsPlayerOnStart = true;
}

std::vector<ModelPiece> busPieces(const BusLook& look, Color paint) {
    const Model& m = modelFor(look);
    std::vector<ModelPiece> out;
    Color white = Color::white();
    out.push_back({m.body, {}, {}, {paint, white, white, {1.0f, 0.96f, 0.82f, 1}, {0.9f, 0.08f, 0.06f, 1}}});
    for (Vec3 p : wheelPositions(m.layout)) out.push_back({wheelMesh(), p, {}, {white}});
    auto leaf = [&](const Door& d, const MeshPtr& mesh) {
        out.push_back({mesh, {-kWidth / 2 - 0.04f, kFloor, d.front}, {}, {white, white}});
    };
    leaf(m.layout.frontDoor, m.frontLeaf);
    if (look.middleDoor) leaf(m.layout.middleDoor, m.middleLeaf);
    return out;
}

}  // namespace content
