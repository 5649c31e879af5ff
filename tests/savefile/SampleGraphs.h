// SampleGraphs.h — save graphs of several shapes and a canonical text form of a loaded graph.
//
// The same shapes are built by tests/saveinterop/RefWriter.cs, and its "read" mode prints the
// same text, so the C++ and .NET sides can be compared line for line. Keep the two in step.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "state/save/SaveRecords.h"

namespace samples {

inline std::shared_ptr<OwnedBusData> Bus(int busIndex, int skinIndex) {
    auto b = std::make_shared<OwnedBusData>();
    b->busIndex = busIndex;
    b->skinIndex = skinIndex;
    return b;
}

inline std::shared_ptr<SkinData> Skins(int busIndex, std::vector<int> skins) {
    auto s = std::make_shared<SkinData>();
    s->busIndex = busIndex;
    // Values go in one by one through Add because Describe also prints the list's capacity and
    // version, not just its contents. An empty vector leaves the list untouched.
    for (int v : skins) s->skins.Add(v);
    return s;
}

inline std::shared_ptr<OwnedVehicles> Brand(int brandIndex) {
    auto o = std::make_shared<OwnedVehicles>();
    o->brandIndex = brandIndex;
    return o;
}

// nullopt means no name at all, which differs from an empty name: Describe prints "null" for the
// first and nothing after "name=" for the second.
inline std::shared_ptr<PlayerData> Player(std::optional<std::string> name, int brand = 0, int bus = 0) {
    auto p = std::make_shared<PlayerData>();
    p->username = std::move(name);
    p->selectedBrand = brand;
    p->selectedBus = bus;
    return p;
}

// The graph of a fresh install after the starter grant (brand 0, bus 0, skin 0).
inline std::shared_ptr<UserData> FreshInstall(std::optional<std::string> name = std::nullopt) {
    auto u = std::make_shared<UserData>();
    u->playerData = Player(std::move(name));
    auto brand = Brand(0);
    brand->ownedBuses.Add(Bus(0, 0));
    brand->ownedSkins.Add(Skins(0, {0}));
    // A new UserData already has its vehicles container, so only the brand has to be added.
    u->ownedVehicles->vehicles.Add(brand);
    return u;
}

// Each name needs a branch in Shape; one added only here makes the round trip test throw.
inline const std::vector<std::string>& ShapeNames() {
    static const std::vector<std::string> names = {"fresh", "named", "brands", "empty", "bare",
                                                   "big", "unicode", "shared", "twobrand"};
    return names;
}

inline std::string UnicodeName() {
    std::string s;
    // The literal is cut before "a" and "de" because a hex escape takes in every hex digit that
    // follows it: without the cut, \xB5 and the a would be read as one escape. One pass is 30
    // bytes, so five give 150.
    for (int i = 0; i < 5; ++i) s += "\xC4\x88iu\xC4\xB5" "a\xC5\xAD" "de \xF0\x9F\x9A\x8C \xE0\xA6\xA2\xE0\xA6\xBE\xE0\xA6\x95\xE0\xA6\xBE ";
    return s;  // "Ĉiuĵaŭde 🚌 ঢাকা " five times: > 127 bytes, so the length prefix takes two bytes
}

// Builds a new graph on each call, so a test may change the one it gets without touching later
// calls.
inline std::shared_ptr<UserData> Shape(std::string_view name) {
    if (name == "fresh") return FreshInstall();
    if (name == "named") {
        auto u = FreshInstall("Rahim");
        u->playerData->selectedBrand = 1;
        u->playerData->selectedBus = 2;
        u->totalCoin = 12345;
        u->fuel = 7;
        return u;
    }
    if (name == "brands") {
        auto u = std::make_shared<UserData>();
        u->playerData = Player("Karim", 2, 4);
        u->totalCoin = 987654;
        u->fuel = 3;
        auto b0 = Brand(0);
        b0->ownedBuses.Add(Bus(0, 0));
        b0->ownedBuses.Add(Bus(1, 3));
        b0->ownedBuses.Add(Bus(2, 5));
        b0->ownedSkins.Add(Skins(0, {0}));
        b0->ownedSkins.Add(Skins(1, {3, 4}));
        // The values are out of order on purpose of the check: Describe prints them as stored, so
        // a codec that sorted them would show up as a difference.
        b0->ownedSkins.Add(Skins(2, {5, 1, 2, 7, 9}));
        // This brand sits at position 1 of the vehicle list and brand 5 at position 2, so list
        // position and brandIndex are different things here.
        auto b2 = Brand(2);
        for (int i = 0; i < 5; ++i) {
            b2->ownedBuses.Add(Bus(i, i % 3));
            b2->ownedSkins.Add(Skins(i, {i % 3}));
        }
        auto b5 = Brand(5);
        b5->ownedBuses.Add(Bus(7, 11));
        b5->ownedSkins.Add(Skins(7, {11}));
        u->ownedVehicles->vehicles.Add(b0);
        u->ownedVehicles->vehicles.Add(b2);
        u->ownedVehicles->vehicles.Add(b5);
        return u;
    }
    if (name == "empty") {  // lists never added to: they share one empty array per element type
        auto u = std::make_shared<UserData>();
        u->totalCoin = 5;
        auto b1 = Brand(1);
        b1->ownedSkins.Add(Skins(0, {}));
        b1->ownedSkins.Add(Skins(1, {}));
        u->ownedVehicles->vehicles.Add(b1);
        // This brand has neither buses nor skins, while the one before it has two skin records
        // whose inner lists are empty.
        u->ownedVehicles->vehicles.Add(Brand(2));
        return u;
    }
    if (name == "bare") return std::make_shared<UserData>();
    if (name == "big") {  // 300 buses: 212 trailing nulls; 600 buses: 424 (the 32-bit null run)
        auto u = std::make_shared<UserData>();
        u->playerData = Player("Driver", 1, 599);
        u->totalCoin = 2147483647;
        // Together with the line above, this covers both ends of the 32-bit range. The lowest
        // value is written as a subtraction because 2147483648 does not fit an int, and the minus
        // sign would only be applied after that.
        u->fuel = -2147483647 - 1;
        auto b0 = Brand(0);
        // The null counts come from the capacity: 512 - 300 = 212 fits the one-byte run record,
        // while 1024 - 600 = 424 is above 255 and needs the 32-bit one.
        for (int i = 0; i < 300; ++i) {
            b0->ownedBuses.Add(Bus(i, i % 7));
            b0->ownedSkins.Add(Skins(i, {i % 7}));
        }
        auto b1 = Brand(1);
        for (int i = 0; i < 600; ++i) b1->ownedBuses.Add(Bus(i, i % 5));
        u->ownedVehicles->vehicles.Add(b0);
        u->ownedVehicles->vehicles.Add(b1);
        return u;
    }
    if (name == "unicode") return FreshInstall(UnicodeName());
    if (name == "shared") {  // one bus object listed under two brands
        auto u = std::make_shared<UserData>();
        u->playerData = Player("S");
        // Both brands must hold this same pointer, not an equal copy. Describe then shows #0 and
        // #1 under brand 0 and #0 again under brand 1; a reader that made two objects would print
        // #2 there.
        auto shared = Bus(3, 4);
        auto b0 = Brand(0);
        b0->ownedBuses.Add(shared);
        b0->ownedBuses.Add(Bus(1, 1));
        auto b1 = Brand(1);
        b1->ownedBuses.Add(shared);
        u->ownedVehicles->vehicles.Add(b0);
        u->ownedVehicles->vehicles.Add(b1);
        return u;
    }
    if (name == "twobrand") {
        auto u = std::make_shared<UserData>();
        u->playerData = Player("Rahim", 1, 1);
        u->totalCoin = 45000;
        u->fuel = 4;
        auto b0 = Brand(0);
        for (int i = 0; i < 4; ++i) {
            b0->ownedBuses.Add(Bus(i, i));
            b0->ownedSkins.Add(Skins(i, {0, i + 1, i + 2}));
        }
        auto b1 = Brand(1);
        for (int i = 0; i < 2; ++i) {
            b1->ownedBuses.Add(Bus(i, 2));
            b1->ownedSkins.Add(Skins(i, {2}));
        }
        u->ownedVehicles->vehicles.Add(b0);
        u->ownedVehicles->vehicles.Add(b1);
        return u;
    }
    // An unknown name throws instead of giving a null graph, so a misspelt shape stops at its
    // cause.
    throw std::invalid_argument("no sample graph named " + std::string(name));
}

inline std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Reading each byte as unsigned keeps the table index in range: 0xC4 gives 12 and 4, hence
    // "c4". With a signed char the shift would give a negative index.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

template <class T>
std::string ListHead(const NetList<T>& list) {
    // Two lists with equal elements can still differ in capacity and version, and both end up in
    // the stream, as the length of the backing array and as a member.
    return "cap=" + std::to_string(list.capacity()) + " ver=" + std::to_string(list.version()) +
           " count=" + std::to_string(list.Count());
}

// Canonical text of a graph: every field, list capacity and version, and which bus records are
// the same object (#n numbers distinct bus objects in order of appearance).
inline std::string Describe(const UserData& u) {
    // The text depends only on the graph's contents and its order, never on addresses, so two
    // graphs can be compared as plain strings. Names are printed in hex, which keeps the output
    // ASCII.
    std::string out = "coins=" + std::to_string(u.totalCoin) + " fuel=" + std::to_string(u.fuel) + "\n";
    if (!u.playerData) out += "player=null\n";
    else
        out += "player name=" + (u.playerData->username ? Hex(*u.playerData->username) : std::string("null")) +
               " brand=" + std::to_string(u.playerData->selectedBrand) +
               " bus=" + std::to_string(u.playerData->selectedBus) + "\n";
    // Ends early, after the coins and player lines, since everything below needs the container.
    if (!u.ownedVehicles) return out + "vehicles=null\n";
    // Spans all brands, so a bus shared between two of them keeps its number. The raw pointers
    // stay valid because u owns the records during the call.
    std::vector<const OwnedBusData*> seen;
    out += "vehicles " + ListHead(u.ownedVehicles->vehicles) + "\n";
    for (const auto& v : u.ownedVehicles->vehicles) {
        if (!v) {
            out += " null\n";
            continue;
        }
        out += " brand=" + std::to_string(v->brandIndex) + " buses " + ListHead(v->ownedBuses) + " skins " +
               ListHead(v->ownedSkins) + "\n";
        for (const auto& b : v->ownedBuses) {
            if (!b) {
                out += "  bus null\n";
                continue;
            }
            // Looks for the same object, not equal fields: two buses with the same indices get
            // different numbers. Reaching the end means a first appearance, and k is then the new
            // number. Null buses take no number.
            std::size_t k = 0;
            while (k < seen.size() && seen[k] != b.get()) ++k;
            if (k == seen.size()) seen.push_back(b.get());
            out += "  bus #" + std::to_string(k) + " " + std::to_string(b->busIndex) + " " +
                   std::to_string(b->skinIndex) + "\n";
        }
        // Only buses are numbered; a skin record listed twice prints as two equal lines.
        for (const auto& s : v->ownedSkins) {
            if (!s) {
                out += "  skin null\n";
                continue;
            }
            out += "  skin bus=" + std::to_string(s->busIndex) + " " + ListHead(s->skins) + " :";
            for (int x : s->skins) out += " " + std::to_string(x);
            out += "\n";
        }
    }
    return out;
}

}  // namespace samples
