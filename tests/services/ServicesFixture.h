// A headless engine with Global as a fresh process has it, a canvas for dialogs, and helpers
// for the road services' tests: a bus on a flat ground, log lines, and frames until a condition.
#pragma once

#include <string>
#include <vector>

#include "common/EngineFixture.h"
#include "common/GlobalState.h"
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

struct LogLines {
    int id = 0;
    std::vector<std::string> lines;
    LogLines() { id = eng::Log::subscribe([this](eng::LogLevel, const std::string& l) { lines.push_back(l); }); }
    ~LogLines() { eng::Log::unsubscribe(id); }
    int count(const std::string& text) const {
        int n = 0;
        for (auto& l : lines) n += l == text;
        return n;
    }
    bool contains(const std::string& part) const {
        for (auto& l : lines) if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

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
    }

    static eng::SceneObject* canvas() { return content::ui::canvas("Canvas", 10); }

    // A flat ground and a drivable bus on layer 13 registered as the player's vehicle.
    static eng::VehicleController* bus(eng::Vec3 at = {0, 0.2f, 0}) {
        auto* ground = eng::SceneObject::create("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<eng::BoxCollider>(eng::Vec3{400, 1, 400});
        auto* b = eng::SceneObject::create("Bus");
        b->setLayer(eng::kLocalBusLayer);
        b->transform().setPosition(at);
        b->addComponent<eng::BoxCollider>(eng::Vec3{2.5f, 2.5f, 10}, eng::Vec3{0, 1.6f, 0});
        auto* v = b->addComponent<eng::VehicleController>();
        v->wheels = eng::VehicleController::busWheels();
        eng::VehicleSystem::registerPlayerVehicle(v);
        return v;
    }

    static bool runUntil(const std::function<bool()>& pred, double seconds = 10.0) {
        return eng::Engine::runUntil(pred, seconds);
    }
};
