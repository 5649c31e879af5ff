// CustomPlayer.cpp - arrow keys move, H honks.
#include "career/CustomPlayer.h"

#include "platform/Input.h"
#include "platform/Routine.h"
#include "platform/Time.h"

bool CustomPlayer::isHonked = false;

namespace {
eng::Routine lowerHonkLater() {
    co_await eng::WaitForSeconds{1.0f};
    CustomPlayer::isHonked = false;
}
}  // namespace

// The reset runs on the static runner, not on the honking object: a flag left raised because
// its object went away (a scene change within the second) would keep every car changing lanes.
void CustomPlayer::RaiseHonk() {
    isHonked = true;
    eng::Routines::start(lowerHonkLater());
}

void CustomPlayer::start() {
    if (!audioSource) audioSource = getComponent<eng::AudioSource>();
}

void CustomPlayer::update() {
    float h = eng::Input::getAxis("Horizontal");
    float v = eng::Input::getAxis("Vertical");
    float step = eng::Time::deltaTime() * speed;
    transform().translate({h * step, 0, v * step});
    if (eng::Input::getKeyDown(eng::Key::H)) {
        if (eng::AudioSource* s = audioSource.get()) s->play();
        RaiseHonk();
    }
}
