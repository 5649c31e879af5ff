// AudioVolumeSetter.h - the music and sound-effect sliders of the volume panel.
//
// Before the first frame each slider gets the minimum 0.0001 and the stored volume ("musicVolume",
// "sfxVolume"; 0.5 when none is stored). Moving a slider is heard at once (the mixer's
// "MusicVolume" / "SFXVolume" follow it); the values are stored when the panel closes.
#pragma once

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class AudioVolumeSetter : public eng::Behaviour {
public:
    eng::Ref<eng::Slider> musicSlider;  // set by the scene
    eng::Ref<eng::Slider> sfxSlider;

    void start() override;
    void onDisable() override;

private:
    int musicListener_ = 0, sfxListener_ = 0;
};
