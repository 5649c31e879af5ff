// PoseBuffer.h - a remote object's recent poses and the pose to show between them.
//
// The owner of a networked object sends its pose 10-20 times a second; every other client
// shows the object a little in the past (about 100 ms behind the newest pose, see
// ClientSession::renderTime), where two received poses surround the moment shown:
// positions follow a cubic Hermite curve whose tangents come from the neighbouring poses,
// rotations a slerp. Past the newest pose (a lost or late packet) the object goes on along its
// last velocity for at most `maxExtrapolation` seconds, then holds. When a late pose arrives
// and the curve moves, RemotePose folds the jump into an offset that fades out over about
// 0.1 s, so what is shown never jumps.
// Fixed storage: no allocation after construction.
#pragma once

#include "platform/Math.h"

namespace busnet {

struct PoseSample {
    double time = 0;  // seconds on the sender's stream clock (server time)
    eng::Vec3 position;
    eng::Quat rotation;
};

class PoseBuffer {
public:
    static constexpr int kCapacity = 12;

    // Adds a pose; one older than the oldest kept, or at a time already held, is ignored.
    void push(const PoseSample& s);
    void clear() { count_ = 0; }
    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const PoseSample& newest() const { return samples_[count_ - 1]; }

    // The pose at `time`. False when the buffer is empty. `extrapolated` tells whether time
    // lay past the newest pose.
    bool sample(double time, double maxExtrapolation, eng::Vec3& position, eng::Quat& rotation, bool* extrapolated = nullptr) const;

private:
    PoseSample samples_[kCapacity];
    int count_ = 0;
};

class RemotePose {
public:
    // Adds a received pose. `showTime` is the time currently shown (renderTime), used to
    // measure and absorb the jump the new pose causes.
    void push(const PoseSample& s, double showTime);
    // The pose to show at `showTime`; `dt` is the real time since the last call (for the
    // fading of corrections). False while nothing was received.
    bool pose(double showTime, double dt, eng::Vec3& position, eng::Quat& rotation);
    const PoseBuffer& buffer() const { return buffer_; }
    void reset() { buffer_.clear(); offset_ = {}; }

    static constexpr double kMaxExtrapolation = 0.25;  // seconds
    static constexpr double kCorrectionSeconds = 0.1;  // time constant of the fading offset

private:
    PoseBuffer buffer_;
    eng::Vec3 offset_;  // shown = curve + offset_
};

}  // namespace busnet
