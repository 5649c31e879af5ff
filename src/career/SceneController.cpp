// SceneController.cpp - themed loading panel and scene loads of the main menu.
#include "career/SceneController.h"

#include "platform/Scene.h"

// The picture and texts are set before the panel is switched on, so it appears already dressed for
// this mode.
void SceneController::LoadSinglePlayerScene() {
    if (loadingBG) loadingBG->sprite = singlePlayerBG;
    if (levelNameText) levelNameText->setText(singlePlayerLevelName);
    if (gameModeText) gameModeText->setText("Get away");
    if (loadingPanel) loadingPanel->setActive(true);
    // The load runs in the background behind the panel, and pendingLoad keeps its handle.
    pendingLoad = eng::SceneManager::loadSceneAsync(singlePlayerSceneIndex, eng::LoadSceneMode::Single);
}

void SceneController::ShowMultiplayerLoadingScreen() {
    if (loadingBG) loadingBG->sprite = multiplayerBG;
    if (levelNameText) levelNameText->setText(multiplayerLevelName);
    if (gameModeText) gameModeText->setText("Circuit Mode");
    if (loadingPanel) loadingPanel->setActive(true);
}

// Shows no panel and leaves pendingLoad untouched.
void SceneController::LoadScene(int index) { eng::SceneManager::loadScene(index, eng::LoadSceneMode::Single); }
