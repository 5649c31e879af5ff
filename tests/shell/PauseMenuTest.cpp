// The pause menu: pausing and resuming, and the two ways back to the main menu with the
// mission reward, its doubling, the interstitial and the save that follows. The ad broker
// runs on the house-ad SDK, so which ad is on screen can be read back.
#include <gtest/gtest.h>

#include <memory>

#include "ShellFixture.h"
#include "ads/AdManager.h"
#include "ads/AdsSetup.h"
#include "platform/Ads.h"
#include "platform/SceneObject.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "state/Catalogue.h"
#include "state/GameData.h"
#include "state/Global.h"
#include "state/save/SaveSystem.h"
#include "ui/PauseMenu.h"

using namespace eng;

// Plays the pause menu's buttons against a real GameData, save file and ad broker, then checks
// coins, time scale, scene and the ad on screen. SetUp waits until both ad formats are loaded,
// because the tests expect an ad to appear soon after a button is pressed. Leaving through a main
// menu button loads another scene and destroys the menu, so the menu pointer must not be used
// after that. The last test removes the broker to show that payment does not depend on it.
class PauseMenuTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        savedContent_ = GameContent::get();
        // Works on a copy with only the ad key changed. It is installed before the ad manager is
        // placed, and TearDown puts the saved content back.
        GameContent c = savedContent_;
        c.deployment.adAppKey = "test-app-key";
        GameContent::install(c);
        // A delay of 0.5 leaves room within the limit of 2.0 given to the wait below.
        Settings::setFloat("ads.loadDelay", 0.5f);
        Global::totalCoin = 0;
        Global::ownedVehicles = std::make_shared<VehicleData>();
        Global::playerData = std::make_shared<PlayerData>();
        buildDeferred([] { SceneObject::create("GameData")->addComponent<GameData>(); });
        ASSERT_TRUE(GameData::instance);
        placeAdManager();  // kept across loads, like the game's broker
        ASSERT_TRUE(Engine::runUntil([] { return Ads::interstitial().isLoaded() && Ads::rewarded().isLoaded(); }, 2.0));
        menu = SceneObject::create("PauseMenu")->addComponent<PauseMenu>();
    }
    void TearDown() override {
        GameData::instance.reset();
        ShellTest::TearDown();
        GameContent::install(savedContent_);
        Global::totalCoin = 0;
    }
    static bool interstitialShowing() {
        Engine::runFrames(2);  // the SDK reports in its frame step
        return HouseAds::isShowing() && HouseAds::showingFormat() == AdFormat::Interstitial;
    }
    static int savedCoins() {
        auto r = SaveSystem::Load<UserData>(GameData::SavePath());
        // No coin total in these tests is negative, so -1 can only mean that no save could be
        // read.
        return r.value ? r.value->totalCoin : -1;
    }
    PauseMenu* menu = nullptr;
    GameContent savedContent_;
};

TEST_F(PauseMenuTest, PauseAndResumeSetTheTimeScale) {
    menu->Btn_PauseGame();
    EXPECT_EQ(Time::timeScale(), 0.0f);
    menu->Btn_ResumeGame();
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(PauseMenuTest, WinningPaysTheRewardSavesItAndReturnsToTheMainMenu) {
    struct Row { const char* what; bool pressedDoubling; int paid; bool interstitial; };
    // The row that ends with an interstitial comes last. Nothing in the loop closes that ad, and
    // the doubling row waits for isShowing, which an ad left over from an earlier row would
    // satisfy at once.
    const Row rows[] = {
        // The rewarded ad is closed early, without its reward: pressing the button counts.
        {"after pressing the doubling button", true, 10000, false},
        {"without doubling", false, 5000, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The previous row's menu went with its scene, so each later row builds a new one in the
        // freshly loaded run scene.
        if (!menu) menu = SceneObject::create("PauseMenu")->addComponent<PauseMenu>();
        Global::totalCoin = 250;
        if (r.pressedDoubling) {
            menu->Get2XRewards();
            ASSERT_TRUE(Engine::runUntil([] { return HouseAds::isShowing(); }, 1.0));
            ASSERT_TRUE(HouseAds::pressClose());
            Engine::runFrames(3);
            ASSERT_FALSE(HouseAds::isShowing());
        }
        menu->Btn_PauseGame();
        // The raw pointer dangles once the scene changes. This handle turns false when its object
        // is destroyed, so it can be tested afterwards.
        Ref<PauseMenu> handle = menu;
        menu->Btn_MainMenuWin();
        menu = nullptr;

        // Starting from 250, the doubled reward gives 10250 and the plain one 5250. The save must
        // hold the same figure as memory.
        EXPECT_EQ(Global::totalCoin, 250 + r.paid);
        EXPECT_EQ(savedCoins(), 250 + r.paid);
        EXPECT_EQ(Time::timeScale(), 1.0f);
        EXPECT_EQ(activeSceneName(), "MainMenu");
        EXPECT_FALSE(handle) << "the run scene's menu is gone";
        EXPECT_EQ(interstitialShowing(), r.interstitial);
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
    EXPECT_TRUE(interstitialShowing());
}

TEST_F(PauseMenuTest, WithoutAnAdBrokerTheRewardIsStillPaidAndSaved) {
    destroy(AdManager::instance->gameObject());
    // The destroyed broker is gone only after a frame has run, and the assertion below makes sure
    // the rest of the test really has none.
    Engine::runFrames(1);
    ASSERT_FALSE(AdManager::instance);
    Global::totalCoin = 40;
    menu->Get2XRewards();
    menu->Btn_MainMenuWin();
    // 40 plus the doubled 10000: asking for the doubling counts even when no ad can be shown.
    EXPECT_EQ(Global::totalCoin, 10040);
    EXPECT_EQ(savedCoins(), 10040);
}
