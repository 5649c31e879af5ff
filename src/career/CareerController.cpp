// CareerController.cpp - the career choices, written straight into Global.
#include "career/CareerController.h"

#include <cstdio>

#include "platform/App.h"
#include "platform/Settings.h"
#include "state/Global.h"

// Fills the set-up screen and keeps the choices in Global. The three Select calls run last so that
// tints, labels and Global agree from the first frame, whatever an earlier visit left behind. Jobs
// are numbered from 1 here, while terminal and time of day start at 0.
void CareerController::start() {
    eng::LocalDateTime now = eng::App::localNow();
    char date[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", now.day, now.month, now.year);
    if (dateText) dateText->setText(std::string("DATE- ") + date);
    if (nameText) nameText->setText(eng::Settings::getString("pName", ""));
    SelectJob(1);
    SelectTerminal(0);
    SelectDayNight(0);
}

void CareerController::SelectButton(const std::vector<eng::Ref<eng::Image>>& buttons, int buttonIndex) {
    // Clearing all tints first removes the earlier choice; an index outside the list then leaves
    // every button in the normal colour.
    for (auto& b : buttons)
        if (b) b->color = normalColor;
    if (buttonIndex >= 0 && buttonIndex < int(buttons.size()) && buttons[size_t(buttonIndex)])
        buttons[size_t(buttonIndex)]->color = selectedColor;
}

void CareerController::SelectJob(int index) {
    SelectButton(jobsButtons, index);
    // Button 1 stores job type 0 and button 2 stores 1.
    Global::selectedJobType = index - 1;
    bool local = index == 1;
    if (rewardText) rewardText->setText(local ? "500" : "5000");
    if (jobNameText) jobNameText->setText(local ? "Local Service" : "City Service");
}

void CareerController::SelectTerminal(int index) {
    SelectButton(terminalButtons, index);
    Global::selectedTerminal = index;
    if (startStationText) startStationText->setText(index == 0 ? "Dhaka" : "Narayanganj");
}

void CareerController::SelectDayNight(int index) {
    SelectButton(dayNightButtons, index);
    Global::dayNightMode = index;
    if (dayNightText) dayNightText->setText(index == 0 ? "DAY" : "NIGHT");
}
