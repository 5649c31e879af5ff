// TrafficCars.cpp - six kinds of traffic, drawn with two materials each (paint and trim) plus
// two lamp renderers.
#include "content/TrafficCars.h"

#include <map>
#include <tuple>

#include "career/TraficLight.h"
#include "career/TraficRanmonize.h"
#include "content/Props.h"
#include "platform/Render.h"

using namespace eng;

namespace content {

namespace {
// Builds traffic vehicles from boxes and cylinders and pairs each kind with its driving figures.
// lookOf chooses a Look, a list of parts with lamp positions and paint colours, and
// buildTrafficCar merges it into a body mesh and two lamp meshes, once per kind, before making the
// objects of each car. The last number of a part is its material slot, 0 for paint and 1 for trim,
// and the slot order must hold from the parts through setSharedMaterials to the repainting
// component. trafficBodies wraps each kind in a Template, so a car is built only when its template
// is used.
const Color kGlass{0.16f, 0.22f, 0.28f, 1};
const Color kDark{0.07f, 0.07f, 0.08f, 1};
const Color kChrome{0.62f, 0.63f, 0.65f, 1};

// What a kind looks like: the painted parts in slot 0, the rest in slot 1, lamp positions.
struct Look {
    std::vector<Mesh::Part> parts;
    std::vector<Vec3> heads, tails;  // lamp centres
    // Lamp sizes shared by the kinds; a look may replace them, as cng does for its single
    // headlamp.
    Vec3 headSize{0.34f, 0.16f, 0.05f}, tailSize{0.26f, 0.16f, 0.05f};
    std::vector<Color> palette;
};

// Painted parts are white, so the colour seen comes from the material in slot 0, which can differ
// from car to car while the mesh is shared.
void paint(Look& l, Vec3 size, Vec3 at) { l.parts.push_back({Mesh::box(size), at, {}, Vec3::one(), Color::white(), 0}); }
// Trim carries its colour in the mesh, so a single white material serves glass, chrome and
// tarpaulin alike.
void trim(Look& l, Vec3 size, Vec3 at, Color c) { l.parts.push_back({Mesh::box(size), at, {}, Vec3::one(), c, 1}); }
void wheel(Look& l, float x, float z, float r, float w) {
    static MeshPtr tyre = Mesh::cylinder(1.0f, 1.0f, 14, kDark);
    // The unit cylinder is scaled along its own axis by the width w, then turned 90 degrees about
    // Z so that the axle lies along X. Its centre is at height r, so the tyre just touches the
    // ground at y = 0.
    l.parts.push_back({tyre, {x, r, z}, Quat::euler(0, 0, 90), {r, w, r}, Color::white(), 1});
}
// Track and wheelbase are measured between wheel centres. A saloon 1.8 wide passes a track of 1.6;
// with tyres 0.22 wide the outer faces come to 0.91 from the middle, just proud of the body's side
// at 0.9.
void fourWheels(Look& l, float track, float wheelbase, float r) {
    for (float x : {-track / 2, track / 2})
        for (float z : {-wheelbase / 2, wheelbase / 2}) wheel(l, x, z, r, 0.22f);
}
void lampsAt(Look& l, float halfWidth, float y, float front, float rear) {
    // Lamps are set in from the sides, 0.25 in front and 0.2 behind: a half width of 0.9 puts them
    // at 0.65 and 0.7.
    l.heads = {{-halfWidth + 0.25f, y, front}, {halfWidth - 0.25f, y, front}};
    l.tails = {{-halfWidth + 0.2f, y, rear}, {halfWidth - 0.2f, y, rear}};
}

const std::vector<Color> kCarColours = {{0.92f, 0.92f, 0.90f, 1}, {0.70f, 0.72f, 0.74f, 1}, {0.10f, 0.10f, 0.12f, 1},
                                        {0.72f, 0.10f, 0.10f, 1}, {0.12f, 0.28f, 0.62f, 1}, {0.45f, 0.10f, 0.14f, 1},
                                        {0.80f, 0.74f, 0.58f, 1}, {0.20f, 0.45f, 0.30f, 1}};

// A two-box car: body, glasshouse, roof. `len` x `wid`, cabin of `cabin` metres set back by `cabinShift`.
Look saloon(float len, float wid, float cabin, float cabinShift) {
    Look l;
    float r = 0.31f;
    paint(l, {wid, 0.55f, len}, {0, 0.62f, 0});
    // The layers overlap slightly so that no gap shows: the body ends at 0.895 and the glass
    // starts at 0.89, the glass ends at 1.37 and the roof starts at 1.365.
    trim(l, {wid - 0.12f, 0.48f, cabin}, {0, 1.13f, cabinShift}, kGlass);
    paint(l, {wid - 0.16f, 0.07f, cabin - 0.1f}, {0, 1.4f, cabinShift});
    trim(l, {wid + 0.02f, 0.16f, 0.14f}, {0, 0.42f, len / 2}, kChrome);
    trim(l, {wid + 0.02f, 0.16f, 0.14f}, {0, 0.42f, -len / 2}, kChrome);
    fourWheels(l, wid - 0.2f, len * 0.62f, r);
    // Lamp centres lie 0.01 outside the body's ends, and lamps are 0.05 deep, so they stand out by
    // 0.035 and are not buried in the paint.
    lampsAt(l, wid / 2, 0.72f, len / 2 + 0.01f, -len / 2 - 0.01f);
    l.palette = kCarColours;
    return l;
}

Look microbus() {
    Look l;
    float len = 4.7f, wid = 1.9f;
    paint(l, {wid, 0.85f, len}, {0, 0.78f, 0});
    trim(l, {wid - 0.06f, 0.55f, len - 0.7f}, {0, 1.48f, -0.25f}, kGlass);
    trim(l, {wid - 0.2f, 0.5f, 0.08f}, {0, 1.42f, len / 2 - 0.55f}, kGlass);
    // The roof's top is at 1.95, the height listed for this kind in trafficBodies.
    paint(l, {wid, 0.2f, len - 0.5f}, {0, 1.85f, -0.2f});
    trim(l, {wid + 0.02f, 0.18f, 0.14f}, {0, 0.42f, len / 2}, kDark);
    fourWheels(l, wid - 0.2f, 2.9f, 0.33f);
    lampsAt(l, wid / 2, 0.9f, len / 2 + 0.01f, -len / 2 - 0.01f);
    l.palette = {{0.92f, 0.92f, 0.90f, 1}, {0.75f, 0.76f, 0.78f, 1}, {0.15f, 0.30f, 0.55f, 1}, {0.55f, 0.12f, 0.12f, 1}};
    return l;
}

// The three-wheeled auto-rickshaw Dhaka calls a CNG: a green tub under a dark canopy.
Look cng() {
    Look l;
    paint(l, {1.35f, 0.55f, 2.3f}, {0, 0.6f, -0.15f});
    paint(l, {0.9f, 0.35f, 0.45f}, {0, 0.55f, 1.05f});          // the nose over the front wheel
    trim(l, {1.4f, 0.06f, 2.2f}, {0, 1.7f, -0.2f}, kDark);      // canopy roof
    // The four posts run from 0.855 to 1.705, reaching a little into the tub below and the canopy
    // above.
    for (float x : {-0.66f, 0.66f})
        for (float z : {0.75f, -1.25f}) trim(l, {0.05f, 0.85f, 0.05f}, {x, 1.28f, z}, kDark);
    trim(l, {1.1f, 0.55f, 0.04f}, {0, 1.35f, 0.8f}, kGlass);    // windscreen
    trim(l, {1.36f, 0.45f, 0.04f}, {0, 1.35f, -1.3f}, kDark);   // back of the canopy
    // One wheel in front and two behind, so fourWheels does not fit and each is placed by hand.
    wheel(l, 0, 1.05f, 0.24f, 0.14f);
    wheel(l, -0.6f, -0.8f, 0.24f, 0.14f);
    wheel(l, 0.6f, -0.8f, 0.24f, 0.14f);
    // The lamp sits just ahead of the nose, whose front face is at 1.275.
    l.heads = {{0, 0.78f, 1.29f}};
    l.tails = {{-0.5f, 0.6f, -1.31f}, {0.5f, 0.6f, -1.31f}};
    l.headSize = {0.22f, 0.18f, 0.05f};
    l.palette = {{0.10f, 0.52f, 0.22f, 1}, {0.14f, 0.60f, 0.28f, 1}, {0.08f, 0.42f, 0.18f, 1}};
    return l;
}

Look pickup() {
    Look l;
    float len = 5.2f, wid = 1.9f;
    paint(l, {wid, 0.65f, len}, {0, 0.72f, 0});
    trim(l, {wid - 0.1f, 0.5f, 1.5f}, {0, 1.3f, 0.75f}, kGlass);
    paint(l, {wid - 0.1f, 0.08f, 1.4f}, {0, 1.58f, 0.75f});
    paint(l, {wid, 0.35f, 0.08f}, {0, 1.2f, -len / 2 + 0.04f});   // tailgate
    // The side panels run from z = -2.55 to -0.25, meeting the tailgate at the back and stopping
    // short of the cabin, which begins at 0.
    for (float x : {-wid / 2 + 0.04f, wid / 2 - 0.04f}) paint(l, {0.08f, 0.35f, 2.3f}, {x, 1.2f, -1.4f});
    trim(l, {wid - 0.2f, 0.05f, 2.3f}, {0, 1.06f, -1.4f}, kDark);   // the bed
    trim(l, {wid + 0.02f, 0.18f, 0.14f}, {0, 0.45f, len / 2}, kChrome);
    fourWheels(l, wid - 0.2f, 3.2f, 0.36f);
    lampsAt(l, wid / 2, 0.85f, len / 2 + 0.01f, -len / 2 - 0.01f);
    l.palette = {{0.92f, 0.92f, 0.90f, 1}, {0.10f, 0.10f, 0.12f, 1}, {0.60f, 0.12f, 0.10f, 1}, {0.35f, 0.38f, 0.42f, 1}};
    return l;
}

// A lorry: a painted cab and a tarpaulin box on a dark chassis.
Look lorry() {
    Look l;
    float len = 7.5f, wid = 2.4f;
    trim(l, {wid - 0.3f, 0.35f, len - 0.2f}, {0, 0.75f, 0}, kDark);
    // The cab's front is flush with the chassis length given by len, and its back is at 2.05. The
    // load begins at 1.75, which leaves a gap of 0.3 between them.
    paint(l, {wid, 1.7f, 1.7f}, {0, 1.75f, len / 2 - 0.85f});
    trim(l, {wid - 0.25f, 0.75f, 0.05f}, {0, 2.1f, len / 2 + 0.01f}, kGlass);
    trim(l, {wid, 2.05f, 5.4f}, {0, 1.95f, -0.95f}, {0.42f, 0.40f, 0.22f, 1});  // the load under its tarpaulin
    // The rail is 0.02 wider and longer than the load, so their faces do not coincide and flicker.
    paint(l, {wid + 0.02f, 0.25f, 5.42f}, {0, 0.98f, -0.95f});                 // painted rail under the load
    trim(l, {wid + 0.02f, 0.25f, 0.16f}, {0, 0.62f, len / 2}, kDark);
    // One axle under the cab and a pair under the load. The pair is 1.35 apart, which leaves 0.35
    // between tyres of radius 0.5.
    for (float z : {2.4f, -1.4f, -2.75f})
        for (float x : {-0.95f, 0.95f}) wheel(l, x, z, 0.5f, 0.3f);
    lampsAt(l, wid / 2, 0.95f, len / 2 + 0.02f, -len / 2 - 0.02f);
    l.palette = {{0.80f, 0.15f, 0.10f, 1}, {0.95f, 0.70f, 0.10f, 1}, {0.15f, 0.35f, 0.70f, 1}, {0.90f, 0.45f, 0.10f, 1},
                 {0.20f, 0.55f, 0.30f, 1}};
    return l;
}

// The names must match those in trafficBodies. "Saloon" has no test of its own and takes the last
// line, as does a misspelt name, so an error here shows only as the wrong shape.
Look lookOf(const std::string& kind) {
    if (kind == "Hatchback") return saloon(3.8f, 1.7f, 1.9f, -0.25f);
    if (kind == "Microbus") return microbus();
    if (kind == "CNG") return cng();
    if (kind == "Pickup") return pickup();
    if (kind == "Lorry") return lorry();
    return saloon(4.6f, 1.8f, 2.2f, -0.2f);
}

// All lamps of one end go into one mesh, so a single renderer covers them.
MeshPtr lampMesh(const std::vector<Vec3>& at, Vec3 size) {
    std::vector<Mesh::Part> parts;
    for (Vec3 p : at) parts.push_back({Mesh::box(size), p, {}, Vec3::one(), Color::white(), 0});
    return Mesh::merge(parts, "Lamps");
}

void lamp(SceneObject& root, const char* name, MeshPtr mesh, const MaterialPtr& mat) {
    auto* o = meshObject(name, &root, std::move(mesh), mat);
    // Each lamp set is an object of its own, with a component holding its renderer, so it can be
    // handled apart from the body.
    o->addComponent<TraficLight>()->body = o->getComponent<MeshRenderer>();
}

TrafficBody body(const std::string& name, float length, float width, float height, float mass, float weight, float accel,
                 float decel, float timeGap, float minGap, float fMin, float fMax) {
    TrafficBody b;
    b.name = name;
    // The lambda copies the name, since it runs long after the parameter is gone, when a car is
    // made from the template.
    b.look = Template{"Traffic " + name, [name](SceneObject& r) { buildTrafficCar(r, name); }};
    b.type.params.length = length;
    b.type.params.width = width;
    b.type.params.maxAccel = accel;
    b.type.params.comfortDecel = decel;
    b.type.params.timeGap = timeGap;
    b.type.params.minGap = minGap;
    b.type.weight = weight;
    b.type.speedFactorMin = fMin;
    b.type.speedFactorMax = fMax;
    b.height = height;
    b.mass = mass;
    return b;
}
}  // namespace

void buildTrafficCar(SceneObject& root, const std::string& kind) {
    // one mesh per kind, shared by every car of that kind
    static std::map<std::string, std::tuple<MeshPtr, MeshPtr, MeshPtr, std::vector<Color>>> cache;
    auto& entry = cache[kind];
    // Indexing the map adds an empty entry for a new kind, and a null body mesh marks it as not
    // yet built. Later cars skip the merging and share the same meshes.
    if (!std::get<0>(entry)) {
        Look l = lookOf(kind);
        entry = {Mesh::merge(l.parts, "Traffic " + kind), lampMesh(l.heads, l.headSize), lampMesh(l.tails, l.tailSize), l.palette};
    }
    auto* body = SceneObject::create("Body", &root);
    auto* r = body->addComponent<MeshRenderer>(std::get<0>(entry));
    r->setSharedMaterials({material("TrafficPaint", Color::white()), material("TrafficTrim", Color::white())});
    lamp(root, "HeadLamps", std::get<1>(entry), material("TrafficHeadLamp", {1.0f, 0.93f, 0.72f, 1}));
    lamp(root, "TailLamps", std::get<2>(entry), material("TrafficTailLamp", {0.85f, 0.05f, 0.03f, 1}));
    auto* dress = root.addComponent<TraficRanmonize>();
    dress->trafic = TraficRanmonize::TraficArt::RandomColour;
    dress->mesh = r;
    // Points the repainting at slot 0, the paint; slot 1 would tint the glass, tyres and chrome
    // instead.
    dress->matNumber = 0;
    dress->color = std::get<3>(entry);
}

// Lengths and widths repeat those used in the look functions, for example 7.5 by 2.4 for the
// lorry, so a change to one must be made in the other or cars will drive with a size they do not
// show.
std::vector<TrafficBody> trafficBodies() {
    //            name        length width height  mass  weight accel decel  T    s0   speed factor
    return {body("Hatchback", 3.8f, 1.7f, 1.45f, 1000, 3.0f, 1.4f, 2.0f, 1.3f, 2.0f, 0.90f, 1.10f),
            body("Saloon",    4.6f, 1.8f, 1.45f, 1300, 3.0f, 1.3f, 2.0f, 1.4f, 2.0f, 0.95f, 1.15f),
            body("Microbus",  4.7f, 1.9f, 1.95f, 1700, 2.0f, 1.1f, 1.8f, 1.5f, 2.0f, 0.85f, 1.05f),
            body("CNG",       2.7f, 1.4f, 1.75f,  450, 2.5f, 1.0f, 1.8f, 1.2f, 1.5f, 0.55f, 0.70f),
            body("Pickup",    5.2f, 1.9f, 1.80f, 1800, 1.2f, 1.0f, 1.7f, 1.6f, 2.0f, 0.85f, 1.00f),
            body("Lorry",     7.5f, 2.4f, 3.00f, 7000, 1.0f, 0.7f, 1.5f, 1.9f, 3.0f, 0.70f, 0.85f)};
}

}  // namespace content
