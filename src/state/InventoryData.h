// InventoryData.h - ownership questions over Global::ownedVehicles, and the one place that
// changes a bus's chosen skin. A brand's entry is the first element of the vehicle list with
// that brandIndex; every search runs from the front and stops at the first match.
//
// Where the brand or bus is not owned, every query answers "not owned" (-1, 0 or false) and
// nothing changes the ownership data.
#pragma once

struct InventoryData {
    static bool BrandExists(int brandIndex);
    static int BrandIndex(int brandIndex);                  // position of the brand's entry, or -1
    static bool BusExists(int brandIndex, int busIndex);
    static int BusIndex(int brandIndex, int busIndex);      // position in ownedBuses, or -1
    static int SkinIndex(int brandIndex, int busIndex);     // the owned bus's skinIndex, or 0
    static int SkinBusIndex(int brandIndex, int busIndex);  // position in ownedSkins, or -1
    static bool SkinExists(int brandIndex, int busIndex, int skinIndex);
    // Paints the profile's selected bus: its skinIndex and Global::colorIndex. Does nothing when
    // the selected bus is not owned (a rented bus, for one). Does not save.
    static void SetSkin(int skinIndex);
    static int GetDefaultBus(int brandIndex);               // busIndex of the brand's first bus, or -1
};
