// BusImpact.h - the bus hitting something solid is felt: a bump sound and a shake of the
// camera, both as strong as the knock.
//
// A knock is a change of the bus's ground-plane velocity within one physics step far beyond
// what its brakes can do (they manage ~7 m/s^2, 0.14 m/s a step): only a contact stops or
// shoves an 11-tonne bus that hard. Steps where the bus was put somewhere (a reset, a respawn)
// or in which nobody drives it (a terminal brings it to a halt) do not count.
//
// Put it on the player's bus with `sound` set (an AudioSource on the bus); the camera that
// shakes is the active player camera's CameraShake, if it has one.
#pragma once

#include "platform/Audio.h"
#include "platform/SceneObject.h"

class BusImpact : public eng::Behaviour {
public:
    eng::Ref<eng::AudioSource> sound;
    float threshold = 1.2f;    // m/s of sudden velocity change in a step that counts as a knock
    float fullKnock = 6.0f;    // m/s of change that gives the loudest sound and hardest shake
    float cooldown = 0.35f;    // game seconds between two knocks (one crash, one bump)

    int knocks() const { return knocks_; }        // knocks felt since the bus was made
    float lastStrength() const { return last_; }  // 0..1

    void start() override;
    void fixedUpdate() override;

private:
    void knock(float strength);
    eng::Vec3 lastVelocity_, lastPosition_;
    bool havePrevious_ = false;
    double quietUntil_ = 0;
    int knocks_ = 0;
    float last_ = 0;
};

// Shakes its object (the camera, a child of the object the chase camera places) by a small
// offset and tilt that die away: `trauma` 0..1, falling by `recovery` per second; the offset
// grows with the square of the trauma, so small knocks stay small. Game time: a paused run is
// still.
class CameraShake : public eng::Behaviour {
public:
    float trauma = 0;
    float recovery = 1.6f;        // trauma lost per second
    float maxOffset = 0.35f;      // metres at full trauma
    float maxTilt = 2.5f;         // degrees at full trauma
    float frequency = 18;         // shakes per second

    void addTrauma(float amount);  // adds and clamps to 1
    void lateUpdate() override;

private:
    float phase_ = 0;
};
