/*
 * Stops and restarts game time through the time scale, and leaves a finished mission for the main
 * menu, paying coins on a win. The pause panel's own active state serves as the paused flag for
 * the Escape key. Get2XRewards has to run before Btn_MainMenuWin, which reads the flag it sets to
 * choose the payout and to skip the interstitial.
 */
#include "ui/PauseMenu.h"

#include "ads/AdManager.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "state/GameData.h"
#include "state/CurrencyController.h"
#include "state/Global.h"

using namespace eng;

namespace {
void showInterstitial() {
    if (AdManager::instance) AdManager::instance->ShowGoogleInterstitialAd();
}
}  // namespace

void PauseMenu::Btn_PauseGame() {
    Time::setTimeScale(0.0f);
    if (pausePanel) pausePanel->setActive(true);
}

void PauseMenu::Btn_ResumeGame() {
    Time::setTimeScale(1.0f);
    if (pausePanel) pausePanel->setActive(false);
}

void PauseMenu::update() {
    // While a text field has the focus, Escape does not toggle the pause.
    if (!pausePanel || !Input::getKeyDown(Key::Escape) || Ui::focusedInputField()) return;
    for (const auto& p : resultPanels)
        if (p && p->activeInHierarchy()) return;
    if (pausePanel->activeSelf()) Btn_ResumeGame();
    else Btn_PauseGame();
}

// Outside a frame a scene load takes effect at once and frees this behaviour, so the
// operations below read their fields before loading and touch nothing of `this` after.
void PauseMenu::Btn_MainMenuLose() {
    // Game time is set running again before leaving, so a pause does not carry over into the menu.
    Time::setTimeScale(1.0f);
    SceneManager::loadScene(kMainMenuIndex);
    showInterstitial();
}

void PauseMenu::Btn_MainMenuWin() {
    const bool doubled = clickedReward;
    Time::setTimeScale(1.0f);
    SceneManager::loadScene(kMainMenuIndex);
    if (doubled) {
        Global::totalCoin = CurrencyController::SaturatingAdd(Global::totalCoin, kDoubledWinReward);
    } else {
        showInterstitial();
        Global::totalCoin = CurrencyController::SaturatingAdd(Global::totalCoin, kWinReward);
    }
    // Saving has to follow the addition, or the stored total would lack the reward.
    if (GameData::instance) GameData::instance->Save();
    else Log::warning("PauseMenu: no GameData in the scene; the mission reward is not saved");
}

void PauseMenu::Get2XRewards() {
    clickedReward = true;
    if (AdManager::instance) AdManager::instance->ShowGoogleRewardAd();
}
