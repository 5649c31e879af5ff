// Widgets.cpp - the logic of graphics and interactive widgets: tints, buttons, toggles,
// sliders, input fields and scroll views.
//
// Implements: colour-tint transitions (instant), click/value events, slider clamping with
// whole numbers and fill/handle placement, single-line UTF-8 text entry with a character
// limit, scroll views with normalised positions, dragging and the wheel.
// Does not implement: sprite-swap or animation transitions, keyboard/gamepad navigation
// between selectables, multi-line fields, selection ranges, elastic or inertial scrolling.
#include <algorithm>
#include <cmath>

#include "engine/ui/UiInternal.h"
#include "platform/Log.h"

namespace eng {

void detail::guardedUiCall(const char* what, const std::function<void()>& fn) { guardedCall(what, fn); }

// --- Graphic ---------------------------------------------------------------------------------
float Graphic::groupAlpha() const { return ui::groupAlphaOf(*gameObject()); }

// Group alpha comes in after the tint, so the factors multiply: a graphic alpha of 1, a tint alpha
// of 0.5 and groups at 0.5 give 0.25.
Color Graphic::drawColor() const {
    Color c = tintedColor();
    c.a *= groupAlpha();
    return c;
}

// The tint is looked up on each call rather than stored, so a change in the selectable's state
// shows the next time the colour is read.
Color Graphic::tintedColor() const {
    Color c = color;
    Selectable* s = tintedBy_.get();
    if (!s) {
        // A selectable on the same object tints it unless it was pointed elsewhere.
        if (auto* own = getComponent<Selectable>(); own && own->targetGraphic() == this) s = own;
    }
    // The back link alone is not enough: the tint applies only while the selectable still names
    // this graphic as its target.
    if (s && s->targetGraphic() == this) {
        Color t = s->currentTint();
        c = {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
    }
    return c;
}

bool Graphic::isRaycastable() const {
    // The cheap flags go first because contextOf computes the object's context from its root down.
    if (!raycastTarget || !isActiveAndEnabled()) return false;
    return ui::contextOf(*gameObject()).blocksRaycasts;
}

float Text::fontSizePixels() const {
    ui::NodeContext c = ui::contextOf(*gameObject());
    // The absolute value keeps the size positive under a mirrored parent. A size of 20 with a
    // vertical scale of 0.5 and a canvas factor of 2 gives 20 pixels.
    return fontSize * std::fabs(c.toCanvas.sy) * ui::rootScaleFactor(c.rootCanvas);
}

// --- Selectable --------------------------------------------------------------------------------
void Selectable::awake() { (void)targetGraphic(); }

// Resolves the target on first use and remembers it, which is why a const method writes through
// const_cast. An Image is preferred to other graphics on the object.
Graphic* Selectable::targetGraphic() const {
    if (Graphic* g = target_.get()) return g;
    Graphic* g = getComponent<Image>();
    if (!g) g = getComponent<Graphic>();
    if (g) {
        auto* self = const_cast<Selectable*>(this);
        self->target_ = g;
        // An automatic choice does not take a graphic already claimed by another selectable;
        // setTargetGraphic does.
        if (!g->tintedBy_) g->tintedBy_ = self;
    }
    return g;
}

void Selectable::setTargetGraphic(Graphic* g) {
    // The old graphic's link is cleared only if it still points here, since another selectable may
    // have claimed that graphic since.
    if (Graphic* old = target_.get(); old && old->tintedBy_.get() == this) old->tintedBy_.reset();
    target_ = g;
    if (g) g->tintedBy_ = this;
}

bool Selectable::isInteractable() const {
    return interactable_ && isActiveAndEnabled() && ui::groupsAllowInteraction(*gameObject());
}

// The order of the tests is the priority: disabled hides pressed, and pressed hides hovered. The
// flags are not cleared here, so a hovered widget shows its highlight again once it is
// interactable.
SelectionState Selectable::state() const {
    if (!isInteractable()) return SelectionState::Disabled;
    if (pressed_) return SelectionState::Pressed;
    if (hovered_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

Color Selectable::currentTint() const {
    Color c = colors.normalColor;
    switch (state()) {
        case SelectionState::Normal: c = colors.normalColor; break;
        case SelectionState::Highlighted: c = colors.highlightedColor; break;
        case SelectionState::Pressed: c = colors.pressedColor; break;
        case SelectionState::Disabled: c = colors.disabledColor; break;
    }
    // The multiplier can brighten a colour past 1, so each channel is capped: 0.8 times 1.5 would
    // be 1.2 and becomes 1. Alpha is scaled and capped too.
    float m = colors.colorMultiplier;
    return {std::min(1.0f, c.r * m), std::min(1.0f, c.g * m), std::min(1.0f, c.b * m), std::min(1.0f, c.a * m)};
}

// A press that starts while the widget is not interactable is not remembered, so enabling it under
// a held pointer does not show it as pressed.
void Selectable::onPointerDown(PointerEventData&) { pressed_ = isInteractable(); }
void Selectable::onPointerUp(PointerEventData&) { pressed_ = false; }
void Selectable::onPointerEnter(PointerEventData&) { hovered_ = true; }
void Selectable::onPointerExit(PointerEventData&) { hovered_ = false; }

// --- Button, Toggle ------------------------------------------------------------------------------
void Button::onPointerClick(PointerEventData&) {
    if (!isInteractable()) return;
    onClick.invoke();
}

void Toggle::setIsOnWithoutNotify(bool on) {
    isOn_ = on;
    if (SceneObject* c = checkmark.get()) c->setActive(on);
}

void Toggle::setIsOn(bool on) {
    if (on == isOn_) {
        setIsOnWithoutNotify(on);  // keeps the checkmark in step
        return;
    }
    setIsOnWithoutNotify(on);
    // Raised after the state and the checkmark are updated, so listeners see the new value in
    // both.
    onValueChanged.invoke(on);
}

void Toggle::onPointerClick(PointerEventData&) {
    if (!isInteractable()) return;
    setIsOn(!isOn_);
}

// --- Slider ------------------------------------------------------------------------------------
float Slider::clampValue(float v) const {
    // The limits may be set in reverse order, and std::clamp requires its lower bound not to
    // exceed the upper.
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    // Rounding can leave the range, so the result is clamped again to the whole numbers inside it:
    // with 0.6 to 3.7, a value of 3.7 rounds to 4 and comes back to 3. If the range holds no whole
    // number, both bounds become ceil(lo), which keeps them in order.
    if (whole_) v = std::clamp(std::round(v), std::ceil(lo), std::floor(hi) < std::ceil(lo) ? std::ceil(lo) : std::floor(hi));
    return v;
}

void Slider::set(float v, bool notify) {
    // Infinities are refused as well as NaN. A NaN would pass through the clamp and then compare
    // unequal to everything, itself included.
    if (!std::isfinite(v)) {
        Log::warning("Slider '" + name() + "': ignored a value that is not a number");
        return;
    }
    float nv = clampValue(v);
    // Compared after clamping, so dragging on past the end of the track raises no further events.
    bool changed = nv != value_;
    value_ = nv;
    updateVisuals();
    if (changed && notify) onValueChanged.invoke(value_);
}

void Slider::setValue(float v) { set(v, true); }
void Slider::setValueWithoutNotify(float v) { set(v, false); }
// Changing a limit runs the current value through set again, so it may move and notify: a value of
// 2 in a range up to 10 becomes 5 when the minimum is set to 5.
void Slider::setMinValue(float v) { min_ = v; set(value_, true); }
void Slider::setMaxValue(float v) { max_ = v; set(value_, true); }
void Slider::setWholeNumbers(bool w) { whole_ = w; set(value_, true); }

float Slider::normalizedValue() const {
    // Equal limits would divide by zero. Reversed limits work, because both differences change
    // sign together.
    if (max_ == min_) return 0;
    return clamp01((value_ - min_) / (max_ - min_));
}
void Slider::setNormalizedValue(float t) { setValue(lerpf(min_, max_, clamp01(t))); }

// Places the parts through their anchors alone. At t = 0.25 the fill spans 0 to 0.25 and the
// handle sits at 0.25; in a reversed direction the fill spans 0.75 to 1 and the handle sits at
// 0.75. Across the slider's axis both keep the full 0 to 1 span.
void Slider::updateVisuals() {
    float t = normalizedValue();
    bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    int ax = vertical ? 1 : 0;
    auto setAxis = [ax](Vec2& v, float x) { (ax ? v.y : v.x) = x; };
    if (RectTransform* f = fillRect.get()) {
        f->anchorMin = {0, 0};
        f->anchorMax = {1, 1};
        setAxis(f->anchorMin, reverse ? 1 - t : 0);
        setAxis(f->anchorMax, reverse ? 1 : t);
    }
    if (RectTransform* h = handleRect.get()) {
        h->anchorMin = {0, 0};
        h->anchorMax = {1, 1};
        float p = reverse ? 1 - t : t;
        setAxis(h->anchorMin, p);
        setAxis(h->anchorMax, p);
    }
}

void Slider::setFromPointer(Vec2 pos) {
    if (!isInteractable()) return;
    UiRect r = screenRectOf(*gameObject());
    bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    float len = vertical ? r.height : r.width;
    // A rect with no length along the axis would make the division below meaningless.
    if (len <= 0) return;
    // With a left edge at 100 and a width of 200, a pointer at 150 gives 0.25, which a
    // right-to-left slider turns into 0.75.
    float t = vertical ? (pos.y - r.y) / len : (pos.x - r.x) / len;
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) t = 1 - t;
    setNormalizedValue(clamp01(t));
}

void Slider::onPointerDown(PointerEventData& e) {
    // The base handler still has to run, as it sets the pressed state behind the tint. The value
    // then jumps to the pointer without waiting for a drag.
    Selectable::onPointerDown(e);
    setFromPointer(e.position);
}
void Slider::onBeginDrag(PointerEventData& e) { setFromPointer(e.position); }
void Slider::onDrag(PointerEventData& e) { setFromPointer(e.position); }

// --- InputField --------------------------------------------------------------------------------
namespace {

// Valid UTF-8 without control characters (the field is one line): malformed bytes, overlong
// forms, surrogates and controls are dropped rather than stored or drawn.
std::string sanitise(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0, n = in.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        // The lead byte gives the sequence length; 0 marks a stray continuation byte or a byte
        // that cannot start a character.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n) { ++i; continue; }
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(in[i + k]);
            if ((cc >> 6) != 0x2) { ok = false; break; }
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is skipped, so a good character after a broken sequence survives: in
        // C3 41 the C3 is dropped and the "A" is kept.
        if (!ok) { ++i; continue; }
        static const uint32_t minFor[] = {0, 0, 0x80, 0x800, 0x10000};
        // minFor is indexed by sequence length and holds the smallest code point that needs that
        // many bytes. C0 80 decodes to 0, below 0x80, and is dropped as a whole.
        if (cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { i += len; continue; }
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) { i += len; continue; }
        out.append(in, i, len);
        i += len;
    }
    return out;
}

// Byte offset of character `index` in valid UTF-8 (the end when index >= length).
size_t byteOffset(const std::string& s, int index) {
    // Steps over a lead byte and then its continuation bytes, so in "aé" index 1 gives offset 1
    // and index 2 gives offset 3. An index of 0 or less gives 0.
    size_t i = 0;
    for (int k = 0; k < index && i < s.size(); ++k) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) >> 6) == 0x2) ++i;
    }
    return i;
}

// Counts the bytes that are not continuation bytes, which equals the number of characters only
// because the text has been through sanitise.
int charCount(const std::string& s) {
    int n = 0;
    for (unsigned char c : s) if ((c >> 6) != 0x2) ++n;
    return n;
}

// The single record of focus for the whole interface, so at most one field is focused at a time.
Ref<InputField>& focusRef() {
    static Ref<InputField> r;
    return r;
}

}  // namespace

int InputField::length() const { return charCount(text_); }

// Common tail of every edit. The caret is clamped first because the text may have become shorter,
// and the label and placeholder are updated before listeners run.
void InputField::changed(bool notify) {
    caret_ = std::clamp(caret_, 0, length());
    if (Text* t = textComponent.get()) t->text = text_;
    if (Text* p = placeholder.get()) p->gameObject()->setActive(text_.empty());
    if (notify) onValueChanged.invoke(text_);
}

void InputField::setTextWithoutNotify(std::string t) {
    std::string s = sanitise(t);
    // The limit counts characters, and the cut falls on a character boundary so that no partial
    // sequence is left. A limit of 0 or less means no limit.
    if (characterLimit > 0 && charCount(s) > characterLimit) s.resize(byteOffset(s, characterLimit));
    text_ = std::move(s);
    changed(false);
}

void InputField::setText(std::string t) {
    std::string before = text_;
    setTextWithoutNotify(std::move(t));
    // Compares the stored result rather than the argument, so text that differs only in characters
    // sanitise drops, or beyond the limit, raises no event.
    if (text_ != before) onValueChanged.invoke(text_);
}

void InputField::setCaretPosition(int p) { caret_ = std::clamp(p, 0, length()); }

void InputField::insert(const std::string& utf8) {
    std::string add = sanitise(utf8);
    if (characterLimit > 0) {
        // With a limit of 5 and 4 characters present, inserting three keeps only the first of
        // them.
        int room = characterLimit - length();
        if (room <= 0) return;
        if (charCount(add) > room) add.resize(byteOffset(add, room));
    }
    // Input made up only of dropped characters leaves nothing to insert, and must not raise a
    // change event.
    if (add.empty()) return;
    // caret_ counts characters while the string is indexed in bytes, hence the conversion. The
    // caret then moves past the inserted text.
    text_.insert(byteOffset(text_, caret_), add);
    caret_ += charCount(add);
    changed(true);
}

void InputField::backspace() {
    if (caret_ <= 0) return;
    // The two offsets enclose one whole character, so a multi-byte character is removed
    // completely.
    size_t a = byteOffset(text_, caret_ - 1), b = byteOffset(text_, caret_);
    text_.erase(a, b - a);
    caret_--;
    changed(true);
}

void InputField::deleteForward() {
    if (caret_ >= length()) return;
    size_t a = byteOffset(text_, caret_), b = byteOffset(text_, caret_ + 1);
    text_.erase(a, b - a);
    changed(true);
}

bool InputField::isFocused() const { return focusRef().get() == this; }

void InputField::activate() {
    if (!isInteractable()) return;
    if (isFocused()) return;
    Ui::setFocus(this);
}

void InputField::deactivate() {
    if (!isFocused()) return;
    // Focus is released before the event, so a listener sees the field as unfocused and a nested
    // deactivate() returns without ending the edit twice.
    focusRef().reset();
    onEndEdit.invoke(text_);
}

void InputField::submit() { deactivate(); }

void InputField::onPointerClick(PointerEventData&) {
    if (!isInteractable()) return;
    activate();
    // Set here as well as in setFocus, because activate() returns early when the field already has
    // focus.
    caret_ = length();
}

// Disabling a focused field ends its edit and raises onEndEdit; an unfocused field is unaffected.
void InputField::onDisable() { deactivate(); }

InputField* Ui::focusedInputField() { return focusRef().get(); }

void ui::dropFocusSilently() { focusRef().reset(); }

void Ui::setFocus(InputField* field) {
    InputField* current = focusRef().get();
    if (current == field) return;
    // The old field's edit ends, with its event, even if the new field turns out not to be
    // interactable. The new field is tested afterwards, so changes made by the listener count; if
    // it fails, nothing has focus.
    if (current) current->deactivate();
    if (field && !field->isInteractable()) field = nullptr;
    focusRef() = field;
    if (field) field->setCaretPosition(field->length());
}

// --- ScrollRect --------------------------------------------------------------------------------
UiRect ScrollRect::viewRect() const {
    if (RectTransform* v = viewport.get()) return canvasRectOf(*v->gameObject());
    return canvasRectOf(*gameObject());
}

// 1 is the top and 0 the bottom. With a view from 0 to 100 and content 300 high, 200 units are
// hidden; content starting at -200 has its top at the view's top and reads (0 + 200) / 200 = 1.
// Content that fits reads 1.
float ScrollRect::verticalNormalizedPosition() const {
    RectTransform* c = content.get();
    if (!c) return 1;
    UiRect v = viewRect(), r = canvasRectOf(*c->gameObject());
    float hidden = r.height - v.height;
    if (hidden <= 0) return 1;
    return clamp01((v.yMin() - r.yMin()) / hidden);
}

float ScrollRect::horizontalNormalizedPosition() const {
    RectTransform* c = content.get();
    if (!c) return 0;
    UiRect v = viewRect(), r = canvasRectOf(*c->gameObject());
    float hidden = r.width - v.width;
    // Content that fits counts as being at the left end, which is 0 on this axis.
    if (hidden <= 0) return 0;
    return clamp01((v.xMin() - r.xMin()) / hidden);
}

// Moves the content by a distance in canvas units (converted to its parent's space).
void ScrollRect::moveContent(Vec2 d) {
    RectTransform* c = content.get();
    if (!c) return;
    const SceneObject* parent = c->gameObject()->parentObject();
    ui::Affine m = parent ? ui::contextOf(*parent).toCanvas : ui::Affine{};
    // A zero scale is replaced by 1 to avoid dividing by zero. Under a parent scaled by 0.5, a
    // move of 10 canvas units becomes 20 in the parent's space.
    float sx = m.sx != 0 ? m.sx : 1, sy = m.sy != 0 ? m.sy : 1;
    Vec2 p = c->anchoredPosition();
    c->setAnchoredPosition({p.x + d.x / sx, p.y + d.y / sy});
}

void ScrollRect::setVerticalNormalizedPosition(float t) {
    RectTransform* c = content.get();
    if (!c) return;
    UiRect v = viewRect(), r = canvasRectOf(*c->gameObject());
    float hidden = std::max(0.0f, r.height - v.height);
    // The inverse of verticalNormalizedPosition: with a view from 0 to 100, content 300 high and t
    // = 0.25, the content's lower edge goes to -50.
    float wantYMin = v.yMin() - clamp01(t) * hidden;
    if (hidden <= 0) wantYMin = v.yMax() - r.height;  // short content sits at the top
    float before = verticalNormalizedPosition();
    moveContent({0, wantYMin - r.yMin()});
    // The position is read back from the moved rects, so the event reports where the content
    // really is. Content that fits reads 1 before and after, and raises nothing.
    if (verticalNormalizedPosition() != before) onValueChanged.invoke({horizontalNormalizedPosition(), verticalNormalizedPosition()});
}

void ScrollRect::setHorizontalNormalizedPosition(float t) {
    RectTransform* c = content.get();
    if (!c) return;
    UiRect v = viewRect(), r = canvasRectOf(*c->gameObject());
    float hidden = std::max(0.0f, r.width - v.width);
    // For content that fits, hidden is 0 and the left edges are aligned whatever t is.
    float wantXMin = v.xMin() - clamp01(t) * hidden;
    float before = horizontalNormalizedPosition();
    moveContent({wantXMin - r.xMin(), 0});
    if (horizontalNormalizedPosition() != before) onValueChanged.invoke({horizontalNormalizedPosition(), verticalNormalizedPosition()});
}

// Keeps the content covering the viewport: no scrolling past either end.
void ScrollRect::clampContent() {
    RectTransform* c = content.get();
    if (!c) return;
    UiRect v = viewRect(), r = canvasRectOf(*c->gameObject());
    Vec2 d{0, 0};
    if (vertical) {
        // Content that fits is pinned to the top; otherwise a gap at either edge is closed. With a
        // view from 0 to 100, taller content whose lower edge was dragged up to 20 moves back by
        // 20.
        float hidden = r.height - v.height;
        if (hidden <= 0) d.y = (v.yMax() - r.yMax());
        else if (r.yMin() > v.yMin()) d.y = v.yMin() - r.yMin();
        else if (r.yMax() < v.yMax()) d.y = v.yMax() - r.yMax();
    }
    if (horizontal) {
        float hidden = r.width - v.width;
        // The same on the horizontal axis, with content that fits pinned to the left edge.
        if (hidden <= 0) d.x = v.xMin() - r.xMin();
        else if (r.xMin() > v.xMin()) d.x = v.xMin() - r.xMin();
        else if (r.xMax() < v.xMax()) d.x = v.xMax() - r.xMax();
    }
    if (d.x != 0 || d.y != 0) moveContent(d);
}

void ScrollRect::onBeginDrag(PointerEventData&) {}
void ScrollRect::onEndDrag(PointerEventData&) {}

void ScrollRect::onDrag(PointerEventData& e) {
    if (!content) return;
    float s = ui::rootScaleFactor(ui::contextOf(*gameObject()).rootCanvas);
    Vec2 before{horizontalNormalizedPosition(), verticalNormalizedPosition()};
    // The pointer's movement is divided by the canvas scale factor to get canvas units: 10 at a
    // factor of 2 moves the content by 5. An axis that is switched off does not move.
    moveContent({horizontal ? e.delta.x / s : 0, vertical ? e.delta.y / s : 0});
    // Clamping comes before the position is read again, so pulling against an end that is already
    // reached raises no event.
    clampContent();
    Vec2 after{horizontalNormalizedPosition(), verticalNormalizedPosition()};
    if (!(after == before)) onValueChanged.invoke(after);
}

void ScrollRect::onScroll(PointerEventData& e) {
    if (!content || e.scrollDelta == 0) return;
    Vec2 before{horizontalNormalizedPosition(), verticalNormalizedPosition()};
    // The wheel drives one axis, horizontal only when vertical is off. With 200 units hidden and a
    // position of 0.5, an amount of 20 lowers the content by 20 and the position becomes 0.6.
    float amount = e.scrollDelta * scrollSensitivity;
    // Wheel up shows what is above: the content moves down.
    if (vertical) moveContent({0, -amount});
    else if (horizontal) moveContent({amount, 0});
    clampContent();
    Vec2 after{horizontalNormalizedPosition(), verticalNormalizedPosition()};
    if (!(after == before)) onValueChanged.invoke(after);
}

}  // namespace eng
