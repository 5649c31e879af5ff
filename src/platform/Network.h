// Network.h - the realtime multiplayer service client: regions, lobby, rooms with custom
// properties, players, the master client, room-wide calls, networked objects with
// instantiation data, closing another player's connection, synchronised scene loading.
//
// Section map
//   1. Settings            the stored settings it reads; the embedded server
//   2. Callbacks           NetworkCallbacks: what the service reports, on the frame loop
//   3. Network             connection, lobby, rooms, properties, objects, scene sync
//   4. NetworkView         the component that makes an object networked: view id, owner,
//                          instantiation data, calls by method name, pose synchronisation
//   5. Handlers            behaviours that want to hear of their object's instantiation
//
// Timing. Every callback and every call handler runs on the frame loop, in the network step
// (after the behaviours' frame calls, before routines resume), never from inside the call
// that caused it: connect(), createRoom(), rpc() ... return before anything they lead to is
// reported. Failures come back as values and callbacks, never as exceptions.
// The service keeps its own clock (the steady wall clock): remote objects move in real time,
// also while the game is paused or runs on the headless virtual clock.
//
// Where it runs. One client per process, the same with or without a window (ENet over UDP,
// engine/net/NetworkClient.cpp). With no server configured, connect() starts the service's
// own server inside the game (on the loopback, or on the LAN when hosting) and connects to it,
// so online play works on a fresh machine without any account or set-up.
//
// Names and meanings follow the game's online play: "arrival at the master server" is
// onConnectedToMaster, the room's "master client" is the player who runs the room (the
// creator, then the longest-present player), an "actor number" identifies a player in a room.
// What the server decides (the client cannot change it):
//   - a room's password is compared by the server and never sent to any client: the lobby
//     lists only RoomInfo::isLocked; a join carries the typed password;
//   - only the master client writes room properties, opens/closes the room, loads the room's
//     scene and closes another player's connection (in its own room); a player writes only
//     its own properties, except that the master may set "Kicked" on its players (a write of
//     a player's whole table with "Kicked" in it changes "Kicked" only);
//   - a call's sender is stamped by the server; the nickname and actor number arguments of
//     "SendTextMessage" and the nickname of "CompleteJourney" are set to the real sender's;
//   - seats: a newcomer gets the lowest seat free in the room (NetPlayer::seat), so two
//     players never share a spawn point; use it where a spawn index is needed;
//   - the order of finishes is the order in which reportFinish() calls reach the server
//     (NetRoom::finishes, onFinishRecorded), the same on every client; with a race course
//     (setRaceCourse) a finish counts only after every checkpoint was reported in order, in a
//     time a bus could have driven;
//   - limits on lengths, counts and rates; a refused request is reported by
//     onRequestRefused and logged.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/NetworkTypes.h"
#include "platform/SceneObject.h"

namespace eng {

// ---------------------------------------------------------------------------------------------
// 1. Settings
// ---------------------------------------------------------------------------------------------
// Stored settings read by connect() (each read when it is used):
//   "net.server"     string  "host:port" of a bus-server; empty (the default): the embedded one
//   "net.region"     string  the region of the first connection (default "asia")
//   "net.hostOnLan"  int     1: the embedded server listens on every interface, so players on
//                            the same network can join (default 0: loopback only)
//   "net.lanPort"    int     the embedded server's UDP port when hosting on the LAN (7350)
struct NetworkSettings {
    static constexpr const char* kServer = "net.server";
    static constexpr const char* kRegion = "net.region";
    static constexpr const char* kHostOnLan = "net.hostOnLan";
    static constexpr const char* kLanPort = "net.lanPort";
};

// A region of the service: the game's number, names, and the code on the wire.
struct NetRegion {
    int value = 0;
    std::string name;     // "SouthAmerica"
    std::string display;  // "South America"
    std::string code;     // "sa"
};

// What the connection has carried so far: UDP payloads (add 28 bytes a packet for IP/UDP).
struct NetTraffic {
    uint64_t bytesSent = 0, bytesReceived = 0, packetsSent = 0, packetsReceived = 0;
};

// Everything a call handler learns about the call.
struct RpcInfo {
    int senderActor = 0;            // stamped by the server
    const NetPlayer* sender = nullptr;  // null when the sender has left meanwhile
    int viewId = 0;
};

// What an instantiated object's handlers are told (section 5).
class NetworkView;
struct NetInstantiateInfo {
    NetworkView* view = nullptr;
    const NetArgs* instantiationData = nullptr;  // valid during the call; also view->instantiationData()
    int ownerActor = 0;
    bool isMine = false;
};

// ---------------------------------------------------------------------------------------------
// 2. Callbacks
// ---------------------------------------------------------------------------------------------
// Implement what you need and register with Network::addCallbackTarget (a behaviour does it in
// onEnable and removes itself in onDisable). A target that is destroyed removes itself.
class NetworkCallbacks {
public:
    virtual ~NetworkCallbacks();
    // Welcomed by a server: right after connect(), and again after leaving a room (the return
    // from a room). Not after the silent reconnection of a redirect.
    virtual void onConnectedToMaster() {}
    virtual void onDisconnected(DisconnectCause) {}
    virtual void onJoinedLobby() {}
    virtual void onLeftLobby() {}
    // The rooms that changed since the last update (all of them in the first update after
    // joining the lobby); removedFromList marks a room that is gone. Lobby members keep getting
    // updates while they are in a room.
    virtual void onRoomListUpdate(const std::vector<RoomInfo>& /*changes*/) {}
    // Players and rooms of the region changed: read Network::countOfPlayers() and friends.
    virtual void onLobbyStatisticsUpdate() {}
    virtual void onCreatedRoom() {}                      // before onJoinedRoom, creator only
    virtual void onCreateRoomFailed(JoinCode, const std::string& /*message*/) {}
    virtual void onJoinedRoom() {}                       // the room is Network::currentRoom()
    virtual void onJoinRoomFailed(JoinCode, const std::string& /*message*/) {}
    // The local player left the room (leaveRoom(), or the master client closed its
    // connection: kicked() tells). onConnectedToMaster follows.
    virtual void onLeftRoom() {}
    virtual void onPlayerEnteredRoom(const NetPlayer&) {}
    virtual void onPlayerLeftRoom(const NetPlayer&) {}   // already gone from the player list
    virtual void onMasterClientSwitched(const NetPlayer& /*newMaster*/) {}
    // A player's properties changed (`changed` holds only the written pairs); the local
    // player's own writes are reported too, when the server has passed them on.
    virtual void onPlayerPropertiesUpdate(const NetPlayer& /*target*/, const Properties& /*changed*/) {}
    virtual void onRoomPropertiesUpdate(const Properties& /*changed*/) {}
    virtual void onRoomOpenChanged(bool /*isOpen*/) {}
    virtual void onFinishRecorded(const std::vector<FinishArrival>& /*finishes*/) {}
    // The server refused a request other than a creation or join: `request` names it
    // ("SetProperties", "Rpc", "CloseConnection", ...). Also logged as a warning.
    virtual void onRequestRefused(const std::string& /*request*/, RefusalCode, const std::string& /*message*/) {}
};

// ---------------------------------------------------------------------------------------------
// 3. Network
// ---------------------------------------------------------------------------------------------
struct Network {
    // --- callbacks ----------------------------------------------------------------------------
    // Targets are called in the order they were added; adding one twice adds it once.
    static void addCallbackTarget(NetworkCallbacks* target);
    static void removeCallbackTarget(NetworkCallbacks* target);

    // --- before connecting ------------------------------------------------------------------
    static void setGameVersion(const std::string& v);  // clients of other versions never meet
    static const std::string& gameVersion();
    static void setNickName(const std::string& n);     // sent with the next connection
    static const std::string& nickName();
    // The scene the master client loads is loaded by every client of the room (default on).
    static void setAutomaticallySyncScene(bool on);
    static bool automaticallySyncScene();
    // Lets this client's closeConnection() be sent at all (default off); the server still lets
    // only the master client do it.
    static void setEnableCloseConnection(bool on);

    // --- connection --------------------------------------------------------------------------
    // Connects with the stored settings (section 1) to the region "net.region". False when
    // already connected or connecting; everything else is reported by callbacks.
    static bool connectUsingSettings();
    // Disconnects (if connected) and connects to another region, as a region switch does:
    // onDisconnected(DisconnectByClientLogic) comes first, then onConnectedToMaster.
    static bool connectToRegion(const std::string& regionCode);
    static void disconnect();
    static bool isConnected();          // connected, or connecting
    static bool isConnectedAndReady();  // welcomed by a server: requests may be sent
    static bool inLobby();
    static bool inRoom();
    static std::string cloudRegion();   // the region code of the connection; empty when offline
    static int getPing();               // round trip in milliseconds; 0 when offline
    static NetTraffic traffic();        // the current connection's bytes and packets so far
    static const std::vector<NetRegion>& regions();  // every region of the service, in order
    // The embedded server, when this game hosts one: its UDP port (0 when none runs).
    static int embeddedServerPort();
    static void stopEmbeddedServer();   // also at engine shutdown

    // --- lobby ----------------------------------------------------------------------------------
    static bool joinLobby();
    static bool leaveLobby();
    static int countOfPlayers();        // players online in the region (every server of it)
    static int countOfRooms();

    // --- rooms ------------------------------------------------------------------------------------
    // False when the request cannot be sent (not connected, already in or entering a room);
    // the reason also arrives as onCreateRoomFailed / onJoinRoomFailed.
    static bool createRoom(const std::string& name, const RoomOptions& options);
    // `password` is the typed one; the server compares it (empty for a room without one).
    static bool joinRoom(const std::string& name, const std::string& password = {});
    static bool leaveRoom();
    static const NetRoom* currentRoom();  // null outside a room
    static const NetPlayer* localPlayer(); // null outside a room
    static const NetPlayer* masterClient();
    static bool isMasterClient();
    static const Properties& localPlayerProperties();  // kept across rooms
    // True when the last room was left because the master client closed this connection.
    static bool kicked();

    // Writes properties: of the local player (applied here at once, in or outside a room; a
    // room gets them on entry), or of another player (only "Kicked", only by the master;
    // other keys in the same write are left as that player has them).
    static bool setPlayerCustomProperties(int actorNumber, const Properties& changes);
    static bool setLocalPlayerCustomProperties(const Properties& changes);
    // Room properties, master client only; applied when the server confirms them.
    static bool setRoomCustomProperties(const Properties& changes);
    static bool setRoomOpen(bool isOpen);       // master client only
    static bool closeConnection(int actorNumber);  // master client only: the player leaves the room
    // Master client only: loads the scene here and in every client of the room (and in late
    // joiners). Networked objects of the scene left behind are gone with it.
    static bool loadScene(int buildIndex);
    // Records the local player's finish with the server, once per scene. With a race course
    // set, the server records it only after the course's checkpoints were reported in order,
    // each in a plausible time (otherwise onRequestRefused("ReportFinish", RaceNotPlausible)).
    static bool reportFinish();
    // Master client only, once per scene: the race course the server checks finishes against.
    static bool setRaceCourse(const RaceCourse& course);
    // The local player passed checkpoint `index` of the course, in driving order.
    static bool reportCheckpoint(int index);

    // --- networked objects ----------------------------------------------------------------------
    // Instantiates the template registered under `templateName` here at once and on every
    // other client of the room (and for late joiners), owned by the local player, with a
    // NetworkView carrying `data`. Null when not in a room, the template is unknown, or the
    // player's ids are used up. Handlers (section 5) of the new object are called at once here
    // and when it arrives elsewhere.
    static SceneObject* instantiate(const std::string& templateName, Vec3 position, Quat rotation, int group = 0,
                                    const NetArgs& data = {});
    // Destroys a networked object here and on every client (the owner or the master client).
    static bool destroy(SceneObject* object);
    // The templates instantiate() and the arriving objects are built from.
    static void registerTemplate(const std::string& name, Template t);
    // A fallback lookup for names not registered here (e.g. the game's bus templates).
    static void setTemplateResolver(std::function<const Template*(const std::string&)> resolver);
    static NetworkView* findView(int viewId);
};

// ---------------------------------------------------------------------------------------------
// 4. NetworkView
// ---------------------------------------------------------------------------------------------
// Scene objects that every client has from its scene (a registry, a chat) get a NetworkView
// from their builder with a fixed view id from 1 to 999, the same on every client; objects
// made by Network::instantiate get theirs (1000 and up) from the service. Calls go to the
// object with the same view id on the receiving clients.
class NetworkView : public Behaviour {
public:
    using RpcHandler = std::function<void(const NetArgs& args, const RpcInfo& info)>;

    int viewId() const { return viewId_; }
    void setViewId(int id);              // scene objects: 1..999, before the object is enabled
    int ownerActorNumber() const { return owner_; }
    // Owned by the local player; a scene object counts as the master client's.
    bool isMine() const;
    const NetArgs& instantiationData() const { return data_; }
    const std::string& templateName() const { return templateName_; }

    // Sends a room-wide call by method name. With RpcTarget::All the local handler runs too,
    // when the server passes the call back, in the same order as on every other client.
    bool rpc(const std::string& method, RpcTarget target, const NetArgs& args = {});
    // The handler of `method` on this object (a behaviour registers in awake()).
    void registerRpc(const std::string& method, RpcHandler handler);
    bool hasRpc(const std::string& method) const { return handlers_.count(method) != 0; }

    // Instantiated objects only: the owner sends its pose to the others at the service's rate
    // (10-20 Hz); the others show it about 100 ms in the past, interpolated, extrapolating at
    // most 0.25 s on a gap. Their rigid bodies are made kinematic. On by default.
    bool synchronizePose = true;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend struct NetworkViewAccess;
    int viewId_ = 0;
    int owner_ = 0;
    bool instantiated_ = false;
    bool registered_ = false;
    NetArgs data_;
    std::string templateName_;
    std::unordered_map<std::string, RpcHandler> handlers_;
};

// ---------------------------------------------------------------------------------------------
// 5. Handlers
// ---------------------------------------------------------------------------------------------
// A behaviour on an instantiated object (root or child) that implements this hears of the
// instantiation on every client, the owner's included, after the object is built and placed.
class NetworkInstantiateHandler {
public:
    virtual ~NetworkInstantiateHandler() = default;
    virtual void onNetworkInstantiate(const NetInstantiateInfo& info) = 0;
};

}  // namespace eng
