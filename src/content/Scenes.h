// Scenes.h - the builders of the game's scenes, one per scene, registered in BuildList.cpp.
#pragma once

#include "platform/Scene.h"

namespace content {

// Places the start-up objects every entry scene holds (GameData), with their starter values.
void placeStartupObjects();

// Registers a template for every bus of the catalogue under the catalogue's names.
void registerBusTemplates();

void buildMainMenu(eng::Scene& scene);
void buildCareerRun(eng::Scene& scene);
void buildGarage(eng::Scene& scene);

// Build indices.
constexpr int kMainMenuScene = 0;
constexpr int kCareerRunScene = 1;
constexpr int kGarageScene = 2;

}  // namespace content
