// Slice streaming on small scenes: the start slice by terminal and only once, a slice volume
// loading, unloading and loading again as a bus drives in, out and back, a slice that was
// there first, the last-bus distances, and the online rule that a slice stays while any bus is
// still inside it.
#include <gtest/gtest.h>

#include <map>

#include "CareerFixture.h"
#include "career/BusPositionController.h"
#include "career/DefaultSliceLoader.h"
#include "career/ScenePartLoader.h"
#include "career/SliceLog.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

using namespace eng;

namespace {

class Streaming : public CareerTest {
protected:
    void SetUp() override {
        CareerTest::SetUp();
        BuildList::clear();
        builds.clear();
        BuildList::add("Run", [](Scene&) {});
        for (const char* name : {"D2N Slice1", "D2N Slice2", "D2N Slice5"})
            BuildList::add(name, [this, name](Scene&) {
                ++builds[name];
                SceneObject::create(std::string(name) + " Road");
                SceneManager::addBuildStep([name] { SceneObject::create(std::string(name) + " Houses"); });
            });
        ASSERT_TRUE(SceneManager::loadScene("Run"));
    }
    void TearDown() override {
        CareerTest::TearDown();
        BuildList::clear();
    }
    static bool loaded(const std::string& name) { return SceneManager::sceneByName(name) && !SceneManager::isLoading(name); }

    // A slice's volume: 100 m on a side around the origin.
    ScenePartLoader* volume(const std::string& slice) {
        ScenePartLoader* l = nullptr;
        buildDeferred([&] {
            auto* o = SceneObject::create(slice);
            o->addComponent<BoxCollider>(Vec3{100, 40, 100}, Vec3{}, true);
            l = o->addComponent<ScenePartLoader>();
        });
        return l;
    }
    // A kinematic body moved by hand, on the local (13) or a remote (14) bus layer.
    SceneObject* bus(Vec3 at, int layer = kLocalBusLayer) {
        SceneObject* o = nullptr;
        buildDeferred([&] {
            o = SceneObject::create("Bus");
            o->setLayer(layer);
            o->transform().setPosition(at);
            o->addComponent<Rigidbody>()->setIsKinematic(true);
            o->addComponent<BoxCollider>(Vec3{2.5f, 3, 11});
        });
        return o;
    }
    // An online run's game manager with its bus positions (the route's end 1 km ahead).
    static BusPositionController* onlineRun() {
        Global::isMultiplayer = true;
        BusPositionController* positions = nullptr;
        buildDeferred([&] {
            auto* gm = SceneObject::create("GameManager")->addComponent<GameManager>();
            positions = SceneObject::create("Positions")->addComponent<BusPositionController>();
            positions->endPosition = SceneObject::create("End");
            positions->endPosition->transform().setPosition({0, 0, 1000});
            gm->busPositionController = positions;
        });
        return positions;
    }
    static void moveTo(SceneObject* o, Vec3 p) {
        o->transform().setPosition(p);
        Engine::runFrames(8);
    }
    std::map<std::string, int> builds;
};

TEST_F(Streaming, TheStartSliceIsTheChosenTerminalsAndLoadsOnce) {
    struct Case { int terminal; const char* slice; };
    for (Case c : {Case{0, "D2N Slice1"}, Case{1, "D2N Slice5"}, Case{7, "D2N Slice1"}}) {
        SCOPED_TRACE(c.terminal);
        ASSERT_TRUE(SceneManager::loadScene("Run"));
        builds.clear();
        Global::selectedTerminal = c.terminal;
        DefaultSliceLoader* d = nullptr;
        Slider* slider = nullptr;
        buildDeferred([&] {
            d = SceneObject::create("Streaming")->addComponent<DefaultSliceLoader>();
            slider = SceneObject::create("Bar")->addComponent<Slider>();
            d->loadingSlider = slider;
        });
        std::vector<float> shown;
        for (int i = 0; i < 12; ++i) {
            Engine::step();
            shown.push_back(slider->value());
        }
        d->LoadDefaultSlice();  // a second call: the start slice loads at most once per run
        Engine::runFrames(8);
        EXPECT_EQ(d->terminalSceneName, c.slice);
        EXPECT_TRUE(d->loading);
        EXPECT_TRUE(loaded(c.slice));
        EXPECT_NE(findObject(std::string(c.slice) + " Houses"), nullptr) << "every step of it";
        EXPECT_EQ(builds[c.slice], 1);
        EXPECT_EQ(SliceLog::loads(), std::vector<std::string>{c.slice});
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        EXPECT_EQ(shown.back(), 1.0f) << "the slider shows the load's progress to its end";
    }
}

// In, out and back: the slice loads, goes, and loads again; a slice already there when the
// volume starts is not loaded a second time.
TEST_F(Streaming, AVolumeLoadsItsSliceAsABusEntersAndUnloadsItAsItLeaves) {
    SliceLog::clear();
    ScenePartLoader* l = volume("D2N Slice2");
    SceneObject* b = bus({0, 0, -200});
    Engine::runFrames(2);
    EXPECT_FALSE(l->isLoaded);
    moveTo(b, {0, 0, 0});
    EXPECT_TRUE(l->isLoaded);
    EXPECT_TRUE(loaded("D2N Slice2"));
    moveTo(b, {0, 0, 200});
    EXPECT_FALSE(l->isLoaded);
    EXPECT_EQ(SceneManager::sceneByName("D2N Slice2"), nullptr);
    moveTo(b, {0, 0, 10});  // driving back
    EXPECT_TRUE(loaded("D2N Slice2"));
    EXPECT_EQ(builds["D2N Slice2"], 2);
    EXPECT_EQ(SliceLog::loads(), (std::vector<std::string>{"D2N Slice2", "D2N Slice2"}));
    EXPECT_EQ(SliceLog::unloads(), std::vector<std::string>{"D2N Slice2"});

    // another bus layer (traffic) neither loads nor unloads
    moveTo(b, {0, 0, 200});
    SceneObject* car = bus({0, 0, 0}, 16);
    Engine::runFrames(8);
    EXPECT_EQ(SceneManager::sceneByName("D2N Slice2"), nullptr);
    destroy(car);

    ASSERT_TRUE(SceneManager::loadScene("D2N Slice1", LoadSceneMode::Additive));
    ScenePartLoader* first = volume("D2N Slice1");
    Engine::runFrames(1);
    EXPECT_TRUE(first->isLoaded) << "it came before its volume";
    moveTo(b, {0, 0, 0});
    EXPECT_EQ(builds["D2N Slice1"], 1) << "not loaded a second time";
}

// A bus that darts in and out while its slice is still being built: nothing of it is left.
TEST_F(Streaming, LeavingBeforeTheSliceIsBuiltLeavesNothingOfIt) {
    volume("D2N Slice2");
    SceneObject* b = bus({0, 0, -200});
    Engine::runFrames(2);
    b->transform().setPosition({0, 0, 0});
    Engine::runFrames(2);
    moveTo(b, {0, 0, 200});
    Engine::runFrames(6);
    EXPECT_EQ(SceneManager::sceneByName("D2N Slice2"), nullptr);
    EXPECT_EQ(findObject("D2N Slice2 Houses"), nullptr);
    EXPECT_EQ(findObject("D2N Slice2 Road"), nullptr);
}

TEST_F(Streaming, TheLastBusIsWithinTwoUnitsOfTheFarthestFromTheEnd) {
    BusPositionController* p = nullptr;
    buildDeferred([&] {
        auto* o = SceneObject::create("Positions");
        p = o->addComponent<BusPositionController>();
        auto* end = SceneObject::create("End");
        p->endPosition = end;
    });
    EXPECT_TRUE(p->IsLastBus({50, 0, 0})) << "no bus listed: a lone bus is the last";
    for (float x : {120.0f, 60.0f}) {
        auto* b = SceneObject::create("B");
        b->transform().setPosition({x, 0, 0});
        p->busPositions.push_back(b);
    }
    struct Case { float at; bool last; };
    for (Case c : {Case{118.5f, true}, Case{117.0f, false}, Case{120.0f, true}, Case{60.0f, false}}) {
        EXPECT_EQ(p->IsLastBus({c.at, 0, 0}), c.last) << c.at;
        EXPECT_EQ(p->distanceFromEnd.size(), 2u);
    }
}

// Online, two buses on one slice: the first to leave does not take the road from the other.
TEST_F(Streaming, OnlineASliceStaysWhileAnyBusIsInsideIt) {
    BusPositionController* positions = onlineRun();
    ScenePartLoader* l = volume("D2N Slice2");
    SceneObject* mine = bus({0, 0, -10});
    SceneObject* theirs = bus({4, 0, 10}, kRemoteBusLayer);
    positions->busPositions = {mine, theirs};
    LogLines log;
    Engine::runFrames(8);
    ASSERT_TRUE(l->isMultiplayer);
    ASSERT_EQ(l->busposition.get(), positions);
    ASSERT_TRUE(loaded("D2N Slice2"));

    moveTo(mine, {0, 0, 200});  // ahead of the other bus, out of the volume
    EXPECT_TRUE(l->isLoaded) << "the other bus still drives on it";
    EXPECT_NE(SceneManager::sceneByName("D2N Slice2"), nullptr);
    EXPECT_EQ(log.count("Is Last Bus? False"), 1) << "the bus ahead is not the last";

    moveTo(theirs, {4, 0, 200});
    EXPECT_FALSE(l->isLoaded);
    EXPECT_EQ(SceneManager::sceneByName("D2N Slice2"), nullptr);
    EXPECT_EQ(log.count("Is Last Bus? True"), 1);
}

// The player's bus has just driven into the volume (its front inside, its centre not yet) when
// the bus ahead drives out of the far end: the slice the player drives into must stay.
TEST_F(Streaming, OnlineABusLeavingAsThePlayerDrivesInKeepsTheSlice) {
    BusPositionController* positions = onlineRun();
    ScenePartLoader* l = volume("D2N Slice2");
    SceneObject* mine = bus({0, 0, -200});
    SceneObject* theirs = bus({4, 0, 45}, kRemoteBusLayer);
    positions->busPositions = {mine, theirs};
    Engine::runFrames(8);
    ASSERT_FALSE(l->isLoaded);

    moveTo(mine, {0, 0, -54});  // the bus is 11 m long: its front 4.5 m inside the 100 m volume
    ASSERT_TRUE(l->isLoaded);
    moveTo(theirs, {4, 0, 200});
    EXPECT_TRUE(l->isLoaded) << "the player's bus touches the volume";
    Engine::runFrames(8);
    EXPECT_TRUE(loaded("D2N Slice2"));

    moveTo(mine, {0, 0, -10});
    moveTo(mine, {0, 0, 200});
    EXPECT_FALSE(l->isLoaded) << "the last bus is out";
}

}  // namespace
