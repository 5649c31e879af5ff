// Backends.cpp - which facilities serve the engine: called once from Engine::init, after the
// core is reset. Each backend adds its Subsystem here, choosing its headless or windowed form
// from the configuration. One line per backend keeps the list readable.
#include <cstdlib>

#include "engine/ads/HouseAds.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/EngineCore.h"
#include "engine/http/HttpInternal.h"
#include "engine/input/InputInternal.h"
#include "engine/net/NetworkClient.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/RenderBackend.h"
#include "engine/ui/UiInternal.h"
#include "engine/tween/TweenSystem.h"

namespace eng {

void installBackends(const EngineConfig& cfg) {
    input::installInput(!cfg.headless);  // input: SDL events in a window, scripted events headless
    ui::installUi(cfg);  // interface event system: pointers to widget events, the same in both modes
    // sound: the SDL audio device in a window, the null device headless. Without any display the
    // window cannot open and the game stops with one line: the sound device is not tried.
    auto set = [](const char* name) { const char* v = std::getenv(name); return v && *v; };
    bool display = set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
    audio::installAudio(!cfg.headless && display);
    Engine::addSubsystem(std::make_shared<physics::PhysicsWorld>());  // physics: Bullet, the same with or without a window
    render::installRenderer(cfg);  // drawing: an OpenGL window, or the null renderer headless
    Engine::addSubsystem(std::make_shared<TweenSystem>());  // tweens: the same with or without a window
    http::installHttp();  // web requests: cpp-httplib on worker threads, the same with or without a window
    ads::installAds();  // ad SDK: house ads on an interface panel, the same with or without a window
    net::installNetwork(cfg);  // realtime multiplayer client: ENet over UDP, the same with or without a window
}

}  // namespace eng
