/*
 * Turns sudden jumps in the bus's velocity into a sound and a camera shake. Each physics step
 * compares the body's velocity with the one kept from the step before, and a large enough jump
 * becomes a strength that sets volume, pitch and the trauma given to the shake. The shake then
 * runs by itself on rendered frames, draining that trauma until the camera is back at rest.
 */
#include "career/BusImpact.h"

#include <algorithm>
#include <cmath>

#include "platform/Physics.h"
#include "platform/Time.h"
#include "platform/Vehicle.h"

using namespace eng;

void BusImpact::start() {
    if (AudioSource* s = sound.get()) {
        s->clip = AudioClips::get("bump");
        s->output = AudioMixer::main().findGroup("SFX");
        s->loop = false;
    }
}

void BusImpact::fixedUpdate() {
    auto* v = getComponent<VehicleController>();
    Rigidbody* rb = v ? v->rigidbody() : nullptr;
    if (!rb) return;
    Vec3 vel = rb->velocity(), pos = transform().position();
    bool counts = havePrevious_ && v->canControl();
    if (counts) {
        // put somewhere since the last step: more than the velocities could have carried it
        float travelled = distance(pos, lastPosition_);
        // At 20 m/s with a 0.02 s step this allows 20 * 0.02 * 3 + 0.5 = 1.7 m. The half metre
        // leaves room for small shifts of a standing bus.
        float couldTravel = std::max(vel.length(), lastVelocity_.length()) * Time::fixedDeltaTime() * 3 + 0.5f;
        counts = travelled <= couldTravel;
    }
    if (counts) {
        Vec3 dv = vel - lastVelocity_;
        dv.y = 0;  // landing on the road after a bounce is no knock
        float change = dv.length();
        // With the default fields a change of 3.6 m/s gives (3.6 - 1.2) / 4.8 = 0.5; one just over
        // the threshold is raised to 0.15 so that it is still noticed.
        if (change > threshold && Time::time() >= quietUntil_)
            knock(std::clamp((change - threshold) / (fullKnock - threshold), 0.15f, 1.0f));
    }
    // Stored even when the step did not count, so the step after a reset compares with the new
    // place and speed, not those before it.
    lastVelocity_ = vel;
    lastPosition_ = pos;
    havePrevious_ = true;
}

void BusImpact::knock(float strength) {
    ++knocks_;
    last_ = strength;
    quietUntil_ = Time::time() + cooldown;
    if (AudioSource* s = sound.get()) {
        s->volume = 0.35f + 0.65f * strength;
        s->pitch = 1.1f - 0.25f * strength;  // harder knocks sound heavier
        s->play();
    }
    if (VehicleCamera* cam = VehicleSystem::activePlayerCamera())
        if (auto* shake = cam->getComponentInChildren<CameraShake>()) shake->addTrauma(0.35f + 0.65f * strength);
}

void CameraShake::addTrauma(float amount) { trauma = std::clamp(trauma + amount, 0.0f, 1.0f); }

void CameraShake::lateUpdate() {
    float dt = Time::deltaTime();
    if (dt <= 0) return;  // paused: hold still where it is
    trauma = std::max(0.0f, trauma - recovery * dt);
    float k = trauma * trauma;
    phase_ += dt * frequency;
    // two unrelated sines per axis read as noise without any random state
    auto wobble = [this](float a, float b) { return std::sin(phase_ * a + b) * 0.6f + std::sin(phase_ * a * 2.3f + b * 1.7f) * 0.4f; };
    // Written as absolute local values, so offsets never add up and zero trauma returns the object
    // to its parent's pose.
    transform().setLocalPosition({k * maxOffset * wobble(1.0f, 0.3f), k * maxOffset * wobble(1.3f, 2.1f), 0});
    transform().setLocalEulerAngles({k * maxTilt * wobble(0.9f, 4.2f), 0, k * maxTilt * wobble(1.1f, 1.2f)});
}
