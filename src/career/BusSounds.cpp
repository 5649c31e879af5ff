/*
 * Drives two audio sources from the state of the other components on the bus. The engine loop is
 * started once and afterwards only paused, muted or re-pitched, while the door source fires when
 * the animator's state changes.
 */
#include "career/BusSounds.h"

#include "career/BusSystem.h"
#include "platform/Animation.h"
#include "platform/Time.h"
#include "platform/Vehicle.h"

using namespace eng;

void BusSounds::start() {
    auto sfx = AudioMixer::main().findGroup("SFX");
    if (AudioSource* e = engine.get()) {
        e->clip = AudioClips::get("engine");
        e->loop = true;
        e->volume = 0.35f;
        e->output = sfx;
        e->play();
    }
    if (AudioSource* d = doors.get()) {
        d->volume = 0.8f;
        d->output = sfx;
    }
}

void BusSounds::update() {
    bool paused = Time::timeScale() == 0.0f;
    auto* vehicle = getComponent<VehicleController>();
    if (AudioSource* e = engine.get()) {
        if (paused && e->isPlaying()) e->pause();
        else if (!paused && e->isPaused()) e->unPause();
        // Muted instead of stopped, so the loop needs no restart when the engine runs again.
        e->mute = !vehicle || !vehicle->engineRunning();
        if (vehicle) e->pitch = AudioClips::enginePitch(vehicle->speed());
    }
    // a door starting to open or close hisses once
    auto* anim = getComponent<Animator>();
    AudioSource* d = doors.get();
    if (!anim || !d) return;
    int state = anim->currentStateHash();
    if (state == lastDoorState_) return;
    // Remembered for every state, not just the door ones, so a door state entered again after
    // another state is heard again.
    lastDoorState_ = state;
    if (state == BusSystem::kDoorOpen || state == BusSystem::kSideOpen) d->clip = AudioClips::get("doorOpen");
    else if (state == BusSystem::kDoorClose || state == BusSystem::kSideClose) d->clip = AudioClips::get("doorClose");
    else return;
    d->play();
}
