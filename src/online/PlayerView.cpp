// PlayerView.cpp - a player entry of the room view.
#include "online/PlayerView.h"

#include "online/MultiplayerController.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "ui/Controller.h"

namespace {
// Shows one player of a room and passes two actions back: the local player's readiness, through
// the MultiplayerController, and a kick, straight through eng::Network. The display is refreshed
// only when one of these methods is called. Each widget is checked before use, so a template may
// leave some out.
MultiplayerController* multiplayer() { return Controller::self ? Controller::self->multiplayerController.get() : nullptr; }
}  // namespace

void PlayerView::showReady(bool ready) {
    if (statusText) statusText->setText(ready ? "Ready" : "Not Ready");
    if (readySprite) readySprite->setActive(ready);
    if (notReadySprite) notReadySprite->setActive(!ready);
}

void PlayerView::SetUp(const std::string& playerName, const std::string& busName, bool isReady, const eng::Sprite& sprite) {
    if (playerNameText) playerNameText->setText(playerName);
    if (busNameText) busNameText->setText(busName);
    playerReady = isReady;
    showReady(isReady);
    if (busIcon) busIcon->sprite = sprite;
    // Compares servicePlayer's actor number with the master's, so servicePlayer has to be set
    // before SetUp runs.
    UpdateKickUI();
}

void PlayerView::UpdateKickUI() {
    if (!kickButton) return;
    const eng::NetRoom* room = eng::Network::currentRoom();
    bool show = eng::Network::isMasterClient();
    // With actor 1 as master, its client shows the button for actor 2 but not for actor 1.
    if (room && servicePlayer.actorNumber == room->masterClientActor) show = false;
    kickButton->setActive(show);
}

void PlayerView::ManageReadyStatus() {
    MultiplayerController* mc = multiplayer();
    // Leaves before the toggle, so playerReady does not change when there is nothing to publish it
    // through.
    if (!mc) return;
    playerReady = !playerReady;
    mc->AddPlayerProperty(props::kIsReady, playerReady ? props::kTrue : props::kFalse);
    if (statusText) statusText->setText(playerReady ? "Ready" : "Not Ready");
    mc->SetPlayerProperties(eng::Network::localPlayer());
    showReady(playerReady);
}

// Leaves playerReady alone, so the next ManageReadyStatus toggles from the entry's own flag, not
// from what is shown here.
void PlayerView::SetPlayerReady(bool isReady) { showReady(isReady); }

void PlayerView::Kick() {
    // the player's whole table as this client holds it, with "Kicked" set; the server keeps
    // only "Kicked" of it and then takes the player out of the room
    const eng::NetRoom* room = eng::Network::currentRoom();
    const eng::NetPlayer* p = room ? room->player(servicePlayer.actorNumber) : nullptr;
    // A player no longer found in the room falls back to the table stored when the entry was
    // built.
    eng::Properties table = p ? p->customProperties : servicePlayer.customProperties;
    table[props::kKicked] = props::kTrue;
    eng::Network::setPlayerCustomProperties(servicePlayer.actorNumber, table);
    eng::Network::closeConnection(servicePlayer.actorNumber);
    eng::Log::info("Kicked " + servicePlayer.nickName);
}
