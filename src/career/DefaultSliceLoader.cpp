/*
 * Picks the start slice from the selected terminal and loads it additively, polling the operation
 * once a frame to move the slider. The slice log is emptied in awake(), before start() begins the
 * load that adds its entry. TerminalPlayerSpawner reads the loading flag and the operation to know
 * when the road is there.
 */
#include "career/DefaultSliceLoader.h"

#include "career/SliceLog.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "state/Global.h"

void DefaultSliceLoader::awake() { SliceLog::clear(); }

void DefaultSliceLoader::start() { LoadDefaultSlice(); }

void DefaultSliceLoader::LoadDefaultSlice() {
    if (loading) return;  // the start slice loads at most once per run
    terminalSceneName = Global::selectedTerminal == 1 ? "D2N Slice5" : "D2N Slice1";
    startRoutine(StartSlice());
}

eng::Routine DefaultSliceLoader::StartSlice() {
    // Nothing here clears this again, so a refused or failed load is not retried.
    loading = true;
    scenesToLoad = eng::SceneManager::loadSceneAsync(terminalSceneName, eng::LoadSceneMode::Additive);
    if (!scenesToLoad) co_return;  // not in the build list (logged)
    SliceLog::loaded(terminalSceneName);
    while (!scenesToLoad->isDone) {
        if (eng::Slider* s = loadingSlider.get()) s->setValue(scenesToLoad->progress);
        eng::Log::info(eng::Log::fmt("Loading %g", double(scenesToLoad->progress)));
        co_await eng::NextFrame{};
    }
    // The loop ends before showing the final progress, so the bar is filled here, even after a
    // failed load.
    if (eng::Slider* s = loadingSlider.get()) s->setValue(1.0f);
    if (scenesToLoad->failed) eng::Log::warning("DefaultSliceLoader: " + scenesToLoad->error);
}
