// SaveJson.cpp — JSON mapping of the save records.
#include "state/SaveJson.h"

#include <limits>
#include <stdexcept>

namespace {

using nlohmann::json;

json busToJson(const std::shared_ptr<OwnedBusData>& b) {
    // A null slot is written as JSON null, not skipped, so the records after it keep their list
    // positions when read back.
    if (!b) return nullptr;
    return {{"busIndex", b->busIndex}, {"skinIndex", b->skinIndex}};
}

json skinToJson(const std::shared_ptr<SkinData>& s) {
    if (!s) return nullptr;
    json skins = json::array();
    for (int v : s->skins) skins.push_back(v);
    return {{"busIndex", s->busIndex}, {"skins", skins}};
}

json brandToJson(const std::shared_ptr<OwnedVehicles>& v) {
    if (!v) return nullptr;
    json buses = json::array(), skins = json::array();
    for (const auto& b : v->ownedBuses) buses.push_back(busToJson(b));
    for (const auto& s : v->ownedSkins) skins.push_back(skinToJson(s));
    return {{"brandIndex", v->brandIndex}, {"ownedBuses", buses}, {"ownedSkins", skins}};
}

// Carries a message with the member's path up through the nested readers; SaveFromJson catches it
// and turns it into the error text.
struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Null means the member is absent; a member whose value is JSON null gives a non-null pointer to
// that value. The pointer refers into the object passed in, so it is valid only while that
// document lives and is unchanged.
const json* member(const json& object, const char* name, const std::string& where) {
    if (!object.is_object()) throw JsonError(where + " is not an object");
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

int toInt(const json& v, const std::string& where) {
    if (!v.is_number_integer()) throw JsonError(where + " is not an integer");
    const auto n = v.get<std::int64_t>();
    // Unsigned values are tested before the signed copy is trusted: 18446744073709551615 read as a
    // signed 64-bit number becomes -1, which would pass the range test below.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw JsonError(where + " does not fit in 32 bits");
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw JsonError(where + " does not fit in 32 bits");
    return static_cast<int>(n);
}

// When the member is missing, out is not touched, so the default set by the record's constructor
// stays.
void readInt(const json& object, const char* name, const std::string& where, int& out) {
    if (const json* v = member(object, name, where)) out = toInt(*v, where + "." + name);
}

const json* readArray(const json& object, const char* name, const std::string& where) {
    const json* v = member(object, name, where);
    // An explicit null is refused here as well; only leaving the member out gives an empty list.
    if (v && !v->is_array()) throw JsonError(where + "." + name + " is not an array");
    return v;
}

// Reads an array of records in order, calling read for each non-null item and adding to whatever
// out already holds. A bad item throws, which ends the whole load instead of dropping that item.
template <class T, class F>
void readRecordList(const json& object, const char* name, const std::string& where, NetList<std::shared_ptr<T>>& out, F read) {
    const json* items = readArray(object, name, where);
    if (!items) return;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const json& item = (*items)[i];
        // The path grows with each level, so a fault deep inside is named in full, such as
        // ownedVehicles.vehicles[1].ownedBuses[0].busIndex.
        const std::string at = where + "." + name + "[" + std::to_string(i) + "]";
        out.Add(item.is_null() ? nullptr : read(item, at));
    }
}

std::shared_ptr<OwnedBusData> readBus(const json& j, const std::string& where) {
    auto b = std::make_shared<OwnedBusData>();
    readInt(j, "busIndex", where, b->busIndex);
    readInt(j, "skinIndex", where, b->skinIndex);
    return b;
}

std::shared_ptr<SkinData> readSkins(const json& j, const std::string& where) {
    auto s = std::make_shared<SkinData>();
    readInt(j, "busIndex", where, s->busIndex);
    // Paint numbers are plain ints, so unlike the record lists this one has no null slots: a null
    // item fails in toInt.
    if (const json* skins = readArray(j, "skins", where))
        for (std::size_t i = 0; i < skins->size(); ++i)
            s->skins.Add(toInt((*skins)[i], where + ".skins[" + std::to_string(i) + "]"));
    return s;
}

std::shared_ptr<OwnedVehicles> readBrand(const json& j, const std::string& where) {
    auto v = std::make_shared<OwnedVehicles>();
    readInt(j, "brandIndex", where, v->brandIndex);
    readRecordList(j, "ownedBuses", where, v->ownedBuses, readBus);
    readRecordList(j, "ownedSkins", where, v->ownedSkins, readSkins);
    return v;
}

}  // namespace

json SaveToJson(const UserData& data) {
    json out;
    if (data.playerData) {
        const auto& p = *data.playerData;
        // A username that is unset becomes null while an empty one becomes "", and the reader
        // keeps the two apart.
        out["playerData"] = {{"username", p.username ? json(*p.username) : json(nullptr)},
                             {"selectedBrand", p.selectedBrand},
                             {"selectedBus", p.selectedBus}};
    } else {
        out["playerData"] = nullptr;
    }
    if (data.ownedVehicles) {
        // Created as an array so that an empty list is written as []; a default json value would
        // be written as null, which readArray refuses.
        json vehicles = json::array();
        for (const auto& v : data.ownedVehicles->vehicles) vehicles.push_back(brandToJson(v));
        out["ownedVehicles"] = {{"vehicles", vehicles}};
    } else {
        out["ownedVehicles"] = nullptr;
    }
    out["totalCoin"] = data.totalCoin;
    out["fuel"] = data.fuel;
    return out;
}

// Fills a new UserData and hands it over only after every member has been read, so a failure at
// any point leaves value null with error set, never a half-filled save. Exceptions derived from
// std::exception end here, and callers check the result instead.
SaveFromJsonResult SaveFromJson(const json& j) {
    SaveFromJsonResult result;
    try {
        auto u = std::make_shared<UserData>();
        if (!j.is_object()) throw JsonError("the document is not an object");
        if (const json* p = member(j, "playerData", "save")) {
            // A missing and a null playerData end alike, with the UserData default left in place;
            // a new PlayerData is made only when there is something to read into it.
            if (!p->is_null()) {
                u->playerData = std::make_shared<PlayerData>();
                if (const json* name = member(*p, "username", "playerData")) {
                    if (name->is_string()) u->playerData->username = name->get<std::string>();
                    else if (!name->is_null()) throw JsonError("playerData.username is not a string or null");
                }
                readInt(*p, "selectedBrand", "playerData", u->playerData->selectedBrand);
                readInt(*p, "selectedBus", "playerData", u->playerData->selectedBus);
            }
        }
        if (const json* v = member(j, "ownedVehicles", "save")) {
            // A new UserData already holds a vehicle record, which the next line fills directly.
            // An explicit null therefore has to clear it, or it would come back as an empty list
            // instead of no record.
            if (v->is_null()) u->ownedVehicles.reset();
            else readRecordList(*v, "vehicles", "ownedVehicles", u->ownedVehicles->vehicles, readBrand);
        }
        readInt(j, "totalCoin", "save", u->totalCoin);
        readInt(j, "fuel", "save", u->fuel);
        result.value = u;
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

SaveFromJsonResult SaveFromJsonText(const std::string& text) {
    // The false argument turns off parse exceptions, so bad text comes back as a discarded value.
    // That must be tested before use, and it keeps syntax errors apart from the member errors
    // SaveFromJson reports.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return {nullptr, "the text is not valid JSON"};
    return SaveFromJson(j);
}
