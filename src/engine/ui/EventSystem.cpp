// EventSystem.cpp - hit testing, the pointer event dispatch that turns touches and mouse
// clicks into widget events each frame, clicks by path for tests, and the draw list that a
// renderer draws.
//
// Implements: the top-most rule across canvases (sort order) and within one (draw order),
// raycast targets, canvas groups and masks; press/release/click, drag with a threshold
// (a drag that starts on another object cancels the press's click), mouse hover, the wheel;
// keyboard editing of the focused input field.
// Does not implement: keyboard or gamepad navigation between widgets, world-space raycasts.
//
// Headless and windowed alike: pointers come from platform/Input.h, which is fed by SDL or
// by a script, so tests go through the same path as the player.
#include <algorithm>
#include <map>

#include "engine/core/EngineCore.h"
#include "engine/ui/UiInternal.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Render.h"

namespace eng {

namespace {

// Each frame, beginFrame brings the layouts up to date and then handles touches, hover and wheel,
// and keys, in that order. A press raycasts and stores in PointerState which objects get the down,
// click and drag events. Later moves and the release work from those stored references, not from
// what lies under the finger, except that a click also needs the release to find the same click
// object again. Ui::clickAt runs the same press and release on a local PointerState, so the live
// pointer map is left alone. Drawing and hit testing share walkCanvas, so what is drawn last wins
// the hit.
constexpr int kSyntheticPointer = -1000;  // Ui::click's pointer

// State of one pointer from press to release. The targets are Refs read with get() at each use,
// because a handler may destroy an object in the meantime; an empty one means the event is not
// sent.
struct PointerState {
    PointerEventData data;
    Ref<SceneObject> downTarget;   // received onPointerDown
    Ref<SceneObject> clickTarget;  // will receive onPointerClick if released over it
    Ref<SceneObject> dragTarget;   // receives the drag events
    bool eligibleForClick = false;
};

std::map<int, PointerState>& pointers() {
    static std::map<int, PointerState> p;
    return p;
}
Ref<SceneObject>& hoverTarget() {
    static Ref<SceneObject> h;
    return h;
}

// Calls the first component on the target that implements H and is neither being destroyed nor
// disabled; later ones on the same object get nothing. Returning right after the call also means
// the component loop never resumes over a list the handler may have changed.
template <class H, class F>
void send(SceneObject* target, F&& call) {
    if (!target) return;
    // The handler is looked up again at send time: the object may have changed since the press.
    for (auto& c : target->components()) {
        if (c->isDestroying()) continue;
        auto* h = componentAs<H>(c.get());
        if (!h) continue;
        if (c->isBehaviour() && !static_cast<Behaviour*>(c.get())->isActiveAndEnabled()) continue;
        detail::guardedUiCall("pointer event handler", [&] { call(*h); });
        return;
    }
}

// Everything under a point that takes hits, in draw order, for one canvas.
SceneObject* raycastCanvas(const Canvas& canvas, Vec2 screenPos) {
    // Node rects are in canvas units, so the point is divided by the root canvas's scale: at a
    // factor of 2, pixel (400, 300) is tested as (200, 150).
    float s = ui::rootScaleFactor(ui::contextOf(*canvas.gameObject()).rootCanvas);
    Vec2 p = screenPos / s;
    SceneObject* top = nullptr;
    ui::walkCanvas(canvas, [&](const SceneObject& o, const ui::NodeContext& c) {
        if (c.clipped && !c.clip.contains(p)) return false;  // its children are clipped as well
        // Children are still visited, since a CanvasGroup further down that ignores its parent
        // groups can turn raycast blocking on again.
        if (!c.blocksRaycasts) return true;
        for (auto& comp : o.components()) {
            auto* g = componentAs<Graphic>(comp.get());
            if (!g || comp->isDestroying() || !g->raycastTarget || !g->isActiveAndEnabled()) continue;
            // No early exit here: parents are visited before children and siblings in order, so
            // each later match overwrites the earlier one and the last drawn object remains.
            if (c.canvasRect.contains(p)) top = const_cast<SceneObject*>(&o);
            break;
        }
        return true;
    });
    return top;
}

// Resolves the three targets separately, so one press can send down and click to a button and
// drags to another object. The targets are stored before onPointerDown is sent, so the handler
// runs with the press fully recorded.
void pointerDown(PointerState& ps) {
    auto& d = ps.data;
    SceneObject* hit = Ui::raycast(d.position);
    d.hovered = hit;
    d.pressPosition = d.position;
    d.delta = {};
    d.dragging = false;
    auto [downObj, downH] = ui::findHandler<PointerDownHandler>(hit);
    auto [clickObj, clickH] = ui::findHandler<PointerClickHandler>(hit);
    auto [dragObj, dragH] = ui::findHandler<DragHandler>(hit);
    (void)downH; (void)clickH; (void)dragH;
    // A press elsewhere drops the keyboard focus of an input field.
    if (InputField* f = Ui::focusedInputField(); f && clickObj != f->gameObject()) f->deactivate();
    ps.downTarget = downObj;
    ps.clickTarget = clickObj;
    ps.dragTarget = dragObj;
    ps.eligibleForClick = clickObj != nullptr;
    d.pressed = downObj ? downObj : clickObj;
    if (downObj) send<PointerDownHandler>(downObj, [&](PointerDownHandler& h) { h.onPointerDown(d); });
}

// Updates the position even when nothing is being dragged, because pointerUp raycasts at the
// stored position. A move of zero length sends no event but still leaves delta at zero.
void pointerMove(PointerState& ps, Vec2 pos) {
    auto& d = ps.data;
    d.delta = pos - d.position;
    d.position = pos;
    if (d.delta.x == 0 && d.delta.y == 0) return;
    SceneObject* drag = ps.dragTarget.get();
    if (!drag) return;
    // The distance is measured from the press position, not from the last move, so many small
    // steps add up to a drag. The move that crosses the threshold sends onBeginDrag and then,
    // below, the first onDrag.
    if (!d.dragging && (pos - d.pressPosition).length() >= kDragThresholdPixels) {
        d.dragging = true;
        send<BeginDragHandler>(drag, [&](BeginDragHandler& h) { h.onBeginDrag(d); });
        // Dragging something other than what was pressed (a list under a button) cancels the
        // press: the button is released and will not be clicked.
        if (SceneObject* down = ps.downTarget.get(); down && down != drag) {
            send<PointerUpHandler>(down, [&](PointerUpHandler& h) { h.onPointerUp(d); });
            ps.downTarget.reset();
        }
        // When the same object takes both click and drag, it stays eligible and can still be
        // clicked after a drag.
        if (ps.clickTarget.get() != drag) ps.eligibleForClick = false;
    }
    if (d.dragging) send<DragHandler>(drag, [&](DragHandler& h) { h.onDrag(d); });
}

// Sends up, then click, then end of drag, and clears the targets last because all three events
// read them. The down target gets its up event wherever the pointer is released; the click also
// needs the release to resolve to the object that was pressed.
void pointerUp(PointerState& ps) {
    auto& d = ps.data;
    SceneObject* hit = Ui::raycast(d.position);
    d.hovered = hit;
    if (SceneObject* down = ps.downTarget.get()) send<PointerUpHandler>(down, [&](PointerUpHandler& h) { h.onPointerUp(d); });
    auto [clickObj, clickH] = ui::findHandler<PointerClickHandler>(hit);
    (void)clickH;
    SceneObject* pressed = ps.clickTarget.get();
    if (ps.eligibleForClick && pressed && pressed == clickObj)
        send<PointerClickHandler>(pressed, [&](PointerClickHandler& h) { h.onPointerClick(d); });
    if (d.dragging) {
        if (SceneObject* drag = ps.dragTarget.get()) send<EndDragHandler>(drag, [&](EndDragHandler& h) { h.onEndDrag(d); });
    }
    d.dragging = false;
    ps.downTarget.reset();
    ps.clickTarget.reset();
    ps.dragTarget.reset();
}

void processPointers() {
    auto& ps = pointers();
    for (const Touch& t : Input::touches()) {
        auto& p = ps[t.fingerId];
        switch (t.phase) {
            case TouchPhase::Began:
                // Starts from a fresh state, so a reused finger id inherits no targets or drag
                // from an earlier press.
                p = PointerState{};
                p.data.pointerId = t.fingerId;
                p.data.position = t.position;
                pointerDown(p);
                break;
            case TouchPhase::Moved:
                pointerMove(p, t.position);
                break;
            case TouchPhase::Stationary:
                p.data.delta = {};
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                // The last position is applied before the release, so the raycast in pointerUp
                // uses it and a final jump past the threshold still counts as a drag.
                pointerMove(p, t.position);
                pointerUp(p);
                ps.erase(t.fingerId);
                break;
        }
    }
    // Pointers whose touch vanished without an end (input reset): release them.
    for (auto it = ps.begin(); it != ps.end();) {
        bool live = it->first == kSyntheticPointer;
        for (const Touch& t : Input::touches()) if (t.fingerId == it->first) live = true;
        if (!live) { pointerUp(it->second); it = ps.erase(it); }
        else ++it;
    }
}

void processHoverAndWheel() {
    if (!Input::mousePresent()) return;
    PointerEventData d;
    d.pointerId = kMouseFingerId;
    d.position = Input::mousePosition();
    SceneObject* hit = Ui::raycast(d.position);
    d.hovered = hit;
    auto [enterObj, enterH] = ui::findHandler<PointerEnterHandler>(hit);
    (void)enterH;
    SceneObject* old = hoverTarget().get();
    // Compares the objects that handle hover, not the raw hits, so moving between two graphics
    // that resolve to the same handler sends neither exit nor enter. The exit goes out before the
    // enter, and the stored target already names the new object when its enter handler runs.
    if (old != enterObj) {
        if (old) send<PointerExitHandler>(old, [&](PointerExitHandler& h) { h.onPointerExit(d); });
        hoverTarget() = enterObj;
        if (enterObj) send<PointerEnterHandler>(enterObj, [&](PointerEnterHandler& h) { h.onPointerEnter(d); });
    }
    if (float w = Input::mouseScrollDelta(); w != 0) {
        d.scrollDelta = w;
        SceneObject* obj = ui::findHandler<ScrollHandler>(hit).first;
        if (obj) send<ScrollHandler>(obj, [&](ScrollHandler& sh) { sh.onScroll(d); });
    }
}

void processKeyboard() {
    InputField* f = Ui::focusedInputField();
    if (!f) return;
    Ref<InputField> field(f);
    // Editing may run callbacks that destroy the field or take its focus, so this is asked again
    // before each further key. The Ref notices a destroyed field where the raw pointer f would
    // dangle.
    auto live = [&] { return field.get() != nullptr && field->isFocused(); };
    if (!Input::inputString().empty()) f->insert(Input::inputString());
    if (!live()) return;
    if (Input::getKeyDown(Key::Backspace)) f->backspace();
    if (live() && Input::getKeyDown(Key::Delete)) f->deleteForward();
    if (live() && Input::getKeyDown(Key::LeftArrow)) f->setCaretPosition(f->caretPosition() - 1);
    if (live() && Input::getKeyDown(Key::RightArrow)) f->setCaretPosition(f->caretPosition() + 1);
    if (live() && Input::getKeyDown(Key::Home)) f->setCaretPosition(0);
    if (live() && Input::getKeyDown(Key::End)) f->setCaretPosition(f->length());
    if (live() && (Input::getKeyDown(Key::Return) || Input::getKeyDown(Key::Escape))) f->submit();
}

class UiSubsystem final : public Subsystem {
public:
    const char* name() const override { return "ui"; }
    int order() const override { return -90; }  // right after input
    // Layouts come first so hit tests see current rects. Pointers come before keys, so a press
    // that drops the focus keeps this frame's typing out of the old field.
    void beginFrame() override {
        Ui::applyLayouts();
        processPointers();
        processHoverAndWheel();
        processKeyboard();
    }
    // Layouts again after the frame's changes, so drawing sees final positions.
    void lateUpdate() override { Ui::applyLayouts(); }
    // Pointers and hover live in function statics that outlast the subsystem, so they are emptied
    // here; installUi does the same before a new start.
    void onShutdown() override {
        pointers().clear();
        hoverTarget().reset();
        ui::dropFocusSilently();
    }
};

// The part before the first slash must name a root object and the rest is looked up below it:
// "Menu/Play" searches the root "Menu" for "Play". If several roots share the name, the search
// goes on until one of them has the rest. Only a name without a slash falls back to findObject.
SceneObject* resolvePath(std::string_view path) {
    if (path.empty()) return nullptr;
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    SceneObject* found = nullptr;
    detail::forEachRoot([&](SceneObject& r) {
        if (found || r.name() != first) return;
        if (slash == std::string_view::npos) { found = &r; return; }
        if (Transform* t = r.transform().find(path.substr(slash + 1))) found = t->gameObject();
    });
    if (!found && slash == std::string_view::npos) found = findObject(path);
    return found;
}

}  // namespace

namespace ui {
void installUi(const EngineConfig& cfg) {
    (void)cfg;
    pointers().clear();
    hoverTarget().reset();
    dropFocusSilently();
    Engine::addSubsystem(std::make_shared<UiSubsystem>());
}
}  // namespace ui

// At least 1 by 1, so code that divides by the screen size or takes its logarithm gets a positive
// number.
Vec2 Ui::screenSize() { return {float(std::max(1, Screen::width())), float(std::max(1, Screen::height()))}; }
void Ui::setScreenSize(int w, int h) {
    assert(w > 0 && h > 0 && "Ui::setScreenSize: width and height must be positive");
    if (w > 0 && h > 0) Screen::setResolution(w, h, Screen::fullScreen());
}

SceneObject* Ui::raycast(Vec2 screenPos) {
    static std::vector<Canvas*> canvases;  // kept between calls: hit testing allocates nothing
    ui::activeCanvases(canvases);
    // The list is sorted with the lowest order first, so it is read backwards; a hit on a higher
    // canvas hides everything on the canvases below it.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it)
        if (SceneObject* hit = raycastCanvas(**it, screenPos)) return hit;
    return nullptr;
}

UiClickResult Ui::clickAt(Vec2 pos) {
    applyLayouts();
    PointerState ps;
    ps.data.pointerId = kSyntheticPointer;
    ps.data.position = pos;
    pointerDown(ps);
    UiClickResult r;
    r.hit = ps.data.hovered;
    bool eligible = ps.eligibleForClick;
    // Read before pointerUp, which clears the click target.
    SceneObject* target = ps.clickTarget.get();
    pointerUp(ps);
    // Repeats pointerUp's own test for a click, so handler is set only when press and release led
    // to the same object. The hit field instead reports what the press found, which shows when
    // another widget covered the target.
    if (eligible && target && ps.data.hovered.get() && ui::findHandler<PointerClickHandler>(ps.data.hovered.get()).first == target)
        r.handler = target;
    return r;
}

UiClickResult Ui::click(const SceneObject* o) {
    if (!o) {
        Log::warning("Ui::click: no widget given");
        return {};
    }
    if (!o->activeInHierarchy()) {
        Log::warning("Ui::click: '" + o->name() + "' is inactive");
        return {};
    }
    // Needed before screenRectOf, or the click could aim at the centre of an outdated rect. The
    // second pass inside clickAt lays out only groups whose state has changed since.
    applyLayouts();
    return clickAt(screenRectOf(*o).center());
}

UiClickResult Ui::click(const Component* c) {
    if (!c) {
        Log::warning("Ui::click: no widget given");
        return {};
    }
    return click(c->gameObject());
}

UiClickResult Ui::click(std::string_view path) {
    SceneObject* o = resolvePath(path);
    if (!o) {
        Log::warning("Ui::click: no object at '" + std::string(path) + "'");
        return {};
    }
    return click(o);
}

// Appends to out without clearing it, which drawList uses to join the canvases from the lowest
// order up. Items hold pointers to the components and to their sprite and text fields, so they are
// valid only as long as those components exist.
void Ui::collectDrawItems(const Canvas& canvas, std::vector<UiDrawItem>& out) {
    float s = ui::rootScaleFactor(ui::contextOf(*canvas.gameObject()).rootCanvas);
    auto toScreen = [s](const UiRect& r) { return UiRect{r.x * s, r.y * s, r.width * s, r.height * s}; };
    ui::walkCanvas(canvas, [&](const SceneObject& o, const ui::NodeContext& c) {
        for (auto& comp : o.components()) {
            if (comp->isDestroying()) continue;
            auto* g = componentAs<Graphic>(comp.get());
            if (!g || !g->isActiveAndEnabled()) continue;
            UiDrawItem item;
            item.graphic = g;
            item.canvas = &canvas;
            item.screenRect = toScreen(c.canvasRect);
            item.clipped = c.clipped;
            item.clipRect = toScreen(c.clip);
            item.color = g->tintedColor();
            item.color.a *= c.alpha;
            if (auto* img = componentAs<Image>(comp.get())) {
                item.kind = UiDrawItem::Kind::Image;
                item.sprite = &img->sprite;
                item.imageType = img->type;
                item.fillAmount = img->fillAmount;
            } else if (auto* txt = componentAs<Text>(comp.get())) {
                item.kind = UiDrawItem::Kind::Text;
                item.text = &txt->text;
                // Text follows the vertical scale alone: size 20 under a local scale of 1.5 on a
                // canvas with factor 2 gives 60 pixels. The absolute value keeps a flipped
                // object's font size positive.
                item.fontSizePixels = txt->fontSize * std::fabs(c.toCanvas.sy) * s;
                item.alignment = txt->alignment;
                item.wrap = txt->wrap;
                item.bold = txt->bold;
            } else {
                continue;
            }
            out.push_back(item);
        }
        return true;
    });
}

std::vector<UiDrawItem> Ui::drawList() {
    std::vector<UiDrawItem> out;
    for (Canvas* c : Canvas::activeCanvases()) collectDrawItems(*c, out);
    return out;
}

}  // namespace eng
