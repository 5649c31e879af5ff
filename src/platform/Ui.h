// Ui.h - the interface toolkit: canvases, rectangle transforms, images, text labels, buttons,
// toggles, sliders, input fields, canvas groups, scroll views and layout groups, with pointer
// hit testing that turns touches and clicks into widget events.
//
// Section map
//   1. Geometry        UiRect, TextAnchor, Sprite
//   2. Events          UiEvent<...> (click and value events), pointer event interfaces
//   3. Canvas          screen-space overlay, sort order, scaling to the screen
//   4. RectTransform   anchors, pivot, anchored position, size; rects in canvas and screen px
//   5. Graphics        Graphic, Image, Text
//   6. CanvasGroup     alpha / interactable / blocksRaycasts for everything below
//   7. Selectables     Button, Toggle, Slider, InputField (tints, interactable)
//   8. ScrollRect, RectMask2D
//   9. Layout groups   Horizontal, Vertical, Grid
//  10. Ui              screen size, hit testing, clicks by path, the draw list for renderers
//
// Widgets are components on scene objects under an object that carries a Canvas. Draw order
// follows the hierarchy: a parent draws before its children, an earlier sibling before a
// later one, and a canvas of higher sortingOrder over one of lower order. Clicks go to the
// top-most raycast target under the point, so a panel drawn over a button takes its clicks.
//
// Coordinates. Canvas units are pixels of the canvas's reference resolution; the canvas
// scales them to the screen (Canvas::scaleFactor). Rectangles in both spaces have their
// origin at the BOTTOM-LEFT and +y up, like platform/Input.h positions.
// A RectTransform's anchored position IS its object's Transform local x/y (canvas units), so
// moving the transform (tweens, panel slides) moves the rect; the local scale scales the rect
// and its children about the pivot. Rotation is ignored by layout, hit testing and drawing.
// An object under a canvas without a RectTransform fills its parent's rect.
//
// Rect queries compute from the current fields; layout groups place their children when the
// UI subsystem runs (each frame, before hit testing and before drawing) or on
// Ui::applyLayouts().
//
// Threads: the frame loop only. Listener calls are guarded: an exception thrown by a listener
// is logged and the remaining listeners still run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/SceneObject.h"

namespace eng {

// ---------------------------------------------------------------------------------------------
// 1. Geometry
// ---------------------------------------------------------------------------------------------
struct UiRect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y = bottom-left corner
    constexpr UiRect() = default;
    constexpr UiRect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vec2 min() const { return {x, y}; }
    constexpr Vec2 max() const { return {x + width, y + height}; }
    constexpr Vec2 size() const { return {width, height}; }
    constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    constexpr bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    constexpr bool operator==(const UiRect&) const = default;
    // The overlap of two rects (zero size when they do not overlap).
    static UiRect intersect(const UiRect& a, const UiRect& b);
};

enum class TextAnchor : int {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};
// 0 left / 0.5 centre / 1 right, and 0 bottom / 0.5 middle / 1 top.
float anchorX(TextAnchor a);
float anchorY(TextAnchor a);

// What an Image shows: a texture, or nothing (a plain rectangle in the image's colour).
// `texture` names an image file relative to the content folder, or is empty; `textureId` is a
// texture the renderer made at run time (0 = none) and wins over the name.
struct Sprite {
    std::string texture;
    uint32_t textureId = 0;
    UiRect uv{0, 0, 1, 1};  // the part of the texture shown, in 0..1 texture coordinates
    bool empty() const { return texture.empty() && textureId == 0; }
    bool operator==(const Sprite&) const = default;
};

// ---------------------------------------------------------------------------------------------
// 2. Events
// ---------------------------------------------------------------------------------------------
// A list of listeners. Persistent listeners are the bindings a scene builder makes (the
// editor-set ones); removeAllListeners() removes only the listeners added at run time, so a
// scene's own binding survives code that rebinds a button. Listeners added or removed while
// the event runs take effect from the next invoke.
template <class... Args>
class UiEvent {
public:
    using Fn = std::function<void(Args...)>;
    int addListener(Fn fn) { return add(std::move(fn), false); }           // returns an id
    int addPersistentListener(Fn fn) { return add(std::move(fn), true); }
    void removeListener(int id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    void removeAllListeners() {
        std::erase_if(entries_, [](const Entry& e) { return !e.persistent; });
    }
    int listenerCount() const { return int(entries_.size()); }
    void invoke(Args... args) const;  // defined in section 10 (guarded calls)

private:
    struct Entry { int id; bool persistent; Fn fn; };
    int add(Fn fn, bool persistent) {
        if (!fn) return 0;
        entries_.push_back({nextId_, persistent, std::move(fn)});
        return nextId_++;
    }
    std::vector<Entry> entries_;
    int nextId_ = 1;
};

namespace detail {
// Runs fn, logging (not throwing) what it throws. `what` names the event for the log line.
void guardedUiCall(const char* what, const std::function<void()>& fn);
}

template <class... Args>
void UiEvent<Args...>::invoke(Args... args) const {
    auto snapshot = entries_;  // a listener may add or remove listeners
    for (auto& e : snapshot) detail::guardedUiCall("ui event listener", [&] { e.fn(args...); });
}

// One pointer (a finger or the mouse) as the event system saw it. Transient: valid only
// during the call that receives it; keep copies of the values, not the reference.
struct PointerEventData {
    int pointerId = 0;            // the touch's fingerId (kMouseFingerId for the mouse)
    Vec2 position;                // screen pixels, bottom-left origin
    Vec2 delta;                   // pixels moved since the last event of this pointer
    Vec2 pressPosition;           // where the pointer went down
    float scrollDelta = 0;        // wheel notches (scroll events)
    bool dragging = false;
    Ref<SceneObject> pressed;     // the object that received the pointer-down, if any
    Ref<SceneObject> hovered;     // the top-most raycast target under the pointer
};

// Implement these on a behaviour to receive pointer events. An event goes to the first
// object, from the hit raycast target up through its parents, with a component that
// implements that event's interface.
struct PointerDownHandler  { virtual ~PointerDownHandler() = default;  virtual void onPointerDown(PointerEventData&) = 0; };
struct PointerUpHandler    { virtual ~PointerUpHandler() = default;    virtual void onPointerUp(PointerEventData&) = 0; };
struct PointerClickHandler { virtual ~PointerClickHandler() = default; virtual void onPointerClick(PointerEventData&) = 0; };
struct PointerEnterHandler { virtual ~PointerEnterHandler() = default; virtual void onPointerEnter(PointerEventData&) = 0; };
struct PointerExitHandler  { virtual ~PointerExitHandler() = default;  virtual void onPointerExit(PointerEventData&) = 0; };
struct BeginDragHandler    { virtual ~BeginDragHandler() = default;    virtual void onBeginDrag(PointerEventData&) = 0; };
struct DragHandler         { virtual ~DragHandler() = default;         virtual void onDrag(PointerEventData&) = 0; };
struct EndDragHandler      { virtual ~EndDragHandler() = default;      virtual void onEndDrag(PointerEventData&) = 0; };
struct ScrollHandler       { virtual ~ScrollHandler() = default;       virtual void onScroll(PointerEventData&) = 0; };

constexpr float kDragThresholdPixels = 5.0f;  // pointer travel before a press becomes a drag

// ---------------------------------------------------------------------------------------------
// 3. Canvas
// ---------------------------------------------------------------------------------------------
// ScaleWithScreenSize blends the width and height ratios (matchWidthOrHeight); Expand scales
// by the smaller ratio, so the canvas is never smaller than the reference resolution in either
// direction and a layout made for it fits any screen shape (wide, tall or portrait).
enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize, Expand };

// A screen-space overlay covering the whole screen. Disabling the canvas (setEnabled(false))
// hides it and everything below it and stops its clicks. A Canvas below another canvas draws
// with its own sortingOrder, in its parent's rect.
class Canvas : public Copyable<Canvas> {
public:
    int sortingOrder = 0;
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;  // 0 follows the width, 1 the height, between: blended
    float constantScale = 1.0f;       // ConstantPixelSize: canvas units -> pixels

    float scaleFactor() const;        // pixels per canvas unit
    Vec2 size() const;                // the root canvas's size in canvas units
    bool isRootCanvas() const;

    // Active and enabled canvases, lowest sortingOrder first (drawn first); equal orders
    // keep creation order. Root canvases and nested ones alike.
    static std::vector<Canvas*> activeCanvases();

    // Canvases register while they exist, so finding them never walks the whole world.
    void awake() override;
    void onDestroy() override;
};

// ---------------------------------------------------------------------------------------------
// 4. RectTransform
// ---------------------------------------------------------------------------------------------
class RectTransform : public Copyable<RectTransform, Component> {
public:
    Vec2 anchorMin{0.5f, 0.5f};  // in the parent's rect, 0..1
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};      // in this rect, 0..1
    Vec2 sizeDelta{100, 100};    // size minus the anchors' span (the size when anchors meet)

    Vec2 anchoredPosition() const;           // the transform's local x, y
    void setAnchoredPosition(Vec2 p);
    // Sets sizeDelta so that the rect has this size in canvas units.
    void setSize(Vec2 size);
    // Anchors spanning the whole parent, zero offsets: fills the parent.
    void stretchToParent();
    // Anchors and pivot at one point of the parent, size as given, at `position` from it.
    void place(Vec2 anchorAndPivot, Vec2 position, Vec2 size);

    UiRect localRect() const;     // in the parent's unscaled space (canvas units)
    UiRect rectInCanvas() const;  // in the root canvas, canvas units, after scales
    UiRect screenRect() const;    // in screen pixels
    Vec2 size() const { return localRect().size(); }

    Canvas* canvas() const;       // the nearest canvas at or above this object
};

// The rect of any object under a canvas (filled parent when it has no RectTransform).
UiRect screenRectOf(const SceneObject& o);
UiRect canvasRectOf(const SceneObject& o);

// ---------------------------------------------------------------------------------------------
// 5. Graphics
// ---------------------------------------------------------------------------------------------
class Selectable;

// Something the renderer draws in its object's rect.
class Graphic : public Behaviour {
public:
    Color color = Color::white();
    bool raycastTarget = true;   // takes pointer hits (and so blocks what is below)

    // The colour to draw: colour x the tint of the selectable using it x canvas-group alpha.
    Color drawColor() const;
    // Colour x tint, without the canvas groups.
    Color tintedColor() const;
    // The product of the canvas groups' alphas above (1 without groups).
    float groupAlpha() const;
    // Whether it takes pointer hits now: active, enabled, raycastTarget, no group above with
    // blocksRaycasts false.
    bool isRaycastable() const;

protected:
    Graphic() = default;
    Graphic(const Graphic& o) : Behaviour(o), color(o.color), raycastTarget(o.raycastTarget) {}

private:
    friend class Selectable;
    Ref<Selectable> tintedBy_;
};

enum class ImageType { Simple, Filled };

class Image : public Copyable<Image, Graphic> {
public:
    Sprite sprite;             // empty: a plain rectangle in `color`
    ImageType type = ImageType::Simple;
    float fillAmount = 1.0f;   // Filled: the part shown, from the left, 0..1
    bool preserveAspect = false;
};

// A label. Text is UTF-8; the renderer lays it out in the rect with the alignment, wrapping
// at the rect's width when `wrap` is set. Measuring is the renderer's (platform/Render.h).
class Text : public Copyable<Text, Graphic> {
public:
    Text() { raycastTarget = false; }  // labels do not take clicks unless asked to
    std::string text;
    float fontSize = 24;       // canvas units; fontSizePixels() is what to draw
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;
    bool bold = false;
    float fontSizePixels() const;
    void setText(std::string t) { text = std::move(t); }
};

// ---------------------------------------------------------------------------------------------
// 6. CanvasGroup
// ---------------------------------------------------------------------------------------------
class CanvasGroup : public Copyable<CanvasGroup> {
public:
    float alpha = 1.0f;            // multiplies the alpha of everything below
    bool interactable = true;      // false: selectables below ignore clicks
    bool blocksRaycasts = true;    // false: graphics below take no hits (clicks pass through)
    bool ignoreParentGroups = false;
};

// ---------------------------------------------------------------------------------------------
// 7. Selectables
// ---------------------------------------------------------------------------------------------
struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.0f;
};

enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

// The base of interactive widgets: interactable flag, colour tints on a target graphic (the
// Image on the same object unless set), and the pointer state that picks the tint.
class Selectable : public Behaviour,
                   public PointerDownHandler, public PointerUpHandler,
                   public PointerEnterHandler, public PointerExitHandler {
public:
    ColorBlock colors;

    bool interactable() const { return interactable_; }
    void setInteractable(bool v) { interactable_ = v; }
    // interactable, enabled, active, and every canvas group above interactable.
    bool isInteractable() const;
    SelectionState state() const;
    Color currentTint() const;

    Graphic* targetGraphic() const;
    void setTargetGraphic(Graphic* g);

    void onPointerDown(PointerEventData&) override;
    void onPointerUp(PointerEventData&) override;
    void onPointerEnter(PointerEventData&) override;
    void onPointerExit(PointerEventData&) override;
    void awake() override;

protected:
    Selectable() = default;
    Selectable(const Selectable& o) : Behaviour(o), colors(o.colors), interactable_(o.interactable_) {}
    bool pressed_ = false;
    bool hovered_ = false;

private:
    bool interactable_ = true;
    Ref<Graphic> target_;
};

class Button : public Copyable<Button, Selectable>, public PointerClickHandler {
public:
    UiEvent<> onClick;
    void onPointerClick(PointerEventData&) override;  // invokes onClick when interactable
};

class Toggle : public Copyable<Toggle, Selectable>, public PointerClickHandler {
public:
    UiEvent<bool> onValueChanged;
    Ref<SceneObject> checkmark;  // shown while on (its active flag follows isOn)

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);                // notifies when the value changes
    void setIsOnWithoutNotify(bool on);
    void onPointerClick(PointerEventData&) override;  // flips isOn when interactable

private:
    bool isOn_ = false;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Copyable<Slider, Selectable>, public DragHandler, public BeginDragHandler {
public:
    UiEvent<float> onValueChanged;
    Ref<RectTransform> fillRect;    // its anchors are set to show the value
    Ref<RectTransform> handleRect;  // its anchors are set to sit at the value
    SliderDirection direction = SliderDirection::LeftToRight;

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void setMinValue(float v);      // re-clamps the value (notifying when it changes)
    void setMaxValue(float v);
    bool wholeNumbers() const { return whole_; }
    void setWholeNumbers(bool w);

    float value() const { return value_; }
    void setValue(float v);         // clamped (and rounded with wholeNumbers); notifies on change
    void setValueWithoutNotify(float v);
    float normalizedValue() const;  // 0..1 between min and max
    void setNormalizedValue(float t);

    void onPointerDown(PointerEventData& e) override;
    void onBeginDrag(PointerEventData& e) override;
    void onDrag(PointerEventData& e) override;

private:
    float clampValue(float v) const;
    void set(float v, bool notify);
    void updateVisuals();
    void setFromPointer(Vec2 screenPos);
    float min_ = 0, max_ = 1, value_ = 0;
    bool whole_ = false;
};

// A single-line text entry. Text is UTF-8; the caret and the limit count characters (code
// points), not bytes. Typed text has control characters and malformed UTF-8 removed.
class InputField : public Copyable<InputField, Selectable>, public PointerClickHandler {
public:
    UiEvent<const std::string&> onValueChanged;  // after every change of the text
    UiEvent<const std::string&> onEndEdit;       // Return, or focus lost
    Ref<Text> textComponent;                     // shows the text (kept in sync)
    Ref<Text> placeholder;                       // shown while the text is empty
    int characterLimit = 0;                      // 0: no limit

    const std::string& text() const { return text_; }
    void setText(std::string t);                 // sanitised, cut to the limit; notifies
    void setTextWithoutNotify(std::string t);
    void clear() { setText(""); }

    bool isFocused() const;
    void activate();                             // takes keyboard focus (caret at the end)
    void deactivate();                           // drops focus and raises onEndEdit

    int caretPosition() const { return caret_; }
    void setCaretPosition(int p);                // clamped to 0..length
    int length() const;                          // characters

    // Editing at the caret, as the keyboard does it while focused.
    void insert(const std::string& utf8);        // respects the limit; notifies
    void backspace();
    void deleteForward();
    void submit();                               // Return: raises onEndEdit, keeps focus off

    void onPointerClick(PointerEventData&) override;  // focuses when interactable
    void onDisable() override;

private:
    void changed(bool notify);
    std::string text_;
    int caret_ = 0;
};

// ---------------------------------------------------------------------------------------------
// 8. ScrollRect, RectMask2D
// ---------------------------------------------------------------------------------------------
// Clips the drawing and the hits of everything below it to its own rect.
class RectMask2D : public Copyable<RectMask2D> {};

// Scrolls `content` inside `viewport` (its own rect when unset) by dragging or the wheel.
// Normalised positions: horizontal 0 = left edge shown, 1 = right edge; vertical 1 = top
// edge shown, 0 = bottom edge. Content smaller than the viewport stays at 0 (left) / 1 (top).
class ScrollRect : public Copyable<ScrollRect>, public BeginDragHandler, public DragHandler,
                   public EndDragHandler, public ScrollHandler {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = false;
    bool vertical = true;
    float scrollSensitivity = 30.0f;   // canvas units per wheel notch
    UiEvent<Vec2> onValueChanged;      // (horizontal, vertical) normalised position

    float horizontalNormalizedPosition() const;
    void setHorizontalNormalizedPosition(float v);
    float verticalNormalizedPosition() const;
    void setVerticalNormalizedPosition(float v);

    void onBeginDrag(PointerEventData&) override;
    void onDrag(PointerEventData&) override;
    void onEndDrag(PointerEventData&) override;
    void onScroll(PointerEventData&) override;

private:
    UiRect viewRect() const;           // the viewport, canvas units
    void moveContent(Vec2 canvasDelta);
    void clampContent();
};

// ---------------------------------------------------------------------------------------------
// 9. Layout groups
// ---------------------------------------------------------------------------------------------
struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Places the active children of its object. Children are anchored at the group's top-left
// and moved and (where the group controls size) resized; a child with a LayoutElement that
// ignores layout is left alone.
// Groups register while they exist, and a group is laid out again only when something it
// reads or places changed since its last layout: its fields, its rect, its children (which are
// active, their rects and places), so an unchanged interface costs no layout work per frame.
class LayoutGroup : public Behaviour {
public:
    Padding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    // Grow (or shrink) this object's own size along the layout direction to fit its children,
    // so a scroll view's content follows a list's length.
    bool fitContent = false;
    virtual void applyLayout() = 0;
    // A digest of everything the layout depends on and sets, in the group's current state.
    virtual uint64_t layoutState() const;
    // Forces a layout at the next pass (for changes the digest cannot see).
    void setLayoutDirty() { laidOut_ = 0; }

    void awake() override;
    void onDestroy() override;

protected:
    LayoutGroup() = default;
    LayoutGroup(const LayoutGroup& o) : Behaviour(o), padding(o.padding), childAlignment(o.childAlignment), fitContent(o.fitContent) {}
    std::vector<RectTransform*> layoutChildren() const;

private:
    friend struct Ui;
    uint64_t laidOut_ = 0;  // layoutState() right after the last layout; 0: never laid out
};

// Rows (Horizontal) or lists (Vertical): children one after the other with `spacing` between.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = false;       // set the children's widths
    bool childControlHeight = false;      // set the children's heights
    bool childForceExpandWidth = false;   // with control: share the free space
    bool childForceExpandHeight = false;
    bool reverseArrangement = false;
    void applyLayout() override;
    uint64_t layoutState() const override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}
    HorizontalOrVerticalLayoutGroup(const HorizontalOrVerticalLayoutGroup&) = default;

private:
    bool vertical_;
};

class HorizontalLayoutGroup : public Copyable<HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup> {
public:
    HorizontalLayoutGroup() : Copyable(false) {}
    HorizontalLayoutGroup(const HorizontalLayoutGroup&) = default;
};
class VerticalLayoutGroup : public Copyable<VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup> {
public:
    VerticalLayoutGroup() : Copyable(true) {}
    VerticalLayoutGroup(const VerticalLayoutGroup&) = default;
};

// Cells of `cellSize` filled row by row from the top-left (or column by column), wrapping at
// the group's width (height) unless a fixed count is set.
class GridLayoutGroup : public Copyable<GridLayoutGroup, LayoutGroup> {
public:
    enum class Axis { Horizontal, Vertical };        // which way cells fill first
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;
    void applyLayout() override;
    uint64_t layoutState() const override;
};

// Per-child layout options.
class LayoutElement : public Copyable<LayoutElement, Component> {
public:
    bool ignoreLayout = false;
};

// ---------------------------------------------------------------------------------------------
// 10. Ui
// ---------------------------------------------------------------------------------------------
// One thing to draw, in order. Pointers are valid until the scene changes (this frame).
struct UiDrawItem {
    enum class Kind { Image, Text };
    Kind kind = Kind::Image;
    const Graphic* graphic = nullptr;  // the Image or Text
    const Canvas* canvas = nullptr;    // the canvas it belongs to
    UiRect screenRect;                 // pixels, bottom-left origin
    Color color;                       // final colour: tint and canvas-group alpha applied
    bool clipped = false;              // true: draw only inside clipRect (pixels)
    UiRect clipRect;
    // Image
    const Sprite* sprite = nullptr;
    ImageType imageType = ImageType::Simple;
    float fillAmount = 1;
    // Text
    const std::string* text = nullptr;
    float fontSizePixels = 0;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;
    bool bold = false;
};

// Result of a click made through Ui::click: what the hit test found and who handled it.
struct UiClickResult {
    Ref<SceneObject> hit;       // the top-most raycast target under the point (null: nothing)
    Ref<SceneObject> handler;   // the object whose click handler took the click (null: none)
    explicit operator bool() const { return bool(handler); }
};

struct Ui {
    // Screen size in pixels: the drawing resolution of platform/Render.h's Screen (the
    // configured window size, 1280x720 by default, headless). setScreenSize sets that
    // resolution, keeping the full-screen flag (for tests of other screen sizes).
    static Vec2 screenSize();
    static void setScreenSize(int width, int height);

    // Places the children of every active layout group (top-down). The UI subsystem does it
    // every frame; call it to read positions without running a frame.
    static void applyLayouts();

    // The top-most raycast target at a screen point, or null. Canvases of higher sortingOrder
    // first; within a canvas, the last drawn target wins.
    static SceneObject* raycast(Vec2 screenPos);

    // Clicks at once, without a window, through the same hit testing as a real pointer: a
    // press and a release at the centre of the widget's screen rect. The path is
    // "Root/Child/Grandchild" from a root object's name, or a single object name found
    // anywhere. A covered widget's click goes to its cover. Logs one warning when the path
    // is not found or the widget is inactive, and returns an empty result.
    static UiClickResult click(std::string_view path);
    static UiClickResult click(const Component* widget);
    static UiClickResult click(const SceneObject* widget);
    static UiClickResult clickAt(Vec2 screenPos);

    // Every graphic to draw this frame, in draw order (all active canvases, lowest
    // sortingOrder first). Computed from the current state; a renderer calls it once per frame.
    static std::vector<UiDrawItem> drawList();
    // The draw list of one canvas (what is below it, stopping at nested canvases).
    static void collectDrawItems(const Canvas& canvas, std::vector<UiDrawItem>& out);

    // The input field that has keyboard focus, or null.
    static InputField* focusedInputField();
    static void setFocus(InputField* field);  // null drops focus
};

}  // namespace eng
