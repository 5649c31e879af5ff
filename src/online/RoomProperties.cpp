// RoomProperties.cpp - the room-creation form.
#include "online/RoomProperties.h"

#include <cstdio>

#include "career/CareerRandom.h"
#include "career/LoadingScreen.h"
#include "career/MenuController.h"
#include "online/MultiplayerController.h"
#include "platform/Log.h"
#include "state/Global.h"
#include "ui/Controller.h"
#include "ui/UIAnimator.h"

namespace {
// Holds the choices of the room-creation form and, on create, passes them to MultiplayerController
// as room properties plus a name and player limit. awake fills in a missing terminal list before
// start writes the first texts; each arrow handler then changes one value and its text. CreateRoom
// reads the name and password fields when pressed, and sets the properties before it asks for the
// room.
std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}
}  // namespace

void RoomProperties::awake() {
    if (!gameData) gameData = GameContent::get().terminals;
}

int RoomProperties::terminalCount() const { return gameData ? int(gameData->terminalInfo.size()) : 0; }

std::string RoomProperties::terminalName(int index) const {
    // An index outside the list gives an empty name, so start shows a blank terminal when the list
    // is empty or absent.
    if (index < 0 || index >= terminalCount()) return {};
    return gameData->terminalInfo[size_t(index)].terminalName;
}

void RoomProperties::start() {
    if (maxPlayerText) maxPlayerText->setText(twoDigits(playerCount));
    if (startTerminalText) startTerminalText->setText(terminalName(startTerminal));
    if (dayNightText) dayNightText->setText(dayNightIndex == 1 ? "NIGHT" : "DAY");
    if (roomNameIF) roomNameIF->setText(kDefaultNamePrefix + std::to_string(CareerRandom::range(0, 98)));
}

void RoomProperties::ManagePlayerCount(bool up) {
    // Wraps within 2 to 10: up from 10 gives 2, down from 2 gives 10.
    if (up) playerCount = playerCount < 10 ? playerCount + 1 : 2;
    else playerCount = playerCount > 2 ? playerCount - 1 : 10;
    if (maxPlayerText) maxPlayerText->setText(twoDigits(playerCount));
}

void RoomProperties::ManageStartTerminal(bool up) {
    int last = terminalCount() - 1;
    // An empty or absent list makes last -1; without this return, a step down from 0 would store
    // -1 as the terminal.
    if (last < 0) return;
    if (up) startTerminal = startTerminal < last ? startTerminal + 1 : 0;
    else startTerminal = startTerminal > 0 ? startTerminal - 1 : last;
    Global::startScene = startTerminal;
    if (startTerminalText) startTerminalText->setText(terminalName(startTerminal));
}

void RoomProperties::ManageDayNight(bool) {
    dayNightIndex = dayNightIndex == 0 ? 1 : 0;
    if (dayNightText) dayNightText->setText(dayNightIndex == 1 ? "NIGHT" : "DAY");
}

void RoomProperties::CreateRoom() {
    std::string name = roomNameIF ? roomNameIF->text() : std::string();
    // The name and the controller are both checked before the form closes, so a failed attempt
    // leaves it open for another try.
    if (MenuController::TrimName(name).empty()) {
        eng::Log::info("Enter a valid room name!");
        return;
    }
    MultiplayerController* mc = Controller::self ? Controller::self->multiplayerController.get() : nullptr;
    if (!mc) {
        eng::Log::warning("RoomProperties: the menu has no multiplayer controller; no room is created");
        return;
    }
    if (UIAnimator* anim = getComponent<UIAnimator>()) anim->PlayPanelDisableUIEffect();
    if (LoadingScreen::instance) LoadingScreen::instance->ShowLoading();
    mc->AddRoomProperty(props::kTerminal, std::to_string(startTerminal));
    mc->AddRoomProperty(props::kDayNight, std::to_string(dayNightIndex));
    // RoomView::JoinRoom turns players away once the status is kInGame, so a new room has to start
    // with the lobby value.
    mc->AddRoomProperty(props::kStatus, props::kInLobby);
    std::string password = passwordIF ? passwordIF->text() : std::string();
    if (!password.empty()) mc->AddRoomProperty(props::kPassword, password);  // blanks are a password too
    else mc->roomProperties.erase(props::kPassword);  // nothing of an earlier room's password
    mc->CreateRoom(name, playerCount);
}
