#include "career/Route.h"

#include <cmath>

#include "career/TargetTrigger.h"
#include "state/Global.h"

using namespace eng;

Ref<Route> Route::instance;

void Route::awake() {
    if (!instance) instance = this;
}

void Route::onDestroy() {
    if (instance.get() == this) instance.reset();
}

float Route::length() const {
    float l = 0;
    for (size_t i = 1; i < waypoints.size(); ++i) l += distance(waypoints[i - 1], waypoints[i]);
    return l;
}

Vec3 Route::pointAt(float d) const {
    if (waypoints.empty()) return {};
    if (d <= 0) return waypoints.front();
    for (size_t i = 1; i < waypoints.size(); ++i) {
        float seg = distance(waypoints[i - 1], waypoints[i]);
        if (d <= seg && seg > 0) return lerp(waypoints[i - 1], waypoints[i], d / seg);
        d -= seg;
    }
    return waypoints.back();
}

Vec3 Route::directionAt(float d) const {
    if (waypoints.size() < 2) return Vec3::forward();
    for (size_t i = 1; i < waypoints.size(); ++i) {
        float seg = distance(waypoints[i - 1], waypoints[i]);
        if (d <= seg || i + 1 == waypoints.size()) return (waypoints[i] - waypoints[i - 1]).normalized();
        d -= seg;
    }
    return (waypoints.back() - waypoints[waypoints.size() - 2]).normalized();
}

float Route::project(Vec3 p) const {
    float best = 0, bestDist = INFINITY, along = 0;
    for (size_t i = 1; i < waypoints.size(); ++i) {
        Vec3 a = waypoints[i - 1], b = waypoints[i];
        Vec3 ab = b - a;
        float seg = ab.length();
        if (seg <= 0) continue;
        float t = clamp01(dot(p - a, ab) / (seg * seg));
        Vec3 q = a + ab * t;
        Vec3 flat = p - q;
        flat.y = 0;
        float dd = flat.sqrLength();
        if (dd < bestDist) {
            bestDist = dd;
            best = along + t * seg;
        }
        along += seg;
    }
    return best;
}

Vec3 Route::lanePoint(float d, bool towardEnd) const {
    Vec3 dir = directionAt(d);
    if (!towardEnd) dir = -dir;
    // right of the travel direction in a +Y-up, left-handed world: (z, 0, -x)
    Vec3 right{dir.z, 0, -dir.x};
    return pointAt(d) + right * (leftHandTraffic ? -laneOffset : laneOffset);
}

bool Route::runHeadsToEnd() { return Global::selectedTerminal == 0; }

float Route::ahead(float from, float to) { return runHeadsToEnd() ? to - from : from - to; }

Route::Pose Route::laneResetPose(Vec3 p) const {
    bool towardEnd = runHeadsToEnd();
    float d = project(p);
    Vec3 dir = directionAt(d) * (towardEnd ? 1.0f : -1.0f);
    dir.y = 0;
    return {lanePoint(d, towardEnd) + Vec3{0, placeLift, 0}, Quat::lookRotation(dir.sqrLength() > 1e-8f ? dir : Vec3::forward())};
}

TargetTrigger* Route::destinationTerminal() const { return terminals[runHeadsToEnd() ? 1 : 0].get(); }

Route::Target Route::nextTarget(float busDistance, bool localService, float passedBy) const {
    Target best;
    auto consider = [&](TargetTrigger* t, bool isStop) {
        if (!t || !t->isActiveAndEnabled()) return;
        float d = project(t->transform().position());
        float a = ahead(busDistance, d);
        if (a < -passedBy) return;
        if (!best.trigger || a < best.ahead) best = {t, d, a, isStop};
    };
    if (localService)
        for (const auto& s : stops)
            if (s && !s->used) consider(s.get(), true);
    if (!best.trigger) consider(destinationTerminal(), false);
    return best;
}
