// The main menu and the career set-up screen: the greeting and name entry, the display model,
// the career choices written into Global, the loaders and the main-menu registries.
#include <gtest/gtest.h>

#include <ctime>

#include "CareerFixture.h"
#include "career/CareerController.h"
#include "career/SceneController.h"
#include "platform/App.h"
#include "platform/Scene.h"
#include "platform/Settings.h"

using namespace eng;

namespace {

// Checks the main menu, the career choices, scene loading and the static registries by building
// the widgets in code and calling the controllers as buttons would. Values in Settings and Global
// are set before the objects are built, because the controllers read them when they start. The
// tests then run a frame and compare widget texts, colours and the values written back. Each
// fixture that replaces shared data, the content catalogue or the build list, puts it back or
// clears it in TearDown.
class MainMenu : public CareerTest {
protected:
    struct Menu {
        MenuController* menu = nullptr;
        Ref<SceneObject> namePanel, holder;
        InputField* field = nullptr;
        Text* nameText = nullptr;
        Text* coinText = nullptr;
    };
    // A catalogue of two brands with two buses each; only the first brand's show models exist.
    void installCatalogue() {
        // Works on a copy of the installed content, so that everything but the bus data stays as
        // it was.
        GameContent c = GameContent::get();
        auto data = std::make_shared<BusData>();
        for (int brand = 0; brand < 2; ++brand) {
            Brand b;
            b.brandName = "Brand" + std::to_string(brand);
            for (int bus = 0; bus < 2; ++bus) {
                Bus x;
                x.busName = "Bus" + std::to_string(brand) + std::to_string(bus);
                // Template names carry the brand and then the bus number, so Show01 is the second
                // bus of the first brand.
                x.showBusTemplate = "Show" + std::to_string(brand) + std::to_string(bus);
                b.buses.push_back(x);
            }
            data->brands.push_back(b);
        }
        c.busData = data;
        // Taken before the install, so TearDown can put back what was there.
        saved_ = GameContent::get();
        GameContent::install(c);
        for (const char* n : {"Show00", "Show01"})
            BusTemplates::registerTemplate(n, Template{n, [](SceneObject&) {}});
    }
    void TearDown() override {
        // Restores the content even for a test that installed nothing, which works because saved_
        // is filled when the fixture is constructed.
        GameContent::install(saved_);
        CareerTest::TearDown();
    }
    Menu makeMenu() {
        Menu m;
        buildDeferred([&] {
            auto* canvas = SceneObject::create("MenuCanvas");
            m.namePanel = SceneObject::create("NamePanel", canvas);
            // Starts hidden, so a visible panel after the first frame is the controller's doing.
            m.namePanel->setActive(false);
            m.field = SceneObject::create("NameField", m.namePanel.get())->addComponent<InputField>();
            m.nameText = SceneObject::create("Name", canvas)->addComponent<Text>();
            m.coinText = SceneObject::create("Coins", canvas)->addComponent<Text>();
            m.holder = SceneObject::create("BusHolder", canvas);
            m.menu = SceneObject::create("MenuController")->addComponent<MenuController>();
            m.menu->nameInputPanel = m.namePanel;
            m.menu->nameInputField = m.field;
            m.menu->nameText = m.nameText;
            m.menu->coinText = m.coinText;
            m.menu->busHolderParent = m.holder;
        });
        return m;
    }
    GameContent saved_ = GameContent::get();
};

TEST_F(MainMenu, FirstStartAsksForANameAndAnEmptyEntryKeepsThePanelOpen) {
    installCatalogue();
    Menu m = makeMenu();
    frames(1);
    ASSERT_TRUE(m.namePanel->activeSelf()) << "no stored \"pName\": the name panel is shown";

    // The field has not been filled yet, so this is the empty entry. It must neither close the
    // panel nor store a name.
    m.menu->SaveName();
    EXPECT_TRUE(m.namePanel->activeSelf()) << "an empty entry leaves the panel open";
    EXPECT_FALSE(Settings::hasKey("pName"));

    m.field->setText("Rahim");
    m.menu->SaveName();
    EXPECT_FALSE(m.namePanel->activeSelf());
    // One entry reaches three places: the stored settings, the player data in Global and the
    // greeting on the menu.
    EXPECT_EQ(Settings::getString("pName"), "Rahim");
    EXPECT_EQ(Global::playerData->username.value_or(""), "Rahim");
    EXPECT_EQ(m.nameText->text, "Rahim");
    EXPECT_EQ(m.field->text(), "") << "the field is cleared";
}

TEST_F(MainMenu, StoredNameGreetsAndTheModelIsTheFirstBrandsBusWithTheSelectedNumber) {
    installCatalogue();
    Settings::setString("pName", "Karim");
    Global::totalCoin = 12345;
    // Brand and bus are both moved off their first entry, so a model chosen by brand would be told
    // apart from one chosen by bus number alone.
    Global::playerData->selectedBrand = 1;
    Global::playerData->selectedBus = 1;
    Menu m = makeMenu();
    frames(1);
    EXPECT_FALSE(m.namePanel->activeSelf());
    EXPECT_EQ(m.nameText->text, "Karim");
    EXPECT_EQ(Global::playerData->username.value_or(""), "Karim");
    EXPECT_EQ(m.menu->coin, 12345);
    EXPECT_EQ(m.coinText->text, CurrencyController::CacualateToShort(12345));
    EXPECT_EQ(Global::selectedBus, "Bus: 1,1");
    ASSERT_EQ(m.holder->transform().childCount(), 1);
    EXPECT_EQ(m.holder->transform().child(0)->gameObject()->name(), "Show01")
        << "brand 1 is selected, but the menu shows brand 0's bus number 1";
}

TEST_F(MainMenu, AMissingDisplayTemplateWarnsAndShowsNothing) {
    installCatalogue();
    // The catalogue still names Show00 but its template is gone, which is the case under test.
    BusTemplates::clear();
    // Created before the menu, so that it is listening when the warning is written.
    LogLines log;
    Menu m = makeMenu();
    frames(1);
    EXPECT_EQ(m.holder->transform().childCount(), 0);
    EXPECT_TRUE(log.contains("Show00"));
}

TEST_F(MainMenu, TheFirstMenuControllerStaysRegisteredAndTakesOverALaterCopysWidgets) {
    installCatalogue();
    Menu first = makeMenu();
    frames(1);
    // A Ref can be asked whether its object still exists, where a plain pointer to a destroyed
    // controller could not be used.
    Ref<MenuController> firstRef(first.menu);
    Menu second = makeMenu();
    Ref<MenuController> secondRef(second.menu);
    // Gives the copy time to hand over its widgets and be destroyed before the checks.
    frames(2);
    EXPECT_EQ(MenuController::Instance.get(), firstRef.get());
    EXPECT_FALSE(secondRef) << "the copy destroys its own object";
    // Returning to the menu: the kept controller shows the bus on the new menu's stand, once.
    EXPECT_EQ(second.holder->transform().childCount(), 1);
    EXPECT_EQ(first.holder->transform().childCount(), 1);
}

class CareerSetUp : public CareerTest {
protected:
    struct Screen {
        CareerController* career = nullptr;
        Text *date, *name, *job, *station, *reward, *dayNight;
        std::vector<Image*> jobs, terminals, dayNights;
    };
    // Builds the whole set-up screen in one deferred build, so the controller has its texts,
    // colours and buttons when it starts and applies its defaults. The returned vectors count from
    // zero for the job buttons too, unlike the controller's own list.
    Screen makeScreen() {
        Screen s;
        buildDeferred([&] {
            auto* root = SceneObject::create("CareerSetUp");
            // Creates a named child of the screen with a Text on it. It refers to root by
            // reference, so it is used within this build and not kept.
            auto text = [&](const char* n) { return SceneObject::create(n, root)->addComponent<Text>(); };
            s.date = text("Date");
            s.name = text("Name");
            s.job = text("Job");
            s.station = text("Station");
            s.reward = text("Reward");
            s.dayNight = text("DayNight");
            s.career = root->addComponent<CareerController>();
            s.career->dateText = s.date;
            s.career->nameText = s.name;
            s.career->jobNameText = s.job;
            s.career->startStationText = s.station;
            s.career->rewardText = s.reward;
            s.career->dayNightText = s.dayNight;
            // The two colours differ in both red and green, the channels by which selected() tells
            // them apart.
            s.career->normalColor = Color{0.5f, 0.5f, 0.5f, 1};
            s.career->selectedColor = Color{1, 0.8f, 0, 1};
            s.career->jobsButtons.push_back(nullptr);  // the job buttons pass 1 and 2
            for (int i = 0; i < 2; ++i) {
                s.jobs.push_back(text("x")->gameObject()->addComponent<Image>());
                s.career->jobsButtons.push_back(s.jobs.back());
                s.terminals.push_back(SceneObject::create("T", root)->addComponent<Image>());
                s.career->terminalButtons.push_back(s.terminals.back());
                s.dayNights.push_back(SceneObject::create("D", root)->addComponent<Image>());
                s.career->dayNightButtons.push_back(s.dayNights.back());
            }
        });
        return s;
    }
    // Compares with the red and green of selectedColor set in makeScreen, so the two places have
    // to change together. Exact comparison works because the colour is assigned and not
    // calculated.
    static bool selected(const Image* i) { return i->color.r == 1.0f && i->color.g == 0.8f; }
};

TEST_F(CareerSetUp, EachStartResetsToLocalServiceFromDhakaByDay) {
    // A previous run left other choices behind.
    Global::selectedJobType = 1;
    Global::selectedTerminal = 1;
    Global::dayNightMode = 1;
    Settings::setString("pName", "Rahim");
    std::tm t{};
    // Months count from zero and years from 1900, so this is 5 March 2024. Noon keeps the date
    // well away from midnight in local time.
    t.tm_year = 2024 - 1900; t.tm_mon = 2; t.tm_mday = 5; t.tm_hour = 12;
    auto when = std::chrono::system_clock::from_time_t(std::mktime(&t));
    // The time is captured by value, so the clock does not depend on the local variable.
    App::setClockForTests([when] { return when; });
    Screen s = makeScreen();
    frames(1);
    // The override is taken away as soon as the screen has read the date, so it cannot carry over
    // into later tests.
    App::setClockForTests(nullptr);

    // Day before month, with two digits each: 5 March becomes 05/03.
    EXPECT_EQ(s.date->text, "DATE- 05/03/2024");
    EXPECT_EQ(s.name->text, "Rahim");
    EXPECT_EQ(s.job->text, "Local Service");
    EXPECT_EQ(s.reward->text, "500");
    EXPECT_EQ(s.station->text, "Dhaka");
    EXPECT_EQ(s.dayNight->text, "DAY");
    EXPECT_EQ(Global::selectedJobType, 0);
    EXPECT_EQ(Global::selectedTerminal, 0);
    EXPECT_EQ(Global::dayNightMode, 0);
    EXPECT_TRUE(selected(s.jobs[0]));
    EXPECT_FALSE(selected(s.jobs[1]));
    EXPECT_TRUE(selected(s.terminals[0]));
    EXPECT_TRUE(selected(s.dayNights[0]));
}

TEST_F(CareerSetUp, ChoosingCityServiceNarayanganjAndNight) {
    Screen s = makeScreen();
    frames(1);
    // The job buttons pass 1 and 2 but Global stores 0 and 1, so 2 is stored as 1. Terminals and
    // day or night use the same number on both sides.
    s.career->SelectJob(2);
    s.career->SelectTerminal(1);
    s.career->SelectDayNight(1);
    EXPECT_EQ(s.job->text, "City Service");
    EXPECT_EQ(s.reward->text, "5000");
    EXPECT_EQ(Global::selectedJobType, 1);
    EXPECT_EQ(s.station->text, "Narayanganj");
    EXPECT_EQ(Global::selectedTerminal, 1);
    EXPECT_EQ(s.dayNight->text, "NIGHT");
    EXPECT_EQ(Global::dayNightMode, 1);
    EXPECT_FALSE(selected(s.jobs[0]));
    EXPECT_TRUE(selected(s.jobs[1]));
    EXPECT_FALSE(selected(s.terminals[0]));
    EXPECT_TRUE(selected(s.terminals[1]));
    EXPECT_TRUE(selected(s.dayNights[1]));

    s.career->SelectTerminal(7);  // a value without a button image tints nothing as selected
    EXPECT_FALSE(selected(s.terminals[0]));
    EXPECT_FALSE(selected(s.terminals[1]));
    // An unknown terminal clears both highlights but leaves the station text from the last valid
    // choice.
    EXPECT_EQ(s.station->text, "Narayanganj");
}

class Loaders : public CareerTest {
protected:
    void SetUp() override {
        CareerTest::SetUp();
        // The build list is shared, and the position in it is the scene index. Clearing it first
        // makes MainMenu 0 and Run 1.
        BuildList::clear();
        BuildList::add("MainMenu", [](Scene&) { SceneObject::create("Menu"); });
        BuildList::add("Run", [](Scene&) { SceneObject::create("Road"); });
    }
    void TearDown() override {
        // The engine and its scene go down before the list they were loaded from is emptied.
        CareerTest::TearDown();
        BuildList::clear();
    }
};

TEST_F(Loaders, SinglePlayerLoadShowsItsPanelAndReplacesTheMenu) {
    ASSERT_TRUE(SceneManager::loadScene("MainMenu"));
    SceneController* sc = nullptr;
    Image* bg = nullptr;
    Text *level = nullptr, *mode = nullptr;
    Ref<SceneObject> panelRef;
    // Built after MainMenu has loaded, so the panel and the controller belong to that scene and
    // disappear when it is replaced.
    buildDeferred([&] {
        auto* p = panel("LoadingPanel");
        panelRef = p;
        bg = SceneObject::create("BG", p)->addComponent<Image>();
        level = SceneObject::create("Level", p)->addComponent<Text>();
        mode = SceneObject::create("Mode", p)->addComponent<Text>();
        sc = SceneObject::create("SceneController")->addComponent<SceneController>();
        sc->loadingPanel = p;
        sc->loadingBG = bg;
        sc->levelNameText = level;
        sc->gameModeText = mode;
        sc->singlePlayerBG.texture = "single.png";
        sc->multiplayerBG.texture = "online.png";
        sc->singlePlayerLevelName = "Dhaka Road";
        sc->multiplayerLevelName = "Circuit";
        // Index 1 is the Run scene, the second entry added in SetUp.
        sc->singlePlayerSceneIndex = 1;
    });

    // Fills in and shows the panel without starting a load. The single player call below then has
    // to overwrite all three widgets.
    sc->ShowMultiplayerLoadingScreen();
    EXPECT_EQ(bg->sprite.texture, "online.png");
    EXPECT_EQ(level->text, "Circuit");
    EXPECT_EQ(mode->text, "Circuit Mode");
    EXPECT_TRUE(panelRef->activeSelf());

    sc->LoadSinglePlayerScene();
    EXPECT_EQ(bg->sprite.texture, "single.png");
    EXPECT_EQ(level->text, "Dhaka Road");
    EXPECT_EQ(mode->text, "Get away");
    // The load replaces the menu and with it `sc`: wait on a share of the operation, not on sc.
    AsyncOp load = sc->pendingLoad;
    ASSERT_TRUE(load);
    // The load finishes over several frames, so the engine is run until it reports completion. The
    // limit of 5 seconds turns a stuck load into a failure instead of a hang.
    ASSERT_TRUE(Engine::runUntil([&] { return load->isDone; }, 5.0));
    frames(1);
    EXPECT_TRUE(findObject("Road"));
    EXPECT_FALSE(findObject("Menu"));
    EXPECT_FALSE(panelRef) << "the panel went with the menu";
}

TEST_F(Loaders, RegistriesKeepTheirFirstInstance) {
    Ref<SceneObject> overlay;
    LoadingScreen *first = nullptr, *second = nullptr;
    Controller *c1 = nullptr, *c2 = nullptr;
    // Both copies are made in one build, so the order of creation decides which of them registers
    // first.
    buildDeferred([&] {
        overlay = panel("Overlay");
        first = SceneObject::create("Loading1")->addComponent<LoadingScreen>();
        first->loadingScreen = overlay;
        second = SceneObject::create("Loading2")->addComponent<LoadingScreen>();
        c1 = SceneObject::create("Controller1")->addComponent<Controller>();
        c2 = SceneObject::create("Controller2")->addComponent<Controller>();
    });
    // Taken before a frame runs, while the second controller still exists. After the frame the
    // plain pointer c2 must not be used.
    Ref<Controller> c2Ref(c2);
    EXPECT_EQ(LoadingScreen::instance.get(), first);
    LoadingScreen::instance->ShowLoading();
    EXPECT_TRUE(overlay->activeSelf());
    LoadingScreen::instance->HideLoading();
    EXPECT_FALSE(overlay->activeSelf());
    // The surplus controller is removed during this frame. Its object is expected to remain,
    // unlike that of a second MenuController, which goes with its object.
    frames(1);
    EXPECT_EQ(Controller::self.get(), c1);
    EXPECT_FALSE(c2Ref) << "the second main-menu registry removes its behaviour";
    EXPECT_TRUE(findObject("Controller2")) << "but not its object";
    (void)second;
}

}  // namespace
