// RenderObjects.cpp - the backend-independent half of platform/Render.h: textures, meshes and
// their primitives, materials, mesh renderers, cameras, lights, render and quality settings.
//
// Implements: everything of Render.h sections 1-8 as plain CPU-side state. The backends
// (engine/render/null, engine/render/gl) read it each frame; nothing here touches a GPU.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/render/RenderBackend.h"
#include "platform/Log.h"
#include "stb_image.h"

namespace eng {

namespace {
// Textures and meshes draw ids from this one counter, so a texture and a mesh never share an id.
// It starts at 1, which leaves 0 out of the ids handed out.
std::atomic<uint64_t> gNextResourceId{1};

// Holds weak pointers, so being listed here does not keep a texture alive. The map is a
// function-local static, built on first use.
std::unordered_map<uint64_t, std::weak_ptr<Texture>>& textureRegistry() {
    static std::unordered_map<uint64_t, std::weak_ptr<Texture>> r;
    return r;
}

Color mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Texture
// ---------------------------------------------------------------------------------------------
TexturePtr Texture::fromPixels(int width, int height, std::vector<uint8_t> rgba, std::string name) {
    // The size is checked before the byte count, so a negative width or height never reaches the
    // size_t casts below. The largest size let through, 8192x8192, takes 268,435,456 bytes.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        Log::warning(Log::fmt("Texture '%s': size %dx%d is outside 1..8192; no texture made", name.c_str(), width, height));
        return nullptr;
    }
    if (rgba.size() != size_t(width) * size_t(height) * 4) {
        Log::warning(Log::fmt("Texture '%s': %zu bytes of pixels do not match %dx%d RGBA; no texture made", name.c_str(),
                              rgba.size(), width, height));
        return nullptr;
    }
    TexturePtr t(new Texture());
    t->width_ = width;
    t->height_ = height;
    t->name_ = std::move(name);
    t->pixels_ = std::move(rgba);
    // The id has to be set before the next line, which uses it as the registry key. The destructor
    // later erases by the same id.
    t->id_ = gNextResourceId++;
    textureRegistry()[t->id_] = t;
    return t;
}

// Removes the entry that fromPixels() made, so the registry does not collect expired pointers as
// textures come and go.
Texture::~Texture() { textureRegistry().erase(id_); }

TexturePtr Texture::find(uint64_t id) {
    auto it = textureRegistry().find(id);
    // lock() turns the weak entry into an owning pointer, or into null if the last owner has
    // already let go. An unknown id gives null as well.
    return it == textureRegistry().end() ? nullptr : it->second.lock();
}

TexturePtr Texture::load(const std::string& path) {
    int w = 0, h = 0, n = 0;
    // Reads only the size and channel count, so an oversized image is turned away before memory is
    // spent on decoding it.
    if (!stbi_info(path.c_str(), &w, &h, &n)) {
        Log::warning("Texture: cannot read the image '" + path + "': " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown format"));
        return nullptr;
    }
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        Log::warning(Log::fmt("Texture: the image '%s' is %dx%d, outside 1..8192; not loaded", path.c_str(), w, h));
        return nullptr;
    }
    // The final 4 asks stb_image for RGBA whatever the file holds. n still receives the file's own
    // channel count, so the copy below must multiply by 4 and not by n.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        Log::warning("Texture: cannot decode the image '" + path + "'");
        return nullptr;
    }
    std::vector<uint8_t> px(data, data + size_t(w) * size_t(h) * 4);
    // The decoded buffer belongs to stb_image and is released here; px already has its own copy.
    stbi_image_free(data);
    // The texture is named after the last part of the path: "art/ui/logo.png" gives "logo.png",
    // and a path without a slash is used whole.
    auto slash = path.find_last_of('/');
    return fromPixels(w, h, std::move(px), slash == std::string::npos ? path : path.substr(slash + 1));
}

TexturePtr Texture::solid(Color c, std::string name) {
    // Rounds to the nearest byte instead of truncating: 0.5 becomes 127.5 and then 128. Values
    // outside 0..1 are clamped first, so the cast cannot wrap.
    auto b = [](float v) { return uint8_t(std::lround(clamp01(v) * 255.0f)); };
    return fromPixels(1, 1, {b(c.r), b(c.g), b(c.b), b(c.a)}, std::move(name));
}

// Replaces the contents but never the size: the new data must have exactly as many bytes as the
// old. On a mismatch the old pixels and the version stay as they were.
bool Texture::setPixels(std::vector<uint8_t> rgba) {
    if (rgba.size() != pixels_.size()) {
        Log::warning(Log::fmt("Texture '%s': setPixels with %zu bytes for a %dx%d texture; ignored", name_.c_str(),
                              rgba.size(), width_, height_));
        return false;
    }
    pixels_ = std::move(rgba);
    // The id stays the same across an update, so the version is what tells a reader that the
    // pixels changed.
    ++version_;
    return true;
}

Color Texture::pixel(int x, int y) const {
    if (pixels_.empty()) return Color::clear();
    // Coordinates past an edge read the nearest edge pixel, so pixel(-3, 0) is the same as
    // pixel(0, 0).
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // Rows are stored one after another at four bytes a pixel: in a texture 4 wide, pixel (1, 2)
    // starts at byte (2 * 4 + 1) * 4 = 36.
    const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// ---------------------------------------------------------------------------------------------
// Mesh
// ---------------------------------------------------------------------------------------------
// Makes each triangle's winding agree with its vertex normals: the outward side is the one
// whose cross(b - a, c - a) points along the normals. The backends cull by that winding.
static void orientTriangles(const std::vector<Vertex>& v, std::vector<uint32_t>& idx, uint32_t first, uint32_t count) {
    // Indexes v without a range check, so the indices must have been validated beforehand, as
    // fromSubmeshes() does.
    for (uint32_t i = first; i + 2 < first + count; i += 3) {
        const Vertex &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
        Vec3 n = cross(b.position - a.position, c.position - a.position);
        Vec3 vn = a.normal + b.normal + c.normal;
        // For a = (0,0,0), b = (1,0,0), c = (0,1,0) the cross product is (0,0,1). With normals
        // along -Z the dot product is negative, so b and c trade places. A triangle with no area
        // gives 0 and is left alone.
        if (dot(n, vn) < 0) std::swap(idx[i + 1], idx[i + 2]);
    }
}

// The last step for each mesh made in this file. It expects whole triangles and indices within
// range; fromSubmeshes() checks both before calling it.
MeshPtr Mesh::build(std::vector<Vertex> v, std::vector<uint32_t> idx, std::vector<Submesh> subs, std::string name) {
    MeshPtr m(new Mesh());
    m->name_ = std::move(name);
    // Must run before the vertices and indices are moved into the mesh below, as must the bounds
    // loop.
    for (auto& s : subs) orientTriangles(v, idx, s.firstIndex, s.indexCount);
    // The box starts from the first vertex, so it is tight even when the mesh lies far from the
    // origin. A mesh without vertices keeps its default bounds.
    if (!v.empty()) {
        Vec3 lo = v[0].position, hi = v[0].position;
        for (auto& x : v) {
            lo = {std::min(lo.x, x.position.x), std::min(lo.y, x.position.y), std::min(lo.z, x.position.z)};
            hi = {std::max(hi.x, x.position.x), std::max(hi.y, x.position.y), std::max(hi.z, x.position.z)};
        }
        m->bounds_ = {lo, hi};
    }
    m->vertices_ = std::move(v);
    m->indices_ = std::move(idx);
    m->submeshes_ = std::move(subs);
    m->id_ = gNextResourceId++;
    return m;
}

MeshPtr Mesh::fromData(std::vector<Vertex> vertices, std::vector<uint32_t> indices, std::string name) {
    // Wraps the single index list as submesh 0, so the checks live in one place.
    return fromSubmeshes(std::move(vertices), {std::move(indices)}, std::move(name));
}

// Joins the lists into one index buffer and records each list's range in it. A single bad list
// rejects the whole mesh with a warning and a null result.
MeshPtr Mesh::fromSubmeshes(std::vector<Vertex> vertices, const std::vector<std::vector<uint32_t>>& submeshIndices,
                            std::string name) {
    std::vector<uint32_t> all;
    std::vector<Submesh> subs;
    for (size_t s = 0; s < submeshIndices.size(); ++s) {
        const auto& list = submeshIndices[s];
        if (list.size() % 3 != 0) {
            Log::warning(Log::fmt("Mesh '%s': submesh %zu has %zu indices, not whole triangles; no mesh made", name.c_str(), s,
                                  list.size()));
            return nullptr;
        }
        for (uint32_t i : list) {
            if (i >= vertices.size()) {
                Log::warning(Log::fmt("Mesh '%s': index %u is past the %zu vertices; no mesh made", name.c_str(), i,
                                      vertices.size()));
                return nullptr;
            }
        }
        // The range is taken before the list is appended, so all.size() is still its start. Lists
        // of 6 and 3 indices give {0, 6} and {6, 3}. An empty list yields a range of count 0,
        // which keeps later submesh numbers in step.
        subs.push_back({uint32_t(all.size()), uint32_t(list.size())});
        all.insert(all.end(), list.begin(), list.end());
    }
    return build(std::move(vertices), std::move(all), std::move(subs), std::move(name));
}

namespace {
// Builds one-submesh primitives.
struct Builder {
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    Color color;
    // Returns the new vertex's index, for use in tri() and quad(). Vertices are not shared between
    // calls, so faces that meet can keep separate normals and uvs.
    uint32_t add(Vec3 p, Vec3 n, Vec2 uv) {
        v.push_back({p, n, color, uv});
        return uint32_t(v.size() - 1);
    }
    // The order of the corners does not decide which side faces out: Mesh::build() turns each
    // triangle to match its normals. The normals given to add() are what must be right.
    void tri(uint32_t a, uint32_t b, uint32_t c) { idx.insert(idx.end(), {a, b, c}); }
    // Splits along the a-c diagonal, so the corners must be passed in order around the edge.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { tri(a, b, c); tri(a, c, d); }
    // Moves the vertices and indices out, so call it once, as the builder's last step.
    MeshPtr makeMesh(const char* name) {
        std::vector<std::vector<uint32_t>> subs{std::move(idx)};
        return Mesh::fromSubmeshes(std::move(v), subs, name);
    }
};

// A ring-and-column surface of revolution around +Y: `profile` gives (radius, y, normal in
// the radial plane) per ring from bottom to top.
struct ProfilePoint { float r, y, nr, ny, vcoord; };
void lathe(Builder& b, const std::vector<ProfilePoint>& profile, int segments) {
    uint32_t base = uint32_t(b.v.size());
    for (size_t ring = 0; ring < profile.size(); ++ring) {
        const auto& p = profile[ring];
        // Each ring gets segments + 1 vertices. The last repeats the first one's position but has
        // u = 1 instead of 0; without it the last column would run the texture backwards from its
        // u to 0.
        for (int s = 0; s <= segments; ++s) {
            float a = float(s) / float(segments) * 2.0f * kPi;
            float cs = std::cos(a), sn = std::sin(a);
            b.add({p.r * cs, p.y, p.r * sn}, Vec3{p.nr * cs, p.ny, p.nr * sn}.normalized(), {float(s) / float(segments), p.vcoord});
        }
    }
    uint32_t stride = uint32_t(segments + 1);
    // Joins each ring to the one above. With base 0 and 8 segments the stride is 9, so ring 1,
    // column 2 starts at a = 11 and makes the quad 11, 12, 21, 20. A profile of fewer than two
    // rings adds no triangles.
    for (size_t ring = 0; ring + 1 < profile.size(); ++ring) {
        for (int s = 0; s < segments; ++s) {
            uint32_t a = base + uint32_t(ring) * stride + uint32_t(s);
            b.quad(a, a + 1, a + 1 + stride, a + stride);
        }
    }
}

// A flat cap at height y, as a fan around a centre vertex; ny is 1 to face up or -1 to face down.
// It adds its own rim so the cap's normals stay apart from those of the side. The uvs map the rim
// to the circle inscribed in the 0..1 square.
void disc(Builder& b, float r, float y, float ny, int segments) {
    uint32_t centre = b.add({0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
    uint32_t first = uint32_t(b.v.size());
    for (int s = 0; s <= segments; ++s) {
        float a = float(s) / float(segments) * 2.0f * kPi;
        b.add({r * std::cos(a), y, r * std::sin(a)}, {0, ny, 0}, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (int s = 0; s < segments; ++s) b.tri(centre, first + uint32_t(s), first + uint32_t(s) + 1);
}
}  // namespace

MeshPtr Mesh::box(Vec3 size, Color color) {
    Builder b{{}, {}, color};
    Vec3 h = size * 0.5f;
    // Each face: its normal and two in-face axes.
    const Vec3 faces[6][3] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    // Four vertices per face, 24 in all, because each corner needs a different normal on each of
    // the three faces that meet there.
    for (auto& f : faces) {
        Vec3 n = f[0], u = f[1], w = f[2];
        // Picks a corner of the 2x2x2 cube and scales it by the half size. For size (2, 4, 6),
        // corner(-1, -1) of the +X face is (1, -1, -1), which becomes (1, -2, -3).
        auto corner = [&](float su, float sw) { return scale(n + u * su + w * sw, h); };
        uint32_t a = b.add(corner(-1, -1), n, {0, 0});
        uint32_t c1 = b.add(corner(1, -1), n, {1, 0});
        uint32_t c2 = b.add(corner(1, 1), n, {1, 1});
        uint32_t d = b.add(corner(-1, 1), n, {0, 1});
        b.quad(a, c1, c2, d);
    }
    return b.makeMesh("Box");
}

MeshPtr Mesh::cylinder(float radius, float height, int segments, Color color) {
    // Three segments are the fewest that enclose a volume; the upper limit bounds the vertex
    // count.
    segments = std::clamp(segments, 3, 128);
    Builder b{{}, {}, color};
    float h = height * 0.5f;
    // Two rings with purely horizontal normals make the side. The discs supply the caps with
    // vertical normals, so shading breaks sharply at the rim.
    lathe(b, {{radius, -h, 1, 0, 0}, {radius, h, 1, 0, 1}}, segments);
    disc(b, radius, h, 1, segments);
    disc(b, radius, -h, -1, segments);
    return b.makeMesh("Cylinder");
}

MeshPtr Mesh::sphere(float radius, int segments, int rings, Color color) {
    segments = std::clamp(segments, 3, 128);
    rings = std::clamp(rings, 2, 64);
    Builder b{{}, {}, color};
    std::vector<ProfilePoint> prof;
    for (int r = 0; r <= rings; ++r) {
        // Runs from the south pole to the north: with 4 rings phi is -90, -45, 0, 45 and 90
        // degrees. The cosine and sine also serve as the normal, which therefore does not depend
        // on the radius.
        float phi = -kPi / 2 + kPi * float(r) / float(rings);
        float c = std::cos(phi), s = std::sin(phi);
        prof.push_back({radius * c, radius * s, c, s, float(r) / float(rings)});
    }
    lathe(b, prof, segments);
    return b.makeMesh("Sphere");
}

MeshPtr Mesh::capsule(float radius, float height, int segments, Color color) {
    segments = std::clamp(segments, 3, 128);
    Builder b{{}, {}, color};
    // The height includes both caps: radius 0.5 and height 2 give half = 0.5 and a span from -1 to
    // 1. A height below twice the radius gives half = 0, a sphere of that radius taller than was
    // asked for.
    float half = std::max(0.0f, height * 0.5f - radius);  // half the straight part
    int capRings = std::max(2, segments / 4);
    std::vector<ProfilePoint> prof;
    float total = 2 * half + 2 * radius;
    // Maps the height to 0..1 from pole to pole, so the texture runs evenly over caps and side.
    // The test avoids dividing by zero when both radius and height are 0.
    auto vcoord = [&](float y) { return total > 0 ? (y + half + radius) / total : 0.0f; };
    for (int r = 0; r <= capRings; ++r) {  // bottom cap, from the pole up
        float phi = -kPi / 2 + (kPi / 2) * float(r) / float(capRings);
        float y = -half + radius * std::sin(phi);
        prof.push_back({radius * std::cos(phi), y, std::cos(phi), std::sin(phi), vcoord(y)});
    }
    // The equator appears in both caps, once at -half and once at +half; lathe() joins those two
    // rings into the straight side. With half = 0 they coincide and the strip has no area.
    for (int r = 0; r <= capRings; ++r) {  // top cap, from the equator up
        float phi = (kPi / 2) * float(r) / float(capRings);
        float y = half + radius * std::sin(phi);
        prof.push_back({radius * std::cos(phi), y, std::cos(phi), std::sin(phi), vcoord(y)});
    }
    lathe(b, prof, segments);
    return b.makeMesh("Capsule");
}

// A grid in the XZ plane facing +Y, centred on the origin; size.y is the extent along Z. With 2
// subdivisions it has 9 vertices and 8 triangles.
MeshPtr Mesh::plane(Vec2 size, int subdivisions, Color color) {
    subdivisions = std::clamp(subdivisions, 1, 256);
    Builder b{{}, {}, color};
    int n = subdivisions;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            float u = float(x) / float(n), w = float(z) / float(n);
            b.add({(u - 0.5f) * size.x, 0, (w - 0.5f) * size.y}, {0, 1, 0}, {u, w});
        }
    uint32_t stride = uint32_t(n + 1);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            uint32_t a = uint32_t(z) * stride + uint32_t(x);
            b.quad(a, a + stride, a + stride + 1, a + 1);
        }
    return b.makeMesh("Plane");
}

MeshPtr Mesh::quad(Vec2 size, Color color) {
    Builder b{{}, {}, color};
    float hx = size.x * 0.5f, hy = size.y * 0.5f;
    // Faces -Z, towards a camera that looks along +Z, so an unrotated quad in front of an
    // unrotated camera shows its front.
    Vec3 n{0, 0, -1};
    uint32_t a = b.add({-hx, -hy, 0}, n, {0, 0});
    uint32_t c1 = b.add({hx, -hy, 0}, n, {1, 0});
    uint32_t c2 = b.add({hx, hy, 0}, n, {1, 1});
    uint32_t d = b.add({-hx, hy, 0}, n, {0, 1});
    b.quad(a, c1, c2, d);
    return b.makeMesh("Quad");
}

// Bakes each part's position, rotation, scale and colour into one mesh, with one submesh per slot.
// All submeshes of a part go to that part's single slot. Parts without a mesh are skipped.
MeshPtr Mesh::merge(const std::vector<Part>& parts, std::string name) {
    int slots = 0;
    // The submesh count follows the highest slot used: slots 0 and 2 give three submeshes, with 1
    // empty, so the slot number equals the submesh index. Negative slots count as 0.
    for (auto& p : parts) if (p.mesh) slots = std::max(slots, std::max(0, p.slot) + 1);
    std::vector<Vertex> verts;
    // At least one list, so a merge with no usable part still gives a mesh with one empty submesh.
    std::vector<std::vector<uint32_t>> perSlot(size_t(std::max(slots, 1)));
    // sized once: a slice's merged meshes hold thousands of parts
    size_t vertexCount = 0;
    std::vector<size_t> indexCount(perSlot.size(), 0);
    for (auto& p : parts) {
        if (!p.mesh) continue;
        vertexCount += p.mesh->vertices().size();
        indexCount[size_t(std::max(0, p.slot))] += p.mesh->indices().size() / 3 * 3;
    }
    verts.reserve(vertexCount);
    for (size_t k = 0; k < perSlot.size(); ++k) perSlot[k].reserve(indexCount[k]);
    for (auto& p : parts) {
        if (!p.mesh) continue;
        // Indices of a part count from its own first vertex, so they are shifted by the vertices
        // already merged. It must be read before the loop below appends more.
        uint32_t base = uint32_t(verts.size());
        // Normals go through the inverse transpose of the scale: divide by it, then rotate.
        Vec3 inv{p.scale.x != 0 ? 1 / p.scale.x : 0, p.scale.y != 0 ? 1 / p.scale.y : 0, p.scale.z != 0 ? 1 / p.scale.z : 0};
        // An odd number of negative axes mirrors the part; two negative axes amount to a rotation
        // and leave the winding alone.
        bool mirrored = p.scale.x * p.scale.y * p.scale.z < 0;
        for (const Vertex& v : p.mesh->vertices()) {
            Vertex o = v;
            o.position = p.position + p.rotation * scale(v.position, p.scale);
            // With scale (2, 1, 1) a normal of (0.707, 0.707, 0) becomes (0.354, 0.707, 0), then
            // (0.447, 0.894, 0) at unit length: stretching along X tilts the surface towards Y. An
            // axis of scale 0 contributes nothing instead of dividing by zero.
            o.normal = (p.rotation * scale(v.normal, inv)).normalized();
            o.color = mul(v.color, p.color);
            verts.push_back(o);
        }
        auto& out = perSlot[size_t(std::max(0, p.slot))];
        const auto& idx = p.mesh->indices();
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            // A mirroring scale flips the winding; build() re-orients by the normals anyway.
            out.push_back(base + idx[i]);
            out.push_back(base + idx[mirrored ? i + 2 : i + 1]);
            out.push_back(base + idx[mirrored ? i + 1 : i + 2]);
        }
    }
    return fromSubmeshes(std::move(verts), perSlot, std::move(name));
}

// ---------------------------------------------------------------------------------------------
// Material
// ---------------------------------------------------------------------------------------------
Material::Material(std::string name, ShaderKind shader) : name_(std::move(name)), shader_(shader) {
    colors_["_Color"] = Color::white();
    colors_["_ReflectColor"] = Color::black();
    colors_["_EmissionColor"] = Color::black();
    floats_["_Exposure"] = 1.0f;
}

MaterialPtr Material::create(std::string name, ShaderKind shader, Color color) {
    auto m = std::make_shared<Material>(std::move(name), shader);
    m->setColor("_Color", color);
    return m;
}

MaterialPtr Material::sky(Color skyColor, Color horizonColor, Color groundColor, std::string name) {
    auto m = std::make_shared<Material>(std::move(name), ShaderKind::Sky);
    m->setColor("_SkyColor", skyColor);
    m->setColor("_HorizonColor", horizonColor);
    m->setColor("_GroundColor", groundColor);
    return m;
}

// Copies the property maps, so later changes to one material do not reach the other. The texture
// map holds pointers, so both still refer to the same textures. The copy starts its version count
// again at 1.
MaterialPtr Material::clone() const {
    auto m = std::make_shared<Material>(*this);
    m->version_ = 1;
    return m;
}

void Material::setColor(const std::string& property, Color c) { colors_[property] = c; touch(); }
Color Material::getColor(const std::string& property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Color::clear() : it->second;
}
void Material::setFloat(const std::string& property, float v) { floats_[property] = v; touch(); }
float Material::getFloat(const std::string& property) const {
    auto it = floats_.find(property);
    return it == floats_.end() ? 0.0f : it->second;
}
void Material::setTexture(const std::string& property, TexturePtr t) {
    // Setting null removes the property, so the map never holds null pointers.
    if (t) textures_[property] = std::move(t);
    else textures_.erase(property);
    touch();
}
TexturePtr Material::getTexture(const std::string& property) const {
    auto it = textures_.find(property);
    return it == textures_.end() ? nullptr : it->second;
}
void Material::enableKeyword(const std::string& k) {
    // The check keeps each keyword in the list once, however often it is enabled.
    if (!isKeywordEnabled(k)) keywords_.push_back(k);
    touch();
}
void Material::disableKeyword(const std::string& k) {
    keywords_.erase(std::remove(keywords_.begin(), keywords_.end(), k), keywords_.end());
    touch();
}
bool Material::isKeywordEnabled(const std::string& k) const {
    return std::find(keywords_.begin(), keywords_.end(), k) != keywords_.end();
}

// ---------------------------------------------------------------------------------------------
// MeshRenderer
// ---------------------------------------------------------------------------------------------
static std::vector<MeshRenderer*>& rendererList() {
    static std::vector<MeshRenderer*> list;
    return list;
}

MeshRenderer::MeshRenderer() {
    // The index is taken before the push, so it is the slot this renderer is about to fill. The
    // destructor relies on it.
    registryIndex_ = rendererList().size();
    rendererList().push_back(this);
}

MeshRenderer::MeshRenderer(MeshPtr mesh, MaterialPtr material) : MeshRenderer() {
    mesh_ = std::move(mesh);
    // A null material leaves the renderer without slots, and isVisible() is then false until
    // materials are set.
    if (material) slots_.push_back({std::move(material), false});
}

// Members not copied here get their defaults, so a new field has to be added by hand. The registry
// index must be the copy's own, and the copy has to register itself because the default
// constructor does not run.
MeshRenderer::MeshRenderer(const MeshRenderer& o) : Copyable<MeshRenderer, Component>(o), mesh_(o.mesh_), enabled_(o.enabled_) {
    // The copy shares the source's current materials and owns none, so its first material() call
    // clones instead of changing the source's.
    for (auto& s : o.slots_) slots_.push_back({s.material, false});
    registryIndex_ = rendererList().size();
    rendererList().push_back(this);
}

MeshRenderer::~MeshRenderer() {
    auto& list = rendererList();
    size_t i = registryIndex_;
    if (i < list.size() && list[i] == this) {
        // Removes in constant time by moving the last renderer into the gap. The moved one must
        // learn its new index, or its own destructor would miss its entry. The list therefore has
        // no fixed order, and destroying a renderer while looping over all() can skip one.
        list[i] = list.back();
        list[i]->registryIndex_ = i;
        list.pop_back();
    }
}

const std::vector<MeshRenderer*>& MeshRenderer::all() { return rendererList(); }

// Changes slot 0 only; further slots keep their materials. The slot is marked as not owned, so the
// next material() call clones m rather than editing it for everyone who shares it.
void MeshRenderer::setSharedMaterial(MaterialPtr m) {
    if (slots_.empty()) slots_.push_back({std::move(m), false});
    else slots_[0] = {std::move(m), false};
}

std::vector<MaterialPtr> MeshRenderer::sharedMaterials() const {
    std::vector<MaterialPtr> out;
    for (auto& s : slots_) out.push_back(s.material);
    return out;
}

void MeshRenderer::setSharedMaterials(std::vector<MaterialPtr> ms) {
    slots_.clear();
    for (auto& m : ms) slots_.push_back({std::move(m), false});
}

// Gives a material private to this renderer, cloned on the first call and returned as is
// afterwards. Use sharedMaterials() just to look, since this call changes the slot.
MaterialPtr MeshRenderer::material(int slot) {
    assert(slot >= 0 && slot < int(slots_.size()) &&
           "MeshRenderer::material: no material in that slot; give the renderer its materials with setSharedMaterials first");
    // Still needed with the assert above, which disappears when NDEBUG is defined.
    if (slot < 0 || slot >= int(slots_.size())) return nullptr;
    Slot& s = slots_[size_t(slot)];
    if (!s.own) {
        // An empty slot gets a default material, so a valid slot never returns null.
        s.material = s.material ? s.material->clone() : std::make_shared<Material>();
        s.own = true;
    }
    return s.material;
}

// Goes through material(), so calling it gives the renderer its own copy of every slot's material.
std::vector<MaterialPtr> MeshRenderer::materials() {
    std::vector<MaterialPtr> out;
    for (int i = 0; i < int(slots_.size()); ++i) out.push_back(material(i));
    return out;
}

Bounds MeshRenderer::worldBounds() const {
    // Without a mesh the result is a box of zero size at the object's position.
    if (!mesh_) return {transform().position(), transform().position()};
    const Bounds& b = mesh_->bounds();
    const Transform& t = transform();
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    // The three bits of i choose min or max per axis: i = 5 takes max.x, min.y, max.z. All eight
    // corners are needed because rotation can make any of them the extreme. The result may be
    // looser than the mesh: a unit cube turned 45 degrees about Y measures about 1.414 across.
    for (int i = 0; i < 8; ++i) {
        Vec3 c{i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z};
        Vec3 w = t.transformPoint(c);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    return {lo, hi};
}

// Tells whether the renderer is eligible for drawing; it does not test whether a camera sees it.
bool MeshRenderer::isVisible() const {
    if (!enabled_ || !mesh_ || slots_.empty() || isDestroying()) return false;
    SceneObject* o = gameObject();
    return o && o->activeInHierarchy() && !o->isDestroying();
}

// ---------------------------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------------------------
static std::vector<Camera*>& cameraList() {
    static std::vector<Camera*> list;
    return list;
}
Camera::Camera() { cameraList().push_back(this); }
// Fields are copied one by one, so a new camera field must be added here or copies will get its
// default.
Camera::Camera(const Camera& o) : Copyable<Camera, Component>(o) {
    fieldOfView = o.fieldOfView;
    nearClipPlane = o.nearClipPlane;
    farClipPlane = o.farClipPlane;
    clearFlags = o.clearFlags;
    backgroundColor = o.backgroundColor;
    cullingMask = o.cullingMask;
    depth = o.depth;
    enabled_ = o.enabled_;
    cameraList().push_back(this);
}
Camera::~Camera() {
    auto& l = cameraList();
    // Keeps the others in creation order, unlike the renderer list. main() depends on it, since
    // cameras of equal depth are settled by their place in the list.
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}
const std::vector<Camera*>& Camera::all() { return cameraList(); }

// Shared by Camera::main() and Light::active(): the component must be enabled, attached to an
// active object, and neither of the two may be on its way out.
static bool usable(const Component* c, bool enabled) {
    if (!enabled || c->isDestroying()) return false;
    SceneObject* o = c->gameObject();
    return o && o->activeInHierarchy() && !o->isDestroying();
}

// Prefers the lowest depth among cameras tagged MainCamera and falls back to the lowest depth
// overall. A tagged camera at depth 5 thus beats an untagged one at 0. Returns null when no camera
// is usable.
Camera* Camera::main() {
    Camera* best = nullptr;
    Camera* any = nullptr;
    for (Camera* c : cameraList()) {
        if (!usable(c, c->enabled_)) continue;
        if (!any || c->depth < any->depth) any = c;
        if (c->gameObject()->compareTag("MainCamera") && (!best || c->depth < best->depth)) best = c;
    }
    return best ? best : any;
}

float Camera::aspect() const {
    int h = Screen::height();
    // The cast comes before the division, which would otherwise be done in integers: 800 / 600
    // would give 1 instead of 1.33.
    return h > 0 ? float(Screen::width()) / float(h) : 1.0f;
}

void Camera::viewMatrix(float out[16]) const { render::Mat4::view(transform().position(), transform().rotation()).store(out); }
void Camera::projectionMatrix(float out[16]) const {
    render::Mat4::perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane).store(out);
}

// Returns pixels in x and y and the distance along the view axis in z. With a 90 degree field of
// view on an 800x600 screen, a point 5 up and 10 ahead has ny = 0.5 and lands at (400, 450, 10).
// Behind the camera z is negative and x and y come out mirrored, so check z before using them.
Vec3 Camera::worldToScreenPoint(Vec3 world) const {
    Vec3 local = transform().rotation().inverse() * (world - transform().position());
    float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
    float z = local.z;
    float w = float(Screen::width()), h = float(Screen::height());
    // A point level with the camera has no projection; the screen centre stands in and avoids a
    // division by zero.
    if (std::fabs(z) < 1e-6f) return {w * 0.5f, h * 0.5f, z};
    float nx = local.x / (z * t * aspect()), ny = local.y / (z * t);
    return {(nx * 0.5f + 0.5f) * w, (ny * 0.5f + 0.5f) * h, z};
}

// The reverse of worldToScreenPoint(), with the same convention that y grows upwards.
void Camera::screenPointToRay(Vec2 screen, Vec3& origin, Vec3& direction) const {
    float w = float(std::max(1, Screen::width())), h = float(std::max(1, Screen::height()));
    float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
    float nx = screen.x / w * 2 - 1, ny = screen.y / h * 2 - 1;
    Vec3 dirLocal = Vec3{nx * t * aspect(), ny * t, 1.0f};
    Quat r = transform().rotation();
    // dirLocal has z = 1, so multiplying by the near distance puts the origin exactly on the near
    // plane. This must use the unnormalized vector; only the returned direction has unit length.
    origin = transform().position() + r * (dirLocal * nearClipPlane);
    direction = (r * dirLocal).normalized();
}

// ---------------------------------------------------------------------------------------------
// Light
// ---------------------------------------------------------------------------------------------
static std::vector<Light*>& lightList() {
    static std::vector<Light*> list;
    return list;
}
Light::Light() { lightList().push_back(this); }
Light::Light(const Light& o) : Copyable<Light, Component>(o), color(o.color), intensity(o.intensity), enabled_(o.enabled_) {
    lightList().push_back(this);
}
Light::~Light() {
    auto& l = lightList();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}
// Picks the brightest usable light, or null if there is none. On equal intensity the light created
// first wins, because the comparison is strict and the list keeps its order.
Light* Light::active() {
    Light* best = nullptr;
    for (Light* l : lightList())
        if (usable(l, l->enabled_) && (!best || l->intensity > best->intensity)) best = l;
    return best;
}

// ---------------------------------------------------------------------------------------------
// RenderSettings and QualitySettings
// ---------------------------------------------------------------------------------------------
namespace {
// The initial values here are the defaults that RenderSettings::reset() restores, so change a
// default in this struct.
struct RenderEnv {
    float ambientIntensity = 1.0f;
    Color ambient{0.45f, 0.45f, 0.5f, 1.0f};
    bool fog = false;
    Color fogColor{0.6f, 0.65f, 0.7f, 1.0f};
    float fogDensity = 0.01f;
    MaterialPtr skybox;
};
RenderEnv& env() {
    static RenderEnv e;
    return e;
}
// An index into QualitySettings::names(), here "HIGH"; it must stay valid if that list changes.
constexpr int kDefaultQuality = 2;
int gQuality = kDefaultQuality;
}  // namespace

float RenderSettings::ambientIntensity() { return env().ambientIntensity; }
// Negative values are raised to 0, as in setFogDensity().
void RenderSettings::setAmbientIntensity(float v) { env().ambientIntensity = std::max(0.0f, v); }
Color RenderSettings::ambientLight() { return env().ambient; }
void RenderSettings::setAmbientLight(Color c) { env().ambient = c; }
bool RenderSettings::fog() { return env().fog; }
void RenderSettings::setFog(bool on) { env().fog = on; }
Color RenderSettings::fogColor() { return env().fogColor; }
void RenderSettings::setFogColor(Color c) { env().fogColor = c; }
float RenderSettings::fogDensity() { return env().fogDensity; }
void RenderSettings::setFogDensity(float d) { env().fogDensity = std::max(0.0f, d); }
MaterialPtr RenderSettings::skybox() { return env().skybox; }
void RenderSettings::setSkybox(MaterialPtr m) { env().skybox = std::move(m); }
// Assigning a fresh struct also drops the reference to the skybox material.
void RenderSettings::reset() { env() = RenderEnv{}; }

const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> n{"LOW", "MEDIUM", "HIGH", "ULTRA"};
    return n;
}
int QualitySettings::getQualityLevel() { return gQuality; }
// An index out of range is refused, not clamped, and the current level stays. The second argument
// is accepted but has no effect.
bool QualitySettings::setQualityLevel(int index, bool) {
    if (index < 0 || index >= int(names().size())) {
        Log::warning(Log::fmt("QualitySettings: there is no quality level %d (0..%d); the level stays %d", index,
                              int(names().size()) - 1, gQuality));
        return false;
    }
    gQuality = index;
    return true;
}
void QualitySettings::reset() { gQuality = kDefaultQuality; }

}  // namespace eng
