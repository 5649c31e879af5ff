// RacePrototype.h - the race set-up outside the online game (the "Race Prototype" scene): a
// registry of the scene's race parts (ControllerVEMO), a spawner that puts two other cars and
// then the player's car into the race (PlayerSpawner), a countdown value held for the scene
// (CountDownManager), colour <-> text conversion (ColorConvertVemo), and an empty behaviour
// (TestVemo). The scene's run manager has the same race controller as ControllerVEMO::rc.
#pragma once

#include <string>

#include "platform/Math.h"
#include "platform/SceneObject.h"

class RaceController;
class PlayerSpawner;
class CountDownManager;

class ControllerVEMO : public eng::Behaviour {
public:
    static eng::Ref<ControllerVEMO> instance;
    eng::Ref<RaceController> rc;
    eng::Ref<PlayerSpawner> spawner;
    eng::Ref<CountDownManager> countDownManager;

    void awake() override;
    void onDestroy() override;
};

class PlayerSpawner : public eng::Behaviour {
public:
    eng::Template playerCar, otherCar;  // each with a CarCube on the root or a child
    eng::Ref<eng::SceneObject> carSpawnPos, otherCarSpwnPos;

    void SpawnPlayerCar();
    void SpawnOtherCar();
    void start() override;

private:
    void spawn(const eng::Template& t, const eng::SceneObject* at, bool player);
};

class CountDownManager : public eng::Behaviour {
public:
    bool isCountingDown = false;
    int countDownValue = 3;
};

class TestVemo : public eng::Behaviour {};

// Colours as "r,g,b,a" text. The numbers are written and read in one fixed form (a "." decimal
// point, the shortest digits that read back to the same float), whatever the device's number
// format, so a colour always survives the round trip.
struct ColorConvertVemo {
    static std::string ColorToString(eng::Color color);
    // Missing or unreadable parts read as 0.
    static eng::Color StringToColor(const std::string& color);
};
