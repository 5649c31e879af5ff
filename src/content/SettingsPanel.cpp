// The settings screen: a card with a status line, four tabs (controls, graphics, audio,
// interface) and a page for each.
#include "content/SettingsPanel.h"

#include <array>

#include "content/UiKit.h"
#include "platform/Render.h"
#include "platform/Settings.h"
#include "ui/AudioManager.h"
#include "ui/AudioVolumeSetter.h"
#include "ui/DrivingControls.h"
#include "ui/Res.h"
#include "ui/SettingsView.h"

using namespace eng;
namespace kit = content::ui;

namespace content {

namespace {
// Builds the settings card in code and ties its widgets to the components that carry out the
// choices: SettingsView for controls, quality and switches, Res for resolution, AudioVolumeSetter
// for the sliders. All four pages are built at once, and a tab only changes which one is active.
// List positions carry meaning throughout: a tab's index picks its page and status text, and an
// option's index is both the value passed to the view and the place of its mark in the view's
// feedback list. Reordering a list therefore changes what its buttons do.
const Color kOption{0.20f, 0.24f, 0.32f, 1};

// A choice button with a mark that shows while it is the chosen one; returns the mark.
SceneObject* option(SceneObject* page, const std::string& name, const std::string& caption, const std::string& hint, Vec2 pos,
                    Vec2 size, std::function<void()> onClick) {
    auto* b = kit::button(page, name, caption, kit::kTop, pos, size, std::move(onClick), kOption, 20);
    // The caption moves to a band at the top of the button to leave room for the hint. The lookup
    // depends on kit::button naming its caption child "Label".
    b->gameObject()->transform().find("Label")->gameObject()->getComponent<RectTransform>()->place(kit::kTop, {0, -10},
                                                                                                  {size.x, 34});
    // The hint's height follows the button's: 74 on a control option 130 high, 54 on a graphics
    // option 110 high. Without a hint no label is made.
    if (!hint.empty())
        kit::label(b->gameObject(), "Hint", hint, 14, kit::kBottom, {0, 14}, {size.x - 12, size.y - 56}, TextAnchor::MiddleCenter,
                   kit::colors::dim);
    auto* mark = kit::image(b->gameObject(), "Selected", kit::kBottom, {0, 0}, {size.x, 6}, kit::colors::accent);
    // The mark lies over the button's lower edge, so it must not take the clicks meant for the
    // button.
    mark->raycastTarget = false;
    // Marks start hidden, and nothing here shows one; both callers put the returned object in a
    // feedback list of the view.
    mark->gameObject()->setActive(false);
    return mark->gameObject();
}
}  // namespace

SceneObject* buildSettingsPanel() {
    auto* canvas = kit::canvas("SettingsCanvas", 45);
    auto* holder = SceneObject::create("Settings", canvas);
    auto* view = holder->addComponent<SettingsView>();
    holder->addComponent<AudioManager>();

    auto* panel = kit::modal(holder, "SettingsPanel", {0, 0, 0, 0.6f});
    auto* card = kit::image(panel, "Card", kit::kCenter, {0, 0}, {960, 600}, kit::colors::panel)->gameObject();
    kit::label(card, "Title", "SETTINGS", 36, kit::kTop, {0, -22}, {600, 46}, TextAnchor::MiddleCenter, kit::colors::text, true);
    view->currentModeText = kit::label(card, "Status", "", 20, kit::kTop, {0, -70}, {700, 28}, TextAnchor::MiddleCenter,
                                       kit::colors::accent, true);

    // pages, one per tab
    std::array<SceneObject*, 4> pages{};
    // These names, the tab names and the captions are parallel lists, so a new page needs an entry
    // in each, and the counts of four must follow.
    const char* pageNames[] = {"ControlsPage", "GraphicsPage", "AudioPage", "InterfacePage"};
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i] = kit::rect(card, pageNames[i], kit::kTop, {0, -170}, {920, 330});
        pages[i]->setActive(i == 0);
    }
    const char* tabNames[] = {"ControlsTab", "GraphicsTab", "AudioTab", "InterfaceTab"};
    const char* tabCaptions[] = {"CONTROLS", "GRAPHICS", "AUDIO", "INTERFACE"};
    // Tabs are 200 wide at a pitch of 220, centred at -330, -110, 110 and 330. The handler
    // captures the pages array by value because the local one is gone by the time a tab is
    // clicked.
    for (int i = 0; i < 4; ++i)
        kit::button(card, tabNames[i], tabCaptions[i], kit::kTop, {-330.0f + 220.0f * float(i), -110}, {200, 46}, [view, pages, i] {
            // Sets every page and not just the new one, so exactly one is active whichever was
            // open before.
            for (int p = 0; p < 4; ++p) pages[size_t(p)]->setActive(p == i);
            view->UpdateStatusText(i);
        }, kit::colors::button, 20);

    // controls
    struct Scheme { const char* name; const char* caption; const char* hint; };
    // The position in this list is the number given to SetController: 0 buttons, 1 tilt, 2 wheel,
    // 3 joystick.
    const Scheme schemes[] = {{"ButtonsOption", "BUTTONS", "left and right buttons, pedals"},
                              {"TiltOption", "TILT", "tilt the device to steer, pedals"},
                              {"WheelOption", "STEERING WHEEL", "turn the wheel on screen, pedals"},
                              {"JoystickOption", "JOYSTICK", "one stick steers and drives"}};
    for (int i = 0; i < 4; ++i)
        view->controlSelectedFeedback.push_back(option(pages[0], schemes[i].name, schemes[i].caption, schemes[i].hint,
                                                       {-345.0f + 230.0f * float(i), -10}, {210, 130},
                                                       [view, i] {
                                                           // The scheme is set first so that ShowOnScreen acts
                                                           // on the new choice and not on the previous one.
                                                           view->SetController(i);
                                                           DrivingControls::ShowOnScreen();
                                                       }));
    auto* note = kit::label(pages[0], "TiltNote", "No tilt sensor on this machine: the mouse's left-right position steers", 18,
                            kit::kTop, {0, -170}, {860, 28}, TextAnchor::MiddleCenter, kit::colors::accent);
    // The view keeps the note's object so that it can show it later; the note itself starts
    // hidden.
    view->tiltNote = note->gameObject();
    note->gameObject()->setActive(false);
    kit::label(pages[0], "KeysNote", "The keyboard (arrows or WASD, Space for the handbrake) and game controllers always work", 16,
               kit::kTop, {0, -210}, {860, 24}, TextAnchor::MiddleCenter, kit::colors::dim);

    // graphics
    auto* res = pages[1]->addComponent<Res>();
    const char* levels[] = {"LowOption", "MediumOption", "HighOption", "UltraOption", "AutoOption"};
    // Indexed from 0 to 3 without a check, so the quality settings must have at least four names.
    // AUTO is the fifth option and has no name there.
    const auto& names = QualitySettings::names();
    for (int i = 0; i < 5; ++i) {
        std::string caption = i < 4 ? names[size_t(i)] : "AUTO";
        // Adding 0.5 before the cast rounds to the nearest percent: a product of 66.99 gives 67,
        // where the cast alone would give 66.
        std::string hint = i < 4 ? std::to_string(int(SettingsView::ResolutionFactor(i) * 100 + 0.5f)) + "% resolution"
                                 : "follows the frame rate";
        // Five options of 170 at a pitch of 186 reach from -457 to 457, which just fits the page's
        // 920; a sixth would need narrower buttons.
        view->graphicSelectedFeedback.push_back(option(pages[1], levels[i], caption, hint, {-372.0f + 186.0f * float(i), -10},
                                                       {170, 110}, [view, res, i] {
                                                           view->SetQuality(i);
                                                           // AUTO, index 4, stands for no fixed resolution, so
                                                           // only the four named levels are passed to Res.
                                                           if (i < 4) res->SetScreenResulation(i);
                                                       }));
    }
    kit::label(pages[1], "ResolutionCaption", "RESOLUTION", 18, kit::kTop, {-110, -160}, {200, 30}, TextAnchor::MiddleRight,
               kit::colors::dim);
    res->infoText = kit::label(pages[1], "Resolution", "", 22, kit::kTop, {120, -160}, {220, 30}, TextAnchor::MiddleLeft,
                               kit::colors::text, true);

    // audio: the volume panel
    auto* volumes = pages[2]->addComponent<AudioVolumeSetter>();
    kit::label(pages[2], "MusicCaption", "MUSIC", 22, kit::kTop, {-230, -40}, {260, 40}, TextAnchor::MiddleLeft, kit::colors::text, true);
    volumes->musicSlider = kit::slider(pages[2], "MusicSlider", kit::kTop, {90, -50}, {480, 22});
    kit::label(pages[2], "SfxCaption", "SOUND EFFECTS", 22, kit::kTop, {-230, -120}, {260, 40}, TextAnchor::MiddleLeft,
               kit::colors::text, true);
    volumes->sfxSlider = kit::slider(pages[2], "SfxSlider", kit::kTop, {90, -130}, {480, 22});

    // interface
    auto* console = kit::toggle(pages[3], "ConsoleToggle", "DEBUG CONSOLE", kit::kTop, {-160, -30}, {280, 60});
    console->onValueChanged.addPersistentListener([view](bool on) { view->EnableDisableConsole(on); });
    view->consoleToggle = console;
    auto* dayNight = kit::toggle(pages[3], "DayNightToggle", "DAY & NIGHT", kit::kTop, {160, -30}, {280, 60});
    // The stored value is shown before the listener is added and without a notification, so
    // building the screen does not count as the player switching the option. With nothing stored
    // the default 0 leaves it off.
    dayNight->setIsOnWithoutNotify(Settings::getInt("dayNight", 0) == 1);
    dayNight->onValueChanged.addPersistentListener([view](bool on) { view->SetDayNight(on); });

    // Closing only hides the panel. Each choice has gone to its component when clicked, so there
    // is nothing to confirm or undo here.
    kit::button(card, "CloseButton", "CLOSE", kit::kBottom, {0, 24}, {220, 56}, [panel] { panel->setActive(false); },
                {0.35f, 0.35f, 0.4f, 1});
    panel->setActive(false);
    return panel;
}

}  // namespace content
