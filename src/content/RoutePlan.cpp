/*
 * Lays the road out once from a list of straights and bends, raises it over the bridge, and
 * answers questions about it by distance in metres from the Dhaka end. Construction runs in order:
 * flat points, extra points at the bridge's ramps, heights, and then the tables whose last entries
 * end at the finished line's length. The lookups share those tables, which must be sorted by
 * distance and not empty. Filling a Route copies the line and sections and resolves each place's
 * slice through the same lookups.
 */
#include "content/RoutePlan.h"

#include <algorithm>
#include <cmath>

using namespace eng;

namespace content {

namespace {
constexpr float kTownLaneWidth = 5.0f;     // one wide lane each way (the road services' width)
constexpr float kHighwayLaneWidth = 3.5f;  // two lanes each way
constexpr float kTownLimit = 13.9f;        // 50 km/h
constexpr float kHighwayLimit = 16.7f;     // 60 km/h

// The road drawn as a pen would: straights, and bends of a radius turning by an angle
// (positive: to the right of travel, toward +X when heading +Z).
struct Leg {
    float length;         // a straight; 0 for a bend
    float radius, turnDeg;
};
// The legs add up to about 9,650 m. Places in makePlan are distances along them, so changing one
// leg moves every later place on the map.
const Leg kLegs[] = {
    {1300, 0, 0},  {0, 480, 30}, {549, 0, 0},  {0, 600, -35}, {1233, 0, 0}, {0, 500, 25}, {1082, 0, 0},
    {0, 700, -20}, {1656, 0, 0}, {0, 450, 30}, {764, 0, 0},   {0, 550, -25}, {1510, 0, 0},
};

std::vector<Vec3> drawLegs() {
    std::vector<Vec3> pts{{0, 0, 0}};
    Vec3 p{0, 0, 0};
    float heading = 0;  // degrees from +Z toward +X
    for (const Leg& l : kLegs) {
        if (l.length > 0) {
            float h = heading * kDeg2Rad;
            p = p + Vec3{std::sin(h), 0, std::cos(h)} * l.length;
            pts.push_back(p);
            continue;
        }
        float arc = l.radius * std::fabs(l.turnDeg) * kDeg2Rad;
        // Steps of at most about 10 m of arc, at least two per bend. The first bend is 251 m long,
        // so it gets 26 steps of about 1.15 degrees.
        int n = std::max(2, int(std::ceil(arc / 10.0f)));
        float dh = l.turnDeg / float(n);
        float chord = 2.0f * l.radius * std::sin(std::fabs(dh) * 0.5f * kDeg2Rad);
        for (int i = 0; i < n; ++i) {
            // Each chord runs along the heading halfway through its step, which puts the points on
            // the true arc; using the heading at the step's start would drift off it.
            float mid = (heading + dh * 0.5f) * kDeg2Rad;
            p = p + Vec3{std::sin(mid), 0, std::cos(mid)} * chord;
            heading += dh;
            pts.push_back(p);
        }
    }
    return pts;
}

RoutePlan makePlan() {
    RoutePlan r;
    r.bridge = {"Canal Bridge", 4380, 4480, 4700, 4800, 4.0f, 36};

    // The flat line first, then points where the bridge's ramps begin and end, then heights.
    RouteLine flat;
    flat.assign(drawLegs());
    std::vector<float> breaks = {r.bridge.rampUp, r.bridge.deckFrom, r.bridge.deckTo, r.bridge.rampDown};
    std::vector<Vec3> pts;
    std::vector<float> at;
    for (size_t i = 0; i < flat.points.size(); ++i) {
        // The bridge lies within the 1,082 m straight, which has points only at its ends. Without
        // these extra points no vertex would fall on the ramps or deck, and the road would stay
        // flat. Breaks within half a metre of an existing point are skipped to avoid tiny spans.
        if (i > 0)
            for (float b : breaks)
                if (b > flat.cum[i - 1] + 0.5f && b < flat.cum[i] - 0.5f) {
                    pts.push_back(flat.pointAt(b));
                    at.push_back(b);
                }
        pts.push_back(flat.points[i]);
        at.push_back(flat.cum[i]);
    }
    const RoutePlan::Bridge& b = r.bridge;
    for (size_t i = 0; i < pts.size(); ++i) {
        float s = at[i], y = 0;
        // Linear ramps: 4 m over 100 m, so halfway up, at 4430, y is 2. `at` holds distances
        // measured on the flat line.
        if (s > b.rampUp && s < b.deckFrom) y = b.height * (s - b.rampUp) / (b.deckFrom - b.rampUp);
        else if (s >= b.deckFrom && s <= b.deckTo) y = b.height;
        else if (s > b.deckTo && s < b.rampDown) y = b.height * (b.rampDown - s) / (b.rampDown - b.deckTo);
        pts[i].y = y;
    }
    r.line.assign(std::move(pts));
    float L = r.line.length();

    // The 50 m gaps between sections are the tapers. Both toll plazas lie in the town sections,
    // whose 5 m lanes put the lane centre at 2.5 m, where the plaza's barriers stand.
    r.sections = {
        {0, 1080, 1, kTownLaneWidth, kTownLimit},           // Dhaka: Jatrabari
        {1130, 8400, 2, kHighwayLaneWidth, kHighwayLimit},  // the highway
        {8450, L, 1, kTownLaneWidth, kTownLimit},           // Narayanganj: Chashara
    };
    // Each slice starts where the one before ends; the whole bridge falls inside Slice3.
    r.slices = {{"D2N Slice1", 0, 1950}, {"D2N Slice2", 1950, 4020}, {"D2N Slice3", 4020, 5900},
                {"D2N Slice4", 5900, 7780}, {"D2N Slice5", 7780, L}};
    r.stops = {{"Jatrabari Stop", 300, false},    {"Shanir Akhra Stop", 1720, false}, {"Matuail Stop", 2620, false},
               {"Signboard Stop", 3300, true},    {"Bhuigarh Stop", 4150, false},     {"Fatullah Stop", 5650, false},
               {"Pagla Stop", 6580, false},       {"Shibu Market Stop", 7320, false}, {"Chashara Stop", 9220, false}};
    r.junctions = {{"Jatrabari Crossing", 150, 300, 26},
                   {"Signboard Crossing", 2980, 300, 17},
                   {"Pagla Crossing", 6230, 300, 31},
                   {"Chashara Crossing", 8920, 300, 9}};
    using K = Route::PlaceKind;
    r.services = {{K::TollPlaza, "Jatrabari Toll Plaza", 1000, true},
                  {K::FuelStation, "Shanir Akhra Filling Station", 1880, true},
                  {K::RepairSpot, "Signboard Workshop", 3560, false},
                  {K::Restaurant, "Fatullah Hotel", 5420, true},
                  {K::RepairSpot, "Pagla Workshop", 6800, true},
                  {K::FuelStation, "Shibu Market Filling Station", 7600, false},
                  {K::TollPlaza, "Chashara Toll Plaza", 8620, true}};
    return r;
}
}  // namespace

const RoutePlan& routePlan() {
    // Built on the first call; the returned reference stays valid until the program ends.
    static const RoutePlan plan = makePlan();
    return plan;
}

const Route::Section& RoutePlan::sectionAt(float d) const {
    for (size_t i = 0; i < sections.size(); ++i) {
        if (d <= sections[i].to) return sections[i];
        // The switch comes at the taper's middle: 1104 still counts as town, 1105 as highway.
        // Distances before the start give the first section, those past the end the last.
        if (i + 1 < sections.size() && d < sections[i + 1].from)  // a taper: the nearer end
            return d - sections[i].to < sections[i + 1].from - d ? sections[i] : sections[i + 1];
    }
    return sections.back();
}

float RoutePlan::halfWidth(float d) const {
    const Route::Section& s = sectionAt(d);
    // Gives 5 m in town and 7 m on the highway, stepping in mid-taper instead of sloping.
    return float(s.lanes) * s.laneWidth;
}

bool RoutePlan::inTown(float d) const { return sectionAt(d).lanes == 1; }

Vec3 RoutePlan::along(float d) const {
    Vec3 v = line.directionAt(d);
    // Drops the climb of the ramps, so offsets to the side and yaw stay level.
    v.y = 0;
    return v.normalized();
}

Vec3 RoutePlan::right(float d) const {
    Vec3 a = along(d);
    // Heading +Z, (0, 0, 1), gives (1, 0, 0), which is +X.
    return {a.z, 0, -a.x};
}

float RoutePlan::yawAt(float d) const {
    Vec3 a = along(d);
    return std::atan2(a.x, a.z) * kRad2Deg;
}

int RoutePlan::sliceOf(float d) const {
    // A shared boundary belongs to the later slice: 1950 is in Slice2. The last slice also takes
    // distances past its end, so -1 comes back only when there are no slices.
    for (size_t i = 0; i < slices.size(); ++i)
        if (d < slices[i].to || i + 1 == slices.size()) return int(i);
    return int(slices.size()) - 1;
}

std::vector<Vec3> RoutePlan::centreBetween(float from, float to) const {
    std::vector<Vec3> out{line.pointAt(from)};
    // Points within half a metre of either end are left out, so the cut has no near-duplicate
    // points beside its interpolated ends. Expects `from` below `to`.
    for (size_t i = 0; i < line.points.size(); ++i)
        if (line.cum[i] > from + 0.5f && line.cum[i] < to - 0.5f) out.push_back(line.points[i]);
    out.push_back(line.pointAt(to));
    return out;
}

void fillRoute(Route& route, const RoutePlan& plan) {
    route.waypoints = plan.line.points;
    route.sections = plan.sections;
    // Each list is cleared before filling, so a second call replaces the places instead of
    // doubling them.
    route.stops.clear();
    for (const auto& s : plan.stops) {
        Route::Stop st;
        st.name = s.name;
        st.distance = s.at;
        st.terminalFlag = s.terminalFlag;
        st.slice = plan.slices[size_t(plan.sliceOf(s.at))].name;
        route.stops.push_back(st);
    }
    route.terminalDistance[0] = plan.terminalDepth;
    route.terminalDistance[1] = plan.length() - plan.terminalDepth;
    route.services.clear();
    for (const auto& s : plan.services) {
        Route::ServicePlace p;
        p.kind = s.kind;
        p.name = s.name;
        p.distance = s.at;
        p.position = plan.line.pointAt(s.at);
        // The half turn moves the pose's kerb side (-X) across the road. Signboard Workshop at
        // 3560, where the road heads -5 degrees, gets 175, with slice "D2N Slice2", 2 lanes and
        // its kerb at 7 m.
        p.yawDeg = plan.yawAt(s.at) + (s.towardEnd ? 0.0f : 180.0f);
        p.slice = plan.slices[size_t(plan.sliceOf(s.at))].name;
        p.lanes = plan.sectionAt(s.at).lanes;
        p.kerb = plan.halfWidth(s.at);
        route.services.push_back(p);
    }
    route.junctions.clear();
    for (const auto& j : plan.junctions) route.junctions.push_back({j.name, j.at, plan.slices[size_t(plan.sliceOf(j.at))].name});
}

}  // namespace content
