// PauseMenu.h - pausing, resuming, and the two ways back to the main menu at the end of a
// mission, with the mission reward and its doubling.
//
// The main menu is the scene with build index 0. Winning pays 5000 coins after an
// interstitial, or 10000 when the player pressed the doubling button earlier (whatever the
// rewarded ad's outcome: pressing the button is what counts). Every operation is bound to a
// button.
//
// With a pausePanel set, pausing shows it and resuming hides it, and the Escape key pauses and
// resumes too, except while one of the resultPanels is up (the mission is over then).
#pragma once

#include <vector>

#include "platform/SceneObject.h"

class PauseMenu : public eng::Behaviour {
public:
    bool clickedReward = false;  // the player asked for the doubled reward
    eng::Ref<eng::SceneObject> pausePanel;                 // optional: shown while paused
    std::vector<eng::Ref<eng::SceneObject>> resultPanels;  // while one is up, Escape does nothing

    void Btn_PauseGame();     // time scale 0
    void Btn_ResumeGame();    // time scale 1
    void Btn_MainMenuLose();  // back to the main menu, with an interstitial
    void Btn_MainMenuWin();   // back to the main menu with the mission reward, saved
    void Get2XRewards();      // marks the doubled reward and shows a rewarded ad
    void update() override;   // the Escape key, with a pausePanel

    static constexpr int kMainMenuIndex = 0;
    static constexpr int kWinReward = 5000;
    static constexpr int kDoubledWinReward = 10000;
};
