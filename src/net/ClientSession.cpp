// ClientSession.cpp - the client side of the protocol.
//
// Section map
//   1. Connection     connect, Hello, redirects, disconnection causes
//   2. Service        pumping ENet, the inbox, deferred local outcomes
//   3. Requests       lobby, rooms, properties, calls, objects
//   4. Messages       what the server sends
//   5. Poses          clocks, send schedule, receive
#include "net/ClientSession.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "net/NetLog.h"

namespace busnet {

using eng::DisconnectCause;
using eng::JoinCode;

namespace {
DisconnectCause causeOf(wire::RefuseCode c) {
    switch (c) {
        case wire::RefuseCode::Protocol: return DisconnectCause::ProtocolMismatch;
        case wire::RefuseCode::GameVersion: return DisconnectCause::GameVersionMismatch;
        case wire::RefuseCode::Region: return DisconnectCause::RegionNotServed;
        case wire::RefuseCode::ServerFull: return DisconnectCause::ServerFull;
        case wire::RefuseCode::Abuse: return DisconnectCause::DisconnectByServerLogic;
        case wire::RefuseCode::HelloTimeout: return DisconnectCause::Timeout;
        case wire::RefuseCode::Idle: return DisconnectCause::IdleTimeout;
        case wire::RefuseCode::Shutdown: return DisconnectCause::ServerShutdown;
        case wire::RefuseCode::Nickname: return DisconnectCause::InvalidNickname;
    }
    return DisconnectCause::DisconnectByServerLogic;
}
}  // namespace

ClientSession::ClientSession(SessionListener* listener) : listener_(listener) {}

ClientSession::~ClientSession() {
    for (auto& [p, c] : inbox_) enet_packet_destroy(p);
    closeHost();
}

void ClientSession::closeHost() {
    if (!host_) return;
    // whatever peer is still open (a goodbye not yet acknowledged, a server left by a redirect)
    // hears a last goodbye, so that its server lets it go now rather than at its time-out
    for (size_t i = 0; i < host_->peerCount; ++i)
        if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(&host_->peers[i], 0);
    earlierTraffic_.bytesSent += host_->totalSentData;
    earlierTraffic_.bytesReceived += host_->totalReceivedData;
    earlierTraffic_.packetsSent += host_->totalSentPackets;
    earlierTraffic_.packetsReceived += host_->totalReceivedPackets;
    enet_host_destroy(host_);
    host_ = nullptr;
    peer_ = nullptr;
}

bool ClientSession::openHost() {
    // two peers: a redirect connects to the next server while the first disconnects
    host_ = enet_host_create(nullptr, 2, kChannelCount, 0, 0);
    if (!host_) return false;
    configureHost(host_, config_.limits, 256 * 1024);
    host_->intercept = &ClientSession::interceptDatagram;
    return true;
}

// ---------------------------------------------------------------------------------------------
// 1. Connection
// ---------------------------------------------------------------------------------------------
bool ClientSession::connect(const SessionConfig& config) {
    if (state_ != State::Disconnected) return false;
    config_ = config;
    pendingCause_ = DisconnectCause::None;
    redirects_ = 0;
    redirecting_ = false;
    wantLobby_ = false;
    if (!initialiseTransport()) {
        state_ = State::Connecting;
        deferred_.push_back([this] { endConnection(DisconnectCause::ServerUnreachable, "the network layer could not start"); });
        return true;
    }
    // Every connection gets a host of its own, on a new UDP port. On the last one's port, what
    // its server still sends (answers in flight, the resends of a server that never heard the
    // goodbye) would reach the new attempt: an ENet peer that is connecting takes any datagram
    // for its slot from the server's address (ENet checks the session id only once connected),
    // so a stale handshake answer or goodbye ends the attempt, and a stale acknowledgement can
    // set its round-trip estimate and hold its resends back. A new port also makes it a new
    // peer to the server and to anything in between that maps ports.
    closeHost();
    if (!openHost()) {
        state_ = State::Connecting;
        deferred_.push_back([this] { endConnection(DisconnectCause::ServerUnreachable, "no UDP socket"); });
        return true;
    }
    state_ = State::Connecting;
    startConnect(config_.host, config_.port);
    return true;
}

// A name lookup can take seconds when DNS is slow: it runs on a thread of its own, so the
// frame loop never waits for it; service() picks up the answer.
struct ClientSession::Lookup {
    std::string host;
    uint16_t port = 0;
    std::atomic<bool> done{false};
    bool ok = false;
    ENetAddress addr{};
};

void ClientSession::startConnect(const std::string& host, uint16_t port) {
    ENetAddress addr{};
    addr.port = port;
    if (enet_address_set_host_ip(&addr, host.c_str()) == 0) {  // a numeric address: no lookup
        connectTo(addr);
        return;
    }
    auto l = std::make_shared<Lookup>();
    l->host = host;
    l->port = port;
    lookup_ = l;
    connectDeadline_ = steadyMs() + uint64_t(std::max(500, config_.connectTimeoutMs)) + 5000;
    std::thread([l] {
        l->ok = resolveAddress(l->host, l->port, l->addr);
        l->done.store(true, std::memory_order_release);
    }).detach();
}

void ClientSession::connectTo(const ENetAddress& addr) {
    peer_ = enet_host_connect(host_, &addr, kChannelCount, 0);
    if (!peer_) {
        deferred_.push_back([this] { endConnection(DisconnectCause::ServerUnreachable, "no free connection slot"); });
        return;
    }
    enet_peer_timeout(peer_, 0, uint32_t(config_.limits.peerTimeoutMinMs), uint32_t(config_.limits.peerTimeoutMaxMs));
    connectDeadline_ = steadyMs() + uint64_t(std::max(500, config_.connectTimeoutMs));
    attemptEndsMs_ = config_.attemptMs > 0 ? steadyMs() + uint64_t(config_.attemptMs) : 0;
    dirty_ = true;
}

// ENet resends a handshake after 0.5, 1, 2, 4 s: within a 10 s deadline it tries five times,
// the last at 7.5 s, and a lossy link that swallows a few in a row (or a way that is cut for a
// while) leaves the connection waiting past its deadline. An attempt whose handshake is still
// unanswered after attemptMs starts over instead, from a new port (a new attempt on the old one
// would be ended by the old attempt's late answers), with ENet's resends starting again at 0.5 s.
void ClientSession::retryConnect() {
    uint64_t now = steadyMs();
    attemptEndsMs_ = 0;
    if (!peer_ || (connectDeadline_ && connectDeadline_ < now + 500)) return;  // too late to finish a new one
    // A server that answered the handshake is there, only slow to welcome (busy letting a crowd
    // in): a new attempt would add to its load, so the client waits out its deadline instead.
    if (peer_->state == ENET_PEER_STATE_CONNECTED) return;
    ENetAddress addr = peer_->address;
    uint64_t deadline = connectDeadline_;
    for (auto& [p, c] : inbox_) enet_packet_destroy(p);
    inbox_.clear();
    closeHost();
    if (!openHost()) {
        endConnection(DisconnectCause::ServerUnreachable, "no UDP socket");
        return;
    }
    logInfo("no welcome from " + addressText(addr) + " yet: trying again from a new port");
    connectTo(addr);
    connectDeadline_ = deadline;
}

void ClientSession::sendHello() {
    auto& b = writer_.begin();
    auto m = wire::CreateHello(b, kProtocolVersion, b.CreateString(config_.gameVersion), b.CreateString(config_.nickname),
                               b.CreateString(config_.region));
    send(m);
}

void ClientSession::disconnect() {
    if (state_ == State::Disconnected || state_ == State::Disconnecting) return;
    pendingCause_ = DisconnectCause::DisconnectByClientLogic;
    if (peer_ && state_ == State::Connected) {
        state_ = State::Disconnecting;
        enet_peer_disconnect(peer_, 0);
        connectDeadline_ = steadyMs() + 1000;  // the server's acknowledgement, or give up
        dirty_ = true;
    } else {
        if (peer_) enet_peer_disconnect_now(peer_, 0);  // the server may have let it in already
        peer_ = nullptr;
        state_ = State::Disconnecting;
        deferred_.push_back([this] { endConnection(DisconnectCause::DisconnectByClientLogic, ""); });
    }
}

void ClientSession::endConnection(DisconnectCause cause, const std::string& detail) {
    if (state_ == State::Disconnected) return;
    lookup_.reset();  // an answer still on its way is of no use now
    attemptEndsMs_ = 0;
    // a peer still open here is one given up on (its goodbye unacknowledged, its server silent):
    // a last unacknowledged goodbye lets the server drop it at once if it hears it
    if (peer_) enet_peer_disconnect_now(peer_, 0);
    peer_ = nullptr;
    for (auto& [p, c] : inbox_) enet_packet_destroy(p);
    inbox_.clear();
    bool wasInRoom = phase_ != RoomPhase::None;
    state_ = State::Disconnected;
    poseToken_ = 0;
    inLobby_ = false;
    haveServerClock_ = haveStream_ = false;
    if (wasInRoom) leaveRoomState();
    phase_ = RoomPhase::None;
    if (cause != DisconnectCause::DisconnectByClientLogic)
        logInfo(std::string("disconnected from the realtime service: ") + eng::toString(cause) + (detail.empty() ? "" : " (" + detail + ")"));
    if (listener_) listener_->onDisconnected(cause, detail);
}

// ---------------------------------------------------------------------------------------------
// 2. Service
// ---------------------------------------------------------------------------------------------
void ClientSession::service(int waitMs) {
    if (!deferred_.empty()) {
        auto batch = std::move(deferred_);
        deferred_.clear();
        for (auto& fn : batch) fn();
    }
    if (!host_) return;
    if (lookup_ && lookup_->done.load(std::memory_order_acquire)) {
        auto l = std::move(lookup_);
        if (state_ == State::Connecting) {
            if (!l->ok) {
                endConnection(DisconnectCause::InvalidAddress, "cannot resolve " + l->host + ":" + std::to_string(l->port));
                return;
            }
            connectTo(l->addr);
        }
    }
    ENetEvent ev;
    servicing = this;  // for interceptDatagram()
    int r = enet_host_service(host_, &ev, enet_uint32(std::max(0, waitMs)));
    while (r > 0) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT:
                if (ev.peer == peer_) sendHello();
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (ev.peer == peer_) {
                    peer_ = nullptr;
                    DisconnectCause cause = pendingCause_;
                    if (cause == DisconnectCause::None) {
                        if (ev.data >= kRefuseDataBase) cause = causeOf(wire::RefuseCode(ev.data - kRefuseDataBase));
                        else cause = state_ == State::Connecting ? DisconnectCause::ServerUnreachable : DisconnectCause::Timeout;
                    }
                    endConnection(cause, pendingDetail_);
                    pendingDetail_.clear();
                }
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (ev.peer == peer_) inbox_.push_back({ev.packet, ev.channelID});
                else enet_packet_destroy(ev.packet);
                break;
            default: break;
        }
        if (!host_) return;
        r = enet_host_check_events(host_, &ev);
    }
    servicing = nullptr;
    while (!paused_ && !inbox_.empty() && state_ != State::Disconnected) {
        auto [p, channel] = inbox_.front();
        inbox_.pop_front();
        if (channel == kPoseChannel) {
            if (const wire::PoseFrame* f = verifyPoses(p->data, p->dataLength)) handlePoses(*f);
            else logWarning("a malformed pose frame from the server was dropped");
        } else if (const wire::Envelope* env = verify(p->data, p->dataLength)) {
            handle(*env);
        } else {
            logWarning("a malformed message from the server was dropped");
        }
        enet_packet_destroy(p);
    }
    if (state_ == State::Connected && localSeconds() >= nextSyncLocal_) sendTimeSync();
    if (state_ == State::Connecting && attemptEndsMs_ && steadyMs() > attemptEndsMs_) retryConnect();
    if ((state_ == State::Connecting || state_ == State::Disconnecting) && connectDeadline_ && steadyMs() > connectDeadline_) {
        connectDeadline_ = 0;
        DisconnectCause cause = state_ == State::Disconnecting ? DisconnectCause::DisconnectByClientLogic : DisconnectCause::ServerUnreachable;
        if (pendingCause_ != DisconnectCause::None) cause = pendingCause_;
        endConnection(cause, state_ == State::Connecting ? "no answer from " + config_.host + ":" + std::to_string(config_.port) : "");
    }
    flush();
}

void ClientSession::flush() {
    if (host_ && dirty_) {
        enet_host_flush(host_);
        dirty_ = false;
    }
}

template <class T>
void ClientSession::send(fb::Offset<T> msg, uint8_t channel) {
    auto bytes = writer_.finish(msg);
    if (peer_ && sendBytes(peer_, channel, bytes)) dirty_ = true;
}

int ClientSession::pingMs() const {
    if (!peer_ || state_ != State::Connected) return 0;
    return rttMs_ >= 0 ? int(std::lround(rttMs_)) : int(peer_->roundTripTime);
}

void ClientSession::sendTimeSync() {
    double now = localSeconds();
    // a few quick exchanges after the welcome, then one every five seconds or so: the clocks
    // drift far slower than that, and each exchange is four datagrams the server handles. The
    // period is drawn between 4 and 6 s each time, so that players who connected together (a
    // room coming back after a server restart, a crowd of bots) do not sync together for ever:
    // a server reads and answers a host's syncs in one pass, and a thousand at once hold it
    // for milliseconds.
    syncJitter_ = syncJitter_ * 6364136223846793005ull + 1442695040888963407ull;
    double period = 4.0 + 2.0 * double(syncJitter_ >> 11) / double(1ull << 53);
    nextSyncLocal_ = now + (syncsSent_++ < 5 ? 0.1 : period);
    auto& b = writer_.begin();
    send(wire::CreateTimeSync(b, now * 1000.0, 0));
}

ClientSession::Traffic ClientSession::traffic() const {
    // ENet counts what it sends itself and every datagram it reads, pose frames included; the
    // hosts of earlier connections are counted in earlierTraffic_
    Traffic t = earlierTraffic_;
    t.bytesSent += rawBytesSent_;
    t.packetsSent += rawPacketsSent_;
    if (host_) {
        t.bytesSent += host_->totalSentData;
        t.bytesReceived += host_->totalReceivedData;
        t.packetsSent += host_->totalSentPackets;
        t.packetsReceived += host_->totalReceivedPackets;
    }
    return t;
}

// The session whose host is being serviced on this thread: ENet's intercept hook carries no
// pointer of its own, and a host is serviced by one thread at a time.
thread_local ClientSession* ClientSession::servicing = nullptr;

int ClientSession::interceptDatagram(ENetHost* host, ENetEvent*) {
    ClientSession* s = servicing;
    if (!s || s->host_ != host || !s->peer_ || !s->poseToken_) return 0;
    const wire::PoseFrame* f = receivedPoseFrame(host, size_t(s->config_.limits.maxPacketBytes));
    if (!f) return 0;  // one of ENet's own
    // a frame for another connection, or from anywhere but the server: not ours to read
    if (f->token() != s->poseToken_ || !sameAddress(host->receivedAddress, s->peer_->address)) return 1;
    // the server is alive: ENet need not ping it while frames arrive (as its own packets do)
    s->peer_->lastReceiveTime = host->serviceTime;
    if (ENetPacket* p = enet_packet_create(host->receivedData, host->receivedDataLength, 0)) s->inbox_.push_back({p, kPoseChannel});
    return 1;
}

// ---------------------------------------------------------------------------------------------
// 3. Requests
// ---------------------------------------------------------------------------------------------
bool ClientSession::joinLobby() {
    if (!isConnected()) return false;
    wantLobby_ = true;
    auto& b = writer_.begin();
    send(wire::CreateJoinLobby(b));
    return true;
}

bool ClientSession::leaveLobby() {
    if (!isConnected() || !inLobby_) return false;
    wantLobby_ = false;
    inLobby_ = false;
    deferred_.push_back([this] { if (listener_) listener_->onLobbyLeft(); });
    auto& b = writer_.begin();
    send(wire::CreateLeaveLobby(b));
    return true;
}

void ClientSession::failLocally(bool create, JoinCode code) {
    deferred_.push_back([this, create, code] {
        if (!listener_) return;
        if (create) listener_->onCreateRoomFailed(code, eng::toString(code));
        else listener_->onJoinRoomFailed(code, eng::toString(code));
    });
}

JoinCode ClientSession::createRoom(const std::string& name, const eng::RoomOptions& o) {
    JoinCode why = !isConnected() ? JoinCode::NotConnected
                   : phase_ == RoomPhase::InRoom || phase_ == RoomPhase::Leaving ? JoinCode::AlreadyInRoom
                   : phase_ != RoomPhase::None ? JoinCode::Busy : JoinCode::None;
    if (why != JoinCode::None) {
        failLocally(true, why);
        return why;
    }
    auto& b = writer_.begin();
    auto nameOff = b.CreateString(name);
    auto props = writer_.properties(o.customRoomProperties);
    auto keys = b.CreateVectorOfStrings(o.customRoomPropertiesForLobby);
    auto pass = b.CreateString(o.password);
    auto mine = writer_.properties(localProperties_);
    int maxPlayers = std::clamp(o.maxPlayers, 0, 255);
    send(wire::CreateCreateRoom(b, nameOff, uint8_t(maxPlayers), props, keys, pass, o.isOpen, o.isVisible, mine));
    phase_ = RoomPhase::Creating;
    pendingRoom_ = name;
    pendingPassword_.clear();
    return JoinCode::None;
}

JoinCode ClientSession::joinRoom(const std::string& name, const std::string& password) {
    JoinCode why = !isConnected() ? JoinCode::NotConnected
                   : phase_ == RoomPhase::InRoom || phase_ == RoomPhase::Leaving ? JoinCode::AlreadyInRoom
                   : phase_ != RoomPhase::None ? JoinCode::Busy : JoinCode::None;
    if (why != JoinCode::None) {
        failLocally(false, why);
        return why;
    }
    auto& b = writer_.begin();
    auto n = b.CreateString(name);
    auto p = b.CreateString(password);
    auto mine = writer_.properties(localProperties_);
    send(wire::CreateJoinRoom(b, n, p, mine));
    phase_ = RoomPhase::Joining;
    pendingRoom_ = name;
    pendingPassword_ = password;
    return JoinCode::None;
}

bool ClientSession::leaveRoom() {
    if (!isConnected() || phase_ != RoomPhase::InRoom) return false;
    auto& b = writer_.begin();
    send(wire::CreateLeaveRoom(b));
    phase_ = RoomPhase::Leaving;
    return true;
}

bool ClientSession::setLocalProperties(const eng::Properties& changes) {
    for (auto& [k, v] : changes) localProperties_[k] = v;
    if (!inRoom()) return true;
    for (auto& p : room_.players)
        if (p.actorNumber == localActor_) for (auto& [k, v] : changes) p.customProperties[k] = v;
    auto& b = writer_.begin();
    auto props = writer_.properties(changes);
    send(wire::CreateSetProperties(b, localActor_, props));
    return true;
}

bool ClientSession::setPlayerProperties(int actor, const eng::Properties& changes) {
    if (actor == localActor_ || !inRoom()) return setLocalProperties(changes);
    auto& b = writer_.begin();
    auto props = writer_.properties(changes);
    send(wire::CreateSetProperties(b, actor, props));
    return true;
}

bool ClientSession::setRoomProperties(const eng::Properties& changes) {
    if (!inRoom()) return false;
    auto& b = writer_.begin();
    auto props = writer_.properties(changes);
    send(wire::CreateSetProperties(b, 0, props));
    return true;
}

bool ClientSession::setRoomOpen(bool open) {
    if (!inRoom()) return false;
    auto& b = writer_.begin();
    send(wire::CreateSetRoomOpen(b, open));
    return true;
}

bool ClientSession::closeConnection(int actor) {
    if (!inRoom()) return false;
    auto& b = writer_.begin();
    send(wire::CreateCloseConnection(b, actor));
    return true;
}

bool ClientSession::loadScene(int buildIndex) {
    if (!inRoom()) return false;
    auto& b = writer_.begin();
    send(wire::CreateLoadScene(b, buildIndex));
    return true;
}

bool ClientSession::reportFinish() {
    if (!inRoom()) return false;
    auto& b = writer_.begin();
    send(wire::CreateReportFinish(b));
    return true;
}

bool ClientSession::setCourse(const eng::RaceCourse& course) {
    if (!inRoom() || course.laps < 1 || course.laps > 255 || course.checkpoints.empty()) return false;
    auto& b = writer_.begin();
    std::vector<wire::Vec3> points;
    points.reserve(course.checkpoints.size());
    for (const eng::Vec3& p : course.checkpoints) points.emplace_back(p.x, p.y, p.z);
    auto list = b.CreateVectorOfStructs(points);
    wire::Vec3 finish(course.finish.x, course.finish.y, course.finish.z);
    send(wire::CreateSetCourse(b, uint8_t(course.laps), list, &finish));
    return true;
}

bool ClientSession::passCheckpoint(int index) {
    if (!inRoom() || index < 0 || index > 0xFFFF) return false;
    auto& b = writer_.begin();
    send(wire::CreatePassCheckpoint(b, uint16_t(index)));
    return true;
}

bool ClientSession::rpc(int view, std::string_view method, eng::RpcTarget target, const eng::NetArgs& args) {
    if (!inRoom()) return false;
    auto& b = writer_.begin();
    auto m = b.CreateString(method.data(), method.size());
    auto a = writer_.args(args);
    send(wire::CreateRpc(b, view, m, wire::RpcTarget(uint8_t(target)), a, 0));
    return true;
}

int ClientSession::instantiate(const std::string& templateName, eng::Vec3 position, eng::Quat rotation, int group, const eng::NetArgs& data) {
    const eng::NetPlayer* me = localPlayer();
    if (!me || me->seat < 0) return 0;
    int first = firstViewOfSeat(me->seat), view = 0;
    for (int v = first; v < first + kViewsPerSeat; ++v)
        if (!objects_.count(v)) { view = v; break; }
    if (!view) return 0;
    ObjectRecord& r = objects_[view];
    r.view = view;
    r.owner = localActor_;
    r.templateName = templateName;
    r.position = position;
    r.rotation = rotation;
    r.group = group;
    r.data = data;
    auto& b = writer_.begin();
    auto t = b.CreateString(templateName);
    auto d = writer_.args(data);
    wire::Vec3 p(position.x, position.y, position.z);
    wire::Quat q(rotation.x, rotation.y, rotation.z, rotation.w);
    send(wire::CreateInstantiate(b, view, t, &p, &q, uint8_t(std::clamp(group, 0, 255)), d));
    return view;
}

bool ClientSession::destroyObject(int view) {
    auto it = objects_.find(view);
    if (it == objects_.end() || !inRoom()) return false;
    objects_.erase(it);
    auto& b = writer_.begin();
    send(wire::CreateDestroy(b, view));
    return true;
}

ObjectRecord* ClientSession::object(int view) {
    auto it = objects_.find(view);
    return it == objects_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------------------------
// 4. Messages
// ---------------------------------------------------------------------------------------------
void ClientSession::readPlayer(const wire::PlayerInfo* p, eng::NetPlayer& out) const {
    out.actorNumber = p->actor();
    out.nickName = std::string(str(p->nickname()));
    out.seat = p->seat();
    readPropertiesUnchecked(p->properties(), out.customProperties);
    out.isLocal = out.actorNumber == localActor_;
    out.isMasterClient = out.actorNumber == room_.masterClientActor;
}

void ClientSession::readObject(const wire::NetObject* o, ObjectRecord& out) const {
    out.view = o->view();
    out.owner = o->owner();
    out.templateName = std::string(str(o->template_()));
    if (auto* p = o->position()) out.position = {p->x(), p->y(), p->z()};
    if (auto* q = o->rotation()) out.rotation = eng::Quat{q->x(), q->y(), q->z(), q->w()}.normalized();
    out.group = o->group();
    readArgsUnchecked(o->data(), out.data);
}

void ClientSession::readFinishes(const fb::Vector<fb::Offset<wire::FinishEntry>>* v) {
    room_.finishes.clear();
    if (!v) return;
    int place = 0;
    for (const wire::FinishEntry* f : *v) {
        if (!f) continue;
        eng::FinishArrival a;
        a.actorNumber = f->actor();
        a.nickName = std::string(str(f->nickname()));
        a.place = ++place;
        a.secondsAfterStart = f->time_ms() / 1000.0;
        room_.finishes.push_back(std::move(a));
    }
}

void ClientSession::refreshMasterFlags() {
    for (auto& p : room_.players) p.isMasterClient = p.actorNumber == room_.masterClientActor;
}

void ClientSession::leaveRoomState() {
    room_ = eng::NetRoom{};
    objects_.clear();
    localActor_ = 0;
}

void ClientSession::handleRoomJoined(const wire::RoomJoined& m) {
    bool created = phase_ == RoomPhase::Creating;
    leaveRoomState();
    room_.name = std::string(str(m.name()));
    room_.maxPlayers = m.max_players();
    room_.isOpen = m.open();
    room_.isLocked = m.locked();
    readPropertiesUnchecked(m.properties(), room_.customProperties);
    room_.masterClientActor = m.master();
    localActor_ = m.local_actor();
    room_.sceneIndex = m.scene();
    tickPhaseMs_ = std::clamp(int(m.tick_phase()), 0, tickMs_ - 1);
    poseShiftMs_ = 0;  // learnt afresh for this room's phase
    poseArrivalDue_ = poseAimed_ = false;
    if (m.players())
        for (const wire::PlayerInfo* p : *m.players()) {
            if (!p) continue;
            room_.players.emplace_back();
            readPlayer(p, room_.players.back());
        }
    std::sort(room_.players.begin(), room_.players.end(), [](auto& a, auto& b) { return a.actorNumber < b.actorNumber; });
    if (m.objects())
        for (const wire::NetObject* o : *m.objects()) if (o) readObject(o, objects_[o->view()]);
    readFinishes(m.finishes());
    // the server holds what this client sent with the join; keep the local copy in step
    if (const eng::NetPlayer* me = room_.player(localActor_)) localProperties_ = me->customProperties;
    phase_ = RoomPhase::InRoom;
    redirecting_ = false;
    pendingPassword_.clear();
    scheduleNextPose();
    if (listener_) listener_->onRoomJoined(created);
}

void ClientSession::handle(const wire::Envelope& env) {
    using M = wire::Message;
    switch (env.message_type()) {
        case M::Welcome: {
            auto* m = env.message_as_Welcome();
            region_ = std::string(str(m->region()));
            serverName_ = std::string(str(m->server_name()));
            tickMs_ = std::clamp(int(m->tick_ms()), 10, 1000);
            poseToken_ = m->pose_token();
            // a first guess; the time syncs that follow refine it
            serverOffset_ = double(m->server_time()) - localSeconds() * 1000.0;
            haveServerClock_ = true;
            syncCount_ = 0;
            syncsSent_ = 0;
            rttMs_ = -1;
            for (auto& x : syncs_) x = SyncSample{};
            sendTimeSync();
            scheduleNextPose();
            state_ = State::Connected;
            connectDeadline_ = 0;
            attemptEndsMs_ = 0;
            if (redirecting_ && !pendingRoom_.empty()) {
                // carry on with the join that sent us here
                if (wantLobby_) joinLobby();
                auto& b = writer_.begin();
                auto n = b.CreateString(pendingRoom_);
                auto p = b.CreateString(pendingPassword_);
                auto mine = writer_.properties(localProperties_);
                send(wire::CreateJoinRoom(b, n, p, mine));
                phase_ = RoomPhase::Joining;
            } else {
                redirecting_ = false;
                if (listener_) listener_->onConnected();
            }
            break;
        }
        case M::Refused: {
            auto* m = env.message_as_Refused();
            pendingCause_ = causeOf(m->code());
            pendingDetail_ = std::string(str(m->message()));
            logWarning("the realtime service refused this client: " + pendingDetail_);
            // The server has closed this connection: end it now rather than when ENet's own
            // disconnect arrives (a server that shut down may be gone before it is sent).
            deferred_.push_back([this, cause = pendingCause_, detail = pendingDetail_] { endConnection(cause, detail); });
            break;
        }
        case M::Redirect: {
            auto* m = env.message_as_Redirect();
            bool joining = phase_ == RoomPhase::Joining;
            if ((!joining && state_ != State::Connecting) || ++redirects_ > 3 || !m->port()) {
                if (joining) {
                    phase_ = RoomPhase::None;
                    if (listener_) listener_->onJoinRoomFailed(JoinCode::GameDoesNotExist, "the room could not be reached");
                } else if (state_ == State::Connecting) {
                    pendingCause_ = DisconnectCause::ServerUnreachable;
                    pendingDetail_ = "too many redirects";
                }
                break;
            }
            if (!joining) pendingRoom_.clear();
            std::string host(str(m->host()));
            logInfo((joining ? "room '" + pendingRoom_ + "' is hosted by " : std::string("the service sends this client to ")) + host + ":" +
                    std::to_string(m->port()) + "; connecting there");
            if (m->room()) pendingRoom_ = std::string(str(m->room()));
            ENetPeer* old = peer_;
            peer_ = nullptr;
            if (old) enet_peer_disconnect(old, 0);
            for (auto& [p, c] : inbox_) enet_packet_destroy(p);
            inbox_.clear();
            redirecting_ = true;
            inLobby_ = false;
            state_ = State::Connecting;
            config_.host = host;
            config_.port = m->port();
            startConnect(host, m->port());
            return;  // what followed on the old connection no longer matters
        }
        case M::TimeSync: {
            auto* m = env.message_as_TimeSync();
            double now = localSeconds() * 1000.0;
            double rtt = now - m->client_time();
            if (!(rtt >= 0) || rtt > 10000) break;  // not an answer to one of ours
            syncs_[syncCount_++ % 8] = {rtt, double(m->server_time()) + rtt / 2 - now};
            const SyncSample* best = &syncs_[0];
            for (const SyncSample& x : syncs_) if (x.rtt < best->rtt) best = &x;
            serverOffset_ = best->offset;
            rttMs_ = best->rtt;
            break;
        }
        case M::LobbyJoined:
            inLobby_ = true;
            if (listener_) listener_->onLobbyJoined();
            break;
        case M::LobbyStats: {
            auto* m = env.message_as_LobbyStats();
            playersOnline_ = m->players_online();
            roomsOnline_ = m->rooms();
            if (listener_) listener_->onLobbyStats(playersOnline_, roomsOnline_);
            break;
        }
        case M::RoomList: {
            auto* m = env.message_as_RoomList();
            roomList_.clear();
            if (m->rooms())
                for (const wire::RoomInfo* r : *m->rooms()) {
                    if (!r) continue;
                    eng::RoomInfo info;
                    info.name = std::string(str(r->name()));
                    info.playerCount = r->players();
                    info.maxPlayers = r->max_players();
                    info.isOpen = r->open();
                    info.isLocked = r->locked();
                    readPropertiesUnchecked(r->properties(), info.customProperties);
                    info.removedFromList = r->removed();
                    roomList_.push_back(std::move(info));
                }
            if (listener_) listener_->onRoomList(roomList_);
            break;
        }
        case M::RequestFailed: {
            auto* m = env.message_as_RequestFailed();
            std::string msg(str(m->message()));
            if (m->request() == wire::Request::CreateRoom || m->request() == wire::Request::JoinRoom) {
                bool create = m->request() == wire::Request::CreateRoom;
                if (phase_ == RoomPhase::Creating || phase_ == RoomPhase::Joining) phase_ = RoomPhase::None;
                redirecting_ = false;
                if (listener_) {
                    if (create) listener_->onCreateRoomFailed(JoinCode(m->code()), msg);
                    else listener_->onJoinRoomFailed(JoinCode(m->code()), msg);
                }
            } else {
                if (m->request() == wire::Request::Instantiate) objects_.erase(m->subject());
                if (m->request() == wire::Request::LeaveRoom && phase_ == RoomPhase::Leaving) phase_ = RoomPhase::InRoom;
                if (listener_) listener_->onRefused(m->request(), eng::RefusalCode(m->code()), msg, m->subject());
            }
            break;
        }
        case M::RoomJoined: handleRoomJoined(*env.message_as_RoomJoined()); break;
        case M::PlayerEntered: {
            auto* m = env.message_as_PlayerEntered();
            if (!inRoom() || !m->player()) break;
            eng::NetPlayer p;
            readPlayer(m->player(), p);
            auto at = std::find_if(room_.players.begin(), room_.players.end(), [&](auto& x) { return x.actorNumber > p.actorNumber; });
            at = room_.players.insert(at, std::move(p));
            if (listener_) listener_->onPlayerEntered(*at);
            break;
        }
        case M::PlayerLeft: {
            auto* m = env.message_as_PlayerLeft();
            if (!inRoom()) break;
            auto it = std::find_if(room_.players.begin(), room_.players.end(), [&](auto& x) { return x.actorNumber == m->actor(); });
            if (it == room_.players.end()) break;
            eng::NetPlayer gone = *it;
            room_.players.erase(it);
            bool switched = m->master() != room_.masterClientActor;
            room_.masterClientActor = m->master();
            refreshMasterFlags();
            if (listener_) listener_->onPlayerLeft(gone);
            if (switched && listener_)
                if (const eng::NetPlayer* nm = room_.player(room_.masterClientActor)) listener_->onMasterSwitched(*nm);
            break;
        }
        case M::PropertiesChanged: {
            auto* m = env.message_as_PropertiesChanged();
            if (!inRoom()) break;
            eng::Properties changed;
            readPropertiesUnchecked(m->properties(), changed);
            if (m->actor() == 0) {
                for (auto& [k, v] : changed) room_.customProperties[k] = v;
                if (listener_) listener_->onRoomProperties(changed);
                break;
            }
            for (auto& p : room_.players) {
                if (p.actorNumber != m->actor()) continue;
                for (auto& [k, v] : changed) p.customProperties[k] = v;
                if (p.isLocal) for (auto& [k, v] : changed) localProperties_[k] = v;
                if (listener_) listener_->onPlayerProperties(p, changed);
                break;
            }
            break;
        }
        case M::RoomOpenChanged:
            if (!inRoom()) break;
            room_.isOpen = env.message_as_RoomOpenChanged()->open();
            if (listener_) listener_->onRoomOpenChanged(room_.isOpen);
            break;
        case M::Rpc: {
            auto* m = env.message_as_Rpc();
            if (!inRoom()) break;
            eng::NetArgs args;
            readArgsUnchecked(m->args(), args);
            RpcEvent e;
            e.view = m->view();
            e.method = str(m->method());
            e.args = &args;
            e.sender = m->sender();
            if (listener_) listener_->onRpc(e);
            break;
        }
        case M::Instantiated: {
            auto* m = env.message_as_Instantiated();
            if (!inRoom() || !m->object()) break;
            ObjectRecord& r = objects_[m->object()->view()];
            readObject(m->object(), r);
            r.pose.reset();
            if (listener_) listener_->onInstantiated(r);
            break;
        }
        case M::Destroyed: {
            int view = env.message_as_Destroyed()->view();
            auto it = objects_.find(view);
            if (it == objects_.end()) break;
            ObjectRecord gone = std::move(it->second);
            objects_.erase(it);
            if (listener_) listener_->onDestroyed(gone);
            break;
        }
        case M::SceneChanged: {
            if (!inRoom()) break;
            room_.sceneIndex = env.message_as_SceneChanged()->scene();
            objects_.clear();  // the objects of the scene the room left are gone with it
            if (listener_) listener_->onSceneChanged(room_.sceneIndex);
            break;
        }
        case M::RoomLeft: {
            auto cause = env.message_as_RoomLeft()->cause();
            if (phase_ == RoomPhase::None) break;
            leaveRoomState();
            phase_ = RoomPhase::None;
            if (listener_) listener_->onRoomLeft(cause);
            break;
        }
        case M::FinishRecorded:
            if (!inRoom()) break;
            readFinishes(env.message_as_FinishRecorded()->finishes());
            if (listener_) listener_->onFinishRecorded(room_.finishes);
            break;
        default: logWarning("the server sent a message a client does not take; it was dropped"); break;
    }
}

// ---------------------------------------------------------------------------------------------
// 5. Poses
// ---------------------------------------------------------------------------------------------
double ClientSession::serverSeconds() const { return (localSeconds() * 1000.0 + serverOffset_) / 1000.0; }

double ClientSession::renderTime() const {
    double stream = haveStream_ ? localSeconds() * 1000.0 + streamOffset_ : localSeconds() * 1000.0 + serverOffset_;
    return stream / 1000.0 - interpDelay_;
}

double ClientSession::poseLeadMs() const { return (rttMs_ >= 0 ? std::min(rttMs_, 400.0) / 2 : 5.0) + 1.5; }

void ClientSession::scheduleNextPose() {
    // the first tick whose send moment (tick less the lead) still lies ahead
    // ms: one way, and a little for the server's own wake-up, and what the server's word on
    // the arrivals adds (the estimates of the clock and the way are off by milliseconds)
    double tickLength = double(tickMs_);
    // Once the server's word on arrivals steers the sending, the sending keeps the clock and the
    // way as they were estimated then: the word makes up for their error from then on, and each
    // newer estimate (a time sync brings one, off by a millisecond or a few when the server is
    // busy) would move this player's frames away from the room's, whose batch then goes out
    // twice.
    double offset = poseAimed_ ? aimOffset_ : serverOffset_;
    double lead = std::max(-tickLength / 4, (poseAimed_ ? aimLead_ : poseLeadMs()) + poseShiftMs_);
    double serverNow = localSeconds() * 1000.0 + offset;
    double tick = tickLength, phase = double(tickPhaseMs_);
    double nextTick = (std::floor((serverNow + lead - phase) / tick) + 1) * tick + phase;
    if (nextTick - lead - serverNow < tick / 2) nextTick += tick;  // this tick's poses just went
    nextPoseLocal_ = (nextTick - lead - offset) / 1000.0;
}

// The server says when this client's last frame reached it, against the room's phase. Each
// player's estimate of the server's clock and of the way there is off by a millisecond or a
// few (more when the server is busy), and a room whose players land a few milliseconds apart
// has its batch sent twice, once without the late ones: every player then gets two frames in
// that tick, and the server sends twice as many. Aiming at the server's own word instead brings
// the room's frames together, just before the phase. Half of each error is taken, which
// settles in a few ticks and keeps one odd arrival from throwing the aim off.
void ClientSession::heedPoseArrival(int16_t arrival) {
    constexpr double kAimMs = -1.0;  // a millisecond before the phase: in time for its batch
    double lateMs = double(arrival) / 10.0 - kAimMs;
    double bound = double(tickMs_) / 4;
    if (!poseAimed_) {
        aimOffset_ = serverOffset_;
        aimLead_ = poseLeadMs();
    }
    poseShiftMs_ = std::clamp(poseShiftMs_ + 0.5 * lateMs, -bound, bound);
    poseAimed_ = true;
}

bool ClientSession::poseSendDue(double lookahead) const {
    return inRoom() && haveServerClock_ && localSeconds() + lookahead >= nextPoseLocal_;
}

bool ClientSession::sendPoses(std::span<const OutPose> poses) {
    if (!inRoom()) return false;
    uint16_t stamp = poseStamp ? poseStamp() : uint16_t(uint64_t(std::llround(serverSeconds() * 1000.0)) & 0xFFFF);
    outPoses_.clear();
    for (const OutPose& p : poses) {
        if (p.view <= 0 || p.view > 0xFFFF) continue;
        outPoses_.push_back(packPose(uint16_t(p.view), p.position, p.rotation, stamp));
    }
    scheduleNextPose();
    if (outPoses_.empty()) return false;
    auto bytes = writer_.finishPoses(0, outPoses_, poseToken_);
    poseArrivalDue_ = true;  // the server's next word on arrivals is about this frame
    if (!peer_) return true;
    if (!poseToken_) {
        if (sendBytes(peer_, kPoseChannel, bytes)) dirty_ = true;
    } else if (sendDatagram(host_, peer_->address, bytes)) {
        rawBytesSent_ += bytes.size();
        ++rawPacketsSent_;
    }
    return true;
}

void ClientSession::handlePoses(const wire::PoseFrame& m) {
    if (!inRoom() || !m.poses()) return;
    if (poseArrivalDue_ && m.arrival() != kNoArrival) {
        poseArrivalDue_ = false;
        heedPoseArrival(m.arrival());
    }
    double now = localSeconds() * 1000.0;
    uint32_t batch = m.server_time();
    double show = renderTime();
    for (const wire::Pose* p : *m.poses()) {
        auto it = objects_.find(p->view());
        if (it == objects_.end() || it->second.owner == localActor_) continue;
        if (poseObserver) poseObserver(*p);
        // the 16-bit sample time, unwrapped around the batch's time
        int16_t back = int16_t(uint16_t(batch & 0xFFFF) - p->time());
        double t = double(batch) - double(back);
        double s = t - now;
        if (!haveStream_) {
            streamOffset_ = s;
            streamJitter_ = 0;
            haveStream_ = true;
        } else {
            double dev = s - streamOffset_;
            streamOffset_ += 0.05 * dev;
            streamJitter_ += 0.05 * (std::fabs(dev) - streamJitter_);
        }
        PoseSample ps;
        ps.time = t / 1000.0;
        ps.position = posePosition(*p);
        ps.rotation = poseRotation(*p);
        it->second.pose.push(ps, show);
    }
    // about 100 ms behind what arrives, more when arrivals spread (jitter), at most 0.3 s
    interpDelay_ = std::clamp((std::max(100.0, double(tickMs_)) + 2.5 * streamJitter_) / 1000.0, 0.1, 0.3);
}

}  // namespace busnet
