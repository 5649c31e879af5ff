// DefaultSliceLoader.h - loads the route slice at the run's start terminal when the run begins:
// "D2N Slice5" from "Narayanganj" (terminal 1), "D2N Slice1" from "Dhaka" (and any other value).
// The load is asynchronous and additive, and happens at most once per run; loadingSlider, when
// set, follows its progress. A scene places one in the run scene; its start() begins the load.
#pragma once

#include <string>

#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"

class DefaultSliceLoader : public eng::Behaviour {
public:
    bool loading = false;                 // set once the start slice's load has begun
    eng::Ref<eng::Slider> loadingSlider;  // optional
    eng::AsyncOp scenesToLoad;            // the running load
    std::string terminalSceneName;        // the start slice

    void LoadDefaultSlice();

    void awake() override;   // a new run: a new slice log
    void start() override;   // the run begins

private:
    eng::Routine StartSlice();
};
