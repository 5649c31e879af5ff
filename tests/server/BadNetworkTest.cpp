// The service between clients and the server through a relay that loses 10 % of datagrams and
// delays the rest by 100 ± 30 ms, each way: room traffic and calls still arrive once and in
// order, and a remote bus still moves smoothly.
#include <cmath>

#include "net/LossyRelay.h"
#include "server/ServiceFixture.h"

namespace svc {

class BadNetworkTest : public ServiceTest {
protected:
    std::unique_ptr<busnet::LossyRelay> relay;
    void startWithRelay(int tickHz, double loss = 0.10, double delayMs = 100, double jitterMs = 30) {
        auto cfg = loopbackConfig();
        cfg.tickHz = tickHz;
        start(cfg);
        busnet::LossyRelay::Options o;
        o.serverPort = port;
        o.loss = loss;
        o.delayMs = delayMs;
        o.jitterMs = jitterMs;
        relay = std::make_unique<busnet::LossyRelay>(o);
        ASSERT_TRUE(relay->start());
    }
    std::unique_ptr<TestClient> viaRelay(const std::string& name) {
        auto c = std::make_unique<TestClient>(name);
        c->connect(relay->port());
        TestClient* raw = c.get();
        EXPECT_TRUE(pumpUntil({raw}, [raw] { return raw->connected; }, 10)) << name;
        return c;
    }
    void TearDown() override {
        relay.reset();
        ServiceTest::TearDown();
    }
};

TEST_F(BadNetworkTest, RoomTrafficArrivesOnceAndInOrder) {
    startWithRelay(10);
    auto a = viaRelay("Ana");
    auto b = viaRelay("Bo");
    a->session.createRoom("Lossy", {});
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return a->session.inRoom(); }, 10));
    b->session.joinRoom("Lossy");
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return b->session.inRoom() && a->has("entered 2"); }, 10));

    // at a player's pace (the server's rates allow 20 calls and 10 writes a second)
    const int kCalls = 60, kWrites = 30;
    for (int i = 0; i < kCalls; ++i) {
        a->session.rpc(2, "Seq", eng::RpcTarget::All, {int32_t(i)});
        if (i % 2 == 0) b->session.setLocalProperties({{"n", std::to_string(i / 2)}});
        pumpFor({a.get(), b.get()}, 0.06);
    }
    a->session.setRoomProperties({{"Status", "In Game"}});
    auto seqs = [](const TestClient& t) {
        std::vector<int> v;
        for (auto& c : t.calls) if (c.method == "Seq") v.push_back(std::get<int32_t>(c.args[0]));
        return v;
    };
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] {
        return seqs(*a).size() >= kCalls && seqs(*b).size() >= kCalls && a->has("props 2 n=" + std::to_string(kWrites - 1)) &&
               b->has("roomprops Status=In Game");
    }, 20)) << relay->dropped() << " datagrams dropped";
    pumpFor({a.get(), b.get()}, 0.5);  // nothing is delivered twice, even late
    std::vector<int> expected(kCalls);
    for (int i = 0; i < kCalls; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(seqs(*a), expected);
    EXPECT_EQ(seqs(*b), expected);
    std::vector<std::string> writes;
    for (auto& e : a->events) if (e.rfind("props 2 n=", 0) == 0) writes.push_back(e.substr(10));
    ASSERT_EQ(writes.size(), size_t(kWrites));
    for (int i = 0; i < kWrites; ++i) EXPECT_EQ(writes[size_t(i)], std::to_string(i));
    EXPECT_GT(relay->dropped(), 10u) << "the relay did lose datagrams";
}

TEST_F(BadNetworkTest, ARemoteBusMovesSmoothly) {
    startWithRelay(10);
    auto owner = viaRelay("Driver");
    auto viewer = viaRelay("Viewer");
    owner->session.createRoom("Smooth", {});
    ASSERT_TRUE(pumpUntil({owner.get(), viewer.get()}, [&] { return owner->session.inRoom(); }, 10));
    viewer->session.joinRoom("Smooth");
    ASSERT_TRUE(pumpUntil({owner.get(), viewer.get()}, [&] { return viewer->session.inRoom(); }, 10));
    int view = owner->session.instantiate("OnlineBus", {}, {}, 0, {});

    // a bus on a circle of 40 m at 12 m/s, as a function of the server's clock
    const float kRadius = 40, kSpeed = 12;
    auto truth = [&](double t) {
        float a = float(t * kSpeed / kRadius);
        return eng::Vec3{kRadius * std::cos(a), 0, kRadius * std::sin(a)};
    };
    std::vector<float> errors, speeds;
    int frames = 0, heldFrames = 0;
    eng::Vec3 last;
    bool haveLast = false;
    auto start = std::chrono::steady_clock::now();
    auto nextFrame = start;
    double lastFrame = busnet::steadySeconds();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(7)) {
        owner->session.service(0);
        viewer->session.service(0);
        if (owner->session.poseSendDue(0.001)) {
            busnet::OutPose p{view, truth(owner->session.serverSeconds()), {}};
            owner->session.sendPoses({&p, 1});
            owner->session.flush();
        }
        if (std::chrono::steady_clock::now() >= nextFrame) {  // the viewer's frames, at 60 Hz
            nextFrame += std::chrono::microseconds(16667);
            double now = busnet::steadySeconds();
            busnet::ObjectRecord* rec = viewer->session.object(view);
            eng::Vec3 p;
            eng::Quat q;
            double show = viewer->session.renderTime();
            if (rec && rec->pose.pose(show, now - lastFrame, p, q) &&
                std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500)) {
                ++frames;
                errors.push_back(eng::distance(p, truth(show)));
                double dt = now - lastFrame;
                if (haveLast && dt > 0.005) {  // the apparent speed between two shown frames
                    float speed = float(eng::distance(p, last) / dt);
                    speeds.push_back(speed);
                    if (speed < 0.1f * kSpeed) ++heldFrames;
                }
                last = p;
                haveLast = true;
            }
            lastFrame = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_GT(frames, 200);
    std::sort(errors.begin(), errors.end());
    std::sort(speeds.begin(), speeds.end());
    float p50 = errors[errors.size() / 2], p99 = errors[errors.size() * 99 / 100];
    float fastest = speeds.back(), slowest = speeds.front();
    std::printf("bad network: %d frames, error p50 %.2f m, p99 %.2f m; shown speed %.1f..%.1f m/s (median %.1f, true %.1f); "
                "held %d; delay %.0f ms; %llu of %llu datagrams dropped\n",
                frames, p50, p99, slowest, fastest, speeds[speeds.size() / 2], kSpeed, heldFrames,
                viewer->session.interpolationDelay() * 1000, (unsigned long long)relay->dropped(),
                (unsigned long long)(relay->dropped() + relay->forwarded()));
    // Shown where the bus was (a little in the past, by design), without jumps or stops. The
    // clocks of the two clients are estimated through the bad network, so "where it was" is
    // known to a few hundredths of a second: at 12 m/s that is some decimetres.
    EXPECT_LT(p50, 0.6f);
    EXPECT_LT(p99, 2.0f);
    EXPECT_LT(fastest, 2.0f * kSpeed) << "no visible jump";
    // it stands still only when several poses in a row are lost (about one in five is, on the
    // way there or back): past 0.25 s of extrapolation it holds rather than guess
    EXPECT_LT(heldFrames, frames / 20) << "it hardly ever stands still";
}

// A client that connects again as soon as its connection ends, as the game does when the
// player switches region: the new connection gets in however the last one ended, through a
// relay that holds every datagram 100 ms (no jitter, so that the old connection's answers
// arrive in the order they were sent).
struct Redialer : TestClient {
    using TestClient::TestClient;
    uint16_t to = 0;
    bool redial = false;
    size_t redialedAt = 0;  // events before the second connection's outcome
    std::function<void()> beforeRedial;
    void dial() {
        busnet::SessionConfig c;
        c.host = "127.0.0.1";
        c.port = to;
        c.gameVersion = "1.0.0";
        c.nickname = name;
        c.connectTimeoutMs = 10000;  // the game's
        session.connect(c);
    }
    void onDisconnected(eng::DisconnectCause c, const std::string& d) override {
        TestClient::onDisconnected(c, d);
        connected = false;
        if (!redial) return;
        redial = false;
        redialedAt = events.size();
        if (beforeRedial) beforeRedial();
        dial();
    }
};

TEST_F(BadNetworkTest, AClientThatConnectsAgainAtOnceGetsIn) {
    startWithRelay(loopbackConfig().tickHz, 0, 100, 0);
    enum class Moment { WhileConnecting, Welcomed, GoodbyeLost };
    const struct {
        const char* name;
        Moment when;
    } cases[] = {
        {"before the first attempt is answered", Moment::WhileConnecting},
        {"after the welcome", Moment::Welcomed},
        {"after a goodbye the server never heard", Moment::GoodbyeLost},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Redialer r("Redial");
        r.to = relay->port();
        r.dial();
        if (k.when == Moment::WhileConnecting) {
            r.session.service(0);  // the first handshake is on its way
        } else {
            ASSERT_TRUE(pumpUntil({&r}, [&] { return r.connected; }, 5));
        }
        if (k.when == Moment::GoodbyeLost) {
            relay->setLoss(1);
            r.beforeRedial = [&] { relay->setLoss(0); };
        }
        r.redial = true;
        r.session.disconnect();
        // the goodbye's acknowledgement, or its one-second wait, then the new connection's outcome
        ASSERT_TRUE(pumpUntil({&r}, [&] { return r.redialedAt > 0 && r.events.size() > r.redialedAt; }, 15));
        EXPECT_EQ(r.events[r.redialedAt - 1], "disconnected DisconnectByClientLogic");
        EXPECT_EQ(r.events.back(), "connected");
        relay->setLoss(0);
    }
}

// ENet resends a handshake after 0.5, 1, 2 and 4 s: a connection begun while the way is cut
// for 3.8 s would try next at 7.5 s, after its 6 s deadline. It starts over every 3 s instead.
TEST_F(BadNetworkTest, AConnectionBegunWhileTheWayIsCutGetsInOnceItOpens) {
    startWithRelay(loopbackConfig().tickHz, 1, 50, 0);  // the way cut
    TestClient c("Late");
    busnet::SessionConfig cfg;
    cfg.host = "127.0.0.1";
    cfg.port = relay->port();
    cfg.gameVersion = "1.0.0";
    cfg.nickname = c.name;
    cfg.connectTimeoutMs = 6000;
    c.session.connect(cfg);
    auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpUntil({&c}, [&] {
        if (std::chrono::steady_clock::now() - begun > std::chrono::milliseconds(3800)) relay->setLoss(0);
        return c.connected || c.disconnected;
    }, 10));
    EXPECT_TRUE(c.connected) << c.events.back();
}

}  // namespace svc
