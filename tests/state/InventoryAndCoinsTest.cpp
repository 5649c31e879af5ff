// Ownership queries, skins, and coins.
#include <gtest/gtest.h>

#include <clocale>

#include "StateFixture.h"
#include "state/CurrencyController.h"
#include "state/InventoryData.h"

namespace {
// Owns brand `b` with the buses (busIndex, skinIndex) and the skin lists given.
void own(int b, std::vector<std::pair<int, int>> buses, std::vector<std::pair<int, std::vector<int>>> skins = {}) {
    // Each call appends one entry, so an entry's place in the vehicles list follows the order of
    // the calls and not the brand index. With own(0) and then own(3), brand 3 sits at position 1.
    auto e = std::make_shared<OwnedVehicles>();
    e->brandIndex = b;
    for (auto [bus, skin] : buses) {
        auto o = std::make_shared<OwnedBusData>();
        o->busIndex = bus;
        o->skinIndex = skin;
        e->ownedBuses.Add(o);
    }
    // Skin lists are filled apart from the buses, so a bus can be owned without any list, and the
    // lists can stand in another order than the buses.
    for (auto& [bus, list] : skins) {
        auto s = std::make_shared<SkinData>();
        s->busIndex = bus;
        for (int k : list) s->skins.Add(k);
        e->ownedSkins.Add(s);
    }
    Global::ownedVehicles->vehicles.Add(e);
}
}  // namespace

class Inventory : public StateTest {};

TEST_F(Inventory, NothingOwned) {
    EXPECT_FALSE(InventoryData::BrandExists(0));
    EXPECT_EQ(InventoryData::BrandIndex(0), -1);
    EXPECT_FALSE(InventoryData::BusExists(0, 0));
    EXPECT_EQ(InventoryData::SkinIndex(0, 0), 0);
    EXPECT_FALSE(InventoryData::SkinExists(0, 0, 0));
    // left open for an unowned brand: "not owned" answers, no crash
    EXPECT_EQ(InventoryData::BusIndex(0, 0), -1);
    EXPECT_EQ(InventoryData::SkinBusIndex(0, 0), -1);
    EXPECT_EQ(InventoryData::GetDefaultBus(0), -1);
    EXPECT_EQ(CurrencyController::CacualateToShort(float(Global::totalCoin)), "00");
}

TEST_F(Inventory, QueriesTakeTheFirstMatch) {
    own(0, {{1, 0}});
    // Bus 0 is entered twice, with skins 0 and 9, so a lookup that took the last match would
    // return 9. The skin lists are ordered 2, 0, so the list of bus 0 is at position 1.
    own(3, {{2, 6}, {0, 0}, {0, 9}}, {{2, {6, 1}}, {0, {0}}});
    struct Case { const char* what; int got, want; };
    std::vector<Case> cases = {
        {"brand 3 is the second entry", InventoryData::BrandIndex(3), 1},
        {"default bus is the first bought", InventoryData::GetDefaultBus(3), 2},
        {"bus 0 sits second", InventoryData::BusIndex(3, 0), 1},
        {"bus 1 not owned", InventoryData::BusExists(3, 1), 0},
        {"stored skin of bus 2", InventoryData::SkinIndex(3, 2), 6},
        {"first bus 0 wins over the second", InventoryData::SkinIndex(3, 0), 0},
        {"unowned bus has skin 0", InventoryData::SkinIndex(3, 7), 0},
        {"skin list position", InventoryData::SkinBusIndex(3, 0), 1},
        {"owned skin", InventoryData::SkinExists(3, 2, 1), 1},
        {"unowned skin", InventoryData::SkinExists(3, 2, 4), 0},
        {"bus without a skin list", InventoryData::SkinExists(0, 1, 0), 0},
        {"index outside any catalogue", InventoryData::BusIndex(3, 1000000), -1},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(Inventory, SetSkinPaintsTheFirstSelectedBusOnly) {
    // Three different skins, two of them on bus 0, show exactly which entry is written: 6, 1, 2
    // must become 6, 4, 2.
    own(3, {{2, 6}, {0, 1}, {0, 2}});
    Global::playerData->selectedBrand = 3;
    Global::playerData->selectedBus = 0;
    InventoryData::SetSkin(4);
    EXPECT_EQ(Global::colorIndex, 4);
    auto& buses = Global::ownedVehicles->vehicles[0]->ownedBuses;
    EXPECT_EQ(buses[0]->skinIndex, 6);
    EXPECT_EQ(buses[1]->skinIndex, 4);
    EXPECT_EQ(buses[2]->skinIndex, 2);

    // a rented, unowned selection: nothing changes, not even the applied colour
    Global::playerData->selectedBus = 5;
    InventoryData::SetSkin(7);
    EXPECT_EQ(Global::colorIndex, 4);
    EXPECT_EQ(buses[1]->skinIndex, 4);
    // Before, the brand was found but not the bus; here the brand lookup itself finds nothing.
    Global::playerData->selectedBrand = 9;
    InventoryData::SetSkin(7);
    EXPECT_EQ(Global::colorIndex, 4);
}

class Coins : public StateTest {};

TEST_F(Coins, ShortTextTable) {
    // Amounts up to 9999 stay as plain digits, padded to at least two. From 10000 on they are
    // scaled, and whole results lose their decimals. 999999 is still below a million, and 999.999
    // rounds up to "1000.00K".
    struct Case { float amount; const char* text; };
    std::vector<Case> cases = {{0, "00"},        {5, "05"},         {150, "150"},        {9999, "9999"},
                               {10000, "10K"},   {12345, "12.35K"}, {999999, "1000.00K"}, {1000000, "1M"},
                               {1500000, "1.50M"}, {2000000000, "2B"}, {1000, "1000"}};
    for (auto& c : cases) EXPECT_EQ(CurrencyController::CacualateToShort(c.amount), c.text) << c.amount;
}

TEST_F(Coins, ShortTextKeepsTheDotUnderAnyLocale) {
    // Both locales write a decimal comma. setlocale returns null and changes nothing when a locale
    // is not installed, hence the second attempt.
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!set) set = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(CurrencyController::CacualateToShort(12345), "12.35K");
    EXPECT_EQ(CurrencyController::CacualateToShort(1500000), "1.50M");
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_NUMERIC, "C");
}

TEST_F(Coins, CreditAndDebitCallBackAndSave) {
    enterStartupScene();
    int refreshed = 0;
    CurrencyController::CreditCoins(300, [&] { ++refreshed; });
    EXPECT_EQ(Global::totalCoin, 300);
    EXPECT_EQ(refreshed, 1);
    // The balance is read back from disk as well, because the one in memory would be right even if
    // nothing had been saved.
    EXPECT_EQ(loadSave()->totalCoin, 300);

    CurrencyController::DebitCoins(500, [&] { ++refreshed; });
    EXPECT_EQ(Global::totalCoin, 0) << "a debit larger than the balance leaves 0";
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(loadSave()->totalCoin, 0);

    CurrencyController::CreditCoins(40);  // no callback: still saved
    EXPECT_EQ(loadSave()->totalCoin, 40);
    // The clamped debit left 0, so the credit gives 40 and this debit 40 - 15 = 25.
    CurrencyController::DebitCoins(15);
    EXPECT_EQ(loadSave()->totalCoin, 25);
}

TEST_F(Coins, CreditsStopAtTheLargestBalanceInsteadOfWrapping) {
    enterStartupScene();
    // Only 647 coins fit below the int limit of 2147483647, so 9353 of the 10000 credited are
    // dropped.
    Global::totalCoin = 2147483000;
    CurrencyController::CreditCoins(10000);
    EXPECT_EQ(Global::totalCoin, 2147483647);
    EXPECT_EQ(loadSave()->totalCoin, 2147483647);
}
