// BusView.h - paints a drivable bus's body from the paint-colour table.
//
// The painted material is slot `skinMaterialID` of the body's renderer. Painting changes that
// renderer's own copy of the material ("_Color", then "_ReflectColor"), never the shared one,
// so other buses made from the same template and the renderer's other slots keep their
// colours. Buses are painted once, when they start or are created.
#pragma once

#include <memory>
#include <string>

#include "platform/Math.h"
#include "platform/Render.h"
#include "platform/SceneObject.h"
#include "state/Catalogue.h"

class BusView : public eng::Behaviour {
public:
    // Set on the bus template.
    eng::Ref<eng::MeshRenderer> busModel;  // the body's renderer
    int skinMaterialID = 0;                // the painted slot among its materials
    // The paint-colour table; when not set, the game's table (GameContent::get().colors).
    std::shared_ptr<const ColorSettings> colorSO;

    // Paints with table entry `index`. An index outside the table logs one warning and
    // paints nothing.
    void SetColor(int index);
    void SetColor(eng::Color _mainColor, eng::Color _reflectColor);

    // Online runs: announces the local player's finish. The server records it first (its
    // order is the room's finishing order), then every client hears "CompleteJourney" with
    // the local nickname through this bus's network view.
    void CompleteJourneyRPC();
    // The call's receiver, on every client: the racer goes to the run's results.
    void CompleteJourney(const std::string& racer);
};

// The painting both bus views share. `who` names the caller in log lines.
namespace busPaint {
// The table entry `index` of `table` (the game's table when null), or null after a warning.
const vehicleColor* entry(const std::shared_ptr<const ColorSettings>& table, int index, const char* who);
// Sets "_Color" and "_ReflectColor" on the renderer's own copy of material slot `slot`.
// A missing renderer or a slot it does not have logs one warning and paints nothing.
void paint(eng::MeshRenderer* renderer, int slot, eng::Color mainColor, eng::Color reflectColor, const char* who);
}  // namespace busPaint
