/*
 * Builds the swatches from the colour table and takes a choice through two stages, preview and
 * applied. Opening the panel starts the preview at the applied colour, and ChangeVehicleColor then
 * shows whatever selectedColorIndex holds on the model, the swatches and the name. SelectBtn alone
 * copies the preview to Global::colorIndex and the settings; CancelBtn closes the dialog and
 * leaves the preview standing.
 */
#include "garage/ColorApply.h"

#include "garage/GarageController.h"
#include "garage/GarageData.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "services/Popup.h"
#include "state/Global.h"
#include "util/SceneObjectExtension.h"

using namespace eng;

void ColorApply::awake() {
    if (!colorSO) colorSO = GameContent::get().colors;
}

const vehicleColor* ColorApply::entry(int index) const {
    if (!colorSO || index < 0 || index >= int(colorSO->vehicleColors.size())) return nullptr;
    return &colorSO->vehicleColors[size_t(index)];
}

void ColorApply::SpawnColors() {
    // Emptied before the refill, so that opening the panel again does not append a second set of
    // views.
    colorViews.clear();
    SceneObjectExtension::KillAllChild(itemHolder.get());
    if (colorSO && itemTemplate)
        for (size_t i = 0; i < colorSO->vehicleColors.size(); ++i) {
            SceneObject* o = instantiate(itemTemplate, {}, {}, itemHolder.get());
            o->setName("Color" + std::to_string(i));
            auto* item = o->getComponent<ItemColorDataHolder>();
            if (!item) continue;
            item->index = int(i);
            if (item->img) item->img->color = colorSO->vehicleColors[i].mainColor;
            item->colorApply = this;
            // The position in this list has to equal the colour index, because ChangeVehicleColor
            // looks up the selected view by position.
            colorViews.push_back(item);
        }
    selectedColorIndex = Global::colorIndex;
    ChangeVehicleColor();
}

void ColorApply::ChangeVehicleColor() {
    if (garageData && garageData->selectedBusModel) garageData->selectedBusModel->SetColor(selectedColorIndex);
    // All swatches go back to normal before one is marked, so an index outside the row leaves none
    // marked.
    for (auto& v : colorViews)
        if (v) v->SetNormalColor();
    if (selectedColorIndex >= 0 && selectedColorIndex < int(colorViews.size()) && colorViews[size_t(selectedColorIndex)])
        colorViews[size_t(selectedColorIndex)]->SetSelectedColor();
    if (const vehicleColor* c = entry(selectedColorIndex); c && colorNameText) colorNameText->setText(c->colorName);
    if (selectedImage) selectedImage->setActive(selectedColorIndex == Global::colorIndex);
}

void ColorApply::ShowColorConfirmPopup() {
    GarageController* g = GarageController::self.get();
    const vehicleColor* c = entry(selectedColorIndex);
    // Without a table entry there is no colour name to ask about, so no dialog opens.
    if (!g || !g->popup || !c) return;
    g->popup->Show("Do you want to use " + c->colorName + " color?", "APPLY", "CANCEL", [this] { SelectBtn(); },
                   [this] { CancelBtn(); });
}

void ColorApply::SelectBtn() {
    Global::colorIndex = selectedColorIndex;
    Settings::setInt("colorIndex", selectedColorIndex);
    if (GarageController* g = GarageController::self.get(); g && g->popup) g->popup->Close();
    if (selectedImage) selectedImage->setActive(true);
}

void ColorApply::CancelBtn() {
    if (GarageController* g = GarageController::self.get(); g && g->popup) g->popup->Close();
}
