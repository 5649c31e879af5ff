// LobbyController.h - online play in the main menu, from the connection to the game start:
// the region choice, the lobby with players online, ping and the room browser (Part one), and
// the room itself: entering by the browser, a password or a room name, the room view with one
// entry per player, readiness, kicking, the change of master client, leaving, and the master
// client's start (Part two). Reached through Controller::lobbyController.
//
// The service decides what it must: passwords are compared by the server (a join carries the
// typed one; the lobby lists only whether a room is locked), seats are the lowest free index
// (Global::playerIndex and the "index" property are the seat), only the master client may
// kick, write room properties or load the room's scene.
//
// Fields a scene sets: the panels, widgets, templates and parents below (all optional: a
// missing one is skipped), extraJotoDiteChan. The object carries a NetworkView with a fixed
// view id (kViewId), through which "LoadScene" is sent.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Network.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "state/Catalogue.h"

class PlayerView;
class RoomView;
class MultiplayerController;

class LobbyController : public eng::Behaviour, public eng::NetworkCallbacks {
public:
    static constexpr int kViewId = 1;                     // the same on every client
    static constexpr const char* kGameVersion = "1.0.0";  // clients of other versions never meet

    std::shared_ptr<const Data> gameData;  // terminal names and scenes; the game's when not set
    eng::Ref<eng::SceneObject> multiplayerPanel, goDrivePanel, mainMenuPanel, serverSelect, roomBrowser, noRoomsYet,
        noRegionAlert, lobbyPanel, roomCreationPanel;
    eng::Ref<eng::Button> startButton, readyButton;
    eng::Ref<eng::SceneObject> passwordInputPanel, privateRoomPanel, kickedPanel, roomFullPanel, roomInGamePanel;
    eng::Ref<eng::InputField> passwordIF, privatePasswordIF, privateRoomIF;
    eng::Ref<eng::Text> regionText, pingText, currentPlayerText;
    eng::Ref<eng::Text> readyButtonText, startTerminalText, endTerminalText, playersText;
    eng::Template regionButton;  // a RegionView
    eng::Template roomEntry;     // a RoomView
    eng::Template playerView;    // a PlayerView
    eng::Ref<eng::SceneObject> regionHolder, roomsContent, playerHolder;
    int extraJotoDiteChan = 0;   // added to the service's count of players online
    std::map<int, eng::Ref<PlayerView>> playerListEntries;  // by actor number
    std::vector<eng::Ref<RoomView>> UIRoomButtons;          // in the order they were made
    eng::Ref<PlayerView> myPlayer;
    std::string roomPassword, roomName;  // the pending password join
    // Optional: where a prompt shows why its join was refused ("Password Error", ...).
    eng::Ref<eng::Text> passwordErrorText, privateRoomErrorText;

    // --- Part one: connection and lobby -------------------------------------------------------
    void ConnectToServer();
    void Disconnect();
    void ShowRoomFull();
    void ShowRoomInGame();

    // --- Part two: the room ----------------------------------------------------------------------
    void ShowPasswordInput(const std::string& pass, const std::string& room);
    void JoinPasswordedRoom();
    void JoinPrivateRoom();
    void ManageReady();
    void LeaveRoom();
    void OnStart();
    void LoadScene();  // "LoadScene" on every client: the online loading panel
    void InstantiatePlayerList();
    void InstantiatePlayerInfo(const eng::NetPlayer& player);
    void UpdateLobbyUI();

    // --- the service's callbacks -------------------------------------------------------------------
    void onConnectedToMaster() override;
    void onJoinedLobby() override;
    void onRoomListUpdate(const std::vector<eng::RoomInfo>& changes) override;
    void onLobbyStatisticsUpdate() override;
    void onCreateRoomFailed(eng::JoinCode code, const std::string& message) override;
    void onJoinRoomFailed(eng::JoinCode code, const std::string& message) override;
    void onDisconnected(eng::DisconnectCause cause) override;
    void onJoinedRoom() override;
    void onPlayerEnteredRoom(const eng::NetPlayer& player) override;
    void onPlayerLeftRoom(const eng::NetPlayer& player) override;
    void onMasterClientSwitched(const eng::NetPlayer& newMaster) override;
    void onPlayerPropertiesUpdate(const eng::NetPlayer& target, const eng::Properties& changed) override;
    void onLeftRoom() override;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    enum class Prompt { None, Password, PrivateRoom };
    Prompt pendingPrompt_ = Prompt::None;  // which prompt the running join came from
    MultiplayerController* multiplayer() const;
    std::string terminalName(int index) const;
    void showPlayers();
    void setStartInteractable();
    void hideLoading();
};
