/*
 * Turns a list of road points into a distance scale and answers questions about the road in terms
 * of it. RouteLine holds the running lengths and the grouped bounds its searches use, and Route
 * builds its own on demand through line(). Lane and speed queries first pick the sections around a
 * distance, and lanePoint() joins that offset to the centre line. The run's direction comes from
 * the global terminal choice, so ahead(), the destination and the reset pose turn round together.
 * Stop state flows both ways: bindStop() writes it into a trigger and update() copies it back.
 */
#include "career/Route.h"

#include <algorithm>
#include <cmath>

#include "career/TargetTrigger.h"
#include "platform/Physics.h"
#include "state/Global.h"

using namespace eng;

// ---------------------------------------------------------------------------------------------
// 1. RouteLine
// ---------------------------------------------------------------------------------------------
void RouteLine::assign(std::vector<Vec3> pts) {
    points = std::move(pts);
    // NAN equals nothing, itself included, so the next project() cannot return a result cached for
    // the old points.
    lastX_ = lastZ_ = NAN;
    cum.assign(points.size(), 0.0f);
    for (size_t i = 1; i < points.size(); ++i) cum[i] = cum[i - 1] + distance(points[i - 1], points[i]);
    chunks.clear();
    for (size_t first = 1; first < points.size(); first += kChunk) {  // spans first .. first + kChunk - 1
        Chunk c{INFINITY, INFINITY, -INFINITY, -INFINITY};
        // Starts one point early because span i joins points i - 1 and i. Neighbouring runs
        // therefore share a point: the first covers points 0 to 16, the second 16 to 32.
        for (size_t i = first - 1; i <= std::min(points.size() - 1, first + kChunk - 1); ++i) {
            c.minX = std::min(c.minX, points[i].x), c.maxX = std::max(c.maxX, points[i].x);
            c.minZ = std::min(c.minZ, points[i].z), c.maxZ = std::max(c.maxZ, points[i].z);
        }
        chunks.push_back(c);
    }
}

int RouteLine::spanAt(float d) const {
    if (points.size() < 2) return 0;
    // The first entry beyond d, less one, is the span's start. With cum {0, 10, 30}, d = 10 gives
    // span 1; d = 30 gives 2, which the clamp brings back to the last span, 1.
    auto it = std::upper_bound(cum.begin(), cum.end(), d);
    int i = int(it - cum.begin()) - 1;
    return std::clamp(i, 0, int(points.size()) - 2);
}

Vec3 RouteLine::pointAt(float d) const {
    if (points.empty()) return {};
    if (points.size() == 1 || d <= 0) return points.front();
    if (d >= length()) return points.back();
    int i = spanAt(d);
    float seg = cum[size_t(i) + 1] - cum[size_t(i)];
    return seg > 0 ? lerp(points[size_t(i)], points[size_t(i) + 1], (d - cum[size_t(i)]) / seg) : points[size_t(i)];
}

Vec3 RouteLine::directionAt(float d) const {
    if (points.size() < 2) return Vec3::forward();
    int i = spanAt(d);
    return (points[size_t(i) + 1] - points[size_t(i)]).normalized();
}

float RouteLine::project(Vec3 p) const {
    if (p.x == lastX_ && p.z == lastZ_) return lastProjection_;  // the height plays no part
    float best = 0, bestDist = INFINITY;
    auto scan = [&](size_t chunk) {
        size_t first = 1 + chunk * kChunk, last = std::min(points.size(), first + kChunk);
        for (size_t i = first; i < last; ++i) {
            Vec3 a = points[i - 1], ab = points[i] - a;
            ab.y = 0;
            float seg2 = ab.sqrLength();
            // A span with no extent in the ground plane would divide by zero below.
            if (seg2 <= 0) continue;
            Vec3 ap = p - a;
            ap.y = 0;
            float t = clamp01(dot(ap, ab) / seg2);
            float dd = (ap - ab * t).sqrLength();
            if (dd < bestDist) {
                bestDist = dd;
                // The fraction is found in the ground plane but applied to the span's full length,
                // slope included, so the result fits the scale pointAt() reads.
                best = cum[i - 1] + t * (cum[i] - cum[i - 1]);
            }
        }
    };
    // how near a run's bounds come to the point: nothing in the run is nearer
    auto bound = [&](const Chunk& c) {
        float dx = std::max({c.minX - p.x, 0.0f, p.x - c.maxX}), dz = std::max({c.minZ - p.z, 0.0f, p.z - c.maxZ});
        return dx * dx + dz * dz;
    };
    // The run with the nearest bounds is scanned first to get a small bestDist early; the loop
    // after it can then skip each run whose bounds are no nearer than that.
    size_t nearest = 0;
    for (size_t k = 1; k < chunks.size(); ++k)
        if (bound(chunks[k]) < bound(chunks[nearest])) nearest = k;
    if (!chunks.empty()) scan(nearest);
    for (size_t k = 0; k < chunks.size(); ++k)
        if (k != nearest && bound(chunks[k]) < bestDist) scan(k);
    lastX_ = p.x;
    lastZ_ = p.z;
    lastProjection_ = best;
    return best;
}

// ---------------------------------------------------------------------------------------------
// 2. Route
// ---------------------------------------------------------------------------------------------
Ref<Route> Route::instance;

void Route::awake() {
    if (!instance) instance = this;
}

void Route::onDestroy() {
    if (instance.get() == this) instance.reset();
}

const RouteLine& Route::line() const {
    // The count is compared first, so back() is reached only when both lists hold points.
    if (lineFrom_ != waypoints.size() || line_.points.empty() || !(line_.points.back() == waypoints.back())) {
        line_.assign(waypoints);
        lineFrom_ = waypoints.size();
    }
    return line_;
}

float Route::length() const { return waypoints.size() < 2 ? 0.0f : line().length(); }
Vec3 Route::pointAt(float d) const { return waypoints.empty() ? Vec3{} : line().pointAt(d); }
Vec3 Route::directionAt(float d) const { return waypoints.size() < 2 ? Vec3::forward() : line().directionAt(d); }
float Route::project(Vec3 p) const { return waypoints.size() < 2 ? 0.0f : line().project(p); }

namespace {
// The sections on each side of `d`: the one holding it (a == b), or the two a taper joins.
template <class S>
void around(const std::vector<S>& sections, float d, const S*& a, const S*& b, float& t) {
    // Needs a non-empty list in road order. Before the first section or past the last, the end
    // section applies. Between one ending at 100 and one starting at 140, d = 110 gives t = 10 /
    // 40 = 0.25.
    a = b = &sections.front();
    t = 0;
    if (d <= sections.front().to) return;
    for (size_t i = 0; i < sections.size(); ++i) {
        const S& s = sections[i];
        if (d >= s.from && d <= s.to) {
            a = b = &s;
            return;
        }
        if (i + 1 < sections.size() && d > s.to && d < sections[i + 1].from) {
            a = &s;
            b = &sections[i + 1];
            t = (d - s.to) / std::max(1e-3f, b->from - s.to);
            return;
        }
    }
    a = b = &sections.back();
}
}  // namespace

int Route::lanesAt(float d) const {
    if (sections.empty()) return 1;
    const Section *a, *b;
    float t;
    around(sections, d, a, b, t);
    return std::min(a->lanes, b->lanes);
}

float Route::laneOffset(float d, int lane) const {
    if (sections.empty()) return defaultLaneOffset;
    const Section *a, *b;
    float t;
    around(sections, d, a, b, t);
    auto offset = [lane](const Section& s) {
        int l = std::clamp(lane, 0, s.lanes - 1);
        // Lanes count inward from the kerb: with two lanes of 5 m, lane 0 lies at 7.5 m and lane 1
        // at 2.5 m. The clamp needs a section to have at least one lane.
        return (float(s.lanes - l) - 0.5f) * s.laneWidth;
    };
    if (a == b) return offset(*a);
    // through a taper a lane that one end lacks runs as that end's nearest lane
    float u = t * t * (3 - 2 * t);
    // The eased u has zero slope at both ends, so the lane meets each section without a kink. At t
    // = 0.25, u is about 0.156, and an offset going from 7.5 to 2.5 stands near 6.7.
    return offset(*a) + (offset(*b) - offset(*a)) * u;
}

float Route::speedLimitAt(float d) const {
    if (sections.empty()) return defaultSpeedLimit;
    const Section *a, *b;
    float t;
    around(sections, d, a, b, t);
    return std::min(a->speedLimit, b->speedLimit);
}

Vec3 Route::lanePoint(float d, bool towardEnd, int lane) const {
    Vec3 dir = directionAt(d);
    // Turning the direction round also turns the right-hand side, so one positive offset serves
    // both ways of travel.
    if (!towardEnd) dir = -dir;
    // right of the travel direction in a +Y-up, left-handed world: (z, 0, -x)
    Vec3 right = Vec3{dir.z, 0, -dir.x}.normalized();
    float off = laneOffset(d, lane);
    return pointAt(d) + right * (leftHandTraffic ? -off : off);
}

bool Route::runHeadsToEnd() { return Global::selectedTerminal == 0; }

// From 300 to 500 is 200 when the run heads to the end, and -200 when it heads back.
float Route::ahead(float from, float to) { return runHeadsToEnd() ? to - from : from - to; }

Route::Pose Route::laneResetPose(Vec3 p) const {
    bool towardEnd = runHeadsToEnd();
    float d = project(p);
    Vec3 dir = directionAt(d) * (towardEnd ? 1.0f : -1.0f);
    // The slope is dropped so the vehicle stands upright; a direction with nearly no flat part
    // falls back to forward.
    dir.y = 0;
    return {lanePoint(d, towardEnd) + Vec3{0, placeLift, 0}, Quat::lookRotation(dir.sqrLength() > 1e-8f ? dir : Vec3::forward())};
}

TargetTrigger* Route::destinationTerminal() const { return terminals[runHeadsToEnd() ? 1 : 0].get(); }

bool Route::stopOpen(const Stop& s) const {
    if (Global::isMultiplayer || s.served) return false;
    // The bound trigger is asked directly because served only catches up with it in update().
    if (TargetTrigger* t = s.trigger.get()) return !t->used && t->isActiveAndEnabled();
    return true;
}

Route::Target Route::nextTarget(float busDistance, bool localService, float passedBy) const {
    Target best;
    if (localService)
        for (size_t i = 0; i < stops.size(); ++i) {
            if (!stopOpen(stops[i])) continue;
            float a = ahead(busDistance, stops[i].distance);
            // With passedBy at 12, a stop 10 m behind (a = -10) still counts, and having the
            // smallest a it wins over those in front; at 13 m behind it is skipped.
            if (a < -passedBy) continue;
            if (!best.found || a < best.ahead) best = {true, int(i), stops[i].distance, a};
        }
    if (!best.found) {
        float d = destinationDistance();
        float a = ahead(busDistance, d);
        if (a >= -passedBy) best = {true, -1, d, a};
    }
    return best;
}

int Route::stopIndex(const std::string& name) const {
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i].name == name) return int(i);
    return -1;
}

bool Route::bindStop(const std::string& name, TargetTrigger* trigger) {
    int i = stopIndex(name);
    if (i < 0 || !trigger) return false;
    Stop& s = stops[size_t(i)];
    s.trigger = trigger;
    if (s.served) {
        // served on an earlier pass: it stays used up and never reacts again
        trigger->used = true;
        trigger->PCount = 1;
        if (auto* c = trigger->getComponent<Collider>()) c->setEnabled(false);
    } else {
        // A stop left partly boarded resumes with the count it had when last seen.
        trigger->PCount = s.pCount;
    }
    return true;
}

void Route::update() {
    for (Stop& s : stops)
        if (TargetTrigger* t = s.trigger.get()) {
            // Once true, served stays true whatever a later trigger says. When the trigger
            // reference goes null, the entry simply keeps its last values for the next bindStop().
            s.served = s.served || t->used;
            s.pCount = t->PCount;
        }
}
