// The main menu's online screens with the game's own embedded server, other players being
// plain service clients: the room browser following the lobby (and "no rooms yet"), the
// locked room's prompt with the server's verdict, start only once every player is ready, and
// a kick with its notice once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/EngineFixture.h"
#include "common/GlobalState.h"
#include "content/BuildList.h"
#include "online/LobbyController.h"
#include "online/MultiplayerController.h"
#include "online/PlayerView.h"
#include "online/RoomView.h"
#include "platform/Network.h"
#include "platform/Scene.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "server/ServiceFixture.h"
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
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Engine::step();
            a.session.service(0);
            b.session.service(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    RoomView* entry(const std::string& name) const {
        for (auto& v : lobby->UIRoomButtons)
            if (v && v->roomNameString == name) return v.get();
        return nullptr;
    }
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
    EXPECT_EQ(Global::startScene, 1) << "the room's start terminal";
    EXPECT_EQ(Global::playerIndex, 1) << "the lowest free seat";
}

TEST_F(Lobby, TheMasterStartsOnlyWhenEveryoneIsReadyAndKicksWithANoticeOnce) {
    MultiplayerController* mc = Controller::self->multiplayerController.get();
    mc->AddRoomProperty("Terminal", "0");
    mc->AddRoomProperty("DayNight", "0");
    mc->CreateRoom("Mine", 3);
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

    // the master removes Bithi: her client is told once, and the room has two players
    lobby->playerListEntries.at(b.actor())->Kick();
    ASSERT_TRUE(until([&] { return !b.session.inRoom() && Network::currentRoom()->playerCount() == 2; }));
    EXPECT_EQ(b.count("roomleft Kicked"), 1) << "told once that it was removed";
}

}  // namespace
