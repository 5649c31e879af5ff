// ColorApply.h - the garage's colour panel: one swatch per paint colour, a preview on the
// model stand when a swatch is clicked, and, after a confirmation in the garage dialog, the
// previewed colour made the applied one (Global::colorIndex and the stored setting
// "colorIndex"; neither the owned bus's skin nor the save file change).
//
// Fields a scene sets: colorSO (the game's table when not set), itemTemplate (makes an
// ItemColorDataHolder), itemHolder, garageData, selectedImage (the "applied" mark),
// colorNameText. Bind opening the panel to SpawnColors and its apply button to
// ShowColorConfirmPopup.
#pragma once

#include <memory>
#include <vector>

#include "garage/ItemColorDataHolder.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "state/Catalogue.h"

class GarageData;

class ColorApply : public eng::Behaviour {
public:
    std::shared_ptr<const ColorSettings> colorSO;
    eng::Template itemTemplate;
    eng::Ref<eng::SceneObject> itemHolder;
    eng::Ref<GarageData> garageData;
    eng::Ref<eng::SceneObject> selectedImage;
    eng::Ref<eng::Text> colorNameText;
    int selectedColorIndex = 0;  // the colour previewed
    std::vector<eng::Ref<ItemColorDataHolder>> colorViews;

    void SpawnColors();
    void ChangeVehicleColor();
    void ShowColorConfirmPopup();
    void SelectBtn();
    void CancelBtn();

    void awake() override;

private:
    const vehicleColor* entry(int index) const;
};
