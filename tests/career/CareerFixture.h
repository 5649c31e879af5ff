// A headless engine with Global as a fresh process has it, a repeatable random source, and
// helpers that build the small pieces of a run scene the career tests need: the run manager
// with its HUD, the player's bus with doors, and a stop with figures.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "career/BusSystem.h"
#include "career/BusTemplates.h"
#include "career/CareerRandom.h"
#include "career/GameManager.h"
#include "career/LoadingScreen.h"
#include "career/MenuController.h"
#include "career/Passenger.h"
#include "career/TargetTrigger.h"
#include "career/UiController.h"
#include "common/EngineFixture.h"
#include "common/GlobalState.h"
#include "common/LogLines.h"
#include "platform/Animation.h"
#include "platform/Log.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "platform/Vehicle.h"
#include "state/CurrencyController.h"
#include "state/GameData.h"
#include "state/Global.h"
#include "ui/Controller.h"
#include "ui/Game_UIController.h"



// Gives career tests a headless engine with known global state and builds small, fully wired
// scenes for them. The make functions create their objects inside a deferred build, so references
// are assigned before components awake, and return structs of pointers for the test to act on. A
// test usually builds a bus, a stop or a run manager, steps some frames, then calls the bus or
// moves it with driveTo. Global, the templates and the static instances outlive a scene, so they
// are reset around it.
class CareerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        resetGlobal();
        // A fixed seed makes the passenger rolls the same on each run of a test. Code that draws
        // more or fewer numbers shifts the rolls after it.
        CareerRandom::seed(7);
        eng::Time::setTimeScale(1.0f);
    }
    void TearDown() override {
        eng::Time::setTimeScale(1.0f);
        // The engine goes down before the statics are cleared, so whatever components write to
        // Global while they are destroyed is wiped as well.
        EngineTest::TearDown();
        resetGlobal();
        BusTemplates::clear();
        // These instances are static and keep the first object registered, so the next test has to
        // start with them empty.
        GameManager::instance.reset();
        MenuController::Instance.reset();
        LoadingScreen::instance.reset();
        Game_UIController::instance.reset();
        Controller::self.reset();
        GameData::instance.reset();
    }

    // The panel starts hidden, so a test that finds it active knows that the code under test
    // showed it.
    static eng::SceneObject* panel(const std::string& name) {
        auto* o = eng::SceneObject::create(name);
        o->setActive(false);
        return o;
    }

    // The run manager with its HUD. Call inside buildDeferred, or on its own (it builds).
    struct Run {
        GameManager* gm = nullptr;
        UiController* ui = nullptr;
        eng::Text* passengerCount = nullptr;
        eng::Text* playerCoin = nullptr;
        eng::Text* rewardCoin = nullptr;
        eng::Toggle* doorButton = nullptr;
        // Held as Ref, which tests false once its object has been destroyed, so a test can still
        // ask about a panel after its scene has gone.
        eng::Ref<eng::SceneObject> rewardUI, busStopSign, loadingCanvas, universalPanel, pausePanel;
    };
    // `extra` runs inside the same build, so what it adds is wired before anything awakes.
    Run makeRun(const std::function<void(Run&)>& extra = {}) {
        Run r;
        // The lambda fills r by reference and the components awake after it, so the controller and
        // manager find their fields set.
        eng::buildDeferred([&] {
            auto* hud = eng::SceneObject::create("HUD");
            r.ui = hud->addComponent<UiController>();
            r.passengerCount = eng::SceneObject::create("Count", hud)->addComponent<eng::Text>();
            r.playerCoin = eng::SceneObject::create("PlayerCoin", hud)->addComponent<eng::Text>();
            r.rewardCoin = eng::SceneObject::create("RewardCoin", hud)->addComponent<eng::Text>();
            r.doorButton = eng::SceneObject::create("DoorButton", hud)->addComponent<eng::Toggle>();
            r.rewardUI = panel("RewardUI");
            r.busStopSign = panel("BusStopSign");
            r.loadingCanvas = panel("LoadingCanvas");
            r.universalPanel = panel("UniversalPanel");
            r.pausePanel = panel("PausePanel");
            r.ui->passengerCount = r.passengerCount;
            r.ui->playerCoin = r.playerCoin;
            r.ui->rewardCoin = r.rewardCoin;
            r.ui->DoorButton = r.doorButton;
            r.ui->rewardUI = r.rewardUI;
            r.ui->busStopSign = r.busStopSign;
            r.ui->universalPanel = r.universalPanel;
            r.ui->pausePanel = r.pausePanel;
            r.ui->adTriggerLimit = {2, 4};
            r.gm = eng::SceneObject::create("GameManager")->addComponent<GameManager>();
            r.gm->uiController = r.ui;
            r.gm->loadingCanvas = r.loadingCanvas;
            // Runs last, when r is complete, so the callback can use the manager, the HUD and the
            // panels.
            if (extra) extra(r);
        });
        return r;
    }

    // The player's bus: a driving body on layer 13 with door animations and a disabled boarding
    // volume (layer 7) at its door, registered as the player's vehicle.
    struct PlayerBus {
        eng::VehicleController* vehicle = nullptr;
        BusSystem* bus = nullptr;
        eng::Animator* animator = nullptr;
        eng::BoxCollider* boarding = nullptr;
    };
    static std::shared_ptr<eng::AnimatorController> doorController() {
        auto c = std::make_shared<eng::AnimatorController>();
        c->addState("Closed");
        // The state names are the ones the door tests look for. These four have half-second clips,
        // while Closed has none.
        for (const char* s : {"DoorOpen", "DoorClose", "Side", "Side Close"}) c->addState(s, eng::AnimationClip(s, 0.5f));
        return c;
    }
    // The default position keeps the bus clear of a stop at the origin: its 10 m body covers z
    // from -35 to -25, and the stop's volume begins at -6.
    PlayerBus makeBus(eng::Vec3 at = {0, 0, -30}, int passengers = 0, int capacity = 40) {
        PlayerBus b;
        eng::buildDeferred([&] {
            auto* root = eng::SceneObject::create("PlayerBus");
            root->setLayer(eng::kLocalBusLayer);
            root->transform().setPosition(at);
            root->addComponent<eng::BoxCollider>(eng::Vec3{2.5f, 3.0f, 10.0f}, eng::Vec3{0, 1.5f, 0});
            auto* rb = root->addComponent<eng::Rigidbody>();
            // No ground is built here, so with gravity the bus would fall away from the stop.
            rb->setUseGravity(false);
            b.vehicle = root->addComponent<eng::VehicleController>();
            b.vehicle->wheels = eng::VehicleController::busWheels();
            b.vehicle->useFuel = false;
            b.animator = root->addComponent<eng::Animator>(doorController());
            b.bus = root->addComponent<BusSystem>();
            auto* door = eng::SceneObject::create("Door", root);
            // The 2 m wide boarding box is centred 1.8 m to the side and covers x from 0.8 to 2.8.
            // The body ends at 1.25, so the box reaches about 1.5 m beyond it.
            door->transform().setLocalPosition({1.8f, 0, 3.0f});
            door->setLayer(eng::kBoardingLayer);
            b.boarding = door->addComponent<eng::BoxCollider>(eng::Vec3{2, 3, 2}, eng::Vec3{0, 1, 0}, true);
            // Starts disabled, so a test that finds it enabled knows that the bus did it.
            b.boarding->setEnabled(false);
            auto* outside = eng::SceneObject::create("DoorOutside", root);
            // Alighting figures are placed at this outer point, 1.25 m beyond the side of the
            // body.
            outside->transform().setLocalPosition({2.5f, 0, 3.0f});
            auto* inside = eng::SceneObject::create("DoorInside", root);
            inside->transform().setLocalPosition({0.5f, 0, 3.0f});
            b.bus->animator = b.animator;
            b.bus->coll = b.boarding;
            b.bus->targetDoor = outside;
            b.bus->targetDoor2 = inside;
            b.bus->currentPassenger = passengers;
            b.bus->maxPassenger = capacity;
        });
        // Registered after the build has finished, when the vehicle and its wiring are complete.
        eng::VehicleSystem::registerPlayerVehicle(b.vehicle, true, true);
        return b;
    }

    // A stop (or terminal) volume 12 m long at the origin, under a parent that holds its
    // figures: `waiting` active figures and `alighting` inactive ones, two outposts.
    struct Stop {
        eng::Ref<eng::SceneObject> root;
        TargetTrigger* trigger = nullptr;
        eng::BoxCollider* volume = nullptr;
        std::vector<Passenger*> waiting, alighting;
    };
    // Meant to be called inside a deferred build, as makeStop does, so that the agent and animator
    // are assigned before the figure awakes.
    static Passenger* makeFigure(eng::SceneObject* parent, const std::string& name, eng::Vec3 at, bool active) {
        auto* o = eng::SceneObject::create(name, parent);
        o->transform().setPosition(at);
        o->addComponent<eng::SphereCollider>(0.4f, eng::Vec3{0, 1, 0}, true);
        auto* p = o->addComponent<Passenger>();
        p->agent = o->addComponent<eng::NavAgent>();
        auto c = std::make_shared<eng::AnimatorController>();
        c->addState("Idle").addState("Walk").addState("GetIn");
        p->animator = o->addComponent<eng::Animator>(c);
        // Set last, once the components are in place. Alighting figures stay inactive until the
        // bus lets them out.
        o->setActive(active);
        return p;
    }
    Stop makeStop(TargetTrigger::TriggerType type = TargetTrigger::TriggerType::BusCounter, bool terminalFlag = false,
                  int waiting = 3, int alighting = 0, const std::string& name = "Stop") {
        Stop s;
        eng::buildDeferred([&] {
            auto* root = eng::SceneObject::create(name);
            s.root = root;
            auto* vol = eng::SceneObject::create(name + "Volume", root);
            // The volume covers x from -4 to 4 and z from -6 to 6. The figures at x 6 and the
            // outposts at x 8 stand outside it.
            s.volume = vol->addComponent<eng::BoxCollider>(eng::Vec3{8, 4, 12}, eng::Vec3{0, 2, 0}, true);
            s.trigger = vol->addComponent<TargetTrigger>();
            s.trigger->triggerType = type;
            s.trigger->terminal = terminalFlag;
            for (int i = 0; i < 2; ++i) {
                auto* post = eng::SceneObject::create("OutPost" + std::to_string(i), root);
                post->transform().setPosition({8.0f, 0, float(i * 4)});
                s.trigger->outPost.push_back(post);
            }
            for (int i = 0; i < waiting; ++i) {
                // Waiting figures stand 1 m apart along z. They go into both the returned struct
                // and the trigger, in the same order, so a test can address them by index.
                s.waiting.push_back(makeFigure(root, "Waiting" + std::to_string(i), {6.0f, 0, float(i)}, true));
                s.trigger->passengers.push_back(s.waiting.back());
            }
            for (int i = 0; i < alighting; ++i) {
                // All alighting figures share one spot, which does not matter while they are
                // inactive, since opening the door moves them.
                s.alighting.push_back(makeFigure(root, "Alighting" + std::to_string(i), {6.0f, 0, -5.0f}, false));
                s.trigger->Outpassengers.push_back(s.alighting.back());
            }
        });
        return s;
    }

    static void runSeconds(double s) { eng::Engine::runSeconds(s); }
    static void frames(int n) { eng::Engine::runFrames(n); }
    // Moves the bus and lets a few physics steps report the triggers.
    static void driveTo(const PlayerBus& b, eng::Vec3 p) {
        // The bus is placed there directly, not driven, so it does not touch volumes along the
        // way. The frames after it let physics notice the new overlaps.
        b.vehicle->transform().setPosition(p);
        frames(4);
    }
};
