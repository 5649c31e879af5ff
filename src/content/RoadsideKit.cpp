/*
 * Gathers buildings, trees, lamps and ground patches as lists of mesh parts, then merges each list
 * into one renderer, so a long roadside costs few draws. The adding methods only append to the
 * chunk's lists; nothing reaches the scene until the build step, which reads the lists without
 * clearing them, so parts added later are missing from what it made. Unit meshes are made on first
 * use and shared, with size, turn and colour carried by each part. Signal poles bypass the chunk
 * and become objects at once, because each of their lamps needs a renderer of its own.
 */
#include "content/RoadsideKit.h"

#include <cmath>

#include "career/TraficLight.h"
#include "content/Props.h"
#include "platform/Physics.h"
#include "traffic/TrafficManager.h"

using namespace eng;

namespace content {

namespace {
const MeshPtr& unitBox() {
    static MeshPtr m = Mesh::box();
    return m;
}
const MeshPtr& unitQuad() {
    static MeshPtr m = Mesh::quad({1, 1});
    return m;
}
// A disc that fades from its middle to its rim (vertex alpha), facing up.
const MeshPtr& pool() {
    // Radius 1, so the x and z scale that streetLamp gives is the pool's radius in metres.
    static MeshPtr m;
    if (m) return m;
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    v.push_back({{0, 0, 0}, {0, 1, 0}, {1, 1, 1, 0.34f}, {0.5f, 0.5f}});
    const int n = 20;
    for (int i = 0; i < n; ++i) {
        float a = float(i) / float(n) * 2.0f * kPi;
        v.push_back({{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {1, 1, 1, 0.0f}, {}});
    }
    // A fan around vertex 0 with the rim at 1 to 20; the modulo closes the ring, so the last wedge
    // (i = 19) joins rim vertices 1 and 20. Taking the next rim vertex before the current one
    // makes the cross product of the edges point up, like the normals.
    for (int i = 0; i < n; ++i) {
        idx.push_back(0);
        idx.push_back(uint32_t(1 + (i + 1) % n));
        idx.push_back(uint32_t(1 + i));
    }
    m = Mesh::fromData(std::move(v), std::move(idx), "LampPool");
    return m;
}
// The upper crown ends at 2.1 + 0.7 = 2.8 m, the height tree() divides by, so the two must change
// together.
const MeshPtr& treeMesh() {
    static MeshPtr m;
    if (m) return m;
    std::vector<Mesh::Part> parts;
    parts.push_back({Mesh::cylinder(0.18f, 1.0f, 6), {0, 0.5f, 0}, {}, Vec3::one(), {0.40f, 0.27f, 0.15f, 1}, 0});
    parts.push_back({Mesh::sphere(1.0f, 8, 6), {0, 1.55f, 0}, {}, {1, 0.9f, 1}, {0.18f, 0.48f, 0.20f, 1}, 0});
    parts.push_back({Mesh::sphere(0.7f, 8, 6), {0.35f, 2.1f, 0.2f}, {}, Vec3::one(), {0.22f, 0.55f, 0.22f, 1}, 0});
    m = Mesh::merge(parts, "Tree");
    return m;
}
Quat yaw(float deg) { return Quat::euler(0, deg, 0); }

const Color kShopColours[] = {{0.85f, 0.15f, 0.12f, 1}, {0.10f, 0.45f, 0.75f, 1}, {0.95f, 0.75f, 0.10f, 1},
                              {0.15f, 0.60f, 0.30f, 1}, {0.90f, 0.45f, 0.10f, 1}};
}  // namespace

// Draws from `rnd` in a fixed order: tank, windows, then sign. The window count decides how many
// numbers are used, so resizing one building changes the look of those made after it with the same
// generator.
void RoadsideChunk::building(Vec3 c, float yawDeg, Vec3 size, float facade, Color wall, Scatter& rnd, bool withShop) {
    Quat r = yaw(yawDeg);
    walls_.push_back({unitBox(), c + Vec3{0, size.y / 2, 0}, r, size, wall, 0});
    solids_.push_back({c, yawDeg, size});
    // a water tank on the roof of most
    if (rnd.chance(0.6f))
        walls_.push_back({unitBox(), c + r * Vec3{rnd(-size.x / 4, size.x / 4), size.y + 0.6f, rnd(-size.z / 4, size.z / 4)}, r,
                          {1.6f, 1.2f, 1.6f}, {0.20f, 0.22f, 0.24f, 1}, 0});
    // windows on the face toward the road and the one away from it, floor by floor
    int floors = std::max(1, int(size.y / 3.2f));
    // Rounded down, but at least one. A 12 m frontage gives 3 columns at z -4, 0 and 4; a 10 m
    // height gives 3 floors with window centres at 1.7, 4.9 and 8.1 m.
    int cols = std::max(1, int(size.z / 3.4f));
    for (float side : {facade, -facade}) {
        Quat face = Quat::lookRotation(r * Vec3{-side, 0, 0});  // the quad's front looks out of this side
        // The shop window takes the ground floor of the facade, so ordinary windows start one
        // floor up there.
        for (int f = withShop && side == facade ? 1 : 0; f < floors; ++f)
            for (int k = 0; k < cols; ++k) {
                float z = -size.z / 2 + (float(k) + 0.5f) * size.z / float(cols);
                // The 3 cm gap keeps the pane out of the wall's plane, where the two would
                // flicker.
                Vec3 at = c + r * Vec3{side * (size.x / 2 + 0.03f), 1.7f + float(f) * 3.2f, z};
                (rnd.chance(0.45f) ? litGlass_ : glass_).push_back({unitQuad(), at, face, {1.3f, 1.4f, 1}, Color::white(), 0});
            }
    }
    if (withShop) {  // a shop front: a coloured sign over a wide window
        // The bound just under 5 keeps the truncated index within the five colours, 0 to 4.
        Color sign = kShopColours[int(rnd(0, 4.99f))];
        walls_.push_back({unitBox(), c + r * Vec3{facade * (size.x / 2 + 0.25f), 3.3f, 0}, r, {0.5f, 0.9f, size.z * 0.85f}, sign, 0});
        Quat face = Quat::lookRotation(r * Vec3{-facade, 0, 0});
        litGlass_.push_back({unitQuad(), c + r * Vec3{facade * (size.x / 2 + 0.03f), 1.4f, 0}, face, {size.z * 0.7f, 2.2f, 1}, Color::white(), 0});
    }
}

void RoadsideChunk::tree(Vec3 at, float height) {
    float s = height / 2.8f;
    trees_.push_back({treeMesh(), at, {}, {s, s, s}, Color::white(), 0});
}

void RoadsideChunk::streetLamp(Vec3 at, Vec3 towardRoad, float ground) {
    // The arm is long in local X, which yaw 0 leaves along +X, hence the 90 degrees taken off: a
    // road toward +X gives 90 - 90 = 0.
    float armYaw = std::atan2(towardRoad.x, towardRoad.z) * kRad2Deg - 90.0f;  // the arm's long side along towardRoad
    steel_.push_back({unitBox(), at + Vec3{0, 3.5f, 0}, {}, {0.16f, 7.0f, 0.16f}, Color::white(), 0});
    steel_.push_back({unitBox(), at + towardRoad * 0.9f + Vec3{0, 6.95f, 0}, yaw(armYaw), {1.8f, 0.12f, 0.16f}, Color::white(), 0});
    Vec3 head = at + towardRoad * 1.7f;
    lampHeads_.push_back({unitBox(), head + Vec3{0, 6.8f, 0}, yaw(armYaw), {0.7f, 0.18f, 0.4f}, Color::white(), 0});
    // Uses the road's height, not the post's, since the post may stand on a different level; the 7
    // cm lift keeps the pool clear of the surface.
    pools_.push_back({pool(), Vec3{head.x, ground + 0.07f, head.z}, {}, {7.5f, 1, 7.5f}, Color::white(), 0});
}

void RoadsideChunk::patch(Vec3 centre, float yawDeg, Vec2 size, Color color) {
    ground_.push_back({unitBox(), centre, yaw(yawDeg), {size.x, 0.02f, size.y}, color, 0});
}

bool RoadsideChunk::empty() const {
    // Four lists are enough: windows and solids are added only along with walls, lamp heads and
    // pools only along with steel.
    return walls_.empty() && trees_.empty() && steel_.empty() && ground_.empty();
}

SceneObject* RoadsideChunk::build(SceneObject* parent, const std::string& name, bool night) const {
    auto* root = SceneObject::create(name, parent);
    // Returns null for an empty list, so callers must test the renderer before attaching anything
    // to it.
    auto draw = [root](const char* what, const std::vector<Mesh::Part>& parts, const MaterialPtr& mat) -> MeshRenderer* {
        if (parts.empty()) return nullptr;
        auto* o = SceneObject::create(what, root);
        return o->addComponent<MeshRenderer>(Mesh::merge(parts, what), mat);
    };
    draw("Ground", ground_, material("RoadsideGround", Color::white()));
    draw("Walls", walls_, material("Building", Color::white()));
    draw("Windows", glass_, material("Glass", {0.22f, 0.28f, 0.36f, 1}));
    // One material shared by the lit windows of every chunk, set up on the first build.
    static MaterialPtr lit;
    if (!lit) {  // glass by day; lit rooms behind it at night
        lit = Material::create("LitWindow", ShaderKind::Lit, {0.24f, 0.30f, 0.38f, 1});
        lit->setColor("_EmissionColor", {1.0f, 0.80f, 0.45f, 1});
    }
    if (MeshRenderer* r = draw("LitWindows", litGlass_, lit)) r->gameObject()->addComponent<TraficLight>()->body = r;
    draw("Trees", trees_, material("Foliage", Color::white()));
    draw("LampPosts", steel_, material("LampSteel", {0.45f, 0.47f, 0.5f, 1}));
    if (MeshRenderer* r = draw("LampHeads", lampHeads_, material("StreetLampGlass", {1.0f, 0.86f, 0.55f, 1})))
        r->gameObject()->addComponent<TraficLight>()->body = r;
    if (night) {
        static MaterialPtr glow;
        if (!glow) {
            glow = Material::create("LampLight", ShaderKind::Unlit, {1.0f, 0.82f, 0.50f, 1});
            glow->setTransparent(true);
        }
        draw("LampLight", pools_, glow);
    }
    // one static collider per building, where a bus could hit it
    for (size_t i = 0; i < solids_.size(); ++i) {
        auto* s = SceneObject::create("BuildingSolid", root);
        s->transform().setPosition(solids_[i].centre);
        s->transform().setRotation(yaw(solids_[i].yawDeg));
        // The object stands at ground level, so the box is raised by half its height to match the
        // wall.
        s->addComponent<BoxCollider>(solids_[i].size, Vec3{0, solids_[i].size.y / 2, 0});
    }
    return root;
}

// ---------------------------------------------------------------------------------------------
// Traffic lights
// ---------------------------------------------------------------------------------------------
namespace {
MeshRenderer* lampBox(SceneObject* parent, const std::string& name, Vec3 at, Vec3 size, const MaterialPtr& mat) {
    auto* o = box(name, parent, at, size, mat);
    auto* r = o->getComponent<MeshRenderer>();
    o->addComponent<TraficLight>()->body = r;
    return r;
}
}  // namespace

void signalPole(SceneObject* parent, TrafficRoad* road, int junction, int group, Vec3 at, Vec3 facing) {
    auto* pole = SceneObject::create("SignalPole", parent);
    pole->transform().setPosition(at);
    // Local +Z now points along `facing`, so the lamps, placed at positive z, are on the side the
    // drivers see.
    pole->transform().setRotation(Quat::lookRotation(facing));
    auto steel = material("SignalSteel", {0.18f, 0.19f, 0.2f, 1});
    box("Post", pole, {0, 2.0f, 0}, {0.18f, 4.0f, 0.18f}, steel, true);
    box("Housing", pole, {0, 4.4f, 0}, {0.45f, 1.35f, 0.3f}, steel);
    auto* head = pole->addComponent<TrafficSignalHead>();
    head->road = road;
    head->junction = junction;
    head->group = group;
    auto lampMat = material("SignalLamp", Color::white());
    // The housing's front is at z 0.15 and the lamps reach from 0.14 to 0.20, so they stand out of
    // it by 5 cm.
    head->red = lampBox(pole, "Red", {0, 4.82f, 0.17f}, {0.3f, 0.3f, 0.06f}, lampMat);
    head->amber = lampBox(pole, "Amber", {0, 4.42f, 0.17f}, {0.3f, 0.3f, 0.06f}, lampMat);
    head->green = lampBox(pole, "Green", {0, 4.02f, 0.17f}, {0.3f, 0.3f, 0.06f}, lampMat);
}

}  // namespace content
