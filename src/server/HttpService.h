// HttpService.h - bus-server's HTTP endpoints (cpp-httplib), on a thread of their own.
//
//   GET /config.json  the remote configuration document (the file of --config-doc), as it is
//                     on disk now: operators can flip "isMaintaining" without a restart
//   GET /time         {"datetime": "2024-05-01T18:04:05.123+06:00"}: the server's local time
//                     in ISO 8601 with its UTC offset
//   GET /status       the server's rooms (name, region, players, maximum, status, open, locked)
//                     and players online, for operators
// Everything is read-only and bounded: requests carry no body, the document is read up to
// 256 KB, /status lists at most 500 rooms. No endpoint ever shows a password (the server has
// none to show: it keeps salted hashes).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/Server.h"

namespace busserver {

class HttpService {
public:
    HttpService(const ServerConfig& cfg, std::function<ServerStatus()> status);
    ~HttpService();
    bool start(std::string& error);  // binds, then serves on its thread
    void stop();
    int port() const { return port_; }

    // The /time document for a moment (for tests: a fixed moment and zone).
    static std::string timeDocument(std::chrono::system_clock::time_point t);
    static std::string statusDocument(const ServerStatus& s);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = -1;
};

}  // namespace busserver
