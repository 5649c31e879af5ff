// Drawing cost of a busy screen: 500 meshes (buses made of merged parts, buildings, trees)
// with 100 of them moving every frame, under 200 interface widgets (panels, buttons,
// labels). Reports per frame:
//   draw_calls         draw submissions of meshes, sky and interface batches
//   game_side_ms       the whole frame's CPU time minus the buffer swap: behaviours,
//                      interface layout, draw lists and the GL calls
//   render_prepare_ms  the renderer's own walk of the scene and the interface into draw lists
//   render_submit_ms   prepare plus the GL calls; under Xvfb the GL driver is Mesa's software
//                      rasteriser, which transforms vertices inside the draw calls, so this
//                      counts work a GPU would do
//
//   build/bench/bench-render                               headless only (the window case skips)
//   scripts/screenshot -- build/bench/bench-render         headless and in a window under Xvfb
//
// Target: game-side CPU under 4 ms per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "platform/Ui.h"

using namespace eng;

namespace {

class Spin : public Behaviour {
public:
    void update() override { transform().rotate({0, 30.0f * Time::deltaTime(), 0}); }
};

void buildScene() {
    SceneObject* cam = SceneObject::create("Main Camera");
    cam->setTag("MainCamera");
    cam->transform().setPosition({0, 12, -40});
    cam->transform().lookAt({0, 0, 40});
    cam->addComponent<Camera>();
    RenderSettings::setSkybox(Material::sky({0.25f, 0.45f, 0.85f}, {0.85f, 0.85f, 0.9f}, {0.3f, 0.3f, 0.3f}));
    RenderSettings::setFog(true);
    SceneObject* sun = SceneObject::create("Sun");
    sun->transform().setEulerAngles({50, 30, 0});
    sun->addComponent<Light>();

    MeshPtr wheel = Mesh::cylinder(0.5f, 0.35f, 16);
    MeshPtr bus = Mesh::merge({{Mesh::box({2.5f, 2.6f, 10}), {0, 1.9f, 0}, {}, Vec3::one(), Color::white(), 0},
                               {Mesh::box({2.52f, 0.9f, 8.5f}), {0, 2.4f, 0.3f}, {}, Vec3::one(), Color::gray(), 1},
                               {wheel, {-1.2f, 0.5f, 3.2f}, Quat::euler(0, 0, 90), Vec3::one(), Color::black(), 1},
                               {wheel, {1.2f, 0.5f, 3.2f}, Quat::euler(0, 0, 90), Vec3::one(), Color::black(), 1},
                               {wheel, {-1.2f, 0.5f, -3.2f}, Quat::euler(0, 0, 90), Vec3::one(), Color::black(), 1},
                               {wheel, {1.2f, 0.5f, -3.2f}, Quat::euler(0, 0, 90), Vec3::one(), Color::black(), 1}});
    MeshPtr building = Mesh::box({8, 12, 8});
    MeshPtr tree = Mesh::merge({{Mesh::cylinder(0.2f, 2), {0, 1, 0}, {}, Vec3::one(), Color{0.4f, 0.25f, 0.1f}, 0},
                                {Mesh::sphere(1.2f, 12, 8), {0, 2.8f, 0}, {}, Vec3::one(), Color{0.2f, 0.6f, 0.2f}, 0}});
    auto paint = Material::create("Paint", ShaderKind::Lit, {0.85f, 0.15f, 0.1f});
    auto trim = Material::create("Trim");
    auto wall = Material::create("Wall", ShaderKind::Lit, {0.8f, 0.75f, 0.7f});
    for (int i = 0; i < 500; ++i) {
        SceneObject* o = SceneObject::create("Thing");
        float side = (i % 2) ? 1.0f : -1.0f;
        o->transform().setPosition({side * float(4 + (i % 7) * 6), 0, float(i / 2) * 3.0f});
        auto* r = o->addComponent<MeshRenderer>();
        switch (i % 3) {
            case 0: r->setMesh(bus); r->setSharedMaterials({paint, trim}); break;
            case 1: r->setMesh(building); r->setSharedMaterial(wall); break;
            default: r->setMesh(tree); r->setSharedMaterial(trim); break;
        }
        if (i % 5 == 0) o->addComponent<Spin>();
    }
}

void buildInterface() {
    SceneObject* canvas = SceneObject::create("Canvas");
    canvas->addComponent<Canvas>();
    canvas->addComponent<RectTransform>();
    for (int i = 0; i < 100; ++i) {  // 100 buttons with a label each: 200 widgets
        SceneObject* b = SceneObject::create("Button", canvas);
        b->addComponent<RectTransform>()->place({0, 0}, {float(10 + (i % 10) * 125), float(10 + (i / 10) * 70)}, {120, 60});
        b->addComponent<Image>()->color = {0.1f, 0.5f, 0.2f, 0.8f};
        b->addComponent<Button>();
        SceneObject* l = SceneObject::create("Label", b);
        l->addComponent<RectTransform>()->stretchToParent();
        auto* t = l->addComponent<Text>();
        t->text = "Stop " + std::to_string(i);
        t->fontSize = 22;
    }
}

bool startEngine(bool headless) {
    auto dir = std::filesystem::temp_directory_path() / "bus-bench-render";
    EngineConfig cfg;
    cfg.headless = headless;
    cfg.dataDir = (dir / "data").string();
    cfg.configDir = (dir / "config").string();
    Engine::init(cfg);
    if (!headless && !Renderer::hasWindow()) {
        Engine::shutdown();
        return false;
    }
    buildScene();
    buildInterface();
    Engine::runFrames(3);  // meshes reach the GPU, glyphs the atlas
    return true;
}

void run(benchmark::State& state, bool headless) {
    if (!headless) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (!startEngine(headless)) {
        state.SkipWithError("no display: run under scripts/screenshot -- build/bench/bench-render");
        return;
    }
    double gameSide = 0, submit = 0, prepare = 0;
    int draws = 0, widgets = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Engine::step();
        // Read inside the timed span: headless, the draw list is built when the figures are read.
        RenderStats s = Renderer::stats();
        double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        gameSide += frame - s.presentSeconds;
        submit += s.submitSeconds;
        prepare += s.prepareSeconds;
        draws = s.drawCalls;
        widgets = s.widgetsDrawn;
    }
    double n = double(state.iterations());
    state.counters["game_side_ms"] = gameSide / n * 1000.0;
    state.counters["render_submit_ms"] = submit / n * 1000.0;
    state.counters["render_prepare_ms"] = prepare / n * 1000.0;
    state.counters["draw_calls"] = draws;
    state.counters["meshes"] = Renderer::stats().meshesDrawn;
    state.counters["widgets"] = widgets;
    Engine::shutdown();
}

void BM_FrameHeadless(benchmark::State& state) { run(state, true); }
void BM_FrameWindow(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_FrameHeadless)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FrameWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_MAIN();
