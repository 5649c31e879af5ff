// HouseAds.cpp - the house-ad backend: our own ads, served without a network.
//
// A load completes after "ads.loadDelay" seconds of real time and fills with the chance
// "ads.fillRate" (or as a test scripted it). A shown ad is a full-screen panel over the game:
// its own Canvas at a sorting order above every game canvas, a background Image that takes
// all clicks (so nothing below can be pressed while the ad shows), a countdown Text and a
// close Button. The countdown runs in real time, because reward screens pause the game.
//   rewarded:     the reward is earned when the countdown ends; the close button is there from
//                 the start, and closing before the end forfeits the reward.
//   interstitial: the close button appears when the countdown ends.
// Events are queued and raised in this subsystem's frame step, after the behaviours' frame
// calls, so no listener runs inside the call that caused its event.
#include "engine/ads/HouseAds.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/Ui.h"

namespace eng::ads {

namespace {
constexpr int kPanelSortingOrder = 30000;  // above every canvas the game builds
constexpr float kDefaultLoadDelay = 1.0f;
constexpr float kDefaultFillRate = 1.0f;
constexpr float kDefaultRetryDelay = 5.0f;
constexpr float kDefaultCountdown = 5.0f;

double now() { return Time::unscaledTime(); }

// A stored setting as a non-negative number of seconds (a bad value falls back to the default).
float secondsSetting(const char* key, float fallback) {
    float v = Settings::getFloat(key, fallback);
    return std::isfinite(v) && v >= 0 ? v : fallback;
}
}  // namespace

void installAds() { Engine::addSubsystem(std::make_shared<HouseAdsSystem>()); }

HouseAdsSystem* system() { return Engine::isInitialised() ? Engine::subsystem<HouseAdsSystem>() : nullptr; }

void HouseAdsSystem::queue(std::function<void()> raise, int framesLater) {
    pending_.push_back({Time::frameCount() + uint64_t(framesLater), std::move(raise)});
}

// --- initialisation --------------------------------------------------------------------------
void HouseAdsSystem::initialise(const std::string& appKey) {
    appKey_ = appKey;
    init_ = Init::Pending;
    bool ok = !appKey.empty();
    AdError error;
    if (!ok) {
        error = {AdErrorCode::InvalidAppKey, "The application key is empty; set adAppKey in deployment.json"};
        Log::warning("Ads: initialisation failed: " + error.toString());
    }
    // The state is final at once (loads requested right after see it); only the event waits
    // for the frame step, like every SDK event.
    init_ = ok ? Init::Ok : Init::Failed;
    queue([this, ok, error] { initialised.raise(ok, error); });
}

// --- loading ---------------------------------------------------------------------------------
void HouseAdsSystem::load(AdFormat f) {
    UnitState& s = state(f);
    if (s.loading || s.loaded) return;
    s.retryPending = false;
    s.loading = true;
    s.loadDue = now() + secondsSetting("ads.loadDelay", kDefaultLoadDelay);
}

void HouseAdsSystem::completeLoad(AdFormat f) {
    UnitState& s = state(f);
    s.loading = false;
    AdError error;
    if (init_ != Init::Ok) {
        // Initialisation failed or never ran: every load fails (the retry keeps trying, so a
        // later successful initialise() is picked up).
        error = {AdErrorCode::NotInitialised, "The ad SDK is not initialised"};
    } else {
        bool fills;
        if (!s.loadScript.empty()) {
            fills = s.loadScript.front();
            s.loadScript.pop_front();
        } else {
            float rate = std::clamp(Settings::getFloat("ads.fillRate", kDefaultFillRate), 0.0f, 1.0f);
            fills = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_) < rate;
        }
        if (!fills) error = {AdErrorCode::NoFill, "No ad to serve"};
    }
    AdUnit& u = unit(f);
    if (error.ok()) {
        s.loaded = true;
        queue([&u] { u.onLoaded.raise(); });
        return;
    }
    if (u.autoRetry()) {
        s.retryPending = true;
        s.retryDue = now() + secondsSetting("ads.retryDelay", kDefaultRetryDelay);
    }
    queue([&u, error] { u.onLoadFailed.raise(error); });
}

// --- showing ---------------------------------------------------------------------------------
void HouseAdsSystem::show(AdFormat f) {
    UnitState& s = state(f);
    AdUnit& u = unit(f);
    auto fail = [&](AdError e) { queue([&u, e] { u.onOpenFailed.raise(e); }); };
    if (!s.loaded) return fail({AdErrorCode::NotLoaded, "No ad is loaded"});
    if (view_.showing) return fail({AdErrorCode::AlreadyShowing, "Another ad is on screen"});
    s.loaded = false;  // a view uses the loaded ad up, whether it opens or not
    if (!s.openScript.empty()) {
        bool opens = s.openScript.front();
        s.openScript.pop_front();
        if (!opens) return fail({AdErrorCode::OpenFailed, "The ad could not be shown"});
    }
    view_ = View{};
    view_.showing = true;
    view_.format = f;
    view_.endsAt = now() + secondsSetting("ads.countdown", kDefaultCountdown);
    if (f == AdFormat::Rewarded) {
        view_.earnAfterClose = earnAfterCloseScript_;
        earnAfterCloseScript_ = false;
    }
    buildPanel();
    refreshPanel();
    queue([&u] { u.onOpened.raise(); });
}

float HouseAdsSystem::countdownRemaining() const {
    if (!view_.showing || view_.countdownDone) return 0.0f;
    return float(std::max(0.0, view_.endsAt - now()));
}

void HouseAdsSystem::finishCountdown() {
    if (!view_.showing) return;
    view_.endsAt = std::min(view_.endsAt, now());
    stepCountdown();
}

void HouseAdsSystem::stepCountdown() {
    if (!view_.showing || view_.countdownDone || now() < view_.endsAt) return;
    view_.countdownDone = true;
    if (view_.format == AdFormat::Rewarded && !view_.earnAfterClose) {
        AdUnit& u = rewarded_;
        queue([&u] { u.onEarned.raise(); });
    }
    refreshPanel();
}

void HouseAdsSystem::close() {
    if (!view_.showing) return;
    if (view_.format == AdFormat::Interstitial && !view_.countdownDone) return;
    bool earnLate = view_.format == AdFormat::Rewarded && view_.countdownDone && view_.earnAfterClose;
    AdUnit& u = unit(view_.format);
    if (auto* p = view_.panel.get()) destroy(p);
    view_ = View{};
    queue([&u] { u.onClosed.raise(); });
    if (earnLate) {
        AdUnit& r = rewarded_;
        queue([&r] { r.onEarned.raise(); }, 1);
    }
}

void HouseAdsSystem::buildPanel() {
    auto* root = SceneObject::create("HouseAdPanel");
    keepAcrossLoads(root);
    auto* canvas = root->addComponent<Canvas>();
    canvas->sortingOrder = kPanelSortingOrder;
    canvas->scaleMode = CanvasScaleMode::Expand;  // the 900-unit title fits a portrait phone too

    auto* bg = SceneObject::create("Background", root);
    bg->addComponent<RectTransform>()->stretchToParent();
    auto* bgImage = bg->addComponent<Image>();
    bgImage->color = Color{0.07f, 0.09f, 0.13f, 0.97f};

    auto* title = SceneObject::create("Title", root);
    title->addComponent<RectTransform>()->place({0.5f, 0.5f}, {0, 120}, {900, 80});
    auto* titleText = title->addComponent<Text>();
    titleText->text = view_.format == AdFormat::Rewarded ? "Watch to earn your reward" : "Advertisement";
    titleText->fontSize = 48;
    titleText->bold = true;

    auto* count = SceneObject::create("Countdown", root);
    count->addComponent<RectTransform>()->place({0.5f, 0.5f}, {0, 0}, {900, 100});
    auto* countText = count->addComponent<Text>();
    countText->fontSize = 64;

    auto* closeObj = SceneObject::create("Close", root);
    closeObj->addComponent<RectTransform>()->place({1.0f, 1.0f}, {-24, -24}, {160, 64});
    auto* closeImage = closeObj->addComponent<Image>();
    closeImage->color = Color{0.85f, 0.85f, 0.88f, 1.0f};
    auto* button = closeObj->addComponent<Button>();
    button->onClick.addListener([] {
        if (auto* s = system()) s->close();
    });
    auto* label = SceneObject::create("Label", closeObj);
    label->addComponent<RectTransform>()->stretchToParent();
    auto* labelText = label->addComponent<Text>();
    labelText->text = "Close";
    labelText->fontSize = 28;
    labelText->color = Color{0.1f, 0.1f, 0.1f, 1.0f};

    view_.panel = root;
    view_.close = button;
    view_.countdown = countText;
}

void HouseAdsSystem::refreshPanel() {
    Text* text = view_.countdown.get();
    if (!text) return;
    bool rewarded = view_.format == AdFormat::Rewarded;
    if (!view_.countdownDone) {
        int secs = int(std::ceil(countdownRemaining()));
        text->text = (rewarded ? "Reward in " : "Close in ") + std::to_string(secs);
    } else {
        text->text = rewarded ? "Reward earned" : "";
    }
    if (Button* b = view_.close.get()) b->gameObject()->setActive(rewarded || view_.countdownDone);
}

// --- the frame step --------------------------------------------------------------------------
void HouseAdsSystem::update() {
    double t = now();
    for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded}) {
        UnitState& s = state(f);
        if (s.loading && t >= s.loadDue) completeLoad(f);
        if (s.retryPending && t >= s.retryDue) {
            s.retryPending = false;
            load(f);
        }
    }
    if (view_.showing) {
        if (!view_.panel) {
            // Something destroyed the panel (it is kept across loads, so only code can): the
            // view is over, without its reward unless it had earned it.
            view_.countdownDone = view_.countdownDone || view_.format == AdFormat::Interstitial;
            close();
        } else {
            stepCountdown();
            refreshPanel();
        }
    }
    // Raise what is due, in order. Events queued by listeners wait for the next frame.
    uint64_t frame = Time::frameCount();
    std::vector<Pending> due;
    std::vector<Pending> later;
    for (auto& p : pending_) (p.notBeforeFrame <= frame ? due : later).push_back(std::move(p));
    pending_ = std::move(later);
    for (auto& p : due) p.raise();
}

void HouseAdsSystem::onShutdown() {
    pending_.clear();
    view_ = View{};
}

}  // namespace eng::ads

namespace eng {
bool HouseAds::pressClose() {
    auto* s = ads::system();
    Button* b = s ? s->closeButton() : nullptr;
    if (!b || !b->gameObject()->activeInHierarchy()) return false;
    return bool(Ui::click(b));
}
}  // namespace eng
