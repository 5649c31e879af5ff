// The online run scene in this process, its room on the game's own embedded server, with a
// second player that is a plain service client: the waiting screen's counts, each bus in its
// owner's colour on its layer, the master's "In Game", chat colours, the rental used once.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "career/GameManager.h"
#include "common/EngineFixture.h"
#include "common/PumpUntil.h"
#include "common/GlobalState.h"
#include "common/LogLines.h"
#include "content/BuildList.h"
#include "career/CompassArrow.h"
#include "career/DpSystem.h"
#include "career/DriverHud.h"
#include "garage/BusView.h"
#include "online/ChatManager.h"
#include "online/NetworkVehicleInitializer.h"
#include "online/WaiterView.h"
#include "platform/Network.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"
#include "server/ServiceFixture.h"
#include "state/Catalogue.h"

using namespace eng;

namespace {

class NetworkedRun : public EngineTest {
protected:
    svc::TestClient other{"Other"};

    void SetUp() override {
        EngineTest::SetUp();
        resetGlobal();
        ASSERT_TRUE(content::registerBuildList());
        Network::setGameVersion("1.0.0");
        Network::setNickName("Me");
        ASSERT_TRUE(Network::connectUsingSettings());
        ASSERT_TRUE(until([] { return Network::isConnectedAndReady(); }));
    }
    void TearDown() override {
        other.session.disconnect();
        Network::disconnect();
        BuildList::clear();
        EngineTest::TearDown();
        resetGlobal();
    }
    // Frames of this game and the other client's service, until `done` or a few wall seconds.
    bool until(const std::function<bool()>& done, double seconds = 8) {
        return pumpUntil(done, seconds, [&] { other.session.service(0); });
    }
    // A room of `players` with the other client in it, and the run scene loaded by the master.
    void startRun(int players) {
        RoomOptions o;
        o.maxPlayers = players;
        o.customRoomProperties = {{"Status", "In Lobby"}, {"Terminal", "0"}};
        ASSERT_TRUE(Network::createRoom("Run", o));
        ASSERT_TRUE(until([] { return Network::inRoom(); }));
        other.connect(uint16_t(Network::embeddedServerPort()));
        ASSERT_TRUE(until([&] { return other.connected; }));
        other.session.joinRoom("Run");
        ASSERT_TRUE(until([&] { return other.session.inRoom() && Network::currentRoom()->playerCount() == 2; }));
        Global::isMultiplayer = true;
        Global::playerIndex = Network::localPlayer()->seat;
        ASSERT_TRUE(Network::loadScene(1));
        ASSERT_TRUE(until([] { return GameManager::instance && VehicleSystem::activePlayerVehicle(); }));
    }
    WaiterView* waiter() const { return GameManager::instance->waiterView.get(); }
    Color paintOf(const SceneObject* bus) const {
        return bus->getComponent<BusView>()->busModel->sharedMaterials()[0]->getColor("_Color");
    }
};

TEST_F(NetworkedRun, EachBusInItsOwnersColourOnItsLayerAndTheWaitingScreenCounts) {
    Global::colorIndex = 2;
    startRun(3);
    WaiterView* w = waiter();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->playersCountText->text, "1/2");
    EXPECT_TRUE(w->isWaiting);
    VehicleController* mine = VehicleSystem::activePlayerVehicle();
    EXPECT_FALSE(mine->canControl()) << "nobody drives before the others are on the grid";
    EXPECT_TRUE(until([] { return Network::currentRoom()->customProperties.at("Status") == "In Game" && !Network::currentRoom()->isOpen; }))
        << "the master marks the room and closes it";
    ASSERT_TRUE(until([&] { return other.has("roomprops Status=In Game"); })) << "the others see it";

    const auto& colors = GameContent::get().colors->vehicleColors;
    const std::string tpl = GameContent::get().busData->brands[0].buses[0].onlineBusTemplate;
    other.session.instantiate(tpl, {4, 0, 30}, {}, 0, {int32_t(5)});
    SceneObject* theirs = nullptr;
    ASSERT_TRUE(until([&] {
        for (auto* v : findObjectsOfType<NetworkVehicleInitializer>())
            if (v->gameObject() != mine->gameObject()) theirs = v->gameObject();
        return theirs && !w->isWaiting;
    }));
    EXPECT_EQ(w->playersCountText->text, "2/2");
    EXPECT_FALSE(w->gameObject()->activeSelf());
    EXPECT_TRUE(mine->canControl());
    Engine::runFrames(2);
    EXPECT_EQ(mine->gameObject()->layer(), kLocalBusLayer);
    EXPECT_EQ(theirs->layer(), kRemoteBusLayer);
    EXPECT_EQ(paintOf(mine->gameObject()).r, colors[2].mainColor.r);
    EXPECT_EQ(paintOf(theirs).r, colors[5].mainColor.r);
    EXPECT_NE(VehicleSystem::activePlayerVehicle(), theirs->getComponent<VehicleController>());
}

// The start slice is built over several frames; the player's bus is made once its road is
// there, and stands on it (made earlier, it fell through the road as the road appeared).
TEST_F(NetworkedRun, ThePlayersBusIsMadeOnceTheStartSlicesRoadIsThere) {
    startRun(2);
    EXPECT_TRUE(SceneManager::sceneByName("D2N Slice1")) << "the start slice";
    EXPECT_FALSE(SceneManager::isLoading("D2N Slice1")) << "the bus came before its road";
    Engine::runFrames(100);
    VehicleController* mine = VehicleSystem::activePlayerVehicle();
    ASSERT_TRUE(mine);
    EXPECT_TRUE(Physics::raycast(mine->transform().position() + Vec3{0, 2, 0}, {0, -1, 0}, 5, 1u)) << "the road is under the bus";
}

// Only the master marks the room "In Game", as the run scene starts: a player who joined
// someone else's room and becomes its master in the race does not mark it again.
TEST_F(NetworkedRun, APlayerWhoBecomesMasterInTheRaceDoesNotMarkTheRoomAgain) {
    other.connect(uint16_t(Network::embeddedServerPort()));
    ASSERT_TRUE(until([&] { return other.connected; }));
    RoomOptions o;
    o.maxPlayers = 3;
    o.customRoomProperties = {{"Status", "In Lobby"}, {"Terminal", "0"}};
    other.session.createRoom("Theirs", o);
    ASSERT_TRUE(until([&] { return other.session.inRoom(); }));
    Network::setAutomaticallySyncScene(true);
    Network::joinRoom("Theirs");
    ASSERT_TRUE(until([] { return Network::inRoom(); }));
    Global::isMultiplayer = true;
    Global::playerIndex = Network::localPlayer()->seat;
    ASSERT_TRUE(other.session.loadScene(1));  // the master starts; this game follows it
    ASSERT_TRUE(until([] { return GameManager::instance && VehicleSystem::activePlayerVehicle(); }));
    Engine::runFrames(5);
    EXPECT_EQ(Network::currentRoom()->customProperties.at("Status"), "In Lobby") << "not this game's to mark";
    other.session.leaveRoom();
    ASSERT_TRUE(until([] { return Network::isMasterClient(); }));
    until([] { return false; }, 0.5);
    EXPECT_EQ(Network::currentRoom()->customProperties.at("Status"), "In Lobby") << "the new master does not repeat it";
    EXPECT_TRUE(Network::currentRoom()->isOpen);
}

// The online run's own HUD beside the run's: the race's place and lap, the chat and the fuel
// units each have their own part of the screen.
TEST_F(NetworkedRun, TheRaceBoxTheChatAndTheFuelUnitsDoNotCoverEachOther) {
    startRun(2);
    Engine::runFrames(2);
    std::vector<std::pair<const char*, UiRect>> boxes;
    for (const char* name : {"RaceBox", "ChatPanel", "FuelReserve", "CoinBox", "Dashboard"}) {
        SceneObject* o = findObject(name);
        ASSERT_TRUE(o && o->activeInHierarchy()) << name << " is not on screen";
        boxes.push_back({name, screenRectOf(*o)});
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const UiRect &a = boxes[i].second, &b = boxes[j].second;
            bool overlap = a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
            EXPECT_FALSE(overlap) << boxes[i].first << " covers " << boxes[j].first;
        }
}

// By night every bus of the room lights its lamps and the road ahead, as the player's bus does
// in a career run; only the local bus carries the navigation arrow, and it points at the race's
// next gate (not at a career job's terminal). A race shows no job hint.
TEST_F(NetworkedRun, EveryBusLightsItsLampsAtNightAndTheLocalArrowPointsAtTheNextGate) {
    Global::dayNightMode = 1;
    startRun(2);
    SceneObject* mine = VehicleSystem::activePlayerVehicle()->gameObject();
    const std::string tpl = GameContent::get().busData->brands[0].buses[0].onlineBusTemplate;
    int theirView = other.session.instantiate(tpl, {4, 0, 30}, {}, 0, {int32_t(1)});
    ASSERT_TRUE(until([&] { return Network::findView(theirView) != nullptr; }));
    SceneObject* theirs = Network::findView(theirView)->gameObject();
    Engine::runFrames(2);
    for (SceneObject* bus : {mine, theirs}) {
        SCOPED_TRACE(bus == mine ? "the local bus" : "the other player's bus");
        for (const char* lamp : {"HeadLamps", "TailLamps"}) {
            Transform* t = bus->transform().find(lamp);
            ASSERT_TRUE(t) << lamp;
            EXPECT_TRUE(t->gameObject()->getComponent<MeshRenderer>()->material()->isKeywordEnabled("_EMISSION")) << lamp << " glow";
        }
        EXPECT_TRUE(bus->transform().find("HeadlightBeam")) << "the road lit ahead";
    }
    EXPECT_FALSE(theirs->transform().find("CompassArrow")) << "the arrow is the local player's";
    Transform* arrow = mine->transform().find("CompassArrow");
    ASSERT_TRUE(arrow);
    auto* compass = arrow->gameObject()->getComponent<CompassArrow>();
    SceneObject* gates = findObject("RaceCourse");
    ASSERT_TRUE(compass->destination && gates);
    EXPECT_EQ(compass->destination->name(), "Marker 1");
    Vec3 gate = gates->transform().find("Checkpoint1")->position(), marker = compass->destination->transform().position();
    EXPECT_LT(std::hypot(gate.x - marker.x, gate.z - marker.z), 1.0f) << "the first gate after the start line";
    EXPECT_EQ(compass->destinationList.back()->name(), "Marker Finish");
    auto* hud = findObjectOfType<DriverHud>();
    ASSERT_TRUE(hud && hud->guideText);
    EXPECT_FALSE(hud->guideText->gameObject()->activeInHierarchy()) << "no job hint in a race";
}

TEST_F(NetworkedRun, ChatLinesAreColouredBySenderAndEmptyOnesAreNotSent) {
    startRun(2);
    auto* chat = findObjectOfType<ChatManager>();
    ASSERT_TRUE(chat);
    chat->chatTextIF->setText("   ");
    chat->SendMessageRPC();
    chat->chatTextIF->setText("Salam!");
    chat->SendMessageRPC();
    EXPECT_EQ(chat->chatTextIF->text(), "");
    other.session.rpc(ChatManager::kViewId, "SendTextMessage", RpcTarget::All, {std::string("Other"), int32_t(other.actor()), std::string("Hi")});
    ASSERT_TRUE(until([&] { return chat->chatHolder->transform().childCount() == 2; }));
    Engine::runFrames(2);
    EXPECT_EQ(chat->chatHolder->transform().childCount(), 2) << "the blank line was not sent";
    std::map<std::string, Color> byName;
    for (auto* v : chat->chatHolder->getComponentsInChildren<ChatView>()) byName[v->msgTxt->text] = v->nameText->color;
    EXPECT_EQ(byName.at("Salam!").r, ChatView{}.localSender.r);
    EXPECT_EQ(byName.at("Hi").r, ChatView{}.remoteSender.r);
}

TEST_F(NetworkedRun, ARentedBusOfAnotherBrandIsDrivenOnceAndTheRentalIsUsedUp) {
    const auto& brands = GameContent::get().busData->brands;
    ASSERT_GE(brands.size(), 2u);
    Global::hasRented = true;
    Global::rentedBrandIndex = 1;
    Global::rentedCarIndex = 0;
    startRun(2);
    EXPECT_EQ(VehicleSystem::activePlayerVehicle()->gameObject()->name(), brands[1].buses[0].onlineBusTemplate);
    EXPECT_FALSE(Global::hasRented);
}

TEST_F(NetworkedRun, APlayerWhoLeavesBeforeSpawningIsNotWaitedForAndItsAlertGoesAfterThreeSeconds) {
    startRun(3);
    WaiterView* w = waiter();
    ASSERT_TRUE(w->isWaiting);
    other.session.leaveRoom();
    ASSERT_TRUE(until([&] { return !w->isWaiting; })) << "one bus for the one player left";
    EXPECT_TRUE(VehicleSystem::activePlayerVehicle()->canControl());
    SceneObject* alerts = findObject("Alerts");
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->transform().childCount(), 1);
    EXPECT_EQ(alerts->transform().child(0)->gameObject()->getComponentInChildren<Text>()->text, "Other has left the game!");
    Engine::runSeconds(2.9);
    EXPECT_EQ(alerts->transform().childCount(), 1);
    Engine::runSeconds(0.2);
    EXPECT_EQ(alerts->transform().childCount(), 0) << "removed 3 s after it was shown";
}

TEST_F(NetworkedRun, AHornReachesTheBusItWasSentFor) {
    startRun(2);
    const std::string tpl = GameContent::get().busData->brands[0].buses[0].onlineBusTemplate;
    int theirView = other.session.instantiate(tpl, {4, 0, 30}, {}, 0, {int32_t(1)});
    ASSERT_TRUE(until([&] { return Network::findView(theirView) != nullptr; }));
    NetworkView* view = Network::findView(theirView);
    auto* horn = view->getComponent<DpSystem>();
    ASSERT_TRUE(horn && horn->audioSource);
    EXPECT_FALSE(horn->audioSource->isPlaying());
    other.session.rpc(theirView, "HornRPC", RpcTarget::All, {true, int32_t(theirView)});
    ASSERT_TRUE(until([&] { return horn->audioSource->isPlaying(); }));
    auto* mine = VehicleSystem::activePlayerVehicle()->getComponent<DpSystem>();
    EXPECT_FALSE(mine->audioSource->isPlaying()) << "only the bus it was sent for";
    // the local player's horn goes to the room through its bus's view, and plays here as well
    mine->Horn(true);
    ASSERT_TRUE(until([&] { return mine->audioSource->isPlaying(); }));
    ASSERT_TRUE(until([&] {
        return std::any_of(other.calls.begin(), other.calls.end(), [](const svc::Call& c) { return c.method == "HornRPC"; });
    }));
}

TEST_F(NetworkedRun, ALostConnectionInTheRaceSaysSoAndReturnsToTheMenu) {
    startRun(2);
    Network::stopEmbeddedServer();  // the host's server goes away mid-race
    LogLines log;
    ASSERT_TRUE(until([] { return SceneManager::activeScene() && SceneManager::activeScene()->name() == "MainMenu"; }, 25));
    EXPECT_TRUE(log.contains("the connection to the online service was lost in the race"));
    EXPECT_FALSE(Global::isMultiplayer);
}

}  // namespace
