// Math.h - the small value types the whole game shares: vectors, quaternions, colours.
//
// Conventions: a left-handed world with +Y up, +Z forward and +X right; distances in metres,
// angles in degrees at the API (radians only inside). Euler angles are applied Z, then X, then
// Y (roll, pitch, yaw), so a yaw-only rotation is just a turn about +Y.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng {

constexpr float kPi = 3.14159265358979323846f;
// The trigonometric calls below take radians while callers pass degrees, so angles are multiplied
// by this on the way in and by kRad2Deg on the way out.
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    // Exact comparison of the components with no tolerance, so two results that differ only by
    // rounding are unequal.
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vec3&) const = default;
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // Avoids the square root; compare it with a squared limit, as lookRotation does with 1e-12.
    constexpr float sqrLength() const { return x * x + y * y + z * z; }
    // A vector no longer than 1e-9 gives exactly zero instead of a division by almost nothing.
    // lookRotation relies on this to detect a missing direction.
    Vec3 normalized() const { float l = length(); return l > 1e-9f ? *this / l : Vec3{}; }
    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
};
constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order matters: cross(up, forward) is right, and swapping the arguments flips the sign.
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
// t is not clamped, so 1.5 goes half the distance beyond b.
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
// Returns `to` itself once it is within maxStep, so repeated steps land exactly and do not
// overshoot. From x = 0 to 10 with a step of 4 the results are 4, 8, 10.
inline Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep) {
    Vec3 d = to - from; float l = d.length();
    return (l <= maxStep || l < 1e-9f) ? to : from + d / l * maxStep;
}
constexpr float lerpf(float a, float b, float t) { return a + (b - a) * t; }
constexpr float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// Angle difference in degrees folded into (-180, 180], the shortest way from a to b.
inline float deltaAngle(float a, float b) {
    // fmod keeps the sign of its argument and a size below 360, so one correction is enough. From
    // 350 to 10 the difference is -340, which becomes 20; exactly -180 becomes 180.
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quat identity() { return {}; }
    // The right operand is applied first: (a * b) * v equals a * (b * v).
    constexpr Quat operator*(Quat b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    // Rotates v without building a matrix; the quaternion must have unit length. A yaw of 90 has y
    // = w = 0.707, so for forward t is (1.414, 0, 0), and the sum (0, 0, 1) + (1, 0, 0) + (0, 0,
    // -1) is right.
    Vec3 operator*(Vec3 v) const {
        Vec3 u{x, y, z};
        Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    // Compares components, not rotations: q and -q turn a vector the same way but are unequal. Use
    // angle() to compare rotations.
    constexpr bool operator==(const Quat&) const = default;
    constexpr Quat inverse() const { return {-x, -y, -z, w}; }  // unit quaternions only
    Quat normalized() const {
        float l = std::sqrt(x * x + y * y + z * z + w * w);
        return l > 1e-9f ? Quat{x / l, y / l, z / l, w / l} : Quat{};
    }
    static Quat angleAxis(float degrees, Vec3 axis) {
        Vec3 a = axis.normalized();
        // A quaternion holds the sine and cosine of half the angle, hence the 0.5.
        float h = degrees * kDeg2Rad * 0.5f, s = std::sin(h);
        return {a.x * s, a.y * s, a.z * s, std::cos(h)};
    }
    // Rotation by Euler angles in degrees, applied Z, then X, then Y.
    static Quat euler(Vec3 deg) {
        return angleAxis(deg.y, Vec3::up()) * angleAxis(deg.x, Vec3::right()) * angleAxis(deg.z, Vec3::forward());
    }
    static Quat euler(float x, float y, float z) { return euler(Vec3{x, y, z}); }
    // Euler angles in degrees in [0, 360), the inverse of euler().
    Vec3 eulerAngles() const {
        float sinX = 2.0f * (w * x - y * z);
        float ex, ey, ez;
        // The limit is reached within about 0.26 degrees of vertical, where yaw and roll turn
        // about the same axis. It also keeps a value rounded past 1 away from asin. At pitch 90,
        // yaw 30 with roll 10 comes back as yaw 20, roll 0.
        if (std::fabs(sinX) >= 0.99999f) {  // looking straight up or down: fold roll into yaw
            ex = std::copysign(kPi / 2, sinX);
            ey = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
            ez = 0;
        } else {
            ex = std::asin(sinX);
            ey = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y));
            ez = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z));
        }
        // asin and atan2 return negative angles too, so a pitch of -30 is reported as 330.
        auto wrap = [](float r) { float d = r * kRad2Deg; d = std::fmod(d, 360.0f); return d < 0 ? d + 360.0f : d; };
        return {wrap(ex), wrap(ey), wrap(ez)};
    }
    // A rotation whose forward (+Z) points along `dir`, keeping `up` as close to up as it can.
    static Quat lookRotation(Vec3 dir, Vec3 up = Vec3::up()) {
        Vec3 f = dir.normalized();
        if (f.sqrLength() < 1e-12f) return {};
        Vec3 r = cross(up, f).normalized();
        // `dir` is parallel to `up`, so the cross product vanished and a fixed right axis stands
        // in.
        if (r.sqrLength() < 1e-12f) r = Vec3::right();
        Vec3 u = cross(f, r);
        // The axes r, u and f are the columns of the rotation matrix; the digits are row, then
        // column.
        float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z, m22 = f.z;
        float tr = m00 + m11 + m22;
        Quat q;
        // Each branch first finds a component that is not small, since s is four times it and
        // divides the others. Turning to face (0, 0, -1) has trace -1 and m11 = 1, so the third
        // branch gives s = 4 and y = 1.
        if (tr > 0) {
            float s = std::sqrt(tr + 1.0f) * 2;
            q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
        } else if (m00 > m11 && m00 > m22) {
            float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
            q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
        } else if (m11 > m22) {
            float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
            q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
        } else {
            float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
            q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
        }
        return q.normalized();
    }
    static Quat slerp(Quat a, Quat b, float t) {
        float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        // b and -b are the same rotation; flipping the sign makes the blend take the shorter way
        // round.
        if (d < 0) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
        // Below about 3.6 degrees of rotation sin(th) nears 0 and would spoil the division, so a
        // normalized straight blend is used. This also keeps d above 1 out of acos.
        if (d > 0.9995f) {
            return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}.normalized();
        }
        float th = std::acos(d), s = std::sin(th);
        float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
        return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
    }
    static float angle(Quat a, Quat b) {
        // The absolute value makes q and -q zero degrees apart and limits the result to 0..180;
        // the check on the next line guards acos against rounding above 1.
        float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return d >= 1.0f ? 0.0f : 2.0f * std::acos(d) * kRad2Deg;
    }
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
};
// Alpha is blended separately and colour is not weighted by it: halfway from white() to clear() is
// (0.5, 0.5, 0.5, 0.5), so the colour darkens as it fades.
constexpr Color lerp(Color a, Color b, float t) {
    return {lerpf(a.r, b.r, t), lerpf(a.g, b.g, t), lerpf(a.b, b.b, t), lerpf(a.a, b.a, t)};
}

}  // namespace eng
