#include "content/Scenes.h"

#include "platform/SceneObject.h"
#include "state/GameData.h"

namespace content {

void placeStartupObjects() {
    auto* go = eng::SceneObject::create("GameData");
    auto* gd = go->addComponent<GameData>();
    // The starter bus is the first bus of the first brand in its first colour, which is also
    // the profile's selection on a fresh install.
    gd->defaultBrand = 0;
    gd->defaultBus = 0;
    gd->defaultSkin = 0;
}

}  // namespace content
