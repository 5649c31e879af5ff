// The main menu's online screens with the game's own embedded server, other players being
// plain service clients: the room browser following the lobby (and "no rooms yet"), the
// locked room's prompt with the server's verdict, start only once every player is ready, and
// a kick with its notice once.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "common/EngineFixture.h"
#include "common/PumpUntil.h"
#include "common/GlobalState.h"
#include "common/LogLines.h"
#include "content/BuildList.h"
#include "online/LobbyController.h"
#include "online/MultiplayerController.h"
#include "online/PlayerView.h"
#include "online/RegionView.h"
#include "online/RoomProperties.h"
#include "online/RoomView.h"
#include "platform/Network.h"
#include "platform/Scene.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "server/ServiceFixture.h"
#include "state/Global.h"
#include "ui/Controller.h"

using namespace eng;

namespace {

class Lobby : public EngineTest {
protected:
    svc::TestClient a{"Anik"}, b{"Bithi"};
    LobbyController* lobby = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        resetGlobal();
        ASSERT_TRUE(content::registerBuildList());
        Settings::setString("pName", "Me");  // a returning player: no name panel
        ASSERT_TRUE(SceneManager::loadScene("MainMenu"));
        Engine::runFrames(2);
        lobby = Controller::self->lobbyController.get();
        ASSERT_TRUE(lobby);
        // ONLINE, then the first region: the room browser
        ASSERT_TRUE(Ui::click(std::string_view("OnlineButton")));
        ASSERT_TRUE(until([&] { return lobby->regionHolder->transform().childCount() > 0 && Network::isConnectedAndReady(); }));
        ASSERT_TRUE(Ui::click(lobby->regionHolder->transform().child(0)->gameObject()));
        ASSERT_TRUE(until([&] { return lobby->roomBrowser->activeSelf() && Network::inLobby(); }));
        for (svc::TestClient* c : {&a, &b}) {
            c->connect(uint16_t(Network::embeddedServerPort()));
            ASSERT_TRUE(until([c] { return c->connected; }));
        }
    }
    void TearDown() override {
        a.session.disconnect();
        b.session.disconnect();
        Network::disconnect();
        BuildList::clear();
        EngineTest::TearDown();
        resetGlobal();
    }
    bool until(const std::function<bool()>& done, double seconds = 8) {
        return pumpUntil(done, seconds, [&] {
            a.session.service(0);
            b.session.service(0);
        });
    }
    void pump(double seconds) { until([] { return false; }, seconds); }
    RoomView* entry(const std::string& name) const {
        for (auto& v : lobby->UIRoomButtons)
            if (v && v->roomNameString == name) return v.get();
        return nullptr;
    }
    // The room-creation form, opened with its button and past its opening animation.
    RoomProperties* openForm() {
        EXPECT_TRUE(Ui::click(std::string_view("CreateRoomOpenButton")));
        Engine::runSeconds(0.4);
        return lobby->roomCreationPanel->getComponent<RoomProperties>();
    }
    static std::string props(int actor, const std::string& pair) { return "props " + std::to_string(actor) + " " + pair; }
    static RoomOptions room(int maxPlayers, const std::string& password = "") {
        RoomOptions o;
        o.maxPlayers = maxPlayers;
        o.customRoomProperties = {{"Status", "In Lobby"}, {"Terminal", "1"}, {"DayNight", "0"}};
        if (!password.empty()) o.customRoomProperties["Password"] = password;
        o.customRoomPropertiesForLobby = {"Status", "Terminal", "DayNight", "Password"};
        return o;
    }
};

TEST_F(Lobby, TheBrowserFollowsTheLobbyAndSaysWhenThereAreNoRooms) {
    EXPECT_TRUE(lobby->noRoomsYet->activeSelf());
    a.session.createRoom("Sunrise", room(4));
    ASSERT_TRUE(until([&] { return entry("Sunrise") != nullptr; }));
    EXPECT_FALSE(lobby->noRoomsYet->activeSelf());
    EXPECT_EQ(entry("Sunrise")->playersInRoom->text, "1/4");
    b.session.joinRoom("Sunrise");
    ASSERT_TRUE(until([&] { return entry("Sunrise")->playersInRoom->text == "2/4"; })) << "a change updates the entry";
    a.session.leaveRoom();
    b.session.leaveRoom();
    ASSERT_TRUE(until([&] { return entry("Sunrise") == nullptr; })) << "a room that is gone leaves the list";
    EXPECT_TRUE(lobby->noRoomsYet->activeSelf());
}

// A room going while another changes: the first entry goes, the second is refreshed in place,
// and the entries left keep their order; when the last goes, "no rooms yet" is back.
TEST_F(Lobby, AnUpdateRemovingOneRoomAndChangingAnotherKeepsTheOrder) {
    svc::TestClient c{"Chayan"};
    c.connect(uint16_t(Network::embeddedServerPort()));
    ASSERT_TRUE(until([&] { c.session.service(0); return c.connected; }));
    a.session.createRoom("Alpha", room(4));
    ASSERT_TRUE(until([&] { return entry("Alpha") != nullptr; }));
    b.session.createRoom("Bravo", room(4));
    ASSERT_TRUE(until([&] { return entry("Bravo") != nullptr; }));
    c.session.createRoom("Charlie", room(4));
    ASSERT_TRUE(until([&] { c.session.service(0); return entry("Charlie") != nullptr; }));
    RoomView* charlie = entry("Charlie");
    a.session.leaveRoom();
    ASSERT_TRUE(until([&] { c.session.service(0); return !a.session.inRoom() && entry("Alpha") == nullptr; }));
    a.session.createRoom("Alpha", room(4));
    ASSERT_TRUE(until([&] { c.session.service(0); return entry("Alpha") != nullptr; }));
    RoomView* alpha = entry("Alpha");  // the order now: Bravo, Charlie, Alpha
    b.session.leaveRoom();       // Bravo goes ...
    b.session.service(0);
    c.session.setRoomProperties({{"Status", "Busy"}});  // ... while Charlie changes
    ASSERT_TRUE(until([&] { c.session.service(0); return entry("Bravo") == nullptr && charlie->roomStatus->text == "Busy"; }));
    EXPECT_EQ(entry("Charlie"), charlie) << "refreshed in place";
    std::erase_if(lobby->UIRoomButtons, [](const Ref<RoomView>& v) { return !v; });
    ASSERT_EQ(lobby->UIRoomButtons.size(), 2u);
    EXPECT_EQ(lobby->UIRoomButtons[0].get(), charlie) << "the entries left keep their order";
    EXPECT_EQ(lobby->UIRoomButtons[1].get(), alpha);
    EXPECT_FALSE(lobby->noRoomsYet->activeSelf());
    a.session.leaveRoom();
    c.session.leaveRoom();
    ASSERT_TRUE(until([&] { c.session.service(0); return lobby->noRoomsYet->activeSelf(); })) << "the last entry went";
    EXPECT_TRUE(lobby->UIRoomButtons.empty() || std::none_of(lobby->UIRoomButtons.begin(), lobby->UIRoomButtons.end(),
                                                             [](const Ref<RoomView>& v) { return bool(v); }));
    c.session.disconnect();
}

TEST_F(Lobby, ALockedRoomAsksForItsPasswordAndTheServerJudgesIt) {
    a.session.createRoom("Secret", room(4, "tiger"));
    ASSERT_TRUE(until([&] { return entry("Secret") != nullptr; }));
    EXPECT_TRUE(entry("Secret")->locked->activeSelf());
    EXPECT_TRUE(entry("Secret")->password.empty()) << "no client ever sees the password";
    entry("Secret")->JoinRoom();
    ASSERT_TRUE(lobby->passwordInputPanel->activeSelf());
    lobby->passwordIF->setText("lion");
    lobby->JoinPasswordedRoom();
    ASSERT_TRUE(until([&] { return lobby->passwordErrorText->text == "Password Error"; }));
    EXPECT_FALSE(Network::inRoom());
    lobby->passwordIF->setText("tiger");
    lobby->JoinPasswordedRoom();
    ASSERT_TRUE(until([] { return Network::inRoom(); }));
    EXPECT_TRUE(lobby->lobbyPanel->activeSelf());
    EXPECT_EQ(lobby->passwordIF->text(), "") << "the typed password goes with the join";
    EXPECT_TRUE(lobby->roomPassword.empty() && lobby->roomName.empty());
    EXPECT_EQ(Global::startScene, 1) << "the room's start terminal";
    EXPECT_EQ(Global::playerIndex, 1) << "the lowest free seat";
}

TEST_F(Lobby, TheMasterStartsOnlyWhenEveryoneIsReadyAndKicksWithANoticeOnce) {
    MultiplayerController* mc = Controller::self->multiplayerController.get();
    mc->AddRoomProperty("Terminal", "0");
    mc->AddRoomProperty("DayNight", "0");
    mc->CreateRoom("Mine", 4);
    ASSERT_TRUE(until([] { return Network::inRoom(); }));
    a.session.joinRoom("Mine");
    b.session.joinRoom("Mine");
    ASSERT_TRUE(until([&] { return Network::currentRoom()->playerCount() == 3 && lobby->playerListEntries.size() == 3; }));
    EXPECT_TRUE(lobby->startButton->gameObject()->activeSelf());
    a.session.setLocalProperties({{"IsReady", "true"}});
    ASSERT_TRUE(until([&] { return Network::currentRoom()->player(a.actor())->customProperties.count("IsReady"); }));
    EXPECT_FALSE(lobby->startButton->interactable()) << "one player is not ready yet";
    b.session.setLocalProperties({{"IsReady", "true"}});
    ASSERT_TRUE(until([&] { return lobby->startButton->interactable(); }));

    // a newcomer is not ready: START waits for it from the moment it enters
    svc::TestClient c{"Chayan"};
    c.connect(uint16_t(Network::embeddedServerPort()));
    ASSERT_TRUE(until([&] { c.session.service(0); return c.connected; }));
    c.session.joinRoom("Mine");
    ASSERT_TRUE(until([&] { c.session.service(0); return lobby->playerListEntries.size() == 4; }));
    EXPECT_FALSE(lobby->startButton->interactable()) << "Chayan has not said he is ready";
    LogLines log;
    lobby->OnStart();
    EXPECT_TRUE(log.contains("not every player of the room is ready"));
    EXPECT_EQ(Network::currentRoom()->sceneIndex, -1) << "nothing was started";
    c.session.leaveRoom();
    ASSERT_TRUE(until([&] { c.session.service(0); return lobby->startButton->interactable(); }));
    c.session.disconnect();

    // the master removes Bithi: her client is told once, and the room has two players
    lobby->playerListEntries.at(b.actor())->Kick();
    ASSERT_TRUE(until([&] { return !b.session.inRoom() && Network::currentRoom()->playerCount() == 2; }));
    EXPECT_EQ(b.count("roomleft Kicked"), 1) << "told once that it was removed";
}


// The creation form's arrows wrap at both ends; a name of blanks creates nothing and the form
// stays open.
TEST_F(Lobby, TheCreationFormsArrowsWrapAndABlankNameCreatesNothing) {
    RoomProperties* form = openForm();
    ASSERT_TRUE(form && lobby->roomCreationPanel->activeSelf());
    EXPECT_EQ(form->maxPlayerText->text, "02");
    EXPECT_EQ(form->roomNameIF->text().rfind(RoomProperties::kDefaultNamePrefix, 0), 0u) << "a default name is offered";
    struct Press { const char* button; int times; const char* shows; };
    for (Press p : {Press{"PlayersDown", 1, "10"}, Press{"PlayersUp", 1, "02"}, Press{"PlayersUp", 3, "05"},
                    Press{"PlayersDown", 3, "02"}, Press{"PlayersUp", 9, "02"}}) {
        for (int i = 0; i < p.times; ++i) ASSERT_TRUE(Ui::click(std::string_view(p.button)));
        EXPECT_EQ(form->maxPlayerText->text, p.shows) << p.times << " x " << p.button;
    }
    // two terminals: either arrow goes to the other one, past either end
    const auto& terminals = GameContent::get().terminals->terminalInfo;
    ASSERT_EQ(terminals.size(), 2u);
    for (const char* button : {"TerminalUp", "TerminalUp", "TerminalDown", "TerminalDown"}) {
        int before = form->startTerminal;
        ASSERT_TRUE(Ui::click(std::string_view(button)));
        EXPECT_EQ(form->startTerminal, 1 - before) << button;
        EXPECT_EQ(Global::startScene, form->startTerminal);
        EXPECT_EQ(form->startTerminalText->text, terminals[size_t(form->startTerminal)].terminalName);
    }
    for (const char* button : {"DayNightUp", "DayNightDown"}) {
        std::string before = form->dayNightText->text;
        ASSERT_TRUE(Ui::click(std::string_view(button)));
        EXPECT_EQ(form->dayNightText->text, before == "DAY" ? "NIGHT" : "DAY") << button;
    }

    LogLines log;
    form->roomNameIF->setText("   ");
    ASSERT_TRUE(Ui::click(std::string_view("CreateRoomButton")));
    Engine::runSeconds(0.5);
    EXPECT_TRUE(log.contains("Enter a valid room name!"));
    EXPECT_TRUE(lobby->roomCreationPanel->activeSelf()) << "the form stays open";
    pump(0.3);
    EXPECT_FALSE(Network::inRoom());
}

// A room lists exactly the keys its creator staged (the password stays with the server, the
// room shows as locked); a room created after it with an empty password field is open, even
// though the first room's password was staged in this visit.
TEST_F(Lobby, ARoomListsItsStagedKeysAndTheNextRoomDoesNotInheritItsPassword) {
    a.session.joinLobby();
    ASSERT_TRUE(until([&] { return a.session.inLobby(); }));
    RoomProperties* form = openForm();
    form->roomNameIF->setText("First");
    form->passwordIF->setText("tiger");
    ASSERT_TRUE(Ui::click(std::string_view("CreateRoomButton")));
    ASSERT_TRUE(until([&] { return Network::inRoom() && a.lobby.count("First"); }));
    std::set<std::string> keys;
    for (const auto& [k, v] : a.lobby.at("First").customProperties) keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"DayNight", "Status", "Terminal"}));
    EXPECT_TRUE(a.lobby.at("First").isLocked);

    lobby->LeaveRoom();
    ASSERT_TRUE(until([&] { return !Network::inRoom() && lobby->roomBrowser->activeSelf(); }));
    form = openForm();
    form->roomNameIF->setText("Second");
    form->passwordIF->setText("");
    ASSERT_TRUE(Ui::click(std::string_view("CreateRoomButton")));
    ASSERT_TRUE(until([&] { return Network::inRoom() && a.lobby.count("Second"); }));
    EXPECT_FALSE(a.lobby.at("Second").isLocked) << "nothing of the first room's password";
    a.session.joinRoom("Second");
    ASSERT_TRUE(until([&] { return a.session.inRoom(); })) << "joined without a password";
}

// The local player's properties go out whole: entering a room publishes "index" together with
// what the lobby staged ("IsReady" "false", "Bus"), and the ready button's change sends "Bus"
// again beside the new "IsReady".
TEST_F(Lobby, ThePlayersPropertiesArePublishedWholeOnEntryAndOnEachChange) {
    a.session.createRoom("Props", room(4));
    ASSERT_TRUE(until([&] { return entry("Props") != nullptr; }));
    entry("Props")->JoinRoom();
    ASSERT_TRUE(until([] { return Network::inRoom(); }));
    int me = Network::localPlayer()->actorNumber;
    ASSERT_FALSE(Global::selectedBus.empty());
    const std::string bus = props(me, "Bus=" + Global::selectedBus);
    ASSERT_TRUE(until([&] { return a.has(props(me, "index=1")); })) << "the seat after the creator's";
    EXPECT_TRUE(a.has(props(me, "IsReady=false")));
    int busSent = a.count(bus);
    EXPECT_GE(busSent, 1);
    EXPECT_EQ(lobby->readyButtonText->text, "Ready");

    ASSERT_TRUE(Ui::click(lobby->readyButton.get()));
    ASSERT_TRUE(until([&] { return a.has(props(me, "IsReady=true")); }));
    EXPECT_EQ(a.count(bus), busSent + 1) << "the whole table again";
    EXPECT_EQ(lobby->readyButtonText->text, "Not Ready");
    EXPECT_EQ(lobby->myPlayer->statusText->text, "Ready");
    const NetPlayer* seen = a.session.room()->player(me);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->customProperties.at("IsReady"), "true");
    EXPECT_EQ(seen->customProperties.at("index"), "1");
}

// A room that is full shows the full notice; a room whose race has started shows the in-game
// notice, also when it is full as well. No join is attempted in either case.
TEST_F(Lobby, AFullRoomAndAStartedRaceEachShowTheirNoticeAndNothingIsJoined) {
    struct Case { const char* room; int maxPlayers; bool fill; bool inGame; const char* notice; };
    for (Case c : {Case{"Full", 2, true, false, "RoomFullPanel"}, Case{"Racing", 4, false, true, "RoomInGamePanel"},
                   Case{"Both", 2, true, true, "RoomInGamePanel"}}) {
        SCOPED_TRACE(c.room);
        a.session.createRoom(c.room, room(c.maxPlayers));
        ASSERT_TRUE(until([&] { return a.session.inRoom(); }));
        if (c.fill) {
            b.session.joinRoom(c.room);
            ASSERT_TRUE(until([&] { return b.session.inRoom(); }));
        }
        if (c.inGame) {
            ASSERT_TRUE(a.session.setRoomProperties({{"Status", "In Game"}}));
        }
        ASSERT_TRUE(until([&] {
            RoomView* e = entry(c.room);
            return e && (!c.fill || e->playersInRoom->text == "2/2") && (!c.inGame || e->roomStatus->text == "In Game");
        }));
        auto joins = [&] { return std::count_if(a.events.begin(), a.events.end(), [](const std::string& e) { return e.rfind("entered ", 0) == 0; }); };
        auto joinsBefore = joins();
        entry(c.room)->JoinRoom();
        pump(0.5);
        EXPECT_TRUE(findObject(c.notice) && findObject(c.notice)->activeSelf()) << c.notice;
        for (const char* other : {"RoomFullPanel", "RoomInGamePanel"})
            if (std::string(other) != c.notice) {
                EXPECT_FALSE(findObject(other)) << other << " is shown too";
            }
        EXPECT_FALSE(Network::inRoom());
        EXPECT_EQ(joins(), joinsBefore) << "no join was attempted";
        // the notice's OK closes it
        SceneObject* shown = findObject(c.notice);
        Ui::click(shown->transform().find("Card/OkButton")->gameObject());
        EXPECT_FALSE(shown->activeSelf()) << "OK closes the notice";
        a.session.leaveRoom();
        b.session.leaveRoom();
        ASSERT_TRUE(until([&] { return !a.session.inRoom() && !b.session.inRoom() && entry(c.room) == nullptr; }));
    }
}

// When the master leaves, this player becomes the room's master: the menu swaps the ready
// button for the start button, shows kick buttons on every entry but its own, and publishes
// itself ready; START waits for the remaining player.
TEST_F(Lobby, TheNewMasterGetsTheStartButtonAndTheKickButtons) {
    a.session.createRoom("Handover", room(4));
    ASSERT_TRUE(until([&] { return entry("Handover") != nullptr; }));
    entry("Handover")->JoinRoom();
    ASSERT_TRUE(until([] { return Network::inRoom(); }));
    b.session.joinRoom("Handover");
    ASSERT_TRUE(until([&] { return b.session.inRoom() && lobby->playerListEntries.size() == 3; }));
    EXPECT_TRUE(lobby->readyButton->gameObject()->activeSelf());
    EXPECT_FALSE(lobby->startButton->gameObject()->activeSelf());
    for (auto& [actor, e] : lobby->playerListEntries) EXPECT_FALSE(e->kickButton->activeSelf()) << "only the master kicks";

    int me = Network::localPlayer()->actorNumber;
    a.session.leaveRoom();
    ASSERT_TRUE(until([&] { return Network::isMasterClient() && lobby->playerListEntries.size() == 2; }));
    EXPECT_FALSE(lobby->readyButton->gameObject()->activeSelf());
    EXPECT_TRUE(lobby->startButton->gameObject()->activeSelf());
    EXPECT_FALSE(lobby->playerListEntries.at(me)->kickButton->activeSelf()) << "never on its own entry";
    EXPECT_TRUE(lobby->playerListEntries.at(b.actor())->kickButton->activeSelf());
    ASSERT_TRUE(until([&] { return b.has(props(me, "IsReady=true")); })) << "the new master declares itself ready";
    EXPECT_FALSE(lobby->startButton->interactable()) << "Bithi is not ready";
    b.session.setLocalProperties({{"IsReady", "true"}});
    ASSERT_TRUE(until([&] { return lobby->startButton->interactable(); }));
}

// Removed from a room by its master: the notice shows once, "Kicked" is "false" again, and the
// next room entered and left shows no notice.
TEST_F(Lobby, AKickedPlayerSeesTheNoticeOnceAndNotInItsNextRoom) {
    a.session.createRoom("Strict", room(4));
    ASSERT_TRUE(until([&] { return entry("Strict") != nullptr; }));
    entry("Strict")->JoinRoom();
    ASSERT_TRUE(until([&] { return Network::inRoom() && a.session.room()->playerCount() == 2; }));
    int me = Network::localPlayer()->actorNumber;
    a.session.setPlayerProperties(me, {{"Kicked", "true"}});
    a.session.closeConnection(me);
    ASSERT_TRUE(until([&] { return !Network::inRoom() && lobby->kickedPanel->activeSelf(); }));
    EXPECT_TRUE(lobby->roomBrowser->activeSelf()) << "back at the room browser";
    EXPECT_TRUE(Network::isConnectedAndReady()) << "still connected";
    lobby->kickedPanel->setActive(false);
    EXPECT_EQ(Network::localPlayerProperties().at("Kicked"), "false");

    b.session.createRoom("Kind", room(4));
    ASSERT_TRUE(until([&] { return entry("Kind") != nullptr; }));
    entry("Kind")->JoinRoom();
    ASSERT_TRUE(until([] { return Network::inRoom(); }));
    lobby->LeaveRoom();
    ASSERT_TRUE(until([&] { return !Network::inRoom() && lobby->roomBrowser->activeSelf(); }));
    pump(0.3);
    EXPECT_FALSE(lobby->kickedPanel->activeSelf()) << "told once";
}

// The region choice against a bus-server of its own that names its cluster, so the service
// reports its regions as "code/xyz".
class RegionChoice : public EngineTest {
protected:
    busserver::ServerThread server;
    MultiplayerController* mc = nullptr;
    LobbyController* lobby = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        resetGlobal();
        busserver::ServerConfig cfg;
        cfg.listenAddress = "127.0.0.1";
        cfg.port = 0;
        cfg.logLevel = busnet::LogLevel::Warning;
        cfg.cluster = "xyz";
        std::string error;
        ASSERT_TRUE(server.start(cfg, error)) << error;
        Settings::setString(NetworkSettings::kServer, "127.0.0.1:" + std::to_string(server.server()->udpPort()));
        Settings::setString("pName", "Me");
        ASSERT_TRUE(content::registerBuildList());
        ASSERT_TRUE(SceneManager::loadScene("MainMenu"));
        Engine::runFrames(2);
        mc = Controller::self->multiplayerController.get();
        lobby = Controller::self->lobbyController.get();
        ASSERT_TRUE(Ui::click(std::string_view("OnlineButton")));
        ASSERT_TRUE(until([&] { return lobby->regionHolder->transform().childCount() > 0 && Network::isConnectedAndReady(); }));
    }
    void TearDown() override {
        Network::disconnect();
        BuildList::clear();
        EngineTest::TearDown();
        server.stop();
        resetGlobal();
    }
    bool until(const std::function<bool()>& done, double seconds = 8) { return pumpUntil(done, seconds); }
};

// The region detected from the service's region text: a "/" and what follows it are dropped,
// the code must match exactly, and an unknown one leaves the region as it was.
TEST_F(RegionChoice, TheRegionIsDetectedFromTheServicesRegionText) {
    struct Case { const char* cloud; const char* shown; Regions region; const char* regionString; };
    EXPECT_EQ(mc->DetectedRegion("zz"), "Asia") << "unknown at first: Asia";
    EXPECT_EQ(mc->regionString, "");
    for (Case c : {Case{"eu/xyz", "Europe", Regions::Europe, "Europe"}, Case{"usw", "USAWest", Regions::USAWest, "USA West"},
                   Case{"rue", "RussiaEast", Regions::RussiaEast, "Russia East"}, Case{"moon", "RussiaEast", Regions::RussiaEast, "Russia East"},
                   Case{"EU", "RussiaEast", Regions::RussiaEast, "Russia East"}}) {
        EXPECT_EQ(mc->DetectedRegion(c.cloud), c.shown) << c.cloud;
        EXPECT_EQ(mc->currentRegion, c.region) << c.cloud;
        EXPECT_EQ(mc->regionString, c.regionString) << c.cloud;
    }
}

// Picking a region connects to its code (the fourth button: "cae") and the lobby shows the
// region the service reports, here with its cluster.
TEST_F(RegionChoice, ARegionButtonConnectsToItsCodeAndTheLobbyShowsTheRegion) {
    struct Case { int button; const char* code; const char* shown; };
    for (Case c : {Case{3, "cae", "Canada"}, Case{4, "eu", "Europe"}}) {
        LogLines log;
        auto* view = lobby->regionHolder->transform().child(c.button)->gameObject()->getComponent<RegionView>();
        ASSERT_TRUE(view);
        view->JoinMultiplayer();
        ASSERT_TRUE(until([&] { return Network::inLobby() && lobby->roomBrowser->activeSelf() && !mc->canConnectToLobby; })) << c.code;
        EXPECT_TRUE(log.contains(std::string("Connecting to ") + c.code));
        EXPECT_EQ(Network::cloudRegion(), std::string(c.code) + "/xyz");
        EXPECT_EQ(lobby->regionText->text, c.shown);
    }
}

}  // namespace
