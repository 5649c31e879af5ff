// Bots.cpp - simulated players.
#include "server/Bots.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "net/ClientSession.h"

namespace busserver {

using busnet::ClientSession;
using eng::JoinCode;

namespace {
// Wraps to 0 after 65536 ticks, about 6.55 s, so only differences taken modulo 16 bits mean
// anything. run() subtracts a received pose's stamp in uint16_t: sent at 65530 and read at 14
// gives 20 ticks, or 2.0 ms. A delay longer than one wrap would read as a short one.
uint16_t localStamp() {
    // tenths of a millisecond on this process's steady clock: bots of one process share it
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return uint16_t((us / 100) & 0xFFFF);
}
}  // namespace

// What the bots of one swarm share (one thread).
struct SwarmShared {
    BotReport report;
    // run() clears this while it waits for the measuring window and again when the window closes.
    // The pose observer then drops both the latency sample and the received count.
    bool recording = true;   // latency and received poses are being counted
    // Each entry into a room overwrites it, so once every bot is in, it holds the time of the last
    // arrival, from which measureAfter is counted.
    double lastJoinAt = 0;
};

// One simulated player as a state machine. Session callbacks and act() both move the phase:
// Connecting, then Joining (a non-creator passes through WaitingForCreator first, a creator may
// pass through Creating), InRoom, Leaving, Done. Failed can be entered from any unfinished phase.
// The raw pointers refer to objects the swarm owns, so a Bot must not outlive its BotSwarm.
struct Bot : busnet::SessionListener {
    enum class Phase { Connecting, WaitingForCreator, Joining, Creating, InRoom, Leaving, Done, Failed };
    int index = 0;
    bool creator = false;
    Bot* roomCreator = nullptr;
    std::string roomName, nickname;
    ClientSession session;
    Phase phase = Phase::Connecting;
    int view = 0;
    double enteredAt = 0, leftAt = 0, nextCall = 0, nextHorn = 0;
    double joinRetryAt = 0, giveUpAt = 0;
    bool hornOn = false;
    std::string failure;
    SwarmShared* shared = nullptr;
    BotReport* report = nullptr;
    const BotOptions* o = nullptr;

    void fail(const std::string& why) {
        // Keeps the first reason only. The phase is set before disconnect(), so a disconnect
        // callback that follows finds Failed and reports nothing more.
        if (phase == Phase::Failed) return;
        failure = nickname + ": " + why;
        phase = Phase::Failed;
        session.disconnect();
    }
    void tryJoin() {
        phase = Phase::Joining;
        session.joinRoom(roomName, o->password);
    }
    void onConnected() override {
        // Even the creator tries to join first, as the room may already exist; it creates one only
        // when told there is none.
        if (creator) tryJoin();
        else phase = Phase::WaitingForCreator;
    }
    void onDisconnected(eng::DisconnectCause cause, const std::string& detail) override {
        // A disconnect is expected after leaving or failing. This is the only place where Leaving
        // becomes Done, and run()'s loop waits for that.
        if (phase == Phase::Leaving || phase == Phase::Done || phase == Phase::Failed) {
            if (phase == Phase::Leaving) phase = Phase::Done;
            return;
        }
        fail(std::string("disconnected: ") + eng::toString(cause) + (detail.empty() ? "" : " (" + detail + ")"));
    }
    void onJoinRoomFailed(JoinCode code, const std::string& msg) override {
        double now = busnet::steadySeconds();
        if (code == JoinCode::GameDoesNotExist && creator) {
            eng::RoomOptions ro;
            // The room takes at least two players, even when roomSize is 1 and run() puts each bot
            // in a group of its own.
            ro.maxPlayers = std::clamp(o->roomSize, 2, 10);
            ro.customRoomProperties = {{"Terminal", "0"}, {"DayNight", "0"}, {"Status", "In Lobby"}};
            ro.customRoomPropertiesForLobby = {"Terminal", "DayNight", "Status"};
            ro.password = o->password;
            phase = Phase::Creating;
            session.createRoom(roomName, ro);
            return;
        }
        if (code == JoinCode::GameDoesNotExist && now < giveUpAt) {  // its creator is not there yet
            phase = Phase::WaitingForCreator;
            // act() sees this phase and tries again after 0.2 s, until giveUpAt, 10 s after run()
            // began; from then on the same answer is a failure.
            joinRetryAt = now + 0.2;
            return;
        }
        fail("cannot join room '" + roomName + "': " + msg);
    }
    void onCreateRoomFailed(JoinCode code, const std::string& msg) override {
        if (code == JoinCode::GameAlreadyExists) {  // somebody was quicker: join it
            tryJoin();
            return;
        }
        fail("cannot create room '" + roomName + "': " + msg);
    }
    void onRoomJoined(bool) override {
        phase = Phase::InRoom;
        enteredAt = busnet::steadySeconds();
        // Spreads the first calls so that bots that enter together do not all speak at once: index
        // 0 waits 0.5 s and index 6 waits 2.3 s. The horns are spread in the same way, from 1.0 to
        // 3.0 s.
        nextCall = enteredAt + 0.5 + (index % 7) * 0.3;
        nextHorn = enteredAt + 1.0 + (index % 5) * 0.5;
        report->joined++;
        shared->lastJoinAt = enteredAt;
        const eng::NetPlayer* me = session.localPlayer();
        int seat = me ? me->seat : 0;
        session.setLocalProperties({{"IsReady", "true"}, {"Bus", "Bus: 0,0"}, {"index", std::to_string(seat)}});
        // Buses start 4 m apart along x by seat, so seat 2 begins at x = 8. sendPoseIfDue() sends
        // nothing while view is 0.
        view = session.instantiate("OnlineBus", {float(seat) * 4.0f, 0, 0}, {}, 0, {int32_t(index % 10)});
    }
    void onRoomLeft(busnet::wire::LeaveCause cause) override {
        // When the bot leaves by itself, act() has already set Leaving, so only a departure it did
        // not ask for counts as a failure.
        if (phase == Phase::InRoom) fail(cause == busnet::wire::LeaveCause::Kicked ? "kicked from the room" : "left the room unexpectedly");
    }
    void onRpc(const busnet::RpcEvent&) override { report->callsReceived++; }

    // Drives the bus round its circle: the pose goes out just before the server's tick.
    void sendPoseIfDue(double now, double lookahead) {
        if (phase != Phase::InRoom || !view || !session.poseSendDue(lookahead)) return;
        double t = now - enteredAt;
        float radius = 40.0f + float(index % 10) * 6.0f;
        // Angle is distance over radius: index 0 has radius 40, so after 4 s it has gone 40 m and
        // a is 1 radian. Deriving it from the time since entry, not from steps, keeps the speed
        // right however unevenly the loop runs.
        float a = float(t * 10.0 / radius);  // 10 m/s
        busnet::OutPose p;
        p.view = view;
        p.position = {radius * std::cos(a), 0.5f, radius * std::sin(a)};
        // The yaw is the negated angle, which keeps the bus facing along its circle: at a = 0 it
        // stands on the x axis, moves towards +z and has no turn.
        p.rotation = eng::Quat::angleAxis(-a * eng::kRad2Deg, eng::Vec3::up());
        if (session.sendPoses({&p, 1})) report->posesSent++;
        session.flush();
    }

    // Makes the calls a player makes, and leaves when the time is up.
    void act(double now) {
        if (phase == Phase::WaitingForCreator && roomCreator) {
            bool creatorDone = roomCreator->phase == Phase::InRoom || roomCreator->phase == Phase::Failed;
            if ((creator || creatorDone) && now >= joinRetryAt) tryJoin();
        }
        if (phase != Phase::InRoom) return;
        if (now - enteredAt >= o->seconds) {
            // The phase must change before leaveRoom() and disconnect(), or their callbacks would
            // take the departure for a failure.
            phase = Phase::Leaving;
            leftAt = now;
            session.leaveRoom();
            session.disconnect();
            return;
        }
        if (o->calls && now >= nextCall) {
            const eng::NetPlayer* me = session.localPlayer();
            session.rpc(2, "SendTextMessage", eng::RpcTarget::All, {nickname, int32_t(me ? me->actorNumber : 0), std::string("hello from ") + nickname});
            report->callsSent++;
            nextCall = now + 15.0;  // a chatty player
        }
        if (o->calls && view && now >= nextHorn) {
            hornOn = !hornOn;
            session.rpc(view, "HornRPC", eng::RpcTarget::All, {hornOn, int32_t(view)});
            report->callsSent++;
            // The horn sounds for half a second, then stays silent for ten; each change is one
            // call.
            nextHorn = now + (hornOn ? 0.5 : 10.0);
        }
    }
};

struct BotSwarm::Impl {
    BotOptions o;
    SwarmShared shared;
    // Binds to a member of shared, so shared has to stay declared above it. bots comes last and is
    // destroyed first, while the options and totals its members point to still exist.
    BotReport& report = shared.report;
    std::vector<std::unique_ptr<Bot>> bots;
};

BotSwarm::BotSwarm(BotOptions o) : impl_(std::make_unique<Impl>()) {
    impl_->o = std::move(o);
    impl_->report.wanted = impl_->o.count;
}

BotSwarm::~BotSwarm() = default;
const BotReport& BotSwarm::report() const { return impl_->report; }

// Connects every bot, then loops on the calling thread until all are Done or Failed, or stop
// becomes true. Each pass sends the due poses, waits briefly for sockets, services sessions and
// lets the bots act. Totals are gathered after the loop.
void BotSwarm::run(const std::atomic<bool>* stop) {
    Impl& s = *impl_;
    const BotOptions& o = s.o;
    int roomSize = std::clamp(o.roomSize, 1, 10);
    double start = busnet::steadySeconds();
    for (int i = 0; i < o.count; ++i) {
        auto b = std::make_unique<Bot>();
        b->index = i;
        b->o = &o;
        b->shared = &s.shared;
        b->report = &s.report;
        // With roomSize 4 and firstRoom 1, bots 0 to 3 get group 0 and the plain room name, and
        // bot 5 gets group 1 and the suffix "-2". A higher firstRoom shifts the names, so several
        // swarms can use different rooms.
        int group = i / roomSize + o.firstRoom - 1;
        b->roomName = group == 0 ? o.room : o.room + "-" + std::to_string(group + 1);
        b->creator = i % roomSize == 0;
        // The creator is the first bot of the group and is already in the list: with roomSize 4,
        // bot 6 finds it at 6 - 2 = 4. The pointer survives growth of the vector because each Bot
        // is its own heap object.
        b->roomCreator = b->creator ? b.get() : s.bots[size_t(i - i % roomSize)].get();
        b->nickname = o.namePrefix + "-" + std::to_string(o.firstRoom * 1000 + i);
        b->giveUpAt = start + 10.0;
        b->session.setListener(b.get());
        SwarmShared* sh = &s.shared;
        bool stamp = o.stampLocalTime;
        if (stamp) b->session.poseStamp = localStamp;
        b->session.poseObserver = [sh, stamp](const busnet::wire::Pose& p) {
            if (!sh->recording) return;
            if (stamp) sh->report.latencyMs.push_back(float(uint16_t(localStamp() - p.time())) / 10.0f);
            sh->report.posesReceived++;
        };
        busnet::SessionConfig cfg;
        cfg.host = o.host;
        // Chosen by group, not by bot, so that all members of a room reach the same port; groups
        // take the ports in turn.
        cfg.port = o.ports.empty() ? 7350 : o.ports[size_t(i / roomSize) % o.ports.size()];
        cfg.gameVersion = o.gameVersion;
        cfg.nickname = b->nickname;
        cfg.region = o.region;
        cfg.connectTimeoutMs = 3000;
        b->session.connect(cfg);
        s.bots.push_back(std::move(b));
    }
    double windowStart = 0;  // 0: not begun
    auto totals = [&] {
        ClientSession::Traffic t;
        for (auto& b : s.bots) {
            auto x = b->session.traffic();
            t.bytesSent += x.bytesSent;
            t.bytesReceived += x.bytesReceived;
            t.packetsSent += x.packetsSent;
            t.packetsReceived += x.packetsReceived;
        }
        return t;
    };
    ClientSession::Traffic atStart;
    s.shared.recording = o.measureAfter <= 0;
    bool windowDone = false;
    // May be called repeatedly: it does nothing before the window has begun or after the first
    // close. Traffic counters run from the start of each session, so the window's figures are the
    // difference from atStart.
    auto closeWindow = [&] {
        if (!windowStart || windowDone) return;
        windowDone = true;
        s.shared.recording = false;
        auto end = totals();
        s.report.windowSeconds = busnet::steadySeconds() - windowStart;
        s.report.windowBytesSent = end.bytesSent - atStart.bytesSent;
        s.report.windowBytesReceived = end.bytesReceived - atStart.bytesReceived;
        s.report.windowPacketsSent = end.packetsSent - atStart.packetsSent;
        s.report.windowPacketsReceived = end.packetsReceived - atStart.packetsReceived;
    };
    // Sockets that have something wake the loop (epoll: the cost follows the traffic, not the
    // number of bots); every session is also serviced every 20 ms for ENet's pings and resends,
    // a share of them in each pass, so that no pass stalls the bots' reading for long.
    int ep = ::epoll_create1(EPOLL_CLOEXEC);
    for (size_t i = 0; i < s.bots.size(); ++i) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u32 = uint32_t(i);
        if (s.bots[i]->session.socketFd() >= 0) ::epoll_ctl(ep, EPOLL_CTL_ADD, s.bots[i]->session.socketFd(), &e);
    }
    std::vector<epoll_event> events(512);
    // poses of many bots go out one after another: start early enough for the last one
    double lookahead = 0.0005 + double(s.bots.size()) * 3e-6;
    double lastPass = busnet::steadySeconds(), lastBusyCheck = 0;
    size_t cursor = 0;
    while (!(stop && stop->load())) {
        double now = busnet::steadySeconds();
        if (now - lastBusyCheck > 0.05) {
            lastBusyCheck = now;
            bool busy = false;
            for (auto& b : s.bots) busy |= b->phase != Bot::Phase::Done && b->phase != Bot::Phase::Failed;
            if (!busy) break;
        }
        // Needs every bot to have joined. If one never does, the window stays unopened and its
        // figures are not filled in.
        if (!windowStart && o.measureAfter > 0 && s.report.joined == o.count && now >= s.shared.lastJoinAt + o.measureAfter) {
            windowStart = now;
            atStart = totals();
            s.shared.recording = true;
        }
        for (auto& b : s.bots) b->sendPoseIfDue(now, lookahead);
        int n = ::epoll_wait(ep, events.data(), int(events.size()), o.poll ? 0 : 1);
        for (int k = 0; k < n; ++k) s.bots[events[size_t(k)].data.u32]->session.service(0);
        now = busnet::steadySeconds();
        // The share is the part of 20 ms that has passed since the last pass: with 1000 bots and 2
        // ms it is 100 sessions. After 20 ms or more it is all of them, and never more than that.
        size_t share = std::min(s.bots.size(), size_t(std::ceil(double(s.bots.size()) * std::min(1.0, (now - lastPass) / 0.02))));
        lastPass = now;
        for (size_t k = 0; k < share && !s.bots.empty(); ++k) s.bots[(cursor + k) % s.bots.size()]->session.service(0);
        // The next pass goes on where this one stopped, so the sessions take turns.
        if (!s.bots.empty()) cursor = (cursor + share) % s.bots.size();
        for (auto& bp : s.bots) {
            Bot& b = *bp;
            bool wasIn = b.phase == Bot::Phase::InRoom;
            b.act(now);
            if (wasIn && b.phase != Bot::Phase::InRoom) closeWindow();  // the first leave ends the window
            b.session.flush();
        }
    }
    ::close(ep);
    closeWindow();
    double total = 0;
    int counted = 0;
    for (auto& b : s.bots) {
        // After an early stop, bots still in a room are sent home here, and being InRoom is not
        // reported as a failure.
        if (stop && stop->load() && b->phase == Bot::Phase::InRoom) {
            b->session.leaveRoom();
            b->session.disconnect();
        }
        if (!b->failure.empty()) s.report.failures.push_back(b->failure);
        else if (b->phase != Bot::Phase::Done && b->phase != Bot::Phase::InRoom && b->phase != Bot::Phase::Leaving)
            s.report.failures.push_back(b->nickname + ": never got into room '" + b->roomName + "'");
        if (b->enteredAt > 0) {
            total += (b->leftAt > 0 ? b->leftAt : busnet::steadySeconds()) - b->enteredAt;
            ++counted;
        }
        auto t = b->session.traffic();
        s.report.bytesSent += t.bytesSent;
        s.report.bytesReceived += t.bytesReceived;
        s.report.packetsSent += t.packetsSent;
        s.report.packetsReceived += t.packetsReceived;
    }
    s.report.seconds = counted ? total / counted : 0;
    // let the goodbyes out
    for (int k = 0; k < 20; ++k) {
        for (auto& b : s.bots) b->session.service(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Returns 0 only when every wanted bot got into a room and none reported a failure, otherwise 1,
// so it can serve as an exit status.
int runBots(const BotOptions& o, std::ostream& out) {
    BotSwarm swarm(o);
    swarm.run();
    const BotReport& r = swarm.report();
    std::string rooms = o.count > o.roomSize ? " (rooms '" + o.room + "' to '" + o.room + "-" + std::to_string((o.count - 1) / o.roomSize + 1) + "')" : "";
    out << "bots: " << r.joined << " of " << r.wanted << " got into room '" << o.room << "'" << rooms << " on " << o.host << ":"
        << (o.ports.empty() ? 0 : o.ports[0]) << "\n";
    out << "bots: poses sent " << r.posesSent << ", received " << r.posesReceived << "; calls sent " << r.callsSent << ", received "
        << r.callsReceived << "\n";
    for (const std::string& f : r.failures) out << "bots: " << f << "\n";
    return r.joined == r.wanted && r.failures.empty() ? 0 : 1;
}

}  // namespace busserver
