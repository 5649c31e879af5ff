// Directory.h - the lobby that several bus-servers share through Redis.
//
// Each server publishes, every refresh (1 s by default), its rooms and its player counts with
// an expiry (10 s by default), and reads those of every other server. A server that dies stops
// refreshing and its rooms vanish from every lobby when its keys expire. Room names are
// claimed in Redis (SET NX) before a room is created, so two servers never host rooms of the
// same name in one region.
//
// Keys ("bus:" prefix; <p> is the partition "region/gameVersion"):
//   bus:servers              set of server ids; an id whose record has expired is dropped
//   bus:srv:<id>             the server's record (expires): address, ports, regions, players
//   bus:srv:<id>:rooms       hash: "<p>\n<room name>" -> the room's lobby record (JSON)
//   bus:claim:<p>:<name>     the id of the server that hosts the room
// No password ever goes to Redis; the lobby record says only whether a room is locked.
//
// Threads: the Redis connection lives on the directory's own thread (hiredis, blocking calls
// with time-outs), so a slow Redis never stalls the server's loop. The loop hands over
// snapshots and claim requests and takes back answers; `wake` tells it that answers wait.
// Without a reachable Redis the server runs alone: claims succeed, no remote rooms are listed,
// one warning is logged when the connection is lost and one when it is back.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/NetworkTypes.h"

namespace busserver {

// A room as the lobby lists it, from any server.
struct LobbyEntry {
    int players = 0, maxPlayers = 0;
    bool open = true, locked = false;
    eng::Properties properties;  // the lobby-visible ones
    bool operator==(const LobbyEntry&) const = default;
};

struct RemoteRoom {
    LobbyEntry entry;
    std::string serverId, host;
    uint16_t port = 0;
};

struct RemoteServer {
    std::string id, host;
    std::vector<uint16_t> ports;
    std::vector<std::string> regions;  // empty: every region
};

// What the other servers publish, as last read.
struct RemoteView {
    std::map<std::string, std::map<std::string, RemoteRoom>> rooms;  // partition -> name -> room
    std::map<std::string, int> players;                              // partition -> players online
    std::vector<RemoteServer> servers;
};

struct LocalSnapshot {
    std::map<std::string, std::map<std::string, LobbyEntry>> rooms;  // partition -> name -> entry
    std::map<std::string, int> players;                              // partition -> players
};

class Directory {
public:
    struct Options {
        std::string host;
        uint16_t port = 6379;
        std::string password;
        std::string serverId;
        std::string publicHost;
        std::vector<uint16_t> ports;
        std::vector<std::string> regions;
        int ttlSeconds = 10;
        int refreshMs = 1000;
    };
    struct ClaimResult {
        uint64_t token = 0;
        bool granted = false;
    };

    explicit Directory(Options o);
    ~Directory();
    void start();
    void stop();

    // --- from the server's loop ---------------------------------------------------------
    void publish(LocalSnapshot snapshot);  // written at the next refresh
    // Asks for the room name; the answer comes back through takeClaims() with `token`.
    void claim(const std::string& partition, const std::string& name, uint64_t token);
    void release(const std::string& partition, const std::string& name);
    std::vector<ClaimResult> takeClaims();
    // The latest view of the other servers and a counter that grows when it changes.
    std::shared_ptr<const RemoteView> remote() const;
    uint64_t remoteVersion() const;
    bool connected() const;
    std::function<void()> wake;  // called on the directory's thread when answers wait

private:
    void loop();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace busserver
