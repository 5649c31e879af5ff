// The house-ad SDK on its own: initialisation, load timing and fill, automatic retry, the
// panel's real-time countdown, and closing it through the interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AdsFixture.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "platform/Ui.h"

using namespace eng;

namespace {

// Records every event of both ad objects and of initialisation as short strings.
struct Events {
    // Entries read "<format> <event>", with the numeric error code added to failures, as in
    // "rewarded openFailed 4". They are kept in order of arrival, so a test can compare the whole
    // sequence as well as count single entries.
    std::vector<std::string> seen;
    void listen(AdUnit& u) {
        std::string k = toString(u.format());
        // Builds a handler for one failure event. The format name is captured by value because the
        // handler outlives this call; the event word is kept as a bare pointer, so it has to be a
        // string literal.
        auto err = [this, k](const char* what) {
            return [this, k, what](const AdError& e) { seen.push_back(k + " " + what + " " + std::to_string(int(e.code))); };
        };
        u.onLoaded.subscribe([this, k] { seen.push_back(k + " loaded"); });
        u.onLoadFailed.subscribe(err("loadFailed"));
        u.onOpened.subscribe([this, k] { seen.push_back(k + " opened"); });
        u.onOpenFailed.subscribe(err("openFailed"));
        u.onClosed.subscribe([this, k] { seen.push_back(k + " closed"); });
        u.onEarned.subscribe([this, k] { seen.push_back(k + " earned"); });
    }
    // The handlers capture this object's address, so it must stay where it was created while
    // events can still arrive. Create it before Ads::initialise(), or the outcome of the
    // initialisation may go unrecorded.
    Events() {
        listen(Ads::interstitial());
        listen(Ads::rewarded());
        Ads::onInitialised().subscribe([this](bool ok, const AdError& e) {
            seen.push_back(std::string("initialised ") + (ok ? "ok" : "failed " + std::to_string(int(e.code))));
        });
    }
    int count(const std::string& s) const { return int(std::count(seen.begin(), seen.end(), s)); }
    bool has(const std::string& s) const { return count(s) > 0; }
};

class HouseAdsSdk : public AdsTest {
protected:
    // Initialises and waits for a rewarded ad; the one-second limit leaves room for the usual
    // half-second load delay. A failed ASSERT returns from this helper only, and the calling test
    // carries on.
    void loadRewarded() {
        Ads::initialise("test-app-key");
        Ads::rewarded().load();
        ASSERT_TRUE(runUntil([] { return Ads::rewarded().isLoaded(); }, 1.0));
    }
};

}  // namespace

TEST_F(HouseAdsSdk, LoadsTakeTheSetDelayAndReportOnTheFrameLoop) {
    Events ev;
    Ads::initialise("test-app-key");
    Ads::rewarded().load();
    EXPECT_TRUE(ev.seen.empty()) << "nothing is reported inside the call";
    // No frame has run since load(), so the clock still stands at the moment of the request and
    // the difference below is the load delay itself.
    double started = Time::unscaledTime();
    ASSERT_TRUE(runUntil([&] { return ev.has("rewarded loaded"); }, 2.0));
    EXPECT_NEAR(Time::unscaledTime() - started, 0.5, 0.05);
    // Comparing the whole list also fixes the order: initialisation is reported before the load,
    // although both were requested before the first frame.
    EXPECT_EQ(ev.seen, (std::vector<std::string>{"initialised ok", "rewarded loaded"}));

    Ads::rewarded().load();  // already loaded: nothing happens
    Ads::rewarded().show();
    EXPECT_FALSE(ev.has("rewarded opened")) << "opened comes in the ad step, not inside show()";
    Engine::runFrames(1);
    EXPECT_TRUE(ev.has("rewarded opened"));
    EXPECT_FALSE(Ads::rewarded().isLoaded()) << "a view uses the loaded ad up";

    // The rewarded panel is still open here, yet both requests are expected to fail with code 4. A
    // missing ad is reported ahead of the busy screen, which gives code 5 in OneAdOnScreenAtATime.
    Ads::interstitial().show();  // nothing loaded
    Ads::rewarded().show();      // nothing loaded either
    Engine::runFrames(1);
    EXPECT_TRUE(ev.has("interstitial openFailed 4"));
    EXPECT_TRUE(ev.has("rewarded openFailed 4"));
    // Still one: calling load() on an ad that was already loaded did not report a second time.
    EXPECT_EQ(ev.count("rewarded loaded"), 1);
}

TEST_F(HouseAdsSdk, FillRateNoFillAndAutomaticRetry) {
    Events ev;
    Settings::setFloat("ads.fillRate", 0.0f);
    Ads::initialise("test-app-key");
    AdUnit& inter = Ads::interstitial();
    inter.load();
    // Five seconds is long enough to expose an unwanted retry, which would follow about two
    // seconds after the failure at 0.5 s.
    Engine::runSeconds(5.0);
    EXPECT_EQ(ev.count("interstitial loadFailed 3"), 1) << "without the retry option a failed load stays failed";

    inter.setAutoRetry(true);
    inter.load();
    Engine::runSeconds(5.0);  // fails at 0.5 s, retries at 2.5 s (fails at 3.0 s), retries at 5.0 s
    // The total includes the failure from before the option was set: 1 + 2 = 3. The attempt that
    // begins at 5.0 s has not reported yet.
    EXPECT_EQ(ev.count("interstitial loadFailed 3"), 3);
    Settings::setFloat("ads.fillRate", 1.0f);
    // There is no further load() call, so the ad can only come from the automatic retry.
    EXPECT_TRUE(runUntil([&] { return inter.isLoaded(); }, 3.0)) << "the retry picks up the new fill rate";
    EXPECT_EQ(ev.count("interstitial loaded"), 1);
}

TEST_F(HouseAdsSdk, EmptyKeyFailsInitialisationThenLoadsFailUntilAGoodKey) {
    Events ev;
    Ads::initialise("");
    Ads::rewarded().load();
    Engine::runSeconds(1.0);
    // A load requested after a refused initialisation is still answered, with code 1 rather than
    // the no-fill code 3.
    EXPECT_EQ(ev.seen, (std::vector<std::string>{"initialised failed 2", "rewarded loadFailed 1"}));
    EXPECT_FALSE(Ads::isInitialised());

    // A failed initialisation is not final: a second call with another key is accepted, and
    // loading works from then on.
    Ads::initialise("test-app-key");
    Ads::rewarded().load();
    EXPECT_TRUE(runUntil([] { return Ads::rewarded().isLoaded(); }, 1.0));
    EXPECT_TRUE(Ads::isInitialised());
}

TEST_F(HouseAdsSdk, RewardCountdownRunsInRealTimeWhileTheGameIsPaused) {
    Events ev;
    loadRewarded();
    Time::setTimeScale(0.0f);
    // Taken after the pause begins, so the exact comparison at the end holds only if game time
    // does not advance at all.
    double gameTime = Time::time();
    Ads::rewarded().show();
    Engine::runSeconds(4.2);
    ASSERT_TRUE(HouseAds::isShowing());
    // The countdown lasts 5 s, so 5.0 - 4.2 leaves 0.8 s, which the label shows as 1 rather than
    // 0.
    EXPECT_NEAR(HouseAds::countdownRemaining(), 0.8, 0.05);
    ASSERT_NE(HouseAds::countdownText(), nullptr);
    EXPECT_EQ(HouseAds::countdownText()->text, "Reward in 1");
    EXPECT_FALSE(ev.has("rewarded earned"));
    // Brings the view to 5.2 s, just past the end of the countdown.
    Engine::runSeconds(1.0);
    EXPECT_TRUE(ev.has("rewarded earned"));
    EXPECT_EQ(HouseAds::countdownText()->text, "Reward earned");
    EXPECT_TRUE(HouseAds::isShowing()) << "the player closes it";
    EXPECT_EQ(Time::time(), gameTime) << "game time stood still throughout";

    // Goes through the interface by object path instead of HouseAds::pressClose(), so the button's
    // own wiring is covered too.
    EXPECT_TRUE(Ui::click("HouseAdPanel/Close"));
    Engine::runFrames(1);
    EXPECT_FALSE(HouseAds::isShowing());
    EXPECT_EQ(ev.seen.back(), "rewarded closed");
    EXPECT_EQ(ev.count("rewarded earned"), 1);
    // isShowing() is already false; the panel object itself is allowed two more frames to
    // disappear.
    Engine::runFrames(2);
    EXPECT_EQ(findObject("HouseAdPanel"), nullptr) << "the panel is gone";
    Time::setTimeScale(1.0f);
}

TEST_F(HouseAdsSdk, PanelCoversTheGameAndTakesItsClicks) {
    // A game button in the middle of the screen, on an ordinary canvas.
    auto* ui = SceneObject::create("GameUi");
    ui->addComponent<Canvas>()->sortingOrder = 100;
    auto* btnObj = SceneObject::create("Play", ui);
    btnObj->addComponent<RectTransform>()->place({0.5f, 0.5f}, {0, 0}, {300, 300});
    btnObj->addComponent<Image>();
    int gameClicks = 0;
    btnObj->addComponent<Button>()->onClick.addListener([&] { ++gameClicks; });
    Vec2 centre = Ui::screenSize() * 0.5f;
    // Shows that the button can be reached before any ad is up. Without this, the refused click
    // further down would prove nothing about the panel.
    ASSERT_TRUE(Ui::clickAt(centre));
    ASSERT_EQ(gameClicks, 1);

    Events ev;
    loadRewarded();
    Ads::rewarded().show();
    Engine::runFrames(1);
    EXPECT_FALSE(Ui::clickAt(centre)) << "the panel's background takes the click and does nothing";
    EXPECT_EQ(gameClicks, 1);

    // The panel is drawn over the game: its canvas comes last in the draw list.
    auto items = Ui::drawList();
    // Must stop the test when the list is empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().canvas->gameObject()->name(), "HouseAdPanel");

    // Closing before the countdown ends forfeits the reward.
    EXPECT_TRUE(HouseAds::pressClose());
    // Runs beyond the full 5 s, so a countdown that kept going after the close would show up as an
    // earned reward.
    Engine::runSeconds(6.0);
    EXPECT_TRUE(ev.has("rewarded closed"));
    EXPECT_FALSE(ev.has("rewarded earned"));
    ASSERT_TRUE(Ui::clickAt(centre));
    EXPECT_EQ(gameClicks, 2);
}

TEST_F(HouseAdsSdk, OneAdOnScreenAtATime) {
    Events ev;
    Ads::initialise("test-app-key");
    Ads::interstitial().load();
    Ads::rewarded().load();
    ASSERT_TRUE(runUntil([] { return Ads::interstitial().isLoaded() && Ads::rewarded().isLoaded(); }, 1.0));
    // Both requests are made before the next frame, so the order of these two lines decides which
    // ad gets the screen.
    Ads::rewarded().show();
    Ads::interstitial().show();
    Engine::runFrames(1);
    EXPECT_TRUE(ev.has("interstitial openFailed 5"));
    EXPECT_EQ(HouseAds::showingFormat(), AdFormat::Rewarded);
    EXPECT_TRUE(Ads::interstitial().isLoaded()) << "the refused view keeps its ad for later";
}

TEST_F(HouseAdsSdk, LoadsRightAfterInitialisingWorkWithNoLoadDelay) {
    Settings::setFloat("ads.loadDelay", 0.0f);
    Ads::initialise("house-key");
    Ads::rewarded().load();
    // With no delay to wait out, two frames have to be enough for both the initialisation and the
    // load that was requested straight after it.
    Engine::runFrames(2);
    EXPECT_TRUE(Ads::rewarded().isLoaded());
}
