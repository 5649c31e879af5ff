// ClientSession.h - one client connection to the realtime service, without any engine.
//
// The game's client facility (engine/net, platform/Network.h) wraps one session and calls
// service() on its frame loop; bus-server's bots and the load benchmark run many sessions on
// their own threads. A session is used by one thread only.
//
// What it does:
//   - connects (Hello with protocol and game version, nickname, region) and follows a
//     Redirect to the server that hosts a room, by itself;
//   - mirrors the server's view of the lobby statistics, the current room, its players, its
//     networked objects, its finish record;
//   - keeps the local player's properties across rooms (written outside a room, they go
//     with the next creation or join);
//   - buffers the poses of other players' objects (net/PoseBuffer.h) against a stream clock,
//     and tells when the next pose of its own objects is due, just before the server's tick;
//   - hands every event to its SessionListener from inside service(), never from inside the
//     call that asked for it.
// State that an event reports is updated before the listener hears of it (the room has the
// new player when onPlayerEntered runs); a player who left is removed after onPlayerLeft.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/PoseBuffer.h"
#include "net/Transport.h"
#include "net/Wire.h"
#include "platform/NetworkTypes.h"

namespace busnet {

struct ObjectRecord {
    int view = 0;
    int owner = 0;  // actor number
    std::string templateName;
    eng::Vec3 position;  // where it was instantiated
    eng::Quat rotation;
    int group = 0;
    eng::NetArgs data;
    RemotePose pose;  // other players' objects: the received poses
};

struct RpcEvent {
    int view = 0;
    std::string_view method;  // valid during the call only
    const eng::NetArgs* args = nullptr;
    int sender = 0;  // actor number, stamped by the server
};

// Every hook has an empty default; all run inside ClientSession::service().
class SessionListener {
public:
    virtual ~SessionListener() = default;
    virtual void onConnected() {}  // welcomed by the server
    virtual void onDisconnected(eng::DisconnectCause, const std::string& /*detail*/) {}
    virtual void onLobbyJoined() {}
    virtual void onLobbyLeft() {}
    virtual void onRoomList(const std::vector<eng::RoomInfo>&) {}
    virtual void onLobbyStats(int /*playersOnline*/, int /*rooms*/) {}
    virtual void onCreateRoomFailed(eng::JoinCode, const std::string&) {}
    virtual void onJoinRoomFailed(eng::JoinCode, const std::string&) {}
    virtual void onRoomJoined(bool /*created*/) {}
    virtual void onRoomLeft(wire::LeaveCause) {}
    virtual void onPlayerEntered(const eng::NetPlayer&) {}
    virtual void onPlayerLeft(const eng::NetPlayer&) {}
    virtual void onMasterSwitched(const eng::NetPlayer& /*newMaster*/) {}
    virtual void onPlayerProperties(const eng::NetPlayer&, const eng::Properties& /*changed*/) {}
    virtual void onRoomProperties(const eng::Properties& /*changed*/) {}
    virtual void onRoomOpenChanged(bool) {}
    virtual void onRpc(const RpcEvent&) {}
    virtual void onInstantiated(const ObjectRecord&) {}      // another player's new object
    virtual void onDestroyed(const ObjectRecord&) {}         // removed after the call
    virtual void onSceneChanged(int /*buildIndex*/) {}
    virtual void onFinishRecorded(const std::vector<eng::FinishArrival>&) {}
    virtual void onRefused(wire::Request, eng::RefusalCode, const std::string& /*message*/, int /*subject*/) {}
};

struct SessionConfig {
    std::string host;
    uint16_t port = 0;
    std::string gameVersion;
    std::string nickname;
    std::string region = "asia";
    // How long a connection attempt may take. The handshake is three datagrams, resent on loss
    // with a doubling delay: 10 s gives a lossy mobile link (10 % loss) several tries.
    int connectTimeoutMs = 10000;
    // An attempt whose handshake the server has not answered this soon starts over from a new
    // port, within the time-out (0: never); one it answered waits for its welcome. Three round
    // trips make a welcome; 3 s allows for a link of 1 s round trips.
    int attemptMs = 3000;
    Limits limits;  // the packet size and peer time-outs the transport uses
};

// A pose of one of this client's own objects, to send.
struct OutPose {
    int view = 0;
    eng::Vec3 position;
    eng::Quat rotation;
};

class ClientSession {
public:
    enum class State { Disconnected, Connecting, Connected, Disconnecting };
    enum class RoomPhase { None, Creating, Joining, InRoom, Leaving };

    explicit ClientSession(SessionListener* listener = nullptr);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;
    void setListener(SessionListener* l) { listener_ = l; }

    // --- connection ---------------------------------------------------------------------
    // Starts connecting. False (and nothing happens) while connected or connecting; an address
    // that cannot be resolved is reported as onDisconnected(InvalidAddress) by service().
    bool connect(const SessionConfig& config);
    // Leaves the room and disconnects; onDisconnected(DisconnectByClientLogic) follows.
    void disconnect();
    // Pumps the network and delivers what arrived. `waitMs` > 0 blocks up to that long for
    // traffic (tools); the game passes 0.
    void service(int waitMs = 0);
    // Sends what was queued since the last service() at once.
    void flush();

    State state() const { return state_; }
    bool isConnected() const { return state_ == State::Connected; }
    const std::string& region() const { return region_; }      // as the server named it
    const std::string& serverName() const { return serverName_; }
    int pingMs() const;
    int playersOnline() const { return playersOnline_; }
    int roomsOnline() const { return roomsOnline_; }
    int tickMs() const { return tickMs_; }
    const std::string& nickname() const { return config_.nickname; }
    void setNickname(const std::string& n) { config_.nickname = n; }  // for the next connection

    // --- lobby ----------------------------------------------------------------------------
    bool inLobby() const { return inLobby_; }
    bool joinLobby();
    bool leaveLobby();

    // --- rooms -----------------------------------------------------------------------------
    // JoinCode::None when the request was sent; otherwise why not (nothing is sent, and the
    // same code is also reported to the listener by the next service()).
    eng::JoinCode createRoom(const std::string& name, const eng::RoomOptions& options);
    eng::JoinCode joinRoom(const std::string& name, const std::string& password = {});
    bool leaveRoom();
    RoomPhase roomPhase() const { return phase_; }
    bool inRoom() const { return phase_ == RoomPhase::InRoom; }
    const eng::NetRoom* room() const { return phase_ == RoomPhase::InRoom ? &room_ : nullptr; }
    int localActor() const { return inRoom() ? localActor_ : 0; }
    const eng::NetPlayer* localPlayer() const { return inRoom() ? room_.player(localActor_) : nullptr; }
    bool isMasterClient() const { return inRoom() && room_.masterClientActor == localActor_; }

    // The local player's properties: applied here at once and, in a room, sent to everybody.
    const eng::Properties& localProperties() const { return localProperties_; }
    bool setLocalProperties(const eng::Properties& changes);
    // Another player's properties (the master client's "Kicked"); applied when the server
    // confirms them.
    bool setPlayerProperties(int actor, const eng::Properties& changes);
    bool setRoomProperties(const eng::Properties& changes);  // applied when confirmed
    bool setRoomOpen(bool open);
    bool closeConnection(int actor);
    bool loadScene(int buildIndex);
    bool reportFinish();
    // The race course of the room's scene (the master client, once per scene) and the local
    // player's checkpoint passes; see server/RaceRules.h for what the server checks.
    bool setCourse(const eng::RaceCourse& course);
    bool passCheckpoint(int index);

    // --- calls and objects -------------------------------------------------------------------
    bool rpc(int view, std::string_view method, eng::RpcTarget target, const eng::NetArgs& args);
    // Creates an object of this client at once and tells the server; the view id, or 0 when
    // not in a room or every id of the seat is in use.
    int instantiate(const std::string& templateName, eng::Vec3 position, eng::Quat rotation, int group, const eng::NetArgs& data);
    // Removes the object here at once and tells the others; the owner or the master client
    // may. False when there is no such object.
    bool destroyObject(int view);
    const std::map<int, ObjectRecord>& objects() const { return objects_; }
    ObjectRecord* object(int view);

    // --- poses and clocks ----------------------------------------------------------------------
    double localSeconds() const { return steadySeconds(); }
    double serverSeconds() const;   // the server's clock, estimated
    // The moment other players' objects are shown at: the stream clock (sample times of what
    // arrives now, on average) less the interpolation delay.
    double renderTime() const;
    double interpolationDelay() const { return interpDelay_; }
    // True when this client's next poses should go out, so they reach the server just before
    // its tick; `lookahead` seconds early (half a frame, for a frame loop).
    bool poseSendDue(double lookahead = 0) const;
    bool sendPoses(std::span<const OutPose> poses);
    // Tools only: what sendPoses writes as the 16-bit sample time (the load benchmark stamps
    // its own clock to measure relay latency). Empty: the server clock in milliseconds.
    std::function<uint16_t()> poseStamp;
    // Tools only: called with every pose of another player's object as it arrives.
    std::function<void(const wire::Pose&)> poseObserver;
    // The UDP socket, for tools that wait on many sessions at once (-1 before connect()). Each
    // connect() opens a new one.
    int socketFd() const { return host_ ? int(host_->socket) : -1; }
    uint32_t poseToken() const { return poseToken_; }  // marks this connection's pose frames (tests)

    // While paused, received messages wait (a scene the room moved to is loading).
    void setDispatchPaused(bool paused) { paused_ = paused; }
    bool dispatchPaused() const { return paused_; }

    // Bytes and packets on the wire so far (UDP payloads; add 28 bytes a packet for IP/UDP).
    struct Traffic { uint64_t bytesSent = 0, bytesReceived = 0, packetsSent = 0, packetsReceived = 0; };
    Traffic traffic() const;

private:
    template <class T> void send(fb::Offset<T> msg, uint8_t channel = kReliableChannel);
    void sendHello();
    void handle(const wire::Envelope& env);
    void handleRoomJoined(const wire::RoomJoined& m);
    void handlePoses(const wire::PoseFrame& m);
    void readPlayer(const wire::PlayerInfo* p, eng::NetPlayer& out) const;
    void readObject(const wire::NetObject* o, ObjectRecord& out) const;
    void readFinishes(const fb::Vector<fb::Offset<wire::FinishEntry>>* v);
    void refreshMasterFlags();
    void startConnect(const std::string& host, uint16_t port);
    void connectTo(const ENetAddress& addr);
    void endConnection(eng::DisconnectCause cause, const std::string& detail);
    void closeHost();  // says a last goodbye on every open peer and closes the socket
    bool openHost();   // a new host on a new port
    void retryConnect();
    uint64_t attemptEndsMs_ = 0;  // when the connect attempt under way starts over
    void leaveRoomState();
    void failLocally(bool create, eng::JoinCode code);
    void scheduleNextPose();
    static int interceptDatagram(ENetHost* host, ENetEvent* event);  // pose frames past ENet
    static thread_local ClientSession* servicing;

    SessionListener* listener_ = nullptr;
    SessionConfig config_;
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    State state_ = State::Disconnected;
    uint64_t connectDeadline_ = 0;
    struct Lookup;  // a host name being resolved off the calling thread
    std::shared_ptr<Lookup> lookup_;
    eng::DisconnectCause pendingCause_ = eng::DisconnectCause::None;
    std::string pendingDetail_;
    std::vector<std::function<void()>> deferred_;  // local outcomes, delivered by service()
    std::deque<std::pair<ENetPacket*, uint8_t>> inbox_;  // packet, channel
    bool paused_ = false;
    bool dirty_ = false;
    Writer writer_;

    std::string region_, serverName_;
    int tickMs_ = 100;
    int tickPhaseMs_ = 0;  // when in each tick the room's batch goes out
    int playersOnline_ = 0, roomsOnline_ = 0;
    bool inLobby_ = false;
    bool wantLobby_ = false;  // re-join the lobby after a redirect

    // the room
    RoomPhase phase_ = RoomPhase::None;
    eng::NetRoom room_;
    int localActor_ = 0;
    eng::Properties localProperties_;
    std::map<int, ObjectRecord> objects_;
    std::string pendingRoom_, pendingPassword_;
    int redirects_ = 0;
    bool redirecting_ = false;

    // clocks (milliseconds): server = local + serverOffset_; stream = local + streamOffset_
    double serverOffset_ = 0;
    bool haveServerClock_ = false;
    // time syncs: the exchange with the shortest round trip of the last few gives the offset
    struct SyncSample { double rtt = 1e9, offset = 0; };
    SyncSample syncs_[8];
    int syncCount_ = 0, syncsSent_ = 0;
    uint64_t syncJitter_ = uint64_t(reinterpret_cast<uintptr_t>(this)) ^ 0x9E3779B97F4A7C15ull;  // draws the period
    double nextSyncLocal_ = 0;
    double rttMs_ = -1;
    void sendTimeSync();
    double streamOffset_ = 0, streamJitter_ = 0;
    bool haveStream_ = false;
    double interpDelay_ = 0.1;
    double nextPoseLocal_ = 0;
    // How much earlier than the clock says the poses go out (ms), learnt from the server's
    // word on when they arrive (Poses.fbs: arrival); once per frame sent.
    double poseShiftMs_ = 0;
    bool poseArrivalDue_ = false, poseAimed_ = false;  // a word is awaited / one was heeded
    double aimOffset_ = 0, aimLead_ = 0;  // the clock and the way when the first word was heeded
    void heedPoseArrival(int16_t arrival);
    double poseLeadMs() const;  // how long before the phase the clock's estimate sends (ms)
    std::vector<wire::Pose> outPoses_;
    uint32_t poseToken_ = 0;  // from the Welcome: pose frames then go past ENet
    uint64_t rawBytesSent_ = 0, rawPacketsSent_ = 0;
    Traffic earlierTraffic_;  // what the hosts of earlier connections carried
    std::vector<eng::RoomInfo> roomList_;
};

}  // namespace busnet
