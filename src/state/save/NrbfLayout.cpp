// NrbfLayout.cpp — the class descriptions of the save records as the reference writer writes
// them (see NrbfLayout.h).
#include "state/save/NrbfLayout.h"

#include <memory>

#include "state/save/NrbfFormat.h"

namespace nrbf {

namespace {

// Appends v low byte first whatever the host's byte order: 258 becomes 02 01 00 00. The shifts
// work on the unsigned copy, so negative values keep their two's-complement bytes.
void putI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const std::size_t at = out.size();
    out.resize(at + 4);
    std::uint8_t* p = out.data() + at;
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
    p[2] = static_cast<std::uint8_t>(u >> 16);
    p[3] = static_cast<std::uint8_t>(u >> 24);
}

// Length-prefixed string: the byte length as a 7-bit variable-length integer, then UTF-8 bytes.
void putString(std::vector<std::uint8_t>& out, std::string_view s) {
    // Each byte carries seven bits, lowest group first, with the top bit set while more follow. A
    // length of 300 gives AC (44 plus the flag), then 02; a length below 128 takes one byte.
    auto n = static_cast<std::uint32_t>(s.size());
    while (n >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), s.begin(), s.end());
}

// Since primitive defaults to Int32, an entry such as {"fuel", kBtPrimitive, {}} describes an int
// member. typeName is ignored for primitive and string members.
struct Member {
    std::string_view name;
    BinaryType type;
    std::string typeName;         // class name for Class / SystemClass members
    PrimitiveType primitive = kPtInt32;  // for Primitive / PrimitiveArray members
};

// The class description that follows the object id in a full class record.
std::vector<std::uint8_t> describe(std::string_view className, const std::vector<Member>& members,
                                   bool gameClass) {
    // The layout goes by column, not by member: class name, member count, all names, all type
    // codes, then the extra type details. The reader's classInfo() consumes the columns in this
    // same order.
    std::vector<std::uint8_t> out;
    putString(out, className);
    putI32(out, static_cast<std::int32_t>(members.size()));
    for (const auto& m : members) putString(out, m.name);
    for (const auto& m : members) out.push_back(m.type);
    for (const auto& m : members) {
        switch (m.type) {
            case kBtPrimitive:
            case kBtPrimitiveArray: out.push_back(m.primitive); break;
            case kBtSystemClass: putString(out, m.typeName); break;
            case kBtClass:
                putString(out, m.typeName);
                putI32(out, kLibraryId);
                break;
            // A string member has no extra detail, so its type code alone describes it.
            default: break;
        }
    }
    // Game classes end with the id of their library. The list classes are system classes, whose
    // records carry no library id.
    if (gameClass) putI32(out, kLibraryId);
    return out;
}

}  // namespace

// Member order in these tables matters: an object's values follow in the stream in the order in
// which its description names the members, with no names repeated.
Layout::Layout(std::string_view moduleName) : module(moduleName) {
    // Builds the full generic name, for example the list prefix followed by "SkinData,
    // <module>]]". The reader looks for that comma and the closing brackets when it recognises a
    // list.
    auto listOf = [&](std::string_view element, std::string_view library) {
        std::string name = kListClassPrefix;
        name.append(element).append(", ").append(library).append("]]");
        return name;
    };
    auto recordList = [&](std::string_view element) { return listOf(element, module); };
    // A list of records has a backing array of a game class, described by name and library. A list
    // of ints has a primitive array, described by one element code, so itemsClass goes unused
    // there.
    auto listMembers = [](std::string itemsClass, bool ints) {
        std::vector<Member> m;
        if (ints) m.push_back({"_items", kBtPrimitiveArray, {}, kPtInt32});
        else m.push_back({"_items", kBtClass, std::move(itemsClass)});
        m.push_back({"_size", kBtPrimitive, {}});
        m.push_back({"_version", kBtPrimitive, {}});
        return m;
    };
    classDescription[kUserData] = describe("UserData",
        {{"playerData", kBtClass, "PlayerData"}, {"ownedVehicles", kBtClass, "VehicleData"},
         {"totalCoin", kBtPrimitive, {}}, {"fuel", kBtPrimitive, {}}}, true);
    classDescription[kPlayerData] = describe("PlayerData",
        {{"username", kBtString, {}}, {"selectedBrand", kBtPrimitive, {}},
         {"selectedBus", kBtPrimitive, {}}}, true);
    classDescription[kVehicleData] = describe("VehicleData",
        {{"vehicles", kBtSystemClass, recordList("OwnedVehicles")}}, true);
    classDescription[kOwnedVehicles] = describe("OwnedVehicles",
        {{"brandIndex", kBtPrimitive, {}},
         {"ownedBuses", kBtSystemClass, recordList("OwnedBusData")},
         {"ownedSkins", kBtSystemClass, recordList("SkinData")}}, true);
    classDescription[kOwnedBusData] = describe("OwnedBusData",
        {{"busIndex", kBtPrimitive, {}}, {"skinIndex", kBtPrimitive, {}}}, true);
    // The int list takes its element from the core library, so its name doesn't change with the
    // module, unlike the record lists.
    classDescription[kSkinData] = describe("SkinData",
        {{"busIndex", kBtPrimitive, {}}, {"skins", kBtSystemClass, listOf("System.Int32", kCoreLibraryFullName)}},
        true);
    classDescription[kListOwnedVehicles] =
        describe(recordList("OwnedVehicles"), listMembers("OwnedVehicles[]", false), false);
    classDescription[kListOwnedBusData] =
        describe(recordList("OwnedBusData"), listMembers("OwnedBusData[]", false), false);
    classDescription[kListSkinData] =
        describe(recordList("SkinData"), listMembers("SkinData[]", false), false);
    classDescription[kListInt] =
        describe(listOf("System.Int32", kCoreLibraryFullName), listMembers({}, true), false);
    // Same order as the record array kinds in Kind. The int array needs no entry because its
    // element type is a single primitive code.
    const char* elements[3] = {"OwnedVehicles", "OwnedBusData", "SkinData"};
    for (int i = 0; i < 3; ++i) {
        auto& out = arrayElementType[i];
        out.push_back(kBtClass);
        putString(out, elements[i]);
        putI32(out, kLibraryId);
    }
}

// The standard layout is built once and shared by all threads. Another module's layout sits in a
// one-entry cache per thread, so a reference to it is valid only until the same thread asks for a
// different non-standard name.
const Layout& layoutFor(std::string_view module) {
    static const Layout standard(kGameModuleFullName);
    if (module == kGameModuleFullName) return standard;
    thread_local std::unique_ptr<Layout> other;
    if (!other || other->module != module) other = std::make_unique<Layout>(module);
    return *other;
}

}  // namespace nrbf
