// DrivingControlsHud.h - the run HUD's on-screen driving controls, one set per control
// scheme (see ui/DrivingControls.h), under one canvas group whose opacity the pause panel sets.
#pragma once

#include "platform/Ui.h"

namespace content {

// Builds the controls on `canvas` (the HUD) and returns their canvas group.
eng::CanvasGroup* buildDrivingControls(eng::SceneObject* canvas);

}  // namespace content
