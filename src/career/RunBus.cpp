// RunBus.cpp - which bus the next run drives.
#include "career/RunBus.h"

#include <string>

#include "platform/Log.h"
#include "state/Global.h"
#include "state/InventoryData.h"

RunBus RunBus::take(const BusData& catalogue) {
    RunBus r;
    if (Global::playerData) {
        r.brand = Global::playerData->selectedBrand;
        r.bus = Global::playerData->selectedBus;
    }
    bool rented = Global::hasRented;
    if (rented) {
        r.brand = Global::rentedBrandIndex;
        r.bus = Global::rentedCarIndex;
        Global::hasRented = false;  // a rental lasts one run
    } else if (Global::playerData && Global::ownedVehicles && !InventoryData::BusExists(r.brand, r.bus)) {
        // A rental leaves its bus selected in the profile (and a claim saves it); without the
        // rental the player drives a bus of their own, which becomes the selected one again.
        int brand = InventoryData::BusExists(0, 0) ? 0 : -1, bus = 0;
        for (const auto& v : Global::ownedVehicles->vehicles) {
            if (brand >= 0) break;
            if (v && InventoryData::GetDefaultBus(v->brandIndex) >= 0) {
                brand = v->brandIndex;
                bus = InventoryData::GetDefaultBus(brand);
            }
        }
        if (brand >= 0) {
            eng::Log::info("run: the selected bus is not the player's; driving their own bus " + std::to_string(brand) + ":" +
                           std::to_string(bus));
            r.brand = Global::playerData->selectedBrand = brand;
            r.bus = Global::playerData->selectedBus = bus;
        }
    }
    const auto& brands = catalogue.brands;
    if (r.brand < 0 || r.brand >= int(brands.size()) || r.bus < 0 || r.bus >= int(brands[size_t(r.brand)].buses.size())) {
        eng::Log::warning("run: the selected bus is not in the catalogue; driving the starter bus");
        r.brand = 0;
        r.bus = 0;
    }
    if (!brands.empty() && !brands[0].buses.empty())
        r.entry = &brands[size_t(r.brand)].buses[size_t(r.bus)];
    return r;
}
