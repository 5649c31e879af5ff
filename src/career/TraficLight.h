// TraficLight.h - a lamp that glows in night runs: signal lamps, street lamps, the head and tail
// lamps of traffic cars.
//
// Field a scene sets: body, the renderer whose material glows. The lamp follows the run
// manager's time of day as it is made (its own material copy is made then too, so that
// switching it later costs nothing) and again before its first frame; LightsControll switches
// it at any time. The glow is
// the "_EMISSION" keyword on the body's own copy of its material, so it lights in the
// material's colour (set "_EmissionColor" for another).
#pragma once

#include "platform/Render.h"
#include "platform/SceneObject.h"

class TraficLight : public eng::Behaviour {
public:
    eng::Ref<eng::MeshRenderer> body;

    void awake() override;
    void start() override;
    void LightsControll(bool on);  // true: glows
};
