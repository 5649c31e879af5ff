// RunBus.h - the bus a run drives: the rented one while a rental is pending (taking it uses
// the rental up), otherwise the profile's selected bus, each of its own brand. A selected bus
// the player does not own (what a rental leaves behind) gives way to the player's own first
// bus, which becomes the selected one. A choice that the catalogue does not hold gives the
// starter bus (brand 0, bus 0) with one warning.
#pragma once

#include "state/Catalogue.h"

struct RunBus {
    int brand = 0;
    int bus = 0;
    const Bus* entry = nullptr;  // null only when the catalogue has no bus at all

    static RunBus take(const BusData& catalogue);
};
