/*
 * Fills a row button with a catalogue entry or a colour and turns its click into a change of the
 * garage selection. The browser and the selection are looked up through GarageController::self on
 * each click, so a click does nothing when no garage is registered. Each click handler highlights
 * the button's row first, then writes the new choice to GarageData, and only then has the browser
 * refresh the panels, because those read the choice back from GarageData.
 */
#include "garage/GarageButtonView.h"

#include <algorithm>

#include "garage/CatalogueIcons.h"
#include "garage/GarageController.h"
#include "garage/GarageData.h"
#include "garage/GarageUIController.h"
#include "garage/ShopController.h"
#include "state/Global.h"
#include "state/InventoryData.h"

using namespace eng;

namespace {
GarageUIController* browser() {
    GarageController* g = GarageController::self.get();
    return g ? g->garageUIController.get() : nullptr;
}
GarageData* selection() {
    GarageController* g = GarageController::self.get();
    return g ? g->garageData.get() : nullptr;
}
}  // namespace

void GarageButtonView::SetBrandInfo(const Brand& b, int i) {
    brand = b;
    if (nameText) nameText->setText(b.brandName);
    if (iconImage) iconImage->sprite = CatalogueIcons::sprite(b.brandIcon);
    index = i;
}

void GarageButtonView::SetBusInfo(const Bus& b, int i) {
    bus = b;
    if (nameText) nameText->setText(b.busName);
    if (iconImage) iconImage->sprite = CatalogueIcons::sprite(b.busIcon);
    index = i;
}

void GarageButtonView::SetSkinInfo(const vehicleColor& s) {
    skin = s;
    if (nameText) nameText->setText(s.colorName);
    if (iconImage) iconImage->color = s.mainColor;  // a swatch shows its colour
}

void GarageButtonView::tint(Color c) {
    if (auto* img = getComponent<Image>()) img->color = c;
}

void GarageButtonView::SetToNormal() {
    if (dot) dot->setActive(false);
    tint(normalColor);
}

void GarageButtonView::SetToSelect() {
    if (dot) dot->setActive(true);
    tint(selectedColor);
}

// Searches the three rows for this very object, so the answer is a zero-based place among the
// buttons shown. It can differ from index, because the browser leaves some entries out: with brand
// 1 left out, the button of brand 2 has index 2 but position 1.
int GarageButtonView::rowPosition() const {
    GarageUIController* ui = browser();
    if (!ui) return -1;
    for (const auto* row : {&ui->busBrands, &ui->buses, &ui->skins}) {
        auto it = std::find_if(row->begin(), row->end(), [this](const Ref<GarageButtonView>& b) { return b.get() == this; });
        if (it != row->end()) return int(it - row->begin());
    }
    return -1;
}

void GarageButtonView::OnBrandClick() {
    GarageUIController* ui = browser();
    GarageData* data = selection();
    if (!ui || !data) return;
    // Starts from the bus number in the player's data. A brand missing from the inventory falls
    // back to bus 0, and an owned brand without that bus falls back to its default one. With saved
    // bus 3, a brand owned only through bus 1 gets whatever GetDefaultBus answers for it.
    int b = Global::playerData ? Global::playerData->selectedBus : 0;
    int i = index;
    if (!InventoryData::BrandExists(i)) b = 0;
    else if (!InventoryData::BusExists(i, b)) b = InventoryData::GetDefaultBus(i);
    ui->SelectBrandButton(rowPosition());
    // Both fields must be set before InstantiateBuses, which reads them to test ownership, fill
    // the bus panel and spawn the model.
    data->selectedBrand = i;
    data->selectedBus = b;
    ui->InstantiateBuses(brand);
    ui->SelectBusButton(b);
    if (GarageController* g = GarageController::self.get(); g && g->shopController) g->shopController->SelectBus();
}

void GarageButtonView::OnBusClick() {
    GarageUIController* ui = browser();
    GarageData* data = selection();
    if (!ui || !data) return;
    int p = rowPosition();
    ui->SelectBusButton(p);
    data->selectedBus = p;
    data->InstantiateBusModel();
    data->SetTexture();
    ui->ShowBusStates();
}

void GarageButtonView::ResetCustomSkin() { Global::colorIndex = 0; }

void GarageButtonView::OnSkinClick() {
    GarageUIController* ui = browser();
    GarageData* data = selection();
    if (!ui || !data) return;
    ResetCustomSkin();
    int p = rowPosition();
    ui->SelectSkinButton(p);
    data->SetSelectedSkin(p);
    // Comes last because SelectSkinButton has already switched skinSelectedInfo on, and this call
    // decides whether it stays on.
    ui->ShowSkinStates(skin);
}
