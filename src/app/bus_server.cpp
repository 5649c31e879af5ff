// bus-server: the realtime service of online play, or simulated players against one.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "net/NetLog.h"
#include "net/Transport.h"
#include "server/Bots.h"
#include "server/Server.h"

namespace {

void usage() {
    std::puts(
        "usage: bus-server [options]            serve rooms and lobbies\n"
        "       bus-server --bots N --server HOST:PORT --room NAME [--password P] [--seconds S]\n"
        "                                       simulated players against a server\n"
        "\n"
        "Serving:\n"
        "  --config FILE         JSON configuration file; flags given here override it\n"
        "  --listen ADDR         address of the UDP and HTTP ports (default 0.0.0.0)\n"
        "  --port P              UDP port (default 7350; 0 picks a free one)\n"
        "  --udp-hosts K         listen on K UDP ports P..P+K-1, 4,000 players each (default 1)\n"
        "  --http-port H         serve /config.json, /time and /status on this TCP port\n"
        "  --config-doc FILE     the remote configuration document served as /config.json\n"
        "  --regions a,b,...     region codes served (default: every region)\n"
        "  --game-versions v,... accepted game versions (default: any; versions never meet)\n"
        "  --tick-hz N           pose batches per second (5..60, default 10)\n"
        "  --max-rooms N         rooms this server hosts at most (default 2000)\n"
        "  --max-clients N       connections at most (default 12000)\n"
        "  --redis HOST:PORT     share one lobby with other servers through Redis; the password,\n"
        "                        if any, comes from BUS_SERVER_REDIS_PASSWORD or the file\n"
        "  --redis-ttl S         seconds after which a dead server's rooms vanish (default 10)\n"
        "  --public-address HOST the address other servers send clients to (default: --listen,\n"
        "                        or 127.0.0.1 when that is 0.0.0.0)\n"
        "  --name NAME           this server's name in logs, /status and Redis (default HOST:PORT)\n"
        "  --log-level L         debug, info, warning or error (default info)\n"
        "\n"
        "Bots:\n"
        "  --bots N              run N simulated players (rooms of at most 10; more fill NAME-2, ...)\n"
        "  --server HOST:PORT    the server to play on\n"
        "  --room NAME           the room to create or join\n"
        "  --password P          the room's password\n"
        "  --seconds S           how long they stay in the room (default 10)\n"
        "  --region CODE         the region to connect to (default asia)\n"
        "  --game-version V      the game version they claim (default 1.0.0)\n"
        "  Exits 0 when every bot got into its room, 1 when any was refused (and prints why).\n"
        "\n"
        "  --help                this text\n"
        "SIGTERM or SIGINT stops the server cleanly: clients are told it is shutting down.");
}

busserver::Server* gServer = nullptr;

void onSignal(int) {
    if (gServer) gServer->stop();
}

bool toInt(const std::string& s, long lo, long hi, long& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && out >= lo && out <= hi;
}

bool toDouble(const std::string& s, double lo, double hi, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && out >= lo && out <= hi;
}

std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= s.size()) {
        size_t c = s.find(',', i);
        if (c == std::string::npos) c = s.size();
        if (c > i) out.push_back(s.substr(i, c - i));
        i = c + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    busserver::ServerConfig cfg;
    busserver::BotOptions bots;
    bool runBots = false;
    std::string server;
    std::vector<std::pair<std::string, std::string>> flags;
    // first pass: --help and --config, so that the other flags override the file
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        }
        if (a.rfind("--", 0) != 0) {
            std::fprintf(stderr, "bus-server: unexpected argument %s (see --help)\n", a.c_str());
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "bus-server: %s needs a value (see --help)\n", a.c_str());
            return 2;
        }
        flags.emplace_back(a, argv[++i]);
    }
    std::string error;
    for (auto& [f, v] : flags)
        if (f == "--config" && !busserver::loadConfigFile(v, cfg, error)) {
            std::fprintf(stderr, "bus-server: %s\n", error.c_str());
            return 2;
        }
    if (const char* pw = std::getenv("BUS_SERVER_REDIS_PASSWORD")) cfg.redisPassword = pw;
    for (auto& flag : flags) {
        const std::string& f = flag.first;  // named, not bound: lambdas below use them
        const std::string& v = flag.second;
        long n = 0;
        double d = 0;
        auto bad = [&](const char* what) {
            std::fprintf(stderr, "bus-server: %s takes %s, not \"%s\"\n", f.c_str(), what, v.c_str());
            return 2;
        };
        if (f == "--config") continue;
        else if (f == "--listen") cfg.listenAddress = v;
        else if (f == "--port") { if (!toInt(v, 0, 65535, n)) return bad("a port 0..65535"); cfg.port = uint16_t(n); }
        else if (f == "--udp-hosts") { if (!toInt(v, 1, 16, n)) return bad("1..16"); cfg.udpHosts = int(n); }
        else if (f == "--http-port") { if (!toInt(v, 0, 65535, n)) return bad("a port 0..65535"); cfg.httpPort = int(n); }
        else if (f == "--config-doc") cfg.configDocPath = v;
        else if (f == "--regions") cfg.regions = splitList(v);
        else if (f == "--game-versions") cfg.gameVersions = splitList(v);
        else if (f == "--tick-hz") { if (!toInt(v, 5, 60, n)) return bad("5..60"); cfg.tickHz = int(n); }
        else if (f == "--max-rooms") { if (!toInt(v, 1, 1000000, n)) return bad("1..1000000"); cfg.limits.roomsPerServer = int(n); }
        else if (f == "--max-clients") { if (!toInt(v, 1, 65000, n)) return bad("1..65000"); cfg.limits.clientsPerServer = int(n); }
        else if (f == "--redis") cfg.redisAddress = v;
        else if (f == "--redis-ttl") { if (!toInt(v, 2, 3600, n)) return bad("2..3600 seconds"); cfg.redisTtlSeconds = int(n); cfg.redisRefreshMs = std::min(cfg.redisRefreshMs, int(n) * 1000 / 3); }
        else if (f == "--public-address") cfg.publicAddress = v;
        else if (f == "--name") cfg.serverName = v;
        else if (f == "--log-level") { if (!busnet::parseLogLevel(v, cfg.logLevel)) return bad("debug, info, warning or error"); }
        else if (f == "--bots") { if (!toInt(v, 1, 20000, n)) return bad("1..20000"); bots.count = int(n); runBots = true; }
        else if (f == "--server") server = v;
        else if (f == "--room") bots.room = v;
        else if (f == "--password") bots.password = v;
        else if (f == "--seconds") { if (!toDouble(v, 0, 86400, d)) return bad("0..86400 seconds"); bots.seconds = d; }
        else if (f == "--region") bots.region = v;
        else if (f == "--game-version") bots.gameVersion = v;
        else {
            std::fprintf(stderr, "bus-server: unknown option %s (see --help)\n", f.c_str());
            return 2;
        }
    }
    busnet::setLogLevel(cfg.logLevel);

    if (runBots) {
        std::string host;
        uint16_t port = 0;
        if (!busnet::parseHostPort(server, host, port)) {
            std::fprintf(stderr, "bus-server: --bots needs --server HOST:PORT\n");
            return 2;
        }
        bots.host = host;
        bots.ports = {port};
        return busserver::runBots(bots, std::cout);
    }

    busserver::Server s(cfg);
    if (!s.start(error)) {
        std::fprintf(stderr, "bus-server: %s\n", error.c_str());
        return 1;
    }
    gServer = &s;
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    s.run();
    gServer = nullptr;
    return 0;
}
