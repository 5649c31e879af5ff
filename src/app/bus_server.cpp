// bus-server: the realtime service of online play, or simulated players against one.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"

#include "net/NetLog.h"
#include "net/Transport.h"
#include "server/Bots.h"
#include "server/Server.h"

namespace {

// A signal handler receives nothing but the signal number, so the running server is reached
// through this pointer. It is set after a successful start and cleared once run returns.
busserver::Server* gServer = nullptr;

void onSignal(int) {
    // The handlers stay installed after run has returned, hence the null check.
    if (gServer) gServer->stop();
}

// Splits at commas and drops empty pieces: "eu,,asia," gives "eu" and "asia", and "," gives an
// empty list. Blanks are kept, so "eu, asia" yields " asia" with its space.
std::vector<std::string> splitList(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    // The bound includes s.size() so that empty text or a trailing comma ends normally; after the
    // last piece i becomes s.size() + 1 and the loop stops.
    while (i <= s.size()) {
        size_t c = s.find(',', i);
        if (c == std::string_view::npos) c = s.size();
        if (c > i) out.emplace_back(s.substr(i, c - i));
        i = c + 1;
    }
    return out;
}

// Printed after the option table for --help, not after a bad command line.
constexpr const char* kNotes =
    "\n"
    "Flags override the configuration file, which overrides the defaults. A Redis password, if\n"
    "Redis needs one, comes from BUS_SERVER_REDIS_PASSWORD or the file, never from a flag.\n"
    "SIGTERM or SIGINT stops the server cleanly: every player is told it is shutting down.\n"
    "With --bots the program plays instead of serving: it exits 0 when every bot got into its\n"
    "room and 1 when any was refused, printing why.\n";

}  // namespace

int main(int argc, char** argv) {
    // Flags land here first; those given replace the file's values below.
    busserver::ServerConfig f;
    busserver::BotOptions bots;
    std::string configPath, server;
    // An int because choice stores its words as ints; it is cast to LogLevel where it is used.
    // Info applies to the bots when --log-level is absent.
    int level = int(busnet::LogLevel::Info);
    // These three are parsed into plain ints, seeded with the defaults, and copied to their fields
    // further down when their flag was given.
    int maxRooms = f.limits.roomsPerServer, maxClients = f.limits.clientsPerServer, redisTtl = f.redisTtlSeconds;
    // The second line of the synopsis starts with seven blanks, the length of "usage: ", so both
    // forms of the command line up in the help.
    cli::Parser cl("bus-server", "[options]   (serve rooms and lobbies)\n"
                                 "       bus-server --bots N --server HOST:PORT --room NAME [--password P] [--seconds S]");
    // Each target is captured by reference and written during parse. The two list options refuse a
    // value that splits into nothing, such as ",", because their function then returns what it
    // expects. The indent before --server sets the bot options under --bots in the help and has no
    // effect on parsing: they are accepted without --bots too, and then go unused.
    cl.text("--config", configPath, "FILE", "JSON configuration file (see deploy/bus-server.json)")
        .text("--listen", f.listenAddress, "ADDR", "address of the UDP and HTTP ports (default 0.0.0.0)")
        .integer("--port", f.port, 0, 65535, "P", "UDP port (default 7350; 0 picks a free one)")
        .integer("--udp-hosts", f.udpHosts, 1, 16, "K", "listen on UDP ports P..P+K-1, 4,000 players each (default 1)")
        .integer("--http-port", f.httpPort, 0, 65535, "H", "serve /config.json, /time and /status on this TCP port")
        .text("--config-doc", f.configDocPath, "FILE", "the remote configuration document served as /config.json")
        .option("--regions", "a,b,...", "region codes served (default: every region)",
                [&](std::string_view v) { f.regions = splitList(v); return f.regions.empty() ? std::string("a list of region codes") : std::string(); })
        .option("--game-versions", "v,...", "accepted game versions (default: any; versions never meet)",
                [&](std::string_view v) { f.gameVersions = splitList(v); return f.gameVersions.empty() ? std::string("a list of versions") : std::string(); })
        .integer("--tick-hz", f.tickHz, 5, 60, "N", "pose batches per second (default 10)")
        .real("--race-max-speed", f.raceMaxSpeed, 0, 1e6, "M",
              "race finishes count only if no checkpoint came sooner than M m/s allows\n"
              "(default 50; 0 checks their order only, for clients on a virtual clock)")
        .integer("--max-rooms", maxRooms, 1, 1000000, "N", "rooms this server hosts at most (default 2000)")
        .integer("--max-clients", maxClients, 1, 65000, "N", "connections at most (default 12000)")
        .text("--redis", f.redisAddress, "HOST:PORT", "share one lobby with other servers through Redis")
        .integer("--redis-ttl", redisTtl, 2, 3600, "S", "seconds after which a dead server's rooms vanish (default 10)")
        .text("--public-address", f.publicAddress, "HOST", "the address players are sent to (default: --listen, or 127.0.0.1)")
        .text("--name", f.serverName, "NAME", "this server's name in logs, /status and Redis (default HOST:PORT)")
        .text("--cluster", f.cluster, "NAME", "the cluster of its region: clients are told their region as CODE/NAME")
        .choice("--log-level", level, {{"debug", 0}, {"info", 1}, {"warning", 2}, {"error", 3}}, "what the log shows (default info)")
        .integer("--bots", bots.count, 1, 20000, "N", "run N simulated players (rooms of ten; more fill NAME-2, ...)")
        .indent(2)
        .text("--server", server, "HOST:PORT", "the server they play on")
        .text("--room", bots.room, "NAME", "the room to create or join")
        .text("--password", bots.password, "P", "the room's password")
        .real("--seconds", bots.seconds, 0, 86400, "S", "how long they stay in the room (default 10)")
        .text("--region", bots.region, "CODE", "the region they connect to (default asia)")
        .text("--game-version", bots.gameVersion, "V", "the game version they claim (default 1.0.0)");
    // A status of 0 or 2 ends the program here; -1 means the line was read and the work goes on.
    if (int status = cl.parse(argc, argv); status >= 0) {
        if (status == 0) std::fputs(kNotes, stdout);
        return status;
    }

    // Bot mode branches off before the configuration file is read, so --config and the serving
    // options have no effect on it.
    if (cl.given("--bots")) {
        std::string host;
        uint16_t port = 0;
        if (!busnet::parseHostPort(server, host, port)) return cl.refuse("--bots needs --server HOST:PORT");
        // Set here as well, because the call further down is not reached in this mode.
        busnet::setLogLevel(busnet::LogLevel(level));
        bots.host = host;
        bots.ports = {port};
        // The result of the run becomes the exit status.
        return busserver::runBots(bots, std::cout);
    }

    // A second configuration is built up in layers: defaults, then the file, then the
    // environment's password, then the flags. Copying f whole would not do, since its fields
    // without a flag hold defaults and would wipe out the file's values.
    busserver::ServerConfig cfg;
    std::string error;
    // An unreadable configuration counts as a bad command line and exits with 2, whereas a failed
    // start below exits with 1.
    if (cl.given("--config") && !busserver::loadConfigFile(configPath, cfg, error)) return cl.refuse(error);
    // A variable that is set but empty also replaces the file's password.
    if (const char* pw = std::getenv("BUS_SERVER_REDIS_PASSWORD")) cfg.redisPassword = pw;
    if (cl.given("--listen")) cfg.listenAddress = f.listenAddress;
    // Asking given rather than comparing with the default matters: with 9000 in the file, an
    // explicit --port 7350 gives 7350, although that is the default, and leaving the flag out
    // keeps 9000.
    if (cl.given("--port")) cfg.port = f.port;
    if (cl.given("--udp-hosts")) cfg.udpHosts = f.udpHosts;
    if (cl.given("--http-port")) cfg.httpPort = f.httpPort;
    if (cl.given("--config-doc")) cfg.configDocPath = f.configDocPath;
    if (cl.given("--regions")) cfg.regions = f.regions;
    if (cl.given("--game-versions")) cfg.gameVersions = f.gameVersions;
    if (cl.given("--tick-hz")) cfg.tickHz = f.tickHz;
    if (cl.given("--race-max-speed")) cfg.raceMaxSpeed = f.raceMaxSpeed;
    if (cl.given("--max-rooms")) cfg.limits.roomsPerServer = maxRooms;
    if (cl.given("--max-clients")) cfg.limits.clientsPerServer = maxClients;
    if (cl.given("--redis")) cfg.redisAddress = f.redisAddress;
    if (cl.given("--redis-ttl")) {
        cfg.redisTtlSeconds = redisTtl;
        // Rooms expire unless refreshed within the TTL, so the refresh interval is capped at a
        // third of it: --redis-ttl 10 allows at most 3333 ms and 2 allows 666 ms. A shorter
        // interval already configured stays.
        cfg.redisRefreshMs = std::min(cfg.redisRefreshMs, redisTtl * 1000 / 3);
    }
    if (cl.given("--public-address")) cfg.publicAddress = f.publicAddress;
    if (cl.given("--name")) cfg.serverName = f.serverName;
    if (cl.given("--cluster")) cfg.cluster = f.cluster;
    if (cl.given("--log-level")) cfg.logLevel = busnet::LogLevel(level);
    // Set before the server is created, so that messages from its construction and start obey the
    // chosen level.
    busnet::setLogLevel(cfg.logLevel);

    busserver::Server s(cfg);
    if (!s.start(error)) {
        std::fprintf(stderr, "bus-server: %s\n", error.c_str());
        return 1;
    }
    // Set before the handlers are installed, so the first signal they receive already finds the
    // server.
    gServer = &s;
    // Zeroed, so SA_RESTART is off and a blocking system call interrupted by one of these signals
    // can return with EINTR instead of resuming.
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // By default, writing to a connection the other side has closed would kill the process; with
    // the signal ignored, the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    s.run();
    // Cleared before s goes out of scope, so a late signal finds null and not a destroyed server.
    gServer = nullptr;
    return 0;
}
