// UiInternal.h - what the files of engine/ui share: the per-object layout context (rect,
// scale, canvas-group state, clipping) computed top-down from the root canvas, and the
// handler lookup of the event system. Not for game code.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/Engine.h"
#include "platform/Ui.h"

namespace eng::ui {

// Adds the interface's event system subsystem. Called from engine/Backends.cpp.
void installUi(const EngineConfig& cfg);

// Forgets the focused input field without ending its edit (engine shutdown: no listener of a
// scene being torn down is called).
void dropFocusSilently();

// Scale-and-translate map from an object's own space to its root canvas's space.
struct Affine {
    float sx = 1, sy = 1, tx = 0, ty = 0;
    Vec2 apply(Vec2 p) const { return {p.x * sx + tx, p.y * sy + ty}; }
    UiRect apply(const UiRect& r) const {
        Vec2 a = apply(r.min()), b = apply(r.max());
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    }
    Affine then(const Affine& inner) const {  // this ∘ inner
        return {sx * inner.sx, sy * inner.sy, sx * inner.tx + tx, sy * inner.ty + ty};
    }
};

// Everything about one object that depends on its ancestors.
struct NodeContext {
    UiRect rect;               // the object's rect in its parent's space (canvas units)
    Affine toCanvas;           // the object's own space -> root canvas space
    UiRect canvasRect;         // toCanvas.apply(rect)
    float alpha = 1;           // canvas groups' alpha product
    bool interactable = true;  // every canvas group above allows interaction
    bool blocksRaycasts = true;
    bool clipped = false;      // inside a RectMask2D
    UiRect clip;               // canvas units
    const Canvas* rootCanvas = nullptr;
};

// The context of the root canvas (or of a root object outside any canvas).
NodeContext rootContext(const SceneObject& root);
// The context of `child`, given its parent's.
NodeContext childContext(const NodeContext& parent, const SceneObject& child);
// The context of any object, computed from its root down.
NodeContext contextOf(const SceneObject& o);

// The local rect of a RectTransform inside a parent rect (both in the parent's space).
UiRect rectIn(const RectTransform& rt, const UiRect& parentRect);

float rootScaleFactor(const Canvas* rootCanvas);

// Walks a canvas's tree in draw order (parent first, then children by sibling index),
// skipping inactive objects and stopping at nested canvases. The visitor may return false to
// skip an object's children.
void walkCanvas(const Canvas& canvas, const std::function<bool(const SceneObject&, const NodeContext&)>& fn);

// First component from `o` up through its parents that implements H and is live.
template <class H>
std::pair<SceneObject*, H*> findHandler(SceneObject* o) {
    for (; o; o = o->parentObject()) {
        if (!o->activeInHierarchy()) continue;
        for (auto& c : o->components()) {
            if (c->isDestroying()) continue;
            auto* h = componentAs<H>(c.get());
            if (!h) continue;
            if (c->isBehaviour() && !static_cast<Behaviour*>(c.get())->isActiveAndEnabled()) continue;
            return {o, h};
        }
    }
    return {nullptr, nullptr};
}

// Canvas::activeCanvases into a buffer the caller keeps (no allocation once it has grown).
void activeCanvases(std::vector<Canvas*>& out);

// The active canvas groups above (and on) an object allow interaction / their alpha.
bool groupsAllowInteraction(const SceneObject& o);
float groupAlphaOf(const SceneObject& o);

}  // namespace eng::ui
