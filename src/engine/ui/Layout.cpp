// Layout.cpp - layout groups that place their children as rows, lists and grids.
//
// Implements: padding, spacing, child alignment, controlling and expanding child sizes, a
// reversed order, fixed or flexible grid columns/rows, and fitting the group's own size to
// its content (so a scroll view's content grows with its list).
// Does not implement: preferred/minimum sizes taken from text or images, flexible weights.
//
// Children are anchored at the group's top-left corner; a child's size is its current rect
// size unless the group controls it. Inactive children and children whose LayoutElement
// ignores layout take no place.
//
// Groups register while they exist. A pass visits the registered groups top-down and lays out
// only those whose layoutState() differs from the one recorded right after their last layout,
// so an interface that did not change costs a digest per group per frame and no layout.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/ui/UiInternal.h"

namespace eng {

namespace {
std::vector<LayoutGroup*>& groupRegistry() {
    static std::vector<LayoutGroup*> all;
    return all;
}

// A hash of the values a layout depends on, a word at a time (each word mixed in with one
// multiply and a shift, which carries every bit of it into the whole state; the groups are
// digested every frame, so it must be cheap).
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    void add(float f) { add(uint64_t(std::bit_cast<uint32_t>(f))); }
    void add(bool b) { add(uint64_t(b)); }
    void add(int i) { add(uint64_t(uint32_t(i))); }
    void add(Vec2 v) { add(v.x); add(v.y); }
    void add(const UiRect& r) { add(r.x); add(r.y); add(r.width); add(r.height); }
    void add(const Padding& p) { add(p.left); add(p.right); add(p.top); add(p.bottom); }
    void add(const void* p) { add(uint64_t(reinterpret_cast<uintptr_t>(p))); }
};

// The group's own rect and settings, and every child's presence, rect fields and place.
void digestCommon(Digest& d, const LayoutGroup& g) {
    const RectTransform* own = g.getComponent<RectTransform>();
    d.add(static_cast<const void*>(own));
    if (!own) return;
    d.add(own->localRect());
    d.add(own->anchorMin); d.add(own->anchorMax); d.add(own->pivot); d.add(own->sizeDelta);
    d.add(g.padding);
    d.add(int(g.childAlignment));
    d.add(g.fitContent);
    const Transform& t = g.transform();
    for (int i = 0; i < t.childCount(); ++i) {
        const SceneObject* c = t.child(i)->gameObject();
        d.add(static_cast<const void*>(c));
        d.add(c->activeInHierarchy() && !c->isDestroying());
        const RectTransform* rt = c->getComponent<RectTransform>();
        d.add(static_cast<const void*>(rt));
        if (!rt) continue;
        const LayoutElement* le = c->getComponent<LayoutElement>();
        d.add(le && le->ignoreLayout);
        d.add(rt->anchorMin); d.add(rt->anchorMax); d.add(rt->pivot); d.add(rt->sizeDelta);
        d.add(rt->anchoredPosition());
    }
}

// The depth of an object below its root (parents are laid out before their children).
int depthOf(const SceneObject* o) {
    int d = 0;
    for (const SceneObject* p = o->parentObject(); p; p = p->parentObject()) ++d;
    return d;
}

// True when the group sits under a root canvas that is shown (layout groups act only there).
bool underShownCanvas(const LayoutGroup& g) {
    const Canvas* root = nullptr;
    for (const SceneObject* o = g.gameObject(); o; o = o->parentObject())
        if (const Canvas* c = o->getComponent<Canvas>()) root = c;
    return root && root->isActiveAndEnabled() && !root->isDestroying() && !root->gameObject()->isDestroying();
}
}  // namespace

void LayoutGroup::awake() { groupRegistry().push_back(this); }

void LayoutGroup::onDestroy() {
    auto& all = groupRegistry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

uint64_t LayoutGroup::layoutState() const {
    Digest d;
    digestCommon(d, *this);
    return d.h | 1;  // never 0, the "never laid out" mark
}

uint64_t HorizontalOrVerticalLayoutGroup::layoutState() const {
    Digest d;
    digestCommon(d, *this);
    d.add(spacing);
    d.add(childControlWidth); d.add(childControlHeight);
    d.add(childForceExpandWidth); d.add(childForceExpandHeight);
    d.add(reverseArrangement);
    d.add(vertical_);
    return d.h | 1;
}

uint64_t GridLayoutGroup::layoutState() const {
    Digest d;
    digestCommon(d, *this);
    d.add(cellSize); d.add(spacing);
    d.add(int(startAxis)); d.add(int(constraint)); d.add(constraintCount);
    return d.h | 1;
}

std::vector<RectTransform*> LayoutGroup::layoutChildren() const {
    std::vector<RectTransform*> out;
    const Transform& t = transform();
    for (int i = 0; i < t.childCount(); ++i) {
        SceneObject* c = t.child(i)->gameObject();
        if (!c->activeInHierarchy() || c->isDestroying()) continue;
        RectTransform* rt = c->getComponent<RectTransform>();
        if (!rt) continue;
        if (auto* le = c->getComponent<LayoutElement>(); le && le->ignoreLayout) continue;
        out.push_back(rt);
    }
    return out;
}

namespace {

// Puts a child's top-left corner at (x, y) below the parent's top-left corner (y grows down).
void placeTopLeft(RectTransform& rt, float x, float y, Vec2 size) {
    rt.anchorMin = rt.anchorMax = {0, 1};
    rt.sizeDelta = size;
    rt.setAnchoredPosition({x + size.x * rt.pivot.x, -(y + size.y * (1 - rt.pivot.y))});
}

// Resizes the group's own rect along one axis (0 = x, 1 = y), keeping its anchors.
void fitAxis(RectTransform& own, int axis, float size) {
    Vec2 s = own.size();
    if (axis == 0) s.x = size; else s.y = size;
    own.setSize(s);
}

}  // namespace

void HorizontalOrVerticalLayoutGroup::applyLayout() {
    RectTransform* own = getComponent<RectTransform>();
    if (!own) return;
    auto kids = layoutChildren();
    if (reverseArrangement) std::reverse(kids.begin(), kids.end());
    const int n = int(kids.size());
    const int main = vertical_ ? 1 : 0;
    bool controlMain = vertical_ ? childControlHeight : childControlWidth;
    bool expandMain = vertical_ ? childForceExpandHeight : childForceExpandWidth;
    bool controlCross = vertical_ ? childControlWidth : childControlHeight;

    std::vector<Vec2> sizes;
    for (RectTransform* k : kids) sizes.push_back(k->size());
    float sumSpacing = spacing * float(std::max(0, n - 1));

    Vec2 ownSize = own->size();
    float padMainStart = vertical_ ? padding.top : padding.left;
    float padMainEnd = vertical_ ? padding.bottom : padding.right;
    float padCrossStart = vertical_ ? padding.left : padding.top;
    float padCrossEnd = vertical_ ? padding.right : padding.bottom;
    float innerMain = (main ? ownSize.y : ownSize.x) - padMainStart - padMainEnd;
    float innerCross = (main ? ownSize.x : ownSize.y) - padCrossStart - padCrossEnd;

    auto mainOf = [&](Vec2& v) -> float& { return main ? v.y : v.x; };
    auto crossOf = [&](Vec2& v) -> float& { return main ? v.x : v.y; };
    if (controlMain && expandMain && n > 0 && !fitContent) {
        float each = std::max(0.0f, (innerMain - sumSpacing) / float(n));
        for (auto& s : sizes) mainOf(s) = each;
    }
    if (controlCross) for (auto& s : sizes) crossOf(s) = std::max(0.0f, innerCross);

    float total = sumSpacing;
    for (auto& s : sizes) total += mainOf(s);
    if (fitContent) {
        fitAxis(*own, main, total + padMainStart + padMainEnd);
        innerMain = total;
    }

    // Alignment: where the run of children sits when it is shorter than the group.
    float alignMain = main ? 1 - anchorY(childAlignment) : anchorX(childAlignment);  // 0 start .. 1 end
    float alignCross = main ? anchorX(childAlignment) : 1 - anchorY(childAlignment);
    float pos = padMainStart + std::max(0.0f, innerMain - total) * alignMain;
    for (int i = 0; i < n; ++i) {
        Vec2 s = sizes[size_t(i)];
        float cross = padCrossStart + std::max(0.0f, innerCross - crossOf(s)) * alignCross;
        if (main) placeTopLeft(*kids[size_t(i)], cross, pos, s);
        else placeTopLeft(*kids[size_t(i)], pos, cross, s);
        pos += mainOf(s) + spacing;
    }
}

void GridLayoutGroup::applyLayout() {
    RectTransform* own = getComponent<RectTransform>();
    if (!own) return;
    auto kids = layoutChildren();
    const int n = int(kids.size());
    if (n == 0) {
        if (fitContent) fitAxis(*own, startAxis == Axis::Horizontal ? 1 : 0, startAxis == Axis::Horizontal ? padding.top + padding.bottom : padding.left + padding.right);
        return;
    }
    Vec2 ownSize = own->size();
    float innerW = ownSize.x - padding.left - padding.right, innerH = ownSize.y - padding.top - padding.bottom;
    auto fitting = [](float inner, float cell, float gap) {
        return std::max(1, int(std::floor((inner + gap + 1e-3f) / std::max(1e-3f, cell + gap))));
    };
    int cols = 1, rows = 1;
    int count = std::max(1, constraintCount);
    if (constraint == Constraint::FixedColumnCount) {
        cols = count;
        rows = (n + cols - 1) / cols;
    } else if (constraint == Constraint::FixedRowCount) {
        rows = count;
        cols = (n + rows - 1) / rows;
    } else if (startAxis == Axis::Horizontal) {
        cols = std::min(n, fitting(innerW, cellSize.x, spacing.x));
        rows = (n + cols - 1) / cols;
    } else {
        rows = std::min(n, fitting(innerH, cellSize.y, spacing.y));
        cols = (n + rows - 1) / rows;
    }
    float blockW = float(cols) * cellSize.x + float(cols - 1) * spacing.x;
    float blockH = float(rows) * cellSize.y + float(rows - 1) * spacing.y;
    if (fitContent) {
        if (startAxis == Axis::Horizontal) { fitAxis(*own, 1, blockH + padding.top + padding.bottom); innerH = blockH; }
        else { fitAxis(*own, 0, blockW + padding.left + padding.right); innerW = blockW; }
    }
    float x0 = padding.left + std::max(0.0f, innerW - blockW) * anchorX(childAlignment);
    float y0 = padding.top + std::max(0.0f, innerH - blockH) * (1 - anchorY(childAlignment));
    for (int i = 0; i < n; ++i) {
        int col, row;
        if (startAxis == Axis::Horizontal) { col = i % cols; row = i / cols; }
        else { row = i % rows; col = i / rows; }
        placeTopLeft(*kids[size_t(i)], x0 + float(col) * (cellSize.x + spacing.x), y0 + float(row) * (cellSize.y + spacing.y), cellSize);
    }
}

void Ui::applyLayouts() {
    // Top-down, so a group sizes its children before they place theirs; again while a pass
    // changed something, so a parent sees the size a child's fitted content gave it.
    struct Entry { int depth; size_t registered; LayoutGroup* group; };
    static std::vector<Entry> order;  // kept between frames
    order.clear();
    const auto& all = groupRegistry();
    for (size_t i = 0; i < all.size(); ++i) {
        LayoutGroup* g = all[i];
        if (g->isActiveAndEnabled() && !g->isDestroying() && underShownCanvas(*g)) order.push_back({depthOf(g->gameObject()), i, g});
    }
    if (order.empty()) return;
    // by depth, then in the order the groups registered (no scratch buffer, unlike a stable sort)
    std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        return a.depth != b.depth ? a.depth < b.depth : a.registered < b.registered;
    });
    for (int pass = 0; pass < 4; ++pass) {
        bool changed = false;
        for (const Entry& e : order) {
            LayoutGroup* g = e.group;
            if (g->layoutState() == g->laidOut_) continue;
            detail::guardedUiCall("layout", [&] { g->applyLayout(); });
            g->laidOut_ = g->layoutState();
            changed = true;
        }
        if (!changed) break;
    }
}

}  // namespace eng
