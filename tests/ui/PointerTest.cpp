// Pointer events from injected touches and mouse input, through the event system's frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/Input.h"

using namespace eng;

namespace {
// A drag-to-rotate style behaviour that records what it receives.
struct Recorder : Behaviour, PointerDownHandler, PointerUpHandler, BeginDragHandler, DragHandler, EndDragHandler {
    // Holds the callbacks in the order they arrive, so a test can compare the whole sequence at
    // once.
    std::vector<std::string> calls;
    // Sum of the deltas of the drag events, which shows how much movement was reported as
    // dragging.
    Vec2 dragged;
    void onPointerDown(PointerEventData&) override { calls.push_back("down"); }
    void onPointerUp(PointerEventData&) override { calls.push_back("up"); }
    void onBeginDrag(PointerEventData&) override { calls.push_back("begin"); }
    void onDrag(PointerEventData& e) override { calls.push_back("drag"); dragged = dragged + e.delta; }
    void onEndDrag(PointerEventData&) override { calls.push_back("end"); }
};
}  // namespace

// Input is only queued by the Input calls. The handlers run when the engine steps, so the steps
// between the calls decide which movements are seen as separate.
class Pointers : public UiTest {};

TEST_F(Pointers, AFingerDragReachesTheHandlerThroughItsChild) {
    auto* c = canvas();
    auto* area = box(c, "Area", {0, 0}, {400, 400});
    area->addComponent<Image>();
    auto* rec = area->addComponent<Recorder>();
    image(area, "Knob", {100, 100}, {50, 50});  // the hit lands on the child; the event bubbles up
    Input::beginTouch(0, {120, 120});
    Engine::step();
    // Two pixels produce neither a begin nor a drag, and they do not count towards the dragged
    // distance either.
    Input::moveTouch(0, {122, 120});  // below the drag threshold
    Engine::step();
    Input::moveTouch(0, {150, 130});
    Engine::step();
    Input::moveTouch(0, {160, 130});
    Engine::step();
    Input::endTouch(0);
    Engine::runFrames(2);
    // The move that passes the threshold gives both "begin" and the first "drag". On release "up"
    // comes before "end".
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"down", "begin", "drag", "drag", "up", "end"}));
    // The sum runs from (122, 120) to (160, 130): 28 + 10 = 38 across and 10 + 0 = 10 up.
    EXPECT_EQ(rec->dragged, (Vec2{38, 10}));
}

TEST_F(Pointers, AMouseClickIsAClickAndReleasingElsewhereIsNot) {
    auto* c = canvas();
    int clicks = 0;
    button(c, "B", {0, 0}, {100, 100}, &clicks);
    Input::moveMouse({50, 50});
    // Press and release are queued before any frame runs, and must still count as one full click.
    Input::pressMouse(MouseButton::Left);
    Input::releaseMouse(MouseButton::Left);
    Engine::runFrames(2);
    EXPECT_EQ(clicks, 1);

    Input::pressMouse(MouseButton::Left);
    // This frame lets the press land on the button at (50, 50) before the mouse moves away and is
    // released at (500, 500).
    Engine::step();
    Input::moveMouse({500, 500});
    Input::releaseMouse(MouseButton::Left);
    Engine::runFrames(2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Pointers, DraggingAListThatStartedOnAButtonCancelsTheButton) {
    auto* c = canvas();
    auto* view = box(c, "View", {0, 0}, {300, 200});
    view->addComponent<Image>();
    auto* sr = view->addComponent<ScrollRect>();
    auto* content = SceneObject::create("Content", view)->addComponent<RectTransform>();
    content->place({0, 1}, {0, 0}, {300, 1000});
    content->pivot = {0, 1};
    sr->content = content;
    int clicks = 0;
    button(content->gameObject(), "Row", {0, 950}, {300, 50}, &clicks);  // the top row, visible
    // The content's top is at the view's top, 200, so the row spans 150 to 200 and the finger
    // lands on it.
    Input::beginTouch(0, {150, 180});
    Engine::step();
    Input::moveTouch(0, {150, 280});
    Engine::step();
    Input::endTouch(0);
    Engine::runFrames(2);
    EXPECT_EQ(clicks, 0);
    // 200 + 100 = 300 must hold after the frames that follow the release too, so the list may not
    // drift on.
    EXPECT_FLOAT_EQ(content->screenRect().yMax(), 300.0f) << "the list followed the finger up";
    // 100 of the 800 that can be scrolled are used, so the position is 0.875.
    EXPECT_NEAR(sr->verticalNormalizedPosition(), 1 - 100.0f / 800.0f, 1e-5);
}

TEST_F(Pointers, ASliderFollowsTheFinger) {
    auto* c = canvas();
    auto* o = box(c, "Volume", {100, 0}, {200, 20});
    o->addComponent<Image>();
    auto* s = o->addComponent<Slider>();
    std::vector<float> seen;
    s->onValueChanged.addListener([&](float v) { seen.push_back(v); });
    // Finger 1 is used with no finger 0 down, so the slider may not depend on the first finger.
    Input::beginTouch(1, {150, 10});
    Engine::step();
    // The press alone sets the value: (150 - 100) / 200 = 0.25.
    EXPECT_FLOAT_EQ(s->value(), 0.25f);
    Input::moveTouch(1, {400, 10});  // past the end
    Engine::step();
    // (400 - 100) / 200 would be 1.5, and the value is held at 1.
    EXPECT_FLOAT_EQ(s->value(), 1.0f);
    Input::endTouch(1);
    Engine::step();
    // One call for each change. The release leaves the value as it is and adds none.
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 1.0f}));
}
