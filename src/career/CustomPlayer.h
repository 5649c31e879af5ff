// CustomPlayer.h - the free-drive vehicle: slides over the ground with the arrow keys, without
// physics, and honks on the H key. A honk raises the process-wide flag `isHonked` for one second
// of game time; the traffic AI reads it on every physics step and moves out of the way.
//
// Fields a scene sets: speed (scene units per second). The audio source is the object's own,
// fetched before the first frame; its clip is the honk.
#pragma once

#include "platform/Audio.h"
#include "platform/SceneObject.h"

class CustomPlayer : public eng::Behaviour {
public:
    // True for 1 second after each honk. Each honk starts its own reset, so a second honk 0.5 s
    // after the first still sees the flag go false 1 s after the first.
    static bool isHonked;

    eng::Ref<eng::AudioSource> audioSource;
    float speed = 15.0f;

    void start() override;
    void update() override;

    // Raises `isHonked` and resets it 1 second of game time later. Every horn in the game goes
    // through here (the bus's horn too), so traffic gets out of the way of any of them.
    static void RaiseHonk();
};
