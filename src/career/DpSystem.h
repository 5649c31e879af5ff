// DpSystem.h - the drivable bus's horn and reversing sound, on the bus's one audio source.
//
// Horn and reversing sound share the source: starting one replaces the other, stopping either
// stops whatever plays. On the player's own bus the H key holds the horn and the reversing
// beep plays while the bus drives backwards (it comes back after a horn that interrupted it).
// The horn raises the traffic's honk flag (CustomPlayer::RaiseHonk), so honking behind a slow
// car makes it move over.
//
// Fields a scene sets: horn, revarse (clips). audioSource is the object's own unless set.
//
// Online runs: Horn sends the room-wide call "HornRPC" (play, view id) to every player through
// `sendHornToAll`, which the online run sets when it spawns the networked bus, with `viewId` the
// bus's network view id; each copy plays it in HornRPC. Until that is wired, an online Horn
// plays on this copy only, with one warning.
#pragma once

#include <functional>

#include "platform/Audio.h"
#include "platform/SceneObject.h"
#include "platform/Vehicle.h"

class DpSystem : public eng::Behaviour {
public:
    eng::Ref<eng::AudioSource> audioSource;
    eng::AudioClipPtr horn;
    eng::AudioClipPtr revarse;
    int viewId = 0;                                        // this copy's network view id
    std::function<void(bool play, int viewID)> sendHornToAll;  // "HornRPC" to all, online only

    void Horn(bool play);                  // the horn control
    void HornRPC(bool play, int viewID);   // the room-wide call, on every copy of the bus
    void HornLocal(bool play);             // this copy's horn
    void Revarse(bool play);               // the reversing sound; never sent

    void start() override;
    void update() override;

private:
    eng::Ref<eng::VehicleController> vehicle_;
    bool reversing_ = false;
    bool hornHeld_ = false;
    bool warnedOnline_ = false;
    bool warnedSource_ = false;
    void playOnSource(const eng::AudioClipPtr& clip, bool play);
};
