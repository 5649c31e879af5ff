// A real server and real clients over the loopback: connection, lobby, rooms, properties,
// calls, networked objects, scene sync, kicks and finishes, as a game session uses them.
#include <map>

#include "server/ServiceFixture.h"

namespace svc {

using eng::JoinCode;
using eng::RefusalCode;

// Drives the server through real client sessions and checks what the clients come to know:
// refusals, lobby lists, room state, calls, objects, poses and finishes. A test starts the server,
// with changed limits where it needs them, then brings in clients. Requests are answered over the
// network, so the test pumps the clients concerned until the expected event or state shows, and
// then asserts. Events and refusals are logged as short texts, such as "left 2" with the actor
// number, or "SetProperties 21" with the request and the refusal code. Actor numbers start at 1
// and seats at 0.
TEST_F(ServiceTest, ConnectionsThatDoNotMatchTheServerAreRefused) {
    auto cfg = loopbackConfig();
    cfg.gameVersions = {"1.0.0"};
    cfg.regions = {"asia", "eu"};
    start(cfg);
    struct Case { const char* nickname; const char* version; const char* region; eng::DisconnectCause cause; };
    // Each row differs from what the server accepts in one thing only, so the cause can come from
    // nothing else. The last nickname has 44 characters.
    const Case cases[] = {
        {"Rahim", "0.9.0", "asia", eng::DisconnectCause::GameVersionMismatch},
        {"Rahim", "1.0.0", "us", eng::DisconnectCause::RegionNotServed},
        {"Rahim", "1.0.0", "nowhere", eng::DisconnectCause::RegionNotServed},
        {"", "1.0.0", "asia", eng::DisconnectCause::InvalidNickname},
        {"   ", "1.0.0", "asia", eng::DisconnectCause::InvalidNickname},
        {"A name far longer than thirty-two characters", "1.0.0", "asia", eng::DisconnectCause::InvalidNickname},
    };
    for (const Case& k : cases) {
        TestClient c(k.nickname);
        c.connect(port, k.version, k.region);
        ASSERT_TRUE(pumpUntil({&c}, [&] { return c.disconnected; })) << k.nickname << "/" << k.version << "/" << k.region;
        EXPECT_FALSE(c.connected);
        EXPECT_EQ(c.cause, k.cause) << k.nickname << "/" << k.version << "/" << k.region << ": " << eng::toString(c.cause);
    }
    // The same server still takes a client whose version and region match, so the refusals above
    // come from the values and not from a server that lets nobody in.
    TestClient ok("Karim");
    ok.connect(port, "1.0.0", "eu");
    ASSERT_TRUE(pumpUntil({&ok}, [&] { return ok.connected; }));
    EXPECT_EQ(ok.session.region(), "eu");
}

TEST_F(ServiceTest, NothingAnswersWhereNoServerListens) {
    TestClient c("Rahim");
    busnet::SessionConfig cfg;
    cfg.host = "127.0.0.1";
    cfg.port = 9;  // discard: nobody serves it
    cfg.gameVersion = "1.0.0";
    cfg.nickname = "Rahim";
    // Kept short so that the client gives up by itself well before the wait below runs out.
    cfg.connectTimeoutMs = 600;
    c.session.connect(cfg);
    ASSERT_TRUE(pumpUntil({&c}, [&] { return c.disconnected; }, 5));
    EXPECT_EQ(c.cause, eng::DisconnectCause::ServerUnreachable);
}

TEST_F(ServiceTest, TheLobbyListsChangesAndPlayersOnline) {
    start();
    auto watcher = client("Watcher");
    auto early = inRoom("Early", "Before", true);  // exists before the watcher joins the lobby
    watcher->session.joinLobby();
    ASSERT_TRUE(pumpUntil({watcher.get(), early.get()}, [&] { return watcher->lobby.count("Before"); }));
    EXPECT_TRUE(watcher->has("lobby"));
    // The two players are Watcher and Early, the one room is Before.
    EXPECT_TRUE(watcher->has("stats 2 1")) << "players online and rooms when joining";

    eng::RoomOptions o;
    o.maxPlayers = 4;
    // "Secret" is left out of the lobby keys below, so it is a room property the list must not
    // show.
    o.customRoomProperties = {{"Terminal", "1"}, {"DayNight", "0"}, {"Status", "In Lobby"}, {"Secret", "x"}};
    o.customRoomPropertiesForLobby = {"Terminal", "DayNight", "Status"};
    auto host = inRoom("Host", "Room A", true, o);
    ASSERT_TRUE(pumpUntil({watcher.get(), early.get(), host.get()}, [&] { return watcher->lobby.count("Room A"); }));
    const eng::RoomInfo& a = watcher->lobby["Room A"];
    EXPECT_EQ(a.playerCount, 1);
    EXPECT_EQ(a.maxPlayers, 4);
    EXPECT_EQ(a.customProperties, (eng::Properties{{"DayNight", "0"}, {"Status", "In Lobby"}, {"Terminal", "1"}})) << "only lobby keys";

    // a change: one more player, and the master marks the room in game
    auto guest = inRoom("Guest", "Room A", false);
    host->session.setRoomProperties({{"Status", "In Game"}});
    ASSERT_TRUE(pumpUntil({watcher.get(), early.get(), host.get(), guest.get()}, [&] {
        // find() rather than [], which would add an empty "Room A" to the map and spoil the later
        // wait for its removal.
        auto it = watcher->lobby.find("Room A");
        return it != watcher->lobby.end() && it->second.playerCount == 2 && it->second.customProperties["Status"] == "In Game";
    }));
    // a removal: the room empties; the other room stays listed
    host->session.leaveRoom();
    guest->session.leaveRoom();
    ASSERT_TRUE(pumpUntil({watcher.get(), early.get(), host.get(), guest.get()}, [&] { return !watcher->lobby.count("Room A"); }));
    // The room is already gone from the lobby map here; the update that removed it still carries
    // its name with the removal flag.
    bool sawRemoval = std::any_of(watcher->lastUpdate.begin(), watcher->lastUpdate.end(), [](auto& r) { return r.name == "Room A" && r.removedFromList; });
    EXPECT_TRUE(sawRemoval);
    EXPECT_TRUE(watcher->lobby.count("Before"));
    // statistics follow within about a second
    EXPECT_TRUE(pumpUntil({watcher.get(), early.get(), host.get(), guest.get()}, [&] { return watcher->session.playersOnline() == 4; }, 3));
}

TEST_F(ServiceTest, RoomsKeepPlayersSeatsAndTheMasterClient) {
    start();
    auto a = inRoom("Ana", "Seats", true);
    auto b = inRoom("Bo", "Seats", false);
    auto c = inRoom("Cy", "Seats", false);
    auto all = {a.get(), b.get(), c.get()};
    // Ana and Bo learn of later players by message, so their counts are awaited before the event
    // logs are read.
    ASSERT_TRUE(pumpUntil(all, [&] { return a->session.room()->playerCount() == 3 && b->session.room()->playerCount() == 3; }));
    EXPECT_TRUE(a->has("created"));
    EXPECT_TRUE(a->has("entered 2") && a->has("entered 3") && b->has("entered 3"));
    EXPECT_TRUE(a->session.isMasterClient());
    EXPECT_FALSE(b->session.isMasterClient());
    auto seat = [](TestClient& t) { return t.session.localPlayer()->seat; };
    EXPECT_EQ(seat(*a), 0);
    EXPECT_EQ(seat(*b), 1);
    EXPECT_EQ(seat(*c), 2);
    // the order of the player list is the order of entry, the same everywhere
    std::vector<std::string> names;
    for (auto& p : c->session.room()->players) names.push_back(p.nickName);
    EXPECT_EQ(names, (std::vector<std::string>{"Ana", "Bo", "Cy"}));

    // Bo (seat 1) leaves; a newcomer takes the lowest free seat, not "players - 1" (which
    // would be 2 and put it inside Cy's bus)
    b->session.leaveRoom();
    // Both the leaver and a player who stays must have seen the departure, so that seat 1 is free
    // by the time Di joins.
    ASSERT_TRUE(pumpUntil(all, [&] { return b->has("roomleft Left") && c->has("left 2"); }));
    auto d = inRoom("Di", "Seats", false);
    EXPECT_EQ(seat(*d), 1);
    EXPECT_EQ(d->actor(), 4) << "actor numbers are never reused";

    // the master leaves: the longest-present player becomes master everywhere
    a->session.leaveRoom();
    // Cy has actor number 3 and Di 4, so Cy has been there longer even though Di's seat, 1, is
    // lower than Cy's, 2.
    ASSERT_TRUE(pumpUntil({a.get(), c.get(), d.get()}, [&] { return c->has("master 3") && d->has("master 3"); }));
    EXPECT_TRUE(c->session.isMasterClient());
    EXPECT_TRUE(c->session.room()->player(3)->isMasterClient);
    // The departure has to be logged before the change of master. find() gives end() for a missing
    // event, so this also fails when "left 1" was not logged.
    EXPECT_LT(std::find(c->events.begin(), c->events.end(), "left 1"), std::find(c->events.begin(), c->events.end(), "master 3"));
}

TEST_F(ServiceTest, PropertiesReachEveryoneAndOnlyTheirOwnersWriteThem) {
    start();
    auto m = inRoom("Master", "Props", true);
    auto p = inRoom("Player", "Props", false);
    auto all = {m.get(), p.get()};
    ASSERT_TRUE(pumpUntil(all, [&] { return m->has("entered 2"); }));

    p->session.setLocalProperties({{"IsReady", "true"}, {"Bus", "Bus: 0,1"}});
    // Checked before any pump, so the value can only come from the client's own copy and not from
    // the server's answer.
    EXPECT_EQ(p->session.localPlayer()->customProperties.at("IsReady"), "true") << "applied here at once";
    m->session.setRoomProperties({{"Status", "In Game"}});
    ASSERT_TRUE(pumpUntil(all, [&] { return m->has("props 2 IsReady=true") && p->has("roomprops Status=In Game"); }));
    EXPECT_TRUE(p->has("props 2 IsReady=true")) << "the writer hears of its own write too";
    EXPECT_TRUE(m->has("roomprops Status=In Game"));
    EXPECT_EQ(m->session.room()->player(2)->customProperties.at("Bus"), "Bus: 0,1");

    // what a player may not write, and the one thing the master may write on another player
    struct Case { TestClient* who; int target; eng::Properties props; const char* refusal; };
    // Target 0 stands for the room, other numbers for the actor written on; actor 1 is Master and
    // 2 is Player.
    const Case cases[] = {
        {p.get(), 0, {{"Status", "In Lobby"}}, "SetProperties 21"},     // room: master only
        {p.get(), 1, {{"IsReady", "false"}}, "SetProperties 21"},       // another player
        {p.get(), 1, {{"Kicked", "true"}}, "SetProperties 21"},         // "Kicked" by a non-master
        {m.get(), 2, {{"IsReady", "false"}}, "SetProperties 22"},       // the master, but not "Kicked"
    };
    for (const Case& k : cases) {
        // Several rows expect the same text, so the wait is for the log to grow, not for a text
        // that an earlier row already left there.
        size_t before = k.who->refusals.size();
        if (k.target == 0) k.who->session.setRoomProperties(k.props);
        else k.who->session.setPlayerProperties(k.target, k.props);
        ASSERT_TRUE(pumpUntil(all, [&] { return k.who->refusals.size() > before; })) << k.refusal;
        EXPECT_EQ(k.who->refusals.back(), k.refusal);
    }
    EXPECT_EQ(m->session.room()->customProperties.at("Status"), "In Game");
    EXPECT_EQ(p->session.localPlayer()->customProperties.at("IsReady"), "true");

    // the kick as the game sends it: the player's table as the master holds it, "Kicked" set;
    // only "Kicked" changes
    eng::Properties table = m->session.room()->player(2)->customProperties;
    table["Kicked"] = "true";
    table["IsReady"] = "false";  // stale or not, the player's own value stays
    // The server takes "Kicked" from the whole table and ignores the rest, whereas a table without
    // it was refused with 22 above.
    m->session.setPlayerProperties(2, table);
    ASSERT_TRUE(pumpUntil(all, [&] { return p->has("props 2 Kicked=true"); }));
    EXPECT_EQ(p->session.localProperties().at("Kicked"), "true");
    EXPECT_EQ(p->session.localProperties().at("IsReady"), "true");
    EXPECT_FALSE(p->has("props 2 IsReady=false"));
}

TEST_F(ServiceTest, CallsReachTheirTargetsWithTheSenderTheServerKnows) {
    start();
    auto m = inRoom("Master", "Calls", true);
    auto p = inRoom("Player", "Calls", false);
    auto all = {m.get(), p.get()};
    ASSERT_TRUE(pumpUntil(all, [&] { return m->has("entered 2"); }));

    // a chat line claiming to come from the master: corrected to the real sender
    p->session.rpc(2, "SendTextMessage", eng::RpcTarget::All, {std::string("Master"), int32_t(1), std::string("hi")});
    p->session.rpc(2, "CompleteJourney", eng::RpcTarget::All, {std::string("Master")});
    p->session.rpc(7, "Note", eng::RpcTarget::Others, {true, 2.5f});
    p->session.rpc(7, "ToMaster", eng::RpcTarget::MasterClient, {});
    // The master gets all four calls. The player gets the two sent to All, his own included, but
    // neither Note nor ToMaster.
    ASSERT_TRUE(pumpUntil(all, [&] { return m->calls.size() == 4 && p->calls.size() == 2; }));
    for (TestClient* t : {m.get(), p.get()}) {
        const Call& chat = t->calls[0];
        EXPECT_EQ(chat.method, "SendTextMessage");
        EXPECT_EQ(chat.sender, 2);
        EXPECT_EQ(chat.args, (eng::NetArgs{std::string("Player"), int32_t(2), std::string("hi")})) << t->name;
        EXPECT_EQ(t->calls[1].args, (eng::NetArgs{std::string("Player")})) << "CompleteJourney names the sender";
    }
    EXPECT_EQ(m->calls[2].method, "Note");
    EXPECT_EQ(m->calls[2].args, (eng::NetArgs{true, 2.5f}));
    EXPECT_EQ(m->calls[3].method, "ToMaster");
    EXPECT_EQ(p->count("rpc Note"), 0) << "Others leaves the sender out";

    // calls the server refuses
    struct Case { const char* method; eng::NetArgs args; int view; const char* refusal; };
    // The parentheses in NetArgs(9, int32_t(1)) make nine arguments of value 1; braces would make
    // a list of two.
    const Case cases[] = {
        {"SendTextMessage", {std::string("Player"), int32_t(2), std::string(201, 'x')}, 2, "Rpc 23"},  // chat too long
        {"SendTextMessage", {std::string("Player")}, 2, "Rpc 27"},                                      // wrong shape
        {"HornRPC", {true, int32_t(1000)}, 1000, "Rpc 25"},                                             // no such object
        {"Many", eng::NetArgs(9, int32_t(1)), 2, "Rpc 23"},                                            // too many arguments
        {"", {}, 2, "Rpc 23"},                                                                          // no method name
    };
    for (const Case& k : cases) {
        size_t before = p->refusals.size();
        p->session.rpc(k.view, k.method, eng::RpcTarget::All, k.args);
        ASSERT_TRUE(pumpUntil(all, [&] { return p->refusals.size() > before; })) << k.method;
        EXPECT_EQ(p->refusals.back(), k.refusal) << k.method;
    }
    // The refused calls were addressed to All, so one that slipped through would have raised the
    // master's count above 4.
    EXPECT_EQ(m->calls.size(), 4u) << "refused calls reach nobody";
}

TEST_F(ServiceTest, NetworkedObjectsReachLateJoinersAndGoWithTheirOwner) {
    start();
    auto a = inRoom("Ana", "Objects", true);
    // The id is returned at once, without waiting for the server, because it comes from the range
    // that belongs to the player's seat.
    int view = a->session.instantiate("OnlineBus", {1, 2, 3}, eng::Quat::angleAxis(90, {0, 1, 0}), 0, {int32_t(5)});
    EXPECT_EQ(view, busnet::firstViewOfSeat(0));
    // Sent now, because the object has to reach the server before Bo enters for this to be the
    // late joiner's case.
    a->session.flush();
    auto b = inRoom("Bo", "Objects", false);
    // The test does not pump between entering the room and this lookup, so the objects must arrive
    // with the join itself.
    const busnet::ObjectRecord* seen = b->session.object(view);
    ASSERT_TRUE(seen) << "a late joiner receives the objects that exist";
    EXPECT_EQ(seen->owner, 1);
    EXPECT_EQ(seen->templateName, "OnlineBus");
    EXPECT_EQ(seen->data, (eng::NetArgs{int32_t(5)}));
    EXPECT_NEAR(seen->position.y, 2.0f, 1e-6);

    // Bo sits in seat 1 and numbers from that seat's range, so his ids do not clash with Ana's.
    int bView = b->session.instantiate("OnlineBus", {}, {}, 0, {int32_t(2)});
    EXPECT_EQ(bView, busnet::firstViewOfSeat(1));
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return a->has("instantiated " + std::to_string(bView)); }));

    // a destroy by someone who is neither owner nor master is refused
    b->session.destroyObject(view);
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return !b->refusals.empty(); }));
    EXPECT_EQ(b->refusals.back(), "Destroy 26");
    EXPECT_TRUE(a->session.object(view));

    // the owner leaves: its objects are destroyed on every client
    b->session.leaveRoom();
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return a->has("destroyed " + std::to_string(bView)); }));
    EXPECT_FALSE(a->session.object(bView));
}

TEST_F(ServiceTest, EachPlayerGetsTheRoomsPosesInOneFramePerInterval) {
    start();  // 20 pose intervals a second
    // lateMs: one driver sends that much after the moment its clock gives it (as a player whose
    // estimate of the server's clock is off does); the server's word on when its frames arrive
    // brings it back in step with the other, or the room's batch would leave without its pose
    // and follow with a frame of its own every interval
    for (double lateMs : {0.0, 6.0}) {
        SCOPED_TRACE("one driver " + std::to_string(lateMs) + " ms late");
        std::string room = "Convoy" + std::to_string(int(lateMs));
        auto a = inRoom("Ana", room, true);
        auto b = inRoom("Bo", room, false);
        auto c = inRoom("Cy", room, false);
        int va = a->session.instantiate("OnlineBus", {}, {}, 0, {});
        int vb = b->session.instantiate("OnlineBus", {}, {}, 0, {});
        ASSERT_TRUE(pumpUntil({a.get(), b.get(), c.get()}, [&] { return c->session.object(va) && c->session.object(vb); }));
        std::map<int, int> poses;  // what Cy receives, by view
        c->session.poseObserver = [&](const busnet::wire::Pose& p) { ++poses[p.view()]; };
        auto drive = [&] {
            // In the late pass Bo asks with 0.001 - 0.006 = -0.005 where Ana asks with 0.001; in
            // the first pass both use 0.001.
            for (auto* d : {a.get(), b.get()})
                if (d->session.poseSendDue(d == b.get() ? 0.001 - lateMs / 1000 : 0.001)) {
                    busnet::OutPose p{d == a.get() ? va : vb, {1, 0, 0}, {}};
                    d->session.sendPoses({&p, 1});
                    d->session.flush();
                }
        };
        // The lambda returns false, so the wait does not end early: it serves to drive both buses
        // for the full time, and its result is ignored.
        pumpUntil({a.get(), b.get(), c.get()}, [&] { drive(); return false; }, 0.5);  // settle into the room's phase
        // Poses and traffic from settling are left out: the map is emptied and the packet counter
        // is taken as a baseline.
        poses.clear();
        auto before = c->session.traffic();
        auto t0 = std::chrono::steady_clock::now();
        pumpUntil({a.get(), b.get(), c.get()}, [&] { drive(); return false; }, 1.0);
        // Measured, not assumed, since the pump may run past its second: 1.1 s would count as 22
        // intervals.
        double intervals = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 20;
        uint64_t frames = c->session.traffic().packetsReceived - before.packetsReceived;
        // With 20 intervals each bus needs more than 14 poses, which leaves slack for a busy
        // machine. Without this floor, the datagram comparison below could be decided on almost no
        // data.
        EXPECT_GT(poses[va], intervals * 0.7);
        EXPECT_GT(poses[vb], intervals * 0.7);
        // both buses' poses share one datagram each interval: a frame per pose would bring at
        // least as many datagrams as poses, with ENet's own packets on top. (Counted against the
        // poses, not the wall clock: on a loaded machine a late pose misses its interval's frame
        // now and then.)
        EXPECT_LT(frames, uint64_t(poses[va] + poses[vb])) << frames << " datagrams for " << poses[va] + poses[vb] << " poses in "
                                                            << intervals << " intervals";
    }
}

TEST_F(ServiceTest, ObjectsPerPlayerAreLimited) {
    auto cfg = loopbackConfig();
    cfg.limits.objectsPerClient = 2;
    start(cfg);
    auto a = inRoom("Ana", "Many", true);
    auto b = inRoom("Bo", "Many", false);
    // With a limit of 2 the third request is the one refused. An object exists here as soon as it
    // is asked for, so the refusal has to take the third away again.
    for (int i = 0; i < 3; ++i) a->session.instantiate("Thing", {}, {}, 0, {});
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return !a->refusals.empty(); }));
    EXPECT_EQ(a->refusals.back(), "Instantiate 23");
    EXPECT_EQ(a->session.objects().size(), 2u) << "the refused object is gone here too";
    // Gives a wrongly forwarded third object time to arrive; without the pause Bo's count could be
    // 2 simply because the message was still under way.
    pumpFor({a.get(), b.get()}, 0.1);
    EXPECT_EQ(b->session.objects().size(), 2u);
}

TEST_F(ServiceTest, TheMastersSceneIsLoadedByEveryClientAndLateJoiners) {
    start();
    auto m = inRoom("Master", "Scenes", true);
    auto p = inRoom("Player", "Scenes", false);
    p->session.loadScene(2);
    ASSERT_TRUE(pumpUntil({m.get(), p.get()}, [&] { return !p->refusals.empty(); }));
    EXPECT_EQ(p->refusals.back(), "LoadScene 21");
    m->session.instantiate("OnlineBus", {}, {}, 0, {});
    m->session.loadScene(3);
    ASSERT_TRUE(pumpUntil({m.get(), p.get()}, [&] { return p->has("scene 3"); }));
    EXPECT_FALSE(m->has("scene 3")) << "the master loads it itself";
    EXPECT_TRUE(p->session.objects().empty()) << "objects of the old scene are gone with it";
    auto late = inRoom("Late", "Scenes", false);
    // The scene index is there on entering the room, so a late joiner knows which scene to load
    // without having seen the change.
    EXPECT_EQ(late->session.room()->sceneIndex, 3);
    EXPECT_TRUE(late->session.objects().empty());
}

TEST_F(ServiceTest, OnlyTheMasterKicksAndTheKickedPlayerStaysConnected) {
    start();
    auto m = inRoom("Master", "Kick", true);
    auto p = inRoom("Player", "Kick", false);
    auto q = inRoom("Other", "Kick", false);
    auto all = {m.get(), p.get(), q.get()};
    ASSERT_TRUE(pumpUntil(all, [&] { return m->session.room()->playerCount() == 3 && p->session.room()->playerCount() == 3; }));
    p->session.closeConnection(3);
    p->session.closeConnection(1);
    ASSERT_TRUE(pumpUntil(all, [&] { return p->refusals.size() == 2; }));
    EXPECT_EQ(p->refusals, (std::vector<std::string>{"CloseConnection 21", "CloseConnection 21"}));
    EXPECT_EQ(q->session.room()->playerCount(), 3);

    // as the game does it: "Kicked" first, then the connection
    m->session.setPlayerProperties(3, {{"Kicked", "true"}});
    m->session.closeConnection(3);
    ASSERT_TRUE(pumpUntil(all, [&] { return q->has("roomleft Kicked") && p->has("left 3"); }));
    EXPECT_EQ(q->session.localProperties().at("Kicked"), "true") << "the property arrived before the leave";
    // The kick ends the stay in the room, not the connection, so the player can go on to the lobby
    // without connecting again.
    EXPECT_TRUE(q->session.isConnected());
    EXPECT_FALSE(q->session.inRoom());
    EXPECT_TRUE(q->session.joinLobby());
    ASSERT_TRUE(pumpUntil(all, [&] { return q->has("lobby"); }));
}

TEST_F(ServiceTest, PasswordsStayOnTheServer) {
    start();
    auto watcher = client("Watcher");
    watcher->session.joinLobby();
    eng::RoomOptions o;
    o.maxPlayers = 4;
    // The spaces belong to the password; the rows below show that it is compared exactly, with no
    // trimming and no folding of case.
    o.customRoomProperties = {{"Status", "In Lobby"}, {"Password", " secret "}};  // the game stages it as a property
    // "Password" is asked for in the lobby on purpose: the server must leave it out all the same
    // and show only the lock.
    o.customRoomPropertiesForLobby = {"Status", "Password"};
    auto host = inRoom("Host", "Locked", true, o);
    ASSERT_TRUE(pumpUntil({watcher.get(), host.get()}, [&] { return watcher->lobby.count("Locked"); }));
    EXPECT_TRUE(watcher->lobby["Locked"].isLocked);
    EXPECT_FALSE(watcher->lobby["Locked"].customProperties.count("Password")) << "the lobby never lists the password";
    EXPECT_FALSE(host->session.room()->customProperties.count("Password")) << "nor does the room";
    EXPECT_TRUE(host->session.room()->isLocked);

    struct Case { const char* typed; bool joins; };
    const Case cases[] = {{"secret", false}, {" Secret ", false}, {"", false}, {" secret ", true}};
    for (const Case& k : cases) {
        auto c = client(std::string("Guest") + (k.joins ? "In" : "Out"));
        c->session.joinRoom("Locked", k.typed);
        // Either outcome ends the wait, so a wrong one shows up in the next check, with the typed
        // text, and not as a timeout.
        ASSERT_TRUE(pumpUntil({c.get(), host.get()}, [&] { return c->session.inRoom() || c->lastJoinFailure != JoinCode::None; }));
        EXPECT_EQ(c->session.inRoom(), k.joins) << "'" << k.typed << "'";
        if (!k.joins) {
            EXPECT_EQ(c->lastJoinFailure, JoinCode::WrongPassword);
        }
    }
    // a room without a password takes any typed text, as the private-room form sends it
    auto open = inRoom("Open", "Unlocked", true);
    auto g = client("Typed");
    g->session.joinRoom("Unlocked", "whatever");
    ASSERT_TRUE(pumpUntil({g.get(), open.get()}, [&] { return g->session.inRoom(); }));
}

TEST_F(ServiceTest, JoinsThatCannotSucceedFailWithTheirCode) {
    auto cfg = loopbackConfig();
    // Pair, Closed and Third use up all three rooms before the table runs. The rows that create a
    // room with a taken name, a bad name or bad options still expect their own codes, so those
    // checks take precedence over the room limit; only "Fourth", valid in all else, meets the
    // limit.
    cfg.limits.roomsPerServer = 3;
    start(cfg);
    eng::RoomOptions two;
    two.maxPlayers = 2;
    auto a = inRoom("Ana", "Pair", true, two);
    auto b = inRoom("Bo", "Pair", false);
    auto closed = inRoom("Cy", "Closed", true);
    closed->session.setRoomOpen(false);
    // The attempt to join Closed depends on the server having closed the room, so its answer is
    // awaited.
    ASSERT_TRUE(pumpUntil({closed.get()}, [&] { return closed->has("closed"); }));
    auto third = inRoom("Di", "Third", true);

    struct Case { bool create; std::string room; int maxPlayers; JoinCode code; };
    // Some values sit just past the limits: a name of 33 letters, and 11 and 1 players, where 10
    // and 2 are accepted elsewhere in these tests.
    const Case cases[] = {
        {false, "Pair", 0, JoinCode::GameFull},
        {false, "Closed", 0, JoinCode::GameClosed},
        {false, "Nowhere", 0, JoinCode::GameDoesNotExist},
        {true, "Pair", 4, JoinCode::GameAlreadyExists},
        {true, "   ", 4, JoinCode::InvalidName},
        {true, std::string(33, 'r'), 4, JoinCode::InvalidName},
        {true, "Eleven", 11, JoinCode::InvalidOptions},
        {true, "One", 1, JoinCode::InvalidOptions},
        {true, "Fourth", 4, JoinCode::ServerRoomLimit},
    };
    auto c = client("Eve");
    for (const Case& k : cases) {
        // One client serves every row, so the code of the row before is cleared; left there, it
        // would end the wait at once.
        c->lastJoinFailure = JoinCode::None;
        if (k.create) {
            eng::RoomOptions o;
            o.maxPlayers = k.maxPlayers;
            c->session.createRoom(k.room, o);
        } else {
            c->session.joinRoom(k.room);
        }
        ASSERT_TRUE(pumpUntil({c.get()}, [&] { return c->lastJoinFailure != JoinCode::None || c->session.inRoom(); })) << k.room;
        EXPECT_EQ(c->lastJoinFailure, k.code) << k.room;
        EXPECT_FALSE(c->session.inRoom());
    }
}

TEST_F(ServiceTest, ARoomHoldsTenPlayersAtMost) {
    start();
    // Keeps all ten clients alive until the end, as the room has to be full when the eleventh asks
    // to join.
    std::vector<std::unique_ptr<TestClient>> players;
    eng::RoomOptions ten;
    ten.maxPlayers = 10;
    players.push_back(inRoom("P0", "Ten", true, ten));
    // P0 created the room, so the loop adds nine more; they join one after another, which makes
    // the seats come out as 0 to 9 in order.
    for (int i = 1; i < 10; ++i) players.push_back(inRoom("P" + std::to_string(i), "Ten", false));
    std::vector<int> seats;
    for (auto& p : players) seats.push_back(p->session.localPlayer()->seat);
    EXPECT_EQ(seats, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    auto eleventh = client("P10");
    eleventh->session.joinRoom("Ten");
    ASSERT_TRUE(pumpUntil({eleventh.get()}, [&] { return eleventh->lastJoinFailure != JoinCode::None; }));
    EXPECT_EQ(eleventh->lastJoinFailure, JoinCode::GameFull);
}

TEST_F(ServiceTest, FinishesAreRecordedInTheOrderTheServerReceivesThem) {
    start();
    auto a = inRoom("Ana", "Race", true);
    auto b = inRoom("Bo", "Race", false);
    auto c = inRoom("Cy", "Race", false);
    auto all = {a.get(), b.get(), c.get()};
    a->session.loadScene(1);
    // Ana as master gets no scene event of her own, so only Bo and Cy are waited for.
    ASSERT_TRUE(pumpUntil(all, [&] { return b->has("scene 1") && c->has("scene 1"); }));
    // No course is set in this test, so a finish counts without any checkpoints passed.
    b->session.reportFinish();
    ASSERT_TRUE(pumpUntil(all, [&] { return a->has("finishes Bo") && c->has("finishes Bo"); }));
    c->session.reportFinish();
    c->session.reportFinish();  // twice: recorded once
    ASSERT_TRUE(pumpUntil(all, [&] { return a->has("finishes Bo Cy"); }));
    // Ana has the lowest seat and actor number yet finishes last, so the order can only be that of
    // arrival.
    a->session.reportFinish();
    ASSERT_TRUE(pumpUntil(all, [&] { return a->has("finishes Bo Cy Ana") && b->has("finishes Bo Cy Ana") && c->has("finishes Bo Cy Ana"); }))
        << ::testing::PrintToString(a->events);
    ASSERT_TRUE(pumpUntil(all, [&] { return !c->refusals.empty(); }));
    EXPECT_EQ(c->refusals.back(), "ReportFinish 28");
    // f refers to Bo's own copy of the record, so the places and times checked are those the
    // server sent out.
    const auto& f = b->session.room()->finishes;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].place, 1);
    EXPECT_EQ(f[2].nickName, "Ana");
    EXPECT_EQ(f[2].place, 3);
    EXPECT_GE(f[2].secondsAfterStart, f[0].secondsAfterStart);
    auto late = inRoom("Late", "Race", false);
    EXPECT_EQ(late->session.room()->finishes.size(), 3u) << "a late joiner gets the record";
}

}  // namespace svc
