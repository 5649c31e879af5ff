// Clicks: the top-most rule, interactable state, canvas groups, and click listeners.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/Input.h"
#include "platform/Log.h"

using namespace eng;

// Builds small canvases with the fixture's helpers, sends clicks by path, by component or by
// screen point, and reads counters raised by the buttons' listeners. A click first finds the
// top-most graphic at its point and then looks for a handler there, so sibling order, canvas
// sorting order and the raycast flags decide who is called. The listener tests work on the event
// object, partly without any click, and the last test reads the drawn colour. Log subscriptions
// capture locals by reference, so each is dropped before its test ends.
class Clicks : public UiTest {};

TEST_F(Clicks, AClickByPathReachesTheButton) {
    auto* c = canvas();
    auto* panel = box(c, "Panel", {0, 0}, {1280, 720});
    int clicks = 0;
    button(panel, "StartButton", {100, 100}, {200, 80}, &clicks);
    UiClickResult r = Ui::click("Canvas/Panel/StartButton");
    EXPECT_EQ(clicks, 1);
    // The result names the object whose handler took the click, which must be the button itself
    // and not the panel around it.
    EXPECT_EQ(r.handler.get(), findObject("StartButton"));
    Ui::click("StartButton");  // a bare name is found anywhere
    EXPECT_EQ(clicks, 2);
}

TEST_F(Clicks, AMissingOrInactiveWidgetIsNotClickedAndSaysSo) {
    auto* c = canvas();
    int clicks = 0;
    Button* b = button(c, "Hidden", {0, 0}, {100, 100}, &clicks);
    b->gameObject()->setActive(false);
    std::vector<std::string> warnings;
    // The filter keeps warnings only, so an info line logged along the way does not upset the
    // count below.
    int id = Log::subscribe([&](LogLevel l, const std::string& s) { if (l == LogLevel::Warning) warnings.push_back(s); });
    EXPECT_FALSE(Ui::click("Canvas/Nope"));
    EXPECT_FALSE(Ui::click("Canvas/Hidden"));
    Log::unsubscribe(id);
    EXPECT_EQ(clicks, 0);
    // One warning per failed click: one for the path that does not exist, one for the object that
    // exists but is inactive.
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(Clicks, APanelAboveAButtonTakesItsClicks) {
    auto* c = canvas();
    int clicks = 0;
    Button* b = button(c, "Start", {100, 100}, {200, 80}, &clicks);
    Image* cover = image(c, "Cover", {0, 0}, {1280, 720});  // a later sibling draws on top

    // Clicking a component does not call its onClick directly. The click goes through hit testing
    // at the button's place, so the cover gets the hit, and as a plain image it leaves the handler
    // empty.
    UiClickResult r = Ui::click(b);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(r.hit.get(), cover->gameObject());
    EXPECT_FALSE(r.handler);

    b->transform().setAsLastSibling();  // now the button is on top
    Ui::click(b);
    EXPECT_EQ(clicks, 1);

    // The cover goes back on top first, so that only its raycastTarget flag can explain why the
    // next click gets through.
    cover->transform().setAsLastSibling();
    cover->raycastTarget = false;  // a picture that does not take hits lets clicks through
    Ui::click(b);
    EXPECT_EQ(clicks, 2);
}

TEST_F(Clicks, TheCanvasOfHigherSortOrderIsOnTop) {
    auto* low = canvas("Low", 0);
    auto* high = canvas("High", 5);
    int lowClicks = 0, highClicks = 0;
    button(high, "B", {100, 100}, {200, 80}, &highClicks);
    button(low, "A", {100, 100}, {200, 80}, &lowClicks);  // same place, made later
    // The point is the centre of both buttons: 100 + 200/2 and 100 + 80/2. If creation order
    // decided, the button on Low would win.
    Ui::clickAt({200, 140});
    EXPECT_EQ(highClicks, 1);
    EXPECT_EQ(lowClicks, 0);
    // -1 puts High below Low, which has 0. No frame runs in between, so the click must read the
    // current order.
    high->getComponent<Canvas>()->sortingOrder = -1;
    Ui::clickAt({200, 140});
    EXPECT_EQ(lowClicks, 1);
    // High still has order -1 here, so it gets the click only because Low has dropped out.
    low->getComponent<Canvas>()->setEnabled(false);  // a disabled canvas neither draws nor takes hits
    Ui::clickAt({200, 140});
    EXPECT_EQ(highClicks, 2);
}

TEST_F(Clicks, ALabelOnAButtonDoesNotBlockIt) {
    auto* c = canvas();
    int clicks = 0;
    Button* b = button(c, "B", {0, 0}, {200, 80}, &clicks);
    // The label has the same rect as the button and is its child, so it lies over the whole button
    // and the click point cannot miss it.
    auto* label = box(b->gameObject(), "Label", {0, 0}, {200, 80})->addComponent<Text>();
    label->text = "Start";
    Ui::clickAt({100, 40});
    EXPECT_EQ(clicks, 1);
}

TEST_F(Clicks, NonInteractableButtonsIgnoreClicksButStillBlock) {
    // The four flags are the setup. The two counts are the clicks expected on the tested button
    // and on the larger one beneath it.
    struct Case {
        const char* what;
        bool buttonInteractable, groupInteractable, groupBlocks, buttonEnabled;
        int buttonClicks, underClicks;
    };
    // Only blocksRaycasts = false lets the lower button have the click. In the other rows the
    // tested button still takes the hit, even where it does not react, so underClicks stays 0.
    const std::vector<Case> cases = {
        {"interactable", true, true, true, true, 1, 0},
        {"button not interactable", false, true, true, true, 0, 0},
        {"group not interactable", true, false, true, true, 0, 0},
        {"group lets hits through", true, true, false, true, 0, 1},
        {"button behaviour disabled", true, true, true, false, 0, 0},
    };
    for (const auto& k : cases) {
        auto* c = canvas("C" + std::string(k.what));
        int under = 0, clicks = 0;
        button(c, "Under", {0, 0}, {400, 400}, &under);
        auto* group = box(c, "Group", {0, 0}, {400, 400});
        // The group sits on the button's parent, so its flags have to reach the button from above.
        auto* g = group->addComponent<CanvasGroup>();
        g->interactable = k.groupInteractable;
        g->blocksRaycasts = k.groupBlocks;
        Button* b = button(group, "B", {100, 100}, {100, 100}, &clicks);
        b->setInteractable(k.buttonInteractable);
        b->setEnabled(k.buttonEnabled);
        Ui::clickAt({150, 150});
        EXPECT_EQ(clicks, k.buttonClicks) << k.what;
        EXPECT_EQ(under, k.underClicks) << k.what;
        destroy(c);
        // Destroyed objects go when a frame runs. The step clears this case's canvas before the
        // next one is built in the same place.
        Engine::step();
    }
}

TEST_F(Clicks, RemoveAllListenersKeepsTheSceneBinding) {
    auto* c = canvas();
    Button* b = button(c, "B", {0, 0}, {100, 100});
    std::vector<std::string> calls;
    b->onClick.addPersistentListener([&] { calls.push_back("scene"); });
    // The returned id is what removeListener needs later to take out just this one.
    int first = b->onClick.addListener([&] { calls.push_back("first"); });
    b->onClick.addListener([&] { calls.push_back("second"); });
    b->onClick.invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"scene", "first", "second"}));

    calls.clear();
    b->onClick.removeListener(first);
    b->onClick.invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"scene", "second"}));

    calls.clear();
    b->onClick.removeAllListeners();
    b->onClick.addListener([&] { calls.push_back("rebound"); });
    // A real click replaces invoke here, which shows that the button fires this same event, with
    // the persistent listener still first.
    Ui::click(b);
    EXPECT_EQ(calls, (std::vector<std::string>{"scene", "rebound"}));
}

TEST_F(Clicks, ListenersChangedDuringAClickTakeEffectNextTimeAndAThrowingOneIsContained) {
    UiEvent<> ev;
    int added = 0, after = 0;
    std::vector<std::string> errors;
    int logId = Log::subscribe([&](LogLevel l, const std::string& s) { if (l == LogLevel::Error) errors.push_back(s); });
    // This listener empties the list while the list is being called. The inner lambda refers only
    // to the test's locals, so it stays valid once this listener is gone.
    ev.addListener([&] {
        ev.removeAllListeners();
        ev.addListener([&] { ++added; });
        throw std::runtime_error("boom");
    });
    ev.addListener([&] { ++after; });
    // The call works through the listeners present at its start: the second still runs, the newly
    // added one waits, and the exception becomes one logged error instead of reaching the test.
    ev.invoke();
    EXPECT_EQ(after, 1) << "the other listeners of that call still run";
    EXPECT_EQ(added, 0);
    EXPECT_EQ(errors.size(), 1u);
    // Only the listener added during the first call is left, so added goes up and after stays at
    // 1.
    ev.invoke();
    EXPECT_EQ(added, 1);
    EXPECT_EQ(after, 1);
    Log::unsubscribe(logId);
}

TEST_F(Clicks, TintsFollowTheButtonState) {
    auto* c = canvas();
    Button* b = button(c, "B", {0, 0}, {100, 100});
    Image* img = b->getComponent<Image>();
    img->color = {1, 0, 0, 1};
    b->colors.disabledColor = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(img->drawColor(), (Color{1, 0, 0, 1}));
    b->setInteractable(false);
    EXPECT_EQ(b->state(), SelectionState::Disabled);
    // The drawn colour is the image's colour times the state's tint, per channel: red 1 * 0.5 =
    // 0.5, green and blue 0 * 0.5 = 0, alpha 1 * 0.5 = 0.5. The image's own colour is not
    // overwritten.
    EXPECT_EQ(img->drawColor(), (Color{0.5f, 0, 0, 0.5f}));
}
