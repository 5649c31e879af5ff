// RoadKit.cpp - road meshes from a road description.
#include "content/RoadKit.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "content/Props.h"
#include "platform/Render.h"

using namespace eng;

namespace content {

namespace {
std::vector<MaterialPtr> roadMaterials() {
    return {material("Asphalt", {0.22f, 0.22f, 0.24f, 1}), material("Kerb", {0.62f, 0.60f, 0.56f, 1}),
            material("LaneMark", {0.95f, 0.95f, 0.90f, 1})};
}

// Pieces of [a, b] outside every opening.
std::vector<std::pair<float, float>> outside(float a, float b, const std::vector<std::pair<float, float>>& openings) {
    std::vector<std::pair<float, float>> out{{a, b}};
    for (auto [o0, o1] : openings) {
        std::vector<std::pair<float, float>> next;
        for (auto [p0, p1] : out) {
            if (o1 <= p0 || o0 >= p1) { next.push_back({p0, p1}); continue; }
            if (o0 > p0) next.push_back({p0, o0});
            if (o1 < p1) next.push_back({o1, p1});
        }
        out = std::move(next);
    }
    return out;
}
}  // namespace

SceneObject* drawRoad(SceneObject* parent, const std::string& name, const traffic::RoadDesc& road, bool kerbs) {
    auto* root = SceneObject::create(name, parent);
    float w = road.laneWidth;
    float side = road.leftHandTraffic ? -1.0f : 1.0f;  // forward lanes lie on this side of the centre
    float fwdWidth = float(road.lanesForward) * w, backWidth = float(road.lanesBackward) * w;
    float width = fwdWidth + backWidth;
    // the road's middle is off the centre line when the two directions have different lane counts
    float mid = side * (fwdWidth - backWidth) * 0.5f;
    std::vector<std::pair<float, float>> openings;
    for (const traffic::Crossing& c : road.crossings) openings.push_back({c.station - c.halfWidth, c.station + c.halfWidth});
    MeshPtr unit = Mesh::box();
    auto mats = roadMaterials();
    float station = 0;
    for (size_t i = 0; i + 1 < road.centre.size(); ++i) {
        Vec3 a = road.centre[i], b = road.centre[i + 1];
        float len = distance(a, b);
        std::vector<Mesh::Part> parts;
        auto bar = [&](float x, float z0, float z1, float barWidth, float y, float h, int slot) {
            // z0, z1 in road stations; drawn in the span's frame (z from -len/2)
            float c0 = std::max(z0, station) - station - len / 2, c1 = std::min(z1, station + len) - station - len / 2;
            if (c1 - c0 < 0.05f) return;
            parts.push_back({unit, {x, y, (c0 + c1) / 2}, {}, {barWidth, h, c1 - c0}, Color::white(), slot});
        };
        // asphalt, a little longer than the span where the road turns so that corners close
        // (not where it only changes slope: the longer piece would stick out of the next one)
        auto turns = [&](size_t j) {  // whether the road turns at point j
            if (j == 0 || j + 1 >= road.centre.size()) return false;
            Vec3 u = road.centre[j] - road.centre[j - 1], v = road.centre[j + 1] - road.centre[j];
            u.y = v.y = 0;
            return dot(u.normalized(), v.normalized()) < 0.99995f;
        };
        float ext0 = turns(i) ? width * 0.25f : 0.0f, ext1 = turns(i + 1) ? width * 0.25f : 0.0f;
        parts.push_back({unit, {mid, 0.02f, (ext1 - ext0) / 2}, {}, {width, 0.04f, len + ext0 + ext1}, Color::white(), 0});
        for (auto [z0, z1] : outside(station, station + len, openings)) {
            if (kerbs) {
                bar(mid - width / 2 - 0.4f, z0, z1, 0.8f, 0.08f, 0.16f, 1);
                bar(mid + width / 2 + 0.4f, z0, z1, 0.8f, 0.08f, 0.16f, 1);
            }
            if (road.lanesForward > 0 && road.lanesBackward > 0) {
                bar(-0.12f, z0, z1, 0.12f, 0.045f, 0.01f, 2);  // the solid double line between the directions
                bar(0.12f, z0, z1, 0.12f, 0.045f, 0.01f, 2);
            }
            // dashes between the lanes of one direction
            for (int dir = 0; dir < 2; ++dir) {
                int lanes = dir == 0 ? road.lanesForward : road.lanesBackward;
                float s = dir == 0 ? side : -side;
                for (int k = 1; k < lanes; ++k)
                    for (float z = std::ceil(z0 / 12.0f) * 12.0f; z + 4.0f <= z1; z += 12.0f)
                        bar(s * float(k) * w, z, z + 4.0f, 0.15f, 0.045f, 0.01f, 2);
            }
        }
        // stop lines before each junction, across the lanes that stop there
        for (const traffic::Crossing& c : road.crossings) {
            float f = c.station - c.halfWidth, r = c.station + c.halfWidth;
            if (f > station && f <= station + len && road.lanesForward > 0) bar(side * fwdWidth / 2, f - 0.5f, f, fwdWidth, 0.046f, 0.01f, 2);
            if (r >= station && r < station + len && road.lanesBackward > 0) bar(-side * backWidth / 2, r, r + 0.5f, backWidth, 0.046f, 0.01f, 2);
        }
        auto* seg = SceneObject::create("Span" + std::to_string(i), root);
        Vec3 m = (a + b) * 0.5f;
        seg->transform().setPosition({m.x, m.y, m.z});
        seg->transform().setRotation(Quat::lookRotation(b - a));  // up and down slopes too
        seg->addComponent<MeshRenderer>(Mesh::merge(parts, "Road"))->setSharedMaterials(mats);
        station += len;
    }
    return root;
}

SceneObject* junctionPad(SceneObject* parent, Vec3 centre, float size) {
    return box("JunctionPad", parent, centre + Vec3{0, 0.025f, 0}, {size, 0.05f, size}, material("Asphalt", {0.22f, 0.22f, 0.24f, 1}));
}

}  // namespace content
