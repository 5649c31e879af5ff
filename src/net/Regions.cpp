// Regions.cpp - the region table.
#include "net/Regions.h"

namespace busnet {

namespace {
// Holds the fixed region table and its two readers: regions() gives a view of the whole array in
// table order, findRegion() scans it for a code.
constexpr RegionInfo kRegions[] = {
    {0, "Asia", "Asia", "asia"},
    {1, "Turkey", "Turkey", "tr"},
    {2, "Australia", "Australia", "au"},
    {3, "Canada", "Canada", "cae"},
    {4, "Europe", "Europe", "eu"},
    {5, "India", "India", "in"},
    {6, "Japan", "Japan", "jp"},
    {7, "Russia", "Russia", "ru"},
    {8, "RussiaEast", "Russia East", "rue"},
    {9, "SouthAfrica", "South Africa", "za"},
    {10, "SouthAmerica", "South America", "sa"},
    {11, "SouthKorea", "South Korea", "kr"},
    {12, "USA", "USA", "us"},
    {13, "USAWest", "USA West", "usw"},
};
}  // namespace

std::span<const RegionInfo> regions() { return kRegions; }

const RegionInfo* findRegion(std::string_view code) {
    // The result points into the static table, so it stays valid and the caller never frees it.
    for (const RegionInfo& r : kRegions) if (r.code == code) return &r;
    return nullptr;
}

}  // namespace busnet
