// Server.cpp - bus-server's loop and connections.
//
// Section map
//   1. Start and stop     UDP hosts and their pose sockets, the wake-up descriptor, HTTP, Redis
//   2. The loop           poll every socket, read poses, service ENet, tick, housekeeping
//   3. Connections        connect, Hello, refusals, strikes, disconnect
//   4. Sending            and pose frames in and out
//   5. Housekeeping       time-outs, lobby statistics, the Redis directory, /status
//   6. ServerThread
#include "server/Server.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>

#include "net/NetLog.h"
#include "net/Regions.h"
#include "net/Transport.h"
#include "server/HttpService.h"
#include "server/PosePort.h"
#include "server/ServerImpl.h"

namespace busserver {

using busnet::logDebug;
using busnet::logError;
using busnet::logInfo;
using busnet::logWarning;

namespace {
thread_local Server::Impl* serving = nullptr;  // the server whose loop runs on this thread
}

// ---------------------------------------------------------------------------------------------
// Passwords
// ---------------------------------------------------------------------------------------------
namespace {
void sha256(const unsigned char* salt, size_t saltLen, const std::string& text, unsigned char out[32]) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned int len = 32;
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, salt, saltLen);
    EVP_DigestUpdate(ctx, text.data(), text.size());
    EVP_DigestFinal_ex(ctx, out, &len);
    EVP_MD_CTX_free(ctx);
}
}  // namespace

void PasswordHash::assign(const std::string& password) {
    if (password.empty()) {
        set = false;
        return;
    }
    if (RAND_bytes(salt.data(), int(salt.size())) != 1)
        for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<unsigned char>(std::rand());
    sha256(salt.data(), salt.size(), password, digest.data());
    set = true;
}

bool PasswordHash::matches(const std::string& attempt) const {
    if (!set) return true;
    unsigned char d[32];
    sha256(salt.data(), salt.size(), attempt, d);
    return CRYPTO_memcmp(d, digest.data(), sizeof d) == 0;
}

// ---------------------------------------------------------------------------------------------
// 1. Start and stop
// ---------------------------------------------------------------------------------------------
Server::Server(ServerConfig cfg) : impl_(std::make_unique<Impl>()) { impl_->cfg = std::move(cfg); }

Server::~Server() {
    if (impl_->http) impl_->http->stop();
    if (impl_->directory) impl_->directory->stop();
    for (ENetHost* h : impl_->hosts) enet_host_destroy(h);
    for (int fd : impl_->poseSockets)
        if (fd >= 0) ::close(fd);
    if (impl_->wakeFd >= 0) ::close(impl_->wakeFd);
}

const ServerConfig& Server::config() const { return impl_->cfg; }
uint16_t Server::udpPort(int host) const { return host >= 0 && host < int(impl_->ports.size()) ? impl_->ports[size_t(host)] : 0; }
int Server::httpPort() const { return impl_->http ? impl_->http->port() : -1; }
uint32_t Server::nowMs() const { return uint32_t(busnet::steadyMs() - impl_->startMs); }

ServerStatus Server::status() const {
    std::lock_guard<std::mutex> lock(impl_->statusMutex);
    return impl_->statusSnapshot;
}

void Server::Impl::refreshNow() { nowMs = busnet::steadyMs(); }

bool Server::start(std::string& error) {
    Impl& s = *impl_;
    if (!validateConfig(s.cfg, error)) return false;
    if (!busnet::initialiseTransport()) {
        error = "the network layer (ENet) could not start";
        return false;
    }
    busnet::setLogLevel(s.cfg.logLevel);
    s.refreshNow();
    s.startMs = s.now();
    s.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s.wakeFd < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    for (int i = 0; i < s.cfg.udpHosts; ++i) {
        ENetAddress addr{};
        if (enet_address_set_host_ip(&addr, s.cfg.listenAddress.c_str()) != 0 &&
            enet_address_set_host(&addr, s.cfg.listenAddress.c_str()) != 0) {
            error = "cannot use the listen address " + s.cfg.listenAddress;
            return false;
        }
        addr.port = s.cfg.port == 0 ? 0 : uint16_t(s.cfg.port + i);
        PosePort port;
        std::string why, note;
        if (!openPosePort(addr, Impl::kPoseBufferBytes, port, why, note)) {
            error = "cannot bind UDP " + s.cfg.listenAddress + ":" + std::to_string(addr.port) + " (" + why + ")";
            return false;
        }
        if (!note.empty()) logInfo("UDP port " + std::to_string(port.port) + ": " + note);
        // a little headroom over peersPerHost, so that a full host can still say where to go
        size_t peers = size_t(std::min(4095, s.cfg.peersPerHost + 16));
        // an unbound host, given the port's ENet socket in place of its own
        ENetHost* h = enet_host_create(nullptr, peers, busnet::kChannelCount, 0, 0);
        if (!h) {
            ::close(port.enetSocket);
            if (port.poseSocket >= 0) ::close(port.poseSocket);
            error = "cannot start ENet on UDP " + s.cfg.listenAddress + ":" + std::to_string(port.port);
            return false;
        }
        enet_socket_destroy(h->socket);
        h->socket = port.enetSocket;
        h->address = addr;
        h->address.port = port.port;
        busnet::configureHost(h, s.cfg.limits, 4 << 20);
        h->intercept = &Impl::interceptDatagram;
        s.hosts.push_back(h);
        s.poseSockets.push_back(port.poseSocket);
        s.hostDirty.push_back(false);
        s.frameQueues.emplace_back();
        s.ports.push_back(port.port);
    }
    s.enetServicedMs.assign(s.hosts.size(), 0);
    // a frame of posesPerMessage poses is 20 bytes a pose and a few dozen around them
    const auto& l = s.cfg.limits;
    s.poseBatch = std::make_unique<DatagramBatch>(Impl::kPoseBatch, size_t(std::clamp(64 + 24 * l.posesPerMessage, 2048, std::max(2048, l.maxPacketBytes))));
    s.publicHost = s.cfg.publicAddress;
    if (s.publicHost.empty()) s.publicHost = s.cfg.listenAddress == "0.0.0.0" ? "127.0.0.1" : s.cfg.listenAddress;
    if (s.cfg.serverName.empty()) s.cfg.serverName = s.publicHost + ":" + std::to_string(s.ports[0]);
    s.serverId = s.cfg.serverName;
    if (s.cfg.httpPort >= 0) {
        s.http = std::make_unique<HttpService>(s.cfg, [this] { return status(); });
        if (!s.http->start(error)) return false;
    }
    if (!s.cfg.redisAddress.empty()) {
        Directory::Options o;
        if (!busnet::parseHostPort(s.cfg.redisAddress, o.host, o.port)) {
            error = "the Redis address is HOST:PORT, not \"" + s.cfg.redisAddress + "\"";
            return false;
        }
        o.password = s.cfg.redisPassword;
        o.serverId = s.serverId;
        o.publicHost = s.publicHost;
        o.ports = s.ports;
        o.regions = s.cfg.regions;
        o.ttlSeconds = s.cfg.redisTtlSeconds;
        o.refreshMs = s.cfg.redisRefreshMs;
        s.directory = std::make_unique<Directory>(o);
        int fd = s.wakeFd;
        s.directory->wake = [fd] {
            uint64_t one = 1;
            ssize_t ignored = ::write(fd, &one, sizeof one);
            (void)ignored;
        };
        s.directory->start();
    }
    s.refreshStatus();
    std::string ports;
    for (uint16_t p : s.ports) ports += (ports.empty() ? "" : ",") + std::to_string(p);
    std::string regions;
    for (auto& r : s.cfg.regions) regions += (regions.empty() ? "" : ",") + r;
    logInfo("bus-server '" + s.cfg.serverName + "' listening on UDP " + s.cfg.listenAddress + ":" + ports +
            (s.http ? ", HTTP port " + std::to_string(s.http->port()) : std::string()) + ", regions " +
            (regions.empty() ? std::string("all") : regions) + (s.directory ? ", Redis " + s.cfg.redisAddress : std::string(", alone")));
    return true;
}

void Server::stop() {
    impl_->stopRequested.store(true);
    if (impl_->wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t ignored = ::write(impl_->wakeFd, &one, sizeof one);  // async-signal-safe
        (void)ignored;
    }
}

// ---------------------------------------------------------------------------------------------
// 2. The loop
// ---------------------------------------------------------------------------------------------
void Server::run() {
    Impl& s = *impl_;
    if (s.hosts.empty()) return;
    using Clock = std::chrono::steady_clock;
    // the tick is a whole number of parts (10 Hz: 100 ms of ten 10-ms parts)
    s.slotMs = std::max<uint64_t>(1, uint64_t(1000 / s.cfg.tickHz) / Impl::kSlots);
    s.tickMs = s.slotMs * Impl::kSlots;
    s.nextSlotMs = s.startMs + s.slotMs;
    s.nextHousekeepingMs = s.startMs + 1000;
    s.nextPublishMs = s.startMs;
    // fds: ENet's socket of each host, then each host's pose socket, then the wake-up
    size_t hostCount = s.hosts.size();
    std::vector<pollfd> fds(2 * hostCount + 1);
    serving = &s;  // for interceptDatagram(): this thread services the hosts
    // Every pass over a host costs time for each of its connections (ENet walks them all to
    // send and read), so under load passes are spaced apart and datagrams gather: 0.25 ms
    // apart with few players, up to 1 ms with ten thousand. A pose waits at most that long
    // in the socket: its room's batch goes out in the pass that reads the room's last pose.
    // ENet's own traffic (room requests, calls, acknowledgements) waits longer under load, as
    // each of ENet's passes walks every connection of the host (three times with a flush):
    // with few players a host is serviced as soon as it reads anything and its answers leave
    // at once; under load its passes are enetServiceGapMs apart (up to 10 ms), the answers to
    // what a pass read leave with it, and what the loop's timers queue leaves with the next.
    auto lastPass = Clock::now();
    bool busy = false;
    size_t firstEnetHost = 0;  // where the ENet passes begin (see kEnetBudgetMs)
    while (!s.stopRequested.load()) {
        auto dueAt = Clock::time_point(std::chrono::milliseconds(std::min(s.nextSlotMs, s.nextPoseFlushMs())));
        if (busy) {
            auto minPass = std::chrono::microseconds(std::clamp<int64_t>(int64_t(s.clients.size()) / 10, 250, 1000));
            std::this_thread::sleep_until(std::min(lastPass + minPass, dueAt));
        }
        s.refreshNow();
        uint64_t enetGap = s.enetServiceGapMs();
        // Wake for the lobby's tick, a batch whose time is up, a host whose ENet pass is due,
        // and at least every 20 ms so that ENet's resends and pings go out on time.
        uint64_t wakeMs = std::min(s.nextSlotMs, s.nextPoseFlushMs());
        for (size_t i = 0; i < hostCount; ++i) {
            bool due = s.now() >= s.enetServicedMs[i] + enetGap;
            fds[i] = {s.hosts[i]->socket, short(due ? POLLIN : 0), 0};
            // a host that is not due yet is woken for when it is: it may hold datagrams or answers
            wakeMs = std::min(wakeMs, s.enetServicedMs[i] + (due ? uint64_t(Impl::kEnetIdleMs) : enetGap));
            if (due && s.hostDirty[i]) wakeMs = s.now();  // answers are waiting to leave
            fds[hostCount + i] = {s.poseSockets[i], POLLIN, 0};  // -1: ignored by poll
        }
        fds.back() = {s.wakeFd, POLLIN, 0};
        auto wait = std::clamp<Clock::duration>(Clock::time_point(std::chrono::milliseconds(wakeMs)) - Clock::now(), Clock::duration::zero(),
                                                std::chrono::milliseconds(Impl::kEnetIdleMs));
        timespec ts{time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
        ::ppoll(fds.data(), fds.size(), &ts, nullptr);
        lastPass = Clock::now();
        s.refreshNow();
        uint64_t passMs = s.now();
        busy = false;
        if (fds.back().revents & POLLIN) {
            uint64_t v;
            while (::read(s.wakeFd, &v, sizeof v) > 0) {}
        }
        for (size_t i = 0; i < hostCount; ++i)
            if (fds[hostCount + i].revents & POLLIN) busy |= s.readPoseSocket(int(i));
        // the batches of rooms whose players have all sent leave now, before ENet's passes
        s.sendFrames();
        // Each ENet pass walks every connection of its host and can take a millisecond or more
        // (a burst of calls to rooms, or of time syncs): between the passes the pose sockets are
        // read again and the batches that filled leave, so that a pose waits for one pass at
        // most, not for all of them.
        auto lastRelay = Clock::now();
        auto relayBetweenPasses = [&] {
            if (Clock::now() - lastRelay < std::chrono::microseconds(Impl::kRelayGapUs)) return;
            busy |= s.readPoseSockets();
            s.sendFrames();
            lastRelay = Clock::now();
        };
        // ENet's passes of one loop pass stop once they have taken kEnetBudgetMs (a crowd
        // connecting, or many players' time syncs at once, can make each host's pass take
        // milliseconds): the hosts left over are still due and come first in the next loop pass,
        // after the pose frames that arrived meanwhile have been read and relayed.
        auto enetUntil = Clock::now() + std::chrono::milliseconds(Impl::kEnetBudgetMs);
        for (size_t k = 0; k < hostCount; ++k) {
            size_t i = (firstEnetHost + k) % hostCount;
            bool due = passMs >= s.enetServicedMs[i] + enetGap;
            if ((due && ((fds[i].revents & POLLIN) || s.hostDirty[i])) || passMs >= s.enetServicedMs[i] + Impl::kEnetIdleMs) {
                if (Clock::now() >= enetUntil) {
                    firstEnetHost = i;
                    busy = true;
                    break;
                }
                s.hostDirty[i] = false;  // the pass sends what was queued
                int read = s.serviceHost(int(i));
                busy |= read > 0;
                // what the pass's messages queued (answers, calls to a room) leaves with it
                if (s.hostDirty[i]) {
                    enet_host_flush(s.hosts[i]);
                    s.hostDirty[i] = false;
                }
                relayBetweenPasses();
                // a pass that read its most (a crowd connecting at once) leaves more waiting:
                // the host is due again at once
                s.enetServicedMs[i] = read >= Impl::kEnetReadsPerPass ? passMs - std::min(passMs, enetGap) : passMs;
            }
        }
        if (s.directory) {
            for (auto& r : s.directory->takeClaims()) s.finishCreate(r.token, r.granted);
            if (s.directory->remoteVersion() != s.remoteVersion) {
                s.remoteVersion = s.directory->remoteVersion();
                s.remote = s.directory->remote();
                for (auto& [p, l] : s.lobbies) l.dirty = true;
            }
        }
        s.refreshNow();
        uint64_t now = s.now();
        // A batch still missing poses leaves short when its wait is up; the missing ones may
        // have arrived while this pass ran (a pass under load takes longer than the wait), and
        // each would then go out again in a frame of its own to every player of the room. So
        // the pose sockets are read once more before any batch leaves short.
        if (s.nextPoseFlushMs() <= now) busy |= s.readPoseSockets();
        s.flushDuePoses();
        if (now >= s.nextSlotMs) {
            // the part of the tick that is due; one that fell behind is skipped, never repeated
            uint64_t part = (now - s.startMs) / s.slotMs;
            s.tickSlot(int(part % Impl::kSlots));
            s.nextSlotMs = s.startMs + (part + 1) * s.slotMs;
        }
        if (now >= s.nextHousekeepingMs) {
            s.housekeeping();
            s.nextHousekeepingMs = now + 1000;
        }
        if (s.directory && now >= s.nextPublishMs) {
            s.syncDirectory();
            s.nextPublishMs = now + uint64_t(s.cfg.redisRefreshMs);
        }
        // what the handlers and the tick queued; ENet's own acknowledgements and pings went out
        // with the service pass already
        s.sendFrames();
        // (under load, where the host had no pass now, they wait for its next one, see above)
        for (size_t i = 0; i < hostCount; ++i)
            if (s.hostDirty[i] && (enetGap == 0 || s.enetServicedMs[i] == passMs)) {
                enet_host_flush(s.hosts[i]);
                s.hostDirty[i] = false;
            }
    }
    s.shutdownClients();
    logInfo("bus-server '" + s.cfg.serverName + "' stopped");
}

int Server::Impl::serviceHost(int h) {
    ENetHost* host = hosts[size_t(h)];
    ENetEvent ev;
    // service() reads the socket (up to 256 datagrams) and sends; check_events() hands out the
    // rest of what it read without another pass over every connection. A connection made or
    // closed stops service()'s reading at that datagram, so after one it is called again: a
    // crowd connecting at once is let in many per pass, not one.
    enet_uint32 before = host->totalReceivedPackets;
    int any = 0;
    for (int round = 0; round < kServicesPerPass; ++round) {
        int r = enet_host_service(host, &ev, 0);
        if (r <= 0) break;
        any = 1;
        bool stopped = ev.type == ENET_EVENT_TYPE_CONNECT || ev.type == ENET_EVENT_TYPE_DISCONNECT;
        while (r > 0) {
            switch (ev.type) {
                case ENET_EVENT_TYPE_CONNECT: onConnect(ev.peer, h); break;
                case ENET_EVENT_TYPE_DISCONNECT: onDisconnect(ev.peer); break;
                case ENET_EVENT_TYPE_RECEIVE: {
                    auto* c = static_cast<Client*>(ev.peer->data);
                    if (c && !c->closing) onReceive(*c, ev.packet, ev.channelID);
                    enet_packet_destroy(ev.packet);
                    break;
                }
                default: break;
            }
            r = enet_host_check_events(host, &ev);
        }
        if (!stopped) break;
    }
    return std::max(any, int(host->totalReceivedPackets - before));
}

// ---------------------------------------------------------------------------------------------
// 3. Connections
// ---------------------------------------------------------------------------------------------
void Server::Impl::onConnect(ENetPeer* peer, int host) {
    auto c = std::make_unique<Client>();
    c->id = nextClientId++;
    if (nextClientId == 0) nextClientId = 1;
    c->peer = peer;
    c->host = host;
    c->address = busnet::addressText(peer->address);
    c->connectedMs = c->lastMessageMs = now();
    const auto& l = cfg.limits;
    c->calls.setup(l.callsPerSecond, l.callsBurst, c->connectedMs);
    c->poses.setup(l.posesPerSecond, l.posesBurst, c->connectedMs);
    c->writes.setup(l.writesPerSecond, l.writesBurst, c->connectedMs);
    c->syncs.setup(5, 10, c->connectedMs);
    enet_peer_timeout(peer, 0, uint32_t(l.peerTimeoutMinMs), uint32_t(l.peerTimeoutMaxMs));
    // ENet's throttle reads a round trip longer than the last as congestion and shrinks the
    // reliable window, down to one datagram in flight. A connection's reliable traffic is a
    // few small messages a second, and a busy server's round trips vary with its passes (and a
    // crowd joining at once), so the throttle turned a busy minute into seconds of queueing:
    // it is kept open (the setting goes to the client too).
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
    peer->data = c.get();
    logDebug("connection " + std::to_string(c->id) + " from " + c->address);
    if (int(clients.size()) >= cfg.limits.clientsPerServer) {
        Client& ref = *c;
        clients[c->id] = std::move(c);
        refuseConnection(ref, wire::RefuseCode::ServerFull, "the server is full");
        return;
    }
    clients[c->id] = std::move(c);
}

void Server::Impl::onDisconnect(ENetPeer* peer) {
    auto* c = static_cast<Client*>(peer->data);
    peer->data = nullptr;
    if (!c) return;
    if (c->room) leaveRoom(*c, wire::LeaveCause::Left, false);
    leaveLobby(*c);
    for (auto it = pendingCreates.begin(); it != pendingCreates.end();)
        it = it->second.clientId == c->id ? pendingCreates.erase(it) : std::next(it);
    if (c->welcomed) {
        --welcomedCount;
        if (--partitionPlayers[c->partition] <= 0) partitionPlayers.erase(c->partition);
        markLobby(c->partition);
    }
    if (c->poseToken) byPoseToken.erase(c->poseToken);
    logDebug("connection " + std::to_string(c->id) + " (" + c->nickname + ") closed");
    clients.erase(c->id);
}

void Server::Impl::onReceive(Client& c, ENetPacket* packet, uint8_t channel) {
    size_t maxBytes = size_t(cfg.limits.maxPacketBytes);
    if (channel == busnet::kPoseChannel && c.welcomed) {
        if (const wire::PoseFrame* f = busnet::verifyPoses(packet->data, packet->dataLength, maxBytes)) {
            c.lastMessageMs = now();
            poses(c, *f);
        } else {
            strike(c, "a malformed pose frame");
        }
        return;
    }
    const wire::Envelope* env = channel == busnet::kReliableChannel ? busnet::verify(packet->data, packet->dataLength, maxBytes) : nullptr;
    if (!env) {
        if (!c.welcomed) {
            refuseConnection(c, wire::RefuseCode::Protocol, "not a message of this protocol");
            return;
        }
        logWarning("malformed message from " + c.address + " (" + c.nickname + ", " + std::to_string(packet->dataLength) + " bytes)");
        strike(c, "malformed message");
        return;
    }
    c.lastMessageMs = now();
    if (!c.welcomed) {
        if (env->message_type() != wire::Message::Hello) {
            refuseConnection(c, wire::RefuseCode::Protocol, "the first message must be Hello");
            return;
        }
        onHello(c, *env->message_as_Hello());
        return;
    }
    dispatch(c, *env);
}

void Server::Impl::onHello(Client& c, const wire::Hello& m) {
    if (m.protocol() != busnet::kProtocolVersion) {
        refuseConnection(c, wire::RefuseCode::Protocol,
                         "this server speaks protocol " + std::to_string(busnet::kProtocolVersion) + ", the client " +
                             std::to_string(m.protocol()));
        return;
    }
    std::string version(busnet::str(m.game_version()));
    if (version.empty() || int(version.size()) > cfg.limits.gameVersionBytes ||
        (!cfg.gameVersions.empty() && std::find(cfg.gameVersions.begin(), cfg.gameVersions.end(), version) == cfg.gameVersions.end())) {
        refuseConnection(c, wire::RefuseCode::GameVersion, "game version \"" + version.substr(0, 32) + "\" is not served here");
        return;
    }
    std::string nick(busnet::str(m.nickname()));
    int chars = busnet::utf8Chars(nick);
    if (chars < 1 || chars > cfg.limits.nicknameChars || busnet::isBlank(nick)) {
        refuseConnection(c, wire::RefuseCode::Nickname,
                         "a nickname is 1 to " + std::to_string(cfg.limits.nicknameChars) + " characters of text");
        return;
    }
    std::string region(busnet::str(m.region()));
    if (!cfg.servesRegion(region)) {
        // another server of the shared lobby may serve it
        for (const RemoteServer& rs : remote->servers) {
            bool serves = rs.regions.empty() || std::find(rs.regions.begin(), rs.regions.end(), region) != rs.regions.end();
            if (!serves || rs.ports.empty() || !busnet::findRegion(region)) continue;
            auto& b = writer.begin();
            sendTo(c, wire::CreateRedirect(b, b.CreateString(rs.host), rs.ports[0], 0));
            logInfo(c.address + " asked for region " + region + ": sent to " + rs.id);
            return;
        }
        refuseConnection(c, wire::RefuseCode::Region, "region \"" + region.substr(0, 16) + "\" is not served");
        return;
    }
    // a full UDP host sends newcomers to the least loaded one
    if (int(hosts[size_t(c.host)]->connectedPeers) > cfg.peersPerHost && hosts.size() > 1) {
        size_t best = 0;
        for (size_t i = 1; i < hosts.size(); ++i)
            if (hosts[i]->connectedPeers < hosts[best]->connectedPeers) best = i;
        if (int(hosts[best]->connectedPeers) < cfg.peersPerHost) {
            auto& b = writer.begin();
            sendTo(c, wire::CreateRedirect(b, b.CreateString(publicHost), ports[best], 0));
            return;
        }
        refuseConnection(c, wire::RefuseCode::ServerFull, "the server is full");
        return;
    }
    c.welcomed = true;
    do {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&c.poseToken), sizeof c.poseToken) != 1) c.poseToken = uint32_t(std::rand()) * 2654435761u + c.id;
    } while (c.poseToken == 0 || byPoseToken.count(c.poseToken));
    byPoseToken[c.poseToken] = &c;
    c.nickname = nick;
    c.gameVersion = version;
    c.region = region;
    c.partition = region + "/" + version;
    ++welcomedCount;
    ++partitionPlayers[c.partition];
    markLobby(c.partition);
    auto& b = writer.begin();
    std::string named = cfg.cluster.empty() ? region : region + "/" + cfg.cluster;
    sendTo(c, wire::CreateWelcome(b, b.CreateString(named), serverTime(), uint16_t(tickMs), b.CreateString(cfg.serverName), c.poseToken));
    logDebug("welcomed " + c.nickname + " (" + c.address + ") in " + c.partition);
}

void Server::Impl::refuseConnection(Client& c, wire::RefuseCode code, const std::string& message) {
    if (c.closing) return;
    auto& b = writer.begin();
    sendTo(c, wire::CreateRefused(b, code, b.CreateString(message)));
    logInfo("closing connection " + std::to_string(c.id) + " from " + c.address + (c.nickname.empty() ? "" : " (" + c.nickname + ")") +
            ": " + message);
    c.closing = true;
    if (c.room) leaveRoom(c, wire::LeaveCause::Left, false);
    leaveLobby(c);
    if (c.peer) {
        enet_peer_disconnect_later(c.peer, busnet::kRefuseDataBase + uint32_t(code));
        hostDirty[size_t(c.host)] = true;
    }
}

void Server::Impl::strike(Client& c, const std::string& why) {
    uint64_t t = now();
    if (t - c.strikeWindowStart > uint64_t(cfg.limits.strikeWindowMs)) {
        c.strikeWindowStart = t;
        c.strikes = 0;
    }
    if (++c.strikes >= cfg.limits.strikes) {
        logWarning("disconnecting " + c.address + " (" + c.nickname + "): " + std::to_string(c.strikes) +
                   " refused or malformed messages in a short time, the last: " + why);
        refuseConnection(c, wire::RefuseCode::Abuse, "too many refused or malformed messages");
    }
}

void Server::Impl::refuse(Client& c, wire::Request request, int16_t code, const std::string& message, int subject) {
    auto& b = writer.begin();
    sendTo(c, wire::CreateRequestFailed(b, request, code, b.CreateString(message), subject));
    bool limit = code == int16_t(RefusalCode::OverLimit) || code == int16_t(RefusalCode::RateLimited) ||
                 code == int16_t(RefusalCode::Malformed) || code == int16_t(RefusalCode::NotAllowed) ||
                 code == int16_t(JoinCode::InvalidName) || code == int16_t(JoinCode::InvalidOptions);
    std::string line = "refused " + std::string(wire::EnumNameRequest(request)) + " from " + c.nickname + " (" + c.address +
                       "): " + message;
    if (limit) {
        logWarning(line);
        strike(c, message);
    } else {
        logInfo(line);
    }
}

bool Server::Impl::checkRate(Client& c, TokenBucket& bucket, wire::Request request) {
    if (bucket.take(now())) return true;
    refuse(c, request, int16_t(RefusalCode::RateLimited), "too many requests per second");
    return false;
}

// ---------------------------------------------------------------------------------------------
// 4. Sending
// ---------------------------------------------------------------------------------------------

void Server::Impl::sendBytes(Client& c, std::span<const uint8_t> bytes, uint8_t channel) {
    if (c.peer && busnet::sendBytes(c.peer, channel, bytes)) hostDirty[size_t(c.host)] = true;
}

// ENet's intercept hook, called for every datagram a host reads: the pose frames of welcomed
// clients are handled here and never reach ENet (no allocation, no queue, no event); anything
// else goes on to ENet. With the port's pose socket (server/PosePort.h) the kernel sends pose
// frames there instead, and this sees only the odd one (an old kernel, a frame cut short).
int Server::Impl::interceptDatagram(ENetHost* host, ENetEvent*) {
    Impl* s = serving;
    if (!s) return 0;
    const wire::PoseFrame* f = busnet::receivedPoseFrame(host, size_t(s->cfg.limits.maxPacketBytes));
    if (!f) return 0;
    s->poseDatagram(*f, host->receivedAddress, host->serviceTime);
    return 1;
}

void Server::Impl::poseDatagram(const wire::PoseFrame& f, const ENetAddress& from, enet_uint32 enetTime, double arrivedAt) {
    Client* c = nullptr;
    if (auto it = byPoseToken.find(f.token()); it != byPoseToken.end()) c = it->second;
    // nobody's token, or a token from another address than its connection's: a stray or a
    // forgery, dropped without a strike (which would let anybody get a player disconnected)
    if (!c || !c->peer || c->closing || !busnet::sameAddress(from, c->peer->address)) {
        ++framesDropped;
        return;
    }
    // the client is alive: ENet need not ping it while its frames arrive (as its own packets do)
    c->peer->lastReceiveTime = enetTime;
    c->lastMessageMs = now();
    poses(*c, f, arrivedAt);
}

bool Server::Impl::readPoseSocket(int h) {
    int fd = poseSockets[size_t(h)];
    ENetHost* host = hosts[size_t(h)];
    size_t maxBytes = size_t(cfg.limits.maxPacketBytes);
    int total = 0;
    // a bounded number of batches per pass, so that a flood cannot hold the loop
    for (int round = 0; round < kPoseBatchesPerPass; ++round) {
        int n = poseBatch->receive(fd);
        for (int i = 0; i < n; ++i) {
            auto bytes = poseBatch->data(i);
            if (const wire::PoseFrame* f = busnet::verifyPoses(bytes.data(), bytes.size(), maxBytes)) poseDatagram(*f, poseBatch->from(i), host->serviceTime, poseBatch->arrivedAt(i));
            else ++framesDropped;
        }
        total += n;
        if (n < int(poseBatch->capacity())) break;
    }
    host->totalReceivedPackets += enet_uint32(total);  // for /status: what the port read
    return total > 0;
}

bool Server::Impl::readPoseSockets() {
    bool any = false;
    for (size_t h = 0; h < poseSockets.size(); ++h)
        if (poseSockets[h] >= 0) any |= readPoseSocket(int(h));
    return any;
}

void Server::Impl::queueFrame(Client& c, std::span<const uint8_t> bytes) {
    if (!c.peer) return;
    FrameQueue& q = frameQueues[size_t(c.host)];
    q.frames.emplace_back(q.bytes.size(), bytes.size());
    q.bytes.insert(q.bytes.end(), bytes.begin(), bytes.end());
    q.to.push_back(c.peer->address);
}

void Server::Impl::sendFrames() {
    // scratch reused pass after pass: sending allocates nothing once it has grown
    static thread_local std::vector<sockaddr_in> to;
    static thread_local std::vector<iovec> iov;
    static thread_local std::vector<mmsghdr> msgs;
    for (size_t h = 0; h < frameQueues.size(); ++h) {
        FrameQueue& q = frameQueues[h];
        size_t n = q.frames.size();
        if (n == 0) continue;
        to.resize(n);
        iov.resize(n);
        msgs.resize(n);
        for (size_t i = 0; i < n; ++i) {
            to[i] = sockaddr_in{};
            to[i].sin_family = AF_INET;
            to[i].sin_addr.s_addr = q.to[i].host;  // ENet keeps it in network order
            to[i].sin_port = htons(q.to[i].port);
            iov[i] = {q.bytes.data() + q.frames[i].first, q.frames[i].second};
            msgs[i] = mmsghdr{};
            msgs[i].msg_hdr.msg_name = &to[i];
            msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        size_t done = 0;
        while (done < n) {
            int fd = poseSockets[h] >= 0 ? poseSockets[h] : hosts[h]->socket;  // the same port either way
            int r = ::sendmmsg(fd, msgs.data() + done, unsigned(std::min<size_t>(n - done, 512)), 0);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {  // the socket's buffer is full (or refuses one): a lost batch, like any
                ++framesDropped;
                ++done;
                continue;
            }
            for (int k = 0; k < r; ++k) frameBytesOut += msgs[done + size_t(k)].msg_len;
            framePacketsOut += uint64_t(r);
            done += size_t(r);
        }
        q.bytes.clear();
        q.frames.clear();
        q.to.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// 5. Housekeeping
// ---------------------------------------------------------------------------------------------
void Server::Impl::tickSlot(int slot) {
    if (slot == 0)
        for (auto& [p, l] : lobbies)
            if (l.dirty && !l.members.empty()) publishLobby(l);
}

void Server::Impl::housekeeping() {
    uint64_t t = now();
    std::vector<Client*> late;
    for (auto& [id, c] : clients) {
        if (c->closing) continue;
        if (!c->welcomed && t - c->connectedMs > uint64_t(cfg.limits.helloTimeoutMs)) late.push_back(c.get());
        else if (c->welcomed && !c->room && t - c->lastMessageMs > uint64_t(cfg.limits.idleTimeoutMs)) late.push_back(c.get());
    }
    for (Client* c : late)
        refuseConnection(*c, c->welcomed ? wire::RefuseCode::Idle : wire::RefuseCode::HelloTimeout,
                         c->welcomed ? "idle for too long" : "no Hello in time");
    for (auto& [p, l] : lobbies) sendLobbyStats(l, false);
    refreshStatus();
}

void Server::Impl::syncDirectory() {
    LocalSnapshot snap;
    for (auto& [key, r] : rooms)
        if (r->visible) snap.rooms[r->partition][r->name] = entryOf(*r);
    snap.players = partitionPlayers;
    directory->publish(std::move(snap));
}

void Server::Impl::refreshStatus() {
    ServerStatus st;
    st.name = cfg.serverName;
    st.regions = cfg.regions;
    if (st.regions.empty())
        for (auto& r : busnet::regions()) st.regions.emplace_back(r.code);
    st.playersOnline = welcomedCount;
    st.roomCount = int(rooms.size());
    std::vector<const Room*> list;
    for (auto& [k, r] : rooms) {
        list.push_back(r.get());
        st.playersInRooms += int(r->players.size());
    }
    std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->name != b->name ? a->name < b->name : a->region < b->region; });
    for (const Room* r : list) {
        if (int(st.rooms.size()) >= ServerStatus::kStatusRooms) {
            st.roomsTruncated = true;
            break;
        }
        RoomStatus rs;
        rs.name = r->name;
        rs.region = r->region;
        auto it = r->props.find("Status");
        rs.status = it == r->props.end() ? "" : it->second;
        rs.players = int(r->players.size());
        rs.maxPlayers = r->maxPlayers;
        rs.open = r->open;
        rs.locked = r->password.set;
        st.rooms.push_back(std::move(rs));
    }
    st.uptimeSeconds = (now() - startMs) / 1000;
    st.redisConfigured = bool(directory);
    st.redisConnected = directory && directory->connected();
    for (ENetHost* h : hosts) {
        st.bytesIn += h->totalReceivedData;
        st.bytesOut += h->totalSentData;
        st.packetsIn += h->totalReceivedPackets;
        st.packetsOut += h->totalSentPackets;
    }
    st.bytesOut += frameBytesOut;
    st.packetsOut += framePacketsOut;
    std::lock_guard<std::mutex> lock(statusMutex);
    statusSnapshot = std::move(st);
}

void Server::Impl::shutdownClients() {
    std::vector<Client*> all;
    for (auto& [id, c] : clients) all.push_back(c.get());
    for (Client* c : all) refuseConnection(*c, wire::RefuseCode::Shutdown, "the server is shutting down");
    // give the goodbyes a moment to leave
    refreshNow();
    uint64_t until = now() + 300;
    while (now() < until && !clients.empty()) {
        refreshNow();
        for (size_t i = 0; i < hosts.size(); ++i) serviceHost(int(i));
        for (ENetHost* h : hosts) enet_host_flush(h);
        ::usleep(5000);
    }
    if (http) http->stop();
    if (directory) directory->stop();  // its keys expire; rooms vanish from the others' lobbies
}

// ---------------------------------------------------------------------------------------------
// 6. ServerThread
// ---------------------------------------------------------------------------------------------
bool ServerThread::start(const ServerConfig& cfg, std::string& error) {
    stop();
    server_ = std::make_unique<Server>(cfg);
    if (!server_->start(error)) {
        server_.reset();
        return false;
    }
    Server* s = server_.get();
    thread_ = std::thread([s] {
        pthread_setname_np(pthread_self(), "bus-server");  // as tools (top, perf) show it
        s->run();
    });
    return true;
}

double ServerThread::cpuSeconds() const {
    clockid_t id;
    timespec ts{};
    if (!server_ || pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void ServerThread::stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace busserver
