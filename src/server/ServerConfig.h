// ServerConfig.h - what a bus-server serves and how: flags, a small JSON file, defaults.
//
// The same structure configures the embedded server inside the game (loopback, every region,
// no HTTP, no Redis) and a deployed bus-server (see --help in app/bus_server.cpp). Flags
// override the file; the file overrides the defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/Limits.h"
#include "net/NetLog.h"

namespace busserver {

struct ServerConfig {
    std::string listenAddress = "0.0.0.0";  // UDP and HTTP
    uint16_t port = 7350;                    // the first UDP port; 0 picks a free one
    int udpHosts = 1;                        // UDP ports port..port+udpHosts-1 (4,000 players each)
    int peersPerHost = 4000;                 // ENet allows at most 4,095 connections a host
    int httpPort = -1;                       // -1: no HTTP endpoints; 0 picks a free port
    std::string configDocPath;               // served as /config.json
    std::vector<std::string> regions;        // region codes served; empty: every region
    std::vector<std::string> gameVersions;   // accepted game versions; empty: any (they never meet)
    int tickHz = 10;                         // pose batches (and lobby updates) per second
    // Race checks: a checkpoint (or the finish) counts only when it is reached no sooner after
    // the room's scene was loaded than this speed allows along the course's straight legs
    // (metres a second; the default is well above a bus's top speed). 0 checks the order only,
    // for clients whose clock runs faster than the server's (headless runs on a virtual clock).
    double raceMaxSpeed = 50;
    busnet::Limits limits;
    // Redis: several servers share one lobby. Empty: this server runs alone.
    std::string redisAddress;                // host:port
    std::string redisPassword;               // from the file or BUS_SERVER_REDIS_PASSWORD, never a flag
    int redisTtlSeconds = 10;                // a dead server's rooms vanish after this long
    int redisRefreshMs = 1000;
    std::string publicAddress;               // host other servers send clients to; default: the listen address
    std::string serverName;                  // shown to clients and operators; default host:port
    // The cluster of its region this server belongs to: a client is told its region as
    // "code/cluster" (a region served by several clusters). Empty: the bare region code.
    std::string cluster;
    busnet::LogLevel logLevel = busnet::LogLevel::Info;

    bool servesRegion(const std::string& code) const;
};

// Reads the JSON configuration file into `cfg` (keys as the fields above, "limits": {...} with
// the names of net/Limits.h). False with `error` on an unreadable file or a wrong value.
bool loadConfigFile(const std::string& path, ServerConfig& cfg, std::string& error);

// Checks the values that have a valid range. False with `error` for the first that does not.
bool validateConfig(const ServerConfig& cfg, std::string& error);

}  // namespace busserver
