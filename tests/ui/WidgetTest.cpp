// Toggles, sliders and input fields: values, notifications, limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/Input.h"

using namespace eng;

// Drives toggles, sliders and input fields on a headless canvas and compares each widget's state
// with the notifications its listeners recorded. The toggle and slider tests build their widget in
// place, while the input field tests share a fixture whose listeners append to two member vectors.
// Setters, insert and backspace are checked straight after the call; typed text and keys go
// through Input, so a step has to run before the field is read.
class Widgets : public UiTest {};

TEST_F(Widgets, AToggleFlipsOnClickAndNotifiesOnlyOnChange) {
    auto* c = canvas();
    auto* o = box(c, "DoorButton", {0, 0}, {100, 100});
    o->addComponent<Image>();
    auto* check = SceneObject::create("Check", o);
    auto* t = o->addComponent<Toggle>();
    t->checkmark = check;
    std::vector<bool> seen;
    t->onValueChanged.addListener([&](bool v) { seen.push_back(v); });
    t->setIsOnWithoutNotify(false);
    EXPECT_FALSE(check->activeSelf());

    Ui::click("Canvas/DoorButton");
    EXPECT_TRUE(t->isOn());
    EXPECT_TRUE(check->activeSelf());
    t->setIsOn(true);  // no change: no call
    // This click turns the toggle off, so the list holds true from the first click and false from
    // this one. The silent set at the start and the redundant setIsOn(true) leave no entry.
    Ui::click(t);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    t->setInteractable(false);
    Ui::click(t);
    EXPECT_FALSE(t->isOn());
}

TEST_F(Widgets, SliderValuesAreClampedAndRounded) {
    auto* c = canvas();
    auto* s = box(c, "S", {0, 0}, {200, 20})->addComponent<Slider>();
    struct Case { float min, max; bool whole; float set, expect; };
    const std::vector<Case> cases = {
        {0.0001f, 1, false, 5, 1},
        {0.0001f, 1, false, -1, 0.0001f},
        {0.0001f, 1, false, 0.5f, 0.5f},
        {0, 10, true, 2.6f, 3},
        {0, 10, true, 10.4f, 10},
        {1, 1, false, 0.3f, 1},
    };
    // One slider serves all the rows, so the previous range and rounding mode stay in force until
    // the three setters have run. The value goes in last, to be judged against the new range: 2.6
    // in 0..10 with whole numbers gives 3.
    for (const auto& k : cases) {
        s->setMinValue(k.min);
        s->setMaxValue(k.max);
        s->setWholeNumbers(k.whole);
        s->setValue(k.set);
        EXPECT_FLOAT_EQ(s->value(), k.expect) << k.min << ".." << k.max << " set " << k.set;
    }
}

TEST_F(Widgets, RaisingASlidersMinimumMovesTheValueAndNotifies) {
    auto* c = canvas();
    auto* s = box(c, "S", {0, 0}, {200, 20})->addComponent<Slider>();
    auto* fill = box(s->gameObject(), "Fill", {0, 0}, {0, 0})->getComponent<RectTransform>();
    s->fillRect = fill;
    std::vector<float> seen;
    s->onValueChanged.addListener([&](float v) { seen.push_back(v); });
    s->setValueWithoutNotify(0);
    // The silent 0 now lies below the range, so it is pulled up to 0.0001 and reported as the
    // first entry.
    s->setMinValue(0.0001f);
    EXPECT_FLOAT_EQ(s->value(), 0.0001f);
    s->setValue(0.5f);
    s->setValue(0.5f);
    EXPECT_EQ(seen, (std::vector<float>{0.0001f, 0.5f}));
    EXPECT_NEAR(fill->anchorMax.x, (0.5f - 0.0001f) / (1 - 0.0001f), 1e-6) << "the fill shows the value";
    // NaN compares false with both bounds, so a clamp built on comparisons alone cannot be relied
    // on to stop it.
    s->setValue(std::nanf(""));
    EXPECT_FLOAT_EQ(s->value(), 0.5f) << "a value that is not a number is ignored";
}

class Fields : public UiTest {
protected:
    InputField* field(int limit = 0) {
        auto* c = canvas();
        auto* o = box(c, "Name", {100, 100}, {300, 50});
        o->addComponent<Image>();
        auto* f = o->addComponent<InputField>();
        f->characterLimit = limit;
        f->textComponent = box(o, "Text", {0, 0}, {300, 50})->addComponent<Text>();
        f->onValueChanged.addListener([this](const std::string& s) { changes.push_back(s); });
        f->onEndEdit.addListener([this](const std::string& s) { ended.push_back(s); });
        return f;
    }
    std::vector<std::string> changes, ended;
};

TEST_F(Fields, TypingGoesToTheFocusedFieldAndReturnEndsTheEdit) {
    InputField* f = field();
    Input::typeText("Rahim");
    Engine::step();
    EXPECT_EQ(f->text(), "") << "not focused yet";
    Ui::click(f);
    EXPECT_TRUE(f->isFocused());
    Input::typeText("Rahi");
    Engine::step();
    // The letter must go in before the arrow of the same step moves the caret. In the other order
    // the caret would stand before the 'i', and the result would be "Rahm!i".
    Input::typeText("m");
    Input::tapKey(Key::LeftArrow);
    Engine::step();
    Input::typeText("!");
    Engine::step();
    EXPECT_EQ(f->text(), "Rahi!m") << "the caret moved left before the '!'";
    EXPECT_EQ(f->textComponent->text, "Rahi!m");
    Input::tapKey(Key::Return);
    Engine::runFrames(2);
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"Rahi!m"}));
}

TEST_F(Fields, TheLimitAndTheCaretCountCharactersNotBytes) {
    InputField* f = field(4);
    f->activate();
    f->insert("ঢাকা");  // 4 characters, 12 bytes
    // The vowel signs are code points of their own and count towards the limit, so the field is
    // already full. For the same reason the backspace below removes just the last sign.
    f->insert("x");
    EXPECT_EQ(f->text(), "ঢাকা");
    EXPECT_EQ(f->length(), 4);
    f->backspace();
    EXPECT_EQ(f->text(), "ঢাক");
    f->setText("abcdefgh");
    EXPECT_EQ(f->text(), "abcd");
    EXPECT_EQ(changes.back(), "abcd");
}

TEST_F(Fields, MalformedOrControlBytesNeverReachTheText) {
    InputField* f = field();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ok", "ok"},
        {"a\nb\tc", "abc"},
        {std::string("x\xC3", 2), "x"},                 // cut-off sequence
        {std::string("\xC0\xAF" "y"), "y"},            // overlong slash
        {std::string("\xED\xA0\x80" "z"), "z"},        // surrogate
        {std::string("\xFF\xFE" "w"), "w"},
        {"é", "é"},
    };
    // Bad bytes go while their valid neighbours stay; the last row shows that bytes above 0x7F are
    // not simply dropped.
    for (const auto& [in, out] : cases) {
        f->setText(in);
        EXPECT_EQ(f->text(), out) << "input of " << in.size() << " bytes";
    }
}

TEST_F(Fields, ClearNotifiesOnceAndAPressElsewhereEndsTheEdit) {
    InputField* f = field();
    auto* c = findObject("Canvas");
    image(c, "Elsewhere", {600, 100}, {100, 100});
    f->setText("abc");
    // Forgets the "abc" notification, so the single "" below comes from the first clear; the
    // second finds the text already empty.
    changes.clear();
    f->clear();
    f->clear();
    EXPECT_EQ(changes, (std::vector<std::string>{""}));
    Ui::click(f);
    ASSERT_TRUE(f->isFocused());
    Ui::click("Canvas/Elsewhere");
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(ended.size(), 1u);
}
