// Engine.h - starting the engine, running frames, and the subsystem extension point.
//
// Engine::init picks the backends (a window or headless) and loads the stored settings;
// Engine::step runs one frame in the order written in engine/core/Engine.cpp. Physics,
// drawing, input and sound plug in as Subsystems, each called at its point of the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

struct EngineConfig {
    bool headless = true;
    double headlessFrameSeconds = 1.0 / 60.0;  // virtual clock step in headless mode
    bool virtualClock = false;  // a window on the virtual clock too (deterministic screenshots)
    std::string dataDir;      // empty: the XDG data folder
    std::string configDir;    // empty: the XDG config folder
    std::string contentDir;   // empty: data/ beside the executable, else the source tree's
    int windowWidth = 1280, windowHeight = 720;
    bool fullscreen = false;
};

// A facility that takes part in the frame (physics, renderer, input, audio, ad SDK...).
// Every hook has an empty default. Subsystems are called in ascending order().
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual const char* name() const = 0;
    virtual int order() const { return 0; }
    virtual void beginFrame() {}             // before anything else of the frame (input)
    virtual void fixedStep(float) {}         // after the behaviours' fixedUpdate, per step (physics)
    virtual void afterFixedStep() {}         // after fixedStep (trigger calls)
    virtual void update() {}                 // after the behaviours' update, before routines
    virtual void lateUpdate() {}             // after the behaviours' lateUpdate
    virtual void render() {}                 // drawing
    virtual void endFrame() {}               // after destructions and loads of the frame
    virtual void onShutdown() {}             // before the engine frees the scenes
};

struct Engine {
    static bool init(const EngineConfig& cfg = {});
    static void shutdown();                  // frees every scene, routine and subsystem
    static bool isInitialised();
    // Counts Engine::init calls. Work that outlives a frame on another thread (timers) checks it
    // so that nothing from an earlier session reaches a newer one.
    static uint64_t session();
    static const EngineConfig& config();
    static bool isHeadless();

    static void step();                      // one frame
    static void runFrames(int n);
    static void runSeconds(double realSeconds);  // frames until this much real time passed
    // Runs frames until pred() is true or maxRealSeconds of (virtual) real time passed.
    static bool runUntil(const std::function<bool()>& pred, double maxRealSeconds);

    static void setHeadlessFrameSeconds(double s);

    static void addSubsystem(std::shared_ptr<Subsystem> s);
    // The subsystem of type T, or nullptr. Found once per change of the subsystem list.
    template <class T> static T* subsystem() {
        static uint64_t seen = 0;
        static T* found = nullptr;
        if (seen != subsystemsVersion()) {
            found = nullptr;
            for (auto& s : subsystems()) if (auto* t = dynamic_cast<T*>(s.get())) { found = t; break; }
            seen = subsystemsVersion();
        }
        return found;
    }
    static const std::vector<std::shared_ptr<Subsystem>>& subsystems();
    static uint64_t subsystemsVersion();     // moves on whenever the subsystem list changes

    // True on the thread that runs the frame loop (the one that called Engine::init).
    static bool onFrameLoopThread();

    // Queues a call for the frame loop's routine step; safe from any thread.
    static void postToFrameLoop(std::function<void()> fn);
};

}  // namespace eng
