// Untrusted bytes: every damaged or hostile stream must come back as an error value (or, for a
// readable stream of another root type, as none). Run under ASan/UBSan, these also prove that
// no such input reads out of bounds, overflows, recurses without bound or allocates hugely.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "savefile/NrbfBytes.h"
#include "savefile/SampleGraphs.h"
#include "state/save/Nrbf.h"

using namespace nrbftest;

// Tries each length from 0 up to one byte short of the whole stream; the full length is left out
// because it is valid. Corrupt is asked for by name, since a cut stream must not pass for a
// readable one with another root. The ASSERT macros stop at the first bad length instead of
// reporting hundreds of them.
TEST(NrbfHostile, EveryTruncationIsAnError) {
    for (const char* shape : {"named", "brands", "empty"}) {
        const auto bytes = NrbfSerialize(*samples::Shape(shape));
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            auto r = NrbfDeserialize<UserData>(std::span(bytes.data(), n));
            ASSERT_EQ(r.status, LoadStatus::Corrupt) << shape << " cut at " << n;
            ASSERT_FALSE(r.error.empty());
            ASSERT_EQ(r.value, nullptr);
        }
    }
}

// Seeded random damage: whatever the reader makes of it, it either fails cleanly or returns a
// graph the writer can write again.
TEST(NrbfHostile, RandomByteDamageNeverCrashes) {
    // The fixed seed makes a failure repeat exactly. One generator serves all three shapes, so
    // adding a draw, or changing the order of the shapes or the number of rounds, changes the
    // damage in everything that follows.
    std::mt19937 rng(20240611);
    int readable = 0;
    for (const char* shape : {"brands", "twobrand", "unicode"}) {
        const auto original = NrbfSerialize(*samples::Shape(shape));
        for (int round = 0; round < 3000; ++round) {
            auto bytes = original;
            // One to four hits, which may fall on the same byte. A hit can also write the value
            // already there, so a round may leave the stream as it was, and no single round is
            // required to fail.
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int f = 0; f < flips; ++f) {
                auto& b = bytes[rng() % bytes.size()];
                // Half the hits replace the whole byte with the low eight bits of a draw, the
                // other half flip one bit. For example, 0x06 with a shift of 3 becomes 0x06 ^ 0x08
                // = 0x0E. Small changes keep more of the layout intact and so reach deeper into
                // the reader.
                b = (rng() % 2) ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>(b ^ (1u << (rng() % 8)));
            }
            auto r = NrbfDeserialize<UserData>(bytes);
            if (r.ok()) {
                ++readable;
                ASSERT_TRUE(r.value);
                // The bytes are dropped on purpose: the check is that the writer gets through
                // whatever graph the reader accepted, however odd its values.
                NrbfSerialize(*r.value);
            } else {
                ASSERT_FALSE(r.error.empty());
                // A failed load must not hand out a half-built graph.
                ASSERT_EQ(r.value, nullptr);
            }
        }
    }
    // Damage inside int values leaves a readable stream; most other damage does not.
    EXPECT_GT(readable, 0);
}

// The valid header gets the reader past its first check, so the garbage is met as records. ASCII
// letters start at 65, so bytes below 24 cannot spell a class name such as UserData and no round
// can load. The test asks only for "not ok", which leaves the kind of failure open.
TEST(NrbfHostile, RandomGarbageNeverCrashes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        Bytes b;
        b.header();
        const int n = static_cast<int>(rng() % 200);
        for (int i = 0; i < n; ++i) b.u8(static_cast<std::uint8_t>(rng() % 24));  // mostly record-type bytes
        auto r = NrbfDeserialize<UserData>(b.span());
        ASSERT_FALSE(r.ok());
    }
}

namespace {

// A well-formed fresh-install stream with one part replaced, to show one fault at a time.
struct Parts {
    // Ids tie the parts together: user 1 points to player 3 and vehicles 4, vehicles to list 5,
    // list to array 6, and 2 is the library. A case that replaces a part should keep its id, or a
    // dangling reference may be reported instead of the fault under test.
    Bytes header = Bytes().header();
    Bytes library = Bytes().library(2);
    // Values follow in member order: the two references, then totalCoin and fuel. The references
    // point forward to records that come later in the stream.
    Bytes user = Bytes().gameClass(1, "UserData", UserDataMembers()).ref(3).ref(4).i32(0).i32(0);
    Bytes player = Bytes().gameClass(3, "PlayerData", PlayerDataMembers()).null().i32(0).i32(0);
    Bytes vehicles = Bytes().gameClass(4, "VehicleData", VehicleDataMembers()).ref(5);
    // After the reference to the items come the list's size and then its version. The size must
    // fit the length of array 6, here 0 for both.
    Bytes list = Bytes().systemClass(5, ListOf("OwnedVehicles"), RecordListMembers("OwnedVehicles")).ref(6).i32(0).i32(0);
    Bytes array = Bytes().recordArray(6, 0, "OwnedVehicles");
    // Empty in the base stream. Cases add whole records here, after the graph and before the end
    // record, without disturbing the other parts.
    Bytes extra;
    Bytes end = Bytes().end();

    // The order matters: the header opens the stream, the library must precede the classes that
    // name it, and nothing may follow the end record.
    Bytes stream() const {
        Bytes b;
        for (const Bytes* p : {&header, &library, &user, &player, &vehicles, &list, &array, &extra, &end}) b.append(*p);
        return b;
    }
};

// The reason is searched for inside the error text, so a case cannot pass because some other fault
// stopped the reader first.
struct BadCase {
    const char* name;
    std::function<void(Parts&)> damage;
    const char* reason;  // part of the error text
};

}  // namespace

TEST(NrbfHostile, MalformedStreamsAreRejectedWithAReason) {
    ASSERT_TRUE(NrbfDeserialize<UserData>(Parts().stream().span()).ok()) << "the base stream must be valid";
    const BadCase cases[] = {
        {"profile refers to the vehicle container",
         [](Parts& p) { p.user = Bytes().gameClass(1, "UserData", UserDataMembers()).ref(4).ref(4).i32(0).i32(0); },
         "should be a PlayerData"},
        {"profile refers to the root (cycle)",
         [](Parts& p) { p.user = Bytes().gameClass(1, "UserData", UserDataMembers()).ref(1).ref(4).i32(0).i32(0); },
         "should be a PlayerData"},
        {"list's items refer to the list itself",
         [](Parts& p) { p.list = Bytes().systemClass(5, ListOf("OwnedVehicles"), RecordListMembers("OwnedVehicles")).ref(5).i32(0).i32(0); },
         "not an array"},
        {"array slot refers back to the container (cycle)",
         [](Parts& p) {
             // Size 1 matches the single slot, so the list itself fits and the type of the record
             // in the slot is what gets refused. Following that reference would lead from 4 to 5
             // to 6 and back to 4.
             p.list = Bytes().systemClass(5, ListOf("OwnedVehicles"), RecordListMembers("OwnedVehicles")).ref(6).i32(1).i32(1);
             p.array = Bytes().recordArray(6, 1, "OwnedVehicles").ref(4);
         },
         "should be a OwnedVehicles"},
        {"coins stored as a string",
         [](Parts& p) {
             // The declared member type changes together with the value, so the record still
             // parses. The fault appears only when totalCoin is wanted as an Int32.
             p.user = Bytes().gameClass(1, "UserData", {Cls("playerData", "PlayerData"), Cls("ownedVehicles", "VehicleData"),
                                                         Str("totalCoin"), Int("fuel")}).ref(3).ref(4).string(9, "1000000").i32(0);
         },
         "not an Int32"},
        {"name stored as an int",
         [](Parts& p) { p.player = Bytes().gameClass(3, "PlayerData", {Int("username"), Int("selectedBrand"), Int("selectedBus")}).i32(5).i32(0).i32(0); },
         "not a string"},
        {"member missing",
         [](Parts& p) {
             // The member and its value are both dropped. Leaving the value behind would shift the
             // records after it and give a different error.
             p.user = Bytes().gameClass(1, "UserData", {Cls("playerData", "PlayerData"), Cls("ownedVehicles", "VehicleData"),
                                                         Int("totalCoin")}).ref(3).ref(4).i32(0);
         },
         "has no member fuel"},
        {"list of the wrong element type",
         [](Parts& p) { p.list = Bytes().systemClass(5, ListOf("SkinData"), RecordListMembers("SkinData")).ref(6).i32(0).i32(0); },
         "not a list of OwnedVehicles"},
        {"null list", [](Parts& p) { p.vehicles = Bytes().gameClass(4, "VehicleData", VehicleDataMembers()).null(); },
         "not a list reference"},
        {"list size beyond its array",
         [](Parts& p) { p.list = Bytes().systemClass(5, ListOf("OwnedVehicles"), RecordListMembers("OwnedVehicles")).ref(6).i32(1).i32(0); },
         "does not fit"},
        {"negative list size",
         [](Parts& p) { p.list = Bytes().systemClass(5, ListOf("OwnedVehicles"), RecordListMembers("OwnedVehicles")).ref(6).i32(-1).i32(0); },
         "does not fit"},
        {"int list backed by a record array",
         [](Parts& p) {
             p.list = Bytes().systemClass(5, ListOf("OwnedVehicles"), RecordListMembers("OwnedVehicles")).ref(6).i32(1).i32(1);
             p.array = Bytes().recordArray(6, 1, "OwnedVehicles").ref(7);
             // Brand 7 holds bus list 8 over the empty array 10 and skin list 9 over array 11,
             // whose one entry is skin record 12. Its int list 13 points to array 10, which is
             // valid for list 8 but holds records. Size 0 fits, so only the kind of array is
             // wrong.
             p.extra = Bytes().gameClass(7, "OwnedVehicles", OwnedVehiclesMembers()).i32(0).ref(8).ref(9)
                           .systemClass(8, ListOf("OwnedBusData"), RecordListMembers("OwnedBusData")).ref(10).i32(0).i32(0)
                           .systemClass(9, ListOf("SkinData"), RecordListMembers("SkinData")).ref(11).i32(1).i32(1)
                           .recordArray(10, 0, "OwnedBusData").recordArray(11, 1, "SkinData").ref(12)
                           .gameClass(12, "SkinData", SkinDataMembers()).i32(0).ref(13)
                           .systemClass(13, kIntList, IntListMembers()).ref(10).i32(0).i32(0);
         },
         "not an Int32 array"},
        {"reference to a missing object", [](Parts& p) { p.vehicles = Bytes().gameClass(4, "VehicleData", VehicleDataMembers()).ref(55); },
         "does not contain"},
        {"id defined twice", [](Parts& p) { p.extra = Bytes().string(3, "again"); }, "defined twice"},
        {"ClassWithId before its class", [](Parts& p) { p.extra = Bytes().withId(20, 21); }, "has not appeared"},
        {"unknown record type", [](Parts& p) { p.extra = Bytes().u8(0x63); }, "unexpected record type"},
        {"method call record", [](Parts& p) { p.extra = Bytes().u8(21); }, "unexpected record type"},
        {"bare value at top level", [](Parts& p) { p.extra = Bytes().ref(3); }, "unexpected record type"},
        {"class names a library never defined", [](Parts& p) { p.library = Bytes(); }, "not defined before"},
        {"two-dimensional array",
         [](Parts& p) { p.array = Bytes().u8(7).i32(6).u8(2).i32(2).i32(0).i32(0).u8(4).str("OwnedVehicles").i32(2); },
         "single-dimension"},
        {"null run longer than its array",
         [](Parts& p) { p.array = Bytes().recordArray(6, 2, "OwnedVehicles").nulls256(3); }, "overflows"},
        {"null outside an array", [](Parts& p) { p.vehicles = Bytes().gameClass(4, "VehicleData", VehicleDataMembers()).nulls256(1); },
         "unexpected record type"},
        {"bytes after the end", [](Parts& p) { p.end = Bytes().end().u8(0); }, "follow the end"},
        {"no end record", [](Parts& p) { p.end = Bytes(); }, "truncated"},
        {"stream version 2.0", [](Parts& p) { p.header = Bytes().u8(0).i32(1).i32(-1).i32(2).i32(0); }, "version"},
        {"not a stream", [](Parts& p) { p.header = Bytes().u8(0x50).u8(0x4B); }, "no serialization header"},
        {"root missing", [](Parts& p) { p.header = Bytes().header(42); }, "root object 42 is missing"},
        {"bad member type code",
         [](Parts& p) { p.player = Bytes().u8(5).i32(3).str("PlayerData").i32(1).str("username").u8(9); }, "bad member type"},
        {"primitive type Null",
         [](Parts& p) { p.player = Bytes().u8(5).i32(3).str("PlayerData").i32(1).str("x").u8(0).u8(17); }, "unsupported primitive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh valid stream, so faults do not add up. The EXPECT macros
        // let the remaining cases run after a failure.
        Parts p;
        c.damage(p);
        auto r = NrbfDeserialize<UserData>(p.stream().span());
        EXPECT_EQ(r.status, LoadStatus::Corrupt);
        EXPECT_EQ(r.value, nullptr);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << "error was: " << r.error;
    }
}

// Counts and lengths far beyond the bytes present are refused before anything is allocated
// for them (ASan would abort on a multi-gigabyte request).
TEST(NrbfHostile, HugeCountsAreRefused) {
    // Nothing refers to id 50, yet its record must be refused as it is read. An int array needs
    // four bytes per element, so its count can be held against the bytes left. One null-run record
    // can cover any count, so record arrays need a length limit instead. In the first case the
    // length bytes give 28 one bits plus 7 << 28, which is 2^31-1.
    const BadCase cases[] = {
        {"string length 2^31", [](Parts& p) { p.extra = Bytes().u8(6).i32(50).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x07); }, "truncated"},
        {"string length prefix of six bytes",
         [](Parts& p) { p.extra = Bytes().u8(6).i32(50).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x01); }, "too long"},
        {"int array of 2^31-1", [](Parts& p) { p.extra = Bytes().u8(15).i32(50).i32(0x7FFFFFFF).u8(8); }, "exceeds the bytes left"},
        {"negative array length", [](Parts& p) { p.extra = Bytes().u8(15).i32(50).i32(-4).u8(8); }, "negative"},
        {"record array of 2^31-1 nulls",
         [](Parts& p) { p.extra = Bytes().recordArray(50, 0x7FFFFFFF, "OwnedVehicles").nulls(0x7FFFFFFF); }, "too long"},
        {"object array of 2^31-1", [](Parts& p) { p.extra = Bytes().u8(16).i32(50).i32(0x7FFFFFFF); }, "too long"},
        {"2^31-1 members", [](Parts& p) { p.extra = Bytes().u8(5).i32(50).str("X").i32(0x7FFFFFFF); }, "exceeds the"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parts p;
        c.damage(p);
        auto r = NrbfDeserialize<UserData>(p.stream().span());
        EXPECT_EQ(r.status, LoadStatus::Corrupt);
        // Corrupt alone would not be enough: an array count taken at its word could also end as
        // Corrupt, by running out of bytes after a huge allocation.
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << "error was: " << r.error;
    }
}

// Small bytes that would expand hugely: many lists over one large array of nulls, and objects
// nested inline thousands deep.
TEST(NrbfHostile, AmplificationAndDeepNestingAreBounded) {
    {
        Parts p;
        // 2000 brands sharing one list of 60000 nulls ask for 120 million list elements from a few
        // dozen bytes per brand. Brands hold their own lists once loaded, so sharing in the stream
        // does not keep the result small. The expected error is about the total, not about one
        // array.
        const int brands = 2000;
        p.list = Bytes().systemClass(5, ListOf("OwnedVehicles"), RecordListMembers("OwnedVehicles")).ref(6).i32(brands).i32(0);
        p.array = Bytes().recordArray(6, brands, "OwnedVehicles");
        for (int i = 0; i < brands; ++i) p.array.ref(100 + i);
        Bytes& x = p.extra;
        // The first brand carries the class layout that the others reuse by its id 100, so it has
        // to come before them.
        x.gameClass(100, "OwnedVehicles", OwnedVehiclesMembers()).i32(0).ref(8).ref(9);
        for (int i = 1; i < brands; ++i) x.withId(100 + i, 100).i32(i).ref(8).ref(9);  // all share lists 8 and 9
        x.systemClass(8, ListOf("OwnedBusData"), RecordListMembers("OwnedBusData")).ref(10).i32(60000).i32(0);
        x.systemClass(9, ListOf("SkinData"), RecordListMembers("SkinData")).ref(11).i32(0).i32(0);
        x.recordArray(10, 60000, "OwnedBusData").nulls(60000);
        x.recordArray(11, 0, "SkinData");
        auto r = NrbfDeserialize<UserData>(p.stream().span());
        EXPECT_EQ(r.status, LoadStatus::Corrupt);
        EXPECT_NE(r.error.find("list elements"), std::string::npos) << r.error;
    }
    {
        Parts p;
        const int depth = 20000;
        // Each record is written where the previous one expects its "next" value, so every withId
        // goes one level deeper until the null closes the innermost. A reader that recurses per
        // level needs a depth limit here, or its stack would grow with the input.
        p.extra.gameClass(1000, "Node", {{"next", 2}});
        for (int i = 1; i < depth; ++i) p.extra.withId(1000 + i, 1000);
        p.extra.null();
        auto r = NrbfDeserialize<UserData>(p.stream().span());
        EXPECT_EQ(r.status, LoadStatus::Corrupt);
        EXPECT_NE(r.error.find("nested deeper"), std::string::npos) << r.error;
    }
    {
        NrbfLimits small;
        // The stream itself is valid, so the lowered size limit is the only ground for refusing
        // it.
        small.maxInputBytes = 100;
        auto r = NrbfDeserialize<UserData>(NrbfSerialize(*samples::FreshInstall()), small);
        EXPECT_NE(r.error.find("more than the limit"), std::string::npos) << r.error;
    }
}

// A readable stream with another root is kept apart from damage. One root is a different class;
// the other is a string whose text is "UserData", which must not be taken for the type's name.
TEST(NrbfHostile, AnotherRootTypeLoadsAsNone) {
    Bytes stringRoot;
    stringRoot.header(1).string(1, "UserData").end();
    const std::vector<std::uint8_t> playerRoot = NrbfSerialize(*samples::Player("Rahim"));
    for (auto bytes : {playerRoot, stringRoot.b}) {
        auto r = NrbfDeserialize<UserData>(bytes);
        EXPECT_EQ(r.status, LoadStatus::WrongRoot);
        EXPECT_EQ(r.value, nullptr);
    }
    // The same bytes load when asked for as PlayerData, which shows that WrongRoot came from the
    // requested type and not from the stream.
    auto asPlayer = NrbfDeserialize<PlayerData>(playerRoot);
    ASSERT_TRUE(asPlayer.ok()) << asPlayer.error;
    EXPECT_EQ(asPlayer.value->username, std::optional<std::string>("Rahim"));
}
