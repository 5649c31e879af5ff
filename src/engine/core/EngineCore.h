// EngineCore.h - the engine core's private state, shared by the files of engine/core.
// Game code never includes this; it sees platform/ only.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace eng {

void installBackends(const EngineConfig& cfg);  // engine/Backends.cpp
void resetAppQuit();                            // engine/core/App.cpp

class EngineCore {
public:
    // --- handles -------------------------------------------------------------------------
    struct Slot { Object* ptr = nullptr; uint32_t generation = 1; };
    static std::vector<Slot>& slots();
    static std::vector<uint32_t>& freeSlots();
    static HandleId registerObject(Object* o);
    static void unregisterObject(Object* o);

    // A list to walk over while the scene may change under the walk: a buffer kept for reuse,
    // one per level of nested walks (so walking allocates nothing once the buffers have grown).
    // The buffer moves when a nested walk grows the pool: take list() again after a call.
    class WalkList {
    public:
        WalkList();
        ~WalkList();
        WalkList(const WalkList&) = delete;
        WalkList& operator=(const WalkList&) = delete;
        std::vector<SceneObject*>& list();
    private:
        size_t depth_;
    };

    // --- change reports --------------------------------------------------------------------
    // A backend that mirrors objects (physics) watches them: when a watched object moves
    // (itself or through a parent) or changes layer, the hook is called with it. Destruction
    // requests are counted, so a backend can tell that objects may have left since it looked.
    static void (*changeHook)(SceneObject*);
    static void setWatched(SceneObject* o, bool on) { o->watched_ = on; }
    static uint64_t destroyRequests;

    // --- time ----------------------------------------------------------------------------
    struct TimeState {
        float deltaTime = 0, unscaledDeltaTime = 0, timeScale = 1;
        double time = 0, unscaledTime = 0, fixedTime = 0;
        uint64_t frameCount = 0;
        bool inFixed = false;
        double fixedAccumulator = 0;
        uint64_t phase = 1;  // scheduler step counter, see Routine.h
    };
    static TimeState& time();

    // --- behaviours ----------------------------------------------------------------------
    static void onBehaviourAttached(Behaviour* b);
    static void awaken(Component* c);
    static void refreshBehaviour(Behaviour* b);  // recompute activeAndEnabled, fire enable/disable
    static void ownerActiveChanged(SceneObject* o);
    static int constructionDepth;
    static std::vector<Ref<Component>> pendingAwake;
    static void flushPendingAwake();
    static void attachComponent(SceneObject* o, std::unique_ptr<Component> c);
    static std::vector<Ref<Behaviour>> pendingStarts;
    // The per-call lists of behaviours (engine/core/Engine.cpp, section 2): joined at the start
    // of the frame after attachment, left when retired.
    static void joinCallLists();
    static void leaveCallLists(Behaviour* b);
    static void clearCallLists();
    static void startOne(Behaviour* b);
    static bool isLive(const Behaviour* b);
    static void retireBehaviour(Behaviour* b);
    static void initScene(Scene& s, const std::string& name, int index, uint32_t handle);

    // --- routines ------------------------------------------------------------------------
    struct RoutineEntry {
        uint64_t id = 0;
        HandleId owner;  // generation 0: static runner
        uint32_t epoch = 0;  // the owner's routine count when it started (see stopRoutinesOf)
        std::vector<Routine::Handle> stack;
        bool alive = true;
    };
    static RoutineHandle startRoutine(Routine r, Behaviour* owner);
    static void stopRoutine(uint64_t id);
    static void stopRoutinesOf(const Behaviour* b);  // O(1): the owner's count moves on
    static uint32_t routineEpochOf(const Behaviour* b);
    static void runRoutines(bool endOfFrame);
    static bool routineRunning(uint64_t id);
    static size_t routineCount();

    // --- invokes -------------------------------------------------------------------------
    struct Invoke { HandleId owner; std::string name; double due; float repeat; bool alive; uint32_t epoch; };
    static uint32_t invokeEpochOf(const Behaviour* b);
    static std::vector<Invoke>& invokes();
    static void runInvokes();

    // --- destruction ---------------------------------------------------------------------
    static void markDestroying(Object* o);
    static void processDestroys();
    // A teardown batch: trees retired between begin and end are unlinked and freed together
    // at the end (batches nest; the outermost end frees).
    static void beginTeardown();
    static void retireTree(SceneObject* root);
    static void endTeardown();
    static bool retiredMoved;  // a retired object changed parent or scene during the batch
    static void destroyNow(SceneObject* o);  // a batch of one tree
    static void destroyComponentNow(Component* c);
    // Room in the teardown's lists for `objects` objects, so that destroying them all at once
    // never grows a list (copying it while the objects wait): called as the handle table grows.
    static void reserveTeardown(size_t objects);

    // --- scenes --------------------------------------------------------------------------
    static Scene* buildingScene;
    static Scene* activeSceneRaw();
    static Scene& keptScene();
    static void addRoot(Scene* s, SceneObject* o);
    static void removeRoot(SceneObject* o);
    static void applyPendingLoads();
    static void advanceAsync();
    static void clearScenes();

    // --- frame loop ----------------------------------------------------------------------
    static bool inFrame;
    static void frame();
    static void runMainThreadPosts();

    // --- settings ------------------------------------------------------------------------
    static void loadSettings();
    static void flushSettings();
    static void resetSettings();
};

}  // namespace eng
