// NetworkGameManager.h - the room's side of an online run scene: the master client marks the
// room "In Game" and closes it (and gives the server the race course) before the first frame;
// SpawnVehicle puts the local player's own bus, of the brand and model the player selected (or
// the rental), into every client of the room at the spawn point of its seat, painted in the
// player's colour; the result panel's claim buttons reach the results through it.
//
// Fields a scene sets: multiPlayerSpawnPoints (at least 10, one per seat), busData (the game's
// catalogue when not set), raceController (the course handed to the server), dressBus.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/SceneObject.h"
#include "state/Catalogue.h"

class RaceController;

class NetworkGameManager : public eng::Behaviour {
public:
    std::vector<eng::Ref<eng::SceneObject>> multiPlayerSpawnPoints;
    std::shared_ptr<const BusData> busData;
    eng::Ref<RaceController> raceController;
    // What the run adds to each bus of the room as it is registered (its lamps, and on the local
    // player's own, `mine`, the navigation arrow); none when not set.
    std::function<void(eng::SceneObject* bus, bool mine)> dressBus;

    void SpawnVehicle(int index);
    void ClaimReward();
    void ClaimDoubleReward();

    void start() override;
};
