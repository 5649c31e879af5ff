// RoadsideKit.h - what stands beside a road, made cheap to draw and cheap to stream: a stretch
// of roadside (a chunk) collects its buildings, windows, trees, street lamps and signs as parts
// and becomes a handful of renderers, one per kind, with a static collider per building. Also
// the traffic-light pole of a junction.
//
// Night: windows drawn lit (a random share of them) and the lamps' heads glow in night runs
// (TraficLight); the pools of lamplight on the road are drawn only when the chunk is made for
// a night run.
//
//     RoadsideChunk c;
//     c.building(centre, yawDeg, {depth, height, frontage}, facadeSide, wall, seed, true);
//     c.tree(at, 5.5f);
//     c.streetLamp(at, towardRoad, 0.0f);
//     c.build(parent, "Chunk3", night);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Render.h"
#include "platform/SceneObject.h"

class TrafficRoad;

namespace content {

// A small deterministic generator: the same town every run.
struct Scatter {
    uint32_t state;
    explicit Scatter(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    float operator()(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    }
    bool chance(float p) { return (*this)(0, 1) < p; }
};

class RoadsideChunk {
public:
    // A building standing on `centre` (ground level), its +Z along the road (yawDeg), `size`
    // x across the road, y up, z along it; `facade` (+1 or -1) is the local X side that faces
    // the road, where the windows, a shop sign (withShop) and the door go.
    void building(eng::Vec3 centre, float yawDeg, eng::Vec3 size, float facade, eng::Color wall, Scatter& rnd, bool withShop);
    void tree(eng::Vec3 at, float height);
    // A lamp post at `at` with its arm over the road (`towardRoad`, flat and unit); `ground` is
    // the height of the road surface under the lamp's pool.
    void streetLamp(eng::Vec3 at, eng::Vec3 towardRoad, float ground);
    // A flat patch of colour on the ground (a field, a pavement), `size` x by z, turned by yaw.
    void patch(eng::Vec3 centre, float yawDeg, eng::Vec2 size, eng::Color color);

    // The renderers (and the buildings' colliders) under a new object `name`.
    eng::SceneObject* build(eng::SceneObject* parent, const std::string& name, bool night) const;
    bool empty() const;

private:
    struct Solid {
        eng::Vec3 centre;
        float yawDeg;
        eng::Vec3 size;
    };
    std::vector<eng::Mesh::Part> walls_, glass_, litGlass_, trees_, steel_, lampHeads_, pools_, ground_;
    std::vector<Solid> solids_;
};

// A traffic-light pole at the kerb before a stop line, its head facing the traffic that stops
// there: three lamps showing what phase group `group` of junction `junction` of `road` shows.
void signalPole(eng::SceneObject* parent, TrafficRoad* road, int junction, int group, eng::Vec3 at, eng::Vec3 facing);

}  // namespace content
