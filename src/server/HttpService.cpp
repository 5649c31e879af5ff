// HttpService.cpp - /config.json, /time and /status over cpp-httplib.
#include "server/HttpService.h"

#include <httplib.h>

#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>

#include "net/NetLog.h"

namespace busserver {

namespace {
constexpr size_t kMaxDocumentBytes = 256 * 1024;

// Reads the document, or explains why not.
bool readDocument(const std::string& path, std::string& out, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot read " + path;
        return false;
    }
    // One byte more than the limit is requested, so a file of exactly 262144 bytes passes while a
    // longer one fills the extra byte and is refused, without reading the rest of it.
    out.resize(kMaxDocumentBytes + 1);
    in.read(out.data(), std::streamsize(out.size()));
    // Cuts the buffer to what was really read. A short file ends the read early, which is the
    // normal case and not an error; an empty file gives an empty document.
    out.resize(size_t(in.gcount()));
    if (out.size() > kMaxDocumentBytes) {
        why = path + " is larger than 256 KB";
        return false;
    }
    return true;
}
}  // namespace

// Owns the server and the thread that listens for it. The request handlers run on cpp-httplib's
// worker threads, so the status callback is called there, possibly twice at once, and has to do
// its own locking.
struct HttpService::Impl {
    ServerConfig cfg;
    std::function<ServerStatus()> status;
    httplib::Server server;
    std::thread thread;
};

HttpService::HttpService(const ServerConfig& cfg, std::function<ServerStatus()> status) : impl_(std::make_unique<Impl>()) {
    impl_->cfg = cfg;
    impl_->status = std::move(status);
}

HttpService::~HttpService() { stop(); }

std::string HttpService::timeDocument(std::chrono::system_clock::time_point t) {
    std::time_t secs = std::chrono::system_clock::to_time_t(t);
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000);
    if (ms < 0) ms += 1000;
    std::tm tm{};
    // The reentrant form, because localtime() shares one static result and two workers may serve
    // /time together.
    localtime_r(&secs, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    long off = tm.tm_gmtoff;  // seconds east of UTC
    char sign = off < 0 ? '-' : '+';
    // The sign is printed separately, so hours and minutes are taken from the absolute value. An
    // offset of -12600 gives '-', 12600 / 3600 = 3 and 1800 / 60 = 30, printed as "-03:30";
    // dividing the negative number would put a second minus sign in the text.
    off = off < 0 ? -off : off;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, ms, sign, off / 3600, (off % 3600) / 60);
    return nlohmann::json{{"datetime", text}}.dump();
}

std::string HttpService::statusDocument(const ServerStatus& s) {
    // Created as an array so that a server without rooms reports [] and not null.
    nlohmann::json rooms = nlohmann::json::array();
    for (const RoomStatus& r : s.rooms)
        rooms.push_back({{"name", r.name}, {"region", r.region}, {"players", r.players}, {"maxPlayers", r.maxPlayers},
                         {"status", r.status}, {"open", r.open}, {"locked", r.locked}});
    // The room count is passed on from the status rather than taken from the list, which may have
    // been cut short; roomsTruncated tells the reader so. The redis field says "none" when no
    // Redis is configured, whatever the connection flag holds.
    nlohmann::json j{{"server", s.name},
                     {"regions", s.regions},
                     {"playersOnline", s.playersOnline},
                     {"playersInRooms", s.playersInRooms},
                     {"roomCount", s.roomCount},
                     {"rooms", rooms},
                     {"roomsTruncated", s.roomsTruncated},
                     {"uptimeSeconds", s.uptimeSeconds},
                     {"redis", s.redisConfigured ? (s.redisConnected ? "connected" : "unreachable") : "none"}};
    // a name that is not valid UTF-8 cannot reach here (the server refuses it), but a dump
    // must never throw on the operator's page
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Sets limits and routes, binds, then starts the listening thread. Binding happens on the caller's
// thread, so a port in use is reported through error before any thread exists.
bool HttpService::start(std::string& error) {
    Impl& d = *impl_;
    auto& srv = d.server;
    // cpp-httplib takes ownership of the pool. A worker stays with its connection until that
    // closes, so with two of them the time-outs and the keep-alive limit below keep slow clients
    // from holding both for long.
    srv.new_task_queue = [] { return new httplib::ThreadPool(2); };
    srv.set_payload_max_length(1024);
    srv.set_read_timeout(5, 0);
    srv.set_write_timeout(5, 0);
    srv.set_keep_alive_max_count(20);
    std::string docPath = d.cfg.configDocPath;
    srv.Get("/config.json", [docPath](const httplib::Request&, httplib::Response& res) {
        if (docPath.empty()) {
            res.status = 404;
            res.set_content("{\"error\":\"no configuration document is served here\"}", "application/json");
            return;
        }
        std::string body, why;
        if (!readDocument(docPath, body, why)) {
            // The path and the reason go to the log only; the client gets a general message. A
            // missing setting answers 404, while a configured file that cannot be served answers
            // 503.
            busnet::logError("/config.json: " + why);
            res.status = 503;
            res.set_content("{\"error\":\"the configuration document is unavailable\"}", "application/json");
            return;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_content(body, "application/json");
    });
    srv.Get("/time", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(timeDocument(std::chrono::system_clock::now()), "application/json");
    });
    auto status = d.status;
    srv.Get("/status", [status](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(statusDocument(status()), "application/json");
    });
    // anything else that is not a GET is refused by cpp-httplib itself (405/404)
    const std::string& host = d.cfg.listenAddress;
    // Port 0 asks the system for a free port, and port() then tells which one was given.
    if (d.cfg.httpPort == 0) {
        port_ = srv.bind_to_any_port(host);
        if (port_ <= 0) {
            error = "cannot bind an HTTP port on " + host;
            return false;
        }
    } else {
        if (!srv.bind_to_port(host, d.cfg.httpPort)) {
            error = "cannot bind HTTP " + host + ":" + std::to_string(d.cfg.httpPort) + " (in use?)";
            return false;
        }
        port_ = d.cfg.httpPort;
    }
    // The thread refers to the server inside impl_, so it must be joined before impl_ is
    // destroyed; the destructor does this through stop().
    d.thread = std::thread([&srv] { srv.listen_after_bind(); });
    // stop() before the listener runs would leave it running for ever: wait until it does
    for (int i = 0; i < 2000 && !srv.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void HttpService::stop() {
    // Covers a service that never started, one whose bind failed and a repeated call: none of them
    // has a thread to join.
    if (!impl_ || !impl_->thread.joinable()) return;
    // Must come before the join, because the listening thread returns only once the server is told
    // to stop.
    impl_->server.stop();
    impl_->thread.join();
}

}  // namespace busserver
