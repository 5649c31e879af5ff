// Regions.h - the regions the realtime service knows: a code on the wire, a display name.
//
// A server serves a set of regions (the embedded server serves all of them); each region has
// its own lobby and its own room names. The order is the game's region order: entry i is the
// region the game numbers i.
#pragma once

#include <span>
#include <string_view>

namespace busnet {

struct RegionInfo {
    int value;                   // the game's number for the region
    std::string_view name;       // as the game's region list spells it: "SouthAmerica"
    std::string_view display;    // for people: "South America"
    std::string_view code;       // on the wire: "sa"
};

std::span<const RegionInfo> regions();
// The entry of `code` (exact, case-sensitive), or nullptr.
const RegionInfo* findRegion(std::string_view code);

}  // namespace busnet
