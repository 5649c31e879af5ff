// WaiterView.h - the waiting screen of an online run: it covers the run until every player of
// the room has a bus in the scene ("{0}/{1}": buses registered and players in the room), and
// closes at once when enough have come (a player who leaves before spawning is not waited for).
// While it waits the local bus has no control, so nobody starts before the others are there.
//
// Fields a scene sets: playersCountText, isWaiting (true where the screen is used).
#pragma once

#include <vector>

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class WaiterView : public eng::Behaviour {
public:
    int playersCount = -1;            // buses registered so far, minus 1
    std::vector<int> playersJoined;   // one entry per registered bus
    eng::Ref<eng::Text> playersCountText;
    bool isWaiting = false;

    void AddPlayers();
    void DsiableWaiting();
    int roomPlayers() const;  // the room's player count (1 outside a room)

private:
    void playerJoined();  // the list's change handler
};
