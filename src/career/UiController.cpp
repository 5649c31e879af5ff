// UiController.cpp - the trip HUD and its reward screen.
#include "career/UiController.h"

#include <cstdio>

#include "ads/AdManager.h"
#include "career/BusSystem.h"
#include "career/CareerRandom.h"
#include "career/GameManager.h"
#include "career/Route.h"
#include "career/TargetTrigger.h"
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

eng::Ref<eng::VehicleController> UiController::sResetBus;

bool UiController::inReset(const eng::Collider& c) {
    eng::VehicleController* bus = sResetBus.get();
    return bus && c.gameObject()->getComponentInParent<eng::VehicleController>() == bus;
}

void UiController::awake() {
    if (DoorButton) {
        eng::Ref<UiController> self(this);
        DoorButton->onValueChanged.addPersistentListener([self](bool on) {
            if (self) self->CallPassenger(on);
        });
    }
}

void UiController::onDestroy() {
    if (resetting_ && sResetBus == resetBus_) sResetBus.reset();  // the run went away mid-reset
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

namespace {
// The bus stands in a terminal: the trip is over and the bus has no control for good.
bool busHeldByTerminal() {
    eng::VehicleController* v = eng::VehicleSystem::activePlayerVehicle();
    BusSystem* bus = v ? v->getComponent<BusSystem>() : nullptr;
    return bus && bus->trigger && bus->trigger->triggerType == TargetTrigger::TriggerType::BusTerminal;
}
}  // namespace

void UiController::CallReward() {
    // The reward screen sits above the reset's overlay, and a stopped clock would hold the
    // reset for as long as the screen is up: put the bus back first.
    if (resetting_) finishReset();
    if (Game_UIController::instance) Game_UIController::instance->UpdateCoinText();
    if (runMode() == GameManager::GameMode::CityService) {
        reward = kCityReward;
        if (AdManager::instance) AdManager::instance->ShowGoogleInterstitialAd();
    } else {
        reward = kLocalReward;
        interstitialPacing();
    }
    endsRun_ = runMode() == GameManager::GameMode::CityService || busHeldByTerminal();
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
    // A Local Service run that reached a terminal has nowhere to go on: the bus stands there
    // without control. Its claim ends the run as City Service's does.
    bool toMenu = runMode() == GameManager::GameMode::CityService || endsRun_;
    switch (toMenu ? GameManager::GameMode::CityService : runMode()) {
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
    // A second press while the bus is away would take the far-away pose for the bus's place.
    if (resetting_) return;
    eng::VehicleController* v = eng::VehicleSystem::activePlayerVehicle();
    if (!v) {
        eng::Log::warning("UiController: traffic reset without an active player vehicle");
        return;
    }
    if (GameManager::instance && GameManager::instance->loadingCanvas) GameManager::instance->loadingCanvas->setActive(true);
    resetting_ = true;
    resetPlaced_ = false;
    resetBus_ = v;
    sResetBus = v;
    resetHadControl_ = v->canControl();
    v->setCanControl(false);
    eng::Rigidbody* rb = v->rigidbody();
    if (rb) rb->setUseGravity(false);
    eng::Vec3 p = v->transform().position();
    v->transform().setPosition(p + eng::Vec3{2000.0f, 0.0f, 2000.0f});
    if (rb) {  // away and back standing still: no drift while lifted, no roll when set down
        rb->setVelocity({});
        rb->setAngularVelocity({});
    }
    resetRoutine_ = startRoutine(ComeBack(p));
}

// The bus goes back on the road where the player lost it: the nearest point of the lane the
// run drives in, upright, facing along the route. Without a route, where it was.
eng::Routine UiController::ComeBack(eng::Vec3 p) {
    eng::VehicleController* bus = resetBus_.get();
    resetPos_ = p;
    resetRot_ = bus ? bus->transform().rotation() : eng::Quat{};
    if (Route* route = Route::instance.get(); route && route->waypoints.size() >= 2) {
        Route::Pose pose = route->laneResetPose(p);
        resetPos_ = pose.position;
        resetRot_ = pose.rotation;
    }
    co_await eng::WaitForSeconds{1.0f};
    if (resetBus_) placeBack(*resetBus_);
    co_await eng::WaitForSeconds{1.0f};
    if (resetBus_)
        if (eng::Rigidbody* rb = resetBus_->rigidbody()) rb->setUseGravity(true);
    co_await eng::WaitForSeconds{1.5f};
    resetRoutine_ = {};
    finishReset();
}

void UiController::placeBack(eng::VehicleController& bus) {
    resetPlaced_ = true;
    bus.transform().setPosition(resetPos_);
    bus.transform().setRotation(resetRot_);
    if (eng::Rigidbody* rb = bus.rigidbody()) {
        rb->setVelocity({});
        rb->setAngularVelocity({});
    }
}

// Ends a reset at whatever point it is: the bus on the road with gravity, the overlay off, and
// control back unless the bus had none (a terminal keeps it for good).
void UiController::finishReset() {
    if (!resetting_) return;
    if (resetRoutine_) stopRoutine(resetRoutine_);
    resetRoutine_ = {};
    resetting_ = false;
    if (eng::VehicleController* bus = resetBus_.get()) {
        if (!resetPlaced_) placeBack(*bus);  // still lifted away
        if (eng::Rigidbody* rb = bus->rigidbody()) rb->setUseGravity(true);
        if (resetHadControl_ && !busHeldByTerminal()) bus->setCanControl(true);
    }
    resetBus_.reset();
    sResetBus.reset();
    if (GameManager::instance && GameManager::instance->loadingCanvas) GameManager::instance->loadingCanvas->setActive(false);
}
