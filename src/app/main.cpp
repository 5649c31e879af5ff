// bus-game: the game. Headless for tests and demos until the window backend lands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "content/BuildList.h"
#include "platform/App.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace {
void usage() {
    std::puts(
        "usage: bus-game [options]\n"
        "  --headless          run without a window (virtual clock)\n"
        "  --frames N          run N frames, then quit\n"
        "  --seconds S         run S seconds (real or virtual), then quit\n"
        "  --scene NAME        load this build-list scene instead of scene 0\n"
        "  --data-dir DIR      folder of the save file (default: the XDG data folder)\n"
        "  --config-dir DIR    folder of the stored settings (default: the XDG config folder)\n"
        "  --content-dir DIR   folder of the game's content (catalogue, colours, terminals)\n"
        "  --help              this text");
}
}  // namespace

int main(int argc, char** argv) {
    eng::EngineConfig cfg;
    cfg.headless = true;  // the window backend is not part of this build yet
    long frames = -1;
    double seconds = -1;
    std::string scene;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bus-game: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") { usage(); return 0; }
        else if (a == "--headless") cfg.headless = true;
        else if (a == "--frames") frames = std::strtol(next("--frames").c_str(), nullptr, 10);
        else if (a == "--seconds") seconds = std::strtod(next("--seconds").c_str(), nullptr);
        else if (a == "--scene") scene = next("--scene");
        else if (a == "--data-dir") cfg.dataDir = next("--data-dir");
        else if (a == "--config-dir") cfg.configDir = next("--config-dir");
        else if (a == "--content-dir") cfg.contentDir = next("--content-dir");
        else {
            std::fprintf(stderr, "bus-game: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }

    eng::Engine::init(cfg);
    if (!content::registerBuildList()) {
        eng::Engine::shutdown();
        return 1;
    }
    bool loaded = scene.empty() ? eng::SceneManager::loadScene(0) : eng::SceneManager::loadScene(scene);
    if (!loaded) {
        eng::Engine::shutdown();
        return 1;
    }
    if (frames >= 0) eng::Engine::runFrames(int(frames));
    else if (seconds >= 0) eng::Engine::runSeconds(seconds);
    else while (!eng::App::quitRequested()) eng::Engine::step();
    eng::Log::info(eng::Log::fmt("ran %llu frames, %.2f s of game time",
                                 (unsigned long long)eng::Time::frameCount(), eng::Time::time()));
    eng::Engine::shutdown();
    return 0;
}
