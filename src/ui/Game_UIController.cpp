// Game_UIController.cpp - the run's interface holder.
#include "ui/Game_UIController.h"

#include "state/CurrencyController.h"
#include "state/GameData.h"
#include "state/Global.h"

eng::Ref<Game_UIController> Game_UIController::instance;

void Game_UIController::awake() {
    if (instance && instance.get() != this) {
        eng::destroy(this);
        return;
    }
    instance = this;
}

void Game_UIController::onDestroy() {
    // A rejected duplicate is destroyed too; this check keeps it from clearing the live instance's
    // registration.
    if (instance.get() == this) instance.reset();
}

void Game_UIController::UpdateCoinText() {
    // Loading comes first because the text is built from Global::totalCoin; without a GameData the
    // total already in memory is shown.
    if (GameData::instance) GameData::instance->Load();
    if (rewardCoinText) rewardCoinText->setText(CurrencyController::CacualateToShort(float(Global::totalCoin)));
}
