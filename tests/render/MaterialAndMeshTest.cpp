// Materials, renderer-owned material copies and procedural meshes: no engine frame needed
// except where a renderer lives on a scene object.
#include <gtest/gtest.h>

#include "common/EngineFixture.h"
#include "platform/Render.h"
#include "platform/SceneObject.h"

using namespace eng;

namespace {
using MaterialTest = EngineTest;

// Puts a box with the given material on a fresh scene object. The object stays in the scene, and
// the raw pointer handed back is only for reaching the component. `shared` is taken by value and
// moved on, so the caller's own pointer still names the template for later comparison.
MeshRenderer* makeRenderer(const char* name, MaterialPtr shared) {
    SceneObject* o = SceneObject::create(name);
    return o->addComponent<MeshRenderer>(Mesh::box(), std::move(shared));
}
}  // namespace

TEST(Material, NewMaterialDefaultsAndProperties) {
    Material m;
    EXPECT_EQ(m.getColor("_Color"), Color::white());
    EXPECT_EQ(m.getColor("_ReflectColor"), Color::black());
    // An unknown property reads as transparent black instead of failing, so a misspelt name gives
    // no error.
    EXPECT_EQ(m.getColor("_NotAProperty"), Color::clear());
    EXPECT_FALSE(m.isKeywordEnabled("_EMISSION"));
    m.enableKeyword("_EMISSION");
    // Enabling is a set membership, not a count: after two enables the single disable below must
    // already switch the keyword off.
    m.enableKeyword("_EMISSION");  // twice is once
    EXPECT_TRUE(m.isKeywordEnabled("_EMISSION"));
    m.disableKeyword("_EMISSION");
    EXPECT_FALSE(m.isKeywordEnabled("_EMISSION"));
    auto tex = Texture::solid(Color::red());
    m.setMainTexture(tex);
    EXPECT_EQ(m.mainTexture(), tex);
    m.setMainTexture(nullptr);
    EXPECT_EQ(m.mainTexture(), nullptr);
}

// Painting one bus must never repaint another made from the same template.
TEST_F(MaterialTest, OwnCopyLeavesSharedMaterialAndOtherRenderersUntouched) {
    auto shared = Material::create("BusPaint", ShaderKind::Lit, Color::white());
    MeshRenderer* a = makeRenderer("BusA", shared);
    MeshRenderer* b = makeRenderer("BusB", shared);

    // Asking for `material()` is what makes the copy. Writing through `sharedMaterial()` at this
    // point would paint the template and so `b` as well.
    MaterialPtr own = a->material();
    own->setColor("_Color", Color::red());
    own->setColor("_ReflectColor", Color::green());

    EXPECT_NE(own, shared);
    EXPECT_EQ(a->material(), own) << "the copy is made once and kept";
    EXPECT_EQ(a->sharedMaterial(), own) << "the renderer draws with its copy from now on";
    EXPECT_EQ(shared->getColor("_Color"), Color::white());
    EXPECT_EQ(shared->getColor("_ReflectColor"), Color::black());
    EXPECT_EQ(b->sharedMaterial(), shared);
    // Reading `b` through `sharedMaterial()` must not create a copy, which this check would
    // reveal.
    EXPECT_FALSE(b->hasOwnMaterial());
}

TEST_F(MaterialTest, PaintingOneSlotLeavesTheOtherSlots) {
    auto body = Material::create("Body"), glass = Material::create("Glass", ShaderKind::Lit, Color::gray());
    SceneObject* o = SceneObject::create("Bus");
    auto* r = o->addComponent<MeshRenderer>(Mesh::box());
    // The list order is the slot order: glass becomes slot 0 and body slot 1.
    r->setSharedMaterials({glass, body});
    r->material(1)->setColor("_Color", Color::red());
    // Only the slot passed to `material()` is replaced by a copy. Slot 0 still holds the very same
    // pointer, while slot 1 now differs from the `body` template.
    EXPECT_EQ(r->sharedMaterials()[0], glass) << "slot 0 was not asked for, so it stays shared";
    EXPECT_EQ(r->sharedMaterials()[1]->getColor("_Color"), Color::red());
    EXPECT_EQ(body->getColor("_Color"), Color::white());
}

// A copy made from a painted prototype shows its paint, but painting the copy again does not
// reach back into the prototype.
TEST_F(MaterialTest, InstantiatedCopyMakesItsOwnMaterial) {
    auto shared = Material::create("Paint");
    MeshRenderer* proto = makeRenderer("Proto", shared);
    proto->material()->setColor("_Color", Color::green());

    // Copied after the prototype was painted, so the copy starts out green, not with the
    // template's white.
    SceneObject* copy = instantiate(*proto->gameObject());
    auto* cr = copy->getComponent<MeshRenderer>();
    ASSERT_NE(cr, nullptr);
    EXPECT_EQ(cr->sharedMaterial()->getColor("_Color"), Color::green());
    // The prototype already had its own material, yet this call must still give the copy a
    // separate one. If the two kept sharing it, the prototype would turn red here.
    cr->material()->setColor("_Color", Color::red());
    EXPECT_EQ(proto->sharedMaterial()->getColor("_Color"), Color::green());
    EXPECT_EQ(cr->mesh(), proto->mesh()) << "meshes are shared, not copied";
}

TEST(Texture, RejectsPixelsThatDoNotMatchTheSize) {
    // Four bytes per pixel: 2 x 2 needs 16, so 15 is one short.
    EXPECT_EQ(Texture::fromPixels(2, 2, std::vector<uint8_t>(15)), nullptr);
    // Zero width is refused even though the empty data matches 0 x 2 x 4 bytes.
    EXPECT_EQ(Texture::fromPixels(0, 2, {}), nullptr);
    // The byte count is right here, so only the limit on a side's length can refuse it.
    EXPECT_EQ(Texture::fromPixels(9000, 1, std::vector<uint8_t>(9000 * 4)), nullptr);
    auto t = Texture::fromPixels(2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
    ASSERT_NE(t, nullptr);
    // Pixel (1, 0) is the second group of four bytes, 0, 0, 255, 255, which reads back as opaque
    // blue in the 0 to 1 range.
    EXPECT_EQ(t->pixel(1, 0), Color(0, 0, 1, 1));
    EXPECT_FALSE(t->setPixels({1, 2, 3}));
    EXPECT_EQ(Texture::find(t->id()), t);
    // The id has to be saved before the reset, since `t` is null afterwards. The lookup must not
    // keep a texture alive by itself, or the last check would still find it.
    uint64_t id = t->id();
    t.reset();
    EXPECT_EQ(Texture::find(id), nullptr) << "a freed texture is no longer found";
}

// Every primitive: sane counts and bounds, normals pointing out of the centre, and triangle
// winding that agrees with the normals (the window culls by winding).
TEST(Mesh, PrimitivesHaveSaneCountsBoundsAndOutwardFaces) {
    // `size` is the full extent on each axis, and `closed` marks solids, the only shapes for which
    // an inward face has a meaning.
    struct Case { const char* name; MeshPtr mesh; Vec3 size; int minVerts, maxVerts; bool closed; };
    // A box needs 24 vertices, four for each of six faces, because corners cannot share a normal.
    // The plane with 4 segments has 5 x 5 = 25. The capsule's 3 is its whole height with the caps
    // included.
    const Case cases[] = {
        {"box", Mesh::box({2, 4, 6}), {2, 4, 6}, 24, 24, true},
        {"cylinder", Mesh::cylinder(0.5f, 2.0f, 16), {1, 2, 1}, 16, 200, true},
        {"sphere", Mesh::sphere(1.0f, 16, 12), {2, 2, 2}, 100, 400, true},
        {"capsule", Mesh::capsule(0.5f, 3.0f, 16), {1, 3, 1}, 50, 400, true},
        {"plane", Mesh::plane({10, 20}, 4), {10, 0, 20}, 25, 25, false},
        {"quad", Mesh::quad({2, 1}), {2, 1, 0}, 4, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.mesh, nullptr);
        EXPECT_GE(c.mesh->vertexCount(), c.minVerts);
        EXPECT_LE(c.mesh->vertexCount(), c.maxVerts);
        EXPECT_EQ(c.mesh->submeshCount(), 1);
        EXPECT_GT(c.mesh->triangleCount(), 0);
        Vec3 size = c.mesh->bounds().size();
        EXPECT_NEAR(size.x, c.size.x, 1e-3f);
        EXPECT_NEAR(size.y, c.size.y, 1e-3f);
        EXPECT_NEAR(size.z, c.size.z, 1e-3f);
        const auto& v = c.mesh->vertices();
        const auto& idx = c.mesh->indices();
        int against = 0, inward = 0;
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            const Vertex &a = v[idx[i]], &b = v[idx[i + 1]], &d = v[idx[i + 2]];
            // The cross product of two edges gives the direction the winding faces.
            Vec3 n = cross(b.position - a.position, d.position - a.position);
            // A triangle without area has no usable direction, and its zero dot product would be
            // counted as wound against its normals.
            if (n.sqrLength() < 1e-12f) continue;  // degenerate pole triangles
            // The sum of the corner normals serves as their average, since only the sign matters.
            if (dot(n, a.normal + b.normal + d.normal) <= 0) ++against;
            Vec3 centroid = (a.position + b.position + d.position) / 3.0f;
            // Seen from the origin, the centroid points outward on a convex solid built around it.
            // The small negative limit absorbs rounding.
            if (c.closed && dot(n, centroid) < -1e-4f) ++inward;
        }
        EXPECT_EQ(against, 0) << "triangles wound against their normals";
        EXPECT_EQ(inward, 0) << "faces of a closed shape pointing inward";
    }
    EXPECT_EQ(Mesh::sphere(1, 1000, 1000)->vertexCount(), Mesh::sphere(1, 128, 64)->vertexCount()) << "segments are clamped";
}

TEST(Mesh, MergePlacesPartsInTheirSlotsWithTheirColours) {
    // The cylinder stands along Y, so the 90 degree turn about Z below lays its axis along X, as a
    // wheel on an axle.
    MeshPtr wheel = Mesh::cylinder(0.5f, 0.3f, 12);
    MeshPtr body = Mesh::box({2.5f, 3, 10});
    MeshPtr bus = Mesh::merge({
        {body, {0, 2, 0}, {}, Vec3::one(), Color::white(), 0},
        {wheel, {-1.25f, 0.5f, 3}, Quat::euler(0, 0, 90), Vec3::one(), Color::black(), 1},
        {wheel, {1.25f, 0.5f, 3}, Quat::euler(0, 0, 90), Vec3::one(), Color::black(), 1},
        {nullptr},  // skipped
    });
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->submeshCount(), 2);
    // The null part adds nothing, so the total is one body and two wheels.
    EXPECT_EQ(bus->vertexCount(), body->vertexCount() + 2 * wheel->vertexCount());
    EXPECT_EQ(bus->submeshes()[0].indexCount, body->indices().size());
    // Both wheels name slot 1 and end up in one submesh, which therefore holds twice a wheel's
    // indices.
    EXPECT_EQ(bus->submeshes()[1].indexCount, 2 * wheel->indices().size());
    // Wheels centred at 0.5 with radius 0.5 touch 0. The body, 3 high and centred at 2, ends at
    // 3.5. In x the wheel reaches -1.25 - 0.15 = -1.4, beyond the body's -1.25.
    EXPECT_NEAR(bus->bounds().min.y, 0.0f, 1e-4f);
    EXPECT_NEAR(bus->bounds().max.y, 3.5f, 1e-4f);
    EXPECT_NEAR(bus->bounds().min.x, -1.4f, 1e-4f) << "the rotated wheel's width sticks out of the body";
    // Vertices keep the order of the parts, so the last one belongs to a wheel and the first to
    // the body.
    EXPECT_EQ(bus->vertices().back().color, Color::black());
    EXPECT_EQ(bus->vertices().front().color, Color::white());
}

TEST(Mesh, FromDataRejectsBrokenIndicesAndFixesWinding) {
    std::vector<Vertex> v(3);
    v[0].position = {0, 0, 0};
    v[1].position = {1, 0, 0};
    v[2].position = {0, 0, 1};
    for (auto& x : v) x.normal = {0, 1, 0};
    EXPECT_EQ(Mesh::fromData(v, {0, 1, 3}), nullptr) << "index past the vertices";
    EXPECT_EQ(Mesh::fromData(v, {0, 1}), nullptr) << "not whole triangles";
    // Edges (1, 0, 0) and (0, 0, 1) have the cross product (0, -1, 0), against the +Y normals, so
    // this order has to be turned.
    MeshPtr m = Mesh::fromData(v, {0, 1, 2});
    ASSERT_NE(m, nullptr);
    const auto& i = m->indices();
    // Positions come from the input `v` and only the order from the mesh, so a positive result
    // shows that the indices themselves were changed.
    Vec3 n = cross(v[i[1]].position - v[i[0]].position, v[i[2]].position - v[i[0]].position);
    EXPECT_GT(n.y, 0) << "the triangle was turned to face its normals";
}
