// Bots.h - simulated players against a server: `bus-server --bots N`, and the load benchmark.
//
// Each bot is a real client (net/ClientSession.h): it connects, creates or joins its room,
// marks itself ready, instantiates a bus, drives it round a circle sending poses at the
// server's tick, chats and honks now and then, and leaves when its time is up. With more bots
// than a room holds, the extra bots fill rooms "NAME-2", "NAME-3", ... The bots of one swarm
// run on the thread that calls run().
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace busserver {

struct BotOptions {
    int count = 1;
    std::string host = "127.0.0.1";
    std::vector<uint16_t> ports{7350};  // bots spread over these (one per UDP host of a server)
    std::string room = "bots";
    std::string password;
    double seconds = 10;
    int roomSize = 10;                  // bots per room
    int firstRoom = 1;                  // the number of this swarm's first room (benchmarks)
    std::string region = "asia";
    std::string gameVersion = "1.0.0";
    std::string namePrefix = "Bot";
    bool calls = true;                  // chat and horn like players
    bool stampLocalTime = false;        // poses carry this process's clock (latency measurement)
    // The swarm's thread never sleeps waiting for datagrams. On the loopback a datagram to a
    // thread asleep in epoll_wait wakes it inside the sender's system call, so a server sending
    // to sleeping bots pays for their wake-ups (on a real network the players' machines do);
    // a polling swarm keeps that off the server's time, at the cost of a CPU of its own.
    bool poll = false;
    // Benchmarks: traffic and latency are counted from this many seconds after the last bot
    // of the swarm got in (0: from the start).
    double measureAfter = 0;
};

struct BotReport {
    int wanted = 0, joined = 0;
    std::vector<std::string> failures;  // one line per bot that did not get in
    uint64_t posesSent = 0, posesReceived = 0, callsSent = 0, callsReceived = 0;
    uint64_t bytesSent = 0, bytesReceived = 0, packetsSent = 0, packetsReceived = 0;
    std::vector<float> latencyMs;       // relay latency of received poses (stampLocalTime)
    double seconds = 0;                 // how long the bots were in their rooms, on average
    // the measured window (BotOptions::measureAfter): its length and the traffic in it
    double windowSeconds = 0;
    uint64_t windowBytesSent = 0, windowBytesReceived = 0, windowPacketsSent = 0, windowPacketsReceived = 0;
};

class BotSwarm {
public:
    explicit BotSwarm(BotOptions o);
    ~BotSwarm();
    // Runs until every bot has had its seconds and left, or `stop` turns true.
    void run(const std::atomic<bool>* stop = nullptr);
    const BotReport& report() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The command line tool: runs a swarm, prints what happened, and answers 0 when every bot
// got into its room, 1 otherwise.
int runBots(const BotOptions& o, std::ostream& out);

}  // namespace busserver
