// MediationAds.h - wraps the ad-mediation SDK (platform/Ads.h) for the broker.
//
// Before its first frame it subscribes to the SDK's events, turns on automatic retry of failed
// loads, initialises the SDK with the deployment's application key and asks for one
// interstitial and one rewarded ad. From then on one ad of each kind is always loading or
// loaded: each is requested again after it was shown and closed or failed to open.
//
// Only one rewarded request is remembered: a new request replaces the three actions of the
// previous one (so an earlier caller's actions never run once replaced). Actions stay stored
// after they ran; only the next request replaces them. All calls and all SDK events run on the
// frame loop; actions are invoked directly from the event handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/SceneObject.h"

class MediationAds : public eng::Behaviour {
public:
    using Action = std::function<void()>;

    Action rewardGrantAction;   // current rewarded request: the reward was earned
    Action rewardSkipAction;    // current request: closed without the reward
    Action rewardFailedAction;  // current request: the ad could not be shown
    bool hasRewarded = false;   // the current rewarded view has earned its reward
    bool showLog = false;       // set by the scene builder; every SDK event writes a log line

    bool IsReadyInterstitial();
    bool IsReadyRewardedAds();
    void ShowInterstitial();
    // Stores the actions (replacing earlier ones) and clears hasRewarded; shows the loaded ad,
    // or runs `failed` at once when none is loaded (nothing is loaded here: the SDK retries).
    void ShowRewardedAds(Action rewardGrantAction, Action rewardSkipAction, Action rewardFailedAction);

    void start() override;
    void onDestroy() override;

private:
    void LoadInterstitial();
    void LoadRewardedAds();

    void OnInterstitialLoaded();
    void OnInterstitialLoadFailed(const std::string& error);
    void OnInterstitialOpened();
    void OnInterstitialOpenFailed(const std::string& error);
    void OnInterstitialClosed();
    void OnRewardedLoaded();
    void OnRewardedLoadFailed(const std::string& error);
    void OnRewardedOpened();
    void OnRewardedOpenFailed(const std::string& error);
    void OnRewardedClosed();
    void OnRewardedEarned();
    void OnInitialized(bool success, const std::string& error);

    // Subscriptions to the SDK's events, removed again when this behaviour is destroyed.
    struct Subscriptions {
        uint64_t session = 0;  // the engine session they were made in
        int interstitial[5] = {};
        int rewarded[6] = {};
        int initialised = 0;
    } subscriptions_;
    bool subscribed_ = false;
};
