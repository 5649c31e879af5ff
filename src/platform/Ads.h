// Ads.h - the ad-mediation SDK: initialisation, one shared interstitial and one shared rewarded
// ad object with load, is-loaded, show and their events.
//
// Section map
//   1. AdError, AdFormat   what went wrong; the two kinds of ad
//   2. AdEvent             a list of listeners, called on the frame loop
//   3. AdUnit              one shared ad object: events, automatic retry, load, isLoaded, show
//   4. Ads                 the SDK: initialised event, initialise, the two ad objects
//   5. HouseAds            the house-ad backend's test and debug controls
//
// Timing. Every event is delivered on the frame loop, in the ad subsystem's frame step (after
// the behaviours' frame calls), never from inside the call that caused it: load(), show() and
// initialise() return before anything they lead to is reported. Events keep the order in which
// they happened.
//
// The serving backend (engine/ads/HouseAds.cpp) shows our own house ads, the same with or
// without a window: a full-screen panel with a countdown and a close button, drawn over the
// game by the interface renderer. Loads take a set time and fill at a set rate; the
// countdown runs in real (unscaled) time, so it keeps running while the game is paused.
// Stored settings it reads (each read when it is used, so a change applies to the next load or
// view):
//   "ads.loadDelay"   float, seconds a load takes before it fills or fails     (default 1.0)
//   "ads.fillRate"    float, 0..1, the chance that a load fills               (default 1.0)
//   "ads.retryDelay"  float, seconds before a failed load is retried when the ad object's
//                     automatic retry is on                                   (default 5.0)
//   "ads.countdown"   float, seconds of the panel's countdown                 (default 5.0)
// Fill draws come from a generator with a fixed seed, so a run is repeatable.
//
// Without an ad subsystem (engine not started) the ad objects report nothing and hold no ad;
// one warning is logged.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace eng {

class SceneObject;
class Button;
class Text;

// ---------------------------------------------------------------------------------------------
// 1. AdError, AdFormat
// ---------------------------------------------------------------------------------------------
enum class AdErrorCode : int {
    None = 0,
    NotInitialised = 1,   // initialisation failed or was never asked for
    InvalidAppKey = 2,    // initialise() was given an empty application key
    NoFill = 3,           // the load found no ad to serve
    NotLoaded = 4,        // show() without a loaded ad
    AlreadyShowing = 5,   // show() while another ad is on screen
    OpenFailed = 6,       // the ad could not be put on screen
};

struct AdError {
    AdErrorCode code = AdErrorCode::None;
    std::string message;
    bool ok() const { return code == AdErrorCode::None; }
    // The text form used in log lines: "<code> <message>", e.g. "3 No ad to serve".
    std::string toString() const;
};

enum class AdFormat { Interstitial, Rewarded };
const char* toString(AdFormat f);  // "interstitial", "rewarded"

// ---------------------------------------------------------------------------------------------
// 2. AdEvent
// ---------------------------------------------------------------------------------------------
// Listeners are called in the order they subscribed. A listener may subscribe or unsubscribe
// others while the event runs; that applies from the next raise. An exception thrown by a
// listener is logged and the other listeners still run.
template <class... Args>
class AdEvent {
public:
    using Fn = std::function<void(Args...)>;
    int subscribe(Fn fn) {  // returns an id for unsubscribe (0 when fn is empty)
        if (!fn) return 0;
        entries_.push_back({nextId_, std::move(fn)});
        return nextId_++;
    }
    void unsubscribe(int id) { std::erase_if(entries_, [id](const Entry& e) { return e.id == id; }); }
    int listenerCount() const { return int(entries_.size()); }
    void raise(Args... args) const;  // backends only

private:
    struct Entry { int id; Fn fn; };
    std::vector<Entry> entries_;
    int nextId_ = 1;
};

namespace detail {
// Runs fn, logging (not throwing) what it throws.
void guardedAdCall(const char* what, const std::function<void()>& fn);
}

template <class... Args>
void AdEvent<Args...>::raise(Args... args) const {
    auto snapshot = entries_;
    for (auto& e : snapshot) detail::guardedAdCall("ad event listener", [&] { e.fn(args...); });
}

// ---------------------------------------------------------------------------------------------
// 3. AdUnit
// ---------------------------------------------------------------------------------------------
// One shared ad object. It holds at most one loaded ad; show() uses it up, so the next view
// needs another load(). load() while a load is running or an ad is loaded does nothing.
class AdUnit {
public:
    explicit AdUnit(AdFormat format) : format_(format) {}
    AdUnit(const AdUnit&) = delete;
    AdUnit& operator=(const AdUnit&) = delete;

    AdFormat format() const { return format_; }

    AdEvent<> onLoaded;                     // an ad is loaded and can be shown
    AdEvent<const AdError&> onLoadFailed;   // the load ended without an ad
    AdEvent<> onOpened;                     // the ad is on screen
    AdEvent<const AdError&> onOpenFailed;   // show() could not put an ad on screen
    AdEvent<> onClosed;                     // the ad left the screen
    AdEvent<> onEarned;                     // rewarded only: the view earned its reward

    // When on, a failed load is retried by itself after "ads.retryDelay" seconds of real time.
    void setAutoRetry(bool on) { autoRetry_ = on; }
    bool autoRetry() const { return autoRetry_; }

    void load();
    bool isLoaded() const;
    void show();  // without a loaded ad: onOpenFailed (NotLoaded)

private:
    AdFormat format_;
    bool autoRetry_ = false;
};

// ---------------------------------------------------------------------------------------------
// 4. Ads
// ---------------------------------------------------------------------------------------------
struct Ads {
    // (success, error): raised once per initialise() call. error.ok() when success.
    static AdEvent<bool, const AdError&>& onInitialised();
    // Starts the SDK with the deployment's application key. An empty key fails with
    // InvalidAppKey; loads then fail with NotInitialised. A later call with a good key
    // initialises it after all.
    static void initialise(const std::string& appKey);
    static bool isInitialised();

    static AdUnit& interstitial();
    static AdUnit& rewarded();
    static AdUnit& unit(AdFormat f) { return f == AdFormat::Rewarded ? rewarded() : interstitial(); }
};

// ---------------------------------------------------------------------------------------------
// 5. HouseAds
// ---------------------------------------------------------------------------------------------
// Controls of the house-ad backend, so a test (or a debug menu) can produce every outcome
// deterministically. Scripted outcomes apply to the next loads or views of that format, in the
// order scripted; once the script is used up, the fill rate decides again and views open.
// Everything is cleared when the engine starts.
struct HouseAds {
    // The next load of `format` to complete fills (true) or finds no ad (false).
    static void scriptLoad(AdFormat format, bool fills);
    // The next show() of `format` with a loaded ad opens (true) or fails to open (false).
    static void scriptOpen(AdFormat format, bool opens);
    // The next rewarded view holds its reward back until it has closed: closing it reports
    // onClosed and then, in the next frame, onEarned (an SDK that reports them out of order).
    static void scriptEarnAfterClose();

    // The panel on screen, or null. Its objects: a Canvas with a high sortingOrder, an Image
    // background that takes every click, the countdown Text and the close Button.
    static bool isShowing();
    static AdFormat showingFormat();      // meaningful while isShowing()
    static SceneObject* panel();
    static Button* closeButton();         // a rewarded view can be closed at any time (early
                                          // closing forfeits the reward); an interstitial's
                                          // button appears when its countdown ends
    static Text* countdownText();
    static float countdownRemaining();    // real seconds; 0 when it has ended or nothing shows

    // Ends the countdown now; what it leads to (a reward) is reported in the ad step.
    static void finishCountdown();
    // Clicks the close button through the interface's hit testing (Ui::click). False when no
    // panel shows or the button is not there yet.
    static bool pressClose();
};

}  // namespace eng
