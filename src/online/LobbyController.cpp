// LobbyController.cpp - connection, lobby, room browser, and the room up to the game start.
//
// Section map
//   1. Entering online play   ConnectToServer, arrival, lobby, statistics, ping
//   2. The room browser       room-list updates, notices
//   3. Entering a room        password and private-room joins, failures, room entered
//   4. In the room            player entries, readiness, master switch, kick, leaving
//   5. The start              OnStart, "LoadScene"
#include "online/LobbyController.h"

#include <charconv>

#include "career/CareerRandom.h"
#include "career/LoadingScreen.h"
#include "career/MenuController.h"
#include "career/SceneController.h"
#include "garage/CatalogueIcons.h"
#include "online/MultiplayerController.h"
#include "online/PlayerView.h"
#include "online/RegionView.h"
#include "online/RoomView.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "state/Global.h"
#include "ui/Controller.h"

using eng::Network;

namespace {
void show(const eng::Ref<eng::SceneObject>& o, bool on) {
    if (o) o->setActive(on);
}

// A decimal property as an integer; `fallback` (with a warning) when it does not read as one.
int readInt(const std::string& text, int fallback, const char* what) {
    int v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, v);
    // The whole text has to be the number: "3" gives 3, while "", "3a", " 3" and a value too large
    // for int all give the fallback.
    if (ec != std::errc() || p != e) {
        eng::Log::warning(std::string("the room's \"") + what + "\" is not a number; " + std::to_string(fallback) + " is used");
        return fallback;
    }
    return v;
}

// "Bus: 1,2" -> brand 1, bus 2 (blanks around the numbers allowed). False when unreadable.
bool readBus(const std::string& text, int& brand, int& bus) {
    // Only the length of the four-character prefix matters, not its letters. For "Bus: 1,2" the
    // rest is " 1,2", the comma sits at position 2, and the halves " 1" and "2" are trimmed and
    // read separately.
    if (text.size() <= 4) return false;
    std::string rest = text.substr(4);
    size_t comma = rest.find(',');
    if (comma == std::string::npos) return false;
    auto number = [](std::string s, int& out) {
        size_t a = s.find_first_not_of(" \t");
        size_t z = s.find_last_not_of(" \t");
        if (a == std::string::npos) return false;
        s = s.substr(a, z - a + 1);
        // Reading into 16 bits makes a number such as 40000 fail instead of passing it on. The
        // range against the catalogue is checked by the caller.
        int16_t v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || p != s.data() + s.size()) return false;
        out = v;
        return true;
    };
    // The bus is not read once the brand has failed, and brand may already be written when the bus
    // fails, so the outputs mean something only when the result is true.
    return number(rest.substr(0, comma), brand) && number(rest.substr(comma + 1), bus);
}

std::string playerCountText(const eng::NetRoom& room) {
    return std::to_string(room.playerCount()) + "/" + std::to_string(room.maxPlayers);
}
}  // namespace

// Looked up on each call instead of being kept, and null while there is no Controller; callers
// have to test the result.
MultiplayerController* LobbyController::multiplayer() const {
    return Controller::self ? Controller::self->multiplayerController.get() : nullptr;
}

void LobbyController::hideLoading() {
    if (LoadingScreen::instance) LoadingScreen::instance->HideLoading();
}

std::string LobbyController::terminalName(int index) const {
    if (!gameData || index < 0 || index >= int(gameData->terminalInfo.size())) return {};
    return gameData->terminalInfo[size_t(index)].terminalName;
}

void LobbyController::awake() {
    if (!gameData) gameData = GameContent::get().terminals;
    eng::NetworkView* view = getComponent<eng::NetworkView>();
    if (!view) view = gameObject()->addComponent<eng::NetworkView>();
    // An id that the scene has already given is kept. Otherwise the fixed one is set, so that
    // "LoadScene" sent from one client reaches the matching object on the others.
    if (view->viewId() == 0) view->setViewId(kViewId);
    view->registerRpc("LoadScene", [this](const eng::NetArgs&, const eng::RpcInfo&) { LoadScene(); });
}

// The service's callbacks reach this object only between onEnable and onDisable, so disabling it
// stops the lobby and room handling below.
void LobbyController::onEnable() { Network::addCallbackTarget(this); }
void LobbyController::onDisable() { Network::removeCallbackTarget(this); }

// ---------------------------------------------------------------------------------------------
// 1. Entering online play
// ---------------------------------------------------------------------------------------------
void LobbyController::ConnectToServer() {
    // The loading panel stays up after this method returns. It is taken down by the callback that
    // ends the attempt: onConnectedToMaster, onJoinedLobby or onDisconnected.
    if (LoadingScreen::instance) LoadingScreen::instance->ShowLoading();
    MultiplayerController* mc = multiplayer();
    if (!mc || mc->regionOptions.empty()) {
        // Having no region to offer raises the alert but does not stop the connection: the code
        // below runs in both cases.
        show(noRegionAlert, true);
    } else {
        show(noRegionAlert, false);
        if (regionHolder && regionButton.build)
            for (const std::string& option : mc->regionOptions) {
                eng::SceneObject* b = eng::instantiate(regionButton, {}, {}, regionHolder.get());
                if (RegionView* rv = b ? b->getComponent<RegionView>() : nullptr) rv->SetUp(option);
            }
    }
    Network::setEnableCloseConnection(true);  // the master client removes kicked players
    Network::setAutomaticallySyncScene(true);
    Network::setGameVersion(kGameVersion);
    std::string nick = eng::Settings::getString("pName", "");
    // The test is for the key, not for an empty text, so a stored empty name is used as it is. A
    // player who never stored one gets "Player" and a random number, which is not saved here and
    // can differ at the next connection.
    if (!eng::Settings::hasKey("pName")) nick = "Player" + std::to_string(CareerRandom::range(1000, 99999));
    Network::setNickName(nick);
    if (!Network::connectUsingSettings()) eng::Log::warning("LobbyController: already connected to the online service");
}

void LobbyController::Disconnect() { Network::disconnect(); }

void LobbyController::onConnectedToMaster() {
    MultiplayerController* mc = multiplayer();
    // canConnectToLobby tells two arrivals apart. When it is set, the client goes straight on to
    // the lobby with the loading panel still showing; when it is not, the multiplayer panel opens
    // and the lobby is not joined yet.
    if (mc && mc->canConnectToLobby) {
        Network::joinLobby();
        return;
    }
    hideLoading();
    show(multiplayerPanel, true);
    show(goDrivePanel, false);
}

void LobbyController::onJoinedLobby() {
    show(serverSelect, false);
    show(roomBrowser, true);
    MultiplayerController* mc = multiplayer();
    // Cleared once the lobby is reached. While it is set, onDisconnected takes a lost connection
    // for part of a region switch and leaves the menu as it is, so a real disconnection later
    // needs it to be false.
    if (mc) mc->canConnectToLobby = false;
    hideLoading();
    if (regionText && mc) regionText->setText(mc->DetectedRegion());
    if (currentPlayerText) currentPlayerText->setText(std::to_string(Network::countOfPlayers() + extraJotoDiteChan));
    if (mc) {
        // Entering the lobby resets readiness and publishes the chosen bus in one go. The other
        // clients read that bus text through readBus when they build this player's entry.
        mc->AddPlayerProperty(props::kIsReady, props::kFalse);
        mc->AddPlayerProperty(props::kBus, Global::selectedBus);
        mc->SetPlayerProperties(nullptr);
    }
}

void LobbyController::onLobbyStatisticsUpdate() {
    int online = Network::countOfPlayers() + extraJotoDiteChan;
    eng::Log::info("Lobby Statistics updated: " + std::to_string(online));
    if (currentPlayerText) currentPlayerText->setText(std::to_string(online));
}

void LobbyController::update() {
    if (pingText) pingText->setText(std::to_string(Network::getPing()));
}

void LobbyController::onDisconnected(eng::DisconnectCause cause) {
    eng::Log::info("Disconnected");
    eng::Log::error(eng::toString(cause));
    MultiplayerController* mc = multiplayer();
    // This return has to come before the panels change: otherwise switching regions would throw
    // the player back to the main menu and hide the loading panel halfway.
    if (mc && mc->canConnectToLobby) return;  // the region switch reconnects
    hideLoading();
    show(mainMenuPanel, true);
    show(multiplayerPanel, false);
    Global::isMultiplayer = false;
}

// ---------------------------------------------------------------------------------------------
// 2. The room browser
// ---------------------------------------------------------------------------------------------
void LobbyController::onRoomListUpdate(const std::vector<eng::RoomInfo>& changes) {
    eng::Log::info("Rooms found: " + std::to_string(changes.size()));
    MultiplayerController* mc = multiplayer();
    if (mc) {
        // The cache is brought up to date before the buttons. JoinPrivateRoom looks names up in
        // it, so it has to follow each list change even when no browser entry can be made.
        mc->UpdateCachedRoomList(changes);
        eng::Log::info("Cached rooms: " + std::to_string(mc->cachedRoomList.size()));
    }
    auto entryOf = [&](const std::string& name) {
        return std::find_if(UIRoomButtons.begin(), UIRoomButtons.end(),
                            [&](const eng::Ref<RoomView>& v) { return v && v->roomNameString == name; });
    };
    // Entries whose view no longer exists go first. They could not be matched by name, and they
    // would keep UIRoomButtons from being empty, which hides the "no rooms" notice.
    std::erase_if(UIRoomButtons, [](const eng::Ref<RoomView>& v) { return !v; });
    for (const eng::RoomInfo& r : changes) {
        auto it = entryOf(r.name);
        // The list holds changes, not the full set of rooms, so entries that are not mentioned
        // stay. With A and B shown, an update of "A removed, C new" leaves B and C. Removing a
        // room that has no entry does nothing.
        if (r.removedFromList) {
            if (it != UIRoomButtons.end()) {
                eng::destroy((*it)->gameObject());
                UIRoomButtons.erase(it);
            }
            continue;
        }
        // A room already shown keeps its entry and its place; only its texts and lock are
        // refreshed. A new entry is made just for names not seen before.
        RoomView* view = it != UIRoomButtons.end() ? it->get() : nullptr;
        if (!view) {
            if (!roomEntry.build || !roomsContent) continue;
            eng::SceneObject* o = eng::instantiate(roomEntry, {}, {}, roomsContent.get());
            view = o ? o->getComponent<RoomView>() : nullptr;
            if (!view) continue;
            UIRoomButtons.push_back(eng::Ref<RoomView>(view));
        }
        auto pw = r.customProperties.find(props::kPassword);
        view->password = pw == r.customProperties.end() ? std::string() : pw->second;
        std::string status = mc ? mc->GetRoomProperty(props::kStatus, r) : std::string();
        // locked as the service lists it: the password itself never leaves the server
        view->SetUp(r.name, std::to_string(r.playerCount) + "/" + std::to_string(r.maxPlayers), status,
                    r.isLocked || !view->password.empty());
    }
    // Decided after all changes are applied, because one update can both remove the last old room
    // and add a new one.
    show(noRoomsYet, UIRoomButtons.empty());
}

void LobbyController::ShowRoomFull() { show(roomFullPanel, true); }
void LobbyController::ShowRoomInGame() { show(roomInGamePanel, true); }

// ---------------------------------------------------------------------------------------------
// 3. Entering a room
// ---------------------------------------------------------------------------------------------
void LobbyController::ShowPasswordInput(const std::string& pass, const std::string& room) {
    show(passwordInputPanel, true);
    if (passwordErrorText) passwordErrorText->setText("");
    // The password kept here is not what the join sends: JoinPasswordedRoom takes the text typed
    // into the field and needs only roomName from this call.
    roomPassword = pass;
    roomName = room;
}

void LobbyController::JoinPasswordedRoom() {
    // the server compares the typed password; a wrong one comes back as a failed join
    if (passwordErrorText) passwordErrorText->setText("");
    if (LoadingScreen::instance) LoadingScreen::instance->ShowLoading();
    // Set before the join is requested, so that onJoinRoomFailed knows which prompt has to show
    // the error.
    pendingPrompt_ = Prompt::Password;
    Network::joinRoom(roomName, passwordIF ? passwordIF->text() : std::string());
}

void LobbyController::JoinPrivateRoom() {
    std::string name = privateRoomIF ? privateRoomIF->text() : std::string();
    MultiplayerController* mc = multiplayer();
    if (privateRoomErrorText) privateRoomErrorText->setText("");
    // An unknown name is answered here without asking the service, and the panel stays open with
    // its message. The cache is only as fresh as the last room-list update.
    if (!mc || !mc->cachedRoomList.count(name)) {
        eng::Log::error("No room found!");
        if (privateRoomErrorText) privateRoomErrorText->setText("No room found!");
        return;
    }
    // The panel closes while the join runs. onJoinRoomFailed opens it again for a wrong password,
    // but not for a full or started room, which gets its own notice.
    show(privateRoomPanel, false);
    if (LoadingScreen::instance) LoadingScreen::instance->ShowLoading();
    pendingPrompt_ = Prompt::PrivateRoom;
    Network::joinRoom(name, privatePasswordIF ? privatePasswordIF->text() : std::string());
}

void LobbyController::onCreateRoomFailed(eng::JoinCode, const std::string&) { hideLoading(); }

void LobbyController::onJoinRoomFailed(eng::JoinCode code, const std::string&) {
    hideLoading();
    // Copied and cleared first, so that a later join from the room browser is not taken for this
    // prompt's. A password join needs no panel reopened, since JoinPasswordedRoom leaves its panel
    // showing until onJoinedRoom.
    Prompt from = pendingPrompt_;
    pendingPrompt_ = Prompt::None;
    if (code == eng::JoinCode::WrongPassword) {
        const char* text = from == Prompt::PrivateRoom ? "Wrong Password" : "Password Error";
        eng::Log::error(text);
        if (from == Prompt::PrivateRoom) {
            show(privateRoomPanel, true);  // typed again where it was typed
            if (privateRoomErrorText) privateRoomErrorText->setText(text);
        } else if (passwordErrorText) {
            passwordErrorText->setText(text);
        }
        return;
    }
    // a room that filled up or started since it was listed: the notice the browser shows for it
    if (code == eng::JoinCode::GameFull) ShowRoomFull();
    else if (code == eng::JoinCode::GameClosed) ShowRoomInGame();
}

void LobbyController::onJoinedRoom() {
    pendingPrompt_ = Prompt::None;
    show(passwordInputPanel, false);
    show(lobbyPanel, true);
    show(roomBrowser, false);
    show(roomCreationPanel, false);
    hideLoading();
    // The entries are built before the seat is published below. For the master client this step
    // also publishes it as ready, in InstantiatePlayerInfo.
    InstantiatePlayerList();
    bool master = Network::isMasterClient();
    // The master client gets START and the others READY, never both. onMasterClientSwitched makes
    // the same exchange when the role moves.
    if (readyButton) readyButton->gameObject()->setActive(!master);
    if (startButton) startButton->gameObject()->setActive(master);
    UpdateLobbyUI();
    roomName.clear();
    roomPassword.clear();
    if (passwordIF) passwordIF->setText("");

    const eng::NetPlayer* me = Network::localPlayer();
    const eng::NetRoom* room = Network::currentRoom();
    int seat = me ? me->seat : 0;  // the lowest seat free in the room: two players never share a spawn
    MultiplayerController* mc = multiplayer();
    if (mc) {
        mc->AddPlayerProperty(props::kIndex, std::to_string(seat));
        mc->SetPlayerProperties(nullptr);
    }
    if (room && mc) {
        // The room's properties decide the run for each client that joins, whatever it had chosen
        // before. A value that does not read as a number counts as 0. OnStart later uses
        // startScene as its index into the terminal list.
        int terminal = readInt(mc->GetRoomProperty(props::kTerminal, *room), 0, props::kTerminal);
        int dayNight = readInt(mc->GetRoomProperty(props::kDayNight, *room), 0, props::kDayNight);
        Global::isMultiplayer = true;
        Global::startScene = terminal;
        Global::selectedTerminal = terminal;
        Global::dayNightMode = dayNight;
        Global::playerIndex = seat;
    }
    bool ready = me && me->customProperties.count(props::kIsReady) && me->customProperties.at(props::kIsReady) == props::kTrue;
    // The label names what a press will do, not the present state: a ready player sees "Not
    // Ready".
    if (readyButtonText) readyButtonText->setText(ready ? "Not Ready" : "Ready");
    eng::Log::info("Joined Room");
}

// ---------------------------------------------------------------------------------------------
// 4. In the room
// ---------------------------------------------------------------------------------------------
void LobbyController::UpdateLobbyUI() {
    const eng::NetRoom* room = Network::currentRoom();
    MultiplayerController* mc = multiplayer();
    if (!room) return;
    int t = mc ? readInt(mc->GetRoomProperty(props::kTerminal, *room), 0, props::kTerminal) : 0;
    Global::selectedTerminal = t;
    if (startTerminalText) startTerminalText->setText(terminalName(t));
    // The route ends at the other terminal of the first pair: start 0 ends at 1, and any other
    // start ends at 0. A name outside the list shows as empty text.
    if (endTerminalText) endTerminalText->setText(terminalName(t == 0 ? 1 : 0));
    showPlayers();
}

void LobbyController::showPlayers() {
    if (const eng::NetRoom* room = Network::currentRoom(); room && playersText) playersText->setText(playerCountText(*room));
}

void LobbyController::setStartInteractable() {
    MultiplayerController* mc = multiplayer();
    // Without a MultiplayerController, START is disabled rather than left in its last state.
    if (startButton) startButton->setInteractable(mc && mc->CheckPlayersReady());
}

void LobbyController::InstantiatePlayerList() {
    if (playerHolder)
        for (int i = 0; i < playerHolder->transform().childCount(); ++i) eng::destroy(playerHolder->transform().child(i)->gameObject());
    playerListEntries.clear();
    myPlayer.reset();
    const eng::NetRoom* room = Network::currentRoom();
    if (!room) return;
    // The loop runs over a copy, because InstantiatePlayerInfo can publish properties, which may
    // change the room's own player list during the iteration.
    std::vector<eng::NetPlayer> players = room->players;  // entries may publish while being built
    for (const eng::NetPlayer& p : players) InstantiatePlayerInfo(p);
}

void LobbyController::InstantiatePlayerInfo(const eng::NetPlayer& player) {
    MultiplayerController* mc = multiplayer();
    // The master client has no READY button, so it is published as ready whenever an entry is
    // built, whichever player the entry is for. Without this CheckPlayersReady could wait for a
    // player who has no way to answer.
    if (Network::isMasterClient() && mc) {
        mc->AddPlayerProperty(props::kIsReady, props::kTrue);
        mc->SetPlayerProperties(nullptr);
    }
    std::string busName = "-";
    eng::Sprite icon;
    int brand = 0, bus = 0;
    auto bp = player.customProperties.find(props::kBus);
    std::shared_ptr<const BusData> catalogue =
        MenuController::Instance && MenuController::Instance->busData ? MenuController::Instance->busData : GameContent::get().busData;
    // Another client wrote this text, so both numbers are checked against this client's catalogue
    // before they index it. "Bus: 1,2" picks brands[1].buses[2]; anything unreadable or out of
    // range leaves the name "-" and an empty icon, and the entry is still made.
    if (bp != player.customProperties.end() && readBus(bp->second, brand, bus) && catalogue && brand >= 0 &&
        brand < int(catalogue->brands.size()) && bus >= 0 && bus < int(catalogue->brands[size_t(brand)].buses.size())) {
        const Bus& b = catalogue->brands[size_t(brand)].buses[size_t(bus)];
        busName = b.busName;
        icon = CatalogueIcons::sprite(b.busIcon);
    } else {
        eng::Log::warning("the bus of " + player.nickName + " is not one of the catalogue's");
    }
    // The argument may be a copy made before the publication above, so the player is fetched again
    // from the room to show current readiness. The argument is used if the room no longer has that
    // actor.
    const eng::NetRoom* room = Network::currentRoom();
    const eng::NetPlayer* live = room ? room->player(player.actorNumber) : nullptr;
    const eng::NetPlayer& p = live ? *live : player;
    auto rp = p.customProperties.find(props::kIsReady);
    bool isReady = rp != p.customProperties.end() && rp->second == props::kTrue;
    if (!playerView.build || !playerHolder) return;
    eng::SceneObject* o = eng::instantiate(playerView, {}, {}, playerHolder.get());
    PlayerView* view = o ? o->getComponent<PlayerView>() : nullptr;
    if (!view) return;
    view->servicePlayer = p;
    view->SetUp(p.nickName, busName, isReady, icon);
    playerListEntries[p.actorNumber] = eng::Ref<PlayerView>(view);
    if (p.isLocal) myPlayer = view;
}

void LobbyController::ManageReady() {
    const eng::Properties& mine = Network::localPlayerProperties();
    auto it = mine.find(props::kIsReady);
    // Read before ManageReadyStatus, which may change the very properties that mine refers to. The
    // label is then set for the state after the press: a player who was ready now gets "Ready".
    bool wasReady = it != mine.end() && it->second == props::kTrue;
    if (myPlayer) myPlayer->ManageReadyStatus();
    if (readyButtonText) readyButtonText->setText(wasReady ? "Ready" : "Not Ready");
}

void LobbyController::onPlayerPropertiesUpdate(const eng::NetPlayer& target, const eng::Properties& changed) {
    auto entry = playerListEntries.find(target.actorNumber);
    auto ready = changed.find(props::kIsReady);
    // Only a change that contains the readiness property touches the entry; a new seat or bus does
    // not redraw it. START is judged again after any change.
    if (entry != playerListEntries.end() && entry->second && ready != changed.end())
        entry->second->SetPlayerReady(ready->second == props::kTrue);
    setStartInteractable();
}

void LobbyController::onPlayerEnteredRoom(const eng::NetPlayer&) {
    // The whole list is rebuilt, not just extended by one entry, whereas a departure below removes
    // a single entry. Pointers to old PlayerView objects are not valid after this.
    InstantiatePlayerList();
    showPlayers();
    // a newcomer is not ready yet: START waits for it (it was still enabled for the players
    // before, and a press before the newcomer's first publication started without it)
    setStartInteractable();
}

void LobbyController::onPlayerLeftRoom(const eng::NetPlayer& player) {
    auto entry = playerListEntries.find(player.actorNumber);
    if (entry != playerListEntries.end()) {
        if (entry->second) eng::destroy(entry->second->gameObject());
        playerListEntries.erase(entry);
    }
    showPlayers();
    // The player who left may have been the last one not ready, so START can become available here
    // without any property change.
    setStartInteractable();
}

void LobbyController::onMasterClientSwitched(const eng::NetPlayer& newMaster) {
    // The other clients change nothing. The new master takes over START, has the entries refresh
    // their kick controls, and counts as ready from now on, since its READY button is gone.
    if (!newMaster.isLocal) return;
    if (startButton) startButton->gameObject()->setActive(true);
    if (readyButton) readyButton->gameObject()->setActive(false);
    for (auto& [actor, entry] : playerListEntries)
        if (entry) entry->UpdateKickUI();
    if (MultiplayerController* mc = multiplayer()) {
        mc->AddPlayerProperty(props::kIsReady, props::kTrue);
        mc->SetPlayerProperties(nullptr);
    }
    setStartInteractable();
}

void LobbyController::LeaveRoom() { Network::leaveRoom(); }

void LobbyController::onLeftRoom() {
    const eng::Properties& mine = Network::localPlayerProperties();
    // The player's own properties are still readable after leaving the room. The value is copied
    // because the writes below change the same properties.
    auto k = mine.find(props::kKicked);
    std::string kicked = k == mine.end() ? std::string() : k->second;
    eng::Log::info("Left Room");
    eng::Log::info("IsKicked: " + kicked);
    MultiplayerController* mc = multiplayer();
    // The service tells a kicked player itself, also when the master's "Kicked" write did not
    // arrive first: either way the notice shows once.
    if (kicked == props::kTrue || Network::kicked()) {
        show(kickedPanel, true);
        if (mc) {
            // Taken back once the notice is shown; a "Kicked" value left at true would bring the
            // notice up again on the next ordinary leave.
            mc->AddPlayerProperty(props::kKicked, props::kFalse);
            mc->SetPlayerProperties(nullptr);
        }
    }
    for (auto& [actor, entry] : playerListEntries)
        if (entry) eng::destroy(entry->gameObject());
    playerListEntries.clear();
    myPlayer.reset();
    if (mc) {
        // Readiness belongs to the room just left, so it is withdrawn and the player enters the
        // next room as not ready.
        mc->AddPlayerProperty(props::kIsReady, props::kFalse);
        mc->SetPlayerProperties(nullptr);
    }
    show(lobbyPanel, false);
    show(roomBrowser, true);
}

// ---------------------------------------------------------------------------------------------
// 5. The start
// ---------------------------------------------------------------------------------------------
void LobbyController::OnStart() {
    if (!Network::isMasterClient()) return;
    MultiplayerController* mc = multiplayer();
    // Checked again at the press, since the button's state dates from the last callback. If
    // somebody is not ready, the button is corrected and nothing is sent.
    if (!mc || !mc->CheckPlayersReady()) {
        eng::Log::warning("START: not every player of the room is ready");
        setStartInteractable();
        return;
    }
    // Has to pass before anything is sent: startScene indexes terminalInfo below, and a failure
    // after the call would leave the other clients on the loading panel with no scene coming.
    if (!gameData || Global::startScene < 0 || Global::startScene >= int(gameData->terminalInfo.size())) {
        eng::Log::error("the room's start terminal " + std::to_string(Global::startScene) + " is not in the terminal list");
        return;
    }
    if (eng::NetworkView* view = getComponent<eng::NetworkView>()) view->rpc("LoadScene", eng::RpcTarget::All);
    // The call comes back after this client has left the menu for the run: show the panel now.
    LoadScene();
    Network::loadScene(gameData->terminalInfo[size_t(Global::startScene)].sceneIndex);
}

void LobbyController::LoadScene() {
    // Runs both as the handler of the "LoadScene" call and directly from OnStart. It only shows
    // the panel; the change of scene comes from Network::loadScene on the master client.
    SceneController* scenes = Controller::self ? Controller::self->sceneController.get() : nullptr;
    if (scenes) scenes->ShowMultiplayerLoadingScreen();
}
