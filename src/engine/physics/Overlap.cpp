// Overlap.cpp - closed-form overlap tests for boxes, spheres and capsules, and the distance
// query for every other convex shape (see Overlap.h).
//
// A sphere and a capsule are both a segment swept by a radius (a sphere's segment is a point),
// so three tests cover every pair: segment against segment, segment against box, and box
// against box by separating axes. Boxes are exact (sharp corners), as the colliders describe them.
#include "engine/physics/Overlap.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

namespace eng::physics {

namespace {

constexpr btScalar kTouch = btScalar(1e-5);  // touching within this counts as overlapping

struct Box {
    btVector3 centre;
    btMatrix3x3 basis;  // columns: the box's axes in the world
    btVector3 half;
};

struct Swept {  // the points within `radius` of the segment a..b
    btVector3 a, b;
    btScalar radius;
};

bool asBox(const btCollisionShape* s, const btTransform& t, Box& out) {
    if (s->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
    out.centre = t.getOrigin();
    out.basis = t.getBasis();
    out.half = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin();
    return true;
}

bool asSwept(const btCollisionShape* s, const btTransform& t, Swept& out) {
    switch (s->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE:
            out.a = out.b = t.getOrigin();
            out.radius = static_cast<const btSphereShape*>(s)->getRadius();
            return true;
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCapsuleShape*>(s);
            btVector3 along(0, 0, 0);
            along[c->getUpAxis()] = c->getHalfHeight();
            out.a = t(-along);
            out.b = t(along);
            out.radius = c->getRadius();
            return true;
        }
        default:
            return false;
    }
}

// The squared distance between segments p1..q1 and p2..q2 (closest points by clamped
// parameters, degenerate segments included).
btScalar segmentSegmentDistSq(const btVector3& p1, const btVector3& q1, const btVector3& p2, const btVector3& q2) {
    const btVector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const btScalar a = d1.length2(), e = d2.length2(), f = d2.dot(r);
    constexpr btScalar kEps = btScalar(1e-12);
    btScalar s = 0, t = 0;
    if (a <= kEps && e <= kEps) return r.length2();
    if (a <= kEps) {
        t = std::clamp(f / e, btScalar(0), btScalar(1));
    } else {
        const btScalar c = d1.dot(r);
        if (e <= kEps) {
            s = std::clamp(-c / a, btScalar(0), btScalar(1));
        } else {
            const btScalar b = d1.dot(d2), denom = a * e - b * b;
            s = denom > kEps ? std::clamp((b * f - c * e) / denom, btScalar(0), btScalar(1)) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, btScalar(0), btScalar(1));
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, btScalar(0), btScalar(1));
            }
        }
    }
    return ((p1 + d1 * s) - (p2 + d2 * t)).length2();
}

// The squared distance from the segment p + d*t (t in 0..1) to the box [-half, half]. The
// distance squared is a sum of one convex piecewise quadratic per axis; between the points
// where the segment crosses a face plane it is one quadratic, minimised in closed form.
btScalar segmentBoxDistSq(const btVector3& p, const btVector3& d, const btVector3& half) {
    btScalar ts[8];
    int n = 0;
    ts[n++] = 0;
    ts[n++] = 1;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < btScalar(1e-12)) continue;
        for (btScalar face : {-half[i], half[i]}) {
            btScalar t = (face - p[i]) / d[i];
            if (t > 0 && t < 1) ts[n++] = t;
        }
    }
    for (int i = 1; i < n; ++i)  // insertion sort: at most eight values
        for (int j = i; j > 0 && ts[j - 1] > ts[j]; --j) std::swap(ts[j - 1], ts[j]);
    btScalar best = BT_LARGE_FLOAT;
    for (int k = 0; k + 1 < n; ++k) {
        const btScalar lo = ts[k], hi = ts[k + 1], mid = (lo + hi) / 2;
        btScalar A = 0, B = 0, C = 0;  // A t^2 + B t + C on [lo, hi]
        for (int i = 0; i < 3; ++i) {
            const btScalar x = p[i] + d[i] * mid;
            btScalar off;
            if (x > half[i]) off = p[i] - half[i];
            else if (x < -half[i]) off = p[i] + half[i];
            else continue;
            A += d[i] * d[i];
            B += 2 * off * d[i];
            C += off * off;
        }
        const btScalar t = A > 0 ? std::clamp(-B / (2 * A), lo, hi) : lo;
        best = std::min(best, (A * t + B) * t + C);
    }
    return std::max(best, btScalar(0));
}

bool sweptSweptOverlap(const Swept& x, const Swept& y) {
    const btScalar r = x.radius + y.radius + kTouch;
    return segmentSegmentDistSq(x.a, x.b, y.a, y.b) <= r * r;
}

bool sweptBoxOverlap(const Swept& s, const Box& b) {
    // the segment in the box's frame
    const btMatrix3x3 toBox = b.basis.transpose();
    const btVector3 p = toBox * (s.a - b.centre);
    const btVector3 d = toBox * (s.b - s.a);
    const btScalar r = s.radius + kTouch;
    return segmentBoxDistSq(p, d, b.half) <= r * r;
}

// Separating axes: the three face normals of each box and the nine cross products of edges.
bool boxBoxOverlap(const Box& a, const Box& b) {
    btScalar R[3][3], absR[3][3];
    btVector3 ax[3] = {a.basis.getColumn(0), a.basis.getColumn(1), a.basis.getColumn(2)};
    btVector3 bx[3] = {b.basis.getColumn(0), b.basis.getColumn(1), b.basis.getColumn(2)};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = ax[i].dot(bx[j]);
            absR[i][j] = std::fabs(R[i][j]) + btScalar(1e-6);  // parallel edges give a zero cross product
        }
    const btVector3 w = b.centre - a.centre;
    const btScalar t[3] = {w.dot(ax[0]), w.dot(ax[1]), w.dot(ax[2])};
    const btVector3& ea = a.half;
    const btVector3& eb = b.half;
    for (int i = 0; i < 3; ++i) {
        btScalar rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
        if (std::fabs(t[i]) > ea[i] + rb + kTouch) return false;
    }
    for (int j = 0; j < 3; ++j) {
        btScalar ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + eb[j] + kTouch) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            btScalar ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            btScalar rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            btScalar dist = std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]);
            if (dist > ra + rb + kTouch) return false;
        }
    }
    return true;
}

// Any two convex shapes: the distance between their cores against the sum of their margins.
bool gjkOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb) {
    auto* ca = static_cast<const btConvexShape*>(a);
    auto* cb = static_cast<const btConvexShape*>(b);
    btGjkEpaSolver2::sResults r;
    if (btGjkEpaSolver2::Distance(ca, ta, cb, tb, tb.getOrigin() - ta.getOrigin(), r))
        return r.distance <= ca->getMargin() + cb->getMargin();
    return true;  // the cores meet (or GJK could not separate them: they touch)
}

}  // namespace

bool convexShapesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb) {
    Box ba, bb;
    Swept sa, sb;
    const bool boxA = asBox(a, ta, ba), boxB = asBox(b, tb, bb);
    const bool sweptA = !boxA && asSwept(a, ta, sa), sweptB = !boxB && asSwept(b, tb, sb);
    if (boxA && boxB) return boxBoxOverlap(ba, bb);
    if (boxA && sweptB) return sweptBoxOverlap(sb, ba);
    if (sweptA && boxB) return sweptBoxOverlap(sa, bb);
    if (sweptA && sweptB) return sweptSweptOverlap(sa, sb);
    return gjkOverlap(a, ta, b, tb);
}

}  // namespace eng::physics
