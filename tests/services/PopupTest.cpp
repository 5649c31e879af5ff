// The dialog: texts kept or replaced, actions bound per Show, nothing after Close, the meter.
#include "ServicesFixture.h"
#include "content/ServiceUi.h"
#include "services/Popup.h"
#include "services/TriggerPass.h"

using namespace eng;

namespace {
// The button must have a Text somewhere below it, because the search result is dereferenced
// unchecked.
std::string label(Button* b) { return b->gameObject()->getComponentInChildren<Text>(true)->text; }
}  // namespace

TEST_F(ServicesTest, ConfirmPopupKeepsTextsGivenAsNullAndRunsOnlyTheLatestActions) {
    Popup* p = content::services::buildConfirmPopup(canvas());
    Engine::step();
    int first = 0, second = 0, right = 0;
    p->Show("Buy this bus?", "BUY", "CANCEL", [&] { ++first; }, nullptr);
    Engine::runFrames(20);  // the card zooms in
    EXPECT_TRUE(p->isShown());
    // Each nullopt keeps the text of the first Show, but the actions are replaced outright: the
    // left one must not add to the old one, and the right one, null until now, becomes live.
    p->Show(std::nullopt, std::nullopt, std::nullopt, [&] { ++second; }, [&] { ++right; });
    EXPECT_EQ(p->titleText->text, "Buy this bus?");
    EXPECT_EQ(label(p->leftButton.get()), "BUY");
    EXPECT_EQ(label(p->rightButton.get()), "CANCEL");

    ASSERT_TRUE(Ui::click(p->leftButton.get()));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    Ui::click(p->rightButton.get());
    EXPECT_EQ(right, 1);

    p->Close();
    // Invoking onClick directly bypasses Ui::click, so the counts can stay at 1 only if the
    // actions themselves are dead. No frame has run since Close, so they must be dead at once.
    p->leftButton->onClick.invoke();  // a late click, even one that reaches the button
    p->rightButton->onClick.invoke();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(right, 1);
    Engine::runFrames(30);
    EXPECT_FALSE(p->isShown());
}

TEST_F(ServicesTest, PopupMeterTextIsWholePercentWithTwoDigitsAtLeast) {
    // The percentage is rounded, not cut off: 0.456 gives 46, 0.995 reaches 100 and 0.004 falls to
    // 00.
    struct Case { float fraction; const char* text; } cases[] = {
        {0.456f, "46%"}, {0.05f, "05%"}, {1.0f, "100%"}, {0.0f, "00%"}, {0.995f, "100%"}, {0.004f, "00%"}};
    for (auto c : cases) EXPECT_EQ(Popup::MeterText(c.fraction), c.text) << c.fraction;
}

TEST_F(ServicesTest, StartRefuelNeedsAWholeUnitMissing) {
    auto* ui = canvas()->addComponent<Game_UIController>();
    auto dialogs = content::services::buildPayPointDialogs(ui->gameObject(), ui);
    auto* pass = SceneObject::create("Station")->addComponent<TriggerPass>();
    pass->passType = TriggerPass::PassType::FuelStation;
    Popup* p = dialogs.fuel;
    p->Show("Fuel", 100, 0, pass, nullptr, nullptr, true);
    // Half full is a marker: a start that takes effect puts the meter at 0%, so a refused one
    // shows by leaving 50%.
    p->SetRefuel(0.5f);
    EXPECT_EQ(p->currentFuelPercentage->text, "50%");

    pass->fuelShortage = 0.99f;
    p->StartRefuel();
    EXPECT_FALSE(pass->startRefill);
    EXPECT_EQ(p->currentFuelPercentage->text, "50%");  // not reset
    EXPECT_TRUE(p->startRefuelButton->activeSelf());
    EXPECT_TRUE(p->payCoinButton->interactable());

    // Exactly one unit is enough, so the limit is inclusive. No frame runs before the checks, so
    // they see only what StartRefuel itself does.
    pass->fuelShortage = 1.0f;
    p->StartRefuel();
    EXPECT_TRUE(pass->startRefill);
    EXPECT_EQ(p->currentFuelPercentage->text, "0%");
    EXPECT_FALSE(p->startRefuelButton->activeSelf());
    EXPECT_TRUE(p->stopRefuelButton->activeSelf());
    EXPECT_FALSE(p->payCoinButton->interactable());
    EXPECT_FALSE(p->payAdsButton->interactable());

    p->StopRefuel();
    EXPECT_FALSE(pass->startRefill);
    EXPECT_TRUE(p->payCoinButton->interactable());
    EXPECT_TRUE(p->startRefuelButton->activeSelf());
}
