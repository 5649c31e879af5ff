/*
 * Draws white discs and rings into 128 x 128 textures, with the shape in the alpha channel, and
 * keeps them in a static map because a sprite carries only the texture's id.
 */
#include "content/UiShapes.h"

#include <cmath>
#include <map>

#include "platform/Render.h"

namespace content::ui {

eng::Sprite circleSprite(float inner) {
    static std::map<int, eng::TexturePtr> made;  // by the hole's size in percent
    int key = int(std::lround(std::clamp(inner, 0.0f, 0.95f) * 100));
    eng::TexturePtr& t = made[key];
    if (!t) {
        constexpr int n = 128;
        std::vector<uint8_t> px(size_t(n) * n * 4, 255);
        float r = n / 2.0f, hole = r * float(key) / 100.0f;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
                // Edges fade over one pixel. A disc skips the hole's fade, which would dim its
                // four centre pixels (d = 0.71).
                float a = std::clamp(r - d, 0.0f, 1.0f) * (key > 0 ? std::clamp(d - hole, 0.0f, 1.0f) : 1.0f);
                px[(size_t(y) * n + x) * 4 + 3] = uint8_t(a * 255.0f + 0.5f);
            }
        t = eng::Texture::fromPixels(n, n, std::move(px), "Circle" + std::to_string(key));
    }
    eng::Sprite s;
    s.textureId = uint32_t(t->id());
    return s;
}

}  // namespace content::ui
