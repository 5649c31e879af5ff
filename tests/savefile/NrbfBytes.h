// NrbfBytes.h — builds MS-NRBF streams by hand, record by record, for expected writer output
// and for streams the writer would never produce (odd but valid, or hostile).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/save/Nrbf.h"

namespace nrbftest {

inline const std::string kModule(kGameModuleFullName);

// Puts the element type and its library inside the double brackets, so the list's class name
// changes with the module: ListOf("SkinData", kOther) carries the other module's full name. The
// member helpers below take a module for this reason.
inline std::string ListOf(std::string_view element, std::string_view library = kGameModuleFullName) {
    return "System.Collections.Generic.List`1[[" + std::string(element) + ", " + std::string(library) + "]]";
}
// The element library here is the core library, so this name stays the same whichever game module
// a stream uses.
inline const std::string kIntList = ListOf("System.Int32", kCoreLibraryFullName);

// One member of a class description: name, binary type and the type's extra information.
struct M {
    std::string name;
    std::uint8_t type;        // 0 Primitive, 1 String, 3 SystemClass, 4 Class, 7 PrimitiveArray
    std::string className{};  // SystemClass / Class
    // Same default as gameClass and recordArray, so a stream whose game library has id 2 can leave
    // the id out everywhere.
    std::int32_t library = 2; // Class
    // 8 is Int32. It is written for types 0 and 7 only; for the other types members() ignores it.
    std::uint8_t primitive = 8;
};
inline M Int(std::string n) { return {std::move(n), 0}; }
inline M Str(std::string n) { return {std::move(n), 1}; }
inline M Cls(std::string n, std::string c, std::int32_t lib = 2) { return {std::move(n), 4, std::move(c), lib}; }
inline M Sys(std::string n, std::string c) { return {std::move(n), 3, std::move(c)}; }
inline M IntArray(std::string n) { return {std::move(n), 7}; }

// The order is the order in which the values must follow the class record: two objects or
// references, then two raw Int32 values.
inline std::vector<M> UserDataMembers(std::int32_t lib = 2) {
    return {Cls("playerData", "PlayerData", lib), Cls("ownedVehicles", "VehicleData", lib), Int("totalCoin"), Int("fuel")};
}
inline std::vector<M> PlayerDataMembers() { return {Str("username"), Int("selectedBrand"), Int("selectedBus")}; }
inline std::vector<M> VehicleDataMembers(std::string_view module = kGameModuleFullName) {
    return {Sys("vehicles", ListOf("OwnedVehicles", module))};
}
inline std::vector<M> OwnedVehiclesMembers(std::string_view module = kGameModuleFullName) {
    return {Int("brandIndex"), Sys("ownedBuses", ListOf("OwnedBusData", module)),
            Sys("ownedSkins", ListOf("SkinData", module))};
}
inline std::vector<M> OwnedBusDataMembers() { return {Int("busIndex"), Int("skinIndex")}; }
inline std::vector<M> SkinDataMembers() { return {Int("busIndex"), Sys("skins", kIntList)}; }
// The backing array holds game records, so its type is a class from a library, unlike the
// primitive array in IntListMembers.
inline std::vector<M> RecordListMembers(const std::string& element, std::int32_t lib = 2) {
    return {Cls("_items", element + "[]", lib), Int("_size"), Int("_version")};
}
inline std::vector<M> IntListMembers() { return {IntArray("_items"), Int("_size"), Int("_version")}; }

// Each call appends to b and returns the same object, so a chain of calls reads like the stream.
// Ids, counts and record order are not checked, which leaves a test free to write streams that
// break the format's rules.
struct Bytes {
    std::vector<std::uint8_t> b;

    Bytes& u8(std::uint8_t v) { b.push_back(v); return *this; }
    Bytes& i32(std::int32_t v) {
        // Low byte first. The shift works on the unsigned value, so -1 gives four FF bytes.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& str(std::string_view s) {
        // The length counts bytes, not characters, and goes out seven bits at a time, low group
        // first, with the high bit set while more follow. For 200 bytes the prefix is C8 01: 200 |
        // 0x80 is C8, and 200 >> 7 is 1.
        auto n = static_cast<std::uint32_t>(s.size());
        while (n >= 0x80) { b.push_back(static_cast<std::uint8_t>(n | 0x80)); n >>= 7; }
        b.push_back(static_cast<std::uint8_t>(n));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& append(const Bytes& o) { b.insert(b.end(), o.b.begin(), o.b.end()); return *this; }

    // --- records ---
    Bytes& header(std::int32_t root = 1) { return u8(0).i32(root).i32(-1).i32(1).i32(0); }
    Bytes& library(std::int32_t id, std::string_view name = kGameModuleFullName) { return u8(12).i32(id).str(name); }
    Bytes& end() { return u8(11); }
    Bytes& ref(std::int32_t id) { return u8(9).i32(id); }
    Bytes& null() { return u8(10); }
    Bytes& nulls256(std::uint8_t n) { return u8(13).u8(n); }
    Bytes& nulls(std::int32_t n) { return u8(14).i32(n); }
    Bytes& string(std::int32_t id, std::string_view s) { return u8(6).i32(id).str(s); }
    // Takes names and types from the class record of object metadataId, so the member values
    // follow directly.
    Bytes& withId(std::int32_t id, std::int32_t metadataId) { return u8(1).i32(id).i32(metadataId); }

    // Names, types and extra type information are three separate runs, not one group per member.
    // Untyped class records end after the names, so each primitive value must then bring its own
    // type.
    Bytes& members(std::string_view name, const std::vector<M>& ms, bool typed) {
        str(name).i32(static_cast<std::int32_t>(ms.size()));
        for (const auto& m : ms) str(m.name);
        if (!typed) return *this;
        for (const auto& m : ms) u8(m.type);
        for (const auto& m : ms) {
            if (m.type == 0 || m.type == 7) u8(m.primitive);
            else if (m.type == 3) str(m.className);
            else if (m.type == 4) str(m.className).i32(m.library);
        }
        return *this;
    }
    // ClassWithMembersAndTypes (5)
    Bytes& gameClass(std::int32_t id, std::string_view name, const std::vector<M>& ms, std::int32_t library = 2) {
        // The library id comes after the type information. The member values are left to the
        // caller, who appends them in the order of ms.
        u8(5).i32(id);
        return members(name, ms, true).i32(library);
    }
    // SystemClassWithMembersAndTypes (4)
    Bytes& systemClass(std::int32_t id, std::string_view name, const std::vector<M>& ms) {
        u8(4).i32(id);
        return members(name, ms, true);
    }
    // BinaryArray (7), single dimension, elements of a game class.
    Bytes& recordArray(std::int32_t id, std::int32_t length, std::string_view element, std::int32_t library = 2) {
        // Writes the head only: the caller must follow it with elements that add up to length. A
        // null run counts for as many slots as it names, so three references and nulls256(5) fill
        // a length of 8.
        return u8(7).i32(id).u8(0).i32(1).i32(length).u8(4).str(element).i32(library);
    }
    // ArraySinglePrimitive (15) of Int32.
    Bytes& intArray(std::int32_t id, std::initializer_list<std::int32_t> values) {
        u8(15).i32(id).i32(static_cast<std::int32_t>(values.size())).u8(8);
        for (auto v : values) i32(v);
        return *this;
    }

    // A view into b: the Bytes object must outlive it, and appending more may move the storage
    // away from under it.
    std::span<const std::uint8_t> span() const { return b; }
};

}  // namespace nrbftest
