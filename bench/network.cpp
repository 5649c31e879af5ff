// The realtime service under load, as players use it.
//
//   BM_PlayersPerCore/N   N bots in rooms of ten, each driving a bus and sending its pose 10
//                         times a second (and chatting and honking), against one server thread
//                         on the loopback. Reports the server thread's CPU share, players per
//                         core (N divided by that share), and the relay latency of poses from
//                         one bot's send to another bot's receipt (p50/p90/p99 and the share
//                         over 5 ms), measured over a window after everyone got in, and the
//                         share of the poses that should have arrived in that window that did.
//                         The bots run on 3 to 6 threads (about 2,000 bots each); under a
//                         taskset of two CPUs or more the server thread has the first to
//                         itself and the bots the others. On the
//                         loopback the kernel delivers each datagram into the receiving socket
//                         inside the sender's system call, so the server thread's share also
//                         holds the bots' receive path (over a third of it under load).
//   BM_PlayersPerCorePollingBots/N  the same with bots that never sleep waiting for datagrams
//                         (BotOptions::poll), when each bot thread has a CPU of its own: the
//                         server then no longer pays for waking them, which a real network
//                         leaves to the players' machines (their receive path it still pays).
//   BM_RoomBandwidth      one room of ten for 10 s: bytes per second per player, down and up,
//                         with 28 bytes of IP/UDP header counted per datagram.
//   BM_OnlineToRoomBrowser  the game's side: from Network::connectUsingSettings() (starting the
//                         embedded server) to the first room list of the lobby, with the engine
//                         running frames at 60 per second, as a player's ONLINE press does.
//
//   build-release/bench/bench-network --benchmark_filter=PlayersPerCore
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <sched.h>

#include "net/NetLog.h"
#include "platform/Engine.h"
#include "platform/Network.h"
#include "server/Bots.h"
#include "server/Server.h"

namespace {

struct LoadResult {
    int joined = 0;
    double serverCpu = 0, wall = 0;
    std::vector<float> latency;
    uint64_t bytesDown = 0, bytesUp = 0, packetsDown = 0, packetsUp = 0;
    double windowSeconds = 0;   // the longest of the swarms' windows
    double expectedPoses = 0;   // what the bots should have received in their own windows
    bool polled = false;        // the bots polled (BotOptions::poll)
};

LoadResult runLoad(int players, int threads, double measureSeconds, bool pollingBots = false) {
    busnet::setLogLevel(busnet::LogLevel::Error);
    busserver::ServerConfig cfg;
    cfg.listenAddress = "127.0.0.1";
    cfg.port = 0;
    // a UDP host per thousand players: ENet walks every connection of a host on each pass
    cfg.udpHosts = std::clamp((players + 999) / 1000, 1, 16);
    cfg.peersPerHost = 1200;
    cfg.tickHz = 10;
    cfg.logLevel = busnet::LogLevel::Error;
    cfg.limits.roomsPerServer = 100000;
    busserver::ServerThread server;
    std::string error;
    LoadResult r;
    // With two CPUs or more to run on (taskset), the server thread gets the first to itself and
    // the bots share the others, so that neither starves the other (threads keep the CPUs of
    // the thread that starts them).
    cpu_set_t all, first, rest;
    bool pinned = false;
    if (sched_getaffinity(0, sizeof all, &all) == 0 && CPU_COUNT(&all) >= 2) {
        CPU_ZERO(&first);
        rest = all;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &first);
                CPU_CLR(c, &rest);
                break;
            }
        pinned = sched_setaffinity(0, sizeof first, &first) == 0;
    }
    bool started = server.start(cfg, error);
    if (pinned) {
        sched_setaffinity(0, sizeof rest, &rest);
        sched_setaffinity(0, sizeof all, &all);  // this thread only waits; the bots get `rest` below
    }
    if (!started) return r;
    // bots poll only with a CPU for each of their threads; sharing one they would starve each other
    bool poll = pollingBots && pinned && CPU_COUNT(&rest) >= threads;
    r.polled = poll;
    std::vector<uint16_t> ports;
    for (int i = 0; i < cfg.udpHosts; ++i) ports.push_back(server.server()->udpPort(i));

    int rooms = (players + 9) / 10;
    std::vector<std::unique_ptr<busserver::BotSwarm>> swarms;
    int roomAt = 1;
    for (int t = 0; t < threads; ++t) {
        int myRooms = rooms / threads + (t < rooms % threads ? 1 : 0);
        busserver::BotOptions o;
        o.count = std::min(myRooms * 10, players - (roomAt - 1) * 10);
        o.ports = ports;
        o.room = "load";
        o.firstRoom = roomAt;
        o.roomSize = 10;
        o.seconds = 1e9;  // until stopped
        o.stampLocalTime = true;
        o.poll = poll;
        o.measureAfter = 3;
        roomAt += myRooms;
        if (o.count > 0) swarms.push_back(std::make_unique<busserver::BotSwarm>(o));
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> runners;
    for (auto& s : swarms)
        runners.emplace_back([&s, &stop, pinned, rest] {
            if (pinned) sched_setaffinity(0, sizeof rest, &rest);
            s->run(&stop);
        });
    // wait until everybody is in and the window began, then measure the server over it
    auto t0 = std::chrono::steady_clock::now();
    while (server.server()->status().playersInRooms < players && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    double cpu0 = server.cpuSeconds();
    auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(measureSeconds));
    r.serverCpu = server.cpuSeconds() - cpu0;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    stop = true;
    for (auto& t : runners) t.join();
    int shown = 0;
    for (auto& s : swarms) {
        const auto& rep = s->report();
        for (const auto& f : rep.failures)
            if (shown++ < 3) std::fprintf(stderr, "bench-network: %s\n", f.c_str());
        r.joined += rep.joined;
        r.latency.insert(r.latency.end(), rep.latencyMs.begin(), rep.latencyMs.end());
        r.bytesDown += rep.windowBytesReceived;
        r.bytesUp += rep.windowBytesSent;
        r.packetsDown += rep.windowPacketsReceived;
        r.packetsUp += rep.windowPacketsSent;
        r.windowSeconds = std::max(r.windowSeconds, rep.windowSeconds);
        // each swarm's window opens a while after its own bots got in, so the windows differ
        // (by seconds when ten thousand join): each swarm is held to its own
        r.expectedPoses += double(rep.joined) * 9 * 10 * rep.windowSeconds;
    }
    server.stop();
    return r;
}

float percentile(std::vector<float>& v, double p) {
    if (v.empty()) return -1;
    size_t k = std::min(v.size() - 1, size_t(double(v.size()) * p));
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return v[k];
}

void playersPerCore(benchmark::State& state, bool pollingBots) {
    int players = int(state.range(0));
    LoadResult r;
    // a bot thread keeps up with about 2,000 bots (fewer threads would measure the bots' own
    // queueing); more threads than needed cost the server too, as every datagram it sends on
    // the loopback wakes a sleeping bot thread on the server's own time
    int threads = std::clamp((players + 1999) / 2000, 3, 6);
    for (auto _ : state) r = runLoad(players, threads, 8.0, pollingBots);
    state.counters["bot_threads"] = threads;
    state.counters["bots_polled"] = r.polled;
    double share = r.wall > 0 ? r.serverCpu / r.wall : 0;
    state.counters["joined"] = r.joined;
    state.counters["server_cpu_%"] = share * 100;
    state.counters["players_per_core"] = share > 0 ? players / share : 0;
    state.counters["relay_p50_ms"] = percentile(r.latency, 0.5);
    state.counters["relay_p90_ms"] = percentile(r.latency, 0.90);
    state.counters["relay_p99_ms"] = percentile(r.latency, 0.99);
    state.counters["relay_over_5ms_%"] = r.latency.empty() ? 0 : 100.0 * double(std::count_if(r.latency.begin(), r.latency.end(), [](float ms) { return ms > 5; })) / double(r.latency.size());
    // every player should receive the poses of the nine others ten times a second: below 99 %
    // the server (or the bots) no longer keep up, and the other figures stop meaning much
    double expected = r.expectedPoses;
    state.counters["delivered_%"] = expected > 0 ? 100.0 * double(r.latency.size()) / expected : 0;
    // datagrams each player received per second: ten pose frames when each room's poses leave
    // together, more when its batches leave short and the late poses follow in frames of their own
    state.counters["down_packets_per_player_s"] = r.joined > 0 && r.windowSeconds > 0 ? double(r.packetsDown) / r.joined / r.windowSeconds : 0;
}
void BM_PlayersPerCore(benchmark::State& state) { playersPerCore(state, false); }
void BM_PlayersPerCorePollingBots(benchmark::State& state) { playersPerCore(state, true); }
BENCHMARK(BM_PlayersPerCore)->Arg(100)->Arg(300)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(8000)->Arg(10000)->Arg(12000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlayersPerCorePollingBots)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(12000)->Arg(15000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_RoomBandwidth(benchmark::State& state) {
    LoadResult r;
    for (auto _ : state) r = runLoad(10, 1, 10.0);
    double s = std::max(1e-9, r.windowSeconds);
    // per player, with the 28 bytes of IP and UDP header each datagram carries
    double down = (double(r.bytesDown) + 28.0 * double(r.packetsDown)) / 10 / s;
    double up = (double(r.bytesUp) + 28.0 * double(r.packetsUp)) / 10 / s;
    state.counters["down_bytes_per_s"] = down;
    state.counters["up_bytes_per_s"] = up;
    state.counters["down_kbit_per_s"] = down * 8 / 1000;
    state.counters["up_kbit_per_s"] = up * 8 / 1000;
    state.counters["down_packets_per_s"] = double(r.packetsDown) / 10 / s;
    state.counters["up_packets_per_s"] = double(r.packetsUp) / 10 / s;
    state.counters["relay_p50_ms"] = percentile(r.latency, 0.5);
}
BENCHMARK(BM_RoomBandwidth)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kSecond)->UseRealTime();

struct FirstList : eng::NetworkCallbacks {
    bool listed = false;
    void onConnectedToMaster() override { eng::Network::joinLobby(); }
    void onRoomListUpdate(const std::vector<eng::RoomInfo>&) override { listed = true; }
};

void BM_OnlineToRoomBrowser(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("bus-bench-net-" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        eng::EngineConfig cfg;
        cfg.headless = true;
        cfg.dataDir = (dir / "data").string();
        cfg.configDir = (dir / "config").string();
        eng::Engine::init(cfg);
        FirstList probe;
        eng::Network::addCallbackTarget(&probe);
        eng::Network::setNickName("Bench");
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        eng::Network::connectUsingSettings();
        int frames = 0;
        // frames at 60 per second, as in a window
        while (!probe.listed && frames < 600) {
            auto next = t0 + std::chrono::microseconds(16667) * (frames + 1);
            eng::Engine::step();
            ++frames;
            std::this_thread::sleep_until(next);
        }
        state.PauseTiming();
        state.counters["frames"] = frames;
        if (!probe.listed) state.SkipWithError("no room list arrived");
        eng::Network::removeCallbackTarget(&probe);
        eng::Engine::shutdown();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OnlineToRoomBrowser)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
