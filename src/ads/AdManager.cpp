#include "ads/AdManager.h"

#include "platform/Log.h"
#include "util/MainThreadDispatcher.h"

eng::Ref<AdManager> AdManager::instance;

namespace {
// The broker is placed with its wrapper by placeAdManager; a broker without one serves no ads.
MediationAds* wrapperOf(const AdManager& m) {
    MediationAds* w = m.mediationAds.get();
    if (!w) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            eng::Log::warning("AdManager: no MediationAds is set; ads are unavailable");
        }
    }
    return w;
}
}  // namespace

void AdManager::awake() {
    if (!instance) {
        instance = this;
    } else {
        eng::destroy(gameObject());  // the first broker stays
        return;
    }
    eng::keepAcrossLoads(gameObject());
    MainThreadDispatcher::Init();
}

void AdManager::onDestroy() {
    if (instance.get() == this) instance.reset();
}

void AdManager::ShowGoogleRewardAd(Action rewardGrantAction, Action rewardSkipAction, Action rewardFailedAction) {
    if (MediationAds* w = wrapperOf(*this)) {
        w->ShowRewardedAds(std::move(rewardGrantAction), std::move(rewardSkipAction), std::move(rewardFailedAction));
        return;
    }
    if (rewardFailedAction) rewardFailedAction();  // no ad can be shown: the caller hears at once
}

void AdManager::ShowGoogleInterstitialAd() {
    if (MediationAds* w = wrapperOf(*this)) w->ShowInterstitial();
}

bool AdManager::CheckRewardAdReadiness() {
    MediationAds* w = wrapperOf(*this);
    return w && w->IsReadyRewardedAds();
}

bool AdManager::ShowGoogleRewardAdReturn(Action rewardGrantAction, Action rewardSkipAction, Action rewardFailedAction) {
    if (!CheckRewardAdReadiness()) return false;  // nothing shown, nothing kept, nothing run
    mediationAds->ShowRewardedAds(std::move(rewardGrantAction), std::move(rewardSkipAction), std::move(rewardFailedAction));
    return true;
}
