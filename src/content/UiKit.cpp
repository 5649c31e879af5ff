/*
 * Builds interface objects in layers: rect() and fill() create an object with a RectTransform, and
 * image(), label() and the controls add an Image, Text or control component to one and set its
 * fields. Composite widgets hang their parts below that object as children and give the control
 * pointers to them. The builders keep no state between calls and hand back a plain pointer to the
 * object or its main component, so a caller can go on adjusting the widget after it is built.
 */
#include "content/UiKit.h"

#include "platform/Joystick.h"
#include "ui/TouchDriving.h"

using namespace eng;

namespace content::ui {

// Keep sortingOrder below 30000, the order of the house-ad panel, or this canvas can cover a shown
// ad.
SceneObject* canvas(const std::string& name, int sortingOrder, SceneObject* parent) {
    auto* o = SceneObject::create(name, parent);
    auto* c = o->addComponent<Canvas>();
    c->sortingOrder = sortingOrder;
    c->referenceResolution = {1280, 720};
    c->scaleMode = CanvasScaleMode::Expand;
    return o;
}

// Positive y points up, so the sign of an inward offset depends on the anchor: {40, 40} from
// kBottomLeft, but {-24, -24} from kTopRight.
SceneObject* rect(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size) {
    auto* o = SceneObject::create(name, parent);
    o->addComponent<RectTransform>()->place(anchor, pos, size);
    return o;
}

SceneObject* fill(SceneObject* parent, const std::string& name) {
    auto* o = SceneObject::create(name, parent);
    o->addComponent<RectTransform>()->stretchToParent();
    return o;
}

Image* strip(SceneObject* parent, const std::string& name, bool top, float height, Color color) {
    auto* o = SceneObject::create(name, parent);
    auto* rt = o->addComponent<RectTransform>();
    // Both anchors and the pivot share this edge, so the strip grows inward from it. The anchors
    // already span the parent's width, which is why sizeDelta.x is 0: it adds to that span.
    float y = top ? 1.0f : 0.0f;
    rt->anchorMin = {0, y};
    rt->anchorMax = {1, y};
    rt->pivot = {0.5f, y};
    rt->sizeDelta = {0, height};
    auto* img = o->addComponent<Image>();
    img->color = color;
    return img;
}

Image* image(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size, Color color) {
    auto* img = rect(parent, name, anchor, pos, size)->addComponent<Image>();
    img->color = color;
    return img;
}

SceneObject* modal(SceneObject* parent, const std::string& name, Color backdrop) {
    auto* o = fill(parent, name);
    o->addComponent<Image>()->color = backdrop;
    return o;
}

// `size` is the font size and `box` the rectangle. Nothing here shrinks the text to fit, so the
// caller must choose a large enough box.
Text* label(SceneObject* parent, const std::string& name, const std::string& text, float size, Vec2 anchor, Vec2 pos,
            Vec2 box, TextAnchor align, Color color, bool bold) {
    auto* t = rect(parent, name, anchor, pos, box)->addComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->alignment = align;
    t->color = color;
    t->bold = bold;
    return t;
}

Button* button(SceneObject* parent, const std::string& name, const std::string& caption, Vec2 anchor, Vec2 pos, Vec2 size,
               std::function<void()> onClick, Color color, float fontSize) {
    auto* o = rect(parent, name, anchor, pos, size);
    o->addComponent<Image>()->color = color;
    auto* b = o->addComponent<Button>();
    // An empty function is not subscribed, since calling an empty std::function throws; such a
    // button can get its listener later through the returned pointer.
    if (onClick) b->onClick.addListener(std::move(onClick));
    auto* t = fill(o, "Label")->addComponent<Text>();
    t->text = caption;
    t->fontSize = fontSize;
    t->bold = true;
    t->color = colors::text;
    return b;
}

Toggle* toggle(SceneObject* parent, const std::string& name, const std::string& caption, Vec2 anchor, Vec2 pos, Vec2 size,
               Color color) {
    auto* o = rect(parent, name, anchor, pos, size);
    o->addComponent<Image>()->color = color;
    auto* tg = o->addComponent<Toggle>();
    constexpr float lamp = 16, inset = 14;
    auto* socket = image(o, "Lamp", kLeft, {inset, 0}, {lamp, lamp}, {0, 0, 0, 0.35f});
    // Lamp and checkmark ignore the pointer, so a press on them goes to the toggle's own image.
    socket->raycastTarget = false;
    auto* check = image(socket->gameObject(), "Checkmark", kCenter, {0, 0}, {lamp, lamp}, colors::accent);
    tg->checkmark = check->gameObject();
    check->gameObject()->setActive(false);
    check->raycastTarget = false;
    // The caption starts at 14 + 16 + 6 = 36 and leaves 8 units free at the right: a toggle 200
    // wide gives it 156. The width must exceed 44 for any caption space to remain.
    float captionLeft = inset + lamp + 6;
    auto* t = rect(o, "Label", kLeft, {captionLeft, 0}, {size.x - captionLeft - 8, size.y})->addComponent<Text>();
    t->text = caption;
    t->fontSize = 22;
    t->bold = true;
    return tg;
}

Slider* slider(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size, Color fillColor, bool interactive) {
    auto* track = image(parent, name, anchor, pos, size, {1, 1, 1, 0.16f});
    auto* s = track->gameObject()->addComponent<Slider>();
    auto* bar = fill(track->gameObject(), "Fill")->addComponent<Image>();
    bar->color = fillColor;
    bar->raycastTarget = false;
    s->fillRect = bar->getComponent<RectTransform>();
    if (interactive) {
        auto* handle = SceneObject::create("Handle", track->gameObject());
        auto* rt = handle->addComponent<RectTransform>();
        // The handle scales with the track's height: a track 20 tall gets a handle 24 wide and 12
        // tall.
        rt->sizeDelta = {size.y * 1.2f, size.y * 0.6f};
        auto* img = handle->addComponent<Image>();
        img->color = colors::text;
        img->raycastTarget = false;
        s->handleRect = rt;
    } else {
        s->setInteractable(false);
        // A display-only bar takes no pointer at all, so presses on it reach whatever lies below.
        track->raycastTarget = false;
    }
    return s;
}

Joystick* drivingStick(SceneObject* parent, SceneObject* host) {
    auto* pad = image(parent, "DriveStick", kBottomLeft, {40, 40}, {220, 220}, {1, 1, 1, 0.18f});
    auto* knob = image(pad->gameObject(), "Knob", kCenter, {0, 0}, {90, 90}, {1, 1, 1, 0.55f});
    // Only the pad takes the pointer, so a touch that begins on the knob still reaches the
    // Joystick on the pad.
    knob->raycastTarget = false;
    auto* stick = pad->gameObject()->addComponent<Joystick>();
    stick->handle = knob->getComponent<RectTransform>();
    stick->handleRange = 0.6f;
    stick->deadZone = 0.08f;
    host->addComponent<TouchDriving>()->stick = stick;
    return stick;
}

InputField* inputField(SceneObject* parent, const std::string& name, const std::string& placeholder, Vec2 anchor, Vec2 pos,
                       Vec2 size, int characterLimit) {
    auto* o = rect(parent, name, anchor, pos, size);
    o->addComponent<Image>()->color = {0.95f, 0.95f, 0.95f, 1};
    auto* f = o->addComponent<InputField>();
    f->characterLimit = characterLimit;
    auto* text = fill(o, "Text")->addComponent<Text>();
    text->color = {0.1f, 0.1f, 0.1f, 1};
    text->fontSize = 24;
    auto* ph = fill(o, "Placeholder")->addComponent<Text>();
    ph->text = placeholder;
    ph->color = {0.5f, 0.5f, 0.5f, 1};
    ph->fontSize = 22;
    // Both texts fill the same box, and the field needs both pointers to tell typed text from the
    // hint.
    f->textComponent = text;
    f->placeholder = ph;
    return f;
}

}  // namespace content::ui
