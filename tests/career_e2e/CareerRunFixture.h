// The real game headless: the build list's scenes, the real save file in a fresh folder, and
// the autopilot or injected input playing the main menu and the career run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "career/Autopilot.h"
#include "career/GameManager.h"
#include "career/UiController.h"
#include "common/EngineFixture.h"
#include "common/GlobalState.h"
#include "common/LogLines.h"
#include "content/BuildList.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Vehicle.h"
#include "state/GameData.h"
#include "state/Global.h"
#include "state/save/SaveSystem.h"

class CareerRun : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        resetGlobal();
        eng::Time::setTimeScale(1);
        ASSERT_TRUE(content::registerBuildList());
        beforeMenu();
        ASSERT_TRUE(eng::SceneManager::loadScene("MainMenu"));
    }
    void TearDown() override {
        EngineTest::TearDown();
        resetGlobal();
        eng::Time::setTimeScale(1);
    }
    // Runs before the main menu loads (files the start-up should find go in place here).
    virtual void beforeMenu() {}
    // A run started straight from the set-up's choices, a few frames in.
    void startRun(int job, int terminal = 0) {
        Global::selectedJobType = job;
        Global::selectedTerminal = terminal;
        ASSERT_TRUE(eng::SceneManager::loadScene("CareerRun"));
        eng::Engine::runFrames(3);
        ASSERT_NE(eng::VehicleSystem::activePlayerVehicle(), nullptr);
    }
    // An object by name, active or not (findObject sees active objects only).
    static eng::SceneObject* findAny(std::string_view name) {
        eng::SceneObject* found = nullptr;
        std::function<void(eng::Transform&)> walk = [&](eng::Transform& t) {
            if (found) return;
            if (t.gameObject()->name() == name) { found = t.gameObject(); return; }
            for (int i = 0; i < t.childCount(); ++i) walk(*t.child(i));
        };
        eng::detail::forEachRoot([&](eng::SceneObject& r) { walk(r.transform()); });
        return found;
    }
    static UiController* hud() { return GameManager::instance ? GameManager::instance->uiController.get() : nullptr; }
    Autopilot* pilot(Autopilot::Options o) {
        auto* go = eng::SceneObject::create("Autopilot");
        eng::keepAcrossLoads(go);
        auto* a = go->addComponent<Autopilot>();
        a->options = o;
        return a;
    }
    // Runs until the autopilot is done; `each` sees every frame.
    void run(Autopilot* a, double maxSeconds, const std::function<void()>& each = {}) {
        eng::Engine::runUntil([&] {
            if (each) each();
            return a->finished();
        }, maxSeconds);
        std::string trace;
        for (auto& e : a->events()) trace += "\n  " + e;
        ASSERT_TRUE(a->finished()) << "still " << a->state() << trace;
        ASSERT_TRUE(a->succeeded()) << trace;
    }
    // Every change of the balance, in order, as the frames saw it.
    std::function<void()> trackCoins(std::vector<int>& deltas) {
        return [&deltas, last = Global::totalCoin]() mutable {
            if (Global::totalCoin != last) deltas.push_back(Global::totalCoin - last);
            last = Global::totalCoin;
        };
    }
    static int coinsOnDisk() {
        auto r = SaveSystem::Load<UserData>(GameData::SavePath());
        return r.ok() ? r.value->totalCoin : -1;
    }
};

