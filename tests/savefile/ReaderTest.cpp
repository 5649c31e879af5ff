// The reader: round trips of every sample shape, and valid streams that our writer never makes
// but another writer may (the reference writer, an older build, a hand-made file).
#include <gtest/gtest.h>

#include "savefile/NrbfBytes.h"
#include "savefile/SampleGraphs.h"
#include "state/save/Nrbf.h"

using namespace nrbftest;

TEST(NrbfRoundTrip, EveryShapeReadsBackAndRewritesTheSameBytes) {
    for (const auto& shape : samples::ShapeNames()) {
        SCOPED_TRACE(shape);
        auto original = samples::Shape(shape);
        const auto bytes = NrbfSerialize(*original);
        auto loaded = NrbfDeserialize<UserData>(bytes);
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        EXPECT_EQ(samples::Describe(*loaded.value), samples::Describe(*original));
        EXPECT_EQ(NrbfSerialize(*loaded.value), bytes);
    }
}

TEST(NrbfRoundTrip, OtherRootTypesAndAnotherModuleName) {
    auto brand = samples::Brand(9);
    brand->ownedBuses.Add(samples::Bus(1, 2));
    auto bytes = NrbfSerialize(*brand, "Busgame.Records, Version=2.1.0.0, Culture=neutral, PublicKeyToken=null");
    auto loaded = NrbfDeserialize<OwnedVehicles>(bytes);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    EXPECT_EQ(loaded.value->brandIndex, 9);
    ASSERT_EQ(loaded.value->ownedBuses.Count(), 1);
    EXPECT_EQ(loaded.value->ownedBuses[0]->skinIndex, 2);
    // Asked for the wrong root type, the same bytes give none, not an error.
    auto wrong = NrbfDeserialize<UserData>(bytes);
    EXPECT_EQ(wrong.status, LoadStatus::WrongRoot);
    EXPECT_EQ(wrong.value, nullptr);
    EXPECT_NE(wrong.error.find("OwnedVehicles"), std::string::npos);
}

namespace {

const std::string kOther = "Other.Module, Version=9.9.9.9, Culture=neutral, PublicKeyToken=null";

// A stream as another writer could lay it out: ids with gaps and out of order, objects
// referenced before they appear, library id 77 with another module name, the name string
// defined after the profile that refers to it, a backing array longer than the list with
// leftover values, and a bus list whose unused slots still point at things.
Bytes OddButValidStream() {
    Bytes b;
    b.header(10).library(77, kOther);
    b.gameClass(10, "UserData", UserDataMembers(77), 77).ref(30).ref(20).i32(100).i32(9);
    b.gameClass(20, "VehicleData", VehicleDataMembers(kOther), 77).ref(40);
    b.systemClass(40, ListOf("OwnedVehicles", kOther), RecordListMembers("OwnedVehicles", 77)).ref(41).i32(1).i32(3);
    b.recordArray(41, 2, "OwnedVehicles", 77).ref(50).ref(10);  // slot 1 is past _size: ignored
    b.gameClass(50, "OwnedVehicles", OwnedVehiclesMembers(kOther), 77).i32(4).ref(60).ref(61);
    b.systemClass(60, ListOf("OwnedBusData", kOther), RecordListMembers("OwnedBusData", 77)).ref(62).i32(2).i32(17);
    b.systemClass(61, ListOf("SkinData", kOther), RecordListMembers("SkinData", 77)).ref(63).i32(1).i32(1);
    b.recordArray(62, 8, "OwnedBusData", 77).ref(70).ref(70).ref(999).nulls256(5);  // 999 is past _size
    b.recordArray(63, 1, "SkinData", 77).ref(80);
    b.gameClass(70, "OwnedBusData", OwnedBusDataMembers(), 77).i32(8).i32(9);
    b.gameClass(80, "SkinData", {Int("busIndex"), Sys("skins", kIntList)}, 77).i32(8).ref(81);
    b.systemClass(81, kIntList, IntListMembers()).ref(82).i32(2).i32(5);
    b.intArray(82, {5, 6, 99, 99});
    b.gameClass(30, "PlayerData", PlayerDataMembers(), 77).ref(90).i32(1).i32(2);
    b.string(90, "Zo\xC3\xAB");
    b.end();
    return b;
}

}  // namespace

TEST(NrbfReader, AcceptsGapsForwardReferencesAnyLibraryAndLongBackingArrays) {
    auto r = NrbfDeserialize<UserData>(OddButValidStream().span());
    ASSERT_TRUE(r.ok()) << r.error;
    const UserData& u = *r.value;
    EXPECT_EQ(u.totalCoin, 100);
    EXPECT_EQ(u.fuel, 9);
    ASSERT_TRUE(u.playerData);
    EXPECT_EQ(u.playerData->username, std::optional<std::string>("Zo\xC3\xAB"));
    EXPECT_EQ(u.playerData->selectedBrand, 1);
    ASSERT_EQ(u.ownedVehicles->vehicles.Count(), 1);
    EXPECT_EQ(u.ownedVehicles->vehicles.capacity(), 2);
    EXPECT_EQ(u.ownedVehicles->vehicles.version(), 3);
    const auto& brand = *u.ownedVehicles->vehicles[0];
    EXPECT_EQ(brand.brandIndex, 4);
    ASSERT_EQ(brand.ownedBuses.Count(), 2);
    EXPECT_EQ(brand.ownedBuses.capacity(), 8);
    EXPECT_EQ(brand.ownedBuses.version(), 17);
    EXPECT_EQ(brand.ownedBuses[0], brand.ownedBuses[1]) << "one object referenced twice stays one record";
    EXPECT_EQ(brand.ownedBuses[0]->skinIndex, 9);
    ASSERT_EQ(brand.ownedSkins.Count(), 1);
    const auto& skins = brand.ownedSkins[0]->skins;
    EXPECT_EQ(std::vector<int>(skins.begin(), skins.end()), (std::vector<int>{5, 6}));
    EXPECT_EQ(skins.capacity(), 4);
    EXPECT_EQ(skins.version(), 5);
}

// Classes without member types (values as MemberPrimitiveTyped records), members in another
// order plus an unknown one, a profile written inline instead of by reference, and the library
// record placed in the middle of the stream.
TEST(NrbfReader, AcceptsUntypedClassesInlineObjectsAndExtraMembers) {
    Bytes b;
    b.header(1).library(2);
    b.u8(3).i32(1).members("UserData", {Int("fuel"), Int("totalCoin"), Int("addedLater"),
                                        Cls("ownedVehicles", ""), Cls("playerData", "")}, false);
    b.i32(2);  // ClassWithMembers ends with its library id
    b.u8(8).u8(8).i32(3);         // fuel = 3 as MemberPrimitiveTyped Int32
    b.u8(8).u8(8).i32(40);        // totalCoin
    b.u8(8).u8(6).i32(0).i32(0);  // addedLater: a Double, ignored
    b.ref(5);
    b.gameClass(4, "PlayerData", PlayerDataMembers()).string(9, "Ana").i32(0).i32(7);  // inline
    b.library(3, "Second.Module");
    b.u8(3).i32(5).members("VehicleData", {Sys("vehicles", "")}, false).i32(3).ref(6);
    b.u8(2).i32(6).members(ListOf("OwnedVehicles"), {Int("_items"), Int("_size"), Int("_version")}, false);
    b.ref(7).u8(8).u8(8).i32(0).u8(8).u8(8).i32(0);
    b.u8(16).i32(7).i32(0);  // ArraySingleObject of length 0
    b.end();
    auto r = NrbfDeserialize<UserData>(b.span());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value->fuel, 3);
    EXPECT_EQ(r.value->totalCoin, 40);
    ASSERT_TRUE(r.value->playerData);
    EXPECT_EQ(r.value->playerData->username, std::optional<std::string>("Ana"));
    EXPECT_EQ(r.value->playerData->selectedBus, 7);
    EXPECT_EQ(r.value->ownedVehicles->vehicles.Count(), 0);
}

// A profile without a name stores a null record and loads without a name; a null vehicle
// container loads as null (the codec keeps it; start-up recovery replaces it).
TEST(NrbfReader, NullMembersStayNull) {
    UserData u;
    u.playerData = samples::Player(std::nullopt, 3, 4);
    u.ownedVehicles.reset();
    auto r = NrbfDeserialize<UserData>(NrbfSerialize(u));
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_TRUE(r.value->playerData);
    EXPECT_FALSE(r.value->playerData->username.has_value());
    EXPECT_EQ(r.value->playerData->selectedBus, 4);
    EXPECT_EQ(r.value->ownedVehicles, nullptr);
}

TEST(NrbfReader, RootClassNameForTools) {
    EXPECT_EQ(NrbfRootClassName(NrbfSerialize(*samples::FreshInstall())), "UserData");
    EXPECT_EQ(NrbfRootClassName(NrbfSerialize(PlayerData())), "PlayerData");
    EXPECT_EQ(NrbfRootClassName(std::vector<std::uint8_t>{1, 2, 3}).rfind("error: ", 0), 0u);
}
