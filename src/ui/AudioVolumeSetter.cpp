/*
 * Fills each slider from the settings before its listener is attached, so opening the panel moves
 * no volume. From then on a moved slider goes straight to the mixer, while the settings are
 * written only in onDisable().
 */
#include "ui/AudioVolumeSetter.h"

#include "platform/Audio.h"
#include "platform/Settings.h"

using namespace eng;

namespace {
void hear(const char* parameter, float volume) { AudioMixer::main().setFloat(parameter, AudioMixer::linearToDecibels(volume)); }

int follow(Slider* s, const char* parameter) {
    return s->onValueChanged.addPersistentListener([parameter](float v) { hear(parameter, v); });
}
}  // namespace

void AudioVolumeSetter::start() {
    if (Slider* m = musicSlider.get()) {
        // The lowest position is 20 x log10(0.0001) = -80 dB.
        m->setMinValue(0.0001f);
        m->setValueWithoutNotify(Settings::hasKey("musicVolume") ? Settings::getFloat("musicVolume") : 0.5f);
        // The listener id doubles as the attached flag, so another start() would not add a second
        // listener.
        if (!musicListener_) musicListener_ = follow(m, "MusicVolume");
    }
    if (Slider* s = sfxSlider.get()) {
        s->setMinValue(0.0001f);
        s->setValueWithoutNotify(Settings::hasKey("sfxVolume") ? Settings::getFloat("sfxVolume") : 0.5f);
        if (!sfxListener_) sfxListener_ = follow(s, "SFXVolume");
    }
}

void AudioVolumeSetter::onDisable() {
    if (!musicListener_ && !sfxListener_) return;  // never shown: nothing was set
    if (musicSlider) Settings::setFloat("musicVolume", musicSlider->value());
    if (sfxSlider) Settings::setFloat("sfxVolume", sfxSlider->value());
}
