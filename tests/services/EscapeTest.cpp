// The escape run: the plane called once, the hold's in and out until the door closes, the
// rented bus used for one run, and the real scene played through: drive into the plane's hold
// before its animation closes the door, and the run ends "You Escaped".
#include "ServicesFixture.h"
#include "career/BusTemplates.h"
#include "content/BuildList.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "services/C130.h"
#include "services/CallPlane.h"
#include "services/RunnerMode.h"

using namespace eng;

namespace {

class Escape : public ServicesTest {
protected:
    void TearDown() override {
        Input::resetAll();
        ServicesTest::TearDown();
        BusTemplates::clear();
        BuildList::clear();
    }
    // A body on the "Player" layer that the test moves about.
    static SceneObject* playerBody(Vec3 at) {
        auto* o = SceneObject::create("PlayerBus");
        o->setLayer(Physics::nameToLayer("Player"));
        o->transform().setPosition(at);
        o->addComponent<Rigidbody>()->setIsKinematic(true);
        o->addComponent<BoxCollider>(Vec3{2.5f, 3, 10});
        return o;
    }
    static void moveTo(SceneObject* o, Vec3 at) {
        o->transform().setPosition(at);
        Engine::runFrames(3);
    }
    struct Plane {
        C130* c130;
        SceneObject *won, *lost;
    };
    static Plane plane(Vec3 at) {
        auto* p = SceneObject::create("Plane");
        p->transform().setPosition(at);
        p->addComponent<Rigidbody>()->setIsKinematic(true);
        p->addComponent<BoxCollider>(Vec3{5, 4, 16}, Vec3{0, 2, 0}, true);
        auto* c = p->addComponent<C130>();
        auto* won = SceneObject::create("Won");
        auto* lost = SceneObject::create("Lost");
        won->setActive(false);
        lost->setActive(false);
        c->missionSuccessPanel = won;
        c->missionFailPanel = lost;
        return {c, won, lost};
    }
};

}  // namespace

TEST_F(Escape, ThePlaneIsCalledOnce) {
    auto* c130 = SceneObject::create("C130");
    c130->setActive(false);
    auto* point = SceneObject::create("CallPoint");
    point->addComponent<BoxCollider>(Vec3{10, 4, 4}, Vec3{}, true);
    auto* call = point->addComponent<CallPlane>();
    call->c130 = c130;
    SceneObject* bus = playerBody({0, 0, -30});
    auto* other = SceneObject::create("Traffic");  // not the player: calls nothing
    other->addComponent<Rigidbody>()->setIsKinematic(true);
    other->addComponent<BoxCollider>(Vec3{2, 2, 4});
    other->transform().setPosition({0, 0, -40});
    Engine::runFrames(2);
    moveTo(other, {0, 0, 0});
    EXPECT_FALSE(c130->activeSelf());
    moveTo(bus, {0, 0, 0});
    EXPECT_TRUE(c130->activeSelf());
    EXPECT_TRUE(call->planeCalled);
    c130->setActive(false);
    moveTo(bus, {0, 0, 30});
    moveTo(bus, {0, 0, 0});
    EXPECT_FALSE(c130->activeSelf());
}

TEST_F(Escape, InAndOutBeforeTheDoorClosesIsBusted) {
    Plane p = plane({0, 0, 0});
    SceneObject* bus = playerBody({0, 1.5f, -40});
    Engine::runFrames(2);
    LogLines log;
    p.c130->DoorOpen();
    moveTo(bus, {0, 1.5f, 0});
    EXPECT_TRUE(p.c130->playerInCar);
    EXPECT_EQ(bus->transform().parent(), &p.c130->transform());  // rides with the plane
    moveTo(bus, {0, 1.5f, -40});
    EXPECT_FALSE(p.c130->playerInCar);
    EXPECT_EQ(bus->transform().parent(), nullptr);
    p.c130->DoorClose();
    p.c130->GameEnd();
    EXPECT_TRUE(p.lost->activeSelf());
    EXPECT_FALSE(p.won->activeSelf());
    EXPECT_EQ(log.count("Busted"), 1);
}

TEST_F(Escape, LeavingAfterTheDoorClosedChangesNothing) {
    Plane p = plane({0, 0, 0});
    SceneObject* bus = playerBody({0, 1.5f, -40});
    Engine::runFrames(2);
    LogLines log;
    moveTo(bus, {0, 1.5f, 0});
    p.c130->DoorClose();
    moveTo(bus, {0, 1.5f, -40});
    EXPECT_TRUE(p.c130->playerInCar);
    p.c130->GameEnd();
    EXPECT_TRUE(p.won->activeSelf());
    EXPECT_EQ(log.count("You Escaped"), 1);
}

TEST_F(Escape, ARentedBusIsUsedForOneRun) {
    ASSERT_TRUE(content::registerBuildList());
    const auto& buses = GameContent::get().busData->brands[0].buses;
    ASSERT_GE(buses.size(), 2u);
    Global::playerData->selectedBus = 0;
    Global::hasRented = true;
    Global::rentedCarIndex = 1;
    auto spawn = [] {
        RunnerMode* r = nullptr;
        buildDeferred([&] { r = SceneObject::create("Runner")->addComponent<RunnerMode>(); });
        Engine::runFrames(2);
        return r->spawned.get();
    };
    SceneObject* first = spawn();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), buses[1].offlineBusTemplate);
    EXPECT_EQ(first->layer(), Physics::nameToLayer("Player"));
    EXPECT_FALSE(Global::hasRented);
    SceneObject* second = spawn();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name(), buses[0].offlineBusTemplate);
}

// The real scene: drive straight down the road, past the call point, up the ramp into the hold.
TEST_F(Escape, DrivingIntoTheHoldEscapes) {
    ASSERT_TRUE(content::registerBuildList());
    ASSERT_TRUE(SceneManager::loadScene("EscapeRun"));
    LogLines log;
    Engine::runFrames(5);
    VehicleController* v = VehicleSystem::activePlayerVehicle();
    ASSERT_NE(v, nullptr);
    Ref<SceneObject> mainCamera = VehicleSystem::activePlayerCamera()->gameObject();
    auto* c130 = findObjectOfType<C130>(true);
    ASSERT_NE(c130, nullptr);
    // To the airfield, past the call point, and wait short of the plane until its ramp is down.
    Input::setAxis("Vertical", 0.8f);
    ASSERT_TRUE(runUntil([&] { return c130->gameObject()->activeSelf(); }, 30.0)) << "the plane was not called";
    ASSERT_TRUE(runUntil([&] { return v->transform().position().z > 300; }, 60.0));
    Input::setAxis("Vertical", -1.0f);
    ASSERT_TRUE(runUntil([&] { return v->speed() < 1; }, 20.0));
    Input::setAxis("Vertical", 0.0f);
    ASSERT_TRUE(runUntil([&] { return c130->animator->getBool("Door"); }, 40.0));
    Engine::runSeconds(3.0);
    // Up the ramp and in; brake inside.
    Input::setAxis("Vertical", 0.6f);
    ASSERT_TRUE(runUntil([&] { return c130->playerInCar; }, 20.0)) << "the bus never got into the hold";
    Engine::runSeconds(2.0);
    Input::setAxis("Vertical", -1.0f);
    Engine::runSeconds(3.0);
    Input::setAxis("Vertical", 0.0f);
    ASSERT_TRUE(runUntil([&] { return log.count("You Escaped") + log.count("Busted") > 0; }, 90.0));
    EXPECT_EQ(log.count("You Escaped"), 1);
    EXPECT_TRUE(c130->missionSuccessPanel->activeSelf());
    EXPECT_FALSE(mainCamera->activeSelf());  // the end camera took over
    EXPECT_TRUE(v->transform().isChildOf(&c130->transform()));  // flown away in the hold
    EXPECT_GT(v->transform().position().y, 20.0f);
}
