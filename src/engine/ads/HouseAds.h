// HouseAds.h - the house-ad backend of platform/Ads.h, shared by the files of engine/ads.
// Not for game code.
//
// Implemented: initialisation with an application key, one interstitial and one rewarded ad
// object, loads with a set delay and fill rate, automatic retry of failed loads, a full-screen
// panel with a real-time countdown and a close button, scripted outcomes for tests.
// Not implemented: consent and privacy prompts, placements, frequency caps, revenue events —
// the house ads need none of them.
// Dependencies: the interface widgets of platform/Ui.h (the renderer draws the panel); the
// stored settings listed in platform/Ads.h. The same in a window and headless.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/Ads.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"

namespace eng::ads {

// Adds the ad subsystem. Called from engine/Backends.cpp.
void installAds();

class HouseAdsSystem final : public Subsystem {
public:
    const char* name() const override { return "house-ads"; }
    void update() override;
    void onShutdown() override;

    // --- the SDK's calls (platform/Ads.h forwards here) -------------------------------------
    void initialise(const std::string& appKey);
    void load(AdFormat f);
    bool isLoaded(AdFormat f) const { return state(f).loaded; }
    void show(AdFormat f);
    AdUnit& unit(AdFormat f) { return f == AdFormat::Rewarded ? rewarded_ : interstitial_; }

    AdEvent<bool, const AdError&> initialised;
    bool isInitialised() const { return init_ == Init::Ok; }

    // --- controls (HouseAds) -----------------------------------------------------------------
    void scriptLoad(AdFormat f, bool fills) { state(f).loadScript.push_back(fills); }
    void scriptOpen(AdFormat f, bool opens) { state(f).openScript.push_back(opens); }
    void scriptEarnAfterClose() { earnAfterCloseScript_ = true; }
    bool isShowing() const { return view_.showing; }
    AdFormat showingFormat() const { return view_.format; }
    SceneObject* panel() const { return view_.panel.get(); }
    Button* closeButton() const { return view_.close.get(); }
    Text* countdownText() const { return view_.countdown.get(); }
    float countdownRemaining() const;
    void finishCountdown();
    void close();  // the close button's action

private:
    enum class Init { None, Pending, Ok, Failed };
    struct UnitState {
        bool loading = false;
        double loadDue = 0;
        bool loaded = false;
        bool retryPending = false;
        double retryDue = 0;
        std::deque<bool> loadScript, openScript;
    };
    struct View {
        bool showing = false;
        AdFormat format = AdFormat::Interstitial;
        double endsAt = 0;          // real time
        bool countdownDone = false;
        bool earnAfterClose = false;
        Ref<SceneObject> panel;
        Ref<Button> close;
        Ref<Text> countdown;
    };
    struct Pending {
        uint64_t notBeforeFrame;
        std::function<void()> raise;
    };

    UnitState& state(AdFormat f) { return f == AdFormat::Rewarded ? rewardedState_ : interstitialState_; }
    const UnitState& state(AdFormat f) const { return f == AdFormat::Rewarded ? rewardedState_ : interstitialState_; }
    void queue(std::function<void()> raise, int framesLater = 0);
    void completeLoad(AdFormat f);
    void stepCountdown();
    void buildPanel();
    void refreshPanel();

    AdUnit interstitial_{AdFormat::Interstitial};
    AdUnit rewarded_{AdFormat::Rewarded};
    UnitState interstitialState_, rewardedState_;
    Init init_ = Init::None;
    std::string appKey_;
    bool earnAfterCloseScript_ = false;
    View view_;
    std::vector<Pending> pending_;
    std::mt19937 rng_{0x5eed5u};  // fixed seed: fill draws repeat from run to run
};

// The live ad subsystem, or null when the engine runs without one.
HouseAdsSystem* system();

}  // namespace eng::ads
