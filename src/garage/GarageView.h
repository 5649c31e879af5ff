// GarageView.h - the garage's turntable: shows the display model of the chosen bus under
// `busHolder`, replacing the one shown only when the selection changed since the last spawn.
#pragma once

#include "platform/SceneObject.h"

class GarageView : public eng::Behaviour {
public:
    eng::Ref<eng::SceneObject> busHolder;  // set by the scene
    int lastBus = -1, lastBrand = -1;      // the selection now shown (-1: none yet)
    eng::Ref<eng::SceneObject> instantiatedBus;

    // Shows a model built from `displayModel` (a bus's showBusTemplate). Without a template
    // (not registered) the stand is left as it is, with one warning.
    void SpawnBus(const eng::Template* displayModel);
};
