// A headless engine with Global as a fresh process has it, a canvas for dialogs, and helpers
// for the road services' tests: a bus on a flat ground, log lines, and frames until a condition.
#pragma once

#include <string>
#include <vector>

#include "common/EngineFixture.h"
#include "common/GlobalState.h"
#include "common/LogLines.h"
#include "ads/AdManager.h"
#include "ads/AdsSetup.h"
#include "platform/Ads.h"
#include "platform/App.h"
#include "state/Catalogue.h"
#include "content/UiKit.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/SceneObject.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"
#include "state/GameData.h"
#include "ui/Game_UIController.h"


class ServicesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        resetGlobal();
        eng::Time::setTimeScale(1.0f);
    }
    void TearDown() override {
        eng::Time::setTimeScale(1.0f);
        EngineTest::TearDown();
        resetGlobal();
        Game_UIController::instance.reset();
        GameData::instance.reset();
        AdManager::instance.reset();
        GameContent::install(savedContent_);
        eng::App::setClockForTests(nullptr);
    }

    // The ad broker on quick house-ad timings, with a rewarded ad loaded.
    void placeBroker() {
        GameContent c = GameContent::get();
        c.deployment.adAppKey = "test-app-key";
        GameContent::install(c);
        eng::Settings::setFloat("ads.loadDelay", 0.1f);
        eng::Settings::setFloat("ads.countdown", 1.0f);
        placeAdManager();
        ASSERT_TRUE(eng::Engine::runUntil([] { return eng::Ads::rewarded().isLoaded(); }, 3.0));
    }
    // Watches the rewarded ad on screen to its end and closes it.
    static void watchAd() {
        ASSERT_TRUE(eng::Engine::runUntil([] { return eng::HouseAds::isShowing(); }, 2.0));
        eng::HouseAds::finishCountdown();
        eng::Engine::runFrames(2);
        ASSERT_TRUE(eng::HouseAds::pressClose());
        eng::Engine::runFrames(3);
    }
    static GameData* placeGameData() {
        GameData* gd = nullptr;
        eng::buildDeferred([&] { gd = eng::SceneObject::create("GameData")->addComponent<GameData>(); });
        return gd;
    }

    GameContent savedContent_ = GameContent::get();

    static eng::SceneObject* canvas() { return content::ui::canvas("Canvas", 10); }

    // A flat ground and a drivable bus on layer 13 registered as the player's vehicle.
    static eng::VehicleController* bus(eng::Vec3 at = {0, 0.2f, 0}) {
        auto* ground = eng::SceneObject::create("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<eng::BoxCollider>(eng::Vec3{400, 1, 400});
        eng::VehicleController* v = nullptr;
        eng::buildDeferred([&] {
            auto* b = eng::SceneObject::create("Bus");
            b->setLayer(eng::kLocalBusLayer);
            b->transform().setPosition(at);
            b->addComponent<eng::BoxCollider>(eng::Vec3{2.5f, 2.5f, 10}, eng::Vec3{0, 1.6f, 0});
            v = b->addComponent<eng::VehicleController>();
            v->wheels = eng::VehicleController::busWheels();
        });
        eng::VehicleSystem::registerPlayerVehicle(v);
        return v;
    }

    static bool runUntil(const std::function<bool()>& pred, double seconds = 10.0) {
        return eng::Engine::runUntil(pred, seconds);
    }
};
