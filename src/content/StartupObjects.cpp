#include "content/Scenes.h"

#include "platform/DebugConsole.h"
#include "platform/SceneObject.h"
#include "ui/ConsoleToggle.h"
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

    // The log console, shown as the stored setting "debugConsole" says (the ` key toggles it):
    // a narrow band of the newest lines. One for the whole process.
    if (!eng::findObject("DebugConsole")) eng::buildDeferred([] {  // its size is set before it awakes
        auto* console = eng::SceneObject::create("DebugConsole");
        eng::keepAcrossLoads(console);
        auto* log = console->addComponent<eng::DebugConsole>();
        log->visibleLines = 4;
        log->fontSize = 14;
        console->addComponent<ConsoleToggle>();
    });
}

}  // namespace content
