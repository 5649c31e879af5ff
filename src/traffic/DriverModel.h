// DriverModel.h - how one traffic driver accelerates, brakes and decides to change lanes: the
// Intelligent Driver Model (Treiber, Hennecke, Helbing 2000) for following, the ballistic
// update for one fixed step, and the MOBIL lane-change rule (Kesting, Treiber, Helbing 2007).
//
// Pure functions on plain numbers; the simulation (TrafficSim.h) feeds them gaps and speeds.
// Units: metres, seconds, m/s, m/s^2.
#pragma once

#include <algorithm>
#include <cmath>

namespace traffic {

// One driver's character. The defaults are a car; trucks and buses accelerate less.
struct CarParams {
    float length = 4.4f;        // bumper to bumper
    float width = 1.8f;
    float maxAccel = 1.3f;      // a: free-road acceleration
    float comfortDecel = 1.8f;  // b: comfortable braking
    float timeGap = 1.4f;       // T: the time gap kept to the car ahead
    float minGap = 2.0f;        // s0: the gap kept when standing
    float speedFactor = 1.0f;   // desired speed = the lane's limit x this (drawn per driver)
};

constexpr float kMaxBraking = 9.0f;  // what tyres give at most: IDM's answer is clamped to this

// IDM acceleration at speed v with desired speed v0, for a leader `gap` metres ahead (rear
// bumper to front bumper) driving at vLead. Without a leader pass hasLeader = false.
inline float idmAccel(const CarParams& p, float v, float v0, float gap, float vLead, bool hasLeader) {
    v0 = std::max(v0, 0.1f);
    float r = v / v0;
    float free = 1.0f - (r * r) * (r * r);
    if (!hasLeader) return std::max(-kMaxBraking, p.maxAccel * free);
    float sStar = p.minGap + std::max(0.0f, v * p.timeGap + v * (v - vLead) / (2.0f * std::sqrt(p.maxAccel * p.comfortDecel)));
    float g = std::max(gap, 0.05f);
    float q = sStar / g;
    return std::clamp(p.maxAccel * (free - q * q), -kMaxBraking, p.maxAccel);
}

// One ballistic step (Treiber & Kanagaraj 2015): the distance covered in dt at acceleration a
// from speed v, and the new speed. A car that would reverse stops exactly where it reaches 0.
inline float ballisticStep(float& v, float a, float dt) {
    float nv = v + a * dt;
    float ds;
    if (nv < 0.0f) {
        ds = a < 0.0f ? -v * v / (2.0f * a) : 0.0f;
        nv = 0.0f;
    } else {
        ds = v * dt + 0.5f * a * dt * dt;
    }
    v = nv;
    return std::max(ds, 0.0f);
}

// Amber: stop if the line can be reached standing with comfortable braking, else go on.
inline bool canStopBefore(float gapToLine, float v, float comfortDecel) {
    return gapToLine >= v * v / (2.0f * std::max(comfortDecel, 0.1f));
}

struct MobilParams {
    float politeness = 0.3f;       // p: how much the others' gain and loss count
    float threshold = 0.15f;       // delta a_th: the least gain worth a change
    float kerbBias = 0.25f;        // keep to the kerb lane: a change toward it needs this much less
    float safeDecel = 4.0f;        // b_safe: the new follower must not need to brake harder
};

// MOBIL's incentive test. The accelerations are the changer's (c), its new follower's (n) and
// its old follower's (o), each before and after (tilde) the change; towardKerb picks the bias.
inline bool mobilWants(const MobilParams& m, float aC, float aCNew, float aN, float aNNew, float aO, float aONew, bool towardKerb) {
    float gain = (aCNew - aC) + m.politeness * ((aNNew - aN) + (aONew - aO));
    float needed = m.threshold + (towardKerb ? -m.kerbBias : m.kerbBias);
    return gain > needed;
}

// MOBIL's safety test: the new follower's acceleration after the change.
inline bool mobilSafe(const MobilParams& m, float aNNew) { return aNNew >= -m.safeDecel; }

}  // namespace traffic
