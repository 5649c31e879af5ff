// DpSystem.cpp - horn and reversing sound.
#include "career/DpSystem.h"

#include "career/CustomPlayer.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "state/Global.h"

void DpSystem::start() {
    if (!audioSource) audioSource = getComponent<eng::AudioSource>();
    vehicle_ = getComponent<eng::VehicleController>();
    if (!horn) horn = eng::AudioClips::get("horn");
    if (!revarse) revarse = eng::AudioClips::get("reverse");
}

void DpSystem::Horn(bool play) {
    hornHeld_ = play;
    // Only the press raises the flag; it drops by its own timer, so the release has nothing to
    // undo.
    if (play) CustomPlayer::RaiseHonk();
    if (!Global::isMultiplayer) {
        HornLocal(play);
        return;
    }
    // Returns without playing here: the call goes to everyone, and this copy sounds when HornRPC
    // arrives.
    if (sendHornToAll) {
        sendHornToAll(play, viewId);
        return;
    }
    if (!warnedOnline_) {
        eng::Log::warning("DpSystem: no network view to send the horn on; it plays on this bus only");
        warnedOnline_ = true;
    }
    HornLocal(play);
}

void DpSystem::HornRPC(bool play, int viewID) {
    // Each bus copy compares ids, so only the copies of the honking bus sound.
    if (viewID != viewId) return;
    HornLocal(play);
}

void DpSystem::HornLocal(bool play) { playOnSource(horn, play); }

void DpSystem::Revarse(bool play) { playOnSource(revarse, play); }

void DpSystem::playOnSource(const eng::AudioClipPtr& clip, bool play) {
    eng::AudioSource* s = audioSource.get();
    if (!s) {
        if (!warnedSource_) eng::Log::warning("DpSystem: the bus has no audio source; horn and reversing sound are silent");
        warnedSource_ = true;
        return;
    }
    if (!play) {
        s->stop();
        return;
    }
    s->volume = 0.5f;
    s->clip = clip;
    s->loop = true;  // both sounds last as long as their control is held
    s->play();
}

void DpSystem::update() {
    // Only the bus the player drives listens to the keyboard and its own gear.
    eng::VehicleController* v = vehicle_.get();
    if (!v || !v->isPlayerVehicle()) return;
    if (eng::Input::getKeyDown(eng::Key::H)) Horn(true);
    // hornHeld_ ignores a key release whose press was not taken here, which would otherwise stop
    // the shared source and cut off the reversing sound.
    if (eng::Input::getKeyUp(eng::Key::H) && hornHeld_) Horn(false);

    const eng::VehicleInput in = v->input();
    // Reverse gear alone is silent: with throttle 0, a forward speed of -0.5 gives no sound, while
    // -2 does.
    bool reversing = v->canControl() && in.reverse && (in.throttle > 0.05f || v->forwardSpeed() < -1.0f);
    eng::AudioSource* s = audioSource.get();
    // Starts the sound when reversing begins, and again once a released horn has left the source
    // stopped. The branch below checks the clip, so that ending the reverse does not silence a
    // horn playing on the same source.
    if (reversing && (!reversing_ || (s && !s->isPlaying() && !hornHeld_))) Revarse(true);
    else if (!reversing && reversing_ && s && s->clip == revarse) Revarse(false);
    reversing_ = reversing;
}
