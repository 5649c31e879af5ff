// SettingsPanel.h - the settings screen, built once per scene that offers it (the main menu,
// the run's pause panel): quality and resolution, the four control schemes, the volumes, the
// debug console and the day-and-night option, on a canvas of its own above the scene's.
//
// Its SettingsView and AudioManager sit on an object that is active from the scene's start, so
// the stored choices and volumes apply when the scene begins; the panel opens on demand.
#pragma once

#include "platform/SceneObject.h"

namespace content {

// Builds the screen and returns its panel ("SettingsPanel", closed); open it with setActive(true).
eng::SceneObject* buildSettingsPanel();

}  // namespace content
