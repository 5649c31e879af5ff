// The writer's bytes, checked record by record against hand-built streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "savefile/NrbfBytes.h"
#include "savefile/SampleGraphs.h"
#include "state/save/Nrbf.h"

using namespace nrbftest;

namespace {

struct Record {
    std::string label;
    Bytes bytes;
};

// Walks `actual` through the expected records and names the first one that differs.
void ExpectRecords(const std::vector<std::uint8_t>& actual, const std::vector<Record>& expected) {
    std::size_t at = 0;
    for (const auto& r : expected) {
        const auto& want = r.bytes.b;
        ASSERT_LE(at + want.size(), actual.size()) << "stream ends inside record " << r.label;
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(int(actual[at + i]), int(want[i]))
                << "record " << r.label << ", byte " << i << " (stream offset " << at + i << ")";
        at += want.size();
    }
    EXPECT_EQ(at, actual.size()) << "bytes follow the last expected record";
}

// The fresh-install stream in record order; with a name, the string takes id 5 and every later
// id moves up by one.
std::vector<Record> FreshInstallRecords(const std::optional<std::string>& name) {
    const int s = name ? 1 : 0;
    std::vector<Record> r;
    r.push_back({"header", Bytes().header()});
    r.push_back({"library 2", Bytes().library(2)});
    r.push_back({"1 UserData", Bytes().gameClass(1, "UserData", UserDataMembers()).ref(3).ref(4).i32(0).i32(0)});
    Bytes player;
    player.gameClass(3, "PlayerData", PlayerDataMembers());
    if (name) player.string(5, *name);
    else player.null();
    player.i32(0).i32(0);
    r.push_back({"3 PlayerData", player});
    r.push_back({"4 VehicleData", Bytes().gameClass(4, "VehicleData", VehicleDataMembers()).ref(5 + s)});
    r.push_back({"5 list of OwnedVehicles",
                 Bytes().systemClass(5 + s, ListOf("OwnedVehicles"), RecordListMembers("OwnedVehicles")).ref(6 + s).i32(1).i32(1)});
    r.push_back({"6 OwnedVehicles[4]", Bytes().recordArray(6 + s, 4, "OwnedVehicles").ref(7 + s).nulls256(3)});
    r.push_back({"7 OwnedVehicles",
                 Bytes().gameClass(7 + s, "OwnedVehicles", OwnedVehiclesMembers()).i32(0).ref(8 + s).ref(9 + s)});
    r.push_back({"8 list of OwnedBusData",
                 Bytes().systemClass(8 + s, ListOf("OwnedBusData"), RecordListMembers("OwnedBusData")).ref(10 + s).i32(1).i32(1)});
    r.push_back({"9 list of SkinData",
                 Bytes().systemClass(9 + s, ListOf("SkinData"), RecordListMembers("SkinData")).ref(11 + s).i32(1).i32(1)});
    r.push_back({"10 OwnedBusData[4]", Bytes().recordArray(10 + s, 4, "OwnedBusData").ref(12 + s).nulls256(3)});
    r.push_back({"11 SkinData[4]", Bytes().recordArray(11 + s, 4, "SkinData").ref(13 + s).nulls256(3)});
    r.push_back({"12 OwnedBusData", Bytes().gameClass(12 + s, "OwnedBusData", OwnedBusDataMembers()).i32(0).i32(0)});
    r.push_back({"13 SkinData", Bytes().gameClass(13 + s, "SkinData", SkinDataMembers()).i32(0).ref(14 + s)});
    r.push_back({"14 list of Int32", Bytes().systemClass(14 + s, kIntList, IntListMembers()).ref(15 + s).i32(1).i32(1)});
    r.push_back({"15 Int32[4]", Bytes().intArray(15 + s, {0, 0, 0, 0})});
    r.push_back({"message end", Bytes().end()});
    return r;
}

}  // namespace

TEST(NrbfWriter, FreshInstallMatchesTheReferenceLayout) {
    ExpectRecords(NrbfSerialize(*samples::FreshInstall()), FreshInstallRecords(std::nullopt));
}

TEST(NrbfWriter, NamedProfileStoresTheNameAsString5) {
    ExpectRecords(NrbfSerialize(*samples::FreshInstall("Rahim")), FreshInstallRecords("Rahim"));
    // A name of 128+ bytes needs a two-byte length prefix.
    const std::string longName = samples::UnicodeName();
    ASSERT_GE(longName.size(), 128u);
    ExpectRecords(NrbfSerialize(*samples::FreshInstall(longName)), FreshInstallRecords(longName));
}

// Later objects of a class point to the first one's id; lists never added to share one empty
// array per element type, and the int list's empty array is shared the same way. A repeated
// reference advances the id counter unless it repeats the reference just before.
TEST(NrbfWriter, EmptyListsShareOneArrayAndLaterObjectsUseClassWithId) {
    auto u = samples::Shape("empty");  // brand 1: no buses, two skin lists without skins; brand 2: nothing
    std::vector<Record> r;
    r.push_back({"header", Bytes().header()});
    r.push_back({"library", Bytes().library(2)});
    r.push_back({"1 UserData", Bytes().gameClass(1, "UserData", UserDataMembers()).null().ref(3).i32(5).i32(0)});
    r.push_back({"3 VehicleData", Bytes().gameClass(3, "VehicleData", VehicleDataMembers()).ref(4)});
    r.push_back({"4 list", Bytes().systemClass(4, ListOf("OwnedVehicles"), RecordListMembers("OwnedVehicles")).ref(5).i32(2).i32(2)});
    r.push_back({"5 OwnedVehicles[4]", Bytes().recordArray(5, 4, "OwnedVehicles").ref(6).ref(7).nulls256(2)});
    r.push_back({"6 brand 1", Bytes().gameClass(6, "OwnedVehicles", OwnedVehiclesMembers()).i32(1).ref(8).ref(9)});
    r.push_back({"7 brand 2", Bytes().withId(7, 6).i32(2).ref(10).ref(11)});
    r.push_back({"8 buses of 1 (empty)",
                 Bytes().systemClass(8, ListOf("OwnedBusData"), RecordListMembers("OwnedBusData")).ref(12).i32(0).i32(0)});
    r.push_back({"9 skins of 1", Bytes().systemClass(9, ListOf("SkinData"), RecordListMembers("SkinData")).ref(13).i32(2).i32(2)});
    // The second reference to array 12 uses up id 14, as the reference writer's counter does.
    r.push_back({"10 buses of 2 share array 12", Bytes().withId(10, 8).ref(12).i32(0).i32(0)});
    r.push_back({"11 skins of 2 (empty)", Bytes().withId(11, 9).ref(15).i32(0).i32(0)});
    r.push_back({"12 OwnedBusData[0]", Bytes().recordArray(12, 0, "OwnedBusData")});
    r.push_back({"13 SkinData[4]", Bytes().recordArray(13, 4, "SkinData").ref(16).ref(17).nulls256(2)});
    r.push_back({"15 SkinData[0]", Bytes().recordArray(15, 0, "SkinData")});
    r.push_back({"16 SkinData", Bytes().gameClass(16, "SkinData", SkinDataMembers()).i32(0).ref(18)});
    r.push_back({"17 SkinData", Bytes().withId(17, 16).i32(1).ref(19)});
    r.push_back({"18 int list (empty)", Bytes().systemClass(18, kIntList, IntListMembers()).ref(20).i32(0).i32(0)});
    // Array 20 was the last object looked up, so this second reference costs no id.
    r.push_back({"19 int list shares array 20", Bytes().withId(19, 18).ref(20).i32(0).i32(0)});
    r.push_back({"20 Int32[0]", Bytes().intArray(20, {})});
    r.push_back({"end", Bytes().end()});
    ExpectRecords(NrbfSerialize(*u), r);
}

// Runs of null slots: one null is ObjectNull, up to 255 a one-byte count, more a 32-bit count.
TEST(NrbfWriter, NullRunsFoldByLength) {
    struct Case {
        int buses;
        int capacity;
        Bytes tail;
    };
    const Case cases[] = {
        {3, 4, Bytes().null()},
        {5, 8, Bytes().nulls256(3)},
        {300, 512, Bytes().nulls256(212)},
        {600, 1024, Bytes().nulls(424)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buses);
        OwnedVehicles brand;
        for (int i = 0; i < c.buses; ++i) brand.ownedBuses.Add(samples::Bus(i, 0));
        const auto bytes = NrbfSerialize(brand);
        // Root 1, library 2, buses list 3, skins list 4, bus array 5, skin array 6, buses 7...
        Bytes array;
        array.recordArray(5, c.capacity, "OwnedBusData");
        for (int i = 0; i < c.buses; ++i) array.ref(7 + i);
        array.append(c.tail);
        const auto at = std::search(bytes.begin(), bytes.end(), array.b.begin(), array.b.end());
        EXPECT_NE(at, bytes.end()) << "bus array not found as expected";
    }
}

// A record listed twice is one object: written once, referenced by the same id.
TEST(NrbfWriter, SharedRecordIsWrittenOnce) {
    auto u = samples::Shape("shared");
    const auto bytes = NrbfSerialize(*u);
    // The full class record appears once, the second distinct bus uses ClassWithId, and the
    // shared bus is not written a third time: two bus objects in all.
    int fullRecords = 0;
    const std::vector<std::uint8_t> name = Bytes().str("OwnedBusData").i32(2).str("busIndex").b;
    for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), name.begin(), name.end())) != bytes.end(); ++it)
        ++fullRecords;
    EXPECT_EQ(fullRecords, 1);
    auto back = NrbfDeserialize<UserData>(bytes);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.value->ownedVehicles->vehicles[0]->ownedBuses[0],
              back.value->ownedVehicles->vehicles[1]->ownedBuses[0]);
    EXPECT_NE(back.value->ownedVehicles->vehicles[0]->ownedBuses[1],
              back.value->ownedVehicles->vehicles[1]->ownedBuses[0]);
}

// NetList grows like the .NET list, which the file records.
TEST(NetList, CapacityDoublesFromFourAndVersionCountsAdditions) {
    NetList<int> list;
    EXPECT_EQ(list.capacity(), 0);
    const int expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        list.Add(i);
        EXPECT_EQ(list.capacity(), expected[i]);
    }
    EXPECT_EQ(list.version(), 9);
    EXPECT_EQ(list.Count(), 9);
    EXPECT_THROW(list[9], std::out_of_range);
    EXPECT_THROW(list[-1], std::out_of_range);
}
