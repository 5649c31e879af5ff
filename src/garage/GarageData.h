// GarageData.h - what the player is looking at in the garage: a brand, a bus of it and a
// colour (catalogue and paint-table indices), with the catalogue itself. Not saved: every
// garage visit starts from the values the scene sets (brand 0, bus 0 by default).
#pragma once

#include <memory>

#include "garage/BusModelView.h"
#include "platform/SceneObject.h"
#include "state/Catalogue.h"

class GarageData : public eng::Behaviour {
public:
    std::shared_ptr<const ColorSettings> colorSO;  // the game's tables when not set
    std::shared_ptr<const BusData> data;
    eng::Ref<BusModelView> selectedBusModel;       // the painter of the model on the stand (GarageView)
    int selectedBrand = 0;
    int selectedBus = 0;
    int selectedSkin = 0;

    // The catalogue entries of the selection. The selection is always one the garage offered;
    // an index outside the catalogue logs one warning and answers nullptr.
    const Brand* SelectedBrand() const;
    const Bus* SelectedBus() const;
    const vehicleColor* SelectedSkin() const;

    void SetSelectedSkin(int skinIndex);  // selectedSkin = skinIndex, then SetTexture
    void InstantiateBusModel();           // the chosen bus's display model on the stand
    void SetTexture();                    // paints the model on the stand with Global::colorIndex
    void OpenTemplateURL();               // opens the chosen bus's skin-template link

    void awake() override;
};
