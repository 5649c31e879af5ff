// PoseBuffer.cpp - Hermite interpolation, short extrapolation and jump absorption.
#include "net/PoseBuffer.h"

#include <cmath>

namespace busnet {

using eng::Quat;
using eng::Vec3;

// Keeps a short history of poses sorted by time, without duplicates, and computes the pose for a
// moment from it. PoseBuffer::push() maintains that order, which sample() relies on to pick
// between holding, extrapolating and interpolating. RemotePose samples the curve before and after
// each push and keeps the difference as an offset, which pose() adds and shrinks on each call.
void PoseBuffer::push(const PoseSample& s) {
    if (count_ > 0 && s.time <= samples_[0].time && count_ == kCapacity) return;
    int at = count_;
    // Searches from the newest end; with times 1.0, 1.1 and 1.3 held, a pose for 1.2 stops at
    // index 2.
    while (at > 0 && samples_[at - 1].time >= s.time) {
        if (samples_[at - 1].time == s.time) return;
        --at;
    }
    if (count_ == kCapacity) {  // drop the oldest
        if (at == 0) return;
        for (int i = 1; i < count_; ++i) samples_[i - 1] = samples_[i];
        --count_;
        // Everything moved down one slot, and so did the insertion point.
        --at;
    }
    for (int i = count_; i > at; --i) samples_[i] = samples_[i - 1];
    samples_[at] = s;
    ++count_;
}

namespace {
// The velocity at sample i from its neighbours (one-sided at the ends).
Vec3 tangent(const PoseSample* s, int n, int i) {
    // At either end the missing neighbour is replaced by the sample itself.
    int a = i > 0 ? i - 1 : i, b = i + 1 < n ? i + 1 : i;
    double dt = s[b].time - s[a].time;
    if (a == b || dt <= 1e-6) return {};
    return (s[b].position - s[a].position) / float(dt);
}
}  // namespace

bool PoseBuffer::sample(double t, double maxExtrapolation, Vec3& position, Quat& rotation, bool* extrapolated) const {
    if (extrapolated) *extrapolated = false;
    if (count_ == 0) return false;
    const PoseSample* s = samples_;
    if (count_ == 1 || t <= s[0].time) {
        int i = t <= s[0].time ? 0 : count_ - 1;
        position = s[i].position;
        rotation = s[i].rotation;
        return true;
    }
    if (t >= s[count_ - 1].time) {
        const PoseSample& a = s[count_ - 2];
        const PoseSample& b = s[count_ - 1];
        double span = b.time - a.time;
        double ahead = std::min(t - b.time, maxExtrapolation);
        if (extrapolated) *extrapolated = t > b.time;
        // Poses over a second apart, or practically simultaneous, say nothing reliable about
        // current speed.
        if (span <= 1e-6 || span > 1.0) {  // no usable velocity: hold
            position = b.position;
            rotation = b.rotation;
            return true;
        }
        position = b.position + (b.position - a.position) * float(ahead / span);
        // the rotation goes on turning by the last step's rotation, in proportion
        Quat step = (b.rotation * a.rotation.inverse()).normalized();
        // Position may run on for several steps, but rotation for one at most: 0.25 s ahead of a
        // 0.05 s span moves five steps and turns one.
        float f = float(std::min(ahead / span, 1.0));
        rotation = (Quat::slerp(Quat{}, step, f) * b.rotation).normalized();
        return true;
    }
    int i = 0;
    while (i + 1 < count_ && s[i + 1].time < t) ++i;
    const PoseSample& a = s[i];
    const PoseSample& b = s[i + 1];
    double span = b.time - a.time;
    float u = span > 1e-9 ? float((t - a.time) / span) : 1.0f;
    // The curve runs over u from 0 to 1, so velocities per second are scaled to the span.
    Vec3 ma = tangent(s, count_, i) * float(span);
    Vec3 mb = tangent(s, count_, i + 1) * float(span);
    float u2 = u * u, u3 = u2 * u;
    // Halfway, at u = 0.5, the weights are 0.5, 0.125, 0.5 and -0.125.
    float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
    position = a.position * h00 + ma * h10 + b.position * h01 + mb * h11;
    rotation = Quat::slerp(a.rotation, b.rotation, u);
    return true;
}

void RemotePose::push(const PoseSample& s, double showTime) {
    Vec3 before, after;
    Quat q;
    bool had = buffer_.sample(showTime, kMaxExtrapolation, before, q);
    buffer_.push(s);
    if (had && buffer_.sample(showTime, kMaxExtrapolation, after, q)) {
        // If the curve moves from 5.0 to 4.8, the offset grows by 0.2 and the shown position stays
        // put. Rotation gets no such correction.
        Vec3 jump = before - after;
        // a teleport (a respawn, a reset) is shown as one: no sliding across the map
        if (jump.length() < 10.0f) offset_ += jump;
        else offset_ = {};
    }
}

bool RemotePose::pose(double showTime, double dt, Vec3& position, Quat& rotation) {
    if (!buffer_.sample(showTime, kMaxExtrapolation, position, rotation)) return false;
    // Exponential in dt, so the fade doesn't depend on frame rate: 0.1 s leaves about 37%.
    offset_ *= float(std::exp(-std::max(0.0, dt) / kCorrectionSeconds));
    if (offset_.sqrLength() < 1e-8f) offset_ = {};
    position += offset_;
    return true;
}

}  // namespace busnet
