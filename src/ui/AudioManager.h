// AudioManager.h - applies the stored volumes ("musicVolume", "sfxVolume", default 0.5 each,
// linear gains) to the game's mixer when a scene with it starts: the exposed parameters
// "MusicVolume" and "SFXVolume" get 20 x log10(volume) decibels (0.0001 and below: -80 dB).
#pragma once

#include "platform/Audio.h"
#include "platform/SceneObject.h"

class AudioManager : public eng::Behaviour {
public:
    eng::AudioMixer* mainAudioMixer = &eng::AudioMixer::main();

    void start() override;
};
