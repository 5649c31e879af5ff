// A headless engine for the interface shell: a two-scene build list ("MainMenu" at index 0,
// an empty run scene at 1, which each test starts in), a recorder of log lines, a way to run
// seconds of frames, and a canvas to put panels on.
#pragma once

#include <string>
#include <vector>

#include "common/EngineFixture.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"

class ShellTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();  // 60 virtual frames per second
        eng::BuildList::clear();
        eng::BuildList::add("MainMenu", [](eng::Scene&) {});
        eng::BuildList::add("Run", [](eng::Scene&) {});
        eng::SceneManager::loadScene("Run");
        logId_ = eng::Log::subscribe([this](eng::LogLevel level, const std::string& line) {
            (level == eng::LogLevel::Info ? infos : warnings).push_back(line);
        });
    }
    void TearDown() override {
        eng::Log::unsubscribe(logId_);
        eng::Time::setTimeScale(1);
        EngineTest::TearDown();
        eng::BuildList::clear();
    }
    // Runs whole frames covering `seconds` of real (virtual) time.
    static void run(double seconds) { eng::Engine::runFrames(int(seconds * 60.0 + 0.5)); }

    static eng::SceneObject* canvas() {
        auto* o = eng::SceneObject::create("Canvas");
        o->addComponent<eng::Canvas>();
        o->addComponent<eng::RectTransform>()->stretchToParent();
        return o;
    }
    static std::string activeSceneName() {
        eng::Scene* s = eng::SceneManager::activeScene();
        return s ? s->name() : std::string();
    }

    std::vector<std::string> infos;
    std::vector<std::string> warnings;  // warnings and errors

private:
    int logId_ = 0;
};
