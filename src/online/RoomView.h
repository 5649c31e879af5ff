// RoomView.h - one entry of the room browser: the room's name, players ("2/4") and status,
// the lock or open mark, and the button that decides whether the room can be entered.
//
// Fields the entry template sets: roomName, playersInRoom, roomStatus (texts), locked, open
// (marks). The lobby fills the rest with SetUp.
#pragma once

#include <string>

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class RoomView : public eng::Behaviour {
public:
    eng::Ref<eng::Text> roomName, playersInRoom, roomStatus;
    eng::Ref<eng::SceneObject> locked, open;
    std::string roomNameString;  // the room's name
    std::string password;        // the room's "Password" property as listed (the service lists none)
    bool roomLocked = false;

    void SetUp(const std::string& roomName, const std::string& players, const std::string& roomStatus, bool isLocked);
    // The entry's button: an in-game room shows its notice, a full one its notice, a locked
    // one the password prompt; any other is joined.
    void JoinRoom();
};
