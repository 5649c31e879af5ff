#include "content/BuildList.h"

#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace content {

bool registerBuildList() {
    if (eng::BuildList::count() > 0) return true;
    // The main menu: a placeholder until its own builder lands.
    eng::BuildList::add("MainMenu", [](eng::Scene&) { eng::SceneObject::create("MainMenu"); });
    return true;
}

}  // namespace content
