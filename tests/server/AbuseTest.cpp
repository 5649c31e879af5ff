// What a misbehaving or hostile client meets: limits, rates, time-outs, and bytes that are not
// messages. The server must refuse, log, disconnect the culprit, and keep serving everyone else.
#include <enet/enet.h>

#include <algorithm>
#include <random>

#include "net/Transport.h"
#include "server/ServiceFixture.h"

namespace svc {

using eng::RefusalCode;

// An ENet peer that sends whatever bytes it is given: what an attacker's own client would do.
struct RawPeer {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false, disconnected = false;
    uint32_t disconnectData = 0;
    explicit RawPeer(uint16_t port) {
        busnet::initialiseTransport();
        host = enet_host_create(nullptr, 1, busnet::kChannelCount, 0, 0);
        ENetAddress a{};
        enet_address_set_host(&a, "127.0.0.1");
        a.port = port;
        peer = enet_host_connect(host, &a, busnet::kChannelCount, 0);
    }
    ~RawPeer() { enet_host_destroy(host); }
    void pump() {
        ENetEvent ev;
        while (enet_host_service(host, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                disconnected = true;
                disconnectData = ev.data;
            }
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        }
    }
    void send(const std::vector<uint8_t>& bytes, uint8_t channel = 0) {
        if (disconnected) return;
        enet_peer_send(peer, channel, enet_packet_create(bytes.data(), bytes.size(), channel == 0 ? ENET_PACKET_FLAG_RELIABLE : 0));
        enet_host_flush(host);
    }
};

bool waitRaw(RawPeer& p, const std::function<bool()>& done, std::initializer_list<TestClient*> others = {}, double seconds = 5) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        p.pump();
        for (TestClient* c : others) c->session.service(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<uint8_t> helloBytes(uint16_t protocol = busnet::kProtocolVersion) {
    busnet::Writer w;
    auto& b = w.begin();
    auto m = busnet::wire::CreateHello(b, protocol, b.CreateString("1.0.0"), b.CreateString("Mallory"), b.CreateString("asia"));
    auto s = w.finish(m);
    return {s.begin(), s.end()};
}

TEST_F(ServiceTest, FloodsAreCutOffAndTheRoomGoesOn) {
    start();
    struct Case { const char* what; std::function<void(TestClient&)> flood; };
    const Case cases[] = {
        {"calls", [](TestClient& c) { for (int i = 0; i < 200; ++i) c.session.rpc(5, "Spam", eng::RpcTarget::All, {int32_t(i)}); }},
        {"property writes", [](TestClient& c) { for (int i = 0; i < 200; ++i) c.session.setLocalProperties({{"n", std::to_string(i)}}); }},
        {"poses", [](TestClient& c) {
             int v = c.session.instantiate("Bus", {}, {}, 0, {});
             busnet::OutPose p{v, {}, {}};
             for (int i = 0; i < 300; ++i) c.session.sendPoses({&p, 1});
         }},
    };
    for (const Case& k : cases) {
        std::string room = std::string("Flood ") + k.what;
        auto good = inRoom("Good", room, true);
        auto bad = inRoom("Bad", room, false);
        k.flood(*bad);
        ASSERT_TRUE(pumpUntil({good.get(), bad.get()}, [&] { return bad->disconnected; })) << k.what;
        EXPECT_EQ(bad->cause, eng::DisconnectCause::DisconnectByServerLogic) << k.what;
        ASSERT_TRUE(pumpUntil({good.get()}, [&] { return good->has("left 2"); })) << k.what;
        int spam = good->count("rpc Spam");
        EXPECT_LE(spam, 41) << "no more than the burst gets through";
        // the room still works for the one who behaved
        good->session.rpc(5, "Still", eng::RpcTarget::All, {});
        ASSERT_TRUE(pumpUntil({good.get()}, [&] { return good->has("rpc Still"); })) << k.what;
    }
}

TEST_F(ServiceTest, PropertiesOverTheLimitsAreRefused) {
    start();
    auto m = inRoom("Master", "Limits", true);
    eng::Properties many;
    for (int i = 0; i < 33; ++i) many["k" + std::to_string(i)] = "v";
    struct Case { const char* what; eng::Properties props; };
    const Case cases[] = {
        {"too many keys", many},
        {"a long value", {{"Bus", std::string(257, 'b')}}},
        {"a long key", {{std::string(33, 'k'), "v"}}},
        {"an empty key", {{"", "v"}}},
    };
    for (const Case& k : cases) {
        size_t before = m->refusals.size();
        m->session.setRoomProperties(k.props);
        ASSERT_TRUE(pumpUntil({m.get()}, [&] { return m->refusals.size() > before; })) << k.what;
        EXPECT_EQ(m->refusals.back(), "SetProperties 23") << k.what;
    }
    EXPECT_TRUE(m->session.room()->customProperties.empty());
    EXPECT_TRUE(m->session.isConnected()) << "four refusals are not yet abuse";
}

TEST_F(ServiceTest, SilentAndVanishedConnectionsTimeOut) {
    auto cfg = loopbackConfig();
    cfg.limits.helloTimeoutMs = 300;
    cfg.limits.idleTimeoutMs = 700;
    cfg.limits.peerTimeoutMinMs = 500;
    cfg.limits.peerTimeoutMaxMs = 1000;
    start(cfg);
    // connects, never says Hello
    RawPeer silent(port);
    ASSERT_TRUE(waitRaw(silent, [&] { return silent.disconnected; }, {}, 4));
    EXPECT_EQ(silent.disconnectData, busnet::kRefuseDataBase + uint32_t(busnet::wire::RefuseCode::HelloTimeout));

    // idle outside a room: timed out; a player in a room is not
    auto idle = client("Idle");
    auto host = inRoom("Host", "Waiting", true);
    auto guest = inRoom("Guest", "Waiting", false);
    ASSERT_TRUE(pumpUntil({idle.get(), host.get(), guest.get()}, [&] { return idle->disconnected; }, 4));
    EXPECT_EQ(idle->cause, eng::DisconnectCause::IdleTimeout);
    EXPECT_TRUE(host->session.inRoom());

    // a player that vanishes without a word (a half-open connection) leaves by time-out
    {
        auto vanishing = std::make_unique<RawPeer>(port);
        ASSERT_TRUE(waitRaw(*vanishing, [&] { return vanishing->connected; }));
        vanishing->send(helloBytes());
        busnet::Writer w;
        auto& b = w.begin();
        auto bytes = w.finish(busnet::wire::CreateJoinRoom(b, b.CreateString("Waiting"), b.CreateString("")));
        vanishing->send({bytes.begin(), bytes.end()});
        ASSERT_TRUE(waitRaw(*vanishing, [&] { return host->has("entered 3"); }, {host.get(), guest.get()}));
        vanishing.reset();  // the socket closes; no goodbye goes out
    }
    ASSERT_TRUE(pumpUntil({host.get(), guest.get()}, [&] { return host->has("left 3"); }, 5));
    EXPECT_TRUE(guest->session.inRoom());
}

TEST_F(ServiceTest, HostileBytesNeverStopTheServer) {
    start();
    auto a = inRoom("Ana", "Calm", true);
    auto b = inRoom("Bo", "Calm", false);
    std::mt19937 rng(7);
    // a real message to cut up and bend
    busnet::Writer w;
    auto& fbb = w.begin();
    eng::Properties props{{"Terminal", "1"}, {"Status", "In Lobby"}};
    auto cr = busnet::wire::CreateCreateRoom(fbb, fbb.CreateString("Evil"), 10, w.properties(props), fbb.CreateVectorOfStrings({"Terminal"}),
                                             fbb.CreateString("pw"));
    auto span = w.finish(cr);
    std::vector<uint8_t> valid(span.begin(), span.end());
    std::vector<uint8_t> hello = helloBytes();

    int sent = 0, peers = 0, disconnectedPeers = 0;
    for (int round = 0; round < 12; ++round) {
        RawPeer p(port);
        ++peers;
        ASSERT_TRUE(waitRaw(p, [&] { return p.connected; }));
        if (round % 3 != 0) p.send(hello);  // some attack after a proper Hello
        for (int i = 0; i < 150 && !p.disconnected; ++i, ++sent) {
            std::vector<uint8_t> m;
            switch (i % 5) {
                case 0: {  // random bytes
                    m.resize(std::uniform_int_distribution<size_t>(0, 300)(rng));
                    for (auto& x : m) x = uint8_t(rng());
                    break;
                }
                case 1:  // a message cut short
                    m.assign(valid.begin(), valid.begin() + long(std::uniform_int_distribution<size_t>(0, valid.size() - 1)(rng)));
                    break;
                case 2: {  // a message with bytes flipped
                    m = valid;
                    for (int k = 0; k < 3; ++k) m[std::uniform_int_distribution<size_t>(0, m.size() - 1)(rng)] ^= uint8_t(1 + rng() % 255);
                    break;
                }
                case 3:  // the right bytes on the wrong channel
                    p.send(valid, busnet::kPoseChannel);
                    continue;
                default:  // a second Hello, or one of another protocol
                    m = helloBytes(uint16_t(rng() % 3));
                    break;
            }
            p.send(m, uint8_t(rng() % 2));
            p.pump();
            a->session.service(0);
            b->session.service(0);
        }
        waitRaw(p, [&] { return p.disconnected; }, {a.get(), b.get()}, 2);
        disconnectedPeers += p.disconnected;
    }
    EXPECT_EQ(disconnectedPeers, peers) << "every hostile peer is shown the door";
    EXPECT_GT(sent, 200);
    // the room carries on, and newcomers are served
    a->session.rpc(3, "StillHere", eng::RpcTarget::All, {std::string("yes")});
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return b->has("rpc StillHere"); }));
    EXPECT_TRUE(b->session.inRoom());
    auto c = inRoom("Cy", "Calm", false);
    EXPECT_EQ(c->session.room()->playerCount(), 3);
    EXPECT_FALSE(a->session.room()->customProperties.count("Terminal")) << "nothing the attacker sent took effect";
}

// Pose frames travel past ENet, so anybody who can send a datagram can send one: a frame
// counts only with its connection's token and from its connection's address, in both
// directions, and a forgery gets nobody disconnected.
TEST_F(ServiceTest, ForgedPoseFramesAreDroppedOnBothSides) {
    start();
    auto a = inRoom("Alice", "Forgery", true);
    auto b = inRoom("Bob", "Forgery", false);
    int view = a->session.instantiate("OnlineBus", {}, {}, 0, {});
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return b->session.object(view) != nullptr; }));
    std::vector<eng::Vec3> shown;  // what reaches Bob of Alice's bus
    b->session.poseObserver = [&](const busnet::wire::Pose& p) { shown.push_back(busnet::posePosition(p)); };

    // the attacker's own socket, and the tokens as if it had learned them
    ENetSocket attacker = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_NE(attacker, ENET_SOCKET_NULL);
    ENetAddress local{};
    local.host = ENET_HOST_ANY;
    ASSERT_EQ(enet_socket_bind(attacker, &local), 0);
    ENetAddress bob{};
    enet_socket_get_address(ENetSocket(b->session.socketFd()), &bob);
    busnet::Writer w;
    std::vector<busnet::wire::Pose> teleport{busnet::packPose(uint16_t(view), {5000, 0, 0}, {}, 0)};
    auto forge = [&](uint32_t token, uint16_t toPort) {
        auto bytes = w.finishPoses(0, teleport, token);
        ENetAddress to{};
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = toPort;
        ENetBuffer buf{const_cast<uint8_t*>(bytes.data()), bytes.size()};
        enet_socket_send(attacker, &to, &buf, 1);
    };
    for (int i = 0; i < 30; ++i) {
        forge(a->session.poseToken(), port);           // Alice's token, another address
        forge(a->session.poseToken() ^ 0x9e3779b9u, port);  // nobody's token
        forge(b->session.poseToken(), bob.port);       // to Bob, as if from the server
        pumpFor({a.get(), b.get()}, 0.005);
    }
    enet_socket_destroy(attacker);
    // Alice's own poses still get through
    auto sendUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] {
        if (a->session.poseSendDue(0.001)) {
            busnet::OutPose p{view, {1, 0, 0}, {}};
            a->session.sendPoses({&p, 1});
            a->session.flush();
        }
        return std::chrono::steady_clock::now() > sendUntil && !shown.empty();
    }));
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const eng::Vec3& p) { return p.x > 10; }), 0) << "forged poses were shown";
    EXPECT_FALSE(a->disconnected);
    EXPECT_FALSE(b->disconnected);
}

}  // namespace svc
