#include "ads/AdManager.h"

eng::Ref<AdManager> AdManager::instance;

void AdManager::awake() {}
void AdManager::onDestroy() {}
void AdManager::ShowGoogleRewardAd(Action, Action, Action rewardFailedAction) {
    if (rewardFailedAction) rewardFailedAction();
}
void AdManager::ShowGoogleInterstitialAd() {}
bool AdManager::CheckRewardAdReadiness() { return false; }
bool AdManager::ShowGoogleRewardAdReturn(Action, Action, Action) { return false; }
