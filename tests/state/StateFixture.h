// A headless engine with fresh folders and a Global as a new process has it.
#pragma once

#include <fstream>
#include <iterator>

#include "common/EngineFixture.h"
#include "common/GlobalState.h"
#include "platform/App.h"
#include "platform/Settings.h"
#include "state/GameData.h"
#include "state/Global.h"
#include "state/save/SaveSystem.h"


class StateTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        resetGlobal();
    }
    void TearDown() override {
        GameData::instance.reset();
        EngineTest::TearDown();
        resetGlobal();
    }
    // What entering the start-up scene does: a GameData object is created with starter values.
    GameData* enterStartupScene(int brand = 0, int bus = 0, int skin = 0) {
        GameData* gd = nullptr;
        eng::buildDeferred([&] {
            gd = eng::SceneObject::create("GameData")->addComponent<GameData>();
            gd->defaultBrand = brand;
            gd->defaultBus = bus;
            gd->defaultSkin = skin;
        });
        return gd;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::shared_ptr<UserData> loadSave() {
        auto r = SaveSystem::Load<UserData>(GameData::SavePath());
        return r.value;
    }
};
