/*
 * Holds the garage selection as plain indices and resolves them against the catalogue on demand.
 * The lookups check their range on every call, so the indices may be written freely, but callers
 * must handle a null answer. Showing a bus takes two calls in order: InstantiateBusModel puts its
 * model on the stand, then SetTexture paints it.
 */
#include "garage/GarageData.h"

#include "career/BusTemplates.h"
#include "garage/GarageController.h"
#include "garage/GarageView.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "state/Global.h"

using namespace eng;

void GarageData::awake() {
    // The game's own tables only fill the gaps; a table that is already set is kept.
    if (!data) data = GameContent::get().busData;
    if (!colorSO) colorSO = GameContent::get().colors;
}

const Brand* GarageData::SelectedBrand() const {
    if (!data || selectedBrand < 0 || selectedBrand >= int(data->brands.size())) {
        Log::warning("GarageData: brand " + std::to_string(selectedBrand) + " is not in the catalogue");
        return nullptr;
    }
    return &data->brands[size_t(selectedBrand)];
}

const Bus* GarageData::SelectedBus() const {
    // The brand is resolved first, since a bus index means something only within its brand. With
    // three buses, 0 to 2 are valid and 3 logs a warning.
    const Brand* b = SelectedBrand();
    if (!b) return nullptr;
    if (selectedBus < 0 || selectedBus >= int(b->buses.size())) {
        Log::warning("GarageData: brand " + std::to_string(selectedBrand) + " has no bus " + std::to_string(selectedBus));
        return nullptr;
    }
    return &b->buses[size_t(selectedBus)];
}

const vehicleColor* GarageData::SelectedSkin() const {
    if (!colorSO || selectedSkin < 0 || selectedSkin >= int(colorSO->vehicleColors.size())) {
        Log::warning("GarageData: colour " + std::to_string(selectedSkin) + " is not in the paint-colour table");
        return nullptr;
    }
    return &colorSO->vehicleColors[size_t(selectedSkin)];
}

void GarageData::SetSelectedSkin(int skinIndex) {
    selectedSkin = skinIndex;
    SetTexture();
}

void GarageData::InstantiateBusModel() {
    const Bus* bus = SelectedBus();
    GarageController* g = GarageController::self.get();
    // An unresolved selection or an absent stand leaves the present model where it is.
    if (!bus || !g || !g->garageView) return;
    g->garageView->SpawnBus(BusTemplates::find(bus->showBusTemplate));
}

void GarageData::SetTexture() {
    // The paint comes from Global::colorIndex, not from selectedSkin, and without a model nothing
    // happens.
    if (BusModelView* m = selectedBusModel.get()) m->SetColor(Global::colorIndex);
}

void GarageData::OpenTemplateURL() {
    const Bus* bus = SelectedBus();
    if (!bus) return;
    Log::info(bus->skinTemplateURL);
    App::openURL(bus->skinTemplateURL);
}
