// AdManager.h - the one broker every advertisement in the game goes through.
//
// Kept across scene loads and reached through `AdManager::instance`. A rewarded request takes
// three optional parameterless actions (granted, skipped, failed); with no ad loaded the failed
// action runs at once, inside the request. Interstitial requests are fire-and-forget. The
// broker pays nothing itself: callers grant coins, fuel or rentals in their own actions.
//
// The work is forwarded to `MediationAds`, which wraps the ad-mediation SDK (platform/Ads.h).
#pragma once

#include <functional>

#include "ads/MediationAds.h"
#include "platform/SceneObject.h"

class AdManager : public eng::Behaviour {
public:
    using Action = std::function<void()>;

    // The first broker created; a later copy destroys its own object.
    static eng::Ref<AdManager> instance;

    eng::Ref<MediationAds> mediationAds;  // set by the scene builder (placeAdManager)

    // Shows a rewarded ad; the outcome arrives through one of the actions — exactly one as long
    // as the SDK reports the reward before the close (see MediationAds::ShowRewardedAds). Any
    // action may be null.
    void ShowGoogleRewardAd(Action rewardGrantAction = nullptr, Action rewardSkipAction = nullptr,
                            Action rewardFailedAction = nullptr);
    // Shows an interstitial when one is loaded; otherwise nothing happens.
    void ShowGoogleInterstitialAd();
    // True when a rewarded ad is loaded and can be shown now.
    bool CheckRewardAdReadiness();
    // Shows a rewarded ad when one is loaded and answers true, the outcome then arriving
    // through the actions; otherwise shows nothing, keeps none of the actions, runs none of
    // them and answers false.
    bool ShowGoogleRewardAdReturn(Action rewardGrantAction, Action rewardSkipAction, Action rewardFailedAction);

    void awake() override;
    void onDestroy() override;
};
