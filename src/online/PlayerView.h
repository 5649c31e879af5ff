// PlayerView.h - one entry of a room's player list: nickname, bus name and icon, "Ready" or
// "Not Ready" with its mark, and the kick button (shown on the master client only, never on
// its own entry).
//
// Fields the entry template sets: playerNameText, busNameText, statusText, readySprite,
// kickButton, notReadySprite, busIcon. The lobby sets servicePlayer.
#pragma once

#include "platform/NetworkTypes.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"

class PlayerView : public eng::Behaviour {
public:
    eng::Ref<eng::Text> playerNameText, busNameText, statusText;
    eng::Ref<eng::SceneObject> readySprite, kickButton, notReadySprite;
    eng::Ref<eng::Image> busIcon;
    eng::NetPlayer servicePlayer;  // the player shown, as the entry was built
    bool playerReady = false;      // this entry's own flag, toggled by the local player

    void SetUp(const std::string& playerName, const std::string& busName, bool isReady, const eng::Sprite& sprite);
    void UpdateKickUI();
    void ManageReadyStatus();        // the local player's entry: toggles and publishes "IsReady"
    void SetPlayerReady(bool isReady);  // shows a readiness the service reported
    void Kick();                     // the kick button (master client only)

private:
    void showReady(bool ready);
};
