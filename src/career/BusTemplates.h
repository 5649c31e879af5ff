// BusTemplates.h - display and drivable bus templates looked up by the names the catalogue
// gives (Bus::showBusTemplate, offlineBusTemplate, ...).
//
// The catalogue only carries names; the scene content registers a template under each name
// (BusTemplates::registerTemplate("Bus Classic Show", tpl)) before a scene that shows or spawns
// buses is built. Registering a name again replaces the earlier template.
#pragma once

#include <string>

#include "platform/SceneObject.h"

struct BusTemplates {
    static void registerTemplate(const std::string& name, eng::Template t);
    // The template registered under `name`, or nullptr. The pointer stays valid until the same
    // name is registered again or clear() runs; do not keep it across those.
    static const eng::Template* find(const std::string& name);
    static void clear();  // forgets every template (tests)
};
