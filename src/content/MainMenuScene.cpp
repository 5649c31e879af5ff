// The main menu: greeting and name entry, the coin balance, the selected bus turning on its
// stand, the career set-up screen, online play, and the loading panel in front of the run.
#include "ads/AdsSetup.h"
#include "career/CareerController.h"
#include "career/LoadingScreen.h"
#include "career/MenuController.h"
#include "career/SceneController.h"
#include "content/OnlineMenu.h"
#include "online/LobbyController.h"
#include "online/MultiplayerController.h"
#include "content/Props.h"
#include "content/Scenes.h"
#include "content/SettingsPanel.h"
#include "content/UiKit.h"
#include <cmath>

#include "platform/Audio.h"
#include "platform/Render.h"
#include "platform/SceneObject.h"
#include "state/Global.h"
#include "ui/Controller.h"
#include "ui/Rotating.h"

using namespace eng;
namespace kit = content::ui;

namespace content {

namespace {

// Builds the menu scene in code: first the 3D stage with its camera, light, sky, looping music and
// ground, then the canvas with its panels, and last the controllers that drive them. Widgets are
// made first and their pointers stored in the controllers' fields, so a controller is wired only
// after the widgets it needs exist. Buttons act through small lambdas that hold such pointers or
// load another scene. Panels that open later are built at once and switched off, so opening one is
// a single setActive call. The online screens and the settings panel come from their own builders,
// and the registry at the end gathers the controllers from both sides.
void stage() {
    auto* cam = SceneObject::create("MenuCamera");
    cam->setTag("MainCamera");
    cam->transform().setPosition({-10.0f, 4.2f, -15.0f});
    cam->transform().lookAt({3.5f, 1.0f, 0});
    cam->addComponent<Camera>()->fieldOfView = 40;
    auto* light = SceneObject::create("Sun");
    light->transform().setEulerAngles({45, 30, 0});
    light->addComponent<Light>()->intensity = 1.1f;
    RenderSettings::setSkybox(Material::sky({0.30f, 0.52f, 0.85f, 1}, {0.85f, 0.88f, 0.92f, 1}, {0.35f, 0.38f, 0.35f, 1}, "MenuSky"));
    // a calm loop on the music group while the menu is up
    auto* music = SceneObject::create("MenuMusic")->addComponent<AudioSource>();
    music->clip = AudioClips::get("music");
    music->loop = true;
    music->volume = 0.5f;
    music->output = AudioMixer::main().findGroup("Music");
    music->playOnAwake = true;
    meshObject("Floor", nullptr, Mesh::cylinder(9, 0.2f, 48), material("Stand", {0.35f, 0.36f, 0.40f, 1}), {0, -0.1f, 0});
    meshObject("Ground", nullptr, Mesh::plane({200, 200}), material("Grass", {0.36f, 0.55f, 0.26f, 1}), {0, -0.2f, 0});
}

// Lays out a caption and a row of buttons that each pass their own value to the same
// CareerController method. The row also fills images so that a button's value is its index there,
// which holds only if the list comes in empty. For JOB, firstValue is 1: the two buttons pass 1
// and 2 and their images land at 1 and 2.
void choiceRow(SceneObject* panel, CareerController* career, const char* caption, float y,
               std::vector<std::pair<std::string, std::string>> buttons, int firstValue,
               std::vector<Ref<Image>>& images, void (CareerController::*select)(int)) {
    kit::label(panel, std::string(caption) + "Caption", caption, 20, kit::kTopLeft, {40, y}, {200, 40}, TextAnchor::MiddleLeft,
               kit::colors::dim, true);
    // Pads the list with empty references below the first value. JOB therefore has an empty entry
    // at index 0, which code walking the list has to allow for.
    if (firstValue > 0) images.resize(size_t(firstValue));  // values start at firstValue
    float x = 240;
    int value = firstValue;
    for (auto& [name, label] : buttons) {
        // value is captured by copy, since the loop goes on counting after the button is made. A
        // reference would also outlive this function.
        auto* b = kit::button(panel, name, label, kit::kTopLeft, {x, y}, {200, 48}, [career, select, value] { (career->*select)(value); },
                              kit::colors::button, 20);
        images.push_back(b->getComponent<Image>());
        // A button is 200 wide, so the step leaves a gap of 15: the first spans 240 to 440 and the
        // second starts at 455.
        x += 215;
        ++value;
    }
}

}  // namespace

// Creates the scene's objects from back to front: stage, main panel, career screen, online
// screens, loading panel, name entry. The order within the canvas matters, because a panel made
// later covers the earlier ones. The local pointers collected on the way are what the controllers
// receive further down.
void buildMainMenu(Scene&) {
    placeStartupObjects();
    placeAdManager();
    stage();

    // The turning belongs to the stand and not to a bus. MenuController receives this object as
    // busHolderParent below, and whatever is parented to it turns along.
    auto* stand = SceneObject::create("BusStand");
    stand->transform().setPosition({1.2f, 0, 0});
    stand->addComponent<Rotating>()->speed = 12;

    auto* canvas = kit::canvas("MenuCanvas", 0);
    auto* main = kit::fill(canvas, "MainPanel");
    // the title and the greeting on a band of their own, readable over the bright sky
    auto* header = kit::image(main, "Header", kit::kTopLeft, {30, -24}, {720, 118}, kit::colors::panel)->gameObject();
    kit::label(header, "Title", "DHAKA - NARAYANGANJ BUS", 40, kit::kTopLeft, {16, -8}, {690, 56}, TextAnchor::MiddleLeft,
               kit::colors::text, true);
    constexpr float greetingSize = 22;
    // The greeting's box is measured from the font so that the name can follow it closely. A
    // measured width of 88.3 becomes 89 + 2 = 91, which puts the name at 16 + 91 + 10 = 117 and
    // leaves it 720 - 117 - 16 = 587 up to the band's right padding.
    float greetingWidth = std::ceil(Font::measure("Welcome,", greetingSize).x) + 2;
    kit::label(header, "Greeting", "Welcome,", greetingSize, kit::kTopLeft, {16, -70}, {greetingWidth, 34}, TextAnchor::MiddleLeft,
               kit::colors::text);
    float nameLeft = 16 + greetingWidth + 10;  // a word's space after the comma
    auto* nameText = kit::label(header, "PlayerName", "", 26, kit::kTopLeft, {nameLeft, -68}, {720 - nameLeft - 16, 38},
                                TextAnchor::MiddleLeft, kit::colors::accent, true);
    auto* coinBox = kit::image(main, "CoinBox", kit::kTopRight, {-30, -30}, {240, 60}, kit::colors::panel)->gameObject();
    kit::label(coinBox, "CoinCaption", "COINS", 16, kit::kLeft, {14, 0}, {70, 30}, TextAnchor::MiddleLeft, kit::colors::dim);
    auto* coinText = kit::label(coinBox, "CoinText", "00", 30, kit::kRight, {-14, 0}, {140, 40}, TextAnchor::MiddleRight,
                                kit::colors::accent, true);

    // career set-up screen
    // career set-up screen: a solid card over a backdrop that keeps the menu's buttons out of reach
    auto* careerScreen = kit::modal(canvas, "CareerScreen", {0, 0, 0, 0.7f});
    auto* careerPanel = kit::image(careerScreen, "CareerPanel", kit::kCenter, {0, 0}, {1000, 560}, kit::colors::panelSolid)->gameObject();
    // The screen is switched off before its controller is added, so the controller's colours,
    // texts and button lists are filled in while nothing of it shows. The CAREER button switches
    // it on.
    careerScreen->setActive(false);
    auto* career = careerPanel->addComponent<CareerController>();
    career->normalColor = kit::colors::button;
    career->selectedColor = {0.95f, 0.55f, 0.10f, 1};
    kit::label(careerPanel, "Heading", "CAREER", 34, kit::kTop, {0, -20}, {340, 44}, TextAnchor::MiddleCenter, kit::colors::text, true);
    career->dateText = kit::label(careerPanel, "DateText", "", 18, kit::kTopRight, {-30, -28}, {280, 28}, TextAnchor::MiddleRight,
                                  kit::colors::dim);
    career->nameText = kit::label(careerPanel, "NameText", "", 20, kit::kTopLeft, {30, -28}, {280, 28}, TextAnchor::MiddleLeft,
                                  kit::colors::accent);
    choiceRow(careerPanel, career, "JOB", -110, {{"JobLocalButton", "LOCAL SERVICE"}, {"JobCityButton", "CITY SERVICE"}}, 1,
              career->jobsButtons, &CareerController::SelectJob);
    // This row and the next count from 0, so no padding goes into their lists: DHAKA passes 0 and
    // NARAYANGANJ passes 1, DAY passes 0 and NIGHT passes 1.
    choiceRow(careerPanel, career, "START", -180, {{"TerminalDhakaButton", "DHAKA"}, {"TerminalNarayanganjButton", "NARAYANGANJ"}}, 0,
              career->terminalButtons, &CareerController::SelectTerminal);
    choiceRow(careerPanel, career, "TIME", -250, {{"DayButton", "DAY"}, {"NightButton", "NIGHT"}}, 0, career->dayNightButtons,
              &CareerController::SelectDayNight);
    auto* summary = kit::image(careerPanel, "Summary", kit::kBottom, {0, 110}, {900, 110}, {0, 0, 0, 0.35f})->gameObject();
    career->jobNameText = kit::label(summary, "JobName", "", 26, kit::kLeft, {20, 22}, {400, 34}, TextAnchor::MiddleLeft, kit::colors::text, true);
    career->startStationText = kit::label(summary, "StartStation", "", 22, kit::kLeft, {20, -22}, {400, 30}, TextAnchor::MiddleLeft,
                                          kit::colors::dim);
    kit::label(summary, "RewardCaption", "REWARD", 16, kit::kRight, {-200, 22}, {120, 30}, TextAnchor::MiddleRight, kit::colors::dim);
    career->rewardText = kit::label(summary, "RewardText", "", 30, kit::kRight, {-30, 22}, {150, 38}, TextAnchor::MiddleRight,
                                    kit::colors::accent, true);
    career->dayNightText = kit::label(summary, "DayNightText", "", 22, kit::kRight, {-30, -22}, {150, 30}, TextAnchor::MiddleRight,
                                      kit::colors::text);
    // BACK only hides the screen. The choices made on it are not undone here.
    kit::button(careerPanel, "BackButton", "BACK", kit::kBottomLeft, {30, 25}, {160, 56},
                [careerScreen] { careerScreen->setActive(false); }, {0.35f, 0.35f, 0.4f, 1});

    // online play, under the loading panel that covers its start
    OnlineMenu online = buildOnlineMenu(canvas, main, {40, -120});

    // loading panel
    auto* loadingPanel = kit::modal(canvas, "LoadingPanel", {0.05f, 0.07f, 0.10f, 1});
    auto* loadingBG = loadingPanel->getComponent<Image>();
    auto* levelName = kit::label(loadingPanel, "LevelName", "", 40, kit::kCenter, {0, 40}, {900, 56}, TextAnchor::MiddleCenter,
                                 kit::colors::text, true);
    auto* modeText = kit::label(loadingPanel, "GameMode", "", 26, kit::kCenter, {0, -20}, {900, 40}, TextAnchor::MiddleCenter,
                                kit::colors::accent);
    kit::label(loadingPanel, "Hint", "Loading...", 20, kit::kBottom, {0, 60}, {600, 30}, TextAnchor::MiddleCenter, kit::colors::dim);
    loadingPanel->setActive(false);

    // SceneController sits on an object of its own outside the canvas, so hiding a panel does not
    // switch it off. It needs the loading panel's widgets, which is why it is made after them.
    auto* loaders = SceneObject::create("SceneController");
    auto* scenes = loaders->addComponent<SceneController>();
    scenes->loadingPanel = loadingPanel;
    scenes->loadingBG = loadingBG;
    scenes->levelNameText = levelName;
    scenes->gameModeText = modeText;
    scenes->singlePlayerLevelName = "Dhaka - Narayanganj Highway";
    scenes->multiplayerLevelName = "Dhaka - Narayanganj Circuit";
    scenes->singlePlayerSceneIndex = kCareerRunScene;

    // The run loads behind the themed loading panel, captioned with the chosen job.
    kit::button(careerPanel, "StartButton", "START", kit::kBottomRight, {-30, 25}, {220, 56}, [scenes] {
        // The load is started first and the caption written afterwards, so the caption set here
        // replaces whatever text the load call may have put there.
        scenes->LoadSinglePlayerScene();
        if (scenes->gameModeText) scenes->gameModeText->setText(Global::selectedJobType == 1 ? "City Service" : "Local Service");
    }, kit::colors::good, 28);

    // main buttons
    kit::button(main, "CareerButton", "CAREER", kit::kLeft, {40, 40}, {300, 70}, [careerScreen] { careerScreen->setActive(true); },
                kit::colors::good, 30);
    // From here down the main buttons stand 75 apart and are 60 high, a gap of 15: -45, -120 for
    // the online button, -195 and -270. A new button has to keep to these steps.
    kit::button(main, "GarageButton", "GARAGE", kit::kLeft, {40, -45}, {300, 60}, [] { SceneManager::loadScene(kGarageScene); });
    SceneObject* settings = buildSettingsPanel();
    kit::button(main, "SettingsButton", "SETTINGS", kit::kLeft, {40, -195}, {300, 60}, [settings] { settings->setActive(true); },
                {0.35f, 0.35f, 0.4f, 1});
    // the escape mission: the chosen bus, an airfield and a cargo plane to drive into
    kit::button(main, "MissionButton", "ESCAPE MISSION", kit::kLeft, {40, -270}, {300, 60},
                [] { SceneManager::loadSceneAsync("EscapeRun"); }, {0.55f, 0.25f, 0.15f, 1});

    // the name-entry panel of the first start
    auto* namePanel = kit::modal(canvas, "NamePanel", {0, 0, 0, 0.7f});
    auto* nameCard = kit::image(namePanel, "Card", kit::kCenter, {0, 0}, {560, 260}, kit::colors::panelSolid)->gameObject();
    kit::label(nameCard, "Prompt", "What is your name, driver?", 26, kit::kTop, {0, -30}, {520, 40});
    auto* input = kit::inputField(nameCard, "NameInput", "Your name", kit::kCenter, {0, 0}, {420, 56}, 20);
    // The panel stays hidden until it is asked for. MenuController gets it as nameInputPanel,
    // together with the input field.
    namePanel->setActive(false);

    auto* menuObject = SceneObject::create("MenuController");
    // The fields are assigned after the component is added, so code that runs during addComponent
    // would still find them empty.
    auto* menu = menuObject->addComponent<MenuController>();
    menu->nameInputPanel = namePanel;
    menu->busHolderParent = stand;
    menu->nameInputField = input;
    menu->nameText = nameText;
    menu->coinText = coinText;
    // The click looks up MenuController::Instance instead of holding the menu pointer made here.
    // After a return to this scene the live controller can be an earlier one, and this scene's
    // copy would be the wrong target.
    kit::button(nameCard, "SaveNameButton", "SAVE", kit::kBottom, {0, 30}, {200, 56}, [] {
        if (MenuController::Instance) MenuController::Instance->SaveName();
    }, kit::colors::good);

    // The component sits on the outer object and only the child canvas is hidden. Hiding the outer
    // object instead would switch off the component that has to show the canvas again.
    auto* busy = SceneObject::create("LoadingScreen");
    auto* busyCanvas = kit::canvas("BusyCanvas", 40, busy);
    auto* busyBackdrop = kit::modal(busyCanvas, "Backdrop", {0, 0, 0, 0.6f});
    kit::label(busyBackdrop, "Text", "Please wait...", 30, kit::kCenter, {0, 0}, {600, 50});
    busyCanvas->setActive(false);
    busy->addComponent<LoadingScreen>()->loadingScreen = busyCanvas;

    // The registry comes last because it only collects controllers that must already exist, two of
    // them from the online builder.
    auto* registry = SceneObject::create("Controller")->addComponent<Controller>();
    registry->sceneController = scenes;
    registry->multiplayerController = online.multiplayer;
    registry->lobbyController = online.lobby;
    // on a return to the menu the kept controller is the live one (this scene's copy gives way)
    registry->menuController = MenuController::Instance ? MenuController::Instance.get() : menu;
}

}  // namespace content
