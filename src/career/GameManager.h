// GameManager.h - the run manager of every run scene: mode and time of day from the career
// choices, lighting, pause, resume, leaving the run, and the online spawn.
//
// Fields a scene sets: uiController (the HUD), palyerNameTxt (optional), dayNightController
// (optional: the lighting switch), loadingCanvas (optional: the run's loading overlay); busData
// is the loaded catalogue unless the scene sets another. Bind the pause, resume and menu
// buttons to PauseGame / ResumeGame / BackToMainMenu.
//
// Its start() runs before the start() of the stops and HUD (executionOrder), so gameMode and
// typeOfDay are fixed before anything reads them.
//
// Online runs: networkGameManager spawns the player's bus (InstantiatePlayer), waiterView is the
// waiting screen, raceController the race standings, busPositionController the buses' positions
// for the slice loaders; BackToMainMenu leaves the room.
#pragma once

#include <functional>
#include <memory>

#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "state/Catalogue.h"

class UiController;
class DayNightController;
class NetworkGameManager;
class WaiterView;
class RaceController;
class BusPositionController;

class GameManager : public eng::Behaviour {
public:
    enum class GameMode : int { LocalService = 0, CityService = 1 };
    enum class TypeOfDay : int { Day = 0, Night = 1 };

    static eng::Ref<GameManager> instance;

    GameMode gameMode = GameMode::LocalService;  // fixed before the first frame
    TypeOfDay typeOfDay = TypeOfDay::Day;        // fixed before the first frame
    eng::Ref<UiController> uiController;         // the trip HUD
    eng::Ref<eng::Text> palyerNameTxt;           // optional: shows the player's name
    bool canInstantiatePlayer = false;           // true from creation until the online spawn
    eng::Ref<DayNightController> dayNightController;  // optional lighting switch
    std::shared_ptr<const BusData> busData;      // the catalogue; GameContent's when not set
    eng::Ref<eng::SceneObject> loadingCanvas;    // optional loading overlay
    eng::Ref<NetworkGameManager> networkGameManager;  // online runs
    eng::Ref<WaiterView> waiterView;                  // online runs: the waiting screen
    eng::Ref<RaceController> raceController;          // online runs: the race standings
    eng::Ref<BusPositionController> busPositionController;  // optional: online bus positions

    void InstantiatePlayer();  // the online spawn of the seat's bus
    void PauseGame();          // career: time scale 0; always shows the pause panels
    void ResumeGame();         // time scale 1
    // The pause panel's RESUME (and Escape): hides the pause card, and the shared panel too
    // unless it still holds something else (a pay point's dialog waiting for its payment);
    // then ResumeGame.
    void ClosePausePanel();
    void BackToMainMenu();     // career: time scale 1, "MainMenu" loads; online: leaves the room

    void awake() override;
    void start() override;
    void onDestroy() override;
    int executionOrder() const override { return -100; }  // before the stops and the HUD
};

// Online run scenes: asks the run manager for the networked spawn once.
// Makes the player's bus of an online run at its seat once the start slice's road is there (the
// slice is built over several frames, and a bus placed before its road falls through it).
class TerminalPlayerSpawner : public eng::Behaviour {
public:
    static constexpr int kMaxWaitFrames = 600;  // then the bus is made anyway, with a warning
    void start() override;

private:
    eng::Routine SpawnOnTheRoad();
};
