// Scene.h - scenes, the build list and scene loading.
//
// Scenes are made by builder functions registered in the build list (index 0 is "MainMenu",
// see content/BuildList.cpp). A builder creates objects; they are awakened after it returns.
// Loads requested during a frame take effect at the end of that frame (so nothing is torn
// down under a running frame call); outside a frame they take effect at once.
// Async loads report progress 0..1 over a few frames and can be awaited by a routine:
//     eng::AsyncOp op = eng::SceneManager::loadSceneAsync("CareerRun");
//     co_await eng::Await{op};
// (Await holds the operation by pointer; see Routine.h for why no awaiter owns anything.)
// A large scene builds in steps so that no frame carries all of it: its builder queues the
// rest of its work with SceneManager::addBuildStep, and an asynchronous load runs one step per
// frame (at the frame's end) until none is left; a synchronous load runs them all at once.
// The scene is in the loaded-scene list from its builder on; the scene-loaded notice and the
// operation's end come after its last step. Unloading a scene whose load has not finished
// stops that load (its remaining steps never run, its operation ends as failed) and removes
// what was built.
// Objects kept across loads (keepAcrossLoads) live in a scene of
// their own that is not in the loaded-scene list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Routine.h"

namespace eng {

class SceneObject;
class Scene;

enum class LoadSceneMode { Single, Additive };
using SceneBuilder = std::function<void(Scene&)>;

class Scene {
public:
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    bool isLoaded() const { return loaded_; }
    const std::vector<SceneObject*>& rootObjects() const { return roots_; }
    int rootCount() const { return int(roots_.size()); }
    uint32_t handle() const { return handle_; }  // unique per load, never reused

private:
    friend class EngineCore;
    friend class SceneObject;
    friend class Transform;
    std::string name_;
    int buildIndex_ = -1;
    bool loaded_ = false;
    uint32_t handle_ = 0;
    std::vector<SceneObject*> roots_;
};

struct BuildList {
    static int add(const std::string& name, SceneBuilder builder);  // returns the build index
    static int indexOf(const std::string& name);                    // -1 when absent
    static std::string nameOf(int index);                           // empty when absent
    static int count();
    static void clear();
};

struct SceneManager {
    static bool loadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    static bool loadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    // Returns nullptr (and logs) for a scene that is not in the build list.
    static AsyncOp loadSceneAsync(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    static AsyncOp loadSceneAsync(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    static AsyncOp unloadSceneAsync(const std::string& name);
    static AsyncOp unloadSceneAsync(int buildIndex);
    // True while a load of the scene has been asked for and has neither finished nor been
    // stopped by an unload.
    static bool isLoading(const std::string& name);
    // From a scene's builder (or one of its steps): run `step` later as part of the same build,
    // after the steps queued before it. Outside a build it runs at once (with one warning).
    static void addBuildStep(std::function<void()> step);

    static int sceneCount();               // loaded scenes (not counting the kept objects' scene)
    static Scene* sceneAt(int i);
    static Scene* sceneByName(const std::string& name);
    static Scene* activeScene();
    static bool setActiveScene(Scene* s);

    // Called after each load, with the scene and the mode. Returns an id for removal.
    static int addSceneLoaded(std::function<void(Scene&, LoadSceneMode)> fn);
    static void removeSceneLoaded(int id);
};

}  // namespace eng
