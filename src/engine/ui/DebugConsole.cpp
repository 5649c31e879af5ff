// DebugConsole.cpp - the log console behaviour.
//
// Implements: collecting log lines with levels (from any thread), a bounded history, labels
// coloured by level at the bottom of the screen, showing and hiding through its canvas.
// Does not implement: scrolling back through older lines, filtering, typed commands.
#include "platform/DebugConsole.h"

#include <algorithm>

namespace eng {

Color DebugConsole::colorFor(LogLevel level) {
    switch (level) {
        case LogLevel::Warning: return {1.0f, 0.85f, 0.2f, 1};
        case LogLevel::Error: return {1.0f, 0.35f, 0.3f, 1};
        default: return {0.9f, 0.9f, 0.9f, 1};
    }
}

void DebugConsole::awake() {
    Canvas* c = getComponent<Canvas>();
    if (!c) c = gameObject()->addComponent<Canvas>();
    c->sortingOrder = sortingOrder;
    if (!getComponent<RectTransform>()) gameObject()->addComponent<RectTransform>();
    canvas_ = c;

    // A dark band along the bottom of the screen, from its left edge, holding one label per
    // visible line (longer lines are cut at the band's edge).
    auto* panel = SceneObject::create("ConsolePanel", gameObject());
    auto* rt = panel->addComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {std::clamp(bandWidth, 0.05f, 1.0f), 0};
    rt->pivot = {0.5f, 0};
    rt->sizeDelta = {0, float(std::max(1, visibleLines)) * fontSize * 1.25f + 8};
    rt->setAnchoredPosition({0, 0});
    panel->addComponent<RectMask2D>();
    auto* bg = panel->addComponent<Image>();
    bg->color = {0, 0, 0, 0.55f};
    bg->raycastTarget = false;
    auto* list = panel->addComponent<VerticalLayoutGroup>();
    list->padding = {6, 6, 4, 4};
    list->childControlWidth = true;
    list->childAlignment = TextAnchor::LowerLeft;
    panel_ = panel;
    for (int i = 0; i < std::max(0, visibleLines); ++i) {
        auto* lo = SceneObject::create("Line" + std::to_string(i), panel);
        auto* lrt = lo->addComponent<RectTransform>();
        lrt->sizeDelta = {100, fontSize * 1.25f};
        auto* t = lo->addComponent<Text>();
        t->fontSize = fontSize;
        t->alignment = TextAnchor::MiddleLeft;
        t->wrap = false;
        t->raycastTarget = false;
        labels_.push_back(t);
    }

    subscription_ = Log::subscribe([this](LogLevel l, const std::string& s) { receive(l, s); });
    dirty_ = true;
}

DebugConsole::~DebugConsole() {
    if (subscription_) Log::unsubscribe(subscription_);
}

void DebugConsole::onDestroy() {
    if (subscription_) Log::unsubscribe(subscription_);
    subscription_ = 0;
}

// Called by the log under its lock, possibly on another thread: store only.
void DebugConsole::receive(LogLevel level, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({level, line});
    while (int(lines_.size()) > std::max(1, maxLines)) lines_.pop_front();
    dirty_ = true;
}

void DebugConsole::update() {
    bool dirty;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dirty = dirty_;
        dirty_ = false;
    }
    if (dirty) refresh();
}

void DebugConsole::refresh() {
    std::vector<ConsoleLine> shown;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = std::min(lines_.size(), labels_.size());
        shown.assign(lines_.end() - std::ptrdiff_t(n), lines_.end());
    }
    for (size_t i = 0; i < labels_.size(); ++i) {
        Text* t = labels_[i].get();
        if (!t) continue;
        bool used = i < shown.size();
        t->gameObject()->setActive(used);
        if (!used) continue;
        t->text = shown[i].text;
        t->color = colorFor(shown[i].level);
    }
}

Canvas* DebugConsole::canvas() const { return canvas_.get(); }

void DebugConsole::setVisible(bool visible) {
    if (Canvas* c = canvas_.get()) c->setEnabled(visible);
}

bool DebugConsole::isVisible() const {
    Canvas* c = canvas_.get();
    return c && c->enabled() && gameObject()->activeInHierarchy();
}

std::vector<ConsoleLine> DebugConsole::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

void DebugConsole::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    dirty_ = true;
}

std::vector<const Text*> DebugConsole::labels() const {
    std::vector<const Text*> out;
    for (auto& r : labels_) if (Text* t = r.get(); t && t->gameObject()->activeSelf()) out.push_back(t);
    return out;
}

}  // namespace eng
