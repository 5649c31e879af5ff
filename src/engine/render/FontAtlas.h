// FontAtlas.h - glyphs of the game's fonts rasterised on demand into one alpha atlas, and text
// shaped and laid out in a rectangle, for the interface drawing. Engine code only; game code
// measures text with platform/Render.h Font.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace eng::render {

// One glyph of a laid-out text: its quad in pixels (bottom-left origin, +y up), from the
// bottom-left corner (x0, y0) to the top-right (x1, y1), and its place in the atlas: (u0, v0)
// is the atlas point drawn at the quad's top-left corner, (u1, v1) at its bottom-right (row 0
// of the atlas is v = 0).
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

class GlyphAtlas {
public:
    static constexpr int kSize = 1024;  // the atlas is kSize x kSize, one byte per pixel
    static GlyphAtlas& instance();

    const std::vector<uint8_t>& pixels() const { return pixels_; }
    uint64_t version() const { return version_; }  // bumped whenever pixels change
    // Called once per frame before layout: an atlas that filled up last frame starts again
    // empty, so glyphs no longer used give their room back.
    void beginFrame();

    // Lays out UTF-8 text in the rect (x, y = bottom-left) with alignment ax (0 left .. 1
    // right) and ay (0 bottom .. 1 top), wrapping at the rect's width when `wrap`. Calls
    // `emit` for every visible glyph. Answers the number of glyphs that did not fit in the
    // atlas (drawn next frame). A text is shaped the first time it is seen and kept shaped
    // while it is in use, so laying out an unchanged label again allocates nothing.
    int layout(std::string_view text, float size, bool bold, float x, float y, float w, float h, float ax, float ay,
               bool wrap, const std::function<void(const GlyphQuad&)>& emit);

    // Glyph entry for tests: rasterises (if needed) the glyph of the first face that has the
    // code point, and answers false when it did not fit.
    bool glyphFor(uint32_t codepoint, float size, bool bold, GlyphQuad& atlasPlace);

private:
    GlyphAtlas();
    struct Entry { int x, y, w, h, xoff, yoff; float rasterSize; };  // xoff, yoff: bitmap left, top
    const Entry* entry(int faceIndex, bool bold, uint32_t glyphId, int rasterPx);
    std::vector<uint8_t> pixels_;
    struct Map;
    Map* map_;
    int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
    bool full_ = false;
    uint64_t version_ = 1;
};

// UTF-8 to code points; malformed bytes become U+FFFD.
std::vector<uint32_t> decodeUtf8(std::string_view s);
void decodeUtf8Into(std::string_view s, std::vector<uint32_t>& out);  // reuses out's capacity

}  // namespace eng::render
