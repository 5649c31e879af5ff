// Several bus-servers sharing one lobby through a real redis-server on the loopback.
#include "server/ChildProcess.h"
#include "server/ServiceFixture.h"

namespace svc {

// Servers A and B run in the test process and meet only through the redis child process. Redis
// must accept connections before either server starts, so SetUp waits for its log line first.
class SharedLobbyTest : public ::testing::Test {
protected:
    ChildProcess redis;
    uint16_t redisPort = 0;
    // Declared after redis, so they are destroyed before it.
    busserver::ServerThread a, b;

    void SetUp() override {
        busnet::setLogLevel(busnet::LogLevel::Warning);
        redisPort = freePort(SOCK_STREAM);
        ASSERT_TRUE(redis.start({"redis-server", "--port", std::to_string(redisPort), "--bind", "127.0.0.1", "--save", "",
                                 "--appendonly", "no"}))
            << "redis-server could not be started; scripts/setup installs it";
        ASSERT_TRUE(redis.waitForOutput("Ready to accept connections", 10)) << redis.output();
        start(a, "A");
        start(b, "B");
    }
    void TearDown() override {
        a.stop();
        b.stop();
    }
    busserver::ServerConfig config(const std::string& name) const {
        busserver::ServerConfig cfg;
        cfg.listenAddress = "127.0.0.1";
        // Both servers run at once on the same address, so each gets its own port from the system;
        // on() asks the server for it.
        cfg.port = 0;
        cfg.tickHz = 20;
        cfg.serverName = name;
        cfg.redisAddress = "127.0.0.1:" + std::to_string(redisPort);
        // The short lifetime keeps the expiry test quick, while a refresh every 150 ms fits about
        // 13 times into 2 s, so a few late ones do not drop a live server.
        cfg.redisTtlSeconds = 2;
        cfg.redisRefreshMs = 150;
        cfg.logLevel = busnet::LogLevel::Warning;
        return cfg;
    }
    void start(busserver::ServerThread& t, const std::string& name) {
        std::string error;
        ASSERT_TRUE(t.start(config(name), error)) << error;
    }
    // The server must already be running, since its port is read here.
    std::unique_ptr<TestClient> on(busserver::ServerThread& t, const std::string& name) {
        auto c = std::make_unique<TestClient>(name);
        c->connect(t.server()->udpPort());
        TestClient* raw = c.get();
        EXPECT_TRUE(pumpUntil({raw}, [raw] { return raw->connected; }));
        return c;
    }
};

TEST_F(SharedLobbyTest, EachLobbyListsEveryServersRoomsAndAJoinFollowsTheRoom) {
    auto host = on(b, "HostOnB");
    eng::RoomOptions o;
    o.maxPlayers = 4;
    o.customRoomProperties = {{"Status", "In Lobby"}};
    // Status is also named for the lobby because the watcher reads it from the room list, without
    // entering the room.
    o.customRoomPropertiesForLobby = {"Status"};
    host->session.createRoom("OnB", o);
    ASSERT_TRUE(pumpUntil({host.get()}, [&] { return host->session.inRoom(); }));

    auto watcher = on(a, "WatcherOnA");
    watcher->session.joinLobby();
    // The host is pumped along with the watcher so that its session keeps being serviced while the
    // test waits on the other client.
    ASSERT_TRUE(pumpUntil({watcher.get(), host.get()}, [&] { return watcher->lobby.count("OnB"); }, 4));
    EXPECT_EQ(watcher->lobby["OnB"].playerCount, 1);
    EXPECT_EQ(watcher->lobby["OnB"].customProperties.at("Status"), "In Lobby");
    // One player is the host on B, the other the watcher on A.
    ASSERT_TRUE(pumpUntil({watcher.get(), host.get()}, [&] { return watcher->session.playersOnline() == 2; }, 4))
        << "players online counts both servers";

    // the name is the region's: A refuses a second "OnB"
    watcher->session.createRoom("OnB", o);
    ASSERT_TRUE(pumpUntil({watcher.get(), host.get()}, [&] { return watcher->lastJoinFailure != eng::JoinCode::None; }));
    EXPECT_EQ(watcher->lastJoinFailure, eng::JoinCode::GameAlreadyExists);

    // joining from A: the client is sent to B by itself and enters the room there
    watcher->session.joinRoom("OnB");
    // The two clients learn of the join separately, so both sides are awaited. The failure code
    // can't be used here, as it still holds the refusal from the create above.
    ASSERT_TRUE(pumpUntil({watcher.get(), host.get()}, [&] { return watcher->session.inRoom() && host->has("entered 2"); }));
    EXPECT_EQ(watcher->session.serverName(), "B");
    EXPECT_EQ(watcher->session.room()->playerCount(), 2);
    EXPECT_EQ(watcher->count("connected"), 1) << "the redirect is silent";
    // and it still hears the shared lobby, now from B
    ASSERT_TRUE(pumpUntil({watcher.get(), host.get()}, [&] { return watcher->lobby.count("OnB") && watcher->lobby["OnB"].playerCount == 2; }, 4));
}

TEST_F(SharedLobbyTest, TwoServersNeverHostRoomsOfTheSameName) {
    auto x = on(a, "X");
    auto y = on(b, "Y");
    for (int round = 0; round < 5; ++round) {
        std::string name = "Same " + std::to_string(round);
        // Without this reset, the loser of the previous round would count as settled before its
        // new request was answered.
        x->lastJoinFailure = y->lastJoinFailure = eng::JoinCode::None;
        // Both requests are issued before either client is pumped again, so the two servers
        // compete for the name.
        x->session.createRoom(name, {});
        y->session.createRoom(name, {});
        auto settled = [&](TestClient& t) { return t.session.inRoom() || t.lastJoinFailure != eng::JoinCode::None; };
        ASSERT_TRUE(pumpUntil({x.get(), y.get()}, [&] { return settled(*x) && settled(*y); }));
        // Exactly one client may be in a room: the check fails if both got in and also if neither
        // did.
        EXPECT_NE(x->session.inRoom(), y->session.inRoom()) << name;
        TestClient& loser = x->session.inRoom() ? *y : *x;
        EXPECT_EQ(loser.lastJoinFailure, eng::JoinCode::GameAlreadyExists);
        (x->session.inRoom() ? *x : *y).session.leaveRoom();
        using Phase = busnet::ClientSession::RoomPhase;
        // The next round must not begin while a client is still leaving, or settled() could take
        // the old room for the new one.
        ASSERT_TRUE(pumpUntil({x.get(), y.get()}, [&] { return x->session.roomPhase() == Phase::None && y->session.roomPhase() == Phase::None; }));
    }
}

// Server C is a separate process because it has to be killed outright, which a server thread
// inside the test could not be without ending the test too.
TEST_F(SharedLobbyTest, AServerThatDiesLeavesTheLobbyAfterItsExpiry) {
    // The port is chosen beforehand because it goes on C's command line and the host needs it to
    // connect.
    uint16_t port = freePort();
    ChildProcess c;
    ASSERT_TRUE(c.start({busServerPath(), "--listen", "127.0.0.1", "--port", std::to_string(port), "--name", "C", "--redis",
                         "127.0.0.1:" + std::to_string(redisPort), "--redis-ttl", "2"}));
    ASSERT_TRUE(c.waitForOutput("listening", 5)) << c.output();
    TestClient host("HostOnC");
    host.connect(port);
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host.connected; }));
    host.session.createRoom("OnC", {});
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host.session.inRoom(); }));

    auto watcher = on(a, "Watcher");
    watcher->session.joinLobby();
    ASSERT_TRUE(pumpUntil({watcher.get(), &host}, [&] { return watcher->lobby.count("OnC"); }, 4));
    c.signal(SIGKILL);  // no goodbye: only the expiry can tell
    c.wait(5);
    // The clock starts once the wait for the killed process has returned.
    auto killed = std::chrono::steady_clock::now();
    // The 6 s wait is longer than the 3.5 s allowed below, so a removal that comes somewhat late
    // is reported with its measured time. The host is no longer pumped, as its server is gone.
    ASSERT_TRUE(pumpUntil({watcher.get()}, [&] { return !watcher->lobby.count("OnC"); }, 6));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    EXPECT_LE(seconds, 3.5) << "the TTL is 2 s";
    // The lobby map can't show how the room went, so the raw update is checked: it holds one
    // entry, marked as removed.
    EXPECT_TRUE(watcher->lastUpdate.size() == 1 && watcher->lastUpdate[0].removedFromList);

    // a server that stops cleanly leaves at once
    auto onB = on(b, "HostOnB");
    onB->session.createRoom("Leaving", {});
    ASSERT_TRUE(pumpUntil({watcher.get(), onB.get()}, [&] { return watcher->lobby.count("Leaving"); }, 4));
    b.stop();
    // The limit of 1.5 s is below the 2 s lifetime, and with a refresh every 150 ms about 1.85 s
    // of it should remain at the stop. A removal in time therefore comes from the stop and not
    // from expiry.
    ASSERT_TRUE(pumpUntil({watcher.get(), onB.get()}, [&] { return !watcher->lobby.count("Leaving"); }, 1.5));
}

}  // namespace svc
