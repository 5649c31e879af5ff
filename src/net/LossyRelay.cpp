// LossyRelay.cpp - loss and delay between clients and a server on the loopback.
#include "net/LossyRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <queue>
#include <random>
#include <vector>

namespace busnet {

namespace {
using Clock = std::chrono::steady_clock;

// Relays UDP datagrams between clients and a loopback server from one thread, losing some and
// delaying the rest. Each pass of loop() polls the listening socket and the upstream sockets,
// hands what it reads to schedule(), which drops it or queues it with a due time, then sends what
// has come due. The sockets, the queue and the generator in Impl have no lock: start() fills them
// before the thread exists and stop() touches them after joining it. Callers reach the running
// loop through atomics.
struct Held {
    Clock::time_point due;
    int fd;
    sockaddr_in to;
    std::vector<uint8_t> data;
    bool operator>(const Held& o) const { return due > o.due; }
};

// The port fills the low 16 bits and the address the bits above, so two clients share a key only
// if both match.
uint64_t keyOf(const sockaddr_in& a) { return (uint64_t(a.sin_addr.s_addr) << 16) | ntohs(a.sin_port); }
}  // namespace

struct LossyRelay::Impl {
    int listenFd = -1;
    sockaddr_in server{};
    struct Upstream { int fd; sockaddr_in client; };
    std::map<uint64_t, Upstream> upstreams;  // by client address
    // std::greater turns the heap round, so top() is the datagram due soonest.
    std::priority_queue<Held, std::vector<Held>, std::greater<Held>> held;
    std::mt19937 rng;
};

LossyRelay::LossyRelay(Options o) : impl_(std::make_unique<Impl>()), o_(o), loss_(o.loss) { impl_->rng.seed(o.seed); }

LossyRelay::~LossyRelay() { stop(); }

bool LossyRelay::start() {
    Impl& d = *impl_;
    d.listenFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d.listenFd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks a free one and getsockname reads it back. On
    // failure the descriptor stays open until stop() closes it.
    if (::bind(d.listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    socklen_t len = sizeof a;
    ::getsockname(d.listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    d.server.sin_family = AF_INET;
    d.server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    d.server.sin_port = htons(o_.serverPort);
    // Started last, because the loop reads listenFd and server without a lock.
    thread_ = std::thread([this] { loop(); });
    return true;
}

void LossyRelay::stop() {
    stop_.store(true);
    // Join before closing, or the loop could still use a closed descriptor. Datagrams still held
    // are not sent.
    if (thread_.joinable()) thread_.join();
    if (impl_->listenFd >= 0) ::close(impl_->listenFd);
    impl_->listenFd = -1;
    for (auto& [k, u] : impl_->upstreams) ::close(u.fd);
    impl_->upstreams.clear();
}

void LossyRelay::loop() {
    Impl& d = *impl_;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    uint8_t buf[65536];
    auto schedule = [&](int fd, const sockaddr_in& to, const uint8_t* data, size_t n) {
        // unit yields [0, 1), so a loss of 0 drops nothing and 1 drops everything. Datagrams
        // already held are past this test and still go out.
        if (unit(d.rng) < loss_.load(std::memory_order_relaxed)) {
            dropped_++;
            return;
        }
        // With 100 ms delay and 30 ms jitter this gives 70 up to 130 ms; a negative result becomes
        // 0 below.
        double ms = o_.delayMs + (unit(d.rng) * 2 - 1) * o_.jitterMs;
        Held h{Clock::now() + std::chrono::microseconds(int64_t(std::max(0.0, ms) * 1000)), fd, to, std::vector<uint8_t>(data, data + n)};
        d.held.push(std::move(h));
    };
    std::vector<pollfd> fds;
    std::vector<uint64_t> keys;
    while (!stop_.load()) {
        fds.clear();
        keys.clear();
        fds.push_back({d.listenFd, POLLIN, 0});
        for (auto& [k, u] : d.upstreams) {
            fds.push_back({u.fd, POLLIN, 0});
            keys.push_back(k);
        }
        // One millisecond bounds the wait on quiet sockets, so held datagrams leave close to their
        // due time and stop() is noticed soon.
        int timeout = 1;
        ::poll(fds.data(), fds.size(), timeout);
        // client -> server
        if (fds[0].revents & POLLIN) {
            while (true) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                ssize_t n = ::recvfrom(d.listenFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n <= 0) break;
                uint64_t k = keyOf(from);
                auto it = d.upstreams.find(k);
                if (it == d.upstreams.end()) {
                    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                    if (fd < 0) continue;
                    it = d.upstreams.emplace(k, Impl::Upstream{fd, from}).first;
                }
                schedule(it->second.fd, d.server, buf, size_t(n));
            }
        }
        // server -> client
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            // keys is one shorter than fds, whose entry 0 is the listening socket. An upstream
            // added in this pass is first polled in the next.
            const Impl::Upstream& u = d.upstreams[keys[i - 1]];
            while (true) {
                ssize_t n = ::recv(u.fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                // Sent from the listening socket, so the client sees the reply come from the port
                // it wrote to.
                schedule(d.listenFd, u.client, buf, size_t(n));
            }
        }
        auto now = Clock::now();
        while (!d.held.empty() && d.held.top().due <= now) {
            const Held& h = d.held.top();
            ::sendto(h.fd, h.data.data(), h.data.size(), 0, reinterpret_cast<const sockaddr*>(&h.to), sizeof h.to);
            forwarded_++;
            // h refers into the queue, so the pop has to follow its last use.
            d.held.pop();
        }
    }
}

}  // namespace busnet
