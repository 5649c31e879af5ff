// IconPainter.cpp - a small z-buffered triangle rasteriser with three samples a side per
// pixel, flat-shaded per triangle.
#include "content/IconPainter.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace eng;

namespace content {

namespace {
// Projects coloured triangle meshes onto a pixel grid without perspective and returns the result
// as a texture. paintIcon makes three passes: it turns the triangles into shaded view-space ones
// while measuring their extent, draws them into a depth and a colour buffer three times finer each
// way than the picture, then averages each 3 by 3 block into one RGBA pixel. The extent has to be
// complete before the scale is known, which is why the triangles are stored first. edge supplies
// both the area and the inside test of the second pass.
constexpr int kSamples = 3;  // per pixel side

struct ScreenVertex {
    float x, y, z;  // picture samples; z grows away from the camera
};

// Twice the signed area of the triangle a, b, (x, y): zero on the line through a and b, with
// opposite signs on its two sides.
float edge(const ScreenVertex& a, const ScreenVertex& b, float x, float y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}
}  // namespace

TexturePtr paintIcon(const std::vector<ModelPiece>& pieces, const IconView& view, const std::string& name) {
    // The camera looks at the model's front (+z) turned by yaw, from above by pitch.
    Quat camRot = Quat::euler(view.pitch, 180.0f + view.yaw, 0);
    Vec3 right = camRot * Vec3::right(), up = camRot * Vec3::up(), fwd = camRot * Vec3::forward();
    Vec3 toLight = Vec3{0.45f, 0.85f, 0.35f}.normalized();

    // Every vertex in view space, and the extent to fit.
    struct Tri { Vec3 a, b, c; Color color; };
    std::vector<Tri> tris;
    // The limits start inside out, so the first vertex replaces all four.
    float minX = std::numeric_limits<float>::max(), maxX = -minX, minY = minX, maxY = -minX;
    for (const ModelPiece& p : pieces) {
        // The colour lookup below subtracts one from the list's size, so an empty list must not
        // reach it.
        if (!p.mesh || p.slotColors.empty()) continue;
        const auto& verts = p.mesh->vertices();
        const auto& idx = p.mesh->indices();
        const auto& subs = p.mesh->submeshes();
        for (size_t s = 0; s < subs.size(); ++s) {
            // Submeshes beyond the last colour reuse it: with two colours, submesh 3 takes colour
            // 1.
            Color slot = p.slotColors[std::min(s, p.slotColors.size() - 1)];
            // An incomplete last triangle is dropped: 7 indices from 0 give triangles at 0 and 3,
            // and at 6 the test 8 < 7 fails.
            for (uint32_t i = subs[s].firstIndex; i + 2 < subs[s].firstIndex + subs[s].indexCount; i += 3) {
                const Vertex* v[3] = {&verts[idx[i]], &verts[idx[i + 1]], &verts[idx[i + 2]]};
                Vec3 w[3];
                Color c{0, 0, 0, 0};
                for (int k = 0; k < 3; ++k) {
                    w[k] = p.position + p.rotation * v[k]->position;
                    c = {c.r + v[k]->color.r / 3, c.g + v[k]->color.g / 3, c.b + v[k]->color.b / 3, 1};
                }
                Vec3 n = cross(w[1] - w[0], w[2] - w[0]).normalized();
                Vec3 vn = (p.rotation * (v[0]->normal + v[1]->normal + v[2]->normal)).normalized();
                if (dot(n, vn) < 0) n = n * -1.0f;  // the side the vertex normals face
                // The normal and toLight are both in model space, so the light stays with the
                // model when yaw changes. The sum can pass 1, hence the limits on the colour
                // below.
                float light = 0.42f + 0.62f * std::max(0.0f, dot(n, toLight)) + 0.12f * std::max(0.0f, -dot(n, fwd));
                Color col{std::min(1.0f, slot.r * c.r * light), std::min(1.0f, slot.g * c.g * light),
                          std::min(1.0f, slot.b * c.b * light), 1};
                Vec3 s3[3];
                for (int k = 0; k < 3; ++k) {
                    s3[k] = {dot(w[k], right), dot(w[k], up), dot(w[k], fwd)};
                    minX = std::min(minX, s3[k].x);
                    maxX = std::max(maxX, s3[k].x);
                    minY = std::min(minY, s3[k].y);
                    maxY = std::max(maxY, s3[k].y);
                }
                tris.push_back({s3[0], s3[1], s3[2], col});
            }
        }
    }
    // Without triangles the extent is still inside out, so this has to come before the fit.
    if (tris.empty() || view.width <= 0 || view.height <= 0) return nullptr;

    int W = view.width * kSamples, H = view.height * kSamples;
    float usableW = W * (1 - 2 * view.margin), usableH = H * (1 - 2 * view.margin);
    // One scale for both axes keeps the proportions. At 192 by 112 with margin 0.06 the usable
    // area is 506.88 by 295.68 samples, so a model 10 wide and 3 high gets min(50.688, 98.56) =
    // 50.688. The lower bound avoids dividing by zero for a flat extent.
    float scale = std::min(usableW / std::max(1e-3f, maxX - minX), usableH / std::max(1e-3f, maxY - minY));
    float cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    std::vector<float> depth(size_t(W) * H, std::numeric_limits<float>::max());
    std::vector<Color> colour(size_t(W) * H, Color::clear());

    for (const Tri& t : tris) {
        ScreenVertex s[3];
        const Vec3* v[3] = {&t.a, &t.b, &t.c};
        for (int k = 0; k < 3; ++k) s[k] = {W / 2.0f + (v[k]->x - cx) * scale, H / 2.0f - (v[k]->y - cy) * scale, v[k]->z};
        float area = edge(s[0], s[1], s[2].x, s[2].y);
        // An edge-on triangle covers no samples, and its area is the divisor below.
        if (std::fabs(area) < 1e-6f) continue;
        int x0 = std::max(0, int(std::floor(std::min({s[0].x, s[1].x, s[2].x})))),
            x1 = std::min(W - 1, int(std::ceil(std::max({s[0].x, s[1].x, s[2].x})))),
            y0 = std::max(0, int(std::floor(std::min({s[0].y, s[1].y, s[2].y})))),
            y1 = std::min(H - 1, int(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float px = x + 0.5f, py = y + 0.5f;
                float w0 = edge(s[1], s[2], px, py) / area, w1 = edge(s[2], s[0], px, py) / area, w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;  // both windings: the area's sign divides out
                // Plain linear weights are exact for depth because the projection has no
                // perspective.
                float z = w0 * s[0].z + w1 * s[1].z + w2 * s[2].z;
                size_t i = size_t(y) * W + x;
                // On equal depth the triangle drawn first stays.
                if (z >= depth[i]) continue;
                depth[i] = z;
                colour[i] = t.color;
            }
    }

    std::vector<uint8_t> rgba(size_t(view.width) * view.height * 4);
    auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Color& c = colour[size_t(y * kSamples + sy) * W + x * kSamples + sx];
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            uint8_t* o = &rgba[(size_t(y) * view.width + x) * 4];
            // With 3 of 9 samples covered by red 0.6, r is 1.8 and a is 3: red comes out as 0.6
            // (byte 153) and alpha as 3/9 (byte 85), so edges fade without darkening.
            float inv = a > 0 ? 1.0f / a : 0.0f;  // colour without the coverage, alpha with it
            o[0] = byte(r * inv);
            o[1] = byte(g * inv);
            o[2] = byte(b * inv);
            o[3] = byte(a / (kSamples * kSamples));
        }
    return Texture::fromPixels(view.width, view.height, std::move(rgba), name);
}

}  // namespace content
