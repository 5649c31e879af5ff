// RacerPositionController.cpp - finishers, alerts, the result panel and the reward.
#include "online/RacerPositionController.h"

#include <algorithm>
#include <cstdio>

#include "ads/AdManager.h"
#include "career/GameManager.h"
#include "online/WaiterView.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "state/CurrencyController.h"
#include "state/Global.h"
#include "ui/UIAnimator.h"

using eng::Network;

// Keeps the finisher list in step with the server and turns the local player's place into one
// payment. Finishes arrive through AddRacer or onFinishRecorded, and both lead to syncFinishes,
// which fills the result lines and shows alerts. The reward needs FinishRace and a server record,
// in either order, so FinishRace and onFinishRecorded each call settleReward. ClaimReward and
// Giving2xReward go through pay, which leaves the room; onLeftRoom then disconnects and loads the
// first scene. pay and onDisconnected share claimed_, so the reward is credited at most once.
eng::Ref<RacerPositionController> RacerPositionController::instance;

void RacerPositionController::awake() {
    // A second controller destroys itself and leaves the first in place. onDestroy clears instance
    // only for its holder, so the duplicate's end does not unset it.
    if (instance && instance.get() != this) {
        eng::destroy(this);
        return;
    }
    instance = this;
}

void RacerPositionController::onDestroy() {
    if (instance.get() == this) instance.reset();
}

void RacerPositionController::onEnable() { Network::addCallbackTarget(this); }
void RacerPositionController::onDisable() { Network::removeCallbackTarget(this); }

// ---------------------------------------------------------------------------------------------
// Finishers
// ---------------------------------------------------------------------------------------------
void RacerPositionController::AddRacer(const std::string& racer) {
    eng::Log::info("completion announced: " + racer);
    syncFinishes();
}

void RacerPositionController::onFinishRecorded(const std::vector<eng::FinishArrival>&) {
    syncFinishes();
    settleReward();
}

void RacerPositionController::syncFinishes() {
    const eng::NetRoom* room = Network::currentRoom();
    if (!room) return;
    std::vector<eng::FinishArrival> order = room->finishes;
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.place < b.place; });
    // Entries already listed are skipped by count, not by name, so a repeated announcement adds
    // nothing and players with equal nicknames each keep a line. With 2 names listed and 3
    // finishes recorded, only order[2] is added. This relies on new finishes sorting after those
    // already listed.
    for (size_t i = completedRacer.size(); i < order.size(); ++i) {
        completedRacer.push_back(order[i].nickName);
        racerAdded(completedRacer.size() - 1);
        ShowAlert(order[i].nickName + " has completed the trip!");
    }
}

void RacerPositionController::racerAdded(size_t i) {
    // The name is already in completedRacer, so a finisher without a result line still counts
    // there and is not added again.
    if (i >= racerNames.size() || !racerNames[i]) {
        eng::Log::warning("no result line for finisher " + std::to_string(i + 1));
        return;
    }
    eng::Text* line = racerNames[i].get();
    if (eng::SceneObject* parent = line->gameObject()->parentObject()) parent->setActive(true);
    std::string text = completedRacer[i];
    if (text == Network::nickName()) text += " (You)";
    line->setText(text);
}

void RacerPositionController::ShowAlert(const std::string& alertMsg) {
    if (!alert.build || !alertHolder) return;
    eng::SceneObject* line = eng::instantiate(alert, {}, {}, alertHolder.get());
    if (!line) return;
    eng::Text* text = line->getComponent<eng::Text>();
    if (!text) text = line->getComponentInChildren<eng::Text>();
    if (text) text->setText(alertMsg);
    eng::destroy(line, kAlertSeconds);
}

// ---------------------------------------------------------------------------------------------
// The result panel and the reward
// ---------------------------------------------------------------------------------------------
int RacerPositionController::RewardFor(int place, int players) const {
    // Tested before the table, or a lone winner would get rewards[0]. Otherwise place 2 of 4 reads
    // rewards[1], while place 4, or a place past the end of a shorter table, gets 200.
    if (place == 1 && players == 1) {
        eng::Log::info("You are the only one playing. so reward will be less");
        return kOtherPlaceReward;
    }
    if (place >= 1 && place <= 3 && size_t(place) <= rewards.size()) return rewards[size_t(place - 1)];
    return kOtherPlaceReward;
}

std::string RacerPositionController::RewardText(int reward) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d", reward);
    return std::string("Reward: ") + buf;
}

void RacerPositionController::FinishRace() {
    if (finishing_) return;
    finishing_ = true;
    if (racefinishedPanel) racefinishedPanel->setActive(true);
    // Written before settleReward, which replaces it at once if the server's record is already
    // here; otherwise it stays until onFinishRecorded or a refusal.
    if (rewardText) rewardText->setText("Reward: ...");
    settleReward();
}

// The place is the server's: known once it has recorded the local finish.
void RacerPositionController::settleReward() {
    // Waits for FinishRace and settles once: a place above 0 or a refusal ends it, so later
    // finishes change neither place nor amount.
    if (!finishing_ || localPlace_ > 0 || refused_) return;
    const eng::NetRoom* room = Network::currentRoom();
    const eng::NetPlayer* me = Network::localPlayer();
    if (!room || !me) return;
    for (const eng::FinishArrival& f : room->finishes) {
        // Matched by actor number, since nicknames need not be unique.
        if (f.actorNumber != me->actorNumber) continue;
        localPlace_ = f.place;
        rewardToClaim = RewardFor(f.place, room->playerCount());
        if (rewardText) rewardText->setText(RewardText(rewardToClaim));
        if (placeText) placeText->setText("Place " + std::to_string(f.place));
        return;
    }
}

void RacerPositionController::onRequestRefused(const std::string& request, eng::RefusalCode code, const std::string& message) {
    if (request != "ReportFinish" || !finishing_) return;
    // The server did not accept this finish (it missed the course): no place, no reward.
    refused_ = true;
    // Claiming after a refusal credits 0 but still closes the panel and leaves the room.
    rewardToClaim = 0;
    eng::Log::warning("the finish was not recorded (" + std::string(eng::toString(code)) + "): " + message);
    if (rewardText) rewardText->setText(RewardText(0));
    if (placeText) placeText->setText("Finish not recorded");
}

void RacerPositionController::pay(int amount, const char* logLine) {
    if (claimed_) return;  // one payment per result panel
    // Set before the credit so that a second press or a later ad callback returns at the test
    // above.
    claimed_ = true;
    CurrencyController::CreditCoins(amount, [this] {
        if (rewardText) rewardText->setText(CurrencyController::CacualateToShort(float(Global::totalCoin)));
    });
    DisableResultPanel();
    Network::leaveRoom();
    eng::Log::info(logLine);
}

void RacerPositionController::ClaimReward() { pay(rewardToClaim, "Claimed Reward!"); }

void RacerPositionController::Giving2xReward() { pay(2 * rewardToClaim, "Claimed 2x Reward!"); }

void RacerPositionController::ClaimDoubleReward() {
    if (claimed_) return;
    if (!AdManager::instance) {
        ClaimReward();
        return;
    }
    // The ad may end after this controller is gone, so each callback tests the reference first.
    // The first callback pays double and the other two the single amount, 400 or 200 for a reward
    // of 200; whichever runs first counts.
    eng::Ref<RacerPositionController> self(this);
    AdManager::instance->ShowGoogleRewardAd([self] { if (self) self->Giving2xReward(); },
                                            [self] { if (self) self->ClaimReward(); },
                                            [self] { if (self) self->ClaimReward(); });
}

void RacerPositionController::DisableResultPanel() {
    if (!racefinishedPanel) return;
    if (UIAnimator* anim = racefinishedPanel->getComponent<UIAnimator>()) anim->PlayPanelDisableUIEffect();
    else racefinishedPanel->setActive(false);
}

// ---------------------------------------------------------------------------------------------
// The room
// ---------------------------------------------------------------------------------------------
void RacerPositionController::onLeftRoom() {
    eng::Log::info("Left Room");
    Network::disconnect();
    Global::isMultiplayer = false;
    eng::SceneManager::loadScene(0);
}

void RacerPositionController::onDisconnected(eng::DisconnectCause cause) {
    if (cause == eng::DisconnectCause::DisconnectByClientLogic) return;  // this game left on purpose
    eng::Log::warning(std::string("the connection to the online service was lost in the race: ") + eng::toString(cause));
    ShowAlert("Connection lost");
    if (finishing_ && localPlace_ > 0 && !claimed_) {
        // the server recorded this finish before the connection went: the reward is the player's
        claimed_ = true;
        CurrencyController::CreditCoins(rewardToClaim);
        eng::Log::info("Claimed Reward!");
    }
    // The wait equals the alert's lifetime, so the message can be read before the scene changes,
    // and it runs in real time, so a paused game still returns.
    startRoutine(backToMenu(kAlertSeconds));
}

eng::Routine RacerPositionController::backToMenu(float seconds) {
    co_await eng::WaitForSecondsRealtime{seconds};
    Global::isMultiplayer = false;
    eng::SceneManager::loadScene(0);
}

void RacerPositionController::onPlayerLeftRoom(const eng::NetPlayer& player) {
    ShowAlert(player.nickName + " has left the game!");
    // The waiting screen may have been held up by this player alone, so its counts are compared
    // again.
    if (GameManager::instance && GameManager::instance->waiterView) GameManager::instance->waiterView->DsiableWaiting();
}
