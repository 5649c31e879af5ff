/*
 * Applies one opacity to both canvas groups, stores it and repaints the choice buttons. Waking and
 * enabling send the stored value down the same path as a button press, so it is also written back
 * each time.
 */
#include "ui/UISettings.h"

#include <charconv>
#include <string>

#include "platform/Log.h"
#include "platform/Settings.h"

using namespace eng;

namespace {
constexpr const char* kAlphaKey = "canvasGroupAlpha";

// The shortest text that reads back as the same float: "0", "0.5", "1", "0.25".
std::string shortFloat(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating zero, so the string is cut at the end pointer it returns.
    return std::string(buf, r.ptr);
}

void paintButton(const Ref<Button>& b, Color c) {
    if (!b) return;
    // The cast gives null for a target graphic that is not an Image, and such a button keeps its
    // colour.
    if (auto* image = dynamic_cast<Image*>(b->targetGraphic())) image->color = {c.r, c.g, c.b, 1.0f};
}
}  // namespace

void UISettings::awake() { applyStoredAlpha(); }
void UISettings::onEnable() { applyStoredAlpha(); }

void UISettings::applyStoredAlpha() { SetCanvasGroupAlpha(Settings::getFloat(kAlphaKey, 1.0f)); }

void UISettings::SetCanvasGroupAlpha(float value) {
    Settings::setFloat(kAlphaKey, value);
    if (controllCanvasGroup) controllCanvasGroup->alpha = value;
    if (dashboardCanvasGroup) dashboardCanvasGroup->alpha = value;
    SetActiveButtonColor(value);
}

void UISettings::SetActiveButtonColor(float value) {
    SetAllBtnColorToNormal();
    Log::info("Value: " + shortFloat(value));
    // Exact comparison works because 0 and 0.5 have exact float values; 0.25 would mark the third
    // button.
    size_t chosen = value == 0.0f ? 0 : (value == 0.5f ? 1 : 2);
    if (chosen < buttons.size()) paintButton(buttons[chosen], selectColor);
}

void UISettings::SetAllBtnColorToNormal() {
    for (const auto& b : buttons) paintButton(b, normalColor);
}
