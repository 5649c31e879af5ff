/*
 * Builds the shared props from primitive meshes. meshObject makes an object with one renderer, and
 * box adds a box mesh and, on request, a collider to it. The larger props instead collect coloured
 * parts, merge them into one mesh and draw it with one material, so a whole building or shelter
 * costs a single renderer. Materials come from a cache that lives as long as the program, and the
 * tree mesh is kept the same way; the other meshes are made anew on each call.
 */
#include "content/Props.h"

#include <map>

#include "career/CompassArrow.h"
#include "platform/Physics.h"

using namespace eng;

namespace content {

// The name alone is the key, so the colour counts only on the first request: a later call with the
// same name and another colour gets the first material back. A new colour needs a new name.
MaterialPtr material(const std::string& name, Color color) {
    static std::map<std::string, MaterialPtr> cache;
    // For an unknown name this puts an empty pointer into the map, and the assignment through the
    // reference then fills that entry.
    auto& m = cache[name];
    if (!m) m = Material::create(name, ShaderKind::Lit, color);
    return m;
}

SceneObject* meshObject(const std::string& name, SceneObject* parent, MeshPtr mesh, const MaterialPtr& mat, Vec3 localPos,
                        Quat localRot) {
    auto* o = SceneObject::create(name, parent);
    o->transform().setLocalPosition(localPos);
    o->transform().setLocalRotation(localRot);
    o->addComponent<MeshRenderer>(std::move(mesh), mat);
    return o;
}

SceneObject* box(const std::string& name, SceneObject* parent, Vec3 localPos, Vec3 size, const MaterialPtr& mat, bool solid) {
    auto* o = meshObject(name, parent, Mesh::box(size), mat, localPos);
    if (solid) o->addComponent<BoxCollider>(size);
    return o;
}

SceneObject* building(SceneObject* parent, Vec3 pos, float yawDeg, Vec3 size, Color wall) {
    auto* b = SceneObject::create("Building", parent);
    b->transform().setLocalPosition(pos);
    b->transform().setLocalEulerAngles({0, yawDeg, 0});
    std::vector<Mesh::Part> parts;
    // Raised by half its height, so that `pos` is the middle of the footprint at ground level.
    parts.push_back({Mesh::box(size), {0, size.y / 2, 0}, {}, Vec3::one(), wall, 0});
    // rows of windows on the two long sides
    Color glass{0.25f, 0.32f, 0.40f, 1};
    // One floor per 3.2 m and one column per 3.5 m, rounded down but at least one. A wall 20 m
    // wide and 7 m high gets 2 floors and 5 columns, 4 m apart, at x = -8, -4, 0, 4 and 8.
    int floors = std::max(1, int(size.y / 3.2f));
    int cols = std::max(1, int(size.x / 3.5f));
    for (int f = 0; f < floors; ++f)
        for (int c = 0; c < cols; ++c) {
            float x = -size.x / 2 + (c + 0.5f) * size.x / cols;
            float y = 1.6f + f * 3.2f;
            // The pane's middle lies 0.03 m outside the wall, so its face stands 0.08 m proud and
            // does not flicker against the wall's own face.
            parts.push_back({Mesh::box({1.4f, 1.3f, 0.1f}), {x, y, size.z / 2 + 0.03f}, {}, Vec3::one(), glass, 0});
            parts.push_back({Mesh::box({1.4f, 1.3f, 0.1f}), {x, y, -size.z / 2 - 0.03f}, {}, Vec3::one(), glass, 0});
        }
    b->addComponent<MeshRenderer>(Mesh::merge(parts, "Building"), material("Building", Color::white()));
    b->addComponent<BoxCollider>(size, Vec3{0, size.y / 2, 0});
    return b;
}

SceneObject* tree(SceneObject* parent, Vec3 pos, float height) {
    static MeshPtr mesh;
    if (!mesh) {
        std::vector<Mesh::Part> parts;
        parts.push_back({Mesh::cylinder(0.18f, 1.0f, 8), {0, 0.5f, 0}, {}, Vec3::one(), {0.40f, 0.27f, 0.15f, 1}, 0});
        parts.push_back({Mesh::sphere(1.0f, 10, 8), {0, 1.55f, 0}, {}, {1, 0.9f, 1}, {0.18f, 0.48f, 0.20f, 1}, 0});
        parts.push_back({Mesh::sphere(0.7f, 10, 8), {0.35f, 2.1f, 0.2f}, {}, Vec3::one(), {0.22f, 0.55f, 0.22f, 1}, 0});
        mesh = Mesh::merge(parts, "Tree");
    }
    auto* t = meshObject("Tree", parent, mesh, material("Foliage", Color::white()), pos);
    // The shared mesh is 2.8 m tall (upper crown at 2.1 plus its radius 0.7), so a height of 5.6
    // gives a scale of 2.
    t->transform().setLocalScale({height / 2.8f, height / 2.8f, height / 2.8f});
    return t;
}

SceneObject* shelter(SceneObject* parent, Vec3 pos, float yawDeg) {
    auto* s = SceneObject::create("Shelter", parent);
    s->transform().setLocalPosition(pos);
    s->transform().setLocalEulerAngles({0, yawDeg, 0});
    std::vector<Mesh::Part> parts;
    Color steel{0.55f, 0.57f, 0.6f, 1}, roof{0.15f, 0.45f, 0.30f, 1}, sign{0.95f, 0.80f, 0.10f, 1};
    for (float x : {-2.4f, 2.4f}) parts.push_back({Mesh::box({0.12f, 2.6f, 0.12f}), {x, 1.3f, -0.8f}, {}, Vec3::one(), steel, 0});
    parts.push_back({Mesh::box({5.2f, 0.12f, 2.0f}), {0, 2.65f, -0.4f}, {}, Vec3::one(), roof, 0});
    parts.push_back({Mesh::box({5.0f, 1.4f, 0.06f}), {0, 1.5f, -0.85f}, {}, Vec3::one(), {0.7f, 0.8f, 0.85f, 1}, 0});
    parts.push_back({Mesh::box({4.0f, 0.1f, 0.5f}), {0, 0.5f, -0.6f}, {}, Vec3::one(), steel, 0});
    parts.push_back({Mesh::cylinder(0.05f, 3.2f, 6), {3.2f, 1.6f, 0.3f}, {}, Vec3::one(), steel, 0});
    parts.push_back({Mesh::box({0.9f, 0.6f, 0.05f}), {3.2f, 3.0f, 0.3f}, {}, Vec3::one(), sign, 0});
    s->addComponent<MeshRenderer>(Mesh::merge(parts, "Shelter"), material("Props", Color::white()));
    return s;
}

SceneObject* compassArrow(SceneObject* parent, Vec3 localPos, float size) {
    auto* arrow = SceneObject::create("CompassArrow", parent);
    arrow->transform().setLocalPosition(localPos);
    std::vector<Mesh::Part> parts;
    parts.push_back({Mesh::box({0.28f, 0.12f, 1.1f}), {0, 0, -0.35f}, {}, Vec3::one(), Color::white(), 0});
    // a three-sided cylinder is a triangle with a corner on +X: turned to point along +Z
    parts.push_back({Mesh::cylinder(0.6f, 0.12f, 3), {0, 0, 0.3f}, Quat::euler(0, -90, 0), {1.3f, 1, 1}, Color::white(), 0});
    // nose down a little, so that a camera behind and above sees its face rather than its edge
    auto* shape = meshObject("Shape", arrow, Mesh::merge(parts, "Arrow"),
                             Material::create("ArrowPaint", ShaderKind::Unlit, {1.0f, 0.55f, 0.05f, 1}), {}, Quat::euler(22, 0, 0));
    // Size and tilt go on the child, so the trigger on the arrow object keeps its 2.5 m radius
    // whatever `size` is.
    shape->transform().setLocalScale({size, size, size});
    arrow->addComponent<SphereCollider>(2.5f, Vec3{0, -1.5f, 0}, true);
    arrow->addComponent<CompassArrow>();
    return arrow;
}

// The shirt colour is part of the mesh, so figures in different shirts can share one white
// material.
MeshPtr figureMesh(Color shirt) {
    std::vector<Mesh::Part> parts;
    Color skin{0.62f, 0.45f, 0.32f, 1}, trousers{0.18f, 0.2f, 0.28f, 1};
    parts.push_back({Mesh::box({0.36f, 0.8f, 0.24f}), {0, 0.4f, 0}, {}, Vec3::one(), trousers, 0});
    parts.push_back({Mesh::capsule(0.22f, 0.7f, 10), {0, 1.15f, 0}, {}, Vec3::one(), shirt, 0});
    parts.push_back({Mesh::sphere(0.14f, 10, 8), {0, 1.62f, 0}, {}, Vec3::one(), skin, 0});
    return Mesh::merge(parts, "Figure");
}

}  // namespace content
