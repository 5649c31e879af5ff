// TrafficSim.cpp - the step: occupancy, following, signals, lane changes, hits, spawning.
//
// Section map
//   1. Set-up           configuration, seed, keeping up with the graph
//   2. Occupancy        who is on which lane, sorted by position
//   3. Looking ahead    leader, stop lines, dead ends -> one acceleration
//   4. Driving          the front sensor, the honk, MOBIL, the ballistic move, the pose
//   5. Hits             boxes touching the obstacles'
//   6. Spawn, recycle   around the focus, out of view where possible
//   7. Outside control  cars handed to physics and back
//   8. Queries
#include "traffic/TrafficSim.h"

#include <algorithm>
#include <cmath>
#include <limits>

using eng::Vec3;

namespace traffic {

namespace {
constexpr float kNone = -1e9f;
Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }
Vec3 rightOf(Vec3 dir) { return Vec3{dir.z, 0, -dir.x}.normalized(); }
float smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}
}  // namespace

bool View::sees(Vec3 p, float margin) const {
    if (!hasCamera) return false;
    Vec3 l = cameraRotation.inverse() * (p - cameraPosition);
    if (l.z < -margin || l.z > farClip + margin) return false;
    float z = std::max(l.z, 0.0f);
    float hh = z * tanHalfFov + margin, hw = z * tanHalfFov * aspect + margin;
    return std::fabs(l.x) <= hw && std::fabs(l.y) <= hh;
}

// ---------------------------------------------------------------------------------------------
// 1. Set-up
// ---------------------------------------------------------------------------------------------
TrafficSim::TrafficSim(LaneGraph& graph, TrafficConfig config, uint32_t seed) : graph_(graph) {
    setConfig(std::move(config));
    setSeed(seed);
    candidates_.reserve(16384);
}

void TrafficSim::setConfig(const TrafficConfig& c) {
    cfg_ = c;
    if (cfg_.bodies.empty()) cfg_.bodies.push_back(BodyType{});
    cfg_.maxCars = std::clamp(cfg_.maxCars, 0, 5000);
    cfg_.density = std::clamp(cfg_.density, 0.0f, 200.0f);
    cfg_.spawnRadius = std::max(cfg_.spawnRadius, 10.0f);
    cfg_.minSpawnDistance = std::clamp(cfg_.minSpawnDistance, 0.0f, cfg_.spawnRadius);
    cfg_.inViewSpawnDistance = std::clamp(cfg_.inViewSpawnDistance, cfg_.minSpawnDistance, cfg_.spawnRadius);
    cfg_.recycleRadius = std::max(cfg_.recycleRadius, cfg_.spawnRadius + 20.0f);
    cfg_.spawnInterval = std::max(cfg_.spawnInterval, 0.02f);
    cfg_.laneChangeSeconds = std::max(cfg_.laneChangeSeconds, 0.5f);
    cfg_.laneChangeCooldown = std::max(cfg_.laneChangeCooldown, 0.0f);
    cfg_.mobilInterval = std::max(cfg_.mobilInterval, 0.02f);
    size_t n = std::max(cars_.size(), size_t(cfg_.maxCars));
    cars_.resize(n);
    slotMain_.resize(n, -1);
    slotFrom_.resize(n, -1);
    spawned_.reserve(n);
    despawned_.reserve(n);
    hits_.reserve(n);
}

void TrafficSim::setSeed(uint32_t seed) { rng_.seed(seed); }

// The graph changed: per-lane tables follow, and cars on lanes that went are recycled.
void TrafficSim::syncGraph() {
    if (graph_.version() == graphVersion_) return;
    graphVersion_ = graph_.version();
    for (LaneId l : touched_)
        if (l < occ_.size()) occ_[l].clear();
    touched_.clear();
    occ_.resize(graph_.laneSlots());
    touchedFlag_.assign(graph_.laneSlots(), 0);
    // A lane lists each car at most twice (its own place and the one it changes from) and each
    // obstacle once: room for that now, while the road loads, so that no step grows a list.
    touched_.reserve(occ_.size());
    const size_t most = 2 * cars_.size() + size_t(kMaxObstacles);
    for (LaneId l = 0; l < LaneId(occ_.size()); ++l)
        if (graph_.alive(l) && occ_[l].capacity() < most) occ_[l].reserve(most);
    for (int i = 0; i < int(cars_.size()); ++i) {
        Car& c = cars_[size_t(i)];
        if (!c.active()) continue;
        if (!graph_.alive(c.lane) || (c.changing() && !graph_.alive(c.fromLane))) {
            despawn(i);
            continue;
        }
        if (c.nextLane == kNoLane || !graph_.alive(c.nextLane)) c.nextLane = pickNext(c.lane);
    }
}

LaneId TrafficSim::pickNext(LaneId lane) {
    const Lane& L = graph_.lane(lane);
    if (L.successors.empty()) return kNoLane;
    if (L.successors.size() == 1) return L.successors[0];
    // the straight way three times as often as each turn
    float total = 0;
    for (LaneId s : L.successors) total += s == L.straight ? 3.0f : 1.0f;
    float pick = rng_.uniform(0, total);
    for (LaneId s : L.successors) {
        pick -= s == L.straight ? 3.0f : 1.0f;
        if (pick <= 0) return s;
    }
    return L.successors.back();
}

int TrafficSim::pickBody() {
    float total = 0;
    for (const BodyType& b : cfg_.bodies) total += std::max(b.weight, 0.0f);
    if (total <= 0) return 0;
    float pick = rng_.uniform(0, total);
    for (size_t i = 0; i < cfg_.bodies.size(); ++i) {
        pick -= std::max(cfg_.bodies[i].weight, 0.0f);
        if (pick <= 0) return int(i);
    }
    return int(cfg_.bodies.size()) - 1;
}

float TrafficSim::desiredSpeed(const Car& c) const {
    const Lane& L = graph_.lane(c.lane);
    return LaneGraph::speedLimitAt(L, std::clamp(c.span, 0, L.spanCount() - 1)) * c.p.speedFactor;
}

// ---------------------------------------------------------------------------------------------
// 2. Occupancy
// ---------------------------------------------------------------------------------------------
void TrafficSim::touch(LaneId lane) {
    if (touchedFlag_[lane]) return;
    touchedFlag_[lane] = 1;
    touched_.push_back(lane);
}

void TrafficSim::insertOccupant(LaneId lane, const Occupant& o) {
    touch(lane);
    auto& list = occ_[lane];
    auto at = std::upper_bound(list.begin(), list.end(), o.s, [](float s, const Occupant& e) { return s < e.s; });
    size_t k = size_t(at - list.begin());
    list.insert(at, o);
    for (size_t j = k; j < list.size(); ++j) {
        const Occupant& e = list[j];
        if (e.who >= 0) (e.side == 0 ? slotMain_ : slotFrom_)[size_t(e.who)] = int(j);
    }
}

void TrafficSim::setObstacles(const Obstacle* list, int count) {
    obstacleCount_ = std::clamp(count, 0, kMaxObstacles);
    for (int k = 0; k < obstacleCount_; ++k) obstacles_[k] = list[k];
}

void TrafficSim::buildOccupancy() {
    for (LaneId l : touched_) {
        occ_[l].clear();
        touchedFlag_[l] = 0;
    }
    touched_.clear();
    for (int i = 0; i < int(cars_.size()); ++i) {
        const Car& c = cars_[size_t(i)];
        if (!c.active() || (c.mode == CarMode::External && !c.onLane)) continue;
        float half = c.p.length * 0.5f;
        touch(c.lane);
        occ_[c.lane].push_back({c.s, half, c.v, i, 0, uint8_t(c.queued)});
        if (c.changing()) {
            touch(c.fromLane);
            occ_[c.fromLane].push_back({c.fromS, half, c.v, i, 1, uint8_t(c.queued)});
        }
    }
    for (int k = 0; k < obstacleCount_; ++k) listObstacle(k);
    sortLists();
}

// An obstacle covers every lane its footprint reaches into (a bus across two lanes blocks both).
void TrafficSim::listObstacle(int k) {
    const Obstacle& o = obstacles_[k];
    Vec3 f = flat(o.forward).normalized();
    if (f.sqrLength() < 0.5f) f = Vec3::forward();
    struct Hit { LaneId lane; float s, lat, along, v; };
    Hit best[16];
    int count = 0;
    float reach = std::max(o.halfLength, o.halfWidth) + 4.0f;
    graph_.forEachSpanNear(o.position, reach, [&](LaneId id, int span) {
        const Lane& L = graph_.lane(id);
        Vec3 a = L.points[size_t(span)], d = L.dirs[size_t(span)];
        float len = L.spanLength(span);
        float t = eng::dot(o.position - a, d);
        if (t < -0.5f || t > len + 0.5f) return;
        t = std::clamp(t, 0.0f, len);
        Vec3 q = a + d * t;
        if (std::fabs(o.position.y - q.y) > 3.0f) return;  // a road above or below
        float lat = std::fabs(eng::dot(o.position - q, rightOf(d)));
        Vec3 dh = flat(d).normalized();
        float cosA = std::fabs(eng::dot(dh, f)), sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
        float across = sinA * o.halfLength + cosA * o.halfWidth;
        if (lat > L.width * 0.5f + across - 0.3f) return;
        float along = cosA * o.halfLength + sinA * o.halfWidth;
        float s = L.cum[size_t(span)] + t;
        for (int j = 0; j < count; ++j)
            if (best[j].lane == id) {
                if (lat < best[j].lat) best[j] = {id, s, lat, along, eng::dot(o.velocity, dh)};
                return;
            }
        if (count < 16) best[count++] = {id, s, lat, along, eng::dot(o.velocity, dh)};
    });
    for (int j = 0; j < count; ++j) {
        // standing at a light: the cars behind queue instead of steering round
        StopAhead st = nextStopLine(best[j].lane, best[j].s + best[j].along, 30.0f);
        uint8_t queued = st.found && st.signal != Signal::Green;
        touch(best[j].lane);
        occ_[best[j].lane].push_back({best[j].s, best[j].along, best[j].v, -(k + 1), 0, queued});
    }
}

// Insertion sort: the lists are nearly in order from one step to the next.
void TrafficSim::sortLists() {
    for (LaneId l : touched_) {
        auto& v = occ_[l];
        for (size_t i = 1; i < v.size(); ++i) {
            Occupant x = v[i];
            size_t j = i;
            while (j > 0 && (v[j - 1].s > x.s || (v[j - 1].s == x.s && v[j - 1].who > x.who))) {
                v[j] = v[j - 1];
                --j;
            }
            v[j] = x;
        }
        for (size_t j = 0; j < v.size(); ++j)
            if (v[j].who >= 0) (v[j].side == 0 ? slotMain_ : slotFrom_)[size_t(v[j].who)] = int(j);
    }
}

int TrafficSim::findSlot(LaneId lane, float s) const {
    const auto& list = occ_[lane];
    auto at = std::upper_bound(list.begin(), list.end(), s, [](float x, const Occupant& e) { return x < e.s; });
    return int(at - list.begin());
}

// ---------------------------------------------------------------------------------------------
// 3. Looking ahead
// ---------------------------------------------------------------------------------------------
// Everything ahead of car i on `lane` (its own, or the one it is leaving) that holds it back,
// as one acceleration: the leader (IDM), the first stop line whose light says stop, the end of
// a lane that leads nowhere.
TrafficSim::Ahead TrafficSim::lookAhead(int i, LaneId lane, float s, int slot) {
    Car& c = cars_[size_t(i)];
    const CarParams& p = c.p;
    float half = p.length * 0.5f, front = s + half;
    float horizon = std::max(60.0f, c.v * 5.0f + 40.0f);
    Ahead r;
    r.acc = idmAccel(p, c.v, c.v0, 0, 0, false);

    // the leader: on this lane after the car, else on the lanes it leads to
    const auto& list = occ_[lane];
    for (size_t j = size_t(slot) + 1; j < list.size(); ++j) {
        const Occupant& e = list[j];
        if (e.who == i) continue;
        r.leaderFound = r.sameLaneLeader = true;
        r.gap = e.s - e.half - front;
        r.vLead = e.v;
        r.who = e.who;
        r.leaderQueued = e.queued;
        break;
    }
    float dist = graph_.lane(lane).length - front;  // from the front bumper to the lane's end
    LaneId next = lane == c.lane ? c.nextLane : graph_.lane(lane).straight;
    mergeLeader(i, lane, next, dist, horizon, r);
    LaneId last = lane;
    while (next != kNoLane && dist < horizon) {
        if (!r.leaderFound)
            for (const Occupant& e : occ_[next]) {
                if (e.who == i) continue;
                r.leaderFound = true;
                r.gap = dist + e.s - e.half;
                r.vLead = e.v;
                r.who = e.who;
                r.leaderQueued = e.queued;
                break;
            }
        last = next;
        dist += graph_.lane(next).length;
        next = graph_.lane(next).straight;
    }
    if (r.leaderFound) r.acc = std::min(r.acc, idmAccel(p, c.v, c.v0, r.gap, r.vLead, true));

    auto holdAt = [&](float gap) {
        float a = idmAccel(p, c.v, c.v0, gap, 0, true);
        if (a < r.acc) {
            r.acc = a;
            r.stopBinding = true;
        }
    };
    // a lane that ends without a way on: stand at its end
    bool deadEnd = false;
    if (next == kNoLane && graph_.lane(last).successors.empty() && dist < horizon) {
        holdAt(dist - 0.5f);
        deadEnd = dist < 3.0f && c.v < 0.5f;
    }
    if (lane == c.lane) c.deadEnd = deadEnd;

    // the first stop line ahead
    float start = -front;  // from the front bumper to the start of the lane being searched
    LaneId cur = lane;
    bool decided = false;
    while (cur != kNoLane && start < horizon && !decided) {
        const Lane& L = graph_.lane(cur);
        for (const StopLine& sl : L.stopLines) {
            float d = start + sl.s;
            if (d < -0.5f) continue;  // already over it
            if (d > horizon) break;
            d = std::max(d, 0.0f);
            decided = true;
            Signal sig = graph_.signal(sl.junction, sl.group);
            bool stop = false;
            if (sig == Signal::Red) {
                // only a car that could not stop even braking hard runs it
                stop = d >= c.v * c.v / (2.0f * 6.0f);
            } else if (sig == Signal::Amber) {
                if (c.passJunction != sl.junction) {
                    if (canStopBefore(d, c.v, p.comfortDecel)) stop = true;
                    else c.passJunction = sl.junction;
                }
            } else {
                c.passJunction = kNoJunction;
                // do not enter a junction there is no room to leave
                if (r.leaderFound && r.gap > d && r.gap - d < sl.clearDistance + p.length + p.minGap && r.vLead < 2.0f) stop = true;
            }
            if (stop) holdAt(d);
            break;
        }
        start += L.length;
        cur = cur == c.lane ? c.nextLane : L.straight;
    }
    return r;
}

// Where this lane and others lead into one (`next`), the vehicle nearer the merge on another of
// them goes first: it counts as a leader, at the gap between the car's front and its rear, each
// measured back from the merge (negative while it is level: the car brakes and drops in behind).
// A car nearest the merge, or level at the front with a vehicle that has a lower index, goes on.
void TrafficSim::mergeLeader(int i, LaneId lane, LaneId next, float dist, float horizon, Ahead& r) const {
    if (next == kNoLane || dist > horizon || dist < -1.0f) return;
    const Lane& N = graph_.lane(next);
    if (N.predecessors.size() < 2) return;
    for (LaneId pl : N.predecessors) {
        if (pl == lane || pl >= occ_.size()) continue;
        const Lane& P = graph_.lane(pl);
        const auto& list = occ_[pl];
        // from the merge back: the last one whose front is nearer the merge than the car's
        for (size_t j = list.size(); j-- > 0;) {
            const Occupant& e = list[j];
            if (e.who == i) continue;
            float eFront = P.length - (e.s + e.half);
            if (eFront > dist || (eFront == dist && e.who >= i)) break;
            if (eFront < -e.half * 2.0f) continue;  // already through the merge (listed on `next` too)
            float gap = std::max(dist - (P.length - (e.s - e.half)), 0.05f);
            if (!r.leaderFound || gap < r.gap) {
                r.leaderFound = true;
                r.gap = gap;
                r.vLead = e.v;
                r.who = e.who;
                r.leaderQueued = e.queued;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// 4. Driving
// ---------------------------------------------------------------------------------------------
// A standing car backs up when what is ahead comes closer than this share of its standing
// gap, at up to this speed (a bus reverses at about 4 m/s).
constexpr float kBackOffShare = 0.6f;
constexpr float kBackUpSpeed = 5.0f;  // m/s

bool TrafficSim::insideJunction(const Car& c) const {
    float front = c.s + c.p.length * 0.5f;
    for (const StopLine& sl : graph_.lane(c.lane).stopLines)
        if (front > sl.s && front < sl.s + sl.clearDistance + c.p.length) return true;
    return false;
}

void TrafficSim::drive(int i, float dt, bool honk) {
    Car& c = cars_[size_t(i)];
    c.v0 = desiredSpeed(c);
    Ahead a = lookAhead(i, c.lane, c.s, slotMain_[size_t(i)]);
    float guardGap = a.leaderFound ? a.gap : std::numeric_limits<float>::max();
    float guardV = a.vLead;
    if (c.changing()) {
        // still half in the old lane: what is ahead there counts too
        Ahead b = lookAhead(i, c.fromLane, c.fromS, slotFrom_[size_t(i)]);
        if (b.acc < a.acc) a.acc = b.acc;
        a.stopBinding = a.stopBinding || b.stopBinding;
        if (b.leaderFound && b.gap < guardGap) {
            guardGap = b.gap;
            guardV = b.vLead;
        }
    }
    c.queued = a.stopBinding || (a.leaderFound && a.leaderQueued && a.gap < 25.0f);
    // The front sensor: something slow or standing close ahead that is not a queue at a light.
    c.blocked = a.leaderFound && !a.stopBinding && !a.leaderQueued && a.gap < cfg_.sensorRange + c.v &&
                a.vLead < std::max(1.0f, 0.35f * c.v0);

    c.cooldown = std::max(0.0f, c.cooldown - dt);
    if (c.mode == CarMode::Driving && c.mayChangeLanes() && !insideJunction(c)) {
        const Lane& L = graph_.lane(c.lane);
        float sT = 0;
        if (honk || c.blocked) {
            // Honked at: move over toward the kerb if there is a lane there, else out. Blocked:
            // pass on the right (toward the centre line), else on the kerb side.
            LaneId first = honk ? L.towardKerb : L.towardCentre;
            LaneId second = honk ? L.towardCentre : L.towardKerb;
            if (judgeChange(i, first, a, true, sT) > kNone) startChange(i, first, sT);
            else if (judgeChange(i, second, a, true, sT) > kNone) startChange(i, second, sT);
        } else if ((c.mobilClock -= dt) <= 0.0f) {
            c.mobilClock += cfg_.mobilInterval;
            float sK = 0, sC = 0;
            float gK = judgeChange(i, L.towardKerb, a, false, sK);
            float gC = judgeChange(i, L.towardCentre, a, false, sC);
            if (gK > kNone && gK >= gC) startChange(i, L.towardKerb, sK);
            else if (gC > kNone) startChange(i, L.towardCentre, sC);
        }
    }

    float ds = ballisticStep(c.v, a.acc, dt);
    // IDM does not let this happen with sane inputs; the guard keeps a car out of its leader
    // even when something cuts in right in front of it.
    float room = guardGap - 0.25f;
    if (ds > room) {
        ds = std::max(room, 0.0f);
        c.v = std::min(c.v, std::max(guardV, 0.0f));
    }
    // Making room: a car standing closer than its standing gap behind something that comes back
    // toward it (the bus reversing to a stop it overshot, or the car ahead doing the same) backs
    // up as far as the car behind it lets it. Without this a bus could never reverse out of
    // the queue that formed behind it.
    float backTo = kBackOffShare * c.p.minGap;
    if (a.leaderFound && !c.changing() && c.v < 0.3f && a.gap < backTo) {
        float back = std::min(backTo - a.gap, kBackUpSpeed * dt);
        const auto& list = occ_[c.lane];
        int slot = slotMain_[size_t(i)];
        float half = c.p.length * 0.5f;
        for (int j = slot - 1; j >= 0; --j) {  // the nearest one behind on this lane
            const Occupant& e = list[size_t(j)];
            if (e.who == i) continue;
            back = std::min(back, std::max(0.0f, (c.s - half) - (e.s + e.half) - 0.3f));
            break;
        }
        back = std::min(back, std::max(0.0f, c.s - half));  // not back past the lane's start
        ds = -back;
        c.v = 0;
    }
    c.acc = a.acc;
    c.s += ds;

    float rate = 0;
    if (c.changing()) {
        rate = std::clamp(c.v / 4.0f, 0.35f, 1.0f) / cfg_.laneChangeSeconds;
        c.change += dt * rate;
        if (c.change >= 1.0f) finishChange(c);
    }
    while (c.s > graph_.lane(c.lane).length) {
        if (c.nextLane == kNoLane) {
            c.s = graph_.lane(c.lane).length;
            c.v = 0;
            break;
        }
        if (c.changing()) finishChange(c);
        c.s -= graph_.lane(c.lane).length;
        c.lane = c.nextLane;
        c.span = 0;
        c.nextLane = pickNext(c.lane);
    }
    place(c, dt, rate);
}

// MOBIL for one neighbour lane. Forced changes (front sensor, honk) skip the incentive, never
// the safety test.
float TrafficSim::judgeChange(int i, LaneId target, const Ahead& now, bool forced, float& sTarget) const {
    if (target == kNoLane || !graph_.alive(target)) return kNone;
    const Car& c = cars_[size_t(i)];
    const Lane& T = graph_.lane(target);
    float half = c.p.length * 0.5f;
    float sT = graph_.mapAcross(c.lane, c.s, c.span, target);
    // room on the target lane to finish the change
    if (T.length - sT < std::max(c.v, 3.0f) * cfg_.laneChangeSeconds + half + 5.0f) return kNone;

    // The vehicles around the place it would take: the nearest one ahead and behind, and none
    // alongside (a long vehicle's end can reach past a shorter one's middle).
    const auto& list = occ_[target];
    int k = findSlot(target, sT);
    bool hasLead = false;
    float gapAhead = std::numeric_limits<float>::max(), gapBehind = gapAhead, leadSpeed = 0;
    const Occupant* f = nullptr;
    for (size_t j = size_t(k); j < list.size() && (j == size_t(k) || list[j].s - 12.0f < sT + half); ++j) {
        float g = (list[j].s - list[j].half) - (sT + half);
        if (g < gapAhead) { gapAhead = g; leadSpeed = list[j].v; hasLead = true; }
    }
    for (int j = k - 1; j >= 0 && (j == k - 1 || list[size_t(j)].s + 12.0f > sT - half); --j) {
        float g = (sT - half) - (list[size_t(j)].s + list[size_t(j)].half);
        if (g < gapBehind) { gapBehind = g; f = &list[size_t(j)]; }
    }
    if (!hasLead) {
        Leader ahead = leaderAhead(target, sT + half, 150.0f);
        hasLead = ahead.found;
        gapAhead = ahead.gap;
        leadSpeed = ahead.speed;
    }
    if ((hasLead && gapAhead < 1.0f) || gapBehind < 1.0f) return kNone;

    const MobilParams& m = cfg_.mobil;
    float aN = 0, aNNew = 0;
    if (f) {
        if (f->who >= 0) {
            const Car& n = cars_[size_t(f->who)];
            aN = n.acc;
            aNNew = idmAccel(n.p, n.v, n.v0, gapBehind, c.v, true);
        } else if (gapBehind < std::max(4.0f, f->v * 1.2f)) {
            return kNone;  // never cut in close in front of the bus
        }
    }
    if (!mobilSafe(m, aNNew)) return kNone;
    float aCNew = idmAccel(c.p, c.v, c.v0, gapAhead, leadSpeed, hasLead);
    if (now.stopBinding) aCNew = std::min(aCNew, now.acc);  // the light holds every lane alike
    if (aCNew < -m.safeDecel) return kNone;
    sTarget = sT;
    if (forced) return 1.0f;

    // the old follower: loses its leader, gains the car's leader
    float aO = 0, aONew = 0;
    int ko = slotMain_[size_t(i)] - 1;
    const auto& own = occ_[c.lane];
    if (ko >= 0 && own[size_t(ko)].who >= 0) {
        const Occupant& e = own[size_t(ko)];
        const Car& o = cars_[size_t(e.who)];
        float gapO = (c.s - half) - (e.s + e.half);
        aO = idmAccel(o.p, o.v, o.v0, gapO, c.v, true);
        aONew = now.leaderFound ? idmAccel(o.p, o.v, o.v0, gapO + c.p.length + now.gap, now.vLead, true)
                                : idmAccel(o.p, o.v, o.v0, 0, 0, false);
    }
    bool towardKerb = target == graph_.lane(c.lane).towardKerb;
    if (!mobilWants(m, now.acc, aCNew, aN, aNNew, aO, aONew, towardKerb)) return kNone;
    return (aCNew - now.acc) + m.politeness * ((aNNew - aN) + (aONew - aO));
}

void TrafficSim::startChange(int i, LaneId target, float sTarget) {
    Car& c = cars_[size_t(i)];
    // The entry on the old lane stays, as the lane being left.
    c.fromLane = c.lane;
    c.fromS = c.s;
    c.fromSpan = c.span;
    slotFrom_[size_t(i)] = slotMain_[size_t(i)];
    occ_[c.fromLane][size_t(slotFrom_[size_t(i)])].side = 1;
    c.lane = target;
    c.s = sTarget;
    c.span = LaneGraph::spanAt(graph_.lane(target), sTarget, c.fromSpan);
    c.change = 0;
    c.nextLane = pickNext(target);
    insertOccupant(target, {c.s, c.p.length * 0.5f, c.v, i, 0, uint8_t(c.queued)});
}

void TrafficSim::finishChange(Car& c) {
    c.fromLane = kNoLane;
    c.change = 0;
    c.cooldown = cfg_.laneChangeCooldown * rng_.uniform(0.8f, 1.2f);
}

// The pose: on the lane, eased across from the old lane while changing, eased in from where it
// was left while recovering. The heading follows the lane through bends and turns toward the
// new lane during a change.
void TrafficSim::place(Car& c, float dt, float changeRate) {
    const Lane& L = graph_.lane(c.lane);
    int sp = c.span;
    Vec3 p = LaneGraph::pointAt(L, c.s, sp);
    c.span = sp;
    int sa = sp, sb = sp;
    Vec3 tangent = (LaneGraph::pointAt(L, c.s + 2.0f, sb) - LaneGraph::pointAt(L, c.s - 2.0f, sa)).normalized();
    if (tangent.sqrLength() < 0.5f) tangent = L.dirs[size_t(sp)];
    Vec3 pos = p, fwd = tangent;
    if (c.changing()) {
        const Lane& F = graph_.lane(c.fromLane);
        c.fromS = graph_.mapAcross(c.lane, c.s, c.span, c.fromLane);
        int fs = c.fromSpan;
        Vec3 pf = LaneGraph::pointAt(F, c.fromS, fs);
        c.fromSpan = fs;
        float w = smooth(c.change);
        pos = eng::lerp(pf, p, w);
        Vec3 across = flat(p - pf);
        float x = std::clamp(c.change, 0.0f, 1.0f);
        float lateralSpeed = across.length() * 6.0f * x * (1.0f - x) * changeRate;
        fwd = (tangent * std::max(c.v, 0.5f) + across.normalized() * lateralSpeed).normalized();
    }
    if (c.mode == CarMode::Recovering) {
        c.blend += dt / 1.5f;
        float w = smooth(c.blend);
        pos = eng::lerp(c.blendFrom, pos, w);
        fwd = eng::lerp(c.blendFromForward, fwd, w).normalized();
        if (c.blend >= 1.0f) c.mode = CarMode::Driving;
    }
    c.position = pos;
    c.forward = fwd;
    c.velocity = fwd * c.v;
}

// ---------------------------------------------------------------------------------------------
// 5. Hits
// ---------------------------------------------------------------------------------------------
// Two footprints touch (separating axes in the ground plane), with a small margin so that a
// bus resting against a car counts.
int TrafficSim::touchedObstacle(const Car& c, float margin) const {
    Vec3 fc = flat(c.forward).normalized();
    if (fc.sqrLength() < 0.5f) fc = Vec3::forward();
    Vec3 rc = rightOf(fc);
    for (int k = 0; k < obstacleCount_; ++k) {
        const Obstacle& o = obstacles_[k];
        Vec3 d = c.position - o.position;
        if (std::fabs(d.y) > 3.0f) continue;
        d = flat(d);
        float reach = o.halfLength + c.p.length * 0.5f + margin + 1.0f;
        if (d.sqrLength() > reach * reach) continue;
        Vec3 fo = flat(o.forward).normalized();
        if (fo.sqrLength() < 0.5f) fo = Vec3::forward();
        Vec3 ro = rightOf(fo);
        bool apart = false;
        for (Vec3 u : {fo, ro, fc, rc}) {
            float ea = (o.halfLength + margin) * std::fabs(eng::dot(fo, u)) + (o.halfWidth + margin) * std::fabs(eng::dot(ro, u));
            float eb = c.p.length * 0.5f * std::fabs(eng::dot(fc, u)) + c.p.width * 0.5f * std::fabs(eng::dot(rc, u));
            if (std::fabs(eng::dot(d, u)) > ea + eb) { apart = true; break; }
        }
        if (!apart) return k;
    }
    return -1;
}

// A small margin, so that a bus resting against a car counts.
void TrafficSim::detectHits() {
    if (obstacleCount_ == 0) return;
    for (int i = 0; i < int(cars_.size()); ++i) {
        Car& c = cars_[size_t(i)];
        if (c.mode != CarMode::Driving && c.mode != CarMode::Recovering) continue;
        if (touchedObstacle(c, 0.12f) < 0) continue;
        release(i);
        hits_.push_back(i);
        ++hitCount_;
    }
}

// ---------------------------------------------------------------------------------------------
// 6. Spawn, recycle
// ---------------------------------------------------------------------------------------------
bool TrafficSim::laneRoomAt(LaneId lane, float s, float need) const {
    const auto& list = occ_[lane];
    int k = findSlot(lane, s);
    if (k < int(list.size()) && list[size_t(k)].s - s < need) return false;
    if (k > 0 && s - list[size_t(k) - 1].s < need) return false;
    const Lane& L = graph_.lane(lane);
    if (k == int(list.size()) && L.length - s < need && leaderAhead(lane, s, need).found) return false;
    if (k == 0 && s < need)
        for (LaneId p : L.predecessors)
            if (!occ_[p].empty() && s + graph_.lane(p).length - occ_[p].back().s < need) return false;
    return true;
}

void TrafficSim::populate(const View& view, float dt) {
    if (!view.hasFocus) {
        hadFocus_ = false;
        return;
    }
    if (!hadFocus_ || eng::distance(flat(view.focus), flat(lastFocus_)) > cfg_.recycleRadius * 0.5f) warm_ = true;
    hadFocus_ = true;
    lastFocus_ = view.focus;

    for (int i = 0; i < int(cars_.size()); ++i) {
        Car& c = cars_[size_t(i)];
        if (!c.active()) continue;
        float d = eng::distance(flat(c.position), flat(view.focus));
        bool seen = view.sees(c.position);
        if (i >= cfg_.maxCars) despawn(i);
        else if (d > cfg_.recycleRadius && (!seen || d > cfg_.recycleRadius + 150.0f)) despawn(i);
        else if (c.deadEnd && !seen) despawn(i);
    }

    spawnClock_ -= dt;
    if (!warm_ && spawnClock_ > 0) return;
    spawnClock_ = cfg_.spawnInterval;
    bool fill = warm_;
    warm_ = false;
    if (cfg_.density <= 0 || active_ >= cfg_.maxCars) return;

    candidates_.clear();
    graph_.forEachSpanNear(view.focus, cfg_.spawnRadius, [&](LaneId l, int span) {
        if (candidates_.size() < candidates_.capacity()) candidates_.push_back({l, span});
    });
    if (candidates_.empty()) return;
    float spacing = 1000.0f / cfg_.density;
    int attempts = fill ? 64 + cfg_.maxCars * 8 : 8;
    for (int a = 0; a < attempts && active_ < cfg_.maxCars; ++a) {
        const SpanPick& pick = candidates_[rng_.next() % uint32_t(candidates_.size())];
        const Lane& L = graph_.lane(pick.lane);
        // a place on the part of the span within the radius (spans can be far longer)
        float len = L.spanLength(pick.span);
        float t = eng::dot(view.focus - L.points[size_t(pick.span)], L.dirs[size_t(pick.span)]);
        float lo = std::max(0.0f, t - cfg_.spawnRadius), hi = std::min(len, t + cfg_.spawnRadius);
        if (hi <= lo) continue;
        float s = L.cum[size_t(pick.span)] + rng_.uniform(lo, hi);
        int sp = pick.span;
        Vec3 p = LaneGraph::pointAt(L, s, sp);
        float d = eng::distance(flat(p), flat(view.focus));
        if (d < cfg_.minSpawnDistance || d > cfg_.spawnRadius) continue;
        // Out of view where possible; where the camera looks, only far off, where a car is small
        // (otherwise a road ahead would run empty as the focus drives on).
        if (!fill && d < cfg_.inViewSpawnDistance && view.sees(p, 6.0f)) continue;
        int body = pickBody();
        const CarParams& bp = cfg_.bodies[size_t(body)].params;
        if (s < bp.length || s > L.length - bp.length) continue;
        bool inJunction = false;
        for (const StopLine& sl : L.stopLines) inJunction = inJunction || (s > sl.s - bp.length && s < sl.s + sl.clearDistance + bp.length);
        if (inJunction) continue;
        if (!laneRoomAt(pick.lane, s, std::max(spacing, bp.length + 2.0f * bp.minGap + 10.0f))) continue;
        // start at a speed the road ahead allows
        float v = LaneGraph::speedLimitAt(L, sp) * 0.9f;
        float front = s + bp.length * 0.5f;
        Leader ld = leaderAhead(pick.lane, front, 150.0f);
        if (ld.found) v = std::min({v, std::max(ld.speed, 0.0f) + 2.0f, std::max(0.0f, ld.gap - bp.minGap) * 0.4f});
        StopAhead st = nextStopLine(pick.lane, front, 150.0f);
        if (st.found && st.signal != Signal::Green)
            v = std::min(v, std::sqrt(2.0f * bp.comfortDecel * std::max(0.0f, st.distance - bp.minGap)));
        spawnAt(pick.lane, s, v, body);
    }
}

int TrafficSim::spawnAt(LaneId lane, float s, float v, int body, float speedFactor) {
    syncGraph();
    if (!graph_.alive(lane)) return -1;
    int slot = -1;
    for (int i = 0; i < cfg_.maxCars && i < int(cars_.size()); ++i)
        if (!cars_[size_t(i)].active()) { slot = i; break; }
    if (slot < 0) return -1;
    body = std::clamp(body, 0, int(cfg_.bodies.size()) - 1);
    const BodyType& bt = cfg_.bodies[size_t(body)];
    const Lane& L = graph_.lane(lane);
    Car& c = cars_[size_t(slot)];
    c = Car{};
    c.mode = CarMode::Driving;
    c.body = uint16_t(body);
    c.p = bt.params;
    c.p.speedFactor = speedFactor > 0 ? speedFactor : rng_.uniform(bt.speedFactorMin, bt.speedFactorMax);
    c.serial = uint32_t(++spawnCount_);
    c.lane = lane;
    c.s = std::clamp(s, 0.0f, L.length);
    c.span = LaneGraph::spanAt(L, c.s, 0);
    c.v = std::max(v, 0.0f);
    c.nextLane = pickNext(lane);
    c.cooldown = rng_.uniform(0.0f, cfg_.laneChangeCooldown * 0.5f);
    c.mobilClock = rng_.uniform(0.0f, cfg_.mobilInterval);
    c.v0 = desiredSpeed(c);
    place(c, 0, 0);
    ++active_;
    spawned_.push_back(slot);
    insertOccupant(lane, {c.s, c.p.length * 0.5f, c.v, slot, 0, 0});
    return slot;
}

void TrafficSim::despawn(int i) {
    if (i < 0 || i >= int(cars_.size()) || !cars_[size_t(i)].active()) return;
    cars_[size_t(i)].mode = CarMode::Free;
    cars_[size_t(i)].fromLane = kNoLane;
    --active_;
    despawned_.push_back(i);
}

void TrafficSim::despawnAll() {
    for (int i = 0; i < int(cars_.size()); ++i) despawn(i);
    warm_ = true;
}

void TrafficSim::setCooldown(int i, float seconds) {
    if (i >= 0 && i < int(cars_.size())) cars_[size_t(i)].cooldown = std::max(seconds, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// 7. Outside control
// ---------------------------------------------------------------------------------------------
void TrafficSim::release(int i) {
    if (i < 0 || i >= int(cars_.size()) || !cars_[size_t(i)].active()) return;
    Car& c = cars_[size_t(i)];
    c.fromLane = kNoLane;
    c.mode = CarMode::External;
    c.externalSeconds = 0;
    c.onLane = true;
}

void TrafficSim::setExternalPose(int i, Vec3 position, Vec3 forward, Vec3 velocity) {
    if (i < 0 || i >= int(cars_.size())) return;
    Car& c = cars_[size_t(i)];
    if (c.mode != CarMode::External) return;
    c.position = position;
    c.forward = forward;
    c.velocity = velocity;
    c.onLane = false;
    if (!graph_.alive(c.lane)) return;
    LaneGraph::LanePoint lp = graph_.project(c.lane, position, c.span, 4);
    const Lane& L = graph_.lane(c.lane);
    if (lp && lp.distance < L.width * 0.5f + 1.5f) {
        c.onLane = true;
        c.s = lp.s;
        c.span = lp.span;
        c.v = std::max(0.0f, eng::dot(velocity, L.dirs[size_t(lp.span)]));
    }
}

bool TrafficSim::recover(int i) {
    if (i < 0 || i >= int(cars_.size())) return false;
    Car& c = cars_[size_t(i)];
    if (c.mode != CarMode::External || !graph_.alive(c.lane)) return false;
    LaneGraph::LanePoint lp = graph_.project(c.lane, c.position, c.span, 6);
    if (!lp || lp.distance > 2.0f) return false;
    const Lane& L = graph_.lane(c.lane);
    if (eng::dot(flat(c.forward).normalized(), flat(L.dirs[size_t(lp.span)]).normalized()) < std::cos(35.0f * eng::kDeg2Rad))
        return false;
    if (touchedObstacle(c, 0.5f) >= 0) return false;  // still pinned against the bus
    c.mode = CarMode::Recovering;
    c.s = lp.s;
    c.span = lp.span;
    c.v = 0;
    c.blend = 0;
    c.blendFrom = c.position;
    c.blendFromForward = c.forward;
    c.onLane = true;
    c.cooldown = cfg_.laneChangeCooldown;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The step
// ---------------------------------------------------------------------------------------------
void TrafficSim::step(float dt, bool honk, const View& view) {
    spawned_.clear();
    despawned_.clear();
    hits_.clear();
    if (!(dt > 0)) return;
    syncGraph();
    graph_.advanceSignals(dt);
    buildOccupancy();
    for (int i = 0; i < int(cars_.size()); ++i) {
        Car& c = cars_[size_t(i)];
        if (c.mode == CarMode::Driving || c.mode == CarMode::Recovering) drive(i, dt, honk);
        else if (c.mode == CarMode::External) c.externalSeconds += dt;
    }
    detectHits();
    populate(view, dt);
}

// ---------------------------------------------------------------------------------------------
// 8. Queries
// ---------------------------------------------------------------------------------------------
TrafficSim::Leader TrafficSim::leaderAhead(LaneId lane, float s, float horizon) const {
    Leader r;
    float offset = 0;  // from the query point's lane start to the searched lane's start
    LaneId cur = lane;
    bool first = true;
    while (cur != kNoLane && cur < occ_.size() && graph_.alive(cur)) {
        const Lane& L = graph_.lane(cur);
        if (!first && offset - s > horizon) break;
        const auto& list = occ_[cur];
        // entries are sorted by centre; a long vehicle's rear can lie behind a shorter one's
        int k = first ? findSlot(cur, s - 15.0f) : 0;
        for (size_t j = size_t(k); j < list.size(); ++j) {
            float rear = offset + list[j].s - list[j].half;
            if (rear <= s) continue;
            float gap = rear - s;
            if (gap > horizon) break;
            if (!r.found || gap < r.gap) {
                r.found = true;
                r.gap = gap;
                r.speed = list[j].v;
                r.car = list[j].who >= 0 ? list[j].who : -1;
                r.obstacle = list[j].who < 0 ? -list[j].who - 1 : -1;
            }
            if (rear - s > r.gap + 15.0f) break;
        }
        if (r.found) return r;
        offset += L.length;
        first = false;
        cur = L.straight;
    }
    return r;
}

TrafficSim::StopAhead TrafficSim::nextStopLine(LaneId lane, float s, float horizon) const {
    StopAhead r;
    float offset = 0;
    LaneId cur = lane;
    while (cur != kNoLane && graph_.alive(cur) && offset - s <= horizon) {
        const Lane& L = graph_.lane(cur);
        for (const StopLine& sl : L.stopLines) {
            float d = offset + sl.s - s;
            if (d < -0.5f) continue;
            if (d > horizon) return r;
            r.found = true;
            r.distance = std::max(d, 0.0f);
            r.signal = graph_.signal(sl.junction, sl.group);
            r.timeLeft = graph_.signalTimeLeft(sl.junction, sl.group);
            r.junction = sl.junction;
            r.group = sl.group;
            return r;
        }
        offset += L.length;
        cur = L.straight;
    }
    return r;
}

int TrafficSim::carsOnLane(LaneId lane) const {
    if (lane >= occ_.size()) return 0;
    int n = 0;
    for (const Occupant& e : occ_[lane]) n += e.who >= 0;
    return n;
}

}  // namespace traffic
