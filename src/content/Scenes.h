// Scenes.h - the builders of the game's scenes, one per scene, registered in BuildList.cpp.
#pragma once

#include <string>

#include "platform/Scene.h"

namespace content {

// Places the start-up objects every entry scene holds (GameData), with their starter values.
void placeStartupObjects();

// Registers a template for every bus of the catalogue under the catalogue's names.
void registerBusTemplates();

void buildMainMenu(eng::Scene& scene);
void buildCareerRun(eng::Scene& scene);
void buildGarage(eng::Scene& scene);
void buildTrafficSandbox(eng::Scene& scene);
// The escape mission ("EscapeRun"): a bus, an airfield and a cargo plane to drive into.
void buildEscapeRun(eng::Scene& scene);
// A short road with every road service on it ("ServiceYard"): a toll plaza, a fuel station, a
// restaurant, two repair spots, the services' HUD and the rescue helicopter.
void buildServiceYard(eng::Scene& scene);
void buildRacePrototype(eng::Scene& scene);  // "Race Prototype": the race outside the online game
// The yard's repair shops, scenes of their own that its repair spots load additively.
void registerServiceYardShops();
// A moment the yard starts at ("toll", "fuel", "helicopter"; empty: none), for pictures.
extern std::string serviceYardMoment;

// Build indices.
constexpr int kMainMenuScene = 0;
constexpr int kCareerRunScene = 1;
constexpr int kGarageScene = 2;

}  // namespace content
