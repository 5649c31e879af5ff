#include "content/Scenes.h"

#include "platform/SceneObject.h"

namespace content {

void buildMainMenu(eng::Scene&) {
    placeStartupObjects();
    eng::SceneObject::create("MainMenu");
}

}  // namespace content
