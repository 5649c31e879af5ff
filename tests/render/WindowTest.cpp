// Drawing in a real window: each test opens the OpenGL window on a virtual X display (Xvfb,
// with Mesa's software OpenGL), draws a small scene and reads the picture back, from the
// renderer and from the PNG screenshot.
//
// The suite starts its own Xvfb on a free display number unless DISPLAY is already set (for
// example under scripts/screenshot). Without Xvfb the tests are skipped with a message.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <SDL.h>

#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "stb_image.h"

using namespace eng;

namespace {

// A private Xvfb server for the life of the test program.
class VirtualDisplay {
public:
    static VirtualDisplay& instance() {
        static VirtualDisplay d;
        return d;
    }
    bool ready() const { return ready_; }
    const std::string& problem() const { return problem_; }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    VirtualDisplay() {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            ready_ = true;
            return;
        }
        std::string xvfb;
        for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
            if (access((std::string(dir) + "/Xvfb").c_str(), X_OK) == 0) xvfb = std::string(dir) + "/Xvfb";
        if (xvfb.empty()) {
            problem_ = "Xvfb is not installed (scripts/setup installs the xvfb package)";
            return;
        }
        for (int n = 100 + int(getpid() % 500), tries = 0; tries < 50 && !ready_; ++n, ++tries) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(lock) || std::filesystem::exists(sock)) continue;
            std::string display = ":" + std::to_string(n);
            pid_t pid = fork();
            if (pid == 0) {
                freopen("/dev/null", "w", stdout);
                freopen("/dev/null", "w", stderr);
                execl(xvfb.c_str(), "Xvfb", display.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", (char*)nullptr);
                _exit(127);
            }
            if (pid < 0) break;
            // The server is up once its socket exists; give up on this number if it exits.
            for (int i = 0; i < 200; ++i) {
                if (std::filesystem::exists(sock)) {
                    pid_ = pid;
                    ready_ = true;
                    setenv("DISPLAY", display.c_str(), 1);
                    break;
                }
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            if (!ready_ && pid_ != pid) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (!ready_ && problem_.empty()) problem_ = "Xvfb did not start on any free display number";
    }
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string problem_;
};

struct Rgb { int r, g, b; };

class WindowTest : public ::testing::Test {
protected:
    static constexpr int kW = 320, kH = 240;

    void SetUp() override {
        auto& d = VirtualDisplay::instance();
        if (!d.ready()) GTEST_SKIP() << "WINDOW TESTS SKIPPED: " << d.problem();
        dir_ = std::filesystem::temp_directory_path() / ("bus-render-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        EngineConfig cfg;
        cfg.headless = false;
        cfg.windowWidth = kW;
        cfg.windowHeight = kH;
        cfg.dataDir = (dir_ / "data").string();
        cfg.configDir = (dir_ / "config").string();
        Engine::init(cfg);
        ASSERT_TRUE(Renderer::hasWindow()) << "the window did not open on DISPLAY=" << std::getenv("DISPLAY");
        ASSERT_STREQ(Renderer::backendName(), "opengl");
    }
    void TearDown() override {
        Engine::shutdown();
        std::filesystem::remove_all(dir_);
    }

    // A camera at z = -6 looking along +Z at the origin, over a dark blue background.
    Camera* camera() {
        SceneObject* o = SceneObject::create("Main Camera");
        o->setTag("MainCamera");
        o->transform().setPosition({0, 0, -6});
        auto* c = o->addComponent<Camera>();
        c->clearFlags = CameraClear::SolidColor;
        c->backgroundColor = {0.1f, 0.1f, 0.3f, 1};
        return c;
    }
    void light() {
        SceneObject* o = SceneObject::create("Sun");
        o->transform().setRotation(Quat::lookRotation({0.2f, -0.4f, 1.0f}));
        o->addComponent<Light>();
    }
    MeshRenderer* box(Vec3 at, MaterialPtr m, Vec3 size = {2, 2, 2}) {
        SceneObject* o = SceneObject::create("Box");
        o->transform().setPosition(at);
        return o->addComponent<MeshRenderer>(Mesh::box(size), std::move(m));
    }
    // Pixels of the saved PNG, (x, y) from the bottom-left like screen positions.
    struct Png {
        int w = 0, h = 0;
        std::vector<uint8_t> px;
        Rgb at(int x, int y) const {
            const uint8_t* p = &px[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4];
            return {p[0], p[1], p[2]};
        }
    };
    Png screenshot() {
        std::string path = (dir_ / "shot.png").string();
        EXPECT_TRUE(Renderer::saveScreenshot(path));
        Png png;
        int n = 0;
        unsigned char* data = stbi_load(path.c_str(), &png.w, &png.h, &n, 4);
        if (!data) {
            ADD_FAILURE() << "cannot read back " << path;
            return png;
        }
        png.px.assign(data, data + size_t(png.w) * size_t(png.h) * 4);
        stbi_image_free(data);
        return png;
    }
    std::filesystem::path dir_;
};

TEST_F(WindowTest, BoxShowsItsColourWhereItIsAndAPaintedCopyOnlyOnItsOwnBox) {
    camera();
    light();
    auto paint = Material::create("Paint", ShaderKind::Lit, {0.9f, 0.1f, 0.1f, 1});
    MeshRenderer* left = box({-2, 0, 0}, paint, {1.5f, 1.5f, 1.5f});
    box({2, 0, 0}, paint, {1.5f, 1.5f, 1.5f});
    left->material()->setColor("_Color", {0.1f, 0.9f, 0.1f, 1});  // paint one bus only
    Engine::runFrames(2);

    EXPECT_GE(Renderer::stats().drawCalls, 2);
    Png png = screenshot();
    ASSERT_EQ(png.w, kW);
    ASSERT_EQ(png.h, kH);
    // The boxes sit left and right of the centre; the box at x = +2 is to the right (+X right).
    Rgb l = png.at(kW / 2 - 70, kH / 2), r = png.at(kW / 2 + 70, kH / 2), corner = png.at(4, 4), mid = png.at(kW / 2, kH / 2);
    EXPECT_GT(l.g, 120) << "left box green";
    EXPECT_LT(l.r, 60);
    EXPECT_GT(r.r, 120) << "right box keeps the shared red";
    EXPECT_LT(r.g, 60);
    for (Rgb bg : {corner, mid}) {  // the background between and around the boxes
        EXPECT_NEAR(bg.r, 26, 3);
        EXPECT_NEAR(bg.g, 26, 3);
        EXPECT_NEAR(bg.b, 77, 3);
    }
    // readPixel answers the same picture.
    Color c = Renderer::readPixel(kW / 2 + 70, kH / 2);
    EXPECT_NEAR(c.r * 255, r.r, 1.5);
}

TEST_F(WindowTest, SkyGradientAndEmissionFollowTheirSettings) {
    Camera* cam = camera();
    cam->clearFlags = CameraClear::Skybox;
    RenderSettings::setSkybox(Material::sky({0.1f, 0.3f, 0.9f}, {0.8f, 0.8f, 0.8f}, {0.2f, 0.6f, 0.1f}));
    RenderSettings::setAmbientIntensity(0.0f);  // no light at all: only emission shows
    RenderSettings::setAmbientLight(Color::black());
    auto lamp = Material::create("Lamp", ShaderKind::Lit, {1.0f, 0.8f, 0.2f, 1});
    box({0, 0, 0}, lamp, {1, 1, 1});
    Engine::runFrames(1);
    Png dark = screenshot();
    Rgb off = dark.at(kW / 2, kH / 2);
    EXPECT_LT(off.r + off.g + off.b, 30) << "an unlit lamp is black";
    Rgb top = dark.at(kW / 2, kH - 3), bottom = dark.at(kW / 2, 2);
    EXPECT_GT(top.b, top.r + 60) << "the sky overhead is blue";
    EXPECT_GT(bottom.g, bottom.b + 40) << "the ground below is green";

    lamp->enableKeyword("_EMISSION");
    Engine::runFrames(1);
    Rgb on = screenshot().at(kW / 2, kH / 2);
    EXPECT_GT(on.r, 200) << "the lamp glows in its colour";
    EXPECT_GT(on.g, 150);
}

TEST_F(WindowTest, InterfaceButtonAndLabelDrawOverTheScene) {
    camera();
    light();
    box({0, 0, 0}, Material::create("Paint", ShaderKind::Lit, {0.9f, 0.1f, 0.1f, 1}));

    // A 1:1 canvas (reference resolution = window size) with a blue button in the bottom-left
    // quarter and a white label on a black panel at the top.
    SceneObject* canvasObj = SceneObject::create("Canvas");
    auto* canvas = canvasObj->addComponent<Canvas>();
    canvas->referenceResolution = {float(kW), float(kH)};
    canvasObj->addComponent<RectTransform>();
    SceneObject* buttonObj = SceneObject::create("Button", canvasObj);
    buttonObj->addComponent<RectTransform>()->place({0, 0}, {10, 10}, {100, 50});
    buttonObj->addComponent<Image>()->color = {0.1f, 0.2f, 0.95f, 1};
    buttonObj->addComponent<Button>();
    SceneObject* panel = SceneObject::create("Panel", canvasObj);
    panel->addComponent<RectTransform>()->place({0, 1}, {0, 0}, {float(kW), 50});
    panel->addComponent<Image>()->color = Color::black();
    SceneObject* labelObj = SceneObject::create("Label", panel);
    labelObj->addComponent<RectTransform>()->stretchToParent();
    auto* label = labelObj->addComponent<Text>();
    label->text = "DHAKA";
    label->fontSize = 36;
    label->color = Color::white();
    Engine::runFrames(2);

    EXPECT_EQ(Renderer::stats().widgetsDrawn, 3);
    Png png = screenshot();
    Rgb inButton = png.at(60, 35);
    EXPECT_GT(inButton.b, 200) << "the button's blue";
    EXPECT_LT(inButton.r, 50);
    Rgb scene = png.at(kW / 2, kH / 2);
    EXPECT_GT(scene.r, 120) << "the box still shows where no widget covers it";
    int white = 0, black = 0;
    for (int y = kH - 50; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Rgb p = png.at(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) ++white;
            if (p.r < 10 && p.g < 10 && p.b < 10) ++black;
        }
    EXPECT_GT(white, 100) << "the label's letters";
    EXPECT_GT(black, white) << "on the panel";
    // The letters sit in the middle of the panel, not at its edges.
    for (int y = kH - 50; y < kH; ++y) {
        Rgb edge = png.at(3, y);
        EXPECT_LT(edge.r, 10) << "row " << y;
    }
}

// Shutting the window down and opening it again in the same process works (tests and the
// game's restart both do it).
TEST_F(WindowTest, ReopensAfterShutdownAndDrawsAtAScaledResolution) {
    Engine::shutdown();
    EngineConfig cfg;
    cfg.headless = false;
    cfg.windowWidth = kW;
    cfg.windowHeight = kH;
    cfg.dataDir = (dir_ / "data").string();
    cfg.configDir = (dir_ / "config").string();
    ASSERT_TRUE(Engine::init(cfg));
    ASSERT_TRUE(Renderer::hasWindow());
    camera();
    Screen::setResolution(kW * 6 / 10, kH * 6 / 10, true);  // the lowest quality's factor
    Engine::runFrames(1);
    Png png = screenshot();
    EXPECT_EQ(png.w, kW * 6 / 10) << "the picture is drawn at the set resolution";
    EXPECT_EQ(png.h, kH * 6 / 10);
    EXPECT_EQ(Ui::screenSize(), Vec2(float(kW * 6 / 10), float(kH * 6 / 10))) << "the interface lays out in the same pixels";
}

// With a lower quality the picture has fewer pixels than the window: a click still lands on
// the widget under the mouse.
TEST_F(WindowTest, TheMouseClicksWhatItPointsAtAtAScaledResolution) {
    SceneObject* canvasObj = SceneObject::create("Canvas");
    canvasObj->addComponent<Canvas>()->referenceResolution = {float(kW), float(kH)};
    canvasObj->addComponent<RectTransform>();
    SceneObject* target = SceneObject::create("Target", canvasObj);
    target->addComponent<RectTransform>()->place({0, 0}, {kW * 0.7f, kH * 0.2f}, {kW * 0.1f, kH * 0.1f});
    target->addComponent<Image>();
    int clicks = 0;
    target->addComponent<Button>()->onClick.addListener([&] { ++clicks; });
    Screen::setResolution(kW * 6 / 10, kH * 6 / 10, true);
    Engine::runFrames(2);
    auto send = [](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    };
    int x = int(kW * 0.75f), y = kH - int(kH * 0.25f);  // the target's centre, in window pixels from the top
    send(SDL_MOUSEMOTION, x, y);
    send(SDL_MOUSEBUTTONDOWN, x, y);
    Engine::runFrames(2);
    send(SDL_MOUSEBUTTONUP, x, y);
    Engine::runFrames(2);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
