// MainThreadDispatcher.h - a process-wide inbox that any thread may fill with actions; the
// frame loop runs them in queue order at the dispatcher's next frame call.
//
// The empty case costs one atomic read per frame: the lock is taken only when something was
// queued, and never while actions run, so an action may queue more (they run next frame).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SceneObject.h"

class MainThreadDispatcher : public eng::Behaviour {
public:
    using Action = std::function<void()>;

    // Frame loop only: creates the kept dispatcher object when there is none.
    static void Init();
    // Any thread. From the frame loop it creates the dispatcher when needed; from another thread
    // it only queues, and the actions run once a dispatcher exists.
    static void Execute(Action action);

    static eng::Ref<MainThreadDispatcher> instance;
    static bool isFreeNow() { return isFree.load(); }  // for tests: nothing waits in the inbox
    static std::mutex& lockForTests() { return queueLock; }

    void update() override;
    void onDisable() override;

private:
    static std::vector<Action> queuedMethods;   // the inbox; only under queueLock
    static std::vector<Action> cQueuedMethods;  // this frame's batch; frame loop only
    static std::mutex queueLock;
    static std::atomic<bool> isFree;            // sequentially consistent: a full barrier
};
