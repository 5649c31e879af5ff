// A headless engine with a 1280x720 screen and helpers that build small widget trees.
#pragma once

#include <string>

#include "common/EngineFixture.h"
#include "platform/Ui.h"

class UiTest : public EngineTest {
protected:
    // A root canvas with a 1:1 scale (reference resolution = screen size).
    eng::SceneObject* canvas(const std::string& name = "Canvas", int sortingOrder = 0) {
        auto* o = eng::SceneObject::create(name);
        auto* c = o->addComponent<eng::Canvas>();
        c->sortingOrder = sortingOrder;
        c->referenceResolution = {1280, 720};
        o->addComponent<eng::RectTransform>();
        return o;
    }
    // An object with a rect anchored at its parent's bottom-left corner: `pos` is its
    // bottom-left corner in the parent.
    eng::SceneObject* box(eng::SceneObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size) {
        auto* o = eng::SceneObject::create(name, parent);
        auto* rt = o->addComponent<eng::RectTransform>();
        rt->place({0, 0}, pos, size);
        return o;
    }
    eng::Image* image(eng::SceneObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size) {
        return box(parent, name, pos, size)->addComponent<eng::Image>();
    }
    eng::Button* button(eng::SceneObject* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size, int* clicks = nullptr) {
        auto* o = box(parent, name, pos, size);
        o->addComponent<eng::Image>();
        auto* b = o->addComponent<eng::Button>();
        if (clicks) b->onClick.addListener([clicks] { ++*clicks; });
        return b;
    }
};
