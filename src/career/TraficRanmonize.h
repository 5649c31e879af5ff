// TraficRanmonize.h - dresses a traffic object afresh each time it is enabled: a colour from a
// list on one of its renderer's materials, or a texture from a list as the main texture. A pooled
// traffic car therefore comes back from the pool looking like another car.
//
// Fields a scene sets: trafic (what to change), mesh (the renderer), color, texture, matNumber
// (which material slot gets the colour). The draws come from one generator that the traffic
// manager seeds, so the same seed dresses the same traffic alike.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "platform/Render.h"
#include "platform/SceneObject.h"

class TraficRanmonize : public eng::Behaviour {
public:
    enum class TraficArt : int { RandomColour = 0, RandomTexture = 1 };

    TraficArt trafic = TraficArt::RandomColour;
    eng::Ref<eng::MeshRenderer> mesh;
    std::vector<eng::Color> color;
    std::vector<eng::TexturePtr> texture;
    int matNumber = 0;

    void onEnable() override;

    static std::mt19937& generator();
    static void seed(uint32_t s);
};
