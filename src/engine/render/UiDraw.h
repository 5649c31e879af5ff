// UiDraw.h - the interface's draw list turned into textured, coloured 2D quads in batches,
// shared by both renderer backends (the window draws them; the null renderer counts them).
// Engine code only.
#pragma once

#include <cstdint>
#include <vector>

namespace eng::render {

// A vertex in screen pixels (origin bottom-left) with texture coordinates and a colour.
struct UiVertex {
    float x, y, u, v;
    float r, g, b, a;
};

constexpr uint64_t kWhiteTexture = 0;            // a plain rectangle
constexpr uint64_t kFontAtlas = ~uint64_t(0);    // the glyph atlas (alpha in the red channel)

// Consecutive quads that share a texture and a clip rectangle: one draw call.
struct UiBatch {
    uint64_t texture = kWhiteTexture;  // kWhiteTexture, kFontAtlas, or a Texture::id()
    uint32_t firstVertex = 0, vertexCount = 0;  // 6 vertices per quad
    bool clipped = false;
    float clipX = 0, clipY = 0, clipW = 0, clipH = 0;  // pixels, bottom-left origin
};

struct UiList {
    std::vector<UiVertex> vertices;
    std::vector<UiBatch> batches;
    int widgets = 0;  // images and text runs
    void clear() { vertices.clear(); batches.clear(); widgets = 0; }
};

// Appends every active canvas's images and labels, in draw order, for a drawing surface of
// width x height pixels.
void buildInterface(UiList& out, int width, int height);

}  // namespace eng::render
