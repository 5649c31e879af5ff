// The garage browser and its buttons: which brands and buses are offered, the state shown for
// the chosen bus, brand clicks, the model stand and the colour row.
#include <gtest/gtest.h>

#include "GarageFixture.h"
#include "garage/GarageUI.h"
#include "platform/App.h"

using namespace eng;

// Each case opens the garage anew and compares the rows by catalogue index and in order, so a
// missing, extra or misplaced button fails.
TEST_F(GarageTest, RowsOfferWhatThePlayerOwnsOrMayBuy) {
    struct Case {
        std::vector<std::pair<int, int>> owned;  // beyond the starter bus
        std::vector<int> brands, padmaBuses;
    };
    const Case cases[] = {
        {{}, {0, 1, 2}, {0, 1, 2}},                // the exclusive brand, the lonely exclusive bus and bus 0:3 hidden
        {{{3, 0}}, {0, 1, 2, 3}, {0, 1, 2}},       // an owned exclusive brand has its button
        {{{4, 0}}, {0, 1, 2, 4}, {0, 1, 2}},       // so has a single-exclusive brand once owned
        {{{0, 3}}, {0, 1, 2}, {0, 1, 2, 3}},       // an owned exclusive bus has its button
    };
    for (const Case& c : cases) {
        // own() only adds records, so without the reset a case would still hold the buses of the
        // one before. Ownership is set before openGarage(), so the garage opens on it.
        resetGlobal();
        own(0, 0);
        for (auto [brand, bus] : c.owned) own(brand, bus);
        openGarage();
        EXPECT_EQ(indices(ui()->busBrands), c.brands);
        EXPECT_EQ(indices(ui()->buses), c.padmaBuses);
        // highlighted() gives a position in the row, not a catalogue index. They agree here, but
        // in the row {0, 1, 2, 4} brand 4 stands at position 3.
        EXPECT_EQ(highlighted(ui()->busBrands), 0);
        EXPECT_EQ(highlighted(ui()->buses), 0) << "the player's current bus is bus 0 of brand 0";
    }
    // Still the garage of the last case. Brand 2 has an exclusive bus 0 and a normal bus 1, so the
    // brand is offered but its row starts at index 1.
    pressBrand(2);
    EXPECT_EQ(indices(ui()->buses), std::vector<int>{1}) << "a brand of two buses shows its normal one";
}

// Walks the states a bus can be in and checks price, button and current mark together. Being
// rentable decides both texts: bus 2 reads "free" and "RENT" whether it is owned or not.
TEST_F(GarageTest, TheChosenBusShowsItsStateStatsAndWhetherItIsTheCurrentBus) {
    struct Case {
        const char* what;
        int bus;
        bool owned;
        const char* price;
        const char* action;
        bool current;
    };
    const Case cases[] = {
        {"the current bus", 0, true, "owned", "SELECT", true},
        {"neither rentable nor owned", 1, false, "25K", "BUY NOW", false},
        {"owned, not current", 1, true, "owned", "SELECT", false},
        {"rentable", 2, false, "free", "RENT", false},
        {"rentable and owned", 2, true, "free", "RENT", false},
    };
    for (const Case& c : cases) {
        resetGlobal();
        own(0, 0);
        if (c.owned && c.bus != 0) own(0, c.bus);
        openGarage();
        // Bus 0 is not pressed, so its case checks what the garage shows on opening.
        if (c.bus != 0) pressBus(c.bus);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text(ui()->priceText), c.price);
        EXPECT_EQ(label(ui()->buyButton), c.action);
        // label() also reads inactive children, which is why the current bus can be expected to
        // say "SELECT" while its button is hidden.
        EXPECT_EQ(ui()->buyButton->gameObject()->activeSelf(), !c.current);
        EXPECT_EQ(shown(ui()->customizeButton), c.current);
        EXPECT_EQ(shown(ui()->busSelectedInfo), c.current);
        EXPECT_EQ(text(ui()->busNameText), GameContent::get().busData->brands[0].buses[size_t(c.bus)].busName);
    }
    // These look at the bus of the last case. All catalogue buses share the same stats, so
    // integrity here is 50 of the brand's 100.
    EXPECT_FLOAT_EQ(ui()->speedSlider->value(), 0.9f) << "90 of the brand's 100";
    EXPECT_FLOAT_EQ(ui()->fuelSlider->value(), 0.5f) << "200 of 400";
    EXPECT_FLOAT_EQ(ui()->integritySlider->value(), 0.5f);
}

// Two selections are followed: the one on the stand, kept in the garage data, and the player's
// current bus in Global. They part only when the clicked brand is not owned.
TEST_F(GarageTest, ABrandClickMakesItsBusTheCurrentOne) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> owned;
        std::pair<int, int> before;
        int brand;
        std::pair<int, int> shownAfter;
        std::pair<int, int> currentAfter;
    };
    const Case cases[] = {
        {"the current bus's brand keeps it", {{0, 0}, {0, 1}}, {0, 1}, 0, {0, 1}, {0, 1}},
        {"another owned brand: the same index when owned there", {{0, 0}, {0, 1}, {1, 1}}, {0, 1}, 1, {1, 1}, {1, 1}},
        {"another owned brand: else its first owned bus", {{0, 0}, {0, 1}, {1, 0}}, {0, 1}, 1, {1, 0}, {1, 0}},
        // shown on the stand, but not handed over: the player has not bought it
        {"a brand not owned: its bus 0 is shown, the current bus stays", {{0, 0}, {0, 1}}, {0, 1}, 1, {1, 0}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGlobal();
        for (auto [brand, bus] : c.owned) own(brand, bus);
        // Set before the garage opens, so that it starts on this bus and the click is the only
        // change under test.
        current(c.before.first, c.before.second);
        openGarage();
        pressBrand(c.brand);
        EXPECT_EQ(Global::playerData->selectedBrand, c.currentAfter.first);
        EXPECT_EQ(Global::playerData->selectedBus, c.currentAfter.second);
        EXPECT_EQ(data()->selectedBrand, c.shownAfter.first);
        EXPECT_EQ(data()->selectedBus, c.shownAfter.second);
        // Position and index may be compared because the buses shown in brands 0 and 1 run from 0
        // without a gap.
        EXPECT_EQ(highlighted(ui()->buses), c.shownAfter.second);
        bool handedOver = c.shownAfter == c.currentAfter;
        EXPECT_EQ(shown(ui()->busSelectedInfo), handedOver);
        // For the brand not owned {1, 0} is shown while {0, 1} stays current, so there is no new
        // selection to look for on disk.
        if (!handedOver) continue;
        // Reads the save file back, since the checks above would pass even if the selection had
        // changed only in memory.
        auto onDisk = SaveSystem::Load<UserData>(GameData::SavePath());
        ASSERT_TRUE(onDisk.ok());
        EXPECT_EQ(onDisk.value->playerData->selectedBrand, c.currentAfter.first) << "the click saves the selection";
    }
}

TEST_F(GarageTest, TheStandBuildsAModelOnlyForANewSelection) {
    openGarage();
    GarageView* view = GarageController::self->garageView.get();
    ASSERT_TRUE(view->instantiatedBus) << "the first spawn always builds (the stand starts at -1, -1)";
    // Kept to compare identity: the same name alone would not show whether the model was rebuilt.
    // It is not used once another bus is pressed, and the old model is then looked up by name.
    SceneObject* first = view->instantiatedBus.get();
    EXPECT_EQ(first->name(), "Starter_Show");
    EXPECT_TRUE(data()->selectedBusModel);
    pressBus(0);
    EXPECT_EQ(view->instantiatedBus.get(), first) << "the bus already on the stand is not rebuilt";
    pressBus(1);
    ASSERT_TRUE(view->instantiatedBus);
    EXPECT_EQ(view->instantiatedBus->name(), "City_Show");
    Engine::runFrames(1);
    EXPECT_EQ(findObject("Starter_Show"), nullptr) << "the old model is gone";
}

TEST_F(GarageTest, TheColourRowRecordsTheClickedColourAndShowsTheFirst) {
    // The colour is set in both places, with the owned bus and as the global index, before the
    // garage opens. This relies on the fresh save already holding the starter bus.
    Global::ownedVehicles->vehicles[0]->ownedBuses[0]->skinIndex = 4;  // the starter's skin
    Global::colorIndex = 4;
    openGarage();
    press("BusPanel/CustomizeButton");
    // One button per catalogue colour, so a position in this row is also a colour index.
    ASSERT_EQ(ui()->skins.size(), GameContent::get().colors->vehicleColors.size());
    EXPECT_EQ(highlighted(ui()->skins), 4) << "the skin stored with the bus";
    EXPECT_EQ(data()->selectedSkin, 4);
    EXPECT_TRUE(shown(ui()->skinSelectedInfo));
    EXPECT_FALSE(shown(ui()->skinSelectButton)) << "the applied colour needs no select button";

    press("CustomizePanel/SkinRow/Skin3");
    const std::string third = GameContent::get().colors->vehicleColors[3].colorName;
    // The click splits the two values: the garage data and the texts take colour 3, while the
    // global index goes to 0 and the stand is painted with colour 0.
    EXPECT_EQ(Global::colorIndex, 0) << "a colour click starts from the first colour";
    EXPECT_EQ(data()->selectedSkin, 3);
    EXPECT_TRUE(sameColor(standColor(), paint(0)));
    EXPECT_EQ(text(ui()->skinNameText), third);
    EXPECT_EQ(text(ui()->skinPriceText), third);
    EXPECT_EQ(highlighted(ui()->skins), 3);
    EXPECT_TRUE(shown(ui()->skinSelectButton));
    EXPECT_EQ(label(ui()->buyButtonSkin), "SELECT");

    press("CustomizePanel/CustomSkinButton");
    EXPECT_TRUE(shown(ui()->customSkinInfo));
    EXPECT_FALSE(shown(ui()->skinSelectedInfo));
    press("CustomizePanel/CustomSkinInfo/TemplateButton");
    // The expected address is the skin template that the fixture's bus() builds from the name
    // "Starter".
    EXPECT_EQ(App::lastOpenedURL(), "https://skins.example/Starter.png");
}

// The active scene is the only sign of what was kept: with a name kept select() leads to the main
// menu, without one the garage stays. Frames run before each check so that a load would have
// shown.
TEST_F(GarageTest, TheNamedBusSelectorTakesOnlyItsThreeNames) {
    openGarage();
    GarageUI* g = GarageUI::Instance();
    ASSERT_NE(g, nullptr);
    g->busSelection("red");
    g->select();
    Engine::runFrames(2);
    EXPECT_EQ(SceneManager::activeScene()->name(), "Garage") << "nothing kept, nothing loaded";
    g->busSelection("white");
    g->busSelection("green");  // ignored: "white" stays
    g->select();
    Engine::runFrames(2);
    EXPECT_EQ(SceneManager::activeScene()->name(), "MainMenu");
}
