// Weak handles, deferred destruction, transforms, templates, finding and scene loads.
#include <gtest/gtest.h>

#include <functional>

#include "common/EngineFixture.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

using namespace eng;

namespace {
// Drives the object model and the scene loader frame by frame and checks when things vanish, move
// or appear. The handle tests destroy or move objects and then step the engine, because
// destruction takes effect at the end of a frame. The scene tests register small builders in the
// build list, load them at once or over several frames, and judge the result by the names of the
// scenes and objects that are there. The build list is not tied to a single engine run, so the
// scene fixture clears it before and after.
struct Marker : Behaviour {
    int value = 0;
};
// Deriving from Copyable with itself as the argument is what the prototype test builds on when it
// expects value to arrive in the copy.
struct Copyed : Copyable<Copyed> {
    int value = 0;
};
}  // namespace

class Handles : public EngineTest {};

TEST_F(Handles, ReadNullOnceTheTargetIsDestroyedAtTheEndOfTheFrame) {
    auto* o = SceneObject::create("o");
    Ref<SceneObject> obj(o);
    Ref<Marker> comp(o->addComponent<Marker>());
    destroy(o);
    EXPECT_TRUE(obj) << "destruction waits for the end of the frame";
    Engine::step();
    EXPECT_FALSE(obj);
    // Only the object was destroyed by name; its component goes with it, and so does what the
    // handle reads.
    EXPECT_FALSE(comp);
    EXPECT_EQ(obj.get(), nullptr);
    // a new object may reuse the slot; the old handle must still read null
    auto* again = SceneObject::create("again");
    EXPECT_FALSE(obj);
    EXPECT_NE(Ref<SceneObject>(again).get(), nullptr);
}

TEST_F(Handles, DestroyingAComponentLeavesTheObject) {
    auto* o = SceneObject::create("o");
    Ref<Marker> m(o->addComponent<Marker>());
    destroy(m.get());
    Engine::step();
    EXPECT_FALSE(m);
    EXPECT_EQ(o->getComponent<Marker>(), nullptr);
    EXPECT_EQ(findObject("o"), o);
}

TEST_F(Handles, DelayedDestructionCountsGameTime) {
    Ref<SceneObject> o(SceneObject::create("o"));
    // Game time reaches 0.9 s, stands still for two seconds and then goes on to 0.9 + 0.2 = 1.1 s.
    // If real time counted, the object would be gone during the pause.
    destroy(o.get(), 1.0f);
    Engine::runSeconds(0.9);
    EXPECT_TRUE(o);
    Time::setTimeScale(0);
    Engine::runSeconds(2.0);
    EXPECT_TRUE(o) << "game time stands still at time scale 0";
    Time::setTimeScale(1);
    Engine::runSeconds(0.2);
    EXPECT_FALSE(o);
}

TEST_F(Handles, ChildrenGoWithTheirParent) {
    auto* p = SceneObject::create("p");
    Ref<SceneObject> c(SceneObject::create("c", p));
    destroy(p);
    Engine::step();
    EXPECT_FALSE(c);
}

TEST_F(Handles, TransformHierarchyKeepsOrNotTheWorldPose) {
    auto* parent = SceneObject::create("parent");
    parent->transform().setPosition({10, 0, 0});
    parent->transform().setEulerAngles({0, 90, 0});
    auto* child = SceneObject::create("child");
    child->transform().setPosition({10, 0, 5});
    // Keeping the world pose means working out new local numbers. The child is (0, 0, 5) from the
    // parent in the world, and for a parent turned 90 degrees about Y world +Z is local -X, so the
    // local position becomes (-5, 0, 0).
    child->transform().setParent(parent, true);
    Vec3 wp = child->transform().position();
    EXPECT_NEAR(wp.x, 10, 1e-4);
    EXPECT_NEAR(wp.z, 5, 1e-4);
    // turning +90 about Y maps local +Z to world +X: the child sits 5 m ahead of the parent
    EXPECT_NEAR(child->transform().localPosition().z, 0, 1e-4);
    EXPECT_NEAR(child->transform().localPosition().x, -5, 1e-4);
    auto* other = SceneObject::create("other");
    other->transform().setLocalPosition({1, 2, 3});
    // Without keeping the world pose the local numbers stay, and the object moves in the world to
    // wherever they lie under the new parent.
    other->transform().setParent(parent, false);
    EXPECT_EQ(other->transform().localPosition(), (Vec3{1, 2, 3}));
    EXPECT_EQ(parent->transform().childCount(), 2);
    EXPECT_EQ(parent->transform().child(1)->gameObject(), other);
    // Children are listed in the order they were attached, so other was at index 1; moving it to 0
    // pushes child back.
    other->transform().setSiblingIndex(0);
    EXPECT_EQ(parent->transform().child(0)->gameObject(), other);
    // These angles are far from the 90 degree case where Euler angles stop being unique, so the
    // round trip has to return the same three.
    Vec3 e = Quat::euler({10, 20, 30}).eulerAngles();
    EXPECT_NEAR(e.x, 10, 1e-3);
    EXPECT_NEAR(e.y, 20, 1e-3);
    EXPECT_NEAR(e.z, 30, 1e-3);
}

// Placing an object in one call leaves it exactly where a position and then a rotation put it,
// under any parent, and its children follow.
TEST_F(Handles, APoseInOneCallIsThePositionThenTheRotation) {
    struct Case { const char* name; Vec3 at; Vec3 euler; Vec3 scale; };
    const Case parents[] = {{"none", {}, {}, {1, 1, 1}},
                            {"moved and turned", {10, -2, 3}, {0, 90, 0}, {1, 1, 1}},
                            {"tilted and stretched", {-4, 1, 7}, {20, -35, 10}, {2, 0.5f, 3}}};
    const Vec3 at{3, 4, -5};
    const Quat turn = Quat::euler({15, 60, -20});
    for (const Case& c : parents) {
        SCOPED_TRACE(c.name);
        SceneObject* parent = nullptr;
        // The first case leaves parent null, so objects without a parent are tested too.
        if (c.scale != Vec3{1, 1, 1} || c.at != Vec3{} || c.euler != Vec3{}) {
            parent = SceneObject::create("parent");
            parent->transform().setPosition(c.at);
            parent->transform().setEulerAngles(c.euler);
            parent->transform().setLocalScale(c.scale);
        }
        auto* twoCalls = SceneObject::create("twoCalls", parent);
        auto* oneCall = SceneObject::create("oneCall", parent);
        // The rider gets its place before its parent moves, so it shows whether the single call
        // also brings the children's world positions up to date.
        auto* rider = SceneObject::create("rider", oneCall);
        rider->transform().setLocalPosition({0, 1, 2});
        twoCalls->transform().setPosition(at);
        twoCalls->transform().setRotation(turn);
        const uint64_t before = oneCall->transform().version();
        oneCall->transform().setPositionAndRotation(at, turn);
        // Compared exactly, because both ways must end in the same stored numbers. The rider's
        // world position is reached by another calculation and gets a tolerance.
        EXPECT_EQ(oneCall->transform().localPosition(), twoCalls->transform().localPosition());
        EXPECT_EQ(oneCall->transform().localRotation(), twoCalls->transform().localRotation());
        EXPECT_GT(oneCall->transform().version(), before);
        // The rider's local position, taken through the object posed in two calls, is where the
        // rider should be.
        Vec3 expected = twoCalls->transform().transformPoint({0, 1, 2});
        Vec3 got = rider->transform().position();
        EXPECT_NEAR(got.x, expected.x, 1e-4f);
        EXPECT_NEAR(got.y, expected.y, 1e-4f);
        EXPECT_NEAR(got.z, expected.z, 1e-4f);
        // Destroying the parent takes both objects along. Without a parent each is a root and has
        // to be destroyed by itself. The step then clears them away before the next case.
        destroy(parent ? parent : oneCall);
        if (!parent) destroy(twoCalls);
        Engine::step();
    }
}

TEST_F(Handles, FindByNameAndTagSeesActiveObjectsOnly) {
    auto* a = SceneObject::create("Bus");
    a->setTag("Player");
    auto* b = SceneObject::create("Stop");
    b->setTag("Stop");
    auto* c = SceneObject::create("Stop2");
    c->setTag("Stop");
    EXPECT_EQ(findObject("Bus"), a);
    EXPECT_EQ(findWithTag("Player"), a);
    EXPECT_EQ(findAllWithTag("Stop").size(), 2u);
    // An inactive object still exists but is left out of the lookups, so the count falls from 2 to
    // 1 with nothing destroyed.
    c->setActive(false);
    EXPECT_EQ(findAllWithTag("Stop").size(), 1u);
    EXPECT_EQ(findObject("Stop2"), nullptr);
}

TEST_F(Handles, InstantiateFromABuilderOrAPrototype) {
    // The builder fills a root that is handed to it, so it adds components and children and does
    // not create the root.
    Template t{"Figure", [](SceneObject& root) {
                   root.addComponent<Marker>()->value = 5;
                   SceneObject::create("Head", &root);
               }};
    auto* parent = SceneObject::create("parent");
    auto* f = instantiate(t, {1, 2, 3}, Quat::euler(0, 90, 0), parent);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name(), "Figure");
    EXPECT_EQ(f->parentObject(), parent);
    EXPECT_NEAR(f->transform().position().y, 2, 1e-5);
    EXPECT_EQ(f->getComponent<Marker>()->value, 5);
    EXPECT_NE(f->transform().find("Head"), nullptr);

    auto* proto = SceneObject::create("Proto");
    proto->addComponent<Copyed>()->value = 9;
    SceneObject::create("Wheel", proto);
    auto* copy = instantiate(*proto, {5, 0, 0}, {});
    EXPECT_EQ(copy->getComponent<Copyed>()->value, 9);
    // Equal values in two different components show that the copy does not share the prototype's.
    EXPECT_NE(copy->getComponent<Copyed>(), proto->getComponent<Copyed>());
    EXPECT_EQ(copy->transform().childCount(), 1);
}

// Registers three scenes that make one object each. Their order gives them their indices, MainMenu
// 0, Run 1 and Slice 2, and a load by number depends on it.
class Scenes : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        BuildList::clear();
        BuildList::add("MainMenu", [](Scene&) { SceneObject::create("Menu"); });
        BuildList::add("Run", [](Scene&) { SceneObject::create("Road"); });
        BuildList::add("Slice", [](Scene&) { SceneObject::create("Houses"); });
    }
    void TearDown() override {
        EngineTest::TearDown();
        BuildList::clear();
    }
    static std::vector<std::string> loaded() {
        std::vector<std::string> v;
        for (int i = 0; i < SceneManager::sceneCount(); ++i) v.push_back(SceneManager::sceneAt(i)->name());
        return v;
    }
};

TEST_F(Scenes, SingleLoadReplacesAndKeptObjectsSurvive) {
    std::vector<std::string> notices;
    SceneManager::addSceneLoaded([&](Scene& s, LoadSceneMode) { notices.push_back(s.name()); });
    ASSERT_TRUE(SceneManager::loadScene("MainMenu"));
    auto* kept = SceneObject::create("GameData");
    keepAcrossLoads(kept);
    Ref<SceneObject> menu(findObject("Menu"));
    ASSERT_TRUE(menu);
    // Index 1 is Run. The load is called outside a frame and finishes before it returns, so the
    // checks below need no step.
    SceneManager::loadScene(1);
    EXPECT_EQ(loaded(), std::vector<std::string>{"Run"});
    EXPECT_FALSE(menu);
    EXPECT_EQ(findObject("GameData"), kept);
    EXPECT_NE(findObject("Road"), nullptr);
    EXPECT_EQ(notices, (std::vector<std::string>{"MainMenu", "Run"}));
    EXPECT_FALSE(SceneManager::loadScene(7)) << "an index outside the build list is refused";
}

TEST_F(Scenes, LoadsDuringAFrameWaitForItsEnd) {
    SceneManager::loadScene("MainMenu");
    struct Loader : Behaviour {
        // The loader outlives the load, so without done it would ask for Run again in every later
        // frame. The menu is looked up right after the request, while the frame is still going on.
        void update() override { if (!done) { done = true; SceneManager::loadScene("Run"); stillThere = findObject("Menu") != nullptr; } }
        bool done = false, stillThere = false;
    };
    auto* l = SceneObject::create("L");
    keepAcrossLoads(l);
    auto* b = l->addComponent<Loader>();
    Engine::step();
    EXPECT_TRUE(b->stillThere);
    EXPECT_EQ(loaded(), std::vector<std::string>{"Run"});
}

TEST_F(Scenes, AsyncAdditiveLoadReportsProgressAndCanBeAwaited) {
    SceneManager::loadScene("Run");
    auto op = SceneManager::loadSceneAsync("Slice", LoadSceneMode::Additive);
    ASSERT_NE(op, nullptr);
    std::vector<float> progress;
    bool resumed = false;
    // The operation and the pointer are passed as parameters because a coroutine keeps its
    // parameters in its own frame. Captures would live in the lambda object, which is gone after
    // this statement while the routine still waits.
    Routines::start([](AsyncOp op, bool* resumed) -> Routine {
        co_await Await{op};
        *resumed = true;
    }(op, &resumed));
    while (!op->isDone) {
        progress.push_back(op->progress);
        Engine::step();
    }
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.size(), 1u);
    EXPECT_EQ(op->progress, 1.0f);
    EXPECT_EQ(loaded(), (std::vector<std::string>{"Run", "Slice"}));
    // An additive load leaves the active scene as it was.
    EXPECT_EQ(SceneManager::activeScene()->name(), "Run");
    // The waiting routine gets one more frame to resume in after the operation is done.
    Engine::step();
    EXPECT_TRUE(resumed);

    auto un = SceneManager::unloadSceneAsync("Slice");
    ASSERT_NE(un, nullptr);
    Engine::step();
    EXPECT_TRUE(un->isDone);
    EXPECT_EQ(loaded(), std::vector<std::string>{"Run"});
    EXPECT_EQ(findObject("Houses"), nullptr);
    EXPECT_NE(findObject("Road"), nullptr);
}

// A scene that builds in steps: its builder makes the ground and queues three more steps, the
// last of which queues one more; each step records the frame it ran in.
class StepScenes : public Scenes {
protected:
    void SetUp() override {
        Scenes::SetUp();
        ran.clear();
        // The builder captures the fixture, so it must not stay registered after the test; the
        // inherited teardown clears the list.
        BuildList::add("Stepped", [this](Scene&) {
            SceneObject::create("Ground");
            for (int i = 0; i < 3; ++i)
                SceneManager::addBuildStep([this, i] {
                    SceneObject::create("Part" + std::to_string(i));
                    ran.push_back(Time::frameCount());
                    // A step may queue another while the steps are being run. A full build
                    // therefore leaves 3 + 1 = 4 entries in ran.
                    if (i == 2) SceneManager::addBuildStep([this] { SceneObject::create("Last"); ran.push_back(Time::frameCount()); });
                });
        });
    }
    // The frame number of each step, in the order the steps ran.
    std::vector<uint64_t> ran;
};

TEST_F(StepScenes, AnAsyncLoadRunsOneStepPerFrameAndEndsAfterTheLast) {
    SceneManager::loadScene("Run");
    std::vector<std::string> notices;
    // Added after Run has loaded, so the list can hold notices for the stepped scene only.
    SceneManager::addSceneLoaded([&](Scene& s, LoadSceneMode) { notices.push_back(s.name()); });
    auto op = SceneManager::loadSceneAsync("Stepped", LoadSceneMode::Additive);
    EXPECT_TRUE(SceneManager::isLoading("Stepped"));
    std::vector<float> progress;
    bool groundBeforeTheEnd = false;
    while (!op->isDone) {
        progress.push_back(op->progress);
        groundBeforeTheEnd |= findObject("Ground") != nullptr;
        Engine::step();
        // Fails the test at the 20th round, so a load that does not finish cannot loop for ever.
        ASSERT_LT(progress.size(), 20u);
    }
    EXPECT_TRUE(groundBeforeTheEnd) << "the builder's own objects are there from its frame on";
    EXPECT_FALSE(op->failed);
    ASSERT_EQ(ran.size(), 4u);
    // Frame numbers such as 12, 13, 14, 15 rule out both two steps in one frame and a frame
    // skipped between them.
    for (size_t i = 1; i < ran.size(); ++i) EXPECT_EQ(ran[i], ran[i - 1] + 1) << "one step per frame";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(notices, std::vector<std::string>{"Stepped"}) << "one notice, after the last step";
    EXPECT_FALSE(SceneManager::isLoading("Stepped"));
    for (const char* o : {"Ground", "Part0", "Part1", "Part2", "Last"}) {
        ASSERT_NE(findObject(o), nullptr) << o;
        // Run is loaded as well, so objects made in a later frame could end up there; each has to
        // belong to the scene whose step made it.
        EXPECT_EQ(findObject(o)->scene()->name(), "Stepped") << o;
    }
}

TEST_F(StepScenes, ASynchronousLoadRunsEveryStepBeforeItReturns) {
    ASSERT_TRUE(SceneManager::loadScene("Stepped"));
    // No frame has been stepped here, so all four steps, the one queued by another step included,
    // ran inside the call.
    EXPECT_EQ(ran.size(), 4u);
    EXPECT_NE(findObject("Last"), nullptr);
    EXPECT_FALSE(SceneManager::isLoading("Stepped"));
}

// A bus that drives in and straight out again: the unload stops the load half way, nothing of
// it is left, and a new load builds the whole scene again.
TEST_F(StepScenes, AnUnloadStopsALoadUnderWay) {
    SceneManager::loadScene("Run");
    for (int stopAt : {0, 4}) {  // before its builder ran, and after two of its steps
        SCOPED_TRACE(stopAt);
        ran.clear();
        auto op = SceneManager::loadSceneAsync("Stepped", LoadSceneMode::Additive);
        Engine::runFrames(stopAt);
        auto un = SceneManager::unloadSceneAsync("Stepped");
        ASSERT_NE(un, nullptr);
        // The load ends as soon as the unload is asked for, before a frame runs. It reads done and
        // failed together, so code that waits for isDone has to look at failed as well.
        EXPECT_TRUE(op->isDone);
        EXPECT_TRUE(op->failed);
        EXPECT_FALSE(SceneManager::isLoading("Stepped"));
        // Six frames are enough for a whole build: four cover two of the steps, and two more cover
        // the other two. A step still queued would therefore run here and show in ran.
        Engine::runFrames(6);
        EXPECT_TRUE(un->isDone);
        EXPECT_EQ(loaded(), std::vector<std::string>{"Run"});
        EXPECT_EQ(findObject("Ground"), nullptr);
        EXPECT_LT(ran.size(), 4u) << "the rest of its steps never ran";
    }
    auto again = SceneManager::loadSceneAsync("Stepped", LoadSceneMode::Additive);
    // Eight frames are two more than a full build takes.
    Engine::runFrames(8);
    EXPECT_TRUE(again->isDone && !again->failed);
    EXPECT_NE(findObject("Last"), nullptr);
}

TEST_F(StepScenes, ASingleLoadDropsTheStepsOfTheScenesItReplaces) {
    SceneManager::loadScene("Run");
    auto op = SceneManager::loadSceneAsync("Stepped", LoadSceneMode::Additive);
    Engine::runFrames(3);
    ASSERT_NE(findObject("Ground"), nullptr);
    SceneManager::loadScene("MainMenu");  // outside a frame: at once
    // Counted after the load has returned, so growth over the next five frames can only come from
    // a step that was left behind.
    size_t before = ran.size();
    Engine::runFrames(5);
    EXPECT_EQ(ran.size(), before) << "no step runs into a scene that is gone";
    EXPECT_TRUE(op->isDone && op->failed);
    EXPECT_EQ(loaded(), std::vector<std::string>{"MainMenu"});
    EXPECT_EQ(findObject("Part2"), nullptr);
}

// Objects that a call moves while their tree is torn down (a call made as a later tree of the
// same batch goes: a child of the first tree detached or kept across loads, the first tree's
// root kept across loads or moved under an object that stays) leave no root or child list
// pointing at them once the teardown is done.
TEST_F(Handles, ObjectsMovedDuringTheirTeardownLeaveNoListPointingAtThem) {
    struct MoveOnDestroy : Behaviour {
        SceneObject* target = nullptr;
        std::function<void(SceneObject*)> move;
        // The move must be set before the object is destroyed, as calling an empty std::function
        // throws.
        void onDestroy() override { move(target); }
    };
    auto* stay = SceneObject::create("Stay");
    auto* keeper = SceneObject::create("Keeper");
    keepAcrossLoads(keeper);
    Scene* active = SceneManager::activeScene();
    // Kept objects belong to another scene than the active one, and an object that is already kept
    // gives access to it.
    Scene* kept = keeper->scene();
    // The cast gives the null a SceneObject pointer type, which settles the overload. A null
    // parent turns the object into a root.
    auto detach = [](SceneObject* o) { o->transform().setParent(static_cast<SceneObject*>(nullptr)); };
    auto keep = [](SceneObject* o) { keepAcrossLoads(o); };
    auto under = [stay](SceneObject* o) { o->transform().setParent(stay); };
    struct Case { const char* what; std::function<void(SceneObject*)> move; bool child; };
    for (const Case& c : {Case{"a child detached", detach, true}, Case{"a child kept across loads", keep, true},
                          Case{"a root kept across loads", keep, false}, Case{"a root moved under an object that stays", under, false}}) {
        SCOPED_TRACE(c.what);
        // Both root lists are copied before the case makes its objects, and have to be equal again
        // after the teardown, order included.
        const auto activeRoots = active->rootObjects();
        const auto keptRoots = kept->rootObjects();
        auto* first = SceneObject::create("First");
        auto* child = SceneObject::create("Child", first);
        auto* later = SceneObject::create("Later");
        auto* mover = later->addComponent<MoveOnDestroy>();
        mover->target = c.child ? child : first;
        mover->move = c.move;
        Ref<SceneObject> a(first), b(child);
        // The order of these two calls makes the case: First has to be torn down before Later's
        // component moves it or its child.
        destroy(first);
        destroy(later);
        Engine::step();
        EXPECT_FALSE(a);
        EXPECT_FALSE(b);
        EXPECT_EQ(active->rootObjects(), activeRoots);
        EXPECT_EQ(kept->rootObjects(), keptRoots);
        // Stay must end without children even in the case that moves First under it.
        EXPECT_EQ(stay->transform().childCount(), 0);
    }
}
