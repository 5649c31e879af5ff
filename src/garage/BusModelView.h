// BusModelView.h - paints the display model of the garage stand and the main menu the same
// way BusView paints a drivable bus (see BusView.h).
#pragma once

#include <memory>

#include "platform/Render.h"
#include "platform/SceneObject.h"
#include "state/Catalogue.h"

class BusModelView : public eng::Behaviour {
public:
    // Set on the display-model template.
    eng::Ref<eng::MeshRenderer> busModel;  // the model's renderer
    int skinMaterialID = 0;                // the painted slot among its materials
    // The paint-colour table; when not set, the game's table (GameContent::get().colors).
    std::shared_ptr<const ColorSettings> colorSO;

    // Paints with table entry `index`. An index outside the table logs one warning and
    // paints nothing.
    void SetColor(int index);
};
