/*
 * Runs the garage's purchases, selections, rentals and colour changes as a dialog followed by a
 * callback. BuyVehicle() and OnBuySkin() read the selection from GarageData and open the shared
 * Popup; the button pressed there calls the method that does the work. That method reads the
 * selection again, changes the records reached through Global, and has the browser redraw what
 * changed. A declined step leaves the records as they were.
 */
#include "garage/ShopController.h"

#include "ads/AdManager.h"
#include "garage/GarageController.h"
#include "garage/GarageData.h"
#include "garage/GarageUIController.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "services/Popup.h"
#include "state/CurrencyController.h"
#include "state/GameData.h"
#include "state/Global.h"
#include "state/InventoryData.h"

using namespace eng;

namespace {
// The garage's objects are looked up through GarageController::self on each use instead of being
// kept. A null result means there is no garage to act on, and callers then do nothing.
GarageData* selection() {
    GarageController* g = GarageController::self.get();
    return g ? g->garageData.get() : nullptr;
}
GarageUIController* browser() {
    GarageController* g = GarageController::self.get();
    return g ? g->garageUIController.get() : nullptr;
}
Popup* dialog() {
    GarageController* g = GarageController::self.get();
    return g ? g->popup.get() : nullptr;
}
void refreshStates() {
    if (GarageUIController* ui = browser()) ui->ShowBusStates();
}
void refreshCoins() {
    if (GarageUIController* ui = browser()) ui->UpdateCoinText();
}
void save() {
    if (GameData::instance) GameData::instance->Save();
}
void noAd(const char* what) { Log::info(std::string("ShopController: no rewarded ad to ") + what + "; nothing changed"); }
}  // namespace

void ShopController::closeDialog() {
    if (Popup* p = dialog()) p->Close();
}

void ShopController::OnOK() { closeDialog(); }
void ShopController::OnCancel() { closeDialog(); }

void ShopController::BuyVehicle() {
    GarageData* data = selection();
    const Bus* bus = data ? data->SelectedBus() : nullptr;
    Popup* p = dialog();
    if (!bus || !p) return;
    auto cancel = [this] { OnCancel(); };
    // The order of the cases matters. A rentable bus is offered for rent whatever the records or
    // coins say, and ownership is tested before coins so that an owned bus can be selected by a
    // player who could not afford it. With a price of 500, 499 coins lead to the ad offer and 500
    // to the purchase.
    if (bus->isRentable) {
        p->Show("Watch an ad to rent " + bus->busName, "WATCH", "CLOSE", [this] { RentCar(); }, cancel);
    } else if (InventoryData::BusExists(data->selectedBrand, data->selectedBus)) {
        p->Show("Do you want to select " + bus->busName + "?", "SELECT", "CLOSE", [this] { SelectBus(); }, cancel);
    } else if (Global::totalCoin < bus->price) {
        p->Show("Not enough money! Watch Ads to earn coins", "WATCH ADS", "CLOSE", [this] { OnAddCoin(); }, cancel);
    } else {
        // The lambda keeps its own copy of the number, which ties the button to this one dialog.
        // The first dialog gets 1 while paidOffer_ is -1, so its first press goes through and sets
        // paidOffer_ to 1; a second press finds 1 == 1 and stops. The next dialog gets 2.
        int offer = ++offer_;
        p->Show("Are you sure you want to buy " + bus->busName + " for " + CurrencyController::CacualateToShort(float(bus->price)) +
                    " coins?",
                "BUY NOW", "CLOSE", [this, offer] { buyOnce(offer); }, cancel);
    }
}

void ShopController::buyOnce(int offer) {
    if (offer == paidOffer_) return;  // this dialog has paid already
    // Marked before BuyBus() runs, so a purchase declined there uses up the offer too, and another
    // try needs a new dialog.
    paidOffer_ = offer;
    BuyBus();
}

void ShopController::BuyBus() {
    GarageData* data = selection();
    const Bus* bus = data ? data->SelectedBus() : nullptr;
    if (!bus) return;
    // Checked again now: the offer may be stale (a second press, coins spent meanwhile).
    if (bus->isRentable || InventoryData::BusExists(data->selectedBrand, data->selectedBus)) {
        Log::info("ShopController: " + bus->busName + " is owned already; nothing bought");
        closeDialog();
        return;
    }
    if (Global::totalCoin < bus->price) {
        Log::info("ShopController: " + std::to_string(Global::totalCoin) + " coins do not buy " + bus->busName + "; nothing bought");
        closeDialog();
        return;
    }
    // k is a position in the list of owned brands, not a catalogue index: if brand 3 was the first
    // one added, its k is 0. -1 means the brand has no entry yet, so one is created along with the
    // bus.
    int k = InventoryData::BrandIndex(data->selectedBrand);
    if (k == -1) {
        auto brand = std::make_shared<OwnedVehicles>();
        brand->brandIndex = data->selectedBrand;
        auto owned = std::make_shared<OwnedBusData>();
        owned->busIndex = data->selectedBus;
        owned->skinIndex = data->selectedSkin;
        brand->ownedBuses.Add(owned);
        // A bus needs an entry in both lists, ownedBuses and ownedSkins, tied together by
        // busIndex. Its list of colours starts with colour 0.
        auto skins = std::make_shared<SkinData>();
        skins->busIndex = data->selectedBus;
        skins->skins.Add(0);
        brand->ownedSkins.Add(skins);
        Global::ownedVehicles->vehicles.Add(brand);
        Log::info("Added new bus with brand");
    } else {
        auto& entry = Global::ownedVehicles->vehicles[k];
        auto skins = std::make_shared<SkinData>();
        skins->busIndex = data->selectedBus;
        skins->skins.Add(0);
        entry->ownedSkins.Add(skins);
        auto owned = std::make_shared<OwnedBusData>();
        owned->busIndex = data->selectedBus;
        owned->skinIndex = 0;
        entry->ownedBuses.Add(owned);
        Log::info("Added new bus on existing brand");
    }
    // The ownership record must be in place before this redraw, or the bus would still show its
    // price. save() follows both the record and the debit, so it is not called with only one of
    // them made.
    refreshStates();
    CurrencyController::DebitCoins(bus->price, refreshCoins);
    save();
    closeDialog();
}

// Makes the bus on the stand the player's current bus - only one the player owns: a brand
// click on a brand not owned shows its bus without handing it over (the run would drive it free).
void ShopController::SelectBus() {
    GarageData* data = selection();
    if (!data || !Global::playerData) return;
    if (!InventoryData::BusExists(data->selectedBrand, data->selectedBus)) {
        // playerData keeps the earlier bus and an open dialog stays open; only the display is
        // brought up to date.
        refreshStates();
        return;
    }
    Global::playerData->selectedBrand = data->selectedBrand;
    Global::playerData->selectedBus = data->selectedBus;
    closeDialog();
    refreshStates();
    save();
}

void ShopController::RentCar() {
    if (!AdManager::instance) {
        noAd("rent a bus");
        return;
    }
    AdManager::instance->ShowGoogleRewardAd(
        [this] {
            // Read when the reward arrives, not when the ad was requested, so the rental goes to
            // the bus selected at that moment.
            GarageData* data = selection();
            if (!data) return;
            // A rental adds no ownership record. It is held in these three Global fields, and
            // playerData is pointed at the bus to make it the current one.
            Global::hasRented = true;
            Global::rentedCarIndex = data->selectedBus;
            Global::rentedBrandIndex = data->selectedBrand;
            if (Global::playerData) {
                Global::playerData->selectedBrand = data->selectedBrand;
                Global::playerData->selectedBus = data->selectedBus;
            }
            closeDialog();
            refreshStates();
        },
        [] { noAd("rent a bus (closed before its end)"); }, [] { noAd("rent a bus"); });
}

void ShopController::OnAddCoin() {
    if (!AdManager::instance) {
        noAd("earn coins");
        return;
    }
    AdManager::instance->ShowGoogleRewardAd([this] { GiveAdsCoin(); }, [] { noAd("earn coins (closed before its end)"); },
                                            [] { noAd("earn coins"); });
}

void ShopController::GiveAdsCoin() {
    CurrencyController::CreditCoins(kAdCoins, refreshCoins);
    closeDialog();
}

void ShopController::OnBuySkin() {
    GarageData* data = selection();
    const vehicleColor* skin = data ? data->SelectedSkin() : nullptr;
    Popup* p = dialog();
    if (!skin || !p) return;
    // The offer is made without looking at the current bus; SelectSkin() checks that it is owned
    // once the button is pressed.
    p->Show("Do you want to select " + skin->colorName + "?", "SELECT", "CLOSE", [this] { SelectSkin(); }, [this] { OnCancel(); });
}

void ShopController::SelectSkin() {
    GarageData* data = selection();
    if (!data || !Global::playerData) return;
    // The colour goes to the player's current bus, which may differ from the one selected in the
    // browser, so ownership is checked for the playerData pair.
    int brand = Global::playerData->selectedBrand, bus = Global::playerData->selectedBus;
    if (!InventoryData::BusExists(brand, bus)) {
        Log::info("ShopController: the current bus is not owned (rented?); its colour stays");
        return;  // the dialog stays open
    }
    InventoryData::SetSkin(data->selectedSkin);
    // Kept as the applied colour across restarts too, and shown on the stand.
    Settings::setInt("colorIndex", Global::colorIndex);
    data->SetTexture();
    closeDialog();
    // Comes after SetSkin() so that the colour's state is drawn from the updated records.
    if (const vehicleColor* skin = data->SelectedSkin(); skin && browser()) browser()->ShowSkinStates(*skin);
    save();
}
