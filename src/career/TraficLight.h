// TraficLight.h - a lamp that glows in night runs: signal lamps, street lamps, the head and tail
// lamps of traffic cars.
//
// Field a scene sets: body, the renderer whose material glows. Before the first frame the lamp
// follows the run manager's time of day; LightsControll switches it at any time. The glow is
// the "_EMISSION" keyword on the body's own copy of its material, so it lights in the
// material's colour (set "_EmissionColor" for another).
#pragma once

#include "platform/Render.h"
#include "platform/SceneObject.h"

class TraficLight : public eng::Behaviour {
public:
    eng::Ref<eng::MeshRenderer> body;

    void start() override;
    void LightsControll(bool on);  // true: glows
};
