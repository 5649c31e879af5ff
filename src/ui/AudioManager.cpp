/*
 * Reads both stored volumes once, at start, and sets them on the mixer as decibels; without a
 * mixer it does nothing.
 */
#include "ui/AudioManager.h"

#include "platform/Settings.h"

using namespace eng;

void AudioManager::start() {
    if (!mainAudioMixer) return;
    mainAudioMixer->setFloat("MusicVolume", AudioMixer::linearToDecibels(Settings::getFloat("musicVolume", 0.5f)));
    mainAudioMixer->setFloat("SFXVolume", AudioMixer::linearToDecibels(Settings::getFloat("sfxVolume", 0.5f)));
}
