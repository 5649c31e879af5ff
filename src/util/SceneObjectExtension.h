// SceneObjectExtension.h - helpers on a scene object: destroy all its children, list them,
// destroy or deactivate it after a delay, and run an action after a wall-clock delay.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/SceneObject.h"

// What DelayAction hands back: completes after the action has run, or ends in failure (a
// negative delay, a missing or failing action, a target destroyed in the meantime). No caller
// has to look at it; failures are kept here and never reported.
struct DelayTask {
    bool isCompleted = false;
    bool isFaulted = false;
    std::string error;
};
using DelayTaskHandle = std::shared_ptr<DelayTask>;

struct SceneObjectExtension {
    using Action = std::function<void()>;

    // Activates go, then destroys it after `time` seconds of game time.
    static void SetKill(eng::SceneObject* go, float time);
    // Destroys every child at the end of the frame; until then they still exist and count.
    static void KillAllChild(eng::SceneObject* go);
    static std::vector<eng::SceneObject*> GetChilldArray(eng::SceneObject* go);
    static std::vector<eng::SceneObject*> GetChildList(eng::SceneObject* go);
    // Deactivates go after `time` seconds of wall-clock time (truncated to whole milliseconds).
    static void SetDisableTime(eng::SceneObject* go, float time);
    // The same; with setActive, go is first activated at once.
    static void SetDisableTime(eng::SceneObject* go, float time, bool setActive);
    // Runs `action` after `ms` milliseconds of wall-clock time, on the frame loop. A delay of 0
    // runs it inside the call; a negative delay never runs it.
    static DelayTaskHandle DelayAction(int ms, Action action);
};
