// The garage's transactions through its buttons and dialog: the offers, buying (once per
// dialog, with the coins and ownership checked when buying), renting, coins for an ad, and
// painting the current bus.
#include <gtest/gtest.h>

#include "GarageFixture.h"
#include "platform/Settings.h"
#include "state/CurrencyController.h"

using namespace eng;

namespace {
// The dialog's left button is the accepting one; its caption changes with the offer, so the same
// path also presses SELECT, WATCH and WATCH ADS.
const char* kBuyNow = "GarageDialog/Card/Left";
}

// Each row starts from a player who owns bus 0 of brand 0, then reads the dialog that the buy
// button opens. The rows at 24999 and 25000 pin the comparison: a balance equal to the price has
// to count as enough.
TEST_F(GarageTest, TheBuyButtonOffersWhatTheBusAndTheCoinsAllow) {
    struct Case {
        const char* what;
        int bus;
        int coins;
        bool owned;
        const char* title;
        const char* left;
    };
    // The rentable row has no coins at all, so it also shows that the rental offer comes ahead of
    // the not-enough-money message.
    const Case cases[] = {
        {"rentable", 2, 0, false, "Watch an ad to rent Holiday", "WATCH"},
        {"owned", 1, 0, true, "Do you want to select City?", "SELECT"},
        {"one coin short", 1, 24999, false, "Not enough money! Watch Ads to earn coins", "WATCH ADS"},
        {"coins equal to the price", 1, 25000, false, "Are you sure you want to buy City for 25K coins?", "BUY NOW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGlobal();
        own(0, 0);
        if (c.owned) own(0, c.bus);
        Global::totalCoin = c.coins;
        openGarage();
        pressBus(c.bus);
        press("BusPanel/BuyButton");
        ASSERT_TRUE(popup()->isShown());
        EXPECT_EQ(dialogTitle(), c.title);
        EXPECT_EQ(dialogLeft(), c.left);
        EXPECT_EQ(label(popup()->rightButton), "CLOSE");
        press("GarageDialog/Card/Right");
        EXPECT_FALSE(popup()->isShown());
        // Closing must cost nothing. In the last row, a purchase set off by the right button would
        // leave 0 instead of 25000.
        EXPECT_EQ(Global::totalCoin, c.coins);
    }
}

TEST_F(GarageTest, BuyingAddsTheRecordsPaysThePriceAndKeepsTheCurrentBus) {
    struct Case {
        const char* what;
        // coins is the balance before the purchase and price what must leave it: 5000 - 2000
        // leaves 3000 in the first row, 30000 - 25000 leaves 5000 in the second.
        int brand, bus, coins, price;
        size_t brandsAfter;
        // The first row expects the colour set on the garage just before buying, 3; the second
        // expects 0 although the garage shows 3 there as well.
        int skinRecorded;
        const char* logLine;
    };
    const Case cases[] = {
        {"a first bus of a new brand carries the garage's colour", 1, 1, 5000, 2000, 2, 3, "Added new bus with brand"},
        {"a further bus of an owned brand gets colour 0", 0, 1, 30000, 25000, 1, 0, "Added new bus on existing brand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGlobal();
        own(0, 0);
        Global::totalCoin = c.coins;
        openGarage();
        if (c.brand != 0) {
            pressBrand(c.brand);
            current(0, 0);  // the brand click made bus 0 current; buying must not change that
        }
        pressBus(c.bus);
        data()->selectedSkin = 3;  // a colour looked at earlier
        press("BusPanel/BuyButton");
        // Emptied right before accepting, so that the count of the log line covers this purchase
        // and not the opening of the garage or the row before.
        log.clear();
        press(kBuyNow);

        ASSERT_EQ(size_t(Global::ownedVehicles->vehicles.Count()), c.brandsAfter);
        // The entry is looked up through BrandIndex() instead of taking the brand number as a
        // position; the new records are then expected at the end of its two lists.
        auto& entry = Global::ownedVehicles->vehicles[InventoryData::BrandIndex(c.brand)];
        EXPECT_EQ(entry->ownedBuses[entry->ownedBuses.Count() - 1]->busIndex, c.bus);
        EXPECT_EQ(entry->ownedBuses[entry->ownedBuses.Count() - 1]->skinIndex, c.skinRecorded);
        EXPECT_EQ(entry->ownedSkins[entry->ownedSkins.Count() - 1]->busIndex, c.bus);
        // The owned colours start as just 0 whatever the bus record carries: in the first row
        // skinIndex is 3 while this list is {0}.
        EXPECT_EQ(entry->ownedSkins[entry->ownedSkins.Count() - 1]->skins.items(), std::vector<int>{0});
        EXPECT_EQ(std::count(log.begin(), log.end(), c.logLine), 1);
        EXPECT_EQ(Global::totalCoin, c.coins - c.price);
        // Memory and disk are compared separately, so a purchase that is not saved fails here even
        // when the balance in memory is right.
        EXPECT_EQ(coinsOnDisk(), c.coins - c.price);
        EXPECT_EQ(text(ui()->coinText), CurrencyController::CacualateToShort(float(c.coins - c.price)));
        EXPECT_EQ(text(ui()->priceText), "owned");
        EXPECT_EQ(label(ui()->buyButton), "SELECT");
        EXPECT_EQ(Global::playerData->selectedBrand, 0) << "buying does not select";
        EXPECT_EQ(Global::playerData->selectedBus, 0);
        EXPECT_FALSE(popup()->isShown());
    }
}

// The balance equals the price of one City, so a second payment would show as a total below 0 and
// a second record as a count of 3.
TEST_F(GarageTest, BuyNowPaysOnceAndOnlyWithTheCoinsThePlayerHasThen) {
    Global::totalCoin = 25000;
    openGarage();
    pressBus(1);
    press("BusPanel/BuyButton");
    SceneObject* buyNow = GarageAutopilot::Find(kBuyNow);
    Ui::click(buyNow);
    Engine::runFrames(1);
    // One frame may be enough to hide the button; the repeat click is then left out, and the
    // direct BuyBus() call below still makes the second attempt.
    if (buyNow->activeInHierarchy()) Ui::click(buyNow);  // again, while the dialog closes
    Engine::runFrames(20);
    shop()->BuyBus();  // and the operation itself once more
    EXPECT_EQ(Global::totalCoin, 0);
    EXPECT_EQ(Global::ownedVehicles->vehicles[0]->ownedBuses.Count(), 2) << "the starter and one City";

    // An offer made when the coins sufficed, taken after they were spent elsewhere.
    resetGlobal();
    own(0, 0);
    Global::totalCoin = 25000;
    openGarage();
    pressBus(1);
    press("BusPanel/BuyButton");
    // Makes sure a purchase was really on offer; with the ad offer on screen the checks below
    // would prove nothing about buying.
    ASSERT_EQ(dialogLeft(), "BUY NOW");
    // The open dialog still says BUY NOW, so the balance has to be read again at the moment of
    // buying.
    Global::totalCoin = 100;
    press(kBuyNow);
    EXPECT_EQ(Global::totalCoin, 100) << "nothing is bought for coins the player does not have";
    EXPECT_FALSE(InventoryData::BusExists(0, 1));
    // A refused purchase closes the dialog, unlike the ad closed early in the renting test, which
    // leaves it open.
    EXPECT_FALSE(popup()->isShown());
}

TEST_F(GarageTest, RentingMakesTheBusCurrentForTheNextRunWithoutSaving) {
    openGarage();
    adsReady();
    pressBus(2);
    // An ad closed before its end rents nothing and leaves the offer open.
    press("BusPanel/BuyButton");
    press("GarageDialog/Card/Left");  // WATCH
    ASSERT_TRUE(Engine::runUntil([] { return HouseAds::isShowing(); }, 2.0));
    ASSERT_TRUE(HouseAds::pressClose());
    Engine::runFrames(10);
    EXPECT_FALSE(Global::hasRented);
    EXPECT_TRUE(popup()->isShown());
    EXPECT_EQ(Global::playerData->selectedBus, 0);

    // The second attempt needs a loaded ad again, so the test waits up to 3 s for one before
    // pressing WATCH.
    ASSERT_TRUE(Engine::runUntil([] { return Ads::rewarded().isLoaded(); }, 3.0));
    press("GarageDialog/Card/Left");
    watchAd();
    EXPECT_TRUE(Global::hasRented);
    EXPECT_EQ(Global::rentedCarIndex, 2);
    EXPECT_EQ(Global::rentedBrandIndex, 0);
    EXPECT_EQ(Global::playerData->selectedBus, 2);
    EXPECT_FALSE(popup()->isShown());
    EXPECT_EQ(text(ui()->priceText), "free");
    EXPECT_EQ(label(ui()->buyButton), "RENT");
    EXPECT_TRUE(shown(ui()->busSelectedInfo));
    // Loading the file back separates the two states: bus 2 is current in memory, while the file
    // still names bus 0.
    auto onDisk = SaveSystem::Load<UserData>(GameData::SavePath());
    ASSERT_TRUE(onDisk.ok());
    EXPECT_EQ(onDisk.value->playerData->selectedBus, 0) << "renting does not save";
}

TEST_F(GarageTest, AnAdForCoinsPaysExactlyAThousand) {
    // Starting from 10 tells adding from setting: 10 + 1000 gives 1010, whereas a balance set to
    // 1000 would fail. It is also below the price of bus 1, which brings up the ad offer.
    Global::totalCoin = 10;
    openGarage();
    adsReady();
    pressBus(1);
    press("BusPanel/BuyButton");
    ASSERT_EQ(dialogLeft(), "WATCH ADS");
    press("GarageDialog/Card/Left");
    watchAd();
    EXPECT_EQ(Global::totalCoin, 1010);
    EXPECT_EQ(coinsOnDisk(), 1010);
    EXPECT_EQ(text(ui()->coinText), "1010");
    EXPECT_FALSE(popup()->isShown());
}

TEST_F(GarageTest, SelectingAColourPaintsTheOwnedCurrentBusOnly) {
    struct Case {
        const char* what;
        bool rented;
    };
    for (const Case& c : {Case{"an owned bus", false}, Case{"a rented bus", true}}) {
        SCOPED_TRACE(c.what);
        resetGlobal();
        own(0, 0);
        // Bus 2 is made current without an own() call, which is what sets this row apart from the
        // owned one.
        if (c.rented) current(0, 2);
        // The owned row leaves 5 under this key; without the removal, the rented row's hasKey()
        // check would find it.
        Settings::deleteKey("colorIndex");
        openGarage();
        if (c.rented) pressBus(2);
        press("BusPanel/CustomizeButton");
        press("CustomizePanel/SkinRow/Skin5");
        press("CustomizePanel/SkinSelectButton");
        ASSERT_EQ(dialogTitle(), "Do you want to select " + GameContent::get().colors->vehicleColors[5].colorName + "?");
        press("GarageDialog/Card/Left");
        if (c.rented) {
            EXPECT_EQ(Global::colorIndex, 0) << "the colour click reset it; nothing applied";
            EXPECT_TRUE(popup()->isShown()) << "the dialog stays open";
            EXPECT_FALSE(Settings::hasKey("colorIndex"));
            continue;
        }
        // The colour is kept in three places, checked one by one: the global, the bus's record and
        // a setting. The record is then read back from disk as well.
        EXPECT_EQ(Global::colorIndex, 5);
        EXPECT_EQ(InventoryData::SkinIndex(0, 0), 5);
        EXPECT_EQ(Settings::getInt("colorIndex", -1), 5) << "kept for the next start too";
        auto onDisk = SaveSystem::Load<UserData>(GameData::SavePath());
        ASSERT_TRUE(onDisk.ok());
        EXPECT_EQ(onDisk.value->ownedVehicles->vehicles[0]->ownedBuses[0]->skinIndex, 5);
        EXPECT_TRUE(sameColor(standColor(), paint(5)));
        EXPECT_TRUE(shown(ui()->skinSelectedInfo));
        EXPECT_FALSE(popup()->isShown());
    }
}
