// The ad broker as its callers see it: every outcome of a rewarded request, driven through the
// house-ad SDK's scripted outcomes; interstitials; the readiness query and the answering
// request; one broker across scene loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsFixture.h"
#include "ads/AdManager.h"
#include "ads/AdsSetup.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

using namespace eng;

namespace {

// Records which caller's action ran, and whether it ran inside the request call ("@call").
struct Recorder {
    std::vector<std::string> seen;
    // True only while request() is on the stack.
    bool inCall = false;
    AdManager::Action action(const std::string& what) {
        // inCall is read when the action runs, not when it is made, so one action can record
        // "A:failed@call" or "A:failed". The lambda keeps a pointer to this Recorder, which must
        // outlive any run of it.
        return [this, what] { seen.push_back(what + (inCall ? "@call" : "")); };
    }
    void request(const std::string& who) {
        inCall = true;
        AdManager::instance->ShowGoogleRewardAd(action(who + ":grant"), action(who + ":skip"), action(who + ":failed"));
        inCall = false;
    }
};

class Broker : public AdsTest {
protected:
    // Places the broker and lets both first loads finish.
    void placeAndLoad() {
        placeAdManager();
        // Long enough for the fixture's 0.5 s loads, and too short for the 2 s retry after a
        // failed one.
        Engine::runSeconds(1.0);
        ASSERT_TRUE(AdManager::instance);
    }
    // A failed ASSERT in a helper leaves only the helper; the test itself carries on and reports
    // further failures.
    static void showPanel() { ASSERT_TRUE(runUntil([] { return HouseAds::isShowing(); }, 1.0)); }
    static void watchToReward() {
        showPanel();
        HouseAds::finishCountdown();
        // The frames let the reward reach the broker before a test presses close, which is what
        // separates a grant from a skip.
        Engine::runFrames(2);
    }
    static void pressClose() {
        ASSERT_TRUE(HouseAds::pressClose());
        Engine::runFrames(3);
    }
};

// One row of the table below. A null beforeStart is an empty function and means the SDK keeps its
// normal behaviour.
struct Outcome {
    const char* name;
    std::function<void()> beforeStart;          // scripts the SDK before the broker starts
    std::function<void(Recorder&)> drive;       // requests and drives the panel
    std::vector<std::string> expected;          // actions in the order they ran
};

}  // namespace

TEST_F(Broker, EachRewardedOutcomeRunsTheRightActionsOnce) {
    const std::vector<Outcome> outcomes = {
        {"no fill: failed runs inside the call",
         [] { HouseAds::scriptLoad(AdFormat::Rewarded, false); },
         [](Recorder& r) { r.request("A"); Engine::runSeconds(1.0); },
         {"A:failed@call"}},
        {"open failure: failed later",
         [] { HouseAds::scriptOpen(AdFormat::Rewarded, false); },
         [](Recorder& r) {
             // The ad is loaded, so the request is accepted and the failure comes only when the
             // panel tries to open. The missing "@call" in the expected entry checks the same
             // thing.
             r.request("A");
             EXPECT_TRUE(r.seen.empty()) << "an open failure is reported by the SDK, not inside the call";
             Engine::runFrames(3);
         },
         {"A:failed"}},
        {"watched to the reward: grant once, no skip at the close",
         nullptr,
         [](Recorder& r) { r.request("A"); watchToReward(); pressClose(); },
         {"A:grant"}},
        {"closed early: skip once",
         nullptr,
         [](Recorder& r) { r.request("A"); showPanel(); pressClose(); },
         {"A:skip"}},
        {"earned after closed: skip at the close, then grant",
         [] { HouseAds::scriptEarnAfterClose(); },
         [](Recorder& r) { r.request("A"); watchToReward(); pressClose(); },
         {"A:skip", "A:grant"}},
        {"second request before the first closes: only the second's actions run",
         nullptr,
         [](Recorder& r) {
             r.request("A");
             showPanel();
             // B's actions replace A's. B's request fails at once, yet the panel opened for A then
             // pays its reward to B, so no action of A appears in the expected list.
             r.request("B");  // the one rewarded ad is on screen: nothing is loaded for B
             watchToReward();
             pressClose();
         },
         {"B:failed@call", "B:grant"}},
    };
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.name);
        // The order matters: the script must go to the new engine's SDK, and before
        // placeAndLoad(), which starts the first load.
        startEngine();  // a fresh engine, SDK and broker for each outcome
        if (o.beforeStart) o.beforeStart();
        placeAndLoad();
        Recorder r;
        o.drive(r);
        EXPECT_EQ(r.seen, o.expected);
        EXPECT_FALSE(HouseAds::isShowing());
        // Whatever happened, a rewarded ad is loading again (after a failed load the SDK's
        // retry brings it; after a view or an open failure the broker asks for one).
        EXPECT_TRUE(runUntil([] { return AdManager::instance->CheckRewardAdReadiness(); }, 4.0));
        // More time passes with no request, so an action that ran twice or too late would show up
        // as an extra entry.
        Engine::runSeconds(2.0);
        EXPECT_EQ(r.seen, o.expected) << "no action runs late";
    }
}

TEST_F(Broker, InterstitialShowsWhenLoadedAndIsDroppedSilentlyOtherwise) {
    HouseAds::scriptLoad(AdFormat::Interstitial, false);
    // Set before the broker is placed. At 30 s no retry can load an ad while the first half of the
    // test expects none.
    Settings::setFloat("ads.retryDelay", 30.0f);
    std::vector<std::string> lines;
    // Info lines are left out, so the check below concerns warnings and errors. The callback
    // writes to a local vector and is therefore unsubscribed before the test can return.
    int sub = Log::subscribe([&](LogLevel level, const std::string& l) { if (level != LogLevel::Info) lines.push_back(l); });
    placeAndLoad();
    AdManager::instance->ShowGoogleInterstitialAd();
    Engine::runFrames(3);
    EXPECT_FALSE(HouseAds::isShowing());
    EXPECT_TRUE(lines.empty()) << "nothing is reported: " << (lines.empty() ? "" : lines[0]);
    Log::unsubscribe(sub);

    // About 1 s has already passed, so 31 s more covers the 30 s retry delay and the 0.5 s load.
    ASSERT_TRUE(runUntil([] { return Ads::interstitial().isLoaded(); }, 31.0)) << "the SDK retries the failed load";
    AdManager::instance->ShowGoogleInterstitialAd();
    showPanel();
    EXPECT_EQ(HouseAds::showingFormat(), AdFormat::Interstitial);
    // Calls the SDK directly, because the fixture's pressClose() asserts that the press succeeds.
    EXPECT_FALSE(HouseAds::pressClose()) << "an interstitial cannot be closed during its countdown";
    HouseAds::finishCountdown();
    Engine::runFrames(1);
    pressClose();
    EXPECT_FALSE(HouseAds::isShowing());
    EXPECT_TRUE(runUntil([] { return Ads::interstitial().isLoaded(); }, 2.0)) << "a new interstitial is loaded after the close";
}

TEST_F(Broker, AnsweringRequestShowsOnlyWhenAnAdIsReady) {
    HouseAds::scriptLoad(AdFormat::Rewarded, false);
    placeAndLoad();
    Recorder r;
    ASSERT_FALSE(AdManager::instance->CheckRewardAdReadiness());
    MediationAds* m = AdManager::instance->mediationAds.get();
    ASSERT_NE(m, nullptr);
    // Unlike ShowGoogleRewardAd, which runs the failed action inside the call, this request
    // answers false and leaves the caller to react.
    EXPECT_FALSE(AdManager::instance->ShowGoogleRewardAdReturn(r.action("A:grant"), r.action("A:skip"), r.action("A:failed")));
    EXPECT_TRUE(r.seen.empty()) << "nothing shown means no action runs";
    // An action left stored here could run on the outcome of a later ad that this caller never
    // asked for.
    EXPECT_FALSE(m->rewardFailedAction) << "and none is kept";

    // The failed first load is retried after 2 s and takes 0.5 s, so the same request can now be
    // tried with an ad ready.
    ASSERT_TRUE(runUntil([] { return AdManager::instance->CheckRewardAdReadiness(); }, 4.0));
    EXPECT_TRUE(AdManager::instance->ShowGoogleRewardAdReturn(r.action("A:grant"), r.action("A:skip"), r.action("A:failed")));
    watchToReward();
    pressClose();
    EXPECT_EQ(r.seen, std::vector<std::string>{"A:grant"});
}

TEST_F(Broker, OneBrokerAcrossSceneLoads) {
    // Cleared here and at the end, so that scenes registered by one test do not mix with those of
    // another.
    BuildList::clear();
    BuildList::add("MainMenu", [](Scene&) { placeAdManager(); });
    BuildList::add("Run", [](Scene&) { placeAdManager(); });
    ASSERT_TRUE(SceneManager::loadScene("MainMenu"));
    Engine::runFrames(2);
    AdManager* first = AdManager::instance.get();
    ASSERT_NE(first, nullptr);
    // Both scenes place a broker, so each load creates a second one next to the broker kept from
    // the first scene. Returning to MainMenu also covers loading the same scene twice.
    for (const char* next : {"Run", "MainMenu"}) {
        SCOPED_TRACE(next);
        ASSERT_TRUE(SceneManager::loadScene(next));
        // Gives the extra broker time to remove itself before the objects are counted.
        Engine::runFrames(3);
        EXPECT_EQ(AdManager::instance.get(), first);
        EXPECT_EQ(findObjectsOfType<AdManager>().size(), 1u) << "the later copy removed itself";
        EXPECT_EQ(findObjectsOfType<MediationAds>().size(), 1u);
        // A second listener would handle each close twice, and could run a caller's actions twice.
        EXPECT_EQ(Ads::rewarded().onClosed.listenerCount(), 1) << "only the first wrapper listens to the SDK";
    }
    Recorder r;
    ASSERT_TRUE(runUntil([] { return AdManager::instance->CheckRewardAdReadiness(); }, 2.0));
    // A full request after the loads shows that the surviving broker still works, not merely that
    // it exists.
    r.request("A");
    watchToReward();
    pressClose();
    EXPECT_EQ(r.seen, std::vector<std::string>{"A:grant"});
    BuildList::clear();
}

TEST_F(Broker, EmptyApplicationKeyFailsInitialisationAndLoads) {
    GameContent c = GameContent::get();
    c.deployment.adAppKey = "";
    // Installed before the broker is placed, so that initialisation sees the empty key. The
    // fixture's TearDown() puts the saved content back for later tests.
    GameContent::install(c);
    std::vector<std::string> lines;
    int sub = Log::subscribe([&](LogLevel, const std::string& l) { lines.push_back(l); });
    buildDeferred([] {
        placeAdManager();
        // Switched on in the same build that places the broker, so it is set before the frames in
        // which the loads fail.
        findObjectOfType<MediationAds>()->showLog = true;
    });
    Engine::runSeconds(1.0);
    Log::unsubscribe(sub);
    auto logged = [&](const std::string& part) {
        // Searches for a part of each line, so text around the message does not matter.
        for (auto& l : lines) if (l.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("House Ads: initialisation failed: 2 The application key is empty"));
    EXPECT_TRUE(logged("House Ads: rewarded ad failed to load: 1 The ad SDK is not initialised"));
    Recorder r;
    r.request("A");
    // With no ad able to load, a request takes the ordinary no-fill path and the caller still gets
    // its answer inside the call.
    EXPECT_EQ(r.seen, std::vector<std::string>{"A:failed@call"}) << "the game keeps running without ads";
}

TEST_F(Broker, AnActionMayAskAgain) {
    // With nothing loaded the failed action runs inside the call; asking again from inside it
    // replaces the stored actions while the first one is still running.
    HouseAds::scriptLoad(AdFormat::Rewarded, false);
    // Keeps the retry well away, so every request in the chain finds nothing loaded.
    Settings::setFloat("ads.retryDelay", 30.0f);
    placeAndLoad();
    int failures = 0;
    // Captured by reference so that the function can pass itself on; it has to stay alive until
    // the last nested call returns.
    std::function<void()> again = [&] {
        // The first and second failures ask again and the third, with failures at 3, stops.
        if (++failures < 3) AdManager::instance->ShowGoogleRewardAd(nullptr, nullptr, again);
    };
    // All three failures happen inside this one call, so the count can be checked without running
    // a frame.
    AdManager::instance->ShowGoogleRewardAd(nullptr, nullptr, again);
    EXPECT_EQ(failures, 3);
}
