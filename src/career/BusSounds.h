// BusSounds.h - the player's bus heard: an engine note whose pitch follows the road speed
// (silent with the engine off), and the doors' hiss when they open or close. Both play on the
// mixer's "SFX" group and hold still while the game is paused.
#pragma once

#include "platform/Audio.h"
#include "platform/SceneObject.h"

class BusSounds : public eng::Behaviour {
public:
    eng::Ref<eng::AudioSource> engine;  // looping engine note
    eng::Ref<eng::AudioSource> doors;   // one-shot door sounds

    void start() override;
    void update() override;

private:
    int lastDoorState_ = 0;
};
