// SceneController.h - scene loads behind the main menu's themed loading panel.
//
// Fields a scene sets: loadingPanel (inactive by default), loadingBG (the panel's background
// image), singlePlayerBG / multiplayerBG (the two backgrounds), levelNameText, gameModeText,
// singlePlayerLevelName, multiplayerLevelName and singlePlayerSceneIndex (a build index).
#pragma once

#include <string>

#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"

class SceneController : public eng::Behaviour {
public:
    eng::Ref<eng::SceneObject> loadingPanel;
    eng::Ref<eng::Image> loadingBG;
    eng::Sprite singlePlayerBG;
    eng::Sprite multiplayerBG;
    eng::Ref<eng::Text> levelNameText;
    eng::Ref<eng::Text> gameModeText;
    std::string singlePlayerLevelName;
    std::string multiplayerLevelName;
    int singlePlayerSceneIndex = 1;

    // Shows the single-player panel ("Get away") and loads singlePlayerSceneIndex
    // asynchronously in place of the current scenes; the panel stays until the menu is gone.
    void LoadSinglePlayerScene();
    // Shows the online panel ("Circuit Mode"); the online service loads the scene itself.
    void ShowMultiplayerLoadingScreen();
    // Loads the scene with that build index in place of the current scenes.
    void LoadScene(int index);

    eng::AsyncOp pendingLoad;  // the single-player load once started
};
