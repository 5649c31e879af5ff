// RunBus.cpp - which bus the next run drives.
#include "career/RunBus.h"

#include "platform/Log.h"
#include "state/Global.h"

RunBus RunBus::take(const BusData& catalogue) {
    RunBus r;
    if (Global::playerData) {
        r.brand = Global::playerData->selectedBrand;
        r.bus = Global::playerData->selectedBus;
    }
    if (Global::hasRented) {
        r.brand = Global::rentedBrandIndex;
        r.bus = Global::rentedCarIndex;
        Global::hasRented = false;  // a rental lasts one run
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
