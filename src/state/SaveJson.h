// SaveJson.h — the save records as JSON, for tools (bus-save) and tests.
//
// Shape:
//   {"playerData": {"username": "Rahim" | null, "selectedBrand": 0, "selectedBus": 0} | null,
//    "ownedVehicles": {"vehicles": [{"brandIndex": 0,
//                                    "ownedBuses": [{"busIndex": 0, "skinIndex": 0}],
//                                    "ownedSkins": [{"busIndex": 0, "skins": [0]}]}]} | null,
//    "totalCoin": 0, "fuel": 0}
// Reading is lenient about missing members (they keep the record defaults) and strict about
// types: a member of the wrong type or an int outside 32 bits is an error. Lists read from JSON
// are built by additions, so their capacity and version are those of a list filled in order.
// Records that the save shares between two places become separate copies in JSON.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "state/save/SaveRecords.h"

nlohmann::json SaveToJson(const UserData& data);

struct SaveFromJsonResult {
    std::shared_ptr<UserData> value;  // null when error is set
    std::string error;                // names the member that is wrong, e.g. "ownedVehicles.vehicles[1].brandIndex"
};

SaveFromJsonResult SaveFromJson(const nlohmann::json& json);
SaveFromJsonResult SaveFromJsonText(const std::string& text);
