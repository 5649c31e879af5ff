// The run manager: the run's mode and time of day from the career choices, the lighting
// switch, pausing in career and online runs, leaving the run, and the online spawn.
#include <gtest/gtest.h>

#include "CareerFixture.h"
#include "career/DayNightController.h"
#include "platform/Render.h"
#include "platform/Scene.h"

using namespace eng;

namespace {

using Mode = GameManager::GameMode;

// The third row is the telling one: job 0 offline gives LocalService, but the same job 0 online
// gives CityService, so being online outranks the job choice. The second row pairs job 1 with
// dayNight 1, which must come out as CityService at Night.
TEST_F(CareerTest, RunModeComesFromTheCareerChoiceAndOnlineRunsCountAsCityService) {
    struct Case { bool online; int job; int dayNight; Mode mode; GameManager::TypeOfDay day; };
    const Case cases[] = {
        {false, 0, 0, Mode::LocalService, GameManager::TypeOfDay::Day},
        {false, 1, 1, Mode::CityService, GameManager::TypeOfDay::Night},
        {true, 0, 0, Mode::CityService, GameManager::TypeOfDay::Day},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "online " << c.online << " job " << c.job);
        Global::isMultiplayer = c.online;
        Global::selectedJobType = c.job;
        Global::dayNightMode = c.dayNight;
        // The three choices are in place before the run is made, and the mode and time of day are
        // read one frame later.
        Run r = makeRun();
        frames(1);
        EXPECT_EQ(r.gm->gameMode, c.mode);
        EXPECT_EQ(r.gm->typeOfDay, c.day);
        // The old manager has to be gone before the next case builds its own, since a second
        // manager removes itself while a first one exists. The extra frame lets the destruction
        // take effect.
        destroy(r.gm->gameObject());
        destroy(r.ui->gameObject());
        frames(1);
    }
}

TEST_F(CareerTest, NightAndDayRunsSwitchTheLighting) {
    for (int night = 0; night < 2; ++night) {
        SCOPED_TRACE(night ? "night" : "day");
        Global::dayNightMode = night;
        auto daySky = Material::sky(Color::white(), Color::white(), Color::white(), "DaySky");
        auto nightSky = Material::sky(Color::black(), Color::black(), Color::black(), "NightSky");
        Ref<SceneObject> dayLight, nightLight;
        Text* name = nullptr;
        // The callback fills in the controller, its two lights and skies and the name label before
        // the first frame below, so the manager finds them when it starts.
        Run r = makeRun([&](Run& run) {
            dayLight = SceneObject::create("DayLight");
            dayLight->addComponent<Light>();
            nightLight = SceneObject::create("NightLight");
            nightLight->addComponent<Light>();
            auto* dn = SceneObject::create("DayNight")->addComponent<DayNightController>();
            dn->dayLight = dayLight;
            dn->nightLight = nightLight;
            dn->daySkybox = daySky;
            dn->nightSkybox = nightSky;
            run.gm->dayNightController = dn;
            name = SceneObject::create("PlayerName")->addComponent<Text>();
            run.gm->palyerNameTxt = name;
        });
        // Set after the run is built but before its first frame, so the label check shows that the
        // name is picked up during that frame.
        Global::playerData->username = "Rahim";
        frames(1);
        EXPECT_EQ(nightLight->activeSelf(), night == 1);
        EXPECT_EQ(dayLight->activeSelf(), night == 0);
        // Both skies are made anew in each pass and compared by identity, so a sky left over from
        // the previous pass cannot satisfy this.
        EXPECT_EQ(RenderSettings::skybox(), night ? nightSky : daySky);
        EXPECT_FLOAT_EQ(RenderSettings::ambientIntensity(), night ? 0.5f : 1.2f);
        EXPECT_EQ(name->text, "Rahim");
        destroy(r.gm->gameObject());
        frames(1);
    }
}

// Both modes open the same two panels; only the time scale differs. Career drops to 0, online
// stays at 1, and after resuming both read 1.
TEST_F(CareerTest, PausingStopsTimeInCareerButNotOnline) {
    for (bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "career");
        Global::isMultiplayer = online;
        Run r = makeRun();
        frames(1);
        r.gm->PauseGame();
        EXPECT_FLOAT_EQ(Time::timeScale(), online ? 1.0f : 0.0f);
        EXPECT_TRUE(r.universalPanel->activeSelf());
        EXPECT_TRUE(r.pausePanel->activeSelf());
        r.gm->ResumeGame();
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
        destroy(r.gm->gameObject());
        destroy(r.ui->gameObject());
        frames(1);
    }
}

// The Run scene is loaded before the run is built so that the manager belongs to a scene which the
// menu load replaces; the last check on the instance depends on that.
TEST_F(CareerTest, BackToMainMenuWhilePausedLoadsTheMenuWithNormalTime) {
    BuildList::clear();
    BuildList::add("MainMenu", [](Scene&) { SceneObject::create("Menu"); });
    BuildList::add("Run", [](Scene&) {});
    ASSERT_TRUE(SceneManager::loadScene("Run"));
    Run r = makeRun();
    frames(1);
    r.gm->PauseGame();
    ASSERT_FLOAT_EQ(Time::timeScale(), 0.0f);
    r.gm->BackToMainMenu();
    // Checked before another frame runs, so the call itself must restore the time scale; a menu
    // loaded at scale 0 would stand still.
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    // The Menu object is created by the MainMenu builder above, so finding it means that the scene
    // was really built. The wait gives up after 5 seconds.
    EXPECT_TRUE(Engine::runUntil([] { return findObject("Menu") != nullptr; }, 5.0));
    EXPECT_EQ(SceneManager::activeScene()->name(), "MainMenu");
    EXPECT_FALSE(GameManager::instance) << "the run manager went with its scene";
    BuildList::clear();
}

TEST_F(CareerTest, OnlineBackToMainMenuWithoutARoomStillReturnsToTheMenu) {
    // An online run whose room is already gone (the connection dropped) must not strand the
    // player: the menu button takes it back to the main menu.
    BuildList::clear();
    BuildList::add("MainMenu", [](Scene&) { SceneObject::create("Menu"); });
    BuildList::add("Run", [](Scene&) {});
    ASSERT_TRUE(SceneManager::loadScene("Run"));
    // The run is flagged online, but the test creates no room, which is the state after a dropped
    // connection.
    Global::isMultiplayer = true;
    Run r = makeRun();
    frames(1);
    r.gm->PauseGame();
    r.gm->BackToMainMenu();
    EXPECT_TRUE(Engine::runUntil([] { return findObject("Menu") != nullptr; }, 5.0));
    // The flag must not outlive the run: a career run started next with it still set would count
    // as online and get CityService whatever the job.
    EXPECT_FALSE(Global::isMultiplayer);
    BuildList::clear();
}

TEST_F(CareerTest, OnlySpawnerAsksForTheNetworkedSpawnOnce) {
    Global::playerData->username = "Rahim";
    LogLines log;
    Run r = makeRun();
    // Switched on by hand so that finding it inactive at the end proves the spawn hid it.
    r.loadingCanvas->setActive(true);
    // Both spawners are built in one deferred block and get their first frame together. The first
    // to act clears canInstantiatePlayer, so the second must find it already false within that
    // same frame.
    buildDeferred([] {
        SceneObject::create("Spawner1")->addComponent<TerminalPlayerSpawner>();
        SceneObject::create("Spawner2")->addComponent<TerminalPlayerSpawner>();
    });
    frames(1);
    EXPECT_EQ(log.count("mult"), 1) << "the second spawner finds canInstantiatePlayer false";
    EXPECT_EQ(log.count("Player Instantiated, Player Name: Rahim"), 1);
    // The test never sets this flag itself; it comes from the spawn.
    EXPECT_TRUE(Global::isMultiplayer);
    EXPECT_FALSE(r.gm->canInstantiatePlayer);
    EXPECT_FALSE(r.loadingCanvas->activeSelf());
}

TEST_F(CareerTest, ASecondRunManagerRemovesItself) {
    Run first = makeRun();
    Ref<GameManager> firstRef(first.gm);
    GameManager* second = nullptr;
    buildDeferred([&] { second = SceneObject::create("GameManager2")->addComponent<GameManager>(); });
    // The reference is taken before the frame in which the second manager removes itself. It turns
    // false once the object is destroyed, whereas the plain pointer would dangle and must not be
    // used after that frame.
    Ref<SceneObject> secondObj(second->gameObject());
    frames(1);
    EXPECT_EQ(GameManager::instance.get(), firstRef.get());
    EXPECT_FALSE(secondObj);
}

}  // namespace
