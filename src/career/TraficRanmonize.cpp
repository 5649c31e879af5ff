// TraficRanmonize.cpp - a random colour or texture on every enable.
#include "career/TraficRanmonize.h"

#include "platform/Log.h"

std::mt19937& TraficRanmonize::generator() {
    // The fixed starting value makes the draws repeat from run to run even when seed is not
    // called.
    static std::mt19937 g{20240611u};
    return g;
}

void TraficRanmonize::seed(uint32_t s) { generator().seed(s); }

namespace {
// The remainder keeps the index in range: a draw of 17 over 5 entries picks 2. A count of 0 would
// divide by zero, so callers rule out empty lists first.
size_t pick(size_t count) { return size_t(TraficRanmonize::generator()() % uint32_t(count)); }
}  // namespace

void TraficRanmonize::onEnable() {
    eng::MeshRenderer* r = mesh.get();
    if (!r) return;
    if (trafic == TraficArt::RandomTexture) {
        if (texture.empty() || r->materialCount() == 0) return;
        // Textures go on slot 0; matNumber applies to colours only.
        r->material(0)->setMainTexture(texture[pick(texture.size())]);
        return;
    }
    if (color.empty()) return;
    if (matNumber < 0 || matNumber >= r->materialCount()) {
        eng::Log::warning("TraficRanmonize on '" + name() + "': the renderer has no material " + std::to_string(matNumber));
        return;
    }
    r->material(matNumber)->setColor("_Color", color[pick(color.size())]);
}
