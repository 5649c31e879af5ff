#include "content/Scenes.h"

#include "content/UiKit.h"
#include "ui/PlayerNotice.h"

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
    // a low band of the newest lines in the bottom-left corner, clear of the buttons the screens
    // put along the bottom edge. One for the whole process.
    if (!eng::findObject("DebugConsole")) eng::buildDeferred([] {  // its size is set before it awakes
        auto* console = eng::SceneObject::create("DebugConsole");
        eng::keepAcrossLoads(console);
        auto* log = console->addComponent<eng::DebugConsole>();
        log->visibleLines = 4;
        log->fontSize = 14;
        log->bandWidth = 0.3f;
        console->addComponent<ConsoleToggle>();
    });

    // Notices about a recovered save or folders that cannot be written; one for the process.
    if (!PlayerNotice::instance) {
        namespace kit = content::ui;
        auto* go = eng::SceneObject::create("PlayerNotice");
        auto* notice = go->addComponent<PlayerNotice>();
        // its own canvas, switched on only while a notice is up
        auto* canvas = kit::canvas("NoticeCanvas", 20000, go);
        auto* card = kit::image(canvas, "NoticeCard", kit::kBottom, {0, 130}, {700, 210}, kit::colors::panelSolid)->gameObject();
        notice->text = kit::label(card, "Text", "", 19, kit::kTop, {0, -14}, {660, 128}, eng::TextAnchor::MiddleCenter);
        kit::button(card, "OkButton", "OK", kit::kBottom, {0, 14}, {160, 44}, [] {
            if (PlayerNotice::instance) PlayerNotice::instance->Dismiss();
        }, kit::colors::good, 22);
        canvas->setActive(false);
        notice->panel = canvas;
    }
}

}  // namespace content
