// ServerImpl.h - the server's private state, shared by Server.cpp (connections, the loop) and
// ServerRooms.cpp (lobbies, rooms, calls, objects, poses). Not for use outside src/server.
#pragma once

#include <enet/enet.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/Wire.h"
#include "server/Directory.h"
#include "server/PosePort.h"
#include "server/RaceRules.h"
#include "server/Server.h"

namespace busserver {

namespace wire = busnet::wire;
namespace fb = flatbuffers;
using eng::JoinCode;
using eng::RefusalCode;

class HttpService;

// A rate: `rate` tokens a second, at most `burst` saved up.
struct TokenBucket {
    double tokens = 0, rate = 1, burst = 1;
    uint64_t lastMs = 0;
    void setup(double r, double b, uint64_t now) { rate = r; burst = b; tokens = b; lastMs = now; }
    bool take(uint64_t now) {
        tokens = std::min(burst, tokens + double(now - lastMs) * rate / 1000.0);
        lastMs = now;
        if (tokens < 1.0) return false;
        tokens -= 1.0;
        return true;
    }
};

// A salted SHA-256 of a room password; the password itself is dropped at once.
struct PasswordHash {
    std::array<unsigned char, 16> salt{};
    std::array<unsigned char, 32> digest{};
    bool set = false;
    void assign(const std::string& password);
    bool matches(const std::string& attempt) const;  // constant time in the password's length
};

struct Room;

struct Client {
    uint32_t id = 0;
    ENetPeer* peer = nullptr;
    int host = 0;
    std::string address;
    bool welcomed = false;
    bool closing = false;  // refused or disconnected by the server: nothing more is handled
    std::string nickname, gameVersion, region, partition;
    uint64_t connectedMs = 0, lastMessageMs = 0;
    bool inLobby = false;
    Room* room = nullptr;
    bool roomRequestPending = false;  // a creation waits for its name claim
    int actor = 0, seat = -1;
    uint32_t poseToken = 0;  // marks its pose datagrams (net/Poses.fbs); 0 before the Welcome
    int16_t poseArrival = busnet::kNoArrival;  // its last frame, after its room's phase (0.1 ms)
    eng::Properties props;
    int objects = 0;
    TokenBucket calls, poses, writes, syncs;
    int strikes = 0;
    uint64_t strikeWindowStart = 0;
    bool finished = false;  // reported a finish in the room's current scene
    std::vector<CheckpointPass> passes;  // checkpoints reported in the room's current scene
};

struct NetObject {
    int view = 0, owner = 0;
    std::string templateName;
    wire::Vec3 position{0, 0, 0};
    wire::Quat rotation{0, 0, 0, 1};
    uint8_t group = 0;
    eng::NetArgs data;
};

struct FinishRecord {
    int actor = 0;
    std::string nickname;
    uint32_t timeMs = 0;
};

struct Room {
    std::string name, partition, region;
    int maxPlayers = 10;
    bool open = true, visible = true;
    PasswordHash password;
    eng::Properties props;
    std::vector<std::string> lobbyKeys;
    std::vector<Client*> players;  // by actor number
    int master = 0, nextActor = 1;
    std::map<int, NetObject> objects;
    int scene = -1;
    uint64_t sceneMs = 0;
    std::vector<FinishRecord> finishes;
    Course course;                         // the race of the current scene, once the master sets it
    std::vector<wire::Pose> pendingPoses;  // newest per view since the room's last batch
    uint32_t pendingSeats = 0;             // bit per seat whose poses are in pendingPoses
    uint64_t flushAtMs = 0;                // the batch goes out then at the latest
    bool posesQueued = false;
    int phaseMs = 0;                       // when in each tick its players send their poses
    int host = 0;                          // the UDP host (port) its players are connected to
    Client* player(int actor) const {
        for (Client* c : players) if (c->actor == actor) return c;
        return nullptr;
    }
};

struct Lobby {
    std::string partition;
    std::vector<Client*> members;
    std::map<std::string, LobbyEntry> published;  // what members were told, by room name
    bool dirty = true;
    int statsPlayers = -1, statsRooms = -1;
};

struct PendingCreate {
    uint32_t clientId = 0;
    std::unique_ptr<Room> room;
};

struct Server::Impl {
    ServerConfig cfg;
    std::vector<ENetHost*> hosts;
    std::vector<uint16_t> ports;
    std::string publicHost;  // the address clients are sent to (redirects, the shared lobby)
    std::vector<bool> hostDirty;  // something was queued on the host since its last flush
    int wakeFd = -1;
    std::atomic<bool> stopRequested{false};
    uint64_t startMs = 0;
    // The tick is cut into kSlots parts; the lobbies' updates go out in the first.
    static constexpr int kSlots = 10;
    uint64_t tickMs = 100, slotMs = 10;
    uint64_t nextSlotMs = 0, nextHousekeepingMs = 0, nextPublishMs = 0;
    uint64_t nextRoomPhase = 0;     // the phase the next room gets
    // a step through the tick's milliseconds that visits each of them before it repeats
    static uint64_t phaseStride(uint64_t tick) {
        uint64_t step = 37;
        while (tick > 1 && std::gcd(step, tick) != 1) ++step;
        return step;
    }
    uint32_t nextClientId = 1;
    std::unordered_map<uint32_t, std::unique_ptr<Client>> clients;
    int welcomedCount = 0;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms;  // key: partition + '\n' + name
    std::vector<Room*> posedRooms;  // rooms with poses waiting for their batch
    // A room's batch goes out once every player with objects has sent its poses for the
    // interval, or this long after the first of them arrived.
    static constexpr uint64_t kPoseFlushMs = 2;
    std::unordered_map<uint32_t, Client*> byPoseToken;
    // Pose frames to send per host, as plain datagrams in one system call (sendPoseFrames)
    struct FrameQueue {
        std::vector<uint8_t> bytes;
        std::vector<std::pair<size_t, size_t>> frames;  // offset and length in bytes
        std::vector<ENetAddress> to;
    };
    std::vector<FrameQueue> frameQueues;
    // Each host's pose socket (server/PosePort.h), -1 where the port has none; read in batches.
    std::vector<int> poseSockets;
    static constexpr int kPoseBufferBytes = 512 << 10;  // small: a late server sheds stale poses
    static constexpr int kPoseBatch = 64, kPoseBatchesPerPass = 16;
    std::unique_ptr<DatagramBatch> poseBatch;  // room for the largest frame the limits allow
    // When each host last had its ENet pass; under load they are spaced (enetServiceGapMs),
    // and every host gets one at least every kEnetIdleMs for ENet's resends and pings.
    std::vector<uint64_t> enetServicedMs;
    static constexpr int kEnetIdleMs = 20;
    static constexpr int kRelayGapUs = 250;  // pose sockets are read this often between ENet's passes
    static constexpr int kEnetBudgetMs = 1;  // ENet's share of one loop pass, at most (Server::run)
    uint64_t enetServiceGapMs() const { return std::min<uint64_t>(10, clients.size() / 1000); }
    uint64_t frameBytesOut = 0, framePacketsOut = 0, framesDropped = 0;
    std::map<std::string, Lobby> lobbies;      // by partition
    std::map<std::string, int> partitionPlayers;
    busnet::Writer writer{4096};
    eng::NetArgs argsScratch;
    std::vector<wire::Pose> poseScratch;
    eng::Properties propsScratch;

    // Redis
    std::unique_ptr<Directory> directory;
    std::string serverId;
    std::shared_ptr<const RemoteView> remote = std::make_shared<RemoteView>();
    uint64_t remoteVersion = 0;
    uint64_t nextClaimToken = 1;
    std::map<uint64_t, PendingCreate> pendingCreates;

    // HTTP
    std::unique_ptr<HttpService> http;
    mutable std::mutex statusMutex;
    ServerStatus statusSnapshot;

    // --- Server.cpp -----------------------------------------------------------------------
    // The loop's clock in milliseconds, read once per pass: reading the clock is a system call
    // on some virtual machines, and a pass handles thousands of messages.
    uint64_t nowMs = 0;
    uint64_t now() const { return nowMs; }
    void refreshNow();
    uint32_t serverTime() const { return uint32_t(now() - startMs); }
    int serviceHost(int h);  // the datagrams ENet read (at least 1 when anything happened)
    static constexpr int kEnetReadsPerPass = 256;  // what one enet_host_service reads at most
    static constexpr int kServicesPerPass = 64;    // calls of it while connections come and go
    void onConnect(ENetPeer* peer, int host);
    void onDisconnect(ENetPeer* peer);
    void onReceive(Client& c, ENetPacket* packet, uint8_t channel);
    void onHello(Client& c, const wire::Hello& m);
    void refuseConnection(Client& c, wire::RefuseCode code, const std::string& message);
    void strike(Client& c, const std::string& why);
    // Answers a request with RequestFailed and a log line; limits and malformed content
    // also count as a strike.
    void refuse(Client& c, wire::Request request, int16_t code, const std::string& message, int subject = 0);
    template <class T> void sendTo(Client& c, fb::Offset<T> msg) { sendBytes(c, writer.finish(msg)); }
    void sendBytes(Client& c, std::span<const uint8_t> bytes, uint8_t channel = busnet::kReliableChannel);
    void tickSlot(int slot);  // one part of the tick: the lobby's updates go out at part 0
    void housekeeping();
    void syncDirectory();
    void refreshStatus();
    void shutdownClients();
    Client* client(uint32_t id) {
        auto it = clients.find(id);
        return it == clients.end() ? nullptr : it->second.get();
    }

    // --- ServerRooms.cpp -------------------------------------------------------------------
    void dispatch(Client& c, const wire::Envelope& env);
    void joinLobby(Client& c);
    void leaveLobby(Client& c);
    void publishLobby(Lobby& l);
    void sendLobbyStats(Lobby& l, bool force);
    std::map<std::string, LobbyEntry> lobbyEntries(const std::string& partition) const;
    LobbyEntry entryOf(const Room& r) const;
    void markLobby(const std::string& partition);
    void createRoom(Client& c, const wire::CreateRoom& m);
    void finishCreate(uint64_t token, bool granted);
    void joinRoom(Client& c, const wire::JoinRoom& m);
    void enterRoom(Client& c, Room& r, const eng::Properties& playerProps);
    void leaveRoom(Client& c, wire::LeaveCause cause, bool tellClient);
    void removeRoom(Room& r);
    void setProperties(Client& c, const wire::SetProperties& m);
    void setRoomOpen(Client& c, const wire::SetRoomOpen& m);
    void closeConnection(Client& c, const wire::CloseConnection& m);
    void loadScene(Client& c, const wire::LoadScene& m);
    void reportFinish(Client& c);
    void setCourse(Client& c, const wire::SetCourse& m);
    void passCheckpoint(Client& c, const wire::PassCheckpoint& m);
    void rpc(Client& c, const wire::Rpc& m);
    void instantiate(Client& c, const wire::Instantiate& m);
    void destroy(Client& c, const wire::Destroy& m);
    // arrivedAt: when the frame came in (busnet::steadySeconds), below 0 for now
    void poses(Client& c, const wire::PoseFrame& m, double arrivedAt = -1);
    void flushRoomPoses(Room& r);
    void flushDuePoses();       // the batches whose time is up; answers nothing
    uint64_t nextPoseFlushMs() const;  // the earliest of them, or ~0
    void queueFrame(Client& c, std::span<const uint8_t> bytes);
    void sendFrames();          // what queueFrame gathered, host by host
    static int interceptDatagram(ENetHost* host, ENetEvent* event);
    void poseDatagram(const wire::PoseFrame& f, const ENetAddress& from, enet_uint32 enetTime, double arrivedAt = -1);
    bool readPoseSocket(int h);  // true when it read anything
    bool readPoseSockets();      // every host's that has one; true when any read anything
    Room* findRoom(const std::string& partition, const std::string& name);
    static std::string roomKey(const std::string& partition, const std::string& name) { return partition + '\n' + name; }
    const RemoteRoom* remoteRoom(const std::string& partition, const std::string& name) const;
    // One packet to several players (ENet shares it between peers).
    void broadcast(Room& r, std::span<const uint8_t> bytes, const Client* except = nullptr, uint8_t channel = busnet::kReliableChannel);
    fb::Offset<wire::PlayerInfo> playerInfo(const Client& p);
    fb::Offset<fb::Vector<fb::Offset<wire::FinishEntry>>> finishList(const Room& r);
    fb::Offset<wire::NetObject> netObject(const NetObject& o);
    bool checkRate(Client& c, TokenBucket& bucket, wire::Request request);
};

}  // namespace busserver
