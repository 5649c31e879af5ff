/*
 * Applies the player's choices to the engine, stores them and reflects them in the status line and
 * the selection markers. awake settles the base resolution first, because start then replays the
 * stored choices through the public setters, and a fixed quality level scales the screen from that
 * base. The setters share one status line, so the last to write it wins; while it shows the
 * automatic quality, update keeps it current.
 */
#include "ui/SettingsView.h"

#include <charconv>

#include "platform/App.h"
#include "platform/DebugConsole.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/Vehicle.h"
#include "ui/AutoQuality.h"

using namespace eng;

namespace {
// The resolution a quality level last set, so that it is never taken for the base.
Resolution gApplied{0, 0, 0};

// Needs a lowercase x and two positive numbers that fill their parts completely, since from_chars
// stops quietly at the first character it cannot use. "1080x2340" is accepted; "1080X2340",
// "1080x23a" and "0x2340" are refused, and out is then left unchanged.
bool parseResolution(const std::string& s, Resolution& out) {
    size_t x = s.find('x');
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    auto a = std::from_chars(s.data(), s.data() + x, w);
    auto b = std::from_chars(s.data() + x + 1, s.data() + s.size(), h);
    if (a.ec != std::errc() || a.ptr != s.data() + x || b.ec != std::errc() || b.ptr != s.data() + s.size()) return false;
    if (w <= 0 || h <= 0) return false;
    out = {w, h, 60};
    return true;
}
}  // namespace

float SettingsView::ResolutionFactor(int qualityIndex) {
    switch (qualityIndex) {
        case 0: return 0.6f;
        case 1: return 0.85f;
        case 2: return 0.95f;
        case 3: return 1.0f;
        default: return 1.0f;
    }
}

Resolution SettingsView::BaseResolution() {
    if (Settings::hasKey("CurrentResolution")) {
        Resolution r;
        std::string stored = Settings::getString("CurrentResolution");
        if (parseResolution(stored, r)) return r;
        Log::warning("SettingsView: the stored base resolution \"" + stored + "\" is not WIDTHxHEIGHT; using the screen's");
    }
    return Screen::currentResolution();
}

void SettingsView::ApplyResolutionFactor(float factor) {
    Resolution base = BaseResolution();
    // The conversion drops the fraction: 0.85 of 1366 by 768 is 1161.1 by 652.8, which becomes
    // 1161 by 652.
    int w = int(factor * float(base.width)), h = int(factor * float(base.height));
    Screen::setResolution(w, h, true);
    // Read back from the screen instead of copied from w and h, because SetCurrentResolution
    // compares it with what the screen reports.
    gApplied = Screen::currentResolution();
}

std::string SettingsView::ResolutionText(const Resolution& r) {
    return std::to_string(r.width) + "X" + std::to_string(r.height);
}

void SettingsView::SetCurrentResolution() {
    Resolution r = Screen::currentResolution();
    // A size that a quality level produced must not become the base. With a base of 1000 by 500
    // and factor 0.6 the screen is 600 by 300; storing that would make the next scaling 360 by
    // 180.
    if (r.width == gApplied.width && r.height == gApplied.height && Settings::hasKey("CurrentResolution")) return;
    // Written with a lowercase x, the only separator parseResolution takes; the text from
    // ResolutionText could not be read back.
    Settings::setString("CurrentResolution", std::to_string(r.width) + "x" + std::to_string(r.height));
}

void SettingsView::awake() {
    RuntimePlatform p = App::platform();
    bool phone = p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
    if (!phone || !Settings::hasKey("CurrentResolution")) SetCurrentResolution();
}

void SettingsView::start() {
    if (SceneObject* o = findObject("DebugConsole"))
        if (auto* console = o->getComponent<DebugConsole>(); console && console->canvas()) {
            consoleCanvas = console->canvas();
            int value = Settings::getInt("debugConsole", 1);
            EnableDisableConsole(value == 1);
            // Set silently, because the value has just been applied and stored by the call above.
            if (consoleToggle) consoleToggle->setIsOnWithoutNotify(value == 1);
        }
    // The order decides the status line: the day-night text replaces the quality text, and a
    // button, tilt or wheel scheme then replaces that.
    SetQuality(Settings::getInt("VDO", 0));
    SetDayNight(Settings::getInt("dayNight", 0) == 1);
    SetController(Settings::getInt("_ctrl", 0));
}

void SettingsView::showQualityStatus() {
    int stored = Settings::getInt("VDO", 0);
    const auto& names = QualitySettings::names();
    showingAutoStatus_ = stored == kAutoQuality;
    if (!currentModeText) return;
    if (showingAutoStatus_) {
        shownAutoLevel_ = QualitySettings::getQualityLevel();
        currentModeText->setText("AUTO QUALITY: " + names[size_t(shownAutoLevel_)]);
    } else if (stored >= 0 && stored < int(names.size())) {
        currentModeText->setText(names[size_t(stored)] + " QUALITY");
    }
}

void SettingsView::SetQuality(int index) {
    const int levels = int(QualitySettings::names().size());
    // With four quality names, 0 to 3 and the automatic 4 pass; with three names, 3 is refused as
    // well. A refused index becomes 0, and that is what gets stored.
    if (index < 0 || index > kAutoQuality || (index != kAutoQuality && index >= levels)) {
        Log::warning("SettingsView: there is no quality choice " + std::to_string(index) + "; using " +
                     QualitySettings::names()[0]);
        index = 0;
    }
    if (index == kAutoQuality) {
        AutoQuality::Enable();  // it picks the level and the resolution from here on
    } else {
        // The automatic choice is switched off before a fixed level is set, so the two do not
        // compete.
        AutoQuality::Disable();
        QualitySettings::setQualityLevel(index, true);
    }
    // Has to come before showQualityStatus, which reads the choice back from the settings.
    Settings::setInt("VDO", index);
    if (index != kAutoQuality) SetScreenResulation(index);
    showQualityStatus();
    SetSelected(graphicSelectedFeedback, index);
}

void SettingsView::SetScreenResulation(int qualityIndex) { ApplyResolutionFactor(ResolutionFactor(qualityIndex)); }

void SettingsView::SetController(int index) {
    VehicleSystem::setMobileControlKind(index);
    if (currentModeText) {
        // Left true, this flag would let update write the quality text over the control text at
        // the next level change.
        showingAutoStatus_ = false;
        if (index == 2) currentModeText->setText("STEERING WHEEL");
        else if (index == 1) currentModeText->setText("TILT MODE");
        else if (index == 0) currentModeText->setText("BUTTON MODE");
    }
    Settings::setInt("_ctrl", index);
    SetSelected(controlSelectedFeedback, index);
    if (tiltNote) tiltNote->setActive(index == 1 && !Input::accelerometerAvailable());
}

void SettingsView::SetDayNight(bool isEnabled) {
    Settings::setInt("dayNight", isEnabled ? 1 : 0);
    showingAutoStatus_ = false;
    if (currentModeText) currentModeText->setText(isEnabled ? "DAY NIGHT ON" : "DAY NIGHT OFF");
}

void SettingsView::InitializeDayNight() { SetDayNight(Settings::getInt("dayNight", 0) == 1); }

void SettingsView::EnableDisableConsole(bool value) {
    if (consoleCanvas) consoleCanvas->setEnabled(value);
    Settings::setInt("debugConsole", value ? 1 : 0);
}

// The controls and graphics cases rerun the whole setter with the stored value, so showing their
// status also applies that choice again. The audio and interface cases only change the text.
void SettingsView::UpdateStatusText(int settingIndex) {
    switch (settingIndex) {
        case 0: SetController(Settings::getInt("_ctrl", 0)); break;
        case 1: SetQuality(Settings::getInt("VDO", 0)); break;
        case 2: showingAutoStatus_ = false; if (currentModeText) currentModeText->setText("AUDIO"); break;
        case 3: showingAutoStatus_ = false; if (currentModeText) currentModeText->setText("UI"); break;
        default: break;
    }
}

void SettingsView::SetSelected(const std::vector<Ref<SceneObject>>& objects, int index) {
    // Clearing comes before the index check, so an index without a marker leaves none lit. An
    // empty list is accepted without a warning.
    for (const auto& o : objects)
        if (o) o->setActive(false);
    if (index < 0 || index >= int(objects.size())) {
        if (!objects.empty())
            Log::warning("SettingsView: no marker " + std::to_string(index) + " among " + std::to_string(objects.size()));
        return;
    }
    if (objects[size_t(index)]) objects[size_t(index)]->setActive(true);
}

void SettingsView::update() {
    if (showingAutoStatus_ && QualitySettings::getQualityLevel() != shownAutoLevel_) showQualityStatus();
}
