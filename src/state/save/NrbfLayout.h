// NrbfLayout.h — what the save-file writer and the reader's fast path share: the kinds of
// objects a save graph holds and the stream bytes that depend only on the game module's name
// (class descriptions, array element types), computed once per name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/save/Nrbf.h"

namespace nrbf {

// Every kind of object the save graph contains. The first six are game classes, then the four
// list classes, then their backing arrays.
enum Kind : std::uint8_t {
    kUserData, kPlayerData, kVehicleData, kOwnedVehicles, kOwnedBusData, kSkinData,
    kListOwnedVehicles, kListOwnedBusData, kListSkinData, kListInt,
    kArrayOwnedVehicles, kArrayOwnedBusData, kArraySkinData, kArrayInt,
    kKindCount
};
constexpr int kClassKinds = kListInt + 1;
constexpr std::int32_t kLibraryId = 2;  // always: the root (id 1) is a game class

// Everything of the stream that depends only on the module name.
struct Layout {
    std::string module;
    std::array<std::vector<std::uint8_t>, kClassKinds> classDescription;  // after the object id
    std::array<std::vector<std::uint8_t>, 3> arrayElementType;  // after the length of a record array

    explicit Layout(std::string_view moduleName);
};

const Layout& layoutFor(std::string_view module);

template <class T> constexpr Kind kindOf();
template <> constexpr Kind kindOf<UserData>() { return kUserData; }
template <> constexpr Kind kindOf<PlayerData>() { return kPlayerData; }
template <> constexpr Kind kindOf<VehicleData>() { return kVehicleData; }
template <> constexpr Kind kindOf<OwnedVehicles>() { return kOwnedVehicles; }
template <> constexpr Kind kindOf<OwnedBusData>() { return kOwnedBusData; }
template <> constexpr Kind kindOf<SkinData>() { return kSkinData; }

}  // namespace nrbf
