/*
 * Loads the game's content, copies the deployment's store addresses into Global, then registers
 * bus templates, scenes, route slices and shops. The content has to load first, since the
 * addresses are read from it. VersionChecker's store buttons later open links built from those
 * Global values.
 */
#include "content/BuildList.h"

#include "content/RouteServices.h"
#include "content/RouteWorld.h"
#include "content/Scenes.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "state/Catalogue.h"
#include "state/Global.h"

namespace content {

bool registerBuildList() {
    // A filled list marks the work as done. A failed load returns before anything is added, so a
    // later call tries again.
    if (eng::BuildList::count() > 0) return true;
    std::string error;
    if (!GameContent::load(eng::App::contentPath(), error)) {
        eng::Log::error("the game's content could not be loaded: " + error);
        return false;
    }
    const auto& d = GameContent::get().deployment;
    Global::playStoreBase = d.playStoreBase;
    Global::appStoreBase = d.appStoreBase;
    Global::playStoreUrl = d.playStoreUrl;
    Global::appStoreUrl = d.appStoreUrl;

    registerBusTemplates();
    // The order of these calls sets the build order, so MainMenu must stay first.
    eng::BuildList::add("MainMenu", buildMainMenu);      // kMainMenuScene
    eng::BuildList::add("CareerRun", buildCareerRun);    // kCareerRunScene
    eng::BuildList::add("Garage", buildGarage);          // kGarageScene
    registerRouteSlices();                               // "D2N Slice1" .. "D2N Slice5"
    services::registerRouteRepairShops();                // the route's repair shops
    eng::BuildList::add("Traffic Sandbox", buildTrafficSandbox);
    eng::BuildList::add("EscapeRun", buildEscapeRun);
    eng::BuildList::add("ServiceYard", buildServiceYard);
    eng::BuildList::add("Race Prototype", buildRacePrototype);
    registerServiceYardShops();
    return true;
}

}  // namespace content
