// UISettings.h - how opaque the on-screen driving controls and the dashboard are.
//
// The player picks fully hidden (0), half transparent (0.5) or fully opaque (1) with three
// buttons; the choice is kept in the stored setting "canvasGroupAlpha" (default 1.0) and the
// chosen button is coloured `selectColor`, the others `normalColor` (both at full alpha).
#pragma once

#include <vector>

#include "platform/Math.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"

class UISettings : public eng::Behaviour {
public:
    // Set by the scene.
    eng::Ref<eng::CanvasGroup> controllCanvasGroup;   // the on-screen driving controls
    eng::Ref<eng::CanvasGroup> dashboardCanvasGroup;  // the dashboard
    std::vector<eng::Ref<eng::Button>> buttons;       // the buttons for 0, 0.5 and 1, in that order
    eng::Color selectColor = eng::Color::white();     // the chosen button (alpha ignored)
    eng::Color normalColor = eng::Color::gray();      // the other buttons (alpha ignored)

    // Stores the opacity, applies it to both groups and marks the matching button. Bound to
    // the three buttons with 0, 0.5 and 1.
    void SetCanvasGroupAlpha(float value);

    void awake() override;
    void onEnable() override;

private:
    // Marks the button of `value`: exactly 0 -> first, exactly 0.5 -> second, else the third.
    void SetActiveButtonColor(float value);
    void SetAllBtnColorToNormal();
    void applyStoredAlpha();
};
