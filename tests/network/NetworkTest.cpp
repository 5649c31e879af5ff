// The client facility (platform/Network.h) in a running engine, against the embedded server or
// a configured one; the other players are real clients of the service in the test process.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/EngineFixture.h"
#include "net/ClientSession.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/Settings.h"
#include "server/Server.h"

using namespace eng;

namespace {

// What the facility reported, in order, as short lines.
struct Recorder : NetworkCallbacks {
    // Kept in order, so a test can compare the whole list, count repeats or look for one line. A
    // test clears it before waiting for a line that may already be there, because has() would
    // otherwise succeed at once.
    std::vector<std::string> events;
    bool has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    void onConnectedToMaster() override { events.push_back("master server"); }
    void onDisconnected(DisconnectCause c) override { events.push_back(std::string("disconnected ") + toString(c)); }
    void onJoinedLobby() override { events.push_back("lobby"); }
    void onRoomListUpdate(const std::vector<RoomInfo>& list) override {
        // One line per room, not per update. has() compares whole lines, so the suffix keeps a
        // removal from passing as a listing.
        for (auto& r : list) events.push_back("room " + r.name + (r.removedFromList ? " removed" : ""));
    }
    void onCreatedRoom() override { events.push_back("created"); }
    void onJoinedRoom() override { events.push_back("joined"); }
    void onLeftRoom() override { events.push_back("left room"); }
    void onJoinRoomFailed(JoinCode c, const std::string&) override { events.push_back("join failed " + std::to_string(int(c))); }
    void onPlayerEnteredRoom(const NetPlayer& p) override { events.push_back("entered " + p.nickName); }
    void onPlayerLeftRoom(const NetPlayer& p) override { events.push_back("player left " + p.nickName); }
    void onMasterClientSwitched(const NetPlayer& p) override { events.push_back("new master " + p.nickName); }
    void onPlayerPropertiesUpdate(const NetPlayer& p, const Properties& c) override {
        // One line per changed property lets a test wait for a single key, such as "props Guest
        // IsReady=true".
        for (auto& [k, v] : c) events.push_back("props " + p.nickName + " " + k + "=" + v);
    }
    void onRequestRefused(const std::string& r, RefusalCode, const std::string&) override { events.push_back("refused " + r); }
};

// Another player: a plain client of the service, serviced by the test.
struct Peer : busnet::SessionListener {
    // The listener base is constructed before this member, so handing over the this pointer here
    // is valid. The session is serviced by frames(), and only once the peer is in the fixture's
    // list.
    busnet::ClientSession session{this};
    bool connected = false;
    std::vector<std::string> events;
    void connect(uint16_t port, const std::string& nick) {
        busnet::SessionConfig c;
        c.host = "127.0.0.1";
        c.port = port;
        c.gameVersion = "1.0.0";
        c.nickname = nick;
        // The result is not known when this returns; callers wait with frames() until
        // onConnected() has set the flag.
        session.connect(c);
    }
    void onConnected() override { connected = true; }
    void onInstantiated(const busnet::ObjectRecord& r) override { events.push_back("instantiated " + r.templateName); }
    void onRpc(const busnet::RpcEvent& e) override { events.push_back("rpc " + std::string(e.method)); }
};

// A behaviour that hears of its object's network instantiation.
struct SpawnProbe : Behaviour, NetworkInstantiateHandler {
    // Static because the probe is created inside the template's builder, where the test gets no
    // pointer to it. The values outlive both the object and the test, so SetUp() resets the
    // counter and the colour.
    static inline int calls = 0;
    static inline NetInstantiateInfo last;
    static inline int colour = -1;
    void onNetworkInstantiate(const NetInstantiateInfo& info) override {
        ++calls;
        last = info;
        // The data is reached through a pointer, so the colour is read out during the call and not
        // later through the kept copy of info.
        netArg(*info.instantiationData, 0, colour);
    }
};

// Sets up the recorder and a bus template for each test. The helpers run the engine's frames and
// the peers' sessions in turn on the test's own thread, so both ends advance together.
class NetworkTest : public EngineTest {
protected:
    Recorder rec;
    // Not owned: the tests add peers that live on their own stack. frames() dereferences the whole
    // list, so it may run only while those peers are in scope.
    std::vector<Peer*> peers;

    void SetUp() override {
        EngineTest::SetUp();
        Network::addCallbackTarget(&rec);
        Network::setNickName("Local");
        SpawnProbe::calls = 0;
        SpawnProbe::colour = -1;
        // The probe sits on a child of the root that carries the Rigidbody, so a counted call also
        // shows that handlers below the root are reached.
        Network::registerTemplate("TestBus", Template{"TestBus", [](SceneObject& root) {
                                      root.addComponent<Rigidbody>();
                                      root.addComponent<BoxCollider>();
                                      SceneObject::create("Body", &root)->addComponent<SpawnProbe>();
                                  }});
    }
    // Frames (and the peers) until `done`, in wall time: the network is real.
    bool frames(const std::function<bool()>& done, double seconds = 5) {
        // The limit is real time, not engine time. The condition is tested before the first step,
        // so one that already holds returns true without running a frame.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Engine::step();
            for (Peer* p : peers) p->session.service(0);
            // Leaves real time for the sockets; without the pause the loop would spin through far
            // more frames while waiting for the same replies.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void connectAndCreate(const std::string& room) {
        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // runs on. It is also why the helper returns void.
        ASSERT_TRUE(Network::connectUsingSettings());
        // The room is requested only after the master server has reported; a true return from the
        // connect call just means that the attempt has begun.
        ASSERT_TRUE(frames([&] { return rec.has("master server"); }));
        RoomOptions o;
        o.maxPlayers = 4;
        ASSERT_TRUE(Network::createRoom(room, o));
        ASSERT_TRUE(frames([&] { return Network::inRoom(); }));
    }
    void join(Peer& p, const std::string& nick, const std::string& room) {
        // Has to come before the waits below: a peer missing from the list is not serviced, and
        // the wait for its connection would run out.
        peers.push_back(&p);
        p.connect(uint16_t(Network::embeddedServerPort()), nick);
        ASSERT_TRUE(frames([&] { return p.connected; }));
        p.session.joinRoom(room);
        // Waits for both ends, the peer being in the room and our recorder having heard it enter,
        // so a test can go on from either side.
        ASSERT_TRUE(frames([&] { return p.session.inRoom() && rec.has("entered " + nick); }));
    }
};

TEST_F(NetworkTest, OnlineStartsTheGamesOwnServerAndReportsOnTheFrameLoop) {
    EXPECT_EQ(Settings::getString(NetworkSettings::kServer), "") << "no server is configured on a fresh install";
    ASSERT_TRUE(Network::connectUsingSettings());
    EXPECT_TRUE(rec.events.empty()) << "nothing is reported from inside the call";
    EXPECT_GT(Network::embeddedServerPort(), 0);
    ASSERT_TRUE(frames([&] { return rec.has("master server"); }));
    EXPECT_TRUE(Network::isConnectedAndReady());
    EXPECT_EQ(Network::cloudRegion(), "asia");
    EXPECT_FALSE(Network::connectUsingSettings()) << "already connected";

    // another player on the same machine creates a room; our lobby lists it
    Peer other;
    peers.push_back(&other);
    other.connect(uint16_t(Network::embeddedServerPort()), "Other");
    ASSERT_TRUE(frames([&] { return other.connected; }));
    // -1 stands for a callback that has not run; the 2 expected later is this client plus Other.
    int seenOnJoin = -1;
    struct OnJoin : NetworkCallbacks {
        int* seen;
        // The count is read inside the callback, because it must be known at that very moment; a
        // read after the wait could pass thanks to a later update.
        void onJoinedLobby() override { *seen = Network::countOfPlayers(); }
    } onJoin;
    onJoin.seen = &seenOnJoin;
    Network::addCallbackTarget(&onJoin);
    ASSERT_TRUE(Network::joinLobby());
    ASSERT_TRUE(frames([&] { return rec.has("lobby"); }));
    EXPECT_EQ(seenOnJoin, 2) << "the players online are known when the lobby is joined";
    // The room is created after we joined the lobby, so it has to reach us as a change to the list
    // and not as part of what was there on joining.
    other.session.createRoom("Evening run", {});
    ASSERT_TRUE(frames([&] { return rec.has("room Evening run"); }));

    // a region switch: the disconnection first, then the new region
    ASSERT_TRUE(Network::connectToRegion("eu"));
    ASSERT_TRUE(frames([&] { return Network::cloudRegion() == "eu"; }));
    // Gives the position of a line, or the size of the list when it is absent; a result below the
    // size therefore means that the line was reported.
    auto at = [&](const std::string& e) { return std::find(rec.events.begin(), rec.events.end(), e) - rec.events.begin(); };
    EXPECT_LT(at("disconnected DisconnectByClientLogic"), long(rec.events.size()));
    // One line from the first connection and one from the new region.
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "master server"), 2);
}

// A UDP port nobody uses right now, on every interface.
uint16_t freeUdpPort(int* holdFd = nullptr) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed port asks the system to pick a free one; getsockname() below then tells which it
    // was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // With holdFd the socket stays open, which keeps the port taken, and the caller has to close
    // it. Without it the port is released, so the number is known to be free only at that moment.
    if (holdFd) *holdFd = fd;
    else ::close(fd);
    // The address holds the port in network byte order, so it is converted before use as a plain
    // number.
    return ntohs(a.sin_port);
}

TEST_F(NetworkTest, HostingOnTheLanUsesTheChosenPortAndABusyPortIsReported) {
    // The busy port is tried first and a free one afterwards in the same session, so the test also
    // shows that a failed start does not prevent the next connection.
    int held = -1;
    uint16_t busy = freeUdpPort(&held);  // another program holds it
    Settings::setInt(NetworkSettings::kHostOnLan, 1);
    Settings::setInt(NetworkSettings::kLanPort, busy);
    // True even though the server cannot start: the failure arrives later, as a disconnection with
    // its cause.
    ASSERT_TRUE(Network::connectUsingSettings());
    ASSERT_TRUE(frames([&] { return rec.has("disconnected EmbeddedServerFailed"); }));
    EXPECT_FALSE(Network::isConnected());
    ::close(held);

    uint16_t port = freeUdpPort();
    Settings::setInt(NetworkSettings::kLanPort, port);
    ASSERT_TRUE(Network::connectUsingSettings());
    ASSERT_TRUE(frames([&] { return rec.has("master server"); }));
    // The server must take exactly the configured port; falling back to another free one would let
    // our client connect but fail here.
    EXPECT_EQ(Network::embeddedServerPort(), port);
    // a player on the network reaches it there
    Peer neighbour;
    peers.push_back(&neighbour);
    neighbour.connect(port, "Neighbour");
    ASSERT_TRUE(frames([&] { return neighbour.connected; }));
}

TEST_F(NetworkTest, AConfiguredServerIsUsedInsteadAndABadOneIsReported) {
    busserver::ServerThread server;
    busserver::ServerConfig cfg;
    cfg.listenAddress = "127.0.0.1";
    // Port 0 lets the system choose; udpPort() gives the real number, from which the setting is
    // built once the server runs.
    cfg.port = 0;
    cfg.regions = {"eu"};
    std::string error;
    ASSERT_TRUE(server.start(cfg, error)) << error;
    Settings::setString(NetworkSettings::kServer, "127.0.0.1:" + std::to_string(server.server()->udpPort()));
    Settings::setString(NetworkSettings::kRegion, "eu");
    ASSERT_TRUE(Network::connectUsingSettings());
    ASSERT_TRUE(frames([&] { return rec.has("master server"); }));
    // 0 shows that no embedded server was started beside the configured one.
    EXPECT_EQ(Network::embeddedServerPort(), 0);
    EXPECT_EQ(server.server()->status().name, "127.0.0.1:" + std::to_string(server.server()->udpPort()));
    // A connect call made while connected returns false, so the cases below have to start from a
    // finished disconnection.
    Network::disconnect();
    ASSERT_TRUE(frames([&] { return !Network::isConnected(); }));

    struct Case { const char* setting; const char* region; const char* outcome; };
    // The .invalid domain is reserved and not meant to resolve, so the second row needs no real
    // host; it ends with the same cause as text that is no address at all. The last row fails on
    // its region instead.
    const Case cases[] = {
        {"not an address", "eu", "disconnected InvalidAddress"},
        {"no-such-host.invalid:7350", "eu", "disconnected InvalidAddress"},
        {"", "mars", "disconnected RegionNotServed"},
    };
    for (const Case& k : cases) {
        // The first two rows expect the same line, so without clearing, the second would match the
        // report left by the first.
        rec.events.clear();
        Settings::setString(NetworkSettings::kServer, k.setting);
        Settings::setString(NetworkSettings::kRegion, k.region);
        ASSERT_TRUE(Network::connectUsingSettings());
        ASSERT_TRUE(frames([&] { return rec.has(k.outcome); })) << k.setting << " " << k.region;
        EXPECT_FALSE(Network::isConnected());
    }
}

TEST_F(NetworkTest, RoomsReportTheirPlayersAndTheReturnFromARoom) {
    connectAndCreate("Home");
    // Comparing the whole list also catches an extra or misplaced callback: the creator hears of
    // the created room before it is told that it joined.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"master server", "created", "joined"}));
    EXPECT_TRUE(Network::isMasterClient());
    EXPECT_EQ(Network::localPlayer()->seat, 0);
    Peer guest;
    join(guest, "Guest", "Home");
    EXPECT_EQ(Network::currentRoom()->playerCount(), 2);
    guest.session.setLocalProperties({{"IsReady", "true"}});
    ASSERT_TRUE(frames([&] { return rec.has("props Guest IsReady=true"); }));
    ASSERT_TRUE(Network::setLocalPlayerCustomProperties({{"Bus", "Bus: 0,2"}}));
    // Our own properties can be read at once, with no frame run in between.
    EXPECT_EQ(Network::localPlayer()->customProperties.at("Bus"), "Bus: 0,2");

    // The list still holds the master server line from connecting, which would end the wait below
    // before the room was left.
    rec.events.clear();
    ASSERT_TRUE(Network::leaveRoom());
    // Leaving is complete only when the master server reports again; the left room line comes
    // before that.
    ASSERT_TRUE(frames([&] { return rec.has("master server"); }));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"left room", "master server"}));
    EXPECT_EQ(Network::currentRoom(), nullptr);
    EXPECT_EQ(Network::localPlayerProperties().at("Bus"), "Bus: 0,2") << "kept for the next room";
}

TEST_F(NetworkTest, NetworkedObjectsAreBuiltEverywhereAndFollowTheirOwner) {
    connectAndCreate("Objects");
    // The last argument travels with the object as its data; the probe reads element 0 as its
    // colour, here 2.
    SceneObject* mine = Network::instantiate("TestBus", {1, 0, 2}, {}, 0, {int32_t(2)});
    ASSERT_TRUE(mine);
    NetworkView* mv = mine->getComponent<NetworkView>();
    EXPECT_TRUE(mv->isMine());
    EXPECT_EQ(mv->viewId(), 1000);
    EXPECT_EQ(SpawnProbe::calls, 1) << "the owner's handlers run at once";
    EXPECT_TRUE(SpawnProbe::last.isMine);
    EXPECT_EQ(SpawnProbe::colour, 2);
    // The owner's bus stays under physics; the remote copy further down is expected to be
    // kinematic.
    EXPECT_FALSE(mine->getComponent<Rigidbody>()->isKinematic());

    Peer other;
    join(other, "Other", "Objects");
    ASSERT_TRUE(frames([&] { return other.session.object(1000) != nullptr; }));
    EXPECT_EQ(other.session.object(1000)->data, (NetArgs{int32_t(2)})) << "a late joiner gets the data";

    int view = other.session.instantiate("TestBus", {10, 0, 0}, {}, 0, {int32_t(5)});
    // The id comes from the other player's side, so finding it here means that our copy was built
    // under the same id.
    ASSERT_TRUE(frames([&] { return Network::findView(view) != nullptr; }));
    NetworkView* theirs = Network::findView(view);
    EXPECT_FALSE(theirs->isMine());
    EXPECT_EQ(theirs->ownerActorNumber(), 2);
    // The copy raises the count from 1 to 2, so its handler ran once, with its own colour 5 and
    // not as ours.
    EXPECT_EQ(SpawnProbe::calls, 2);
    EXPECT_FALSE(SpawnProbe::last.isMine);
    EXPECT_EQ(SpawnProbe::colour, 5);
    EXPECT_TRUE(theirs->gameObject()->getComponent<Rigidbody>()->isKinematic()) << "a remote bus only follows its poses";

    // the other player drives along +z; our copy follows, a little behind
    Ref<SceneObject> copy = theirs->gameObject();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(frames([&] {
        // The position follows real time at 10 units per second, so the driven bus passes z = 5
        // after half a second; the limit of 5 s leaves ample room for the copy's lag.
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A pose is sent only when the session says one is due, not in every frame.
        if (other.session.poseSendDue(0.002)) {
            busnet::OutPose p{view, {10, 0, float(10 * t)}, {}};
            other.session.sendPoses({&p, 1});
            other.session.flush();
        }
        return copy && copy->transform().position().z > 5;
    }, 5));
    // and our own bus reaches the other player the same way
    mine->transform().setPosition({1, 0, 30});
    // Our bus jumps from z = 2 to z = 30, but the peer works out the pose for its own render time,
    // so the test waits for it to pass 29 instead of checking once.
    ASSERT_TRUE(frames([&] {
        busnet::ObjectRecord* r = other.session.object(1000);
        Vec3 p;
        Quat q;
        return r && r->pose.pose(other.session.renderTime(), 0.016, p, q) && p.z > 29;
    }, 5));

    // the other player leaves: its bus is gone here
    other.session.leaveRoom();
    // The reference turns false once its object is destroyed, so it can still be tested here,
    // where a raw pointer would dangle.
    ASSERT_TRUE(frames([&] { return !copy; }));
    // Only the leaving player's bus goes; ours, with id 1000, stays until it is destroyed below.
    EXPECT_TRUE(Network::findView(1000));
    ASSERT_TRUE(Network::destroy(mine));
    Engine::step();
    EXPECT_FALSE(Network::findView(1000));
}

TEST_F(NetworkTest, CallsReachTheHandlersOfTheSameViewEverywhere) {
    connectAndCreate("Calls");
    SceneObject* chat = SceneObject::create("Chat");
    auto* view = chat->addComponent<NetworkView>();
    // The id ties the two ends together: the other player's call below names view 7. It is set by
    // hand because this object is created locally and not through Network::instantiate().
    view->setViewId(7);
    std::vector<std::string> got;
    view->registerRpc("SendTextMessage", [&](const NetArgs& a, const RpcInfo& info) {
        std::string nick, text;
        int actor = 0;
        // Arguments are taken by position: nickname, actor number, text. The sender from info goes
        // into the same line, so the claimed and the real identity can be compared.
        netArg(a, 0, nick);
        netArg(a, 1, actor);
        netArg(a, 2, text);
        got.push_back(nick + "/" + std::to_string(actor) + "/" + text + " from " + (info.sender ? info.sender->nickName : "?"));
    });
    ASSERT_TRUE(view->rpc("SendTextMessage", RpcTarget::All, {std::string("Local"), int32_t(1), std::string("hello")}));
    EXPECT_TRUE(got.empty()) << "the sender's own copy runs when the server passes the call back";
    ASSERT_TRUE(frames([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0], "Local/1/hello from Local");

    Peer other;
    join(other, "Other", "Calls");
    // The other player claims to be Local with actor number 1. The expected line shows both
    // arguments replaced by its real name and number, while the text arrives unchanged.
    other.session.rpc(7, "SendTextMessage", RpcTarget::All, {std::string("Local"), int32_t(1), std::string("I am you")});
    ASSERT_TRUE(frames([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1], "Other/2/I am you from Other") << "the server names the real sender";

    std::vector<std::string> warnings;
    int sub = Log::subscribe([&](LogLevel l, const std::string& s) { if (l == LogLevel::Warning) warnings.push_back(s); });
    // No handler is registered under this name, so the call must end in a warning here that names
    // it.
    other.session.rpc(7, "NoSuchCall", RpcTarget::All, {});
    ASSERT_TRUE(frames([&] { return !warnings.empty(); }));
    Log::unsubscribe(sub);
    EXPECT_NE(warnings[0].find("no call named 'NoSuchCall'"), std::string::npos) << warnings[0];
}

TEST_F(NetworkTest, TheMastersSceneIsLoadedHereAndObjectsArriveInIt) {
    BuildList::clear();
    // The order of adding gives the build index: Menu is 0 and Run is 1, the numbers used in the
    // loadScene() calls below.
    BuildList::add("Menu", [](Scene&) { SceneObject::create("MenuThing"); });
    BuildList::add("Run", [](Scene&) { SceneObject::create("RunThing"); });
    // Starting in scene 0 makes the later index 1 a real change of scene.
    SceneManager::loadScene(0);
    // connectAndCreate() would make this client the master; here the other player has to create
    // the room.
    ASSERT_TRUE(Network::connectUsingSettings());
    ASSERT_TRUE(frames([&] { return rec.has("master server"); }));
    // the other player is the master and already runs scene 1 with its bus in it
    Peer master;
    peers.push_back(&master);
    master.connect(uint16_t(Network::embeddedServerPort()), "Master");
    ASSERT_TRUE(frames([&] { return master.connected; }));
    master.session.createRoom("Race", {});
    ASSERT_TRUE(frames([&] { return master.session.inRoom(); }));
    // The scene comes first and the bus second, so the bus belongs to scene 1, and both are sent
    // before we join.
    master.session.loadScene(1);
    int bus = master.session.instantiate("TestBus", {3, 0, 3}, {}, 0, {int32_t(4)});
    master.session.flush();
    ASSERT_TRUE(Network::joinRoom("Race"));
    ASSERT_TRUE(frames([&] { return Network::findView(bus) != nullptr; }));
    EXPECT_EQ(SceneManager::activeScene()->buildIndex(), 1) << "a late joiner follows the room's scene";
    EXPECT_TRUE(findObject("RunThing"));
    EXPECT_EQ(Network::findView(bus)->gameObject()->scene(), SceneManager::activeScene()) << "its objects arrive in that scene";

    master.session.loadScene(0);
    // Waits for the index and for the scene's own object, so the check for the old bus runs once
    // the new scene is really in place.
    ASSERT_TRUE(frames([&] { return SceneManager::activeScene()->buildIndex() == 0 && findObject("MenuThing"); }));
    EXPECT_FALSE(Network::findView(bus)) << "the objects of the scene left behind are gone";
    EXPECT_FALSE(Network::loadScene(1)) << "only the master client loads the room's scene";
}

TEST_F(NetworkTest, TheKickedPlayerIsToldAndStaysOnline) {
    ASSERT_TRUE(Network::connectUsingSettings());
    ASSERT_TRUE(frames([&] { return rec.has("master server"); }));
    Peer master;
    peers.push_back(&master);
    master.connect(uint16_t(Network::embeddedServerPort()), "Master");
    ASSERT_TRUE(frames([&] { return master.connected; }));
    master.session.createRoom("Strict", {});
    ASSERT_TRUE(frames([&] { return master.session.inRoom(); }));
    ASSERT_TRUE(Network::joinRoom("Strict"));
    // Both ends have to see the two players before the kick, since the master addresses us as a
    // member of its room.
    ASSERT_TRUE(frames([&] { return Network::inRoom() && master.session.room()->playerCount() == 2; }));
    // Taken while still in the room; the master's two calls below use this number to name us.
    int me = Network::localPlayer()->actorNumber;
    rec.events.clear();
    // The property goes out before the connection is closed, because it has to reach us while we
    // are still in the room; it stays readable afterwards.
    master.session.setPlayerProperties(me, {{"Kicked", "true"}});
    master.session.closeConnection(me);
    ASSERT_TRUE(frames([&] { return rec.has("left room"); }));
    EXPECT_TRUE(Network::kicked());
    EXPECT_EQ(Network::localPlayerProperties().at("Kicked"), "true");
    // A kick ends like an ordinary leave, with left room and then master server, so the client can
    // go on to another room.
    ASSERT_TRUE(frames([&] { return rec.has("master server"); }));
    EXPECT_TRUE(Network::isConnectedAndReady());
    // our own kick attempt needs the option, and the master's rights
    EXPECT_FALSE(Network::closeConnection(1));
}

}  // namespace
