// RoomProperties.h - the room-creation form: room name, optional password, the number of
// players (2 to 10), the start terminal and day or night, each with arrow buttons, and the
// create button.
//
// Fields a scene sets: gameData (the terminal list; the game's when not set), startTerminal,
// dayNightIndex, roomNameIF, passwordIF, maxPlayerText, startTerminalText, dayNightText. The
// form's object may carry a UIAnimator, whose hide animation closes it on creation.
#pragma once

#include <memory>
#include <string>

#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "state/Catalogue.h"

class RoomProperties : public eng::Behaviour {
public:
    static constexpr const char* kDefaultNamePrefix = "DN";  // the default room name: prefix and 0..98

    std::shared_ptr<const Data> gameData;
    int playerCount = 2;
    int startTerminal = 0;
    int dayNightIndex = 0;
    eng::Ref<eng::InputField> roomNameIF, passwordIF;
    eng::Ref<eng::Text> maxPlayerText, startTerminalText, dayNightText;

    void ManagePlayerCount(bool increaseCount);    // 2..10, wrapping both ways
    void ManageStartTerminal(bool increaseCount);  // through the terminal list, wrapping; sets Global::startScene
    void ManageDayNight(bool increaseCount);       // day <-> night
    void CreateRoom();                             // the create button

    void awake() override;
    void start() override;

private:
    int terminalCount() const;
    std::string terminalName(int index) const;
};
