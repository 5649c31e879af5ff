// NavAgent.cpp - the navigation backend: walkable rectangles (NavSurface), path queries over
// them, and agents that walk their objects along those paths.
//
// Implements: everything in platform/Navigation.h, the same in a window and headless.
// Paths are found over the graph of overlapping or touching rectangles (fewest metres between
// the centres of their overlaps), then straightened wherever a straight line stays on walkable
// ground. Agents accelerate, brake to stop at the destination, turn at a limited rate and are
// kept at the ground's height.
// Does not implement: navmesh baking, slopes, steps between heights, obstacles, avoidance
// between agents, off-mesh links, areas with costs, partial paths. A surface's rotation and
// scale are ignored (its rectangles are axis-aligned in the world).
//
// Section map
//   1. Surfaces and their registry
//   2. Queries: nearest walkable point, straight-line test, paths
//   3. NavAgent
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "platform/Log.h"
#include "platform/Navigation.h"
#include "platform/Time.h"

namespace eng {

// ---------------------------------------------------------------------------------------------
// 1. Surfaces
// ---------------------------------------------------------------------------------------------
namespace {
// Every NavSurface alive; a surface counts only while its object is active.
std::vector<NavSurface*>& registry() {
    static std::vector<NavSurface*> r;
    return r;
}

struct WorldRect {
    float x0, z0, x1, z1, h;
    bool contains(float x, float z, float eps = 1e-3f) const {
        return x >= x0 - eps && x <= x1 + eps && z >= z0 - eps && z <= z1 + eps;
    }
};

std::vector<WorldRect> activeRects() {
    std::vector<WorldRect> out;
    for (NavSurface* s : registry()) {
        SceneObject* o = s->gameObject();
        if (!o || s->isDestroying() || o->isDestroying() || !o->activeInHierarchy()) continue;
        Vec3 p = o->transform().position();
        for (auto& r : s->rects) {
            out.push_back({p.x + std::min(r.min.x, r.max.x), p.z + std::min(r.min.y, r.max.y),
                           p.x + std::max(r.min.x, r.max.x), p.z + std::max(r.min.y, r.max.y), p.y + r.height});
        }
    }
    return out;
}

// How far a destination may lie from walkable ground (a door above the kerb, a seat inside a
// bus) and still be walked to: the agent goes to the nearest walkable point.
constexpr float kSnapRadius = 10.0f;
constexpr float kSampleStep = 0.2f;  // metres between checks of a straight line
}  // namespace

NavSurface::NavSurface() { registry().push_back(this); }
NavSurface::NavSurface(const NavSurface& o) : Copyable<NavSurface, Component>(o), rects(o.rects) { registry().push_back(this); }
NavSurface::~NavSurface() {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// ---------------------------------------------------------------------------------------------
// 2. Queries
// ---------------------------------------------------------------------------------------------
namespace {
// Index of the rectangle whose nearest point is closest to p (3D), and that point.
int nearest(const std::vector<WorldRect>& rects, Vec3 p, Vec3* out) {
    int best = -1;
    float bestD = std::numeric_limits<float>::max();
    for (size_t i = 0; i < rects.size(); ++i) {
        const WorldRect& r = rects[i];
        Vec3 q{std::clamp(p.x, r.x0, r.x1), r.h, std::clamp(p.z, r.z0, r.z1)};
        float d = (q - p).sqrLength();
        if (d < bestD) { bestD = d; best = int(i); *out = q; }
    }
    return best;
}

// The height of the ground at (x, z): the containing rectangle nearest in height to `y`.
bool groundAt(const std::vector<WorldRect>& rects, float x, float z, float y, float* h) {
    bool found = false;
    for (auto& r : rects) {
        if (!r.contains(x, z)) continue;
        if (!found || std::fabs(r.h - y) < std::fabs(*h - y)) *h = r.h;
        found = true;
    }
    return found;
}

bool straightWalkable(const std::vector<WorldRect>& rects, Vec3 a, Vec3 b) {
    float dx = b.x - a.x, dz = b.z - a.z;
    float len = std::sqrt(dx * dx + dz * dz);
    int n = std::max(1, int(std::ceil(len / kSampleStep)));
    float h = a.y;
    for (int i = 0; i <= n; ++i) {
        float t = float(i) / float(n);
        if (!groundAt(rects, a.x + dx * t, a.z + dz * t, h, &h)) return false;
    }
    return true;
}

bool connected(const WorldRect& a, const WorldRect& b) {
    constexpr float eps = 1e-3f;
    return a.x0 <= b.x1 + eps && b.x0 <= a.x1 + eps && a.z0 <= b.z1 + eps && b.z0 <= a.z1 + eps;
}

Vec3 portal(const WorldRect& a, const WorldRect& b) {
    float x = (std::max(a.x0, b.x0) + std::min(a.x1, b.x1)) * 0.5f;
    float z = (std::max(a.z0, b.z0) + std::min(a.z1, b.z1)) * 0.5f;
    return {x, b.h, z};
}

bool pathOver(const std::vector<WorldRect>& rects, Vec3 from, Vec3 to, std::vector<Vec3>* corners) {
    corners->clear();
    Vec3 a, b;
    int ia = nearest(rects, from, &a), ib = nearest(rects, to, &b);
    if (ia < 0 || ib < 0) return false;
    if (straightWalkable(rects, a, b)) {
        *corners = {a, b};
        return true;
    }
    // Dijkstra over rectangles; a rectangle is entered at the centre of its overlap with the
    // one before, and the cost is the metres between those entry points.
    const size_t n = rects.size();
    std::vector<float> cost(n, std::numeric_limits<float>::max());
    std::vector<int> prev(n, -1);
    std::vector<Vec3> entry(n);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    cost[size_t(ia)] = 0;
    entry[size_t(ia)] = a;
    open.push({0.0f, ia});
    while (!open.empty()) {
        auto [c, i] = open.top();
        open.pop();
        if (c > cost[size_t(i)]) continue;
        if (i == ib) break;
        for (size_t j = 0; j < n; ++j) {
            if (int(j) == i || !connected(rects[size_t(i)], rects[j])) continue;
            Vec3 e = portal(rects[size_t(i)], rects[j]);
            float nc = c + distance(entry[size_t(i)], e);
            if (nc < cost[j]) {
                cost[j] = nc;
                prev[j] = i;
                entry[j] = e;
                open.push({nc, int(j)});
            }
        }
    }
    if (prev[size_t(ib)] < 0) return false;
    std::vector<Vec3> raw{b};
    for (int i = ib; i != ia; i = prev[size_t(i)]) raw.push_back(entry[size_t(i)]);
    raw.push_back(a);
    std::reverse(raw.begin(), raw.end());
    // Straighten: from each corner, jump to the farthest one reachable in a straight line.
    corners->push_back(raw.front());
    size_t at = 0;
    while (at + 1 < raw.size()) {
        size_t far = at + 1;
        for (size_t k = raw.size() - 1; k > at + 1; --k) {
            if (straightWalkable(rects, raw[at], raw[k])) { far = k; break; }
        }
        corners->push_back(raw[far]);
        at = far;
    }
    return true;
}
}  // namespace

bool Navigation::hasSurfaces() { return !activeRects().empty(); }

bool Navigation::samplePosition(Vec3 p, float maxDistance, Vec3* out) {
    auto rects = activeRects();
    Vec3 q = p;
    if (!rects.empty() && (nearest(rects, p, &q) < 0 || distance(p, q) > maxDistance)) return false;
    if (out) *out = q;
    return true;
}

bool Navigation::calculatePath(Vec3 from, Vec3 to, std::vector<Vec3>* corners) {
    std::vector<Vec3> local;
    std::vector<Vec3>* c = corners ? corners : &local;
    auto rects = activeRects();
    if (rects.empty()) {  // open flat ground at the walker's height
        *c = {from, Vec3{to.x, from.y, to.z}};
        return true;
    }
    return pathOver(rects, from, to, c);
}

// ---------------------------------------------------------------------------------------------
// 3. NavAgent
// ---------------------------------------------------------------------------------------------
void NavAgent::awake() {
    lastWritten_ = transform().position();
    wrote_ = true;
}

void NavAgent::onDisable() {
    currentSpeed_ = 0;
    velocity_ = {};
}

bool NavAgent::replan() {
    Vec3 here = transform().position();
    next_ = 1;
    if (!Navigation::calculatePath(here, destination_, &corners_)) {
        hasPath_ = false;
        corners_.clear();
        Log::warning("NavAgent on '" + name() + "': the destination cannot be reached from where it stands");
        return false;
    }
    hasPath_ = true;
    lastWritten_ = here;
    wrote_ = true;
    return true;
}

bool NavAgent::setDestination(Vec3 target) {
    Vec3 snapped;
    if (!Navigation::samplePosition(target, kSnapRadius, &snapped)) {
        resetPath();
        Log::warning("NavAgent on '" + name() + "': no walkable ground near the destination");
        return false;
    }
    if (!Navigation::hasSurfaces()) snapped.y = transform().position().y;  // open ground: keep the walker's height
    destination_ = snapped;
    return replan();
}

void NavAgent::resetPath() {
    hasPath_ = false;
    corners_.clear();
    next_ = 0;
    currentSpeed_ = 0;
    velocity_ = {};
}

// Metres along the corners from `pos`, which is on the way to corners[next].
static float along(const std::vector<Vec3>& corners, size_t next, Vec3 pos) {
    if (next >= corners.size()) return 0;
    float d = distance(pos, corners[next]);
    for (size_t i = next + 1; i < corners.size(); ++i) d += distance(corners[i - 1], corners[i]);
    return d;
}

float NavAgent::remainingDistance() const { return hasPath_ ? along(corners_, next_, transform().position()) : 0.0f; }

bool NavAgent::reachedDestination() const { return hasPath_ && remainingDistance() <= stoppingDistance + 1e-3f; }

bool NavAgent::warp(Vec3 position) {
    Vec3 snapped;
    if (!Navigation::samplePosition(position, kSnapRadius, &snapped)) {
        Log::warning("NavAgent on '" + name() + "': warp to a place without walkable ground nearby; not moved");
        return false;
    }
    transform().setPosition(snapped);
    resetPath();
    lastWritten_ = snapped;
    wrote_ = true;
    return true;
}

void NavAgent::update() { advance(Time::deltaTime()); }

void NavAgent::advance(float dt) {
    if (!hasPath_ || isStopped || dt <= 0) {
        if (isStopped || !hasPath_) { currentSpeed_ = 0; velocity_ = {}; }
        return;
    }
    Transform& tr = transform();
    Vec3 pos = tr.position();
    // Someone placed the figure elsewhere since the last step: walk on from there.
    if (wrote_ && distance(pos, lastWritten_) > 1e-3f && !replan()) return;
    // Walk from the ground below (a figure placed a little above it steps down first).
    auto rects = activeRects();
    Vec3 ground;
    if (!rects.empty() && nearest(rects, pos, &ground) >= 0 && distance(pos, ground) <= kSnapRadius) pos = ground;

    float left = along(corners_, next_, pos) - stoppingDistance;
    if (left <= 1e-4f) {  // arrived (or stopping distance reached)
        currentSpeed_ = 0;
        velocity_ = {};
        return;
    }
    float target = speed;
    if (autoBraking && acceleration > 0) target = std::min(target, std::sqrt(2.0f * acceleration * left));
    if (target > currentSpeed_) currentSpeed_ = std::min(target, currentSpeed_ + acceleration * dt);
    else currentSpeed_ = target;
    float travel = std::min(currentSpeed_ * dt, left);

    Vec3 start = pos;
    while (travel > 0 && next_ < corners_.size()) {
        Vec3 c = corners_[next_];
        float d = distance(pos, c);
        if (d <= travel) {
            pos = c;
            travel -= d;
            ++next_;
        } else {
            pos = pos + (c - pos) / d * travel;
            travel = 0;
        }
    }
    // Keep the feet on the ground.
    float h = pos.y;
    if (!rects.empty() && groundAt(rects, pos.x, pos.z, pos.y, &h)) pos.y = h;

    Vec3 moved = pos - start;
    velocity_ = moved / dt;
    if (updateRotation) {
        Vec3 flat{moved.x, 0, moved.z};
        if (flat.sqrLength() > 1e-10f) {
            Quat want = Quat::lookRotation(flat);
            Quat have = tr.rotation();
            float angle = Quat::angle(have, want);
            float maxTurn = angularSpeed * dt;
            tr.setRotation(angle <= maxTurn || angle < 1e-4f ? want : Quat::slerp(have, want, maxTurn / angle).normalized());
        }
    }
    tr.setPosition(pos);
    lastWritten_ = pos;
    wrote_ = true;
}

}  // namespace eng
