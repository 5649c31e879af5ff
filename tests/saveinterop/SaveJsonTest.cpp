// The JSON form of the save used by bus-save.
#include <gtest/gtest.h>

#include "savefile/SampleGraphs.h"
#include "state/SaveJson.h"

TEST(SaveJson, EveryShapeSurvivesJson) {
    for (const auto& shape : samples::ShapeNames()) {
        if (shape == "shared") continue;  // JSON has no shared objects: the shared bus becomes two copies
        SCOPED_TRACE(shape);
        auto original = samples::Shape(shape);
        // Going through dumped text rather than the JSON object puts the parser in the round trip
        // too, and comparing descriptions checks content, not pointers.
        auto back = SaveFromJsonText(SaveToJson(*original).dump());
        ASSERT_TRUE(back.value) << back.error;
        EXPECT_EQ(samples::Describe(*back.value), samples::Describe(*original));
    }
}

TEST(SaveJson, BadDocumentsNameTheMember) {
    struct Case {
        const char* json;
        const char* error;
    };
    // The two fuel numbers lie just outside 32 bits: 4294967296 is 2^32 and would wrap to 0,
    // -2147483649 is one below the smallest int and would wrap to 2147483647. Both must be
    // refused, not truncated.
    const Case cases[] = {
        {"[1]", "not an object"},
        {"{\"totalCoin\": \"many\"}", "save.totalCoin is not an integer"},
        {"{\"fuel\": 4294967296}", "save.fuel does not fit"},
        {"{\"fuel\": -2147483649}", "save.fuel does not fit"},
        {"{\"playerData\": {\"username\": 5}}", "playerData.username"},
        {"{\"ownedVehicles\": {\"vehicles\": [{\"ownedBuses\": [{\"busIndex\": 1.5}]}]}}",
         "ownedVehicles.vehicles[0].ownedBuses[0].busIndex"},
        {"{\"ownedVehicles\": {\"vehicles\": {}}}", "ownedVehicles.vehicles is not an array"},
        {"{\"totalCoin\": ", "not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = SaveFromJsonText(c.json);
        EXPECT_EQ(r.value, nullptr);
        // A substring match, so an entry may give only the member's path, array indexes included,
        // and leave the rest of the wording open.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    // Members may be absent: a missing playerData stays null, while a missing ownedVehicles still
    // yields an object with an empty list.
    auto minimal = SaveFromJsonText("{}");
    ASSERT_TRUE(minimal.value) << minimal.error;
    EXPECT_EQ(minimal.value->playerData, nullptr);
    EXPECT_EQ(minimal.value->ownedVehicles->vehicles.Count(), 0);
}
