// Scenes.h - the builders of the game's scenes, one per scene, registered in BuildList.cpp.
#pragma once

#include "platform/Scene.h"

namespace content {

// Places the start-up objects every entry scene holds (GameData), with their starter values.
void placeStartupObjects();

void buildMainMenu(eng::Scene& scene);

}  // namespace content
