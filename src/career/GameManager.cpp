// GameManager.cpp - the run manager.
#include "career/GameManager.h"

#include "career/DayNightController.h"
#include "career/DefaultSliceLoader.h"
#include "career/UiController.h"
#include "online/NetworkGameManager.h"
#include "platform/Network.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "state/Global.h"

eng::Ref<GameManager> GameManager::instance;

void GameManager::awake() {
    if (instance && instance.get() != this) {
        // A second manager removes itself and leaves the first one registered.
        eng::destroy(gameObject());
        return;
    }
    instance = this;
    if (!busData) busData = GameContent::get().busData;
    canInstantiatePlayer = true;
}

void GameManager::onDestroy() {
    // A duplicate being destroyed must not clear the reference to the manager still in charge.
    if (instance.get() == this) instance.reset();
}

void GameManager::start() {
    // Online runs count as City Service wherever the mode is asked for.
    gameMode = Global::isMultiplayer ? GameMode::CityService
                                     : (Global::selectedJobType == 1 ? GameMode::CityService : GameMode::LocalService);
    typeOfDay = Global::dayNightMode == 1 ? TypeOfDay::Night : TypeOfDay::Day;
    // The name is optional in the player data; a missing one shows as empty text.
    if (palyerNameTxt && Global::playerData) palyerNameTxt->setText(Global::playerData->username.value_or(""));
    if (dayNightController) dayNightController->CheckDirectionalLight(typeOfDay == TypeOfDay::Night);
}

void GameManager::InstantiatePlayer() {
    Global::isMultiplayer = true;
    eng::Log::info("mult");
    if (networkGameManager) networkGameManager->SpawnVehicle(Global::playerIndex);
    else eng::Log::warning("GameManager: no network game manager; seat " + std::to_string(Global::playerIndex) + " gets no bus");
    if (loadingCanvas) loadingCanvas->setActive(false);
    // A TerminalPlayerSpawner that starts after this finds the flag down and asks for no second
    // bus.
    canInstantiatePlayer = false;
}

void GameManager::PauseGame() {
    // Online, the clock keeps running behind the panel; only a career run freezes.
    if (!Global::isMultiplayer) eng::Time::setTimeScale(0.0f);
    if (uiController) {
        if (uiController->universalPanel) uiController->universalPanel->setActive(true);
        if (uiController->pausePanel) {
            uiController->pausePanel->setActive(true);
            uiController->pausePanel->transform().setAsLastSibling();  // over a dialog it shares the panel with
        }
    }
}

void GameManager::ResumeGame() { eng::Time::setTimeScale(1.0f); }

void GameManager::ClosePausePanel() {
    eng::SceneObject* panel = uiController ? uiController->universalPanel.get() : nullptr;
    eng::SceneObject* pause = uiController ? uiController->pausePanel.get() : nullptr;
    // Hidden before the children are checked below, otherwise the pause card would count as
    // remaining content and the shared panel would stay open.
    if (pause) pause->setActive(false);
    if (panel) {
        bool holdsMore = false;
        eng::Transform& t = panel->transform();
        // One active child is enough to keep the panel: with a payment dialog still open, only the
        // pause card goes away.
        for (int i = 0; i < t.childCount(); ++i) holdsMore = holdsMore || t.child(i)->gameObject()->activeSelf();
        if (!holdsMore) panel->setActive(false);
    }
    ResumeGame();
}

void GameManager::BackToMainMenu() {
    if (Global::isMultiplayer) {
        // the results controller hears the room left and returns to the first scene
        if (!eng::Network::leaveRoom()) {
            eng::Log::warning("GameManager: not in an online room; back to the main menu");
            // Cleared by hand on this path, so that the next run's start() does not take it for an
            // online one.
            Global::isMultiplayer = false;
            eng::SceneManager::loadSceneAsync("MainMenu", eng::LoadSceneMode::Single);
        }
        return;
    }
    // The time scale is global and outlives the scene; without this, leaving from the pause panel
    // would load the menu with time still at 0.
    eng::Time::setTimeScale(1.0f);
    eng::SceneManager::loadSceneAsync("MainMenu", eng::LoadSceneMode::Single);
}

void TerminalPlayerSpawner::start() {
    // Without a manager, or once the spawn has been made, no routine starts.
    if (!GameManager::instance || !GameManager::instance->canInstantiatePlayer) return;
    startRoutine(SpawnOnTheRoad());
}

eng::Routine TerminalPlayerSpawner::SpawnOnTheRoad() {
    eng::Ref<DefaultSliceLoader> slice(eng::findObjectOfType<DefaultSliceLoader>());  // built with the run scene
    // Waits frame by frame for the start slice. A missing loader, or a load that began but
    // returned no operation, counts as not loading, so neither holds up the spawn.
    for (int frame = 0;; ++frame) {
        // not begun yet (its start comes later this frame), or on its way
        bool loading = slice && (!slice->loading || (slice->scenesToLoad && !slice->scenesToLoad->isDone));
        if (!loading) break;
        // Caps the wait at 600 frames, about 10 seconds at 60 frames per second, so a stuck load
        // still ends with a bus.
        if (frame == kMaxWaitFrames) {
            eng::Log::warning("TerminalPlayerSpawner: the start slice is still loading; the bus is made now");
            break;
        }
        co_await eng::NextFrame{};
    }
    // Looked up after the wait, since the manager seen in start() may be gone by then.
    GameManager* gm = eng::findObjectOfType<GameManager>();
    if (!gm) {
        eng::Log::info("Player Spawner is empty!");
        co_return;
    }
    gm->InstantiatePlayer();
    eng::Log::info("Player Instantiated, Player Name: " + (Global::playerData ? Global::playerData->username.value_or("") : std::string()));
}
