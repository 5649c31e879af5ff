#include "util/MainThreadDispatcher.h"

#include "platform/Engine.h"

using namespace eng;

Ref<MainThreadDispatcher> MainThreadDispatcher::instance;
std::vector<MainThreadDispatcher::Action> MainThreadDispatcher::queuedMethods;
std::vector<MainThreadDispatcher::Action> MainThreadDispatcher::cQueuedMethods;
std::mutex MainThreadDispatcher::queueLock;
std::atomic<bool> MainThreadDispatcher::isFree{true};

void MainThreadDispatcher::Init() {
    if (instance) return;
    auto* go = SceneObject::create("MainThreadDispatcher");
    keepAcrossLoads(go);
    instance = go->addComponent<MainThreadDispatcher>();
}

void MainThreadDispatcher::Execute(Action action) {
    // Creating a scene object is frame-loop work: another thread never does it.
    if (!instance && Engine::onFrameLoopThread()) Init();
    std::lock_guard<std::mutex> lock(queueLock);
    queuedMethods.push_back(std::move(action));
    isFree.store(false);
}

void MainThreadDispatcher::update() {
    if (isFree.load()) return;
    cQueuedMethods.clear();
    {
        std::lock_guard<std::mutex> lock(queueLock);
        cQueuedMethods.insert(cQueuedMethods.end(), std::make_move_iterator(queuedMethods.begin()),
                              std::make_move_iterator(queuedMethods.end()));
        queuedMethods.clear();
        isFree.store(true);
    }
    // A failing action ends this batch (the engine logs it); what is left is dropped when the
    // next batch is formed.
    for (size_t i = 0; i < cQueuedMethods.size(); ++i) {
        if (cQueuedMethods[i]) cQueuedMethods[i]();
    }
}

void MainThreadDispatcher::onDisable() {
    if (instance.get() == this) instance.reset();
}
