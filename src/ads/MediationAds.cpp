/*
 * Connects one stored rewarded request to the SDK events that decide its outcome. ShowRewardedAds
 * keeps the caller's three actions and shows the ad; the earned, closed and open-failed handlers
 * then pick which action runs. The closed and open-failed handlers of both ad kinds also ask for
 * the next load. start makes the subscriptions that drive all this and stores their ids, which
 * onDestroy needs to take them back.
 */
#include "ads/MediationAds.h"

#include "platform/Ads.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "state/Catalogue.h"

namespace {
// Log lines name the SDK and the event.
void adLog(const std::string& what) { eng::Log::info("House Ads: " + what); }
}  // namespace

bool MediationAds::IsReadyInterstitial() { return eng::Ads::interstitial().isLoaded(); }
bool MediationAds::IsReadyRewardedAds() { return eng::Ads::rewarded().isLoaded(); }

// Without a loaded ad this returns silently, and no load is requested either; the next one comes
// from the SDK's retry or from the handlers below.
void MediationAds::ShowInterstitial() {
    if (IsReadyInterstitial()) eng::Ads::interstitial().show();
}

void MediationAds::ShowRewardedAds(Action grant, Action skip, Action failed) {
    // The actions are stored before the readiness check because both outcomes read them from the
    // members: the event handlers after a show, and the last line here when no ad is loaded.
    rewardGrantAction = std::move(grant);
    rewardSkipAction = std::move(skip);
    rewardFailedAction = std::move(failed);
    // Cleared before the show, so a reward earned in an earlier view cannot suppress the skip
    // action of this one.
    hasRewarded = false;
    if (IsReadyRewardedAds()) {
        eng::Ads::rewarded().show();
        return;
    }
    // No ad: the caller hears at once. Nothing is loaded here; the SDK's retry keeps loading.
    // Actions run from a copy: an action may make a new request, which replaces the stored ones.
    if (Action f = rewardFailedAction) f();
}

void MediationAds::start() {
    // A duplicate broker object removes itself at the end of its first frame; its wrapper must
    // not subscribe or initialise the SDK a second time.
    if (gameObject()->isDestroying()) return;

    // Handlers reach this behaviour through a handle, so an event after its destruction finds
    // nothing instead of a freed object.
    eng::Ref<MediationAds> self(this);
    // Turns a member function into a callback without parameters:
    // on(&MediationAds::OnRewardedClosed) yields a callable that looks the behaviour up through
    // the handle and calls the member if it still exists.
    auto on = [self](void (MediationAds::*fn)()) {
        return [self, fn] { if (auto* m = self.get()) (m->*fn)(); };
    };
    // The same for events that carry an error, which reaches the handler as text.
    auto onError = [self](void (MediationAds::*fn)(const std::string&)) {
        return [self, fn](const eng::AdError& e) { if (auto* m = self.get()) (m->*fn)(e.toString()); };
    };

    // The session is noted along with the ids, so that onDestroy can tell whether they still
    // belong to the running engine.
    subscriptions_.session = eng::Engine::session();
    eng::AdUnit& inter = eng::Ads::interstitial();
    // The slot numbers are a contract with onDestroy, which hands each id back to the event it
    // came from. A new event needs a larger array, a slot here and the matching line there.
    subscriptions_.interstitial[0] = inter.onLoaded.subscribe(on(&MediationAds::OnInterstitialLoaded));
    subscriptions_.interstitial[1] = inter.onLoadFailed.subscribe(onError(&MediationAds::OnInterstitialLoadFailed));
    subscriptions_.interstitial[2] = inter.onOpened.subscribe(on(&MediationAds::OnInterstitialOpened));
    subscriptions_.interstitial[3] = inter.onOpenFailed.subscribe(onError(&MediationAds::OnInterstitialOpenFailed));
    subscriptions_.interstitial[4] = inter.onClosed.subscribe(on(&MediationAds::OnInterstitialClosed));
    inter.setAutoRetry(true);

    eng::AdUnit& rew = eng::Ads::rewarded();
    subscriptions_.rewarded[0] = rew.onLoaded.subscribe(on(&MediationAds::OnRewardedLoaded));
    subscriptions_.rewarded[1] = rew.onLoadFailed.subscribe(onError(&MediationAds::OnRewardedLoadFailed));
    subscriptions_.rewarded[2] = rew.onOpened.subscribe(on(&MediationAds::OnRewardedOpened));
    subscriptions_.rewarded[3] = rew.onOpenFailed.subscribe(onError(&MediationAds::OnRewardedOpenFailed));
    subscriptions_.rewarded[4] = rew.onClosed.subscribe(on(&MediationAds::OnRewardedClosed));
    subscriptions_.rewarded[5] = rew.onEarned.subscribe(on(&MediationAds::OnRewardedEarned));
    rew.setAutoRetry(true);

    // Subscribed ahead of initialise below, so an outcome reported during that call is heard as
    // well.
    subscriptions_.initialised = eng::Ads::onInitialised().subscribe([self](bool ok, const eng::AdError& e) {
        if (auto* m = self.get()) m->OnInitialized(ok, e.toString());
    });
    // Stays false in a duplicate that returned early above, which keeps its onDestroy from
    // touching subscriptions it does not own.
    subscribed_ = true;

    // The application key is a deployment setting (data/deployment.json), not the game's.
    eng::Ads::initialise(GameContent::get().deployment.adAppKey);
    // These two calls start the cycle; later loads are requested when an ad closes or fails to
    // open.
    LoadInterstitial();
    LoadRewardedAds();
}

void MediationAds::onDestroy() {
    // Ids from another engine session mean nothing in this one, and removing them could hit
    // someone else's subscription, so they are left alone.
    if (!subscribed_ || subscriptions_.session != eng::Engine::session()) return;
    subscribed_ = false;
    eng::AdUnit& inter = eng::Ads::interstitial();
    inter.onLoaded.unsubscribe(subscriptions_.interstitial[0]);
    inter.onLoadFailed.unsubscribe(subscriptions_.interstitial[1]);
    inter.onOpened.unsubscribe(subscriptions_.interstitial[2]);
    inter.onOpenFailed.unsubscribe(subscriptions_.interstitial[3]);
    inter.onClosed.unsubscribe(subscriptions_.interstitial[4]);
    eng::AdUnit& rew = eng::Ads::rewarded();
    rew.onLoaded.unsubscribe(subscriptions_.rewarded[0]);
    rew.onLoadFailed.unsubscribe(subscriptions_.rewarded[1]);
    rew.onOpened.unsubscribe(subscriptions_.rewarded[2]);
    rew.onOpenFailed.unsubscribe(subscriptions_.rewarded[3]);
    rew.onClosed.unsubscribe(subscriptions_.rewarded[4]);
    rew.onEarned.unsubscribe(subscriptions_.rewarded[5]);
    eng::Ads::onInitialised().unsubscribe(subscriptions_.initialised);
}

void MediationAds::LoadInterstitial() { eng::Ads::interstitial().load(); }
void MediationAds::LoadRewardedAds() { eng::Ads::rewarded().load(); }

// The outcome is logged and nothing else; the first loads are requested by start without waiting
// for it.
void MediationAds::OnInitialized(bool success, const std::string& error) {
    if (!showLog) return;
    if (success) adLog("initialisation succeeded");
    else adLog("initialisation failed: " + error);
}

// --- interstitial ----------------------------------------------------------------------------
void MediationAds::OnInterstitialLoaded() {
    if (showLog) adLog("interstitial ad loaded");
}
void MediationAds::OnInterstitialLoadFailed(const std::string& error) {
    if (showLog) adLog("interstitial ad failed to load: " + error);  // the SDK retries by itself
}
void MediationAds::OnInterstitialOpened() {
    if (showLog) adLog("interstitial ad opened");
}
void MediationAds::OnInterstitialOpenFailed(const std::string& error) {
    if (showLog) adLog("interstitial ad failed to open: " + error);
    // An opening failure is not a load failure, so the next ad is requested here explicitly.
    LoadInterstitial();
}
void MediationAds::OnInterstitialClosed() {
    if (showLog) adLog("interstitial ad closed");
    LoadInterstitial();
}

// --- rewarded --------------------------------------------------------------------------------
void MediationAds::OnRewardedLoaded() {
    if (showLog) adLog("rewarded ad loaded");
}
void MediationAds::OnRewardedLoadFailed(const std::string& error) {
    if (showLog) adLog("rewarded ad failed to load: " + error);  // the SDK retries by itself
}
void MediationAds::OnRewardedOpened() {
    if (showLog) adLog("rewarded ad opened");
}
void MediationAds::OnRewardedOpenFailed(const std::string& error) {
    if (showLog) adLog("rewarded ad failed to open: " + error);
    if (Action f = rewardFailedAction) f();
    LoadRewardedAds();
}
void MediationAds::OnRewardedEarned() {
    if (showLog) adLog("rewarded ad earned its reward");
    if (Action f = rewardGrantAction) f();
    hasRewarded = true;
}
void MediationAds::OnRewardedClosed() {
    if (showLog) adLog("rewarded ad closed");
    // The skip action runs when the view ended without a reward. Events closed alone give skip;
    // earned and then closed give grant and no skip.
    if (Action f = rewardSkipAction; !hasRewarded && f) f();
    LoadRewardedAds();
}
