// LaneGraph.cpp - building lanes from road descriptions, linking pieces, geometry and signals.
#include "traffic/LaneGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

using eng::Vec3;

namespace traffic {

// Anything other than Green or Amber, including a value outside the enum, reads as "red".
const char* signalName(Signal s) {
    switch (s) {
        case Signal::Green: return "green";
        case Signal::Amber: return "amber";
        default: return "red";
    }
}

namespace {
Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }
// The horizontal unit vector to the right of a direction of travel.
Vec3 rightOf(Vec3 dir) { return Vec3{dir.z, 0, -dir.x}.normalized(); }

// The polyline moved sideways by `offset` (+ right of travel). Corners are mitred so that the
// lane keeps its distance from the centre line on both spans of a bend.
std::vector<Vec3> offsetLine(const std::vector<Vec3>& c, float offset) {
    std::vector<Vec3> out(c.size());
    size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
        // The first point has no span before it and the last has none after, so each borrows its
        // neighbour's side and is moved squarely. c[1] is read without a check, so the line needs
        // at least two points; validate sees to that for roads.
        Vec3 rIn = i > 0 ? rightOf(c[i] - c[i - 1]) : rightOf(c[1] - c[0]);
        Vec3 rOut = i + 1 < n ? rightOf(c[i + 1] - c[i]) : rIn;
        Vec3 m = (rIn + rOut).normalized();
        if (m.sqrLength() < 1e-6f) m = rOut;  // a hairpin: fall back to one side
        // m . rOut is the cosine of half the bend, and dividing by it pushes the corner out far
        // enough to keep both spans at `offset`. On a 90 degree bend k is 0.707, so an offset of
        // 1.75 m moves the corner 2.47 m along the mitre. The floor of 0.35 stops sharp bends from
        // throwing the corner further than about 2.9 times the offset.
        float k = std::max(0.35f, eng::dot(m, rOut));
        out[i] = c[i] + m * (offset / k);
    }
    return out;
}

// Span and fraction of a distance along a polyline.
void locate(const std::vector<Vec3>& pts, float x, int& span, float& frac) {
    float acc = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        float len = eng::distance(pts[i], pts[i + 1]);
        // With points at 0, 10 and 30 m, x = 15 gives span 1 and fraction 0.25. The last span also
        // takes whatever lies beyond the end, so a distance that rounding pushed past the length
        // still lands on the road, at fraction 1.
        if (x <= acc + len || i + 2 == pts.size()) {
            span = int(i);
            frac = len > 1e-6f ? std::clamp((x - acc) / len, 0.0f, 1.0f) : 0.0f;
            return;
        }
        acc += len;
    }
    // Reached only when the line has fewer than two points.
    span = 0;
    frac = 0;
}

float polylineLength(const std::vector<Vec3>& pts) {
    float L = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) L += eng::distance(pts[i], pts[i + 1]);
    return L;
}

// The lookups by piece return references, so an unknown piece needs an empty list that outlives
// the call.
const std::vector<LaneId> kNoLanes;
const std::vector<JunctionId> kNoJunctions;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------------------------
bool LaneGraph::validate(const PieceDesc& d, std::string& why) {
    std::string piece = "traffic piece '" + d.name + "'";
    for (size_t j = 0; j < d.junctions.size(); ++j) {
        const JunctionDesc& jd = d.junctions[j];
        bool ok = !jd.greenSeconds.empty() && jd.greenSeconds.size() <= 8 && jd.amberSeconds >= 0 && jd.allRedSeconds >= 0;
        // Each green must be above zero, which keeps the cycle above zero as well; cycleTime
        // divides by it.
        for (float g : jd.greenSeconds) ok = ok && g > 0 && std::isfinite(g);
        if (!ok) {
            why = piece + ": junction " + std::to_string(j) + " needs 1..8 phase groups with green > 0 s and amber, all-red >= 0 s";
            return false;
        }
    }
    auto finitePoints = [](const std::vector<Vec3>& pts) {
        for (Vec3 p : pts)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        return true;
    };
    for (size_t r = 0; r < d.roads.size(); ++r) {
        const RoadDesc& rd = d.roads[r];
        std::string road = piece + ": road " + std::to_string(r);
        if (rd.centre.size() < 2 || !finitePoints(rd.centre) || polylineLength(rd.centre) < 1.0f) {
            why = road + " needs a centre line of at least two points and 1 m";
            return false;
        }
        // Measured on the ground plane, because offsetLine takes the sideways direction from x and
        // z alone. Two points one above the other are apart in space but give no direction to
        // offset along.
        for (size_t i = 0; i + 1 < rd.centre.size(); ++i)
            if (eng::distance(flat(rd.centre[i]), flat(rd.centre[i + 1])) < 0.05f) {
                why = road + ": centre points " + std::to_string(i) + " and " + std::to_string(i + 1) + " coincide";
                return false;
            }
        if (rd.lanesForward < 0 || rd.lanesForward > 4 || rd.lanesBackward < 0 || rd.lanesBackward > 4 ||
            rd.lanesForward + rd.lanesBackward == 0) {
            why = road + " needs 0..4 lanes each way and at least one lane";
            return false;
        }
        // Written as the negation of the accepted range so that NaN, which fails every comparison,
        // is refused too.
        if (!(rd.laneWidth >= 1.0f && rd.laneWidth <= 10.0f) || !(rd.speedLimit > 0 && rd.speedLimit < 100)) {
            why = road + " needs a lane width of 1..10 m and a speed limit of 0..100 m/s";
            return false;
        }
        if (!rd.spanSpeedLimits.empty()) {
            bool ok = rd.spanSpeedLimits.size() == rd.centre.size() - 1;
            for (float v : rd.spanSpeedLimits) ok = ok && v > 0 && v < 100;
            if (!ok) {
                why = road + ": spanSpeedLimits needs one limit of 0..100 m/s per centre span";
                return false;
            }
        }
        float L = polylineLength(rd.centre);
        for (size_t c = 0; c < rd.crossings.size(); ++c) {
            const Crossing& x = rd.crossings[c];
            // The junction index is proved in range before it is used to look up the phase groups;
            // the order of these tests matters.
            bool ok = x.junction >= 0 && x.junction < int(d.junctions.size()) && x.group >= 0 &&
                      x.group < int(d.junctions[size_t(x.junction)].greenSeconds.size()) && x.station >= 0 && x.station <= L &&
                      x.halfWidth >= 0 && x.halfWidth < 100;
            if (!ok) {
                why = road + ": crossing " + std::to_string(c) + " names a junction or phase group that is not there, or lies off the road";
                return false;
            }
        }
    }
    for (size_t c = 0; c < d.connectors.size(); ++c) {
        const LaneDesc& ld = d.connectors[c];
        if (ld.points.size() < 2 || !finitePoints(ld.points) || polylineLength(ld.points) < 0.5f || !(ld.speedLimit > 0 && ld.speedLimit < 100) ||
            !(ld.width >= 1.0f && ld.width <= 10.0f)) {
            why = piece + ": connector " + std::to_string(c) + " needs two points, a speed limit of 0..100 m/s and a width of 1..10 m";
            return false;
        }
        // Connector points are used as given and not offset, so here the full distance counts,
        // height included.
        for (size_t i = 0; i + 1 < ld.points.size(); ++i)
            if (eng::distance(ld.points[i], ld.points[i + 1]) < 0.05f) {
                why = piece + ": connector " + std::to_string(c) + " has coinciding points";
                return false;
            }
    }
    return true;
}

// Works in a fixed order: validate, junctions, road lanes with their neighbours and stop lines,
// connectors, then grid and links. Junctions precede roads because stop lines store the final
// junction ids.
PieceId LaneGraph::addPiece(const PieceDesc& d, std::string* error) {
    std::string why;
    if (!validate(d, why)) {
        if (error) *error = why;
        return kNoPiece;
    }
    PieceId id = nextPiece_++;
    Piece& piece = pieces_[id];

    for (const JunctionDesc& jd : d.junctions) {
        JunctionId j;
        // Slots of removed junctions are used again, so an id kept after removePiece may later
        // name a different junction.
        if (!freeJunctions_.empty()) { j = freeJunctions_.back(); freeJunctions_.pop_back(); }
        else { j = JunctionId(junctions_.size()); junctions_.emplace_back(); }
        Junction& J = junctions_[j];
        J.alive = true;
        J.piece = id;
        J.position = jd.position;
        J.green = jd.greenSeconds;
        J.amber = jd.amberSeconds;
        J.allRed = jd.allRedSeconds;
        J.offset = jd.startOffset;
        J.cycle = 0;
        // Each group adds its green plus the shared amber and all-red. With greens of 20 and 15 s,
        // amber 3 s and all-red 2 s the cycle is 25 + 20 = 45 s.
        for (float g : J.green) J.cycle += g + J.amber + J.allRed;
        // Kept in description order, so a Crossing's junction index also works as an index into
        // this list.
        piece.junctions.push_back(j);
    }

    for (const RoadDesc& rd : d.roads) {
        size_t spans = rd.centre.size() - 1;
        std::vector<float> limits(spans, rd.speedLimit);
        if (!rd.spanSpeedLimits.empty()) limits = rd.spanSpeedLimits;
        // offsetLine counts right of travel as positive, so left-hand traffic needs a negative
        // offset. The same sign serves both directions, because the backward line is reversed
        // before it is offset.
        float side = rd.leftHandTraffic ? -1.0f : 1.0f;
        for (int dir = 0; dir < 2; ++dir) {
            int count = dir == 0 ? rd.lanesForward : rd.lanesBackward;
            if (count == 0) continue;
            std::vector<Vec3> line = rd.centre;
            std::vector<float> lim = limits;
            if (dir == 1) {
                std::reverse(line.begin(), line.end());
                // The limits must turn round with the points, or each backward span would get the
                // limit of the span at the other end of the road.
                std::reverse(lim.begin(), lim.end());
            }
            std::vector<LaneId> group;
            for (int k = 0; k < count; ++k) {
                // k counts outward from the centre line, and the half puts the path in the middle
                // of its lane. Two 3.5 m lanes in left-hand traffic get offsets of -1.75 and -5.25
                // m. The lane is addressed by id from here on, since newLane may grow lanes_ and
                // move its elements.
                LaneId l = newLane(id, offsetLine(line, side * (float(k) + 0.5f) * rd.laneWidth), lim, rd.laneWidth);
                // The outermost lane gets 0: of two lanes, k = 0 gets 1 and k = 1 gets 0.
                lanes_[l].kerbIndex = count - 1 - k;
                group.push_back(l);
                piece.lanes.push_back(l);
            }
            // Joins each lane to the next one out, in both directions. The innermost lane keeps no
            // towardCentre and the outermost no towardKerb.
            for (int k = 0; k + 1 < count; ++k) {
                lanes_[group[size_t(k)]].towardKerb = group[size_t(k) + 1];
                lanes_[group[size_t(k) + 1]].towardCentre = group[size_t(k)];
            }
            // Stop lines: before the junction's middle in the direction of travel.
            float L = polylineLength(rd.centre);
            for (const Crossing& x : rd.crossings) {
                // Stations are measured from the front of the centre line, so the backward
                // direction counts from the other end. On a 200 m road with a junction at 120 m
                // and a half width of 9 m, forward lanes stop at 111 m and backward lanes at 200 -
                // 129 = 71 m.
                float station = dir == 0 ? x.station - x.halfWidth : L - (x.station + x.halfWidth);
                if (station < 0) continue;  // the road starts inside the junction: no line on this side
                int span;
                float frac;
                // The place is found on the centre line and carried to each lane as span and
                // fraction. Lanes on the inside and outside of a bend differ in length, so one
                // distance would not put their lines side by side.
                locate(line, station, span, frac);
                for (LaneId l : group) {
                    Lane& lane = lanes_[l];
                    StopLine sl;
                    sl.s = lane.cum[size_t(span)] + frac * lane.spanLength(span);
                    sl.junction = piece.junctions[size_t(x.junction)];
                    sl.group = x.group;
                    sl.clearDistance = 2.0f * x.halfWidth;
                    lane.stopLines.push_back(sl);
                }
            }
            for (LaneId l : group) {
                auto& sls = lanes_[l].stopLines;
                // Crossings may be described in any order, and the backward lanes meet them in
                // reverse, so the order along the lane is made here.
                std::sort(sls.begin(), sls.end(), [](const StopLine& a, const StopLine& b) { return a.s < b.s; });
            }
        }
    }

    // A connector has one limit for all its spans, and gets neither neighbours nor stop lines.
    for (const LaneDesc& ld : d.connectors)
        piece.lanes.push_back(newLane(id, ld.points, std::vector<float>(ld.points.size() - 1, ld.speedLimit), ld.width));

    // Every new lane goes into the grid before any linking, because linkEnds finds its partners
    // there. Lanes of the same piece could otherwise miss each other.
    for (LaneId l : piece.lanes) indexLane(l);
    linkEnds(piece.lanes, d.linkTolerance);
    ++version_;
    return id;
}

bool LaneGraph::removePiece(PieceId id) {
    auto it = pieces_.find(id);
    if (it == pieces_.end()) return false;
    Piece& piece = it->second;
    // All lanes of the piece are marked dead first, so the loop below skips links inside the piece
    // and repairs only those of lanes that stay.
    for (LaneId l : piece.lanes) lanes_[l].alive = false;
    for (LaneId l : piece.lanes) {
        Lane& lane = lanes_[l];
        for (LaneId s : lane.successors)
            if (alive(s)) {
                auto& p = lanes_[s].predecessors;
                p.erase(std::remove(p.begin(), p.end(), l), p.end());
            }
        for (LaneId p : lane.predecessors)
            if (alive(p)) {
                auto& s = lanes_[p].successors;
                s.erase(std::remove(s.begin(), s.end(), l), s.end());
                // The lane just dropped may have been the one p went straight on to, so the choice
                // is made again from what is left.
                pickStraight(p);
            }
        // Must come before the reset below: the cells to clean are worked out from the lane's
        // points and width.
        unindexLane(l);
        lane = Lane{};
        // The slot goes to a later newLane, so an id held across a removal can come to name
        // another lane. A change in version() is the sign to look again.
        freeLanes_.push_back(l);
        --liveLanes_;
    }
    for (JunctionId j : piece.junctions) {
        junctions_[j] = Junction{};
        freeJunctions_.push_back(j);
    }
    // `piece` refers into this entry and is invalid from here on.
    pieces_.erase(it);
    ++version_;
    return true;
}

// nextPiece_ keeps counting, so piece ids from before do not match pieces added later. The signal
// clock also runs on.
void LaneGraph::clear() {
    lanes_.clear();
    freeLanes_.clear();
    liveLanes_ = 0;
    junctions_.clear();
    freeJunctions_.clear();
    pieces_.clear();
    grid_.clear();
    ++version_;
}

const std::vector<LaneId>& LaneGraph::lanesOf(PieceId piece) const {
    auto it = pieces_.find(piece);
    return it == pieces_.end() ? kNoLanes : it->second.lanes;
}

const std::vector<JunctionId>& LaneGraph::junctionsOf(PieceId piece) const {
    auto it = pieces_.find(piece);
    return it == pieces_.end() ? kNoJunctions : it->second.junctions;
}

// Takes a free slot or appends one, then derives lengths and directions from the points. It needs
// at least two points and one limit per span. The lane is not in the grid or linked yet; addPiece
// does that once the piece's lanes all exist.
LaneId LaneGraph::newLane(PieceId piece, std::vector<Vec3> points, std::vector<float> limits, float width) {
    LaneId id;
    if (!freeLanes_.empty()) { id = freeLanes_.back(); freeLanes_.pop_back(); }
    else { id = LaneId(lanes_.size()); lanes_.emplace_back(); }
    Lane& l = lanes_[id];
    l = Lane{};
    l.alive = true;
    l.piece = piece;
    l.points = std::move(points);
    l.limits = std::move(limits);
    l.width = width;
    size_t n = l.points.size();
    l.cum.assign(n, 0.0f);
    l.dirs.assign(n - 1, Vec3{});
    for (size_t i = 0; i + 1 < n; ++i) {
        Vec3 d = l.points[i + 1] - l.points[i];
        float len = d.length();
        // cum has one entry per point and dirs one per span: spans of 10 and 20 m give cum 0, 10,
        // 30.
        l.cum[i + 1] = l.cum[i] + len;
        l.dirs[i] = len > 1e-6f ? d / len : Vec3::forward();
    }
    l.length = l.cum.back();
    ++liveLanes_;
    return id;
}

// ---------------------------------------------------------------------------------------------
// The grid: every span is listed in each cell its box (widened by the lane's half width) covers.
// ---------------------------------------------------------------------------------------------
// Calls fn(cellKey, span) for every grid cell that each span of the lane's polyline touches,
// padded by half the lane's width; indexing and unindexing walk the same cells.
template <class Fn>
void LaneGraph::forEachCellOf(const Lane& l, Fn&& fn) const {
    // A 3.5 m lane is padded by 2.25 m. Width and points must stay as they are while the lane is
    // indexed, or unindexLane would visit other cells and leave entries behind.
    float pad = l.width * 0.5f + 0.5f;
    for (int i = 0; i < l.spanCount(); ++i) {
        Vec3 a = l.points[size_t(i)], b = l.points[size_t(i) + 1];
        // The cells come from the span's bounding box, so a long diagonal span is also listed in
        // cells it does not cross. Queries therefore treat grid hits as candidates and measure the
        // distance themselves.
        int x0 = cellOf(std::min(a.x, b.x) - pad), x1 = cellOf(std::max(a.x, b.x) + pad);
        int z0 = cellOf(std::min(a.z, b.z) - pad), z1 = cellOf(std::max(a.z, b.z) + pad);
        for (int cx = x0; cx <= x1; ++cx)
            for (int cz = z0; cz <= z1; ++cz) fn(key(cx, cz), uint32_t(i));
    }
}

void LaneGraph::indexLane(LaneId id) {
    forEachCellOf(lanes_[id], [&](uint64_t cell, uint32_t span) { grid_[cell].push_back({id, span}); });
}

void LaneGraph::unindexLane(LaneId id) {
    forEachCellOf(lanes_[id], [&](uint64_t cell, uint32_t) {
        auto it = grid_.find(cell);
        // Several spans of a lane can share a cell. The first visit removes all of the lane's
        // entries and may drop the cell, so later visits can find it gone.
        if (it == grid_.end()) return;
        auto& v = it->second;
        v.erase(std::remove_if(v.begin(), v.end(), [id](const SpanRef& r) { return r.lane == id; }), v.end());
        // Dropping empty cells keeps the grid from growing as pieces come and go along a route.
        if (v.empty()) grid_.erase(it);
    });
}

// ---------------------------------------------------------------------------------------------
// Links
// ---------------------------------------------------------------------------------------------
void LaneGraph::link(LaneId from, LaneId to) {
    auto& s = lanes_[from].successors;
    // The same pair turns up repeatedly: a span is reported once per cell, and two lanes of one
    // piece find each other from both ends.
    if (std::find(s.begin(), s.end(), to) != s.end()) return;
    s.push_back(to);
    lanes_[to].predecessors.push_back(from);
    pickStraight(from);
}

// Compares this lane's last direction with each successor's first one. Going straight on scores 1
// and a right-angle turn 0, so the highest score turns least. On a tie the earlier link wins, and
// without successors the result is kNoLane.
void LaneGraph::pickStraight(LaneId id) {
    Lane& l = lanes_[id];
    l.straight = kNoLane;
    // Below any dot product of unit vectors, so the first successor is accepted even if it doubles
    // back.
    float best = -2;
    for (LaneId s : l.successors) {
        float a = eng::dot(l.dirs.back(), lanes_[s].dirs.front());
        if (a > best) { best = a; l.straight = s; }
    }
}

// Looks from both ends of every new lane, since a lane already in the graph may lie before or
// after it. Linking changes only the lanes' link lists and not the grid, so it can be done while
// the grid is being walked.
void LaneGraph::linkEnds(const std::vector<LaneId>& added, float tolerance) {
    // About 0.819; a larger dot product means a smaller angle.
    const float cosMax = std::cos(35.0f * eng::kDeg2Rad);
    for (LaneId l : added) {
        Vec3 end = lanes_[l].points.back(), start = lanes_[l].points.front();
        Vec3 endDir = lanes_[l].dirs.back(), startDir = lanes_[l].dirs.front();
        forEachSpanNear(end, tolerance, [&](LaneId m, int span) {
            const Lane& M = lanes_[m];
            // Only span 0 holds a lane's start, so other spans near this end, such as those of a
            // lane passing by, are ignored.
            if (span == 0 && eng::distance(M.points.front(), end) <= tolerance && eng::dot(M.dirs.front(), endDir) >= cosMax) link(l, m);
        });
        forEachSpanNear(start, tolerance, [&](LaneId m, int span) {
            const Lane& M = lanes_[m];
            // The mirror case: only the last span of m holds its end, and the link runs from m to
            // the new lane.
            if (span == M.spanCount() - 1 && eng::distance(M.points.back(), start) <= tolerance &&
                eng::dot(M.dirs.back(), startDir) >= cosMax)
                link(m, l);
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------
int LaneGraph::spanAt(const Lane& l, float s, int hint) {
    int last = l.spanCount() - 1;
    // Any hint is accepted, since it is clamped. A distance exactly on a joint stays with the span
    // the search came from: with cum 0, 10, 30 and s = 10, hint 0 gives span 0 and hint 1 gives
    // span 1. Distances off either end give the first or last span.
    int i = std::clamp(hint, 0, last);
    while (i < last && s > l.cum[size_t(i) + 1]) ++i;
    while (i > 0 && s < l.cum[size_t(i)]) --i;
    return i;
}

Vec3 LaneGraph::pointAt(const Lane& l, float s, int& span) {
    s = std::clamp(s, 0.0f, l.length);
    // `span` is read as the search hint before it is overwritten, so the caller must set it first.
    span = spanAt(l, s, span);
    return l.points[size_t(span)] + l.dirs[size_t(span)] * (s - l.cum[size_t(span)]);
}

float LaneGraph::mapAcross(LaneId from, float s, int span, LaneId to) const {
    const Lane& a = lanes_[from];
    const Lane& b = lanes_[to];
    if (a.points.size() != b.points.size()) {
        // Not parallel (should not happen for neighbours): fall back to a projection.
        int sp;
        Vec3 p = pointAt(a, s, sp);
        return project(to, p).s;
    }
    span = spanAt(a, s, span);
    float len = a.spanLength(span);
    // If a span runs from 10 to 30 m here and from 8 to 24 m on the neighbour, s = 15 is a
    // fraction of 0.25 and maps to 12 m.
    float t = len > 1e-6f ? (s - a.cum[size_t(span)]) / len : 0.0f;
    return b.cum[size_t(span)] + t * b.spanLength(span);
}

LaneGraph::LanePoint LaneGraph::project(LaneId id, Vec3 p, int hintSpan, int searchSpans) const {
    LanePoint best;
    // A dead lane gives an empty point, which tests false.
    if (!alive(id)) return best;
    const Lane& l = lanes_[id];
    int first = 0, last = l.spanCount() - 1;
    if (searchSpans >= 0) {
        // With searchSpans 0 only the hinted span is tried, which is how nearest uses it.
        first = std::max(0, hintSpan - searchSpans);
        last = std::min(last, hintSpan + searchSpans);
    }
    float bestD = std::numeric_limits<float>::max();
    for (int i = first; i <= last; ++i) {
        Vec3 a = l.points[size_t(i)];
        Vec3 d = l.dirs[size_t(i)];
        float len = l.spanLength(i);
        // The direction has unit length, so the dot product is already in metres along the span.
        // Clamping keeps the foot point on the span.
        float t = std::clamp(eng::dot(p - a, d), 0.0f, len);
        Vec3 q = a + d * t;
        float dist = eng::distance(p, q);
        // Strictly less, so a point nearest to a shared corner is given to the earlier span.
        if (dist < bestD) {
            bestD = dist;
            best.lane = id;
            best.s = l.cum[size_t(i)] + t;
            best.span = i;
            best.distance = dist;
            // The side vector is horizontal, so height counts toward distance but not here: a
            // point 2 m right of and 1 m above a level lane has lateral 2 and distance about 2.24.
            best.lateral = eng::dot(p - q, rightOf(d));
        }
    }
    return best;
}

LaneGraph::LanePoint LaneGraph::nearest(Vec3 p, Vec3 heading, float maxDistance) const {
    LanePoint best;
    Vec3 h = flat(heading).normalized();
    // A unit vector has squared length 1, so this only asks whether a heading was given; the
    // default of zero, or a purely vertical one, turns the filter off.
    bool useHeading = h.sqrLength() > 0.5f;
    forEachSpanNear(p, maxDistance, [&](LaneId id, int span) {
        const Lane& l = lanes_[id];
        // 0.5 is the cosine of 60 degrees. Both directions are flattened first, so a slope does
        // not count as a turn.
        if (useHeading && eng::dot(flat(l.dirs[size_t(span)]).normalized(), h) < 0.5f) return;
        LanePoint c = project(id, p, span, 0);
        // Grid hits may lie outside the radius, so the measured distance decides. A span reported
        // twice cannot replace itself, as its distance is not smaller.
        if (c.distance <= maxDistance && (!best || c.distance < best.distance)) best = c;
    });
    return best;
}

// ---------------------------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------------------------
namespace {
// Where a group's green starts within the cycle.
float greenStart(const LaneGraph::Junction& J, int group) {
    float t = 0;
    // With greens of 20 and 15 s, amber 3 s and all-red 2 s, group 1 starts at 25 s.
    for (int g = 0; g < group; ++g) t += J.green[size_t(g)] + J.amber + J.allRed;
    return t;
}
float cycleTime(const LaneGraph::Junction& J, double now) {
    // The remainder is taken in double, so a long-running clock keeps its fractions of a second;
    // only the small result becomes a float. The callers make sure the cycle is above zero.
    double t = std::fmod(now + double(J.offset), double(J.cycle));
    // fmod keeps the sign of its first argument, so a negative time or offset has to be brought
    // back into the cycle.
    if (t < 0) t += J.cycle;
    return float(t);
}
}  // namespace

Signal LaneGraph::signal(JunctionId j, int group) const {
    if (!junctionAlive(j)) return Signal::Red;
    const Junction& J = junctions_[j];
    if (group < 0 || group >= int(J.green.size()) || J.cycle <= 0) return Signal::Red;
    float t = cycleTime(J, signalTime_);
    float g0 = greenStart(J, group), g1 = g0 + J.green[size_t(group)], a1 = g1 + J.amber;
    // Each interval includes its start and excludes its end, so no moment belongs to two colours.
    // In the 45 s cycle above, group 1 is green from 25 to 40, amber to 43 and red otherwise.
    if (t >= g0 && t < g1) return Signal::Green;
    if (t >= g1 && t < a1) return Signal::Amber;
    return Signal::Red;
}

float LaneGraph::signalTimeLeft(JunctionId j, int group) const {
    // Zero is also the answer for a group that is out of range or a junction without a cycle,
    // where signal reports red.
    if (!junctionAlive(j)) return 0;
    const Junction& J = junctions_[j];
    if (group < 0 || group >= int(J.green.size()) || J.cycle <= 0) return 0;
    float t = cycleTime(J, signalTime_);
    float g0 = greenStart(J, group), g1 = g0 + J.green[size_t(group)], a1 = g1 + J.amber;
    if (t >= g0 && t < g1) return g1 - t;
    if (t >= g1 && t < a1) return a1 - t;
    // The group is red, so the next change is its own green, which may fall in the next cycle. At
    // 30 s of a 45 s cycle, group 0 gives 0 - 30 + 45 = 15 s.
    float wait = g0 - t;
    if (wait < 0) wait += J.cycle;
    return wait;
}

}  // namespace traffic
