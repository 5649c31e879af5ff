// UiDraw.cpp - turns the interface's draw list (platform/Ui.h Ui::drawList) into batches of
// quads: images as coloured or textured rectangles (filled images cut from the left), labels
// as glyph quads from the font atlas. Consecutive quads with the same texture and clip share
// one batch, so a screen of plain panels and labels costs a few draw calls.
#include <algorithm>
#include <unordered_map>

#include "engine/render/FontAtlas.h"
#include "engine/render/UiDraw.h"
#include "engine/ui/UiInternal.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/Ui.h"

namespace eng::render {

namespace {
// Image files named by sprites, read once each (a file that cannot be read stays empty and
// is reported once).
TexturePtr spriteTexture(const Sprite& s) {
    if (s.textureId != 0) return Texture::find(s.textureId);
    static std::unordered_map<std::string, TexturePtr> byName;
    auto it = byName.find(s.texture);
    if (it != byName.end()) return it->second;
    TexturePtr t = Texture::load(App::contentPath() + "/" + s.texture);
    byName.emplace(s.texture, t);
    return t;
}

struct Writer {
    UiList& out;
    void quad(uint64_t texture, const UiDrawItem& item, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
              float v1) {
        // (u0, v0) is drawn at the top-left corner, (u1, v1) at the bottom-right.
        bool newBatch = out.batches.empty();
        if (!newBatch) {
            const UiBatch& b = out.batches.back();
            newBatch = b.texture != texture || b.clipped != item.clipped ||
                       (item.clipped && (b.clipX != item.clipRect.x || b.clipY != item.clipRect.y ||
                                         b.clipW != item.clipRect.width || b.clipH != item.clipRect.height));
        }
        if (newBatch) {
            UiBatch b;
            b.texture = texture;
            b.firstVertex = uint32_t(out.vertices.size());
            b.clipped = item.clipped;
            if (item.clipped) {
                b.clipX = item.clipRect.x;
                b.clipY = item.clipRect.y;
                b.clipW = item.clipRect.width;
                b.clipH = item.clipRect.height;
            }
            out.batches.push_back(b);
        }
        Color c = item.color;
        UiVertex tl{x0, y1, u0, v0, c.r, c.g, c.b, c.a}, tr{x1, y1, u1, v0, c.r, c.g, c.b, c.a};
        UiVertex bl{x0, y0, u0, v1, c.r, c.g, c.b, c.a}, br{x1, y0, u1, v1, c.r, c.g, c.b, c.a};
        out.vertices.insert(out.vertices.end(), {bl, br, tr, bl, tr, tl});
        out.batches.back().vertexCount += 6;
    }
};

void addImage(Writer& w, const UiDrawItem& item) {
    UiRect r = item.screenRect;
    uint64_t texId = kWhiteTexture;
    // Sprite uv has its origin at the bottom-left of the picture; texture rows start at the top.
    float u0 = 0, u1 = 1, vTop = 0, vBottom = 1;
    if (item.sprite && !item.sprite->empty()) {
        if (TexturePtr t = spriteTexture(*item.sprite)) {
            texId = t->id();
            const UiRect& uv = item.sprite->uv;
            u0 = uv.x;
            u1 = uv.x + uv.width;
            vTop = 1.0f - (uv.y + uv.height);
            vBottom = 1.0f - uv.y;
            const Image* img = componentAs<Image>(item.graphic);
            if (img && img->preserveAspect && r.width > 0 && r.height > 0) {
                float texAspect = (uv.width * float(t->width())) / std::max(1e-6f, uv.height * float(t->height()));
                float rectAspect = r.width / r.height;
                if (texAspect > rectAspect) {
                    float h = r.width / texAspect;
                    r = {r.x, r.y + (r.height - h) * 0.5f, r.width, h};
                } else {
                    float wd = r.height * texAspect;
                    r = {r.x + (r.width - wd) * 0.5f, r.y, wd, r.height};
                }
            }
        }
    }
    if (item.imageType == ImageType::Filled) {
        float f = clamp01(item.fillAmount);
        r.width *= f;
        u1 = u0 + (u1 - u0) * f;
    }
    if (r.width <= 0 || r.height <= 0) return;
    w.quad(texId, item, r.x, r.y, r.xMax(), r.yMax(), u0, vTop, u1, vBottom);
}

void addText(Writer& w, const UiDrawItem& item) {
    if (!item.text || item.text->empty() || item.fontSizePixels <= 0) return;
    const UiRect& r = item.screenRect;
    GlyphAtlas::instance().layout(*item.text, item.fontSizePixels, item.bold, r.x, r.y, r.width, r.height,
                                  anchorX(item.alignment), anchorY(item.alignment), item.wrap, [&](const GlyphQuad& g) {
                                      w.quad(kFontAtlas, item, g.x0, g.y0, g.x1, g.y1, g.u0, g.v0, g.u1, g.v1);
                                  });
}
}  // namespace

void buildInterface(UiList& out, int, int) {
    out.clear();
    Writer w{out};
    static std::vector<UiDrawItem> items;  // kept between frames
    static std::vector<Canvas*> canvases;
    items.clear();
    ui::activeCanvases(canvases);
    for (Canvas* c : canvases) Ui::collectDrawItems(*c, items);
    for (const UiDrawItem& item : items) {
        if (item.color.a <= 0.0f) continue;  // fully faded: nothing to draw
        if (item.clipped && (item.clipRect.width <= 0 || item.clipRect.height <= 0)) continue;
        if (item.kind == UiDrawItem::Kind::Image) addImage(w, item);
        else addText(w, item);
        out.widgets++;
    }
}

}  // namespace eng::render
