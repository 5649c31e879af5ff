// ScenePartLoader.h - streams one route slice: it sits on a large trigger volume that encloses
// the slice (the object's name is the slice scene's name) and loads the slice, additively and
// asynchronously, when the player's bus (a collider on layer 13) enters, and unloads it when the
// bus leaves. Volumes of neighbouring slices overlap, so the next slice is loading before the
// bus leaves the one it is on.
//
// Online runs: a slice is unloaded only when no bus is left inside its volume. (Unloading as
// soon as any bus leaves would take the road from under the buses still driving on it.) On a
// bus leaving (the local bus on layer 13 or another player's on layer 14) the loader logs
// "Is Last Bus? True/False" from BusPositionController.IsLastBus, then looks at every bus of
// the controller's busPositions: while one of them is inside the volume, the slice stays.
//
// The player's bus lifted away by the traffic reset leaves the volume without driving out of
// it: the loader waits until the bus is handed back and loads or unloads for where it was put
// down, not for the places it passed on the way.
//
// The run manager's busPositionController is taken before the first frame. Online play has no
// network view component yet, so there is none to remove in single-player runs.
#pragma once

#include "career/ResetPresence.h"
#include "platform/Physics.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"

class BusPositionController;

class ScenePartLoader : public eng::Behaviour {
public:
    bool isLoaded = false;       // this loader considers its slice loaded
    bool isMultiplayer = false;  // Global::isMultiplayer, taken before the first frame
    eng::Ref<BusPositionController> busposition;

    void LoadScene();
    void UnloadScene();
    // Whether a bus of busposition other than `leaving` stands inside this volume now.
    bool busInside(const eng::SceneObject* leaving) const;

    void start() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

private:
    void busLeft(eng::Collider& other);
    bool contains(const eng::SceneObject& o) const;  // o's position inside the volume
    void settleAfterReset(eng::Collider& bus);
    eng::Routine SettleAfterReset(eng::Ref<eng::Collider> bus);
    eng::AsyncOp unloading_;  // the unload this loader asked for, until it is done
    ResetPresence presence_;  // the player's bus, across a traffic reset
    eng::RoutineHandle afterReset_{};
};
