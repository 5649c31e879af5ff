// The paint shop: previews on the stand, and applies a colour only after the confirmation.
#include <gtest/gtest.h>

#include "GarageFixture.h"

using namespace eng;

namespace {
// Looked up by name on each call, so no pointer is held across a scene load. The garage must be
// open: a missing object would be dereferenced as null.
ColorApply* panel() { return findObject("PaintShop")->getComponent<ColorApply>(); }
// The first swatch with a visible dot, or -1 when none has one; swatches without a view or a dot
// are passed over.
int highlightedSwatch() {
    const auto& views = panel()->colorViews;
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i] && views[i]->dot && views[i]->dot->gameObject()->activeSelf()) return int(i);
    return -1;
}
bool appliedMark() { return panel()->selectedImage->activeSelf(); }
}  // namespace

TEST_F(GarageTest, ThePaintShopPreviewsWithoutApplying) {
    // The stored setting and the global index are set alike before opening, so the applied colour
    // is the same whichever is read.
    Settings::setInt("colorIndex", 2);
    Global::colorIndex = 2;
    openGarage();
    press("BusPanel/PaintShopButton");
    EXPECT_EQ(highlightedSwatch(), 2) << "it opens on the applied colour";
    EXPECT_TRUE(appliedMark());
    EXPECT_TRUE(sameColor(standColor(), paint(2)));

    press("PaintShop/Swatches/Color4");
    EXPECT_TRUE(sameColor(standColor(), paint(4)));
    EXPECT_EQ(highlightedSwatch(), 4);
    EXPECT_FALSE(appliedMark());
    EXPECT_EQ(Global::colorIndex, 2);
    EXPECT_EQ(text(panel()->colorNameText), GameContent::get().colors->vehicleColors[4].colorName);
    const auto& swatch = panel()->colorViews[4]->img;
    EXPECT_TRUE(sameColor(swatch->color, paint(4))) << "each swatch shows its colour";

    // Going back to the applied colour brings the mark back without a confirmation.
    press("PaintShop/Swatches/Color2");
    EXPECT_TRUE(appliedMark());
}

// Refuses the dialog first and accepts it second, so that the values checked after CANCEL are
// still the old ones.
TEST_F(GarageTest, ApplyStoresTheColourAndCancelKeepsTheOldOne) {
    Settings::setInt("colorIndex", 1);
    Global::colorIndex = 1;
    openGarage();
    press("BusPanel/PaintShopButton");
    press("PaintShop/Swatches/Color6");
    press("PaintShop/ApplyButton");
    EXPECT_EQ(dialogTitle(), "Do you want to use " + GameContent::get().colors->vehicleColors[6].colorName + " color?");
    EXPECT_EQ(dialogLeft(), "APPLY");
    EXPECT_EQ(label(popup()->rightButton), "CANCEL");
    press("GarageDialog/Card/Right");
    EXPECT_EQ(Global::colorIndex, 1);
    EXPECT_EQ(Settings::getInt("colorIndex"), 1);
    EXPECT_TRUE(sameColor(standColor(), paint(6))) << "the stand keeps the preview until something repaints it";

    // Colour 6 is still chosen after the cancel, so no swatch is pressed again.
    press("PaintShop/ApplyButton");
    press("GarageDialog/Card/Left");
    EXPECT_EQ(Global::colorIndex, 6);
    EXPECT_EQ(Settings::getInt("colorIndex"), 6);
    EXPECT_TRUE(appliedMark());
    EXPECT_EQ(InventoryData::SkinIndex(0, 0), 0) << "the owned bus's skin is not this panel's";
    // Written to disk before the shutdown; the rest of the test has nothing to read without it.
    ASSERT_TRUE(Settings::save());

    // The next start reads the applied colour back.
    Engine::shutdown();
    startEngine();
    // Emptying the state in memory means the 6 expected below has to come from the stored
    // settings.
    resetGlobal();
    GameData::instance.reset();
    BuildList::add("MainMenu", [](Scene&) { content::placeStartupObjects(); });
    ASSERT_TRUE(SceneManager::loadScene("MainMenu"));
    Engine::runFrames(1);
    EXPECT_EQ(Global::colorIndex, 6);
}
