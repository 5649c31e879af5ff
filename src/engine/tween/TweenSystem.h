// TweenSystem.h - the subsystem that owns and advances every tween (platform/Tween.h).
// Engine-private: game code uses Tween:: and TweenHandle only.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Engine.h"
#include "platform/Object.h"
#include "platform/Tween.h"

namespace eng {

class TweenSystem final : public Subsystem {
public:
    // One running tween. `start` reads the value to tween from (once, when the delay is over);
    // `apply` writes the value for eased progress k, or the exact target when `end` is true.
    struct Record {
        uint64_t id = 0;
        HandleId owner;   // the object whose transform is tweened (generation 0: none)
        HandleId target;  // what killAll() and lifetime checks use (generation 0: none)
        float duration = 0;
        float delayLeft = 0;
        Ease ease = Ease::OutQuad;
        bool unscaled = false;
        bool started = false;
        bool alive = true;
        double elapsed = 0;
        std::function<void()> start;
        std::function<void(float k, bool end)> apply;
        std::function<void()> onComplete;
    };

    TweenSystem();
    ~TweenSystem() override;
    const char* name() const override { return "tween"; }
    void update() override;
    void onShutdown() override;

    // The running system, or nullptr before Engine::init / after shutdown.
    static TweenSystem* instance();

    TweenHandle add(float duration, HandleId owner, std::function<void()> start,
                    std::function<void(float, bool)> apply);
    Record* find(uint64_t id);  // nullptr once finished or killed
    void kill(Record& r, bool complete);
    int killWhere(const std::function<bool(const Record&)>& pred, bool complete);
    int countWhere(const std::function<bool(const Record&)>& pred) const;

private:
    bool targetsAlive(const Record& r) const;
    void finish(Record& r);  // exact target, then the callback once
    void sweep();

    std::vector<std::unique_ptr<Record>> records_;
    std::unordered_map<uint64_t, Record*> byId_;
    uint64_t nextId_ = 1;
};

}  // namespace eng
