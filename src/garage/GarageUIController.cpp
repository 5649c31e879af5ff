/*
 * Builds the garage's brand, bus and colour rows and keeps the panels beside them in step with the
 * selection. The selection itself lives in GarageData, and the player's saved choice in
 * Global::playerData; comparing the two decides which buttons a bus offers. Building the brand row
 * also builds the bus row, which in turn fills the bus panel and puts the model on the stand. The
 * lists of buttons match what is on screen, so a row is always emptied and refilled together with
 * its holder.
 */
#include "garage/GarageUIController.h"

#include "garage/GarageController.h"
#include "garage/GarageData.h"
#include "platform/Log.h"
#include "state/CurrencyController.h"
#include "state/Global.h"
#include "state/InventoryData.h"
#include "util/SceneObjectExtension.h"

using namespace eng;

namespace {
GarageData* selection() {
    GarageController* g = GarageController::self.get();
    return g ? g->garageData.get() : nullptr;
}
void show(const Ref<SceneObject>& o, bool on) {
    if (o) o->setActive(on);
}
void label(const Ref<Button>& b, const std::string& text) {
    if (!b) return;
    if (auto* t = b->gameObject()->getComponentInChildren<Text>(true)) t->setText(text);
}
// Shows a value as a share of the brand's best: 60 against a top of 120 gives 0.5. A top of zero
// gives an empty bar instead of a division by zero.
void bar(const Ref<Slider>& s, float value, float top) {
    if (s) s->setValueWithoutNotify(top > 0 ? value / top : 0.0f);
}
}  // namespace

void GarageUIController::awake() {
    // The name must be registered before start() invokes it by that name.
    registerOperation("ShowGarageOpenAd", [] {});  // the garage opens without an ad
}

void GarageUIController::start() {
    // GarageData fills its catalogue in awake, so it is read here in start and not earlier.
    if (GarageData* data = selection(); data && data->data) busData = data->data;
    if (!colorSO) colorSO = GameContent::get().colors;
    InstantiateBrands(0);
    invoke("ShowGarageOpenAd", 1.0f);
    UpdateCoinText();
}

// Answers null without a template or when the made object has no GarageButtonView; the row
// builders then add nothing to their list.
GarageButtonView* GarageUIController::makeButton(const Template& t, SceneObject* holder) {
    if (!t) return nullptr;
    SceneObject* o = instantiate(t, {}, {}, holder);
    auto* view = o->getComponent<GarageButtonView>();
    if (!view) Log::warning("GarageUIController: a row template made no GarageButtonView");
    return view;
}

void GarageUIController::InstantiateBrands(int selectedBrand) {
    busBrands.clear();
    SceneObjectExtension::KillAllChild(brandHolder.get());
    if (!busData) return;
    for (size_t i = 0; i < busData->brands.size(); ++i) {
        const Brand& brand = busData->brands[i];
        // A brand that is not owned is left out when it is exclusive itself or when its only bus
        // is exclusive. An exclusive brand the player owns still gets a button.
        bool singleExclusive = brand.buses.size() == 1 && brand.buses[0].rarityType == RarityType::Exclusive;
        if (!InventoryData::BrandExists(int(i)) && (brand.rarityType == RarityType::Exclusive || singleExclusive)) continue;
        if (GarageButtonView* b = makeButton(brandButtonTemplate, brandHolder.get())) {
            // The object name carries the catalogue index, not the row position: with brand 1 left
            // out, the second button is "Brand2".
            b->gameObject()->setName("Brand" + std::to_string(i));
            b->SetBrandInfo(brand, int(i));
            busBrands.push_back(b);
        }
    }
    SelectButton(busBrands, selectedBrand);
    if (selectedBrand >= 0 && selectedBrand < int(busData->brands.size())) InstantiateBuses(busData->brands[size_t(selectedBrand)]);
}

// The brand passed in must be the one at data->selectedBrand, because ownership, the bus panel and
// the model are all worked out from that index.
void GarageUIController::InstantiateBuses(const Brand& brand) {
    GarageData* data = selection();
    if (!data) return;
    // Only the brand saved in the player's data starts with data->selectedBus highlighted; other
    // brands, or a missing playerData, start with position 0.
    int highlight = Global::playerData && data->selectedBrand == Global::playerData->selectedBrand ? data->selectedBus : 0;
    SceneObjectExtension::KillAllChild(busHolder.get());
    buses.clear();
    for (size_t j = 0; j < brand.buses.size(); ++j) {
        const Bus& bus = brand.buses[j];
        if (!InventoryData::BusExists(data->selectedBrand, int(j)) && bus.rarityType == RarityType::Exclusive) continue;
        if (GarageButtonView* b = makeButton(busButtonTemplate, busHolder.get())) {
            b->gameObject()->setName("Bus" + std::to_string(j));
            b->SetBusInfo(bus, int(j));
            buses.push_back(b);
        }
    }
    SelectButton(buses, highlight);
    ShowBusStates();
    // The new model has to be on the stand before SetTexture, which paints whatever model is
    // there.
    data->InstantiateBusModel();
    data->SetTexture();
}

void GarageUIController::ShowBusStates() {
    GarageData* data = selection();
    const Brand* brand = data ? data->SelectedBrand() : nullptr;
    const Bus* bus = data ? data->SelectedBus() : nullptr;
    if (!brand || !bus) return;
    if (busNameText) busNameText->setText(bus->busName);
    bar(speedSlider, bus->speed, brand->topSpeed);
    bar(accelerationSlider, bus->acceleration, brand->topAcceleration);
    bar(controlSlider, bus->control, brand->topControl);
    bar(fuelSlider, bus->fuel, brand->topFuel);
    bar(integritySlider, bus->integrity, brand->integrity);

    std::string price, action;
    // Rentable is tested before ownership, so a rentable bus reads "free" and "RENT" even when it
    // is in the inventory.
    if (bus->isRentable) {
        price = "free";
        action = "RENT";
    } else if (InventoryData::BusExists(data->selectedBrand, data->selectedBus)) {
        price = "owned";
        action = "SELECT";
    } else {
        price = CurrencyController::CacualateToShort(float(bus->price));
        action = "BUY NOW";
    }
    if (priceText) priceText->setText(price);
    label(buyButton, action);

    // Current means the viewed brand and bus both equal the saved ones. Customizing is offered
    // just for that bus, and the buy button is hidden for it, so the two never show together.
    // Without playerData no bus is current and the buy button stays.
    bool current = Global::playerData && Global::playerData->selectedBrand == data->selectedBrand &&
                   Global::playerData->selectedBus == data->selectedBus;
    show(busSelectedInfo, current);
    show(customizeButton, current);
    if (buyButton) buyButton->gameObject()->setActive(!current);
}

// Of the three parameters only index is used, as the row position to highlight.
void GarageUIController::InstantiateSkins(const Bus*, int index, int) {
    SceneObjectExtension::KillAllChild(skinHolder.get());
    skins.clear();
    if (colorSO)
        for (const vehicleColor& c : colorSO->vehicleColors)
            if (GarageButtonView* b = makeButton(skinButtonTemplate, skinHolder.get())) {
                // The size is read before the button is added, so the first is "Skin0".
                b->gameObject()->setName("Skin" + std::to_string(skins.size()));
                b->SetSkinInfo(c);
                skins.push_back(b);
            }
    SelectButton(skins, index);
    ResetCustomSkin();
    if (colorSO && !colorSO->vehicleColors.empty()) ShowSkinStates(colorSO->vehicleColors[0]);
}

void GarageUIController::ShowSkinStates(const vehicleColor& skin) {
    if (skinPriceText) skinPriceText->setText(skin.colorName);
    label(buyButtonSkin, "SELECT");
    GarageData* data = selection();
    // The colour counts as applied when selectedSkin equals Global::colorIndex; the skin argument
    // supplies only the name. Callers therefore set selectedSkin before calling this.
    bool applied = data && data->selectedSkin == Global::colorIndex;
    show(skinSelectedInfo, applied);
    show(skinSelectButton, !applied);
    if (skinNameText) skinNameText->setText(skin.colorName);
}

void GarageUIController::OnCustomize() {
    GarageData* data = selection();
    if (!data) return;
    InstantiateSkins(data->SelectedBus(), 0, data->selectedBus);
    // InstantiateSkins has highlighted position 0, so the highlight is moved here to the colour
    // the inventory holds for this bus.
    SelectButton(skins, InventoryData::SkinIndex(data->selectedBrand, data->selectedBus));
    ResetCustomSkin();
    // Making the two indices equal lets ShowSkinStates report the colour as applied. With
    // colorIndex 3, selectedSkin becomes 3, the selected mark shows and the select button is
    // hidden.
    data->selectedSkin = Global::colorIndex;
    if (colorSO && Global::colorIndex >= 0 && Global::colorIndex < int(colorSO->vehicleColors.size()))
        ShowSkinStates(colorSO->vehicleColors[size_t(Global::colorIndex)]);
}

// Clears the whole row before highlighting, so at most one button stays marked. An empty row is
// passed over silently. In a row of three, 0 to 2 are valid, while 3, or the -1 of a button found
// in no row, logs a warning and leaves none marked.
void GarageUIController::SelectButton(const std::vector<Ref<GarageButtonView>>& list, int selectedButton) {
    if (list.empty()) return;
    for (const auto& b : list)
        if (b) b->SetToNormal();
    if (selectedButton < 0 || selectedButton >= int(list.size())) {
        Log::warning("GarageUIController: no button at row position " + std::to_string(selectedButton) + "; none is highlighted");
        return;
    }
    if (list[size_t(selectedButton)]) list[size_t(selectedButton)]->SetToSelect();
}

void GarageUIController::SelectBrandButton(int index) { SelectButton(busBrands, index); }
void GarageUIController::SelectBusButton(int index) { SelectButton(buses, index); }
void GarageUIController::SelectSkinButton(int index) {
    SelectButton(skins, index);
    ResetCustomSkin();
}

// Swaps the two marks the opposite way to SetCustomSkin, so that only one of them is on.
void GarageUIController::ResetCustomSkin() {
    show(customSkinInfo, false);
    show(skinSelectedInfo, true);
}

void GarageUIController::SetCustomSkin() {
    show(customSkinInfo, true);
    show(skinSelectedInfo, false);
}

// Nothing here watches Global::totalCoin, so this has to be called again after the coins change.
void GarageUIController::UpdateCoinText() {
    if (coinText) coinText->setText(CurrencyController::CacualateToShort(float(Global::totalCoin)));
}
