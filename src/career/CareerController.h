// CareerController.h - the career set-up screen: job, start terminal and time of day.
//
// Fields a scene sets: the six labels (dateText, nameText, jobNameText, startStationText,
// rewardText, dayNightText), the tints normalColor / selectedColor, and the three image lists
// jobsButtons, terminalButtons, dayNightButtons, indexed by the value each button passes (the
// job buttons pass 1 and 2, so jobsButtons[0] may be left null; terminal and day/night
// buttons pass 0 and 1). Bind the buttons to SelectJob / SelectTerminal / SelectDayNight.
//
// The choices go straight into Global; the run scene's GameManager reads them. Every start of
// the screen resets them to Local Service from "Dhaka" by day.
#pragma once

#include <vector>

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class CareerController : public eng::Behaviour {
public:
    eng::Ref<eng::Text> dateText;          // "DATE- dd/MM/yyyy"
    eng::Ref<eng::Text> nameText;          // the stored "pName"
    eng::Ref<eng::Text> jobNameText;       // "Local Service" / "City Service"
    eng::Ref<eng::Text> startStationText;  // "Dhaka" / "Narayanganj"
    eng::Ref<eng::Text> rewardText;        // "500" / "5000"
    eng::Ref<eng::Text> dayNightText;      // "DAY" / "NIGHT"
    eng::Color normalColor = eng::Color::white();
    eng::Color selectedColor = eng::Color::white();
    std::vector<eng::Ref<eng::Image>> jobsButtons;
    std::vector<eng::Ref<eng::Image>> terminalButtons;
    std::vector<eng::Ref<eng::Image>> dayNightButtons;

    void SelectJob(int index);        // 1 Local Service (job type 0), other City Service (1)
    void SelectTerminal(int index);   // 0 "Dhaka", other "Narayanganj"
    void SelectDayNight(int index);   // 0 "DAY", other "NIGHT"
    // Tints every image with normalColor, then element buttonIndex (when it exists) with
    // selectedColor.
    void SelectButton(const std::vector<eng::Ref<eng::Image>>& buttons, int buttonIndex);

    void start() override;
};
