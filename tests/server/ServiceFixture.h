// ServiceFixture.h - a real bus-server on the loopback and real clients, in the test process.
//
// TestClient is a ClientSession that writes what it hears as short lines ("joined",
// "entered 2", "props 2 IsReady=true", ...) so a test reads as the story of a session, and
// keeps the last room list, calls and refusals for closer looks. pumpUntil() services every
// client until a condition holds or a few seconds of wall time have passed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/ClientSession.h"
#include "net/NetLog.h"
#include "server/Server.h"

namespace svc {

using busnet::ClientSession;

// One received RPC, kept by value: onRpc copies the method name into a string and the arguments
// out of the event, so a test can look at them after the callback has returned.
struct Call {
    int view = 0, sender = 0;
    std::string method;
    eng::NetArgs args;
};

// The callbacks run while a session is serviced and only record; they don't call back into the
// session. Tests therefore alternate between a request on the session, a pump until some recorded
// state appears, and checks on that state.
struct TestClient : busnet::SessionListener {
    std::string name;
    // The session is given this object's address as its listener, so a TestClient must stay where
    // it was built. The fixtures hold it through a unique_ptr, which can be moved without moving
    // the client.
    ClientSession session{this};
    std::vector<std::string> events;
    std::map<std::string, eng::RoomInfo> lobby;  // the room browser as this client sees it
    // The latest list exactly as delivered, including entries marked as removed, which the lobby
    // map no longer shows.
    std::vector<eng::RoomInfo> lastUpdate;
    std::vector<Call> calls;
    std::vector<std::string> refusals;  // "<request> <code>"
    // Set by a failed create as well as a failed join, and not cleared here. A test that waits for
    // another failure on the same client must first set it back to None.
    eng::JoinCode lastJoinFailure = eng::JoinCode::None;
    eng::DisconnectCause cause = eng::DisconnectCause::None;
    bool connected = false, disconnected = false;

    explicit TestClient(std::string n) : name(std::move(n)) {}

    // Returns without waiting for the outcome; the caller has to pump until connected or
    // disconnected is set.
    void connect(uint16_t port, const std::string& version = "1.0.0", const std::string& region = "asia") {
        busnet::SessionConfig c;
        c.host = "127.0.0.1";
        c.port = port;
        c.gameVersion = version;
        c.nickname = name;
        c.region = region;
        // Shorter than the 5 s default of pumpUntil, so a timed-out attempt can be reported before
        // the wait itself gives up.
        c.connectTimeoutMs = 3000;
        session.connect(c);
    }
    // Matches a whole line, so "entered 2" is not found in "entered 21". Events are not cleared
    // here, so a line stays found once it has been logged.
    bool has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    int count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }
    int actor() const { return session.localActor(); }

    void onConnected() override { connected = true; events.push_back("connected"); }
    // The connected flag is left as it was: after a session that was welcomed and then dropped,
    // both flags are true.
    void onDisconnected(eng::DisconnectCause c, const std::string&) override {
        disconnected = true;
        cause = c;
        events.push_back(std::string("disconnected ") + eng::toString(c));
    }
    void onLobbyJoined() override { events.push_back("lobby"); }
    // Treats the list as a set of changes: a removed entry is erased, another is added or
    // overwritten, and rooms not named keep their place. With A and B in the lobby, a list holding
    // only A as removed leaves B.
    void onRoomList(const std::vector<eng::RoomInfo>& list) override {
        lastUpdate = list;
        for (auto& r : list) {
            if (r.removedFromList) lobby.erase(r.name);
            else lobby[r.name] = r;
        }
        events.push_back("roomlist");
    }
    void onLobbyStats(int players, int rooms) override { events.push_back("stats " + std::to_string(players) + " " + std::to_string(rooms)); }
    void onCreateRoomFailed(eng::JoinCode c, const std::string&) override {
        lastJoinFailure = c;
        events.push_back("createfailed " + std::to_string(int(c)));
    }
    void onJoinRoomFailed(eng::JoinCode c, const std::string&) override {
        lastJoinFailure = c;
        events.push_back("joinfailed " + std::to_string(int(c)));
    }
    void onRoomJoined(bool created) override { events.push_back(created ? "created" : "joined"); }
    void onRoomLeft(busnet::wire::LeaveCause c) override { events.push_back(std::string("roomleft ") + busnet::wire::EnumNameLeaveCause(c)); }
    void onPlayerEntered(const eng::NetPlayer& p) override { events.push_back("entered " + std::to_string(p.actorNumber)); }
    void onPlayerLeft(const eng::NetPlayer& p) override { events.push_back("left " + std::to_string(p.actorNumber)); }
    void onMasterSwitched(const eng::NetPlayer& p) override { events.push_back("master " + std::to_string(p.actorNumber)); }
    // Logs one line for each pair passed in, so a change of two keys gives two events and an empty
    // set gives none.
    void onPlayerProperties(const eng::NetPlayer& p, const eng::Properties& c) override {
        for (auto& [k, v] : c) events.push_back("props " + std::to_string(p.actorNumber) + " " + k + "=" + v);
    }
    void onRoomProperties(const eng::Properties& c) override {
        for (auto& [k, v] : c) events.push_back("roomprops " + k + "=" + v);
    }
    void onRoomOpenChanged(bool open) override { events.push_back(open ? "opened" : "closed"); }
    void onRpc(const busnet::RpcEvent& e) override {
        calls.push_back({e.view, e.sender, std::string(e.method), *e.args});
        events.push_back("rpc " + std::string(e.method));
    }
    void onInstantiated(const busnet::ObjectRecord& r) override { events.push_back("instantiated " + std::to_string(r.view)); }
    void onDestroyed(const busnet::ObjectRecord& r) override { events.push_back("destroyed " + std::to_string(r.view)); }
    void onSceneChanged(int s) override { events.push_back("scene " + std::to_string(s)); }
    // The whole list goes into a single line in the order received, such as "finishes Ann Bob"; an
    // empty list gives just "finishes".
    void onFinishRecorded(const std::vector<eng::FinishArrival>& f) override {
        std::string s = "finishes";
        for (auto& a : f) s += " " + a.nickName;
        events.push_back(s);
    }
    void onRefused(busnet::wire::Request r, eng::RefusalCode c, const std::string&, int) override {
        refusals.push_back(std::string(busnet::wire::EnumNameRequest(r)) + " " + std::to_string(int(c)));
        events.push_back("refused " + refusals.back());
    }
};

// The condition is tested before the clock and before servicing, so one that already holds returns
// true at once, and the result of the last round still counts at the deadline. Pass every client
// whose progress matters, since the loop services no others.
inline bool pumpUntil(std::initializer_list<TestClient*> clients, const std::function<bool()>& done, double seconds = 5.0) {
    // Adding a duration in double keeps fractions, so a limit of 1.5 is not cut to 1 s.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        for (TestClient* c : clients) c->session.service(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Services the clients for a while (to show that something does NOT arrive).
inline void pumpFor(std::initializer_list<TestClient*> clients, double seconds) {
    pumpUntil(clients, [] { return false; }, seconds);
}

// SetUp does not start the server: a test calls start() first, with its own configuration if it
// needs one, because client() and inRoom() use the port that start() stores.
class ServiceTest : public ::testing::Test {
protected:
    busserver::ServerThread server;
    uint16_t port = 0;

    // Static so that it can serve as the default argument of start(). A test can also take this
    // configuration, change a field and pass it on.
    static busserver::ServerConfig loopbackConfig() {
        busserver::ServerConfig cfg;
        cfg.listenAddress = "127.0.0.1";
        // Port 0 lets the system pick a free port; start() reads the real one back for the
        // clients.
        cfg.port = 0;
        cfg.tickHz = 20;
        cfg.logLevel = busnet::LogLevel::Warning;
        return cfg;
    }
    void start(busserver::ServerConfig cfg = loopbackConfig()) {
        std::string error;
        ASSERT_TRUE(server.start(cfg, error)) << error;
        port = server.server()->udpPort();
    }
    void SetUp() override { busnet::setLogLevel(busnet::LogLevel::Warning); }
    void TearDown() override { server.stop(); }

    // A connected client (welcomed).
    std::unique_ptr<TestClient> client(const std::string& name) {
        auto c = std::make_unique<TestClient>(name);
        c->connect(port);
        TestClient* raw = c.get();
        // Waits for either outcome, so a rejected client ends the wait early and the next check
        // prints its last event. These are EXPECT checks because gtest's ASSERT macros can't be
        // used in a function that returns a value.
        EXPECT_TRUE(pumpUntil({raw}, [raw] { return raw->connected || raw->disconnected; })) << name << " got no answer";
        EXPECT_TRUE(raw->connected) << name << ": " << (raw->events.empty() ? "" : raw->events.back());
        return c;
    }
    // A client in room `room`, created by it when `create`.
    std::unique_ptr<TestClient> inRoom(const std::string& name, const std::string& room, bool create, eng::RoomOptions o = {}) {
        auto c = client(name);
        TestClient* raw = c.get();
        if (create) raw->session.createRoom(room, o);
        else raw->session.joinRoom(room, o.password);
        // A failure ends the wait too. That works because the client is new, so lastJoinFailure is
        // still None when the request is made.
        EXPECT_TRUE(pumpUntil({raw}, [raw] { return raw->session.inRoom() || raw->lastJoinFailure != eng::JoinCode::None; }));
        EXPECT_TRUE(raw->session.inRoom()) << name << " is not in room " << room << ": " << int(raw->lastJoinFailure);
        return c;
    }
};

}  // namespace svc
