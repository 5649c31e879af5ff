#include "ui/ConsoleToggle.h"

#include "platform/DebugConsole.h"
#include "platform/Input.h"

using namespace eng;

void ConsoleToggle::start() {
    if (auto* c = getComponent<DebugConsole>(); c && startHidden) c->hide();
}

void ConsoleToggle::update() {
    if (!Input::getKeyDown(Key::BackQuote)) return;
    if (auto* c = getComponent<DebugConsole>()) c->setVisible(!c->isVisible());
}
