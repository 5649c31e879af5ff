// NullRenderer.cpp - the headless renderer: tests, servers and `bus-game --headless`.
//
// Implements: every state of platform/Render.h (it lives in the shared code), and the frame's
// statistics: when they are read it builds the same draw list a window would and counts its draw
// submissions (one per drawn submesh, one for the sky, one per interface batch), laying out
// the interface's text in the glyph atlas as a window would.
// Does not: open a window, touch a GPU, or keep a picture; screenshots answer false with one
// log line.
#include <chrono>

#include "engine/render/FontAtlas.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/UiDraw.h"

namespace eng::render {

namespace {
class NullRenderer final : public Backend {
public:
    const char* name() const override { return "null renderer"; }
    const char* backendName() const override { return "null"; }

    // Nothing is drawn headless, so the draw list is only built when someone asks for the
    // frame's figures (tests, benchmarks): a headless run pays nothing for drawing.
    void render() override {
        stats.frames++;
        dirty_ = true;
    }

    void refreshStats() override {
        if (!dirty_) return;
        dirty_ = false;
        auto t0 = std::chrono::steady_clock::now();
        collectFrame(frame_, screen().width, screen().height);
        GlyphAtlas::instance().beginFrame();
        buildInterface(ui_, screen().width, screen().height);
        stats.meshesDrawn = frame_.renderersDrawn;
        stats.meshesCulled = frame_.renderersCulled;
        stats.drawCalls = int(frame_.opaque.size() + frame_.transparent.size()) + (frame_.sky ? 1 : 0) + int(ui_.batches.size());
        stats.widgetsDrawn = ui_.widgets;
        stats.submitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        stats.prepareSeconds = stats.submitSeconds;
    }

private:
    bool dirty_ = false;
    FrameList frame_;
    UiList ui_;
};
}  // namespace

std::shared_ptr<Backend> createNullRenderer() { return std::make_shared<NullRenderer>(); }

}  // namespace eng::render
