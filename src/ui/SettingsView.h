// SettingsView.h - the settings screen: graphics quality (which also scales the screen
// resolution), the driving control scheme, the day-and-night option and the debug console.
// Every choice is stored at once and applied again whenever a scene with this screen starts.
//
// Stored settings: "VDO" quality level (0..3, or kAutoQuality for the automatic choice),
// "_ctrl" control scheme (0 buttons, 1 tilt, 2 steering wheel, 3 joystick), "dayNight" (1 on),
// "debugConsole" (1 shown, the default), "CurrentResolution" the base resolution ("1080x2340").
//
// Put it on an object that is active from the scene's start (the screen's widgets may sit
// in a panel that opens later), so the stored choices are applied when the scene begins.
// Fields a scene sets: graphicSelectedFeedback (one marker per level, LOW..ULTRA, then AUTO),
// controlSelectedFeedback (one per scheme), currentModeText (the status line), consoleToggle;
// optional tiltNote (shown while tilt is chosen on a machine without a tilt sensor).
//
// The base resolution: on phones the screen's resolution at the first start, kept from then
// on; elsewhere the screen's resolution each time this screen is created - unless it is the
// resolution a quality level scaled it to, so that scenes entered one after another do not
// shrink the screen again and again.
#pragma once

#include <string>
#include <vector>

#include "platform/Render.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"

class SettingsView : public eng::Behaviour {
public:
    static constexpr int kAutoQuality = 4;  // "VDO": the automatic quality (AutoQuality.h)

    std::vector<eng::Ref<eng::SceneObject>> graphicSelectedFeedback;
    std::vector<eng::Ref<eng::SceneObject>> controlSelectedFeedback;
    eng::Ref<eng::Text> currentModeText;
    eng::Ref<eng::Toggle> consoleToggle;
    eng::Ref<eng::Canvas> consoleCanvas;   // the debug console's, found before the first frame
    eng::Ref<eng::SceneObject> tiltNote;   // "no tilt sensor: the mouse steers"

    void SetQuality(int index);             // applies and stores a quality level (or AUTO)
    void SetController(int index);          // applies and stores a control scheme
    void SetDayNight(bool isEnabled);
    void EnableDisableConsole(bool value);
    void UpdateStatusText(int settingIndex);  // 0 controls, 1 graphics, 2 audio, 3 interface
    void InitializeDayNight();
    // Deactivates every object of the array, then activates the one at `index` (none when the
    // index names no marker, after one warning).
    void SetSelected(const std::vector<eng::Ref<eng::SceneObject>>& objects, int index);

    // The resolution factor of a quality level: 0.6, 0.85, 0.95, 1.0; 1.0 for any other index.
    static float ResolutionFactor(int qualityIndex);
    // The stored base resolution, or the screen's current one when none (or an unreadable one)
    // is stored.
    static eng::Resolution BaseResolution();
    // Sets the screen to the base resolution times `factor` (truncated), full screen.
    static void ApplyResolutionFactor(float factor);
    // "1280X720", the form of the resolution read-outs.
    static std::string ResolutionText(const eng::Resolution& r);

    void awake() override;
    void start() override;
    void update() override;  // keeps an AUTO status line on the level it has chosen

private:
    void SetScreenResulation(int qualityIndex);
    void SetCurrentResolution();
    void showQualityStatus();
    bool showingAutoStatus_ = false;
    int shownAutoLevel_ = -1;
};
