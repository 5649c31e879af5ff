// LossyRelay.h - a UDP relay that loses and delays datagrams, for tests and benchmarks of the
// service under a bad network (no root and no network namespaces needed).
//
// Clients send to the relay's port instead of the server's; each client gets its own upstream
// socket, so the server sees one peer per client, as it would without the relay. Every
// datagram, in either direction, is dropped with probability `loss` or held for
// `delayMs` ± `jitterMs` (uniform), so datagrams also overtake each other. Runs on its own
// thread; a fixed seed makes a run repeatable.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace busnet {

class LossyRelay {
public:
    struct Options {
        uint16_t serverPort = 0;   // on 127.0.0.1
        double loss = 0.10;
        double delayMs = 100, jitterMs = 30;
        uint32_t seed = 12345;
    };
    explicit LossyRelay(Options o);
    ~LossyRelay();
    bool start();              // binds 127.0.0.1 on a free port
    void stop();
    uint16_t port() const { return port_; }
    uint64_t dropped() const { return dropped_.load(); }
    // Changes the share of datagrams lost, in both directions, from now on (1 cuts the way).
    void setLoss(double loss) { loss_.store(loss); }
    uint64_t forwarded() const { return forwarded_.load(); }

private:
    void loop();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Options o_;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> dropped_{0}, forwarded_{0};
    std::atomic<double> loss_{0};
};

}  // namespace busnet
