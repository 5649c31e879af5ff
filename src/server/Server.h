// Server.h - bus-server: rooms, lobbies and the rules of who may do what, over ENet.
//
// One Server runs on one thread (run()); the HTTP endpoints and the Redis directory each have
// a thread of their own and talk to it through snapshots and queues. The same class is the
// embedded server inside the game (ServerThread below) and the deployed bus-server.
//
// What the server decides, whatever a client sends:
//   - room passwords stay on the server (salted hashes, compared in constant time); the
//     lobby lists only whether a room is locked;
//   - only the master client closes another player's connection (in its own room), writes
//     room properties, opens or closes the room and loads the room's scene; a player writes
//     only its own properties, except "Kicked", which the master may set on its players (the
//     other keys of such a write are ignored);
//   - a room-wide call carries the sender's actor number as the server stamps it, and the
//     identity arguments of the game's calls ("SendTextMessage", "CompleteJourney") are set to
//     the real sender;
//   - every length, count and rate of net/Limits.h, with a refusal and a log line; a client
//     that keeps sending malformed or over-limit messages is disconnected; idle and
//     half-open connections time out;
//   - seats are the lowest free index of the room; finish arrivals are recorded in the order
//     the server receives them.
#pragma once

#include <cstdint>
#include <pthread.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/ServerConfig.h"

namespace busserver {

struct RoomStatus {
    std::string name, region, status;  // status: the room's "Status" property
    int players = 0, maxPlayers = 0;
    bool open = true, locked = false;
};

// What /status shows, refreshed once a second by the server's loop.
struct ServerStatus {
    std::string name;
    std::vector<std::string> regions;
    int playersOnline = 0;   // connections welcomed on this server
    int playersInRooms = 0;
    int roomCount = 0;
    std::vector<RoomStatus> rooms;  // at most kStatusRooms, by name
    bool roomsTruncated = false;
    uint64_t uptimeSeconds = 0;
    bool redisConfigured = false, redisConnected = false;
    uint64_t bytesIn = 0, bytesOut = 0, packetsIn = 0, packetsOut = 0;
    static constexpr int kStatusRooms = 500;
};

class Server {
public:
    explicit Server(ServerConfig cfg);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the UDP ports (and HTTP, Redis when configured). False with `error` when a port
    // cannot be bound or the configuration is invalid.
    bool start(std::string& error);
    // Serves until stop(); then tells every client the server is shutting down.
    void run();
    // Asks run() to end. Safe from any thread and from a signal handler.
    void stop();

    uint16_t udpPort(int host = 0) const;  // the bound port (also when 0 was asked for)
    int httpPort() const;                  // -1 when there are no HTTP endpoints
    ServerStatus status() const;           // safe from any thread
    const ServerConfig& config() const;

    // The server's own loop time in milliseconds (what clients see as server time).
    uint32_t nowMs() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A server on a thread of its own: the embedded server, tests, benchmarks.
class ServerThread {
public:
    ServerThread() = default;
    ~ServerThread() { stop(); }
    bool start(const ServerConfig& cfg, std::string& error);
    void stop();  // waits for the thread
    bool running() const { return bool(server_); }
    Server* server() const { return server_.get(); }
    // CPU seconds the server's thread has used so far (benchmarks: players per core).
    double cpuSeconds() const;

private:
    std::unique_ptr<Server> server_;
    std::thread thread_;
};

}  // namespace busserver
