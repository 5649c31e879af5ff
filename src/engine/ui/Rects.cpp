// Rects.cpp - canvases, rectangle transforms and the top-down layout context behind them.
//
// Implements: screen-space overlay canvases with constant-pixel or reference-resolution
// scaling, anchors/pivot/anchored position/size delta, local scale about the pivot, canvas
// group inheritance and RectMask2D clipping.
// Does not implement: world-space or camera-space canvases, rotation of rects, pixel
// snapping.
#include <algorithm>
#include <cmath>

#include "engine/ui/UiInternal.h"
#include "platform/Log.h"

namespace eng {

// Computes where each UI object lies by going down from its root canvas. rootContext creates a
// NodeContext, and childContext derives each child's from its parent's; contextOf does this for
// one object and walkCanvas for a whole tree, so both agree. In a context, rect is unscaled and
// canvasRect has the local scales applied; multiplying canvasRect by the root's scale factor gives
// pixels. Rects are computed anew from the transforms on each query, so changes show at once, at a
// cost that grows with depth. Canvases register in awake and must leave in onDestroy, as the
// registry holds raw pointers.
UiRect UiRect::intersect(const UiRect& a, const UiRect& b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    // Rects that are apart or only touch give a zero size, never a negative one: spans 0 to 100
    // and 100 to 150 meet at x0 = x1 = 100 and count as empty.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Relies on the enum running row by row, three to a row, top row first: value 5 gives 5 % 3 = 2,
// so x = 1 (right), and 5 / 3 = 1, so y = 0.5 (middle).
float anchorX(TextAnchor a) { return float(int(a) % 3) * 0.5f; }
float anchorY(TextAnchor a) { return 1.0f - float(int(a) / 3) * 0.5f; }

namespace ui {

namespace {
// A disabled canvas still counts here; only one being destroyed is passed over.
const Canvas* liveCanvasOn(const SceneObject& o) {
    for (auto& c : o.components()) {
        if (c->isDestroying()) continue;
        if (auto* cv = componentAs<Canvas>(c.get())) return cv;
    }
    return nullptr;
}

template <class T>
const T* enabledComponent(const SceneObject& o) {
    for (auto& c : o.components()) {
        if (c->isDestroying()) continue;
        if (auto* t = componentAs<T>(c.get()); t && t->enabled()) return t;
    }
    return nullptr;
}

// Must run after ctx.canvasRect is set, because a mask clips to that rect. Alpha multiplies down
// the tree, 0.5 under 0.5 giving 0.25, unless a group ignores its parents and starts over with its
// own values. That does not lift an inherited clip.
void applyGroupAndMask(NodeContext& ctx, const SceneObject& o) {
    if (const CanvasGroup* g = enabledComponent<CanvasGroup>(o)) {
        if (g->ignoreParentGroups) {
            ctx.alpha = g->alpha;
            ctx.interactable = g->interactable;
            ctx.blocksRaycasts = g->blocksRaycasts;
        } else {
            ctx.alpha *= g->alpha;
            ctx.interactable = ctx.interactable && g->interactable;
            ctx.blocksRaycasts = ctx.blocksRaycasts && g->blocksRaycasts;
        }
    }
    if (enabledComponent<RectMask2D>(o)) {
        ctx.clip = ctx.clipped ? UiRect::intersect(ctx.clip, ctx.canvasRect) : ctx.canvasRect;
        ctx.clipped = true;
    }
}
}  // namespace

float rootScaleFactor(const Canvas* c) { return c ? c->scaleFactor() : 1.0f; }

// On the x axis, with a parent 800 wide, anchors 0 to 0.5, sizeDelta 20, pivot 0.5 and position
// 10: the span is 400, the width 420, the pivot sits at 200 + 10 = 210, and the left edge is 210 -
// 210 = 0.
UiRect rectIn(const RectTransform& rt, const UiRect& p) {
    Vec2 amin{p.x + p.width * rt.anchorMin.x, p.y + p.height * rt.anchorMin.y};
    Vec2 amax{p.x + p.width * rt.anchorMax.x, p.y + p.height * rt.anchorMax.y};
    Vec2 span = amax - amin;
    Vec2 size = span + rt.sizeDelta;
    Vec2 ref{amin.x + span.x * rt.pivot.x, amin.y + span.y * rt.pivot.y};
    Vec2 pivotPos = ref + rt.anchoredPosition();
    return {pivotPos.x - size.x * rt.pivot.x, pivotPos.y - size.y * rt.pivot.y, size.x, size.y};
}

// The root's own anchors, position and scale play no part; its rect starts at the origin and spans
// the whole canvas, or the screen when there is no canvas.
NodeContext rootContext(const SceneObject& root) {
    NodeContext ctx;
    const Canvas* c = liveCanvasOn(root);
    ctx.rootCanvas = c;
    Vec2 size = c ? c->size() : Ui::screenSize();
    ctx.rect = {0, 0, size.x, size.y};
    ctx.canvasRect = ctx.rect;
    applyGroupAndMask(ctx, root);
    return ctx;
}

NodeContext childContext(const NodeContext& parent, const SceneObject& child) {
    NodeContext ctx = parent;
    const RectTransform* rt = child.getComponent<RectTransform>();
    Vec3 lp = child.transform().localPosition();
    Vec2 pivot{0.5f, 0.5f};
    if (rt) {
        ctx.rect = rectIn(*rt, parent.rect);
        pivot = rt->pivot;
    } else {
        ctx.rect = {parent.rect.x + lp.x, parent.rect.y + lp.y, parent.rect.width, parent.rect.height};
    }
    // The children's space is the parent's, scaled about this object's pivot.
    Vec3 s = child.transform().localScale();
    Vec2 pp{ctx.rect.x + ctx.rect.width * pivot.x, ctx.rect.y + ctx.rect.height * pivot.y};
    // The offset keeps the pivot in place: with the pivot at 100 and a scale of 2 it is 100 - 200
    // = -100, so 100 stays at 100 and 150 moves to 200. ctx.rect itself stays unscaled, so
    // children anchor to unscaled sizes and scale enters only through toCanvas.
    Affine local{s.x, s.y, pp.x - pp.x * s.x, pp.y - pp.y * s.y};
    ctx.toCanvas = parent.toCanvas.then(local);
    ctx.canvasRect = ctx.toCanvas.apply(ctx.rect);
    applyGroupAndMask(ctx, child);
    return ctx;
}

NodeContext contextOf(const SceneObject& o) {
    // The chain from the root canvas (the top-most object with a canvas) down to o: on the
    // stack for any interface depth a game builds, on the heap beyond.
    constexpr size_t kInline = 64;
    const SceneObject* inlineChain[kInline];
    std::vector<const SceneObject*> deepChain;
    size_t n = 0;
    for (const SceneObject* p = &o; p; p = p->parentObject()) {
        // Runs once, when the stack array is full: the first 64 entries are copied so that
        // deepChain holds the complete chain.
        if (n == kInline) deepChain.assign(inlineChain, inlineChain + kInline);
        if (n >= kInline) deepChain.push_back(p);
        else inlineChain[n] = p;
        ++n;
    }
    const SceneObject* const* chain = n > kInline ? deepChain.data() : inlineChain;
    size_t rootIdx = n - 1;
    // The chain runs from o upwards, so searching from its end finds the top-most canvas. Objects
    // above that canvas add nothing to the context; without any canvas, the top-most object serves
    // as the root.
    for (size_t i = n; i-- > 0;) {
        if (liveCanvasOn(*chain[i])) { rootIdx = i; break; }
    }
    NodeContext ctx = rootContext(*chain[rootIdx]);
    for (size_t i = rootIdx; i-- > 0;) ctx = childContext(ctx, *chain[i]);
    return ctx;
}

// Visits parents before children and siblings in order, which is the draw order. When fn returns
// false, only the subtree below that object is skipped. A nested canvas starts from contextOf, so
// it keeps the position, alpha and clip of its ancestors.
void walkCanvas(const Canvas& canvas, const std::function<bool(const SceneObject&, const NodeContext&)>& fn) {
    const SceneObject& start = *canvas.gameObject();
    NodeContext ctx = canvas.isRootCanvas() ? rootContext(start) : contextOf(start);
    std::function<void(const SceneObject&, const NodeContext&)> visit = [&](const SceneObject& o, const NodeContext& c) {
        if (!fn(o, c)) return;
        const Transform& t = o.transform();
        for (int i = 0; i < t.childCount(); ++i) {
            const SceneObject* ch = t.child(i)->gameObject();
            if (!ch->activeInHierarchy() || ch->isDestroying()) continue;
            if (liveCanvasOn(*ch)) continue;  // nested canvases draw on their own
            visit(*ch, childContext(c, *ch));
        }
    };
    visit(start, ctx);
}

// Climbs from the object and gives the answer childContext would build top-down. A group's own
// flag is checked before ignoreParentGroups, so a blocking group blocks even when it ignores its
// parents.
bool groupsAllowInteraction(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parentObject()) {
        if (const CanvasGroup* g = enabledComponent<CanvasGroup>(*p)) {
            if (!g->interactable) return false;
            if (g->ignoreParentGroups) return true;
        }
    }
    return true;
}

float groupAlphaOf(const SceneObject& o) {
    float a = 1;
    for (const SceneObject* p = &o; p; p = p->parentObject()) {
        if (const CanvasGroup* g = enabledComponent<CanvasGroup>(*p)) {
            a *= g->alpha;
            if (g->ignoreParentGroups) break;
        }
    }
    return a;
}

}  // namespace ui

// --- Canvas ------------------------------------------------------------------------------------
bool Canvas::isRootCanvas() const {
    for (SceneObject* p = gameObject()->parentObject(); p; p = p->parentObject())
        if (p->getComponent<Canvas>()) return false;
    return true;
}

float Canvas::scaleFactor() const {
    if (!isRootCanvas()) {
        const Canvas* root = this;
        for (SceneObject* p = gameObject()->parentObject(); p; p = p->parentObject())
            if (auto* c = p->getComponent<Canvas>()) root = c;
        return root->scaleFactor();
    }
    if (scaleMode == CanvasScaleMode::ConstantPixelSize) return constantScale > 0 ? constantScale : 1.0f;
    Vec2 screen = Ui::screenSize();
    float rw = referenceResolution.x > 0 ? referenceResolution.x : 1, rh = referenceResolution.y > 0 ? referenceResolution.y : 1;
    // The smaller ratio wins, so the whole reference area fits: a 1920 by 1080 screen with an 800
    // by 600 reference has ratios 2.4 and 1.8 and uses 1.8.
    if (scaleMode == CanvasScaleMode::Expand) return std::min(std::max(1.0f, screen.x) / rw, std::max(1.0f, screen.y) / rh);
    // Blending logarithms treats doubling and halving as equal and opposite: ratios 2 and 0.5 at a
    // match of 0.5 become 1 and -1, average 0, and give a factor of 1, where a plain average would
    // give 1.25.
    float lw = std::log2(std::max(1.0f, screen.x) / rw), lh = std::log2(std::max(1.0f, screen.y) / rh);
    return std::exp2(lerpf(lw, lh, clamp01(matchWidthOrHeight)));
}

Vec2 Canvas::size() const {
    if (!isRootCanvas()) return ui::contextOf(*gameObject()).rect.size();
    return Ui::screenSize() / scaleFactor();
}

namespace {
std::vector<Canvas*>& canvasRegistry() {
    static std::vector<Canvas*> all;
    return all;
}
}  // namespace

void Canvas::awake() { canvasRegistry().push_back(this); }

void Canvas::onDestroy() {
    auto& all = canvasRegistry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::vector<Canvas*> Canvas::activeCanvases() {
    std::vector<Canvas*> out;
    ui::activeCanvases(out);
    return out;
}

void ui::activeCanvases(std::vector<Canvas*>& out) {
    out.clear();
    for (Canvas* c : canvasRegistry()) {
        if (!c->isActiveAndEnabled() || c->isDestroying() || c->gameObject()->isDestroying()) continue;
        bool hidden = false;
        // A nested canvas is hidden as well when a canvas above it is disabled, even though it is
        // enabled itself.
        for (SceneObject* p = c->gameObject()->parentObject(); p && !hidden; p = p->parentObject())
            if (auto* pc = p->getComponent<Canvas>(); pc && !pc->enabled()) hidden = true;
        if (!hidden) out.push_back(c);
    }
    // lowest order first, equal orders in creation order (an insertion sort: a few canvases,
    // and no scratch buffer)
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i; j > 0 && out[j - 1]->sortingOrder > out[j]->sortingOrder; --j) std::swap(out[j - 1], out[j]);
}

// --- RectTransform -------------------------------------------------------------------------------
Vec2 RectTransform::anchoredPosition() const {
    Vec3 p = transform().localPosition();
    return {p.x, p.y};
}
void RectTransform::setAnchoredPosition(Vec2 p) {
    Vec3 l = transform().localPosition();
    transform().setLocalPosition({p.x, p.y, l.z});
}

static UiRect parentRectOf(const RectTransform& rt) {
    const SceneObject* parent = rt.gameObject()->parentObject();
    if (!parent) {
        Vec2 s = Ui::screenSize();
        return {0, 0, s.x, s.y};
    }
    return ui::contextOf(*parent).rect;
}

// The inverse of rectIn's size step: in a parent 800 wide with anchors 0 and 1, a width of 700
// stores a sizeDelta of -100. Set the anchors first, and call it again if the parent's size
// changes and the size must stay exact.
void RectTransform::setSize(Vec2 size) {
    UiRect p = parentRectOf(*this);
    sizeDelta = {size.x - p.width * (anchorMax.x - anchorMin.x), size.y - p.height * (anchorMax.y - anchorMin.y)};
}

void RectTransform::stretchToParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    setAnchoredPosition({0, 0});
}

// Using one point as anchor and pivot measures position from the matching parent corner: (1, 1)
// with position (-10, -10) in an 800 by 600 parent puts the widget's top-right corner at (790,
// 590).
void RectTransform::place(Vec2 anchorAndPivot, Vec2 position, Vec2 size) {
    anchorMin = anchorMax = pivot = anchorAndPivot;
    sizeDelta = size;
    setAnchoredPosition(position);
}

UiRect RectTransform::localRect() const {
    // A root canvas fills the screen whatever its own anchors and size say, so its fields are
    // bypassed.
    if (gameObject()->getComponent<Canvas>() && gameObject()->getComponent<Canvas>()->isRootCanvas())
        return ui::rootContext(*gameObject()).rect;
    return ui::rectIn(*this, parentRectOf(*this));
}

UiRect RectTransform::rectInCanvas() const { return canvasRectOf(*gameObject()); }
UiRect RectTransform::screenRect() const { return screenRectOf(*gameObject()); }
Canvas* RectTransform::canvas() const { return getComponentInParent<Canvas>(); }

UiRect canvasRectOf(const SceneObject& o) { return ui::contextOf(o).canvasRect; }

UiRect screenRectOf(const SceneObject& o) {
    ui::NodeContext c = ui::contextOf(o);
    float s = ui::rootScaleFactor(c.rootCanvas);
    return {c.canvasRect.x * s, c.canvasRect.y * s, c.canvasRect.width * s, c.canvasRect.height * s};
}

}  // namespace eng
