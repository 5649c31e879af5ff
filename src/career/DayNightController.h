// DayNightController.h - switches the run scene between day and night lighting, once, when the
// run manager starts.
//
// Fields a scene sets (all optional): dayLight / nightLight (objects holding each mode's
// lights), daySkybox / nightSkybox (Sky materials).
#pragma once

#include "platform/Render.h"
#include "platform/SceneObject.h"

class DayNightController : public eng::Behaviour {
public:
    eng::Ref<eng::SceneObject> dayLight;
    eng::Ref<eng::SceneObject> nightLight;
    eng::MaterialPtr daySkybox;
    eng::MaterialPtr nightSkybox;

    // true: night lights and sky, ambient intensity 0.5; false: day lights and sky, 1.2.
    void CheckDirectionalLight(bool activeStatus);
};
