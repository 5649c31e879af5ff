/*
 * Lists, destroys and deactivates scene objects, and runs actions after a wall-clock delay.
 * SetDisableTime wraps the deactivation in an action for DelayAction, which queues it on a single
 * timer thread. That thread only waits and posts due work to the frame loop, where the action runs
 * and its outcome is written to the shared DelayTask. A delay of 0 bypasses the thread, and a
 * negative one fails at once.
 */
#include "util/SceneObjectExtension.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/Engine.h"

using namespace eng;

namespace {

// One background thread sleeps until the earliest due timer and hands the completion to the
// frame loop; timers of an earlier engine session are dropped there.
class TimerThread {
public:
    using Clock = std::chrono::steady_clock;
    static TimerThread& get() {
        static TimerThread t;
        return t;
    }
    void schedule(int ms, std::function<void()> onFrameLoop) {
        std::lock_guard<std::mutex> lock(m_);
        // A multimap, because several timers may share one due time; those keep the order in which
        // they were added.
        due_.emplace(Clock::now() + std::chrono::milliseconds(ms), std::move(onFrameLoop));
        // The thread starts with the first timer and then blocks on m_ until this call releases
        // it.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        // Wakes run() to look at the earliest timer again: a 100 ms timer added during a 5000 ms
        // wait would otherwise fire late.
        cv_.notify_one();
    }
    ~TimerThread() {
        {
            std::lock_guard<std::mutex> lock(m_);
            // Set under the lock so that run() cannot miss it between testing stop_ and starting
            // to wait. The join below is outside the lock because run() needs the mutex to wake
            // and leave.
            stop_ = true;
        }
        cv_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_);
        while (!stop_) {
            if (due_.empty()) {
                cv_.wait(lock);
                continue;
            }
            auto first = due_.begin();
            if (Clock::now() < first->first) {
                // An early or spurious wake-up does no harm, since the loop tests stop_ and the
                // first timer again.
                cv_.wait_until(lock, first->first);
                continue;
            }
            auto fn = std::move(first->second);
            due_.erase(first);
            // Released while posting, so a schedule() call is not held up by the hand-over.
            lock.unlock();
            Engine::postToFrameLoop(std::move(fn));
            lock.lock();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::multimap<Clock::time_point, std::function<void()>> due_;
    std::thread thread_;
    bool stop_ = false;
};

void runInto(const DelayTaskHandle& task, const std::function<void()>& action) {
    try {
        // Thrown so that an empty action ends as a failed task through the same catch as a failing
        // one.
        if (!action) throw std::invalid_argument("no action");
        action();
        task->isCompleted = true;
    } catch (const std::exception& e) {
        task->isFaulted = true;
        task->error = e.what();
    }
}

}  // namespace

void SceneObjectExtension::SetKill(SceneObject* go, float time) {
    if (!go) return;
    go->setActive(true);
    destroy(go, time);
}

void SceneObjectExtension::KillAllChild(SceneObject* go) {
    if (!go) return;
    // Walks a separate list, so destroying a child cannot disturb the iteration.
    for (SceneObject* c : GetChildList(go)) destroy(c);
}

std::vector<SceneObject*> SceneObjectExtension::GetChilldArray(SceneObject* go) {
    // A null object gives size 0, and the loop then never touches go.
    std::vector<SceneObject*> out(go ? size_t(go->transform().childCount()) : 0);
    for (size_t i = 0; i < out.size(); ++i) out[i] = go->transform().child(int(i))->gameObject();
    return out;
}

std::vector<SceneObject*> SceneObjectExtension::GetChildList(SceneObject* go) {
    std::vector<SceneObject*> out;
    if (!go) return out;
    for (int i = 0; i < go->transform().childCount(); ++i) out.push_back(go->transform().child(i)->gameObject());
    return out;
}

void SceneObjectExtension::SetDisableTime(SceneObject* go, float time) {
    // The Ref lets the delayed action notice that the object has gone; a raw pointer could dangle
    // by then. A null go fails in the same way when the timer ends.
    Ref<SceneObject> target(go);
    Action deactivate = [target] {
        if (!target) throw std::runtime_error("the object to deactivate was destroyed");
        target->setActive(false);
    };
    // 2.5 gives 2500 ms; 0.0009 gives 0, which makes DelayAction deactivate the object inside this
    // call.
    int ms = int(time * 1000.0f);  // single precision, truncated toward zero
    DelayAction(ms, std::move(deactivate));
}

void SceneObjectExtension::SetDisableTime(SceneObject* go, float time, bool setActive) {
    if (setActive && go) go->setActive(true);
    SetDisableTime(go, time);
}

DelayTaskHandle SceneObjectExtension::DelayAction(int ms, Action action) {
    auto task = std::make_shared<DelayTask>();
    if (ms < 0) {
        task->isFaulted = true;
        task->error = "negative delay";
        return task;
    }
    if (ms == 0) {  // the timer is already done: run inside the call
        runInto(task, action);
        return task;
    }
    // Remembered now and compared when the timer ends, so an action meant for one engine session
    // does not run in the next.
    uint64_t session = Engine::session();
    TimerThread::get().schedule(ms, [task, action = std::move(action), session] {
        if (Engine::session() != session) {
            task->isFaulted = true;
            task->error = "the engine was restarted";
            return;
        }
        runInto(task, action);
    });
    return task;
}
