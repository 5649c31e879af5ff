// AdsCommon.cpp - the calls of platform/Ads.h, forwarded to the ad subsystem. Without one
// (the engine not started) the ad objects hold no ad and report nothing; the first such call
// logs one warning.
#include <exception>

#include "engine/ads/HouseAds.h"
#include "platform/Log.h"

namespace eng {

namespace {
// Stand-ins used while no ad subsystem runs: listeners may subscribe, nothing is raised.
AdUnit& nullUnit(AdFormat f) {
    // Listeners added to these units stay with them. Once a subsystem runs, Ads::interstitial()
    // and Ads::rewarded() return its units instead, so subscribe after the engine has started.
    static AdUnit interstitial(AdFormat::Interstitial), rewarded(AdFormat::Rewarded);
    return f == AdFormat::Rewarded ? rewarded : interstitial;
}
AdEvent<bool, const AdError&>& nullInitialised() {
    static AdEvent<bool, const AdError&> e;
    return e;
}
// Used by the calls that act. Queries such as isLoaded() ask ads::system() directly, so polling
// them logs nothing.
ads::HouseAdsSystem* serving() {
    if (auto* s = ads::system()) return s;
    static bool warned = false;
    if (!warned) {
        warned = true;
        Log::warning("Ads: no ad subsystem is running; ads stay unavailable");
    }
    return nullptr;
}
}  // namespace

void detail::guardedAdCall(const char* what, const std::function<void()>& fn) { guardedCall(what, fn); }

std::string AdError::toString() const { return std::to_string(int(code)) + " " + message; }

const char* toString(AdFormat f) { return f == AdFormat::Rewarded ? "rewarded" : "interstitial"; }

// Ignored while this format is loading or loaded. The result comes later, in a frame step, as
// onLoaded or onLoadFailed.
void AdUnit::load() {
    if (auto* s = serving()) s->load(format_);
}
bool AdUnit::isLoaded() const {
    auto* s = ads::system();
    return s && s->isLoaded(format_);
}
// Refused with onOpenFailed when nothing is loaded or another ad is showing; the second case keeps
// the loaded ad for a later try.
void AdUnit::show() {
    if (auto* s = serving()) s->show(format_);
}

AdEvent<bool, const AdError&>& Ads::onInitialised() {
    auto* s = ads::system();
    return s ? s->initialised : nullInitialised();
}
// The outcome is set before this returns, so load() may follow at once; only the onInitialised
// event waits for the frame step. An empty key makes it fail.
void Ads::initialise(const std::string& appKey) {
    if (auto* s = serving()) s->initialise(appKey);
}
bool Ads::isInitialised() {
    auto* s = ads::system();
    return s && s->isInitialised();
}
AdUnit& Ads::interstitial() {
    auto* s = ads::system();
    return s ? s->unit(AdFormat::Interstitial) : nullUnit(AdFormat::Interstitial);
}
AdUnit& Ads::rewarded() {
    auto* s = ads::system();
    return s ? s->unit(AdFormat::Rewarded) : nullUnit(AdFormat::Rewarded);
}

// --- HouseAds controls ---------------------------------------------------------------------
void HouseAds::scriptLoad(AdFormat f, bool fills) {
    // Each load completed after a successful initialisation uses up one scripted result; when none
    // is left, the chance in "ads.fillRate" decides.
    if (auto* s = serving()) s->scriptLoad(f, fills);
}
void HouseAds::scriptOpen(AdFormat f, bool opens) {
    if (auto* s = serving()) s->scriptOpen(f, opens);
}
void HouseAds::scriptEarnAfterClose() {
    // Applies to the next rewarded ad that opens, then resets. If its countdown has ended by the
    // time it closes, onEarned is queued one frame after onClosed.
    if (auto* s = serving()) s->scriptEarnAfterClose();
}
bool HouseAds::isShowing() {
    auto* s = ads::system();
    return s && s->isShowing();
}
AdFormat HouseAds::showingFormat() {
    auto* s = ads::system();
    // Interstitial is also the answer without a subsystem, so check isShowing() first.
    return s ? s->showingFormat() : AdFormat::Interstitial;
}
SceneObject* HouseAds::panel() {
    auto* s = ads::system();
    return s ? s->panel() : nullptr;
}
Button* HouseAds::closeButton() {
    auto* s = ads::system();
    return s ? s->closeButton() : nullptr;
}
Text* HouseAds::countdownText() {
    auto* s = ads::system();
    return s ? s->countdownText() : nullptr;
}
float HouseAds::countdownRemaining() {
    auto* s = ads::system();
    return s ? s->countdownRemaining() : 0.0f;
}
void HouseAds::finishCountdown() {
    // Ends the countdown but leaves the ad open: it still has to be closed.
    if (auto* s = serving()) s->finishCountdown();
}

}  // namespace eng
