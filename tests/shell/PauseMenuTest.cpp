// The pause menu: pausing and resuming, and the two ways back to the main menu with the
// mission reward, its doubling and the save that follows.
#include <gtest/gtest.h>

#include <memory>

#include "ShellFixture.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "state/GameData.h"
#include "state/Global.h"
#include "state/save/SaveSystem.h"
#include "ui/PauseMenu.h"

using namespace eng;

class PauseMenuTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Global::totalCoin = 0;
        Global::ownedVehicles = std::make_shared<VehicleData>();
        Global::playerData = std::make_shared<PlayerData>();
        buildDeferred([] { SceneObject::create("GameData")->addComponent<GameData>(); });
        ASSERT_TRUE(GameData::instance);
        menu = SceneObject::create("PauseMenu")->addComponent<PauseMenu>();
    }
    void TearDown() override {
        GameData::instance.reset();
        ShellTest::TearDown();
        Global::totalCoin = 0;
    }
    static int savedCoins() {
        auto r = SaveSystem::Load<UserData>(GameData::SavePath());
        return r.value ? r.value->totalCoin : -1;
    }
    PauseMenu* menu = nullptr;
};

TEST_F(PauseMenuTest, PauseAndResumeSetTheTimeScale) {
    menu->Btn_PauseGame();
    EXPECT_EQ(Time::timeScale(), 0.0f);
    menu->Btn_ResumeGame();
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(PauseMenuTest, WinningPaysTheRewardSavesItAndReturnsToTheMainMenu) {
    struct Row { const char* what; bool pressedDoubling; int paid; };
    const Row rows[] = {
        {"without doubling", false, 5000},
        // With no ad broker the rewarded ad fails at once: pressing the button still counts.
        {"after pressing the doubling button", true, 10000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (!menu) menu = SceneObject::create("PauseMenu")->addComponent<PauseMenu>();
        Global::totalCoin = 250;
        if (r.pressedDoubling) menu->Get2XRewards();
        menu->Btn_PauseGame();
        Ref<PauseMenu> handle = menu;
        menu->Btn_MainMenuWin();
        menu = nullptr;

        EXPECT_EQ(Global::totalCoin, 250 + r.paid);
        EXPECT_EQ(savedCoins(), 250 + r.paid);
        EXPECT_EQ(Time::timeScale(), 1.0f);
        EXPECT_EQ(activeSceneName(), "MainMenu");
        EXPECT_FALSE(handle) << "the run scene's menu is gone";
        SceneManager::loadScene("Run");
    }
}

TEST_F(PauseMenuTest, LosingReturnsToTheMainMenuWithoutCoins) {
    Global::totalCoin = 250;
    menu->Btn_PauseGame();
    menu->Btn_MainMenuLose();
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(activeSceneName(), "MainMenu");
    EXPECT_EQ(Global::totalCoin, 250);
}
