// The on-screen joystick's axes from a drag and from keys; the debug console's lines.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "UiFixture.h"
#include "platform/DebugConsole.h"
#include "platform/Joystick.h"

using namespace eng;

// Drives the joystick with injected touches and keys, and the debug console with log lines.
// Touches and keys are queued and reach the joystick when a frame is stepped, so the tests inject,
// step, then read the axes. The console holds a line as soon as it is logged, but its labels and
// the draw list are read after a step. Hiding the joystick or the console's canvas takes effect at
// once, without a frame.
class JoystickTest : public UiTest {
protected:
    // A 200x200 joystick whose centre is at (200, 200) on a 1:1 canvas.
    Joystick* stick() {
        auto* c = canvas();
        auto* area = box(c, "Stick", {100, 100}, {200, 200});
        // The image gives the area a graphic that touches can hit.
        area->addComponent<Image>();
        auto* j = area->addComponent<Joystick>();
        auto* knob = SceneObject::create("Knob", area)->addComponent<RectTransform>();
        knob->sizeDelta = {60, 60};
        knob->gameObject()->addComponent<Image>();
        j->handle = knob;
        return j;
    }
};

TEST_F(JoystickTest, AxesFollowTheFingerInsideTheUnitCircleAndReturnToZero) {
    Joystick* j = stick();
    struct Step { Vec2 finger; float h, v; };
    // Each axis is the finger's offset from (200, 200) divided by the radius of 100: (120 - 200) /
    // 100 = -0.8. An offset longer than 1 is scaled back to length 1, so (1, 1) becomes (0.70711,
    // 0.70711).
    const std::vector<Step> steps = {
        {{200, 200}, 0, 0},          // pressed at the centre
        {{250, 200}, 0.5f, 0},       // half way right
        {{200, 120}, 0, -0.8f},      // down
        {{500, 200}, 1, 0},          // far outside: full deflection
        {{300, 300}, 0.70711f, 0.70711f},  // the corner is kept inside the circle
    };
    Input::beginTouch(0, steps[0].finger);
    Engine::step();
    for (size_t i = 0; i < steps.size(); ++i) {
        // The touch already began at the first position, so step 0 needs no move.
        if (i > 0) {
            Input::moveTouch(0, steps[i].finger);
            Engine::step();
        }
        EXPECT_NEAR(j->horizontal(), steps[i].h, 1e-4) << "step " << i;
        EXPECT_NEAR(j->vertical(), steps[i].v, 1e-4) << "step " << i;
    }
    // The knob moves by axis times radius, 0.70711 * 100, from its rest position at the centre.
    EXPECT_NEAR(j->handle->anchoredPosition().x, 70.711f, 1e-2) << "the knob shows the deflection";
    Input::endTouch(0);
    Engine::runFrames(2);
    EXPECT_FALSE(j->isHeld());
    EXPECT_EQ(j->direction(), (Vec2{0, 0}));
    EXPECT_EQ(j->handle->anchoredPosition(), (Vec2{0, 0}));
}

TEST_F(JoystickTest, ASecondFingerDoesNotTakeOverAndKeysServeWhenNotHeld) {
    Joystick* j = stick();
    j->keyUp = Key::W;
    j->keyLeft = Key::A;
    Input::pressKey(Key::W);
    Engine::step();
    EXPECT_EQ(j->direction(), (Vec2{0, 1}));

    // W is never released in this test. The vertical axis still drops to 0, so the finger replaces
    // the keys and is not added to them.
    Input::beginTouch(0, {250, 200});
    Engine::step();
    EXPECT_NEAR(j->horizontal(), 0.5f, 1e-4) << "a finger wins over the keys";
    EXPECT_EQ(j->vertical(), 0.0f);
    // This point is inside the joystick's area, down and to the left, so a takeover would turn the
    // horizontal axis negative.
    Input::beginTouch(1, {110, 110});
    Engine::step();
    Input::moveTouch(1, {120, 120});
    Engine::step();
    EXPECT_NEAR(j->horizontal(), 0.5f, 1e-4);
    Input::endTouch(1);
    Engine::runFrames(2);
    EXPECT_TRUE(j->isHeld()) << "lifting the other finger does not release it";

    // Finger 0 and W are both still down, so the zero comes from the hiding alone, and before any
    // frame has run.
    j->gameObject()->setActive(false);  // hidden: lets go and reads 0
    EXPECT_FALSE(j->isHeld());
    EXPECT_EQ(j->direction(), (Vec2{0, 0}));
}

class ConsoleTest : public UiTest {};

TEST_F(ConsoleTest, KeepsTheLastLinesWithTheirLevelsAndShowsTheNewest) {
    auto* o = SceneObject::create("Console");
    auto* con = o->addComponent<DebugConsole>();  // awakened at once outside a build
    con->maxLines = 5;
    Log::info("first");
    Log::warning("Loading 0.5");
    Log::error("no ad loaded");
    // Seven lines are logged in all and five are kept, so "first" and "Loading 0.5" drop out. The
    // lines come back oldest first.
    for (int i = 0; i < 4; ++i) Log::info("line " + std::to_string(i));
    std::vector<ConsoleLine> lines = con->lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "no ad loaded");
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_EQ(lines[4].text, "line 3");

    // The labels are filled from the stored lines during a frame, so they are read only after this
    // step.
    Engine::step();
    std::vector<const Text*> shown = con->labels();
    ASSERT_EQ(shown.size(), 5u) << "fewer lines than labels: only the used labels show";
    EXPECT_EQ(shown[0]->text, "no ad loaded");
    EXPECT_EQ(shown[0]->color, DebugConsole::colorFor(LogLevel::Error));
    EXPECT_EQ(shown[4]->color, DebugConsole::colorFor(LogLevel::Info));
}

TEST_F(ConsoleTest, ShowsAndHidesThroughItsCanvasAndNeverTakesClicks) {
    auto* c = canvas();
    int clicks = 0;
    // The button covers the whole canvas, so a click that the console took would show up as a
    // missing count.
    button(c, "B", {0, 0}, {1280, 720}, &clicks);
    auto* con = SceneObject::create("Console")->addComponent<DebugConsole>();
    Log::info("hello");
    Engine::step();
    ASSERT_NE(con->canvas(), nullptr);
    EXPECT_TRUE(con->isVisible());
    Ui::clickAt({100, 20});  // where the console's lines are drawn
    EXPECT_EQ(clicks, 1);
    // Counts the text items that would be drawn. The button brings none, so the single logged line
    // gives exactly 1.
    auto visibleItems = [] {
        int n = 0;
        for (auto& item : Ui::drawList()) if (item.kind == UiDrawItem::Kind::Text) ++n;
        return n;
    };
    EXPECT_EQ(visibleItems(), 1);
    // The canvas is switched off from outside, without telling the console, so isVisible has to
    // follow the canvas itself.
    con->canvas()->setEnabled(false);  // what the settings screen does
    EXPECT_FALSE(con->isVisible());
    EXPECT_EQ(visibleItems(), 0);
    con->show();
    EXPECT_TRUE(con->isVisible());
}

TEST_F(ConsoleTest, LinesFromOtherThreadsArriveAndADestroyedConsoleStopsListening) {
    auto* o = SceneObject::create("Console");
    // The Ref turns false once the console is destroyed, where a plain pointer would dangle.
    Ref<DebugConsole> con(o->addComponent<DebugConsole>());
    std::thread t([] { for (int i = 0; i < 50; ++i) Log::info("worker " + std::to_string(i)); });
    // Joining first means all 50 messages have been logged before the count is read. The default
    // maxLines must be at least 50 for this to hold.
    t.join();
    EXPECT_EQ(con->lines().size(), 50u);
    destroy(o);
    Engine::step();
    EXPECT_FALSE(con);
    // Nothing is asserted after this. A subscription left behind would call into a destroyed
    // object here.
    Log::info("after");  // must not reach the freed console
}
