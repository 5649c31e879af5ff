// UiController.cpp - the trip HUD and its reward screen.
#include "career/UiController.h"

#include <cstdio>

#include "ads/AdManager.h"
#include "career/BusSystem.h"
#include "career/CareerRandom.h"
#include "career/GameManager.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Vehicle.h"
#include "state/CurrencyController.h"
#include "state/Global.h"
#include "ui/Game_UIController.h"
#include "ui/UIAnimator.h"

namespace {
// Without a run manager the run counts as Local Service, the mode that hands the run back.
GameManager::GameMode runMode() {
    return GameManager::instance ? GameManager::instance->gameMode : GameManager::GameMode::LocalService;
}
}  // namespace

void UiController::awake() {
    if (DoorButton) {
        eng::Ref<UiController> self(this);
        DoorButton->onValueChanged.addPersistentListener([self](bool on) {
            if (self) self->CallPassenger(on);
        });
    }
}

void UiController::start() { adTriggerTreshHold = CareerRandom::range(adTriggerLimit.x, adTriggerLimit.y); }

void UiController::CallPassenger(bool on) {
    eng::VehicleController* v = eng::VehicleSystem::activePlayerVehicle();
    BusSystem* bus = v ? v->getComponent<BusSystem>() : nullptr;
    if (bus) bus->RemoteDoor(on);
}

void UiController::PassengerCount(int man) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", man);
    if (passengerCount) passengerCount->setText(buf);
}

void UiController::CallReward() {
    if (Game_UIController::instance) Game_UIController::instance->UpdateCoinText();
    if (runMode() == GameManager::GameMode::CityService) {
        reward = kCityReward;
        if (AdManager::instance) AdManager::instance->ShowGoogleInterstitialAd();
    } else {
        reward = kLocalReward;
        interstitialPacing();
    }
    eng::Time::setTimeScale(0.0f);
    claimOpen_ = true;
    if (rewardCoin) rewardCoin->setText(std::to_string(reward));
    refreshPlayerCoin();
    if (rewardUI) rewardUI->setActive(true);
}

// An interstitial every adTriggerTreshHold Local Service rewards, the threshold rolled anew
// each time from adTriggerLimit.
void UiController::interstitialPacing() {
    ++counterCount;
    if (counterCount < adTriggerTreshHold) return;
    if (AdManager::instance) AdManager::instance->ShowGoogleInterstitialAd();
    adTriggerTreshHold = CareerRandom::range(adTriggerLimit.x, adTriggerLimit.y);
    counterCount = 0;
}

void UiController::refreshPlayerCoin() {
    if (playerCoin) playerCoin->setText(CurrencyController::CacualateToShort(float(Global::totalCoin)));
}

// Each reward screen pays once: a second press while the screen is closing (its hide
// animation keeps the buttons up for a moment) finds the claim already taken.
void UiController::ClaimReward() {
    if (!claimOpen_) return;
    claimOpen_ = false;
    pay(reward);
}

void UiController::pay(int amount) {
    eng::Ref<UiController> self(this);
    CurrencyController::CreditCoins(amount, [self] { if (self) self->refreshPlayerCoin(); });
    LoadMenuOrContinue();
}

void UiController::ClaimReward2X() {
    if (!claimOpen_) return;
    claimOpen_ = false;
    if (!AdManager::instance) {  // no broker: as if the ad had failed
        pay(reward);
        return;
    }
    eng::Ref<UiController> self(this);
    int amount = reward;
    auto normal = [self, amount] { if (self) self->pay(amount); };
    AdManager::instance->ShowGoogleRewardAd([self, amount] { if (self) self->pay(2 * amount); }, normal, normal);
}

void UiController::LoadMenuOrContinue() {
    switch (runMode()) {
    case GameManager::GameMode::CityService:
        eng::Time::setTimeScale(1.0f);
        eng::SceneManager::loadScene("MainMenu", eng::LoadSceneMode::Single);
        break;
    case GameManager::GameMode::LocalService:
        if (rewardUI) {
            if (auto* anim = rewardUI->getComponent<UIAnimator>()) anim->PlayPanelDisableUIEffect();
            else rewardUI->setActive(false);
        }
        eng::Time::setTimeScale(1.0f);
        break;
    }
}

void UiController::TrafficReset() {
    eng::VehicleController* v = eng::VehicleSystem::activePlayerVehicle();
    if (!v) {
        eng::Log::warning("UiController: traffic reset without an active player vehicle");
        return;
    }
    if (GameManager::instance && GameManager::instance->loadingCanvas) GameManager::instance->loadingCanvas->setActive(true);
    v->setCanControl(false);
    if (eng::Rigidbody* rb = v->rigidbody()) rb->setUseGravity(false);
    eng::Vec3 p = v->transform().position();
    v->transform().setPosition(p + eng::Vec3{2000.0f, 0.0f, 2000.0f});
    startRoutine(ComeBack(p));
}

eng::Routine UiController::ComeBack(eng::Vec3 p) {
    eng::Ref<eng::VehicleController> bus(eng::VehicleSystem::activePlayerVehicle());
    co_await eng::WaitForSeconds{1.0f};
    if (bus) bus->transform().setPosition(p);
    co_await eng::WaitForSeconds{1.0f};
    if (bus)
        if (eng::Rigidbody* rb = bus->rigidbody()) rb->setUseGravity(true);
    co_await eng::WaitForSeconds{1.5f};
    if (GameManager::instance && GameManager::instance->loadingCanvas) GameManager::instance->loadingCanvas->setActive(false);
    if (bus) bus->setCanControl(true);
}
