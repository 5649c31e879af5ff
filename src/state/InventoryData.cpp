/*
 * Answers ownership questions by scanning the live lists under Global::ownedVehicles on every
 * call, with no cache, so a change to those lists shows in the next answer. The bus and skin
 * queries first find the brand's entry, then search its lists by index value. SetSkin changes the
 * selected bus in place, and saving is left to the caller.
 */
#include "state/InventoryData.h"

#include "state/Global.h"

namespace {
// The returned pointer is borrowed: the vehicle list still owns the entry, so use it at once and
// don't keep it across changes to the list.
OwnedVehicles* entryOf(int brandIndex) {
    if (!Global::ownedVehicles) return nullptr;
    for (auto& v : Global::ownedVehicles->vehicles)
        if (v && v->brandIndex == brandIndex) return v.get();
    return nullptr;
}
}  // namespace

bool InventoryData::BrandExists(int brandIndex) { return entryOf(brandIndex) != nullptr; }

int InventoryData::BrandIndex(int brandIndex) {
    if (!Global::ownedVehicles) return -1;
    int i = 0;
    for (auto& v : Global::ownedVehicles->vehicles) {
        if (v && v->brandIndex == brandIndex) return i;
        // Null slots are counted too, so the result indexes the list directly: with {null, brand
        // 3}, BrandIndex(3) is 1.
        ++i;
    }
    return -1;
}

int InventoryData::BusIndex(int brandIndex, int busIndex) {
    OwnedVehicles* e = entryOf(brandIndex);
    if (!e) return -1;
    int i = 0;
    for (auto& b : e->ownedBuses) {
        if (b && b->busIndex == busIndex) return i;
        ++i;
    }
    return -1;
}

bool InventoryData::BusExists(int brandIndex, int busIndex) { return BusIndex(brandIndex, busIndex) >= 0; }

int InventoryData::SkinIndex(int brandIndex, int busIndex) {
    int i = BusIndex(brandIndex, busIndex);
    // A found position proves that both the brand entry and the bus slot are non-null, which makes
    // this chain valid. The 0 for an unowned bus looks the same as paint 0; BusExists tells them
    // apart.
    return i < 0 ? 0 : entryOf(brandIndex)->ownedBuses[i]->skinIndex;
}

int InventoryData::SkinBusIndex(int brandIndex, int busIndex) {
    OwnedVehicles* e = entryOf(brandIndex);
    if (!e) return -1;
    int i = 0;
    for (auto& s : e->ownedSkins) {
        if (s && s->busIndex == busIndex) return i;
        ++i;
    }
    return -1;
}

bool InventoryData::SkinExists(int brandIndex, int busIndex, int skinIndex) {
    int i = SkinBusIndex(brandIndex, busIndex);
    if (i < 0) return false;
    for (int s : entryOf(brandIndex)->ownedSkins[i]->skins)
        if (s == skinIndex) return true;
    return false;
}

void InventoryData::SetSkin(int skinIndex) {
    if (!Global::playerData) return;
    int brand = Global::playerData->selectedBrand, bus = Global::playerData->selectedBus;
    int i = BusIndex(brand, bus);
    if (i < 0) return;  // both lookups must succeed before anything changes
    entryOf(brand)->ownedBuses[i]->skinIndex = skinIndex;
    Global::colorIndex = skinIndex;
}

int InventoryData::GetDefaultBus(int brandIndex) {
    OwnedVehicles* e = entryOf(brandIndex);
    if (!e || e->ownedBuses.empty() || !e->ownedBuses[0]) return -1;
    return e->ownedBuses[0]->busIndex;
}
