// The settings screen: quality and resolution from the base resolution on phones and desktops,
// the status line and stored keys, the markers, the console, the volumes heard at once, and the
// automatic quality.
#include <gtest/gtest.h>

#include <cmath>

#include "common/EngineFixture.h"
#include "platform/App.h"
#include "platform/Audio.h"
#include "platform/DebugConsole.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"
#include "ui/AudioManager.h"
#include "ui/AudioVolumeSetter.h"
#include "ui/AutoQuality.h"
#include "ui/Res.h"
#include "ui/SettingsView.h"

using namespace eng;

namespace {

// A width and height pair whose defaulted equality lets one EXPECT_EQ check both dimensions
// together.
struct Screen_ {
    int w, h;
    bool operator==(const Screen_&) const = default;
};
Screen_ screen() { return {Screen::width(), Screen::height()}; }

class SettingsTest : public EngineTest {
protected:
    // The platform, the mixer volumes and the headless frame length are static engine state that
    // outlives a test's objects. They are put back here, not at the end of each test, so that a
    // failed ASSERT that leaves a test early can't pass them on to the next one.
    void TearDown() override {
        App::setPlatformForTests(RuntimePlatform::Other);
        AudioMixer::main().resetVolumes();
        Engine::setHeadlessFrameSeconds(1.0 / 60.0);
        EngineTest::TearDown();
    }
    // A settings screen as a scene makes it: markers for five quality choices and four schemes,
    // a status line, a console toggle and the tilt note; started by one frame.
    SettingsView* screen_(bool withConsole = false) {
        SettingsView* v = nullptr;
        buildDeferred([&] {
            // A test may build a second screen in the same scene. The lookup makes it share the
            // first DebugConsole instead of adding another.
            if (withConsole && !findObject("DebugConsole")) SceneObject::create("DebugConsole")->addComponent<DebugConsole>();
            auto* o = SceneObject::create("Settings");
            v = o->addComponent<SettingsView>();
            for (int i = 0; i < 5; ++i) v->graphicSelectedFeedback.push_back(SceneObject::create("Q" + std::to_string(i), o));
            for (int i = 0; i < 4; ++i) v->controlSelectedFeedback.push_back(SceneObject::create("C" + std::to_string(i), o));
            v->currentModeText = SceneObject::create("Status", o)->addComponent<Text>();
            v->consoleToggle = SceneObject::create("Console", o)->addComponent<Toggle>();
            v->tiltNote = SceneObject::create("TiltNote", o);
        });
        Engine::runFrames(1);
        return v;
    }
    // Reads the markers index for index, so a result can be compared with a literal list in which
    // the position of the true is the chosen index.
    static std::vector<bool> active(const std::vector<Ref<SceneObject>>& markers) {
        std::vector<bool> out;
        for (auto& m : markers) out.push_back(m->activeSelf());
        return out;
    }
    static float mixer(const char* parameter) {
        // 99 lies far from the -80 to 0 dB the tests expect, so a parameter that getFloat doesn't
        // write fails the check instead of passing as a plausible volume.
        float dB = 99;
        AudioMixer::main().getFloat(parameter, dB);
        return dB;
    }
};

}  // namespace

TEST_F(SettingsTest, QualityLevelsScaleTheResolutionByTheirFactor) {
    struct Case { int index; float factor; };
    // The last two indices, -1 and 9, lie outside the five choices and must give the full factor
    // 1.0, so a damaged stored choice can't shrink the screen.
    for (Case c : {Case{0, 0.6f}, Case{1, 0.85f}, Case{2, 0.95f}, Case{3, 1.0f}, Case{4, 1.0f}, Case{-1, 1.0f}, Case{9, 1.0f}})
        EXPECT_FLOAT_EQ(SettingsView::ResolutionFactor(c.index), c.factor) << c.index;
}

TEST_F(SettingsTest, OnAPhoneTheFirstResolutionIsTheBaseFromThenOn) {
    // Platform and screen size have to be set before the view exists, because its first frame is
    // what stores the base resolution.
    App::setPlatformForTests(RuntimePlatform::Android);
    Ui::setScreenSize(1080, 2340);
    SettingsView* v = screen_();
    EXPECT_EQ(Settings::getString("CurrentResolution"), "1080x2340");
    struct Case { int quality; Screen_ expected; };
    // Each size is the stored base times the factor, not the current screen times the factor:
    // 1080x2340 at 0.6 is 648x1404, and asking for level 0 again gives the same. Going from there
    // to level 2 gives 0.95 of the base, 1026x2223, so the order of the choices doesn't matter.
    for (Case c : {Case{0, {648, 1404}}, Case{0, {648, 1404}}, Case{2, {1026, 2223}}, Case{3, {1080, 2340}}, Case{1, {918, 1989}}}) {
        v->SetQuality(c.quality);
        EXPECT_EQ(screen(), c.expected) << "quality " << c.quality;
    }
    // A later run, started on the scaled-down screen, keeps the first base.
    v->SetQuality(0);
    screen_();
    EXPECT_EQ(Settings::getString("CurrentResolution"), "1080x2340");
}

TEST_F(SettingsTest, OnADesktopTheBaseFollowsTheWindowButNotAScaledScreen) {
    SettingsView* v = screen_();
    EXPECT_EQ(Settings::getString("CurrentResolution"), "1280x720");
    v->SetQuality(0);
    EXPECT_EQ(screen(), (Screen_{768, 432}));
    // Were the scaled 768x432 taken as a new base, level 0 would shrink it again to about 461x259.
    // The stored key has to stay at 1280x720 for the next check to hold.
    SettingsView* next = screen_();  // the next scene's screen, on the scaled picture
    EXPECT_EQ(Settings::getString("CurrentResolution"), "1280x720");
    next->SetQuality(0);
    EXPECT_EQ(screen(), (Screen_{768, 432})) << "not shrunk again";
    // 1600x900 isn't the size the last quality choice produced, so here the screen does count as a
    // new base.
    Ui::setScreenSize(1600, 900);  // the window resized by hand
    screen_();
    EXPECT_EQ(Settings::getString("CurrentResolution"), "1600x900");
}

TEST_F(SettingsTest, TheResolutionReadOutScalesTheBaseToo) {
    // The base is stored before the Res component starts, and its first read-out shows it
    // unscaled, with a capital X where the stored key has a small one.
    Settings::setString("CurrentResolution", "1280x720");
    Res* r = nullptr;
    buildDeferred([&] {
        auto* o = SceneObject::create("Res");
        r = o->addComponent<Res>();
        r->infoText = o->addComponent<Text>();
    });
    Engine::runFrames(1);
    EXPECT_EQ(r->infoText->text, "1280X720");
    r->SetScreenResulation(1);
    // 1280x720 times 0.85 is 1088x612. Scaling the current screen instead would make the second
    // call give about 925x520.
    r->SetScreenResulation(1);
    EXPECT_EQ(screen(), (Screen_{1088, 612})) << "applying a level twice gives the same screen";
    r->SetScreenResulation(7);
    EXPECT_FLOAT_EQ(r->resulation_multi, 0.85f) << "an index outside 0..3 keeps the last factor";
    EXPECT_EQ(r->infoText->text, "1088X612");
    Settings::setString("CurrentResolution", "1280 by 720");  // damaged: the screen's own is used
    // Level 3 leaves the size as it is, so the result shows which base was used: the current
    // 1088x612, not 1280x720.
    r->SetScreenResulation(3);
    EXPECT_EQ(screen(), (Screen_{1088, 612}));
}

TEST_F(SettingsTest, StartAppliesTheStoredChoicesAndStoresTheDefaults) {
    SettingsView* v = screen_(true);
    EXPECT_EQ(v->currentModeText->text, "BUTTON MODE") << "the control scheme writes the status line last";
    // The fallback of -1 tells a key that was never written from a stored 0, which is the default
    // for three of these four.
    for (auto [key, value] : {std::pair{"VDO", 0}, {"_ctrl", 0}, {"dayNight", 0}, {"debugConsole", 1}})
        EXPECT_EQ(Settings::getInt(key, -1), value) << key;
    ASSERT_TRUE(v->consoleCanvas);
    EXPECT_TRUE(v->consoleCanvas->enabled()) << "with no stored choice the console is shown";
    EXPECT_TRUE(v->consoleToggle->isOn());
    EXPECT_EQ(active(v->graphicSelectedFeedback), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(QualitySettings::getQualityLevel(), 0);

    v->EnableDisableConsole(false);
    EXPECT_FALSE(v->consoleCanvas->enabled());
    EXPECT_EQ(Settings::getInt("debugConsole"), 0);

    // Written straight to the settings, past the view's setters, so the new screen can only get
    // these values by reading them when it starts.
    Settings::setInt("_ctrl", 2);
    Settings::setInt("VDO", 3);
    v = screen_(true);
    EXPECT_EQ(v->currentModeText->text, "STEERING WHEEL");
    EXPECT_EQ(VehicleSystem::mobileControl(), MobileControl::SteeringWheel);
    EXPECT_EQ(QualitySettings::getQualityLevel(), 3);
    EXPECT_FALSE(v->consoleCanvas->enabled()) << "the stored 0 hides it";
}

TEST_F(SettingsTest, EachChoiceWritesItsStatusLineAndItsMarker) {
    SettingsView* v = screen_();
    struct Case { std::function<void()> act; const char* status; };
    // The cases run in order on one view and lean on each other. The second expects the text the
    // first left, and the MEDIUM QUALITY after "UI" comes from the level chosen by SetQuality(1)
    // earlier. The last one passes an index without a text, which leaves the line alone.
    const Case cases[] = {
        {[v] { v->SetController(1); }, "TILT MODE"},
        {[v] { v->SetController(3); }, "TILT MODE"},  // the joystick has no text: the line stays
        {[v] { v->SetController(0); }, "BUTTON MODE"},
        {[v] { v->SetQuality(1); }, "MEDIUM QUALITY"},
        {[v] { v->SetDayNight(true); }, "DAY NIGHT ON"},
        {[v] { v->SetDayNight(false); }, "DAY NIGHT OFF"},
        {[v] { v->UpdateStatusText(2); }, "AUDIO"},
        {[v] { v->UpdateStatusText(3); }, "UI"},
        {[v] { v->UpdateStatusText(1); }, "MEDIUM QUALITY"},
        {[v] { v->UpdateStatusText(9); }, "MEDIUM QUALITY"},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(v->currentModeText->text, c.status);
    }
    // Although the joystick changes no text, the choice is still stored, applied to the vehicles
    // and marked. The quality marker stays at 1, since the two marker lists are independent.
    v->SetController(3);
    EXPECT_EQ(Settings::getInt("_ctrl"), 3);
    EXPECT_EQ(VehicleSystem::mobileControl(), MobileControl::Joystick);
    EXPECT_EQ(active(v->controlSelectedFeedback), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(active(v->graphicSelectedFeedback), (std::vector<bool>{false, true, false, false, false}));
    v->SetSelected(v->controlSelectedFeedback, 7);
    EXPECT_EQ(active(v->controlSelectedFeedback), (std::vector<bool>{false, false, false, false})) << "no marker for 7";

    v->SetController(1);
    EXPECT_TRUE(v->tiltNote->activeSelf()) << "no tilt sensor: the screen says the mouse steers";
    Input::setAcceleration({0, 0, -9.8f});
    Engine::runFrames(1);
    // The scheme is chosen again because the note is checked here after a fresh SetController
    // call, now that an acceleration reading has arrived.
    v->SetController(1);
    EXPECT_FALSE(v->tiltNote->activeSelf());
}

TEST_F(SettingsTest, VolumesStartAtAHalfAndAreHeardAsTheSliderMoves) {
    AudioVolumeSetter* setter = nullptr;
    buildDeferred([&] {
        SceneObject::create("Audio")->addComponent<AudioManager>();
        auto* panel = SceneObject::create("Volumes");
        setter = panel->addComponent<AudioVolumeSetter>();
        setter->musicSlider = SceneObject::create("Music", panel)->addComponent<Slider>();
        setter->sfxSlider = SceneObject::create("Sfx", panel)->addComponent<Slider>();
    });
    Engine::runFrames(1);
    EXPECT_FLOAT_EQ(setter->musicSlider->value(), 0.5f);
    EXPECT_FLOAT_EQ(setter->sfxSlider->minValue(), 0.0001f);
    // The mixer works in decibels, 20 * log10(volume): 0.5 gives -6.02, 1 gives 0 and the slider's
    // minimum of 0.0001 gives -80. The minimum is above zero because the logarithm of 0 has no
    // finite value.
    EXPECT_NEAR(mixer("MusicVolume"), -6.02f, 0.01f);
    EXPECT_NEAR(mixer("SFXVolume"), -6.02f, 0.01f);

    setter->musicSlider->setValue(0);  // clamped to the minimum
    EXPECT_NEAR(mixer("MusicVolume"), -80.0f, 0.01f) << "heard at once";
    setter->sfxSlider->setValue(1);
    EXPECT_NEAR(mixer("SFXVolume"), 0.0f, 0.01f);
    EXPECT_FALSE(Settings::hasKey("musicVolume")) << "stored when the panel closes";
    setter->gameObject()->setActive(false);
    EXPECT_FLOAT_EQ(Settings::getFloat("musicVolume"), 0.0001f);
    EXPECT_FLOAT_EQ(Settings::getFloat("sfxVolume"), 1.0f);

    // With the mixer back at its defaults, the levels checked below can only come from the stored
    // volumes, applied by the new AudioManager.
    AudioMixer::main().resetVolumes();
    buildDeferred([] { SceneObject::create("NextScene")->addComponent<AudioManager>(); });
    Engine::runFrames(1);
    EXPECT_NEAR(mixer("MusicVolume"), -80.0f, 0.01f) << "the next scene starts with the stored volumes";
    EXPECT_NEAR(mixer("SFXVolume"), 0.0f, 0.01f);
}

TEST_F(SettingsTest, AutoQualityStepsDownOnSlowFramesAndBackUpWithHeadroom) {
    SettingsView* v = screen_();
    v->SetQuality(SettingsView::kAutoQuality);
    EXPECT_EQ(Settings::getInt("VDO"), SettingsView::kAutoQuality);
    EXPECT_EQ(QualitySettings::getQualityLevel(), 2) << "it starts at HIGH";
    EXPECT_EQ(v->currentModeText->text, "AUTO QUALITY: HIGH");

    // A frame of 50 ms is three intervals of a 60 Hz display. Six seconds of it must be enough for
    // both steps down, from level 2 to level 0, and the resolution follows to 0.6 of 1280x720.
    Engine::setHeadlessFrameSeconds(1.0 / 20);  // three display intervals a frame
    Engine::runSeconds(6);
    EXPECT_EQ(QualitySettings::getQualityLevel(), 0);
    EXPECT_EQ(screen(), (Screen_{768, 432}));
    EXPECT_EQ(v->currentModeText->text, "AUTO QUALITY: LOW") << "the status line follows its choice";

    Engine::setHeadlessFrameSeconds(1.0 / 120);  // headroom
    // One second more than the first wait leaves time for a single step up, so the level is 1 and
    // not yet back at 2.
    Engine::runSeconds(AutoQuality::kFirstUpWait + 1);
    EXPECT_EQ(QualitySettings::getQualityLevel(), 1);

    v->SetQuality(3);
    EXPECT_EQ(AutoQuality::current(), nullptr) << "a fixed level turns it off";
    // Runs on for as long as the two steps down took, to show that nothing changes the fixed level
    // any more.
    Engine::runSeconds(6);
    EXPECT_EQ(QualitySettings::getQualityLevel(), 3);
    EXPECT_EQ(screen(), (Screen_{1280, 720}));
}

TEST_F(SettingsTest, AutoQualitySettlesOnAMachineAtItsLimit) {
    // A machine that keeps the display's rate at LOW only: every step up has to be taken back.
    struct SlowAboveLow : Behaviour {
        // Closes the loop between level and speed: each update sets the frame length from the
        // current level, 40 ms above LOW and about 14 ms at LOW. A step up therefore slows the
        // frames and has to be undone, and the return to LOW brings back the headroom that tempts
        // the next try.
        void update() override { Engine::setHeadlessFrameSeconds(QualitySettings::getQualityLevel() > 0 ? 1.0 / 25 : 1.0 / 70); }
    };
    screen_()->SetQuality(SettingsView::kAutoQuality);
    SceneObject::create("Machine")->addComponent<SlowAboveLow>();
    Engine::runSeconds(60);
    AutoQuality* q = AutoQuality::current();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->level(), 0);
    // A wait of four times the first means at least two doublings, so at least two failed climbs
    // within the 60 seconds.
    EXPECT_GE(q->upWait(), 4 * AutoQuality::kFirstUpWait) << "each failed step up waits twice as long before the next";
    // Each failed climb costs a step up and a step down. With the growing waits the total stays
    // small, where a fixed wait would keep the picture switching for as long as the game runs.
    EXPECT_LE(q->changes(), 10);
}
