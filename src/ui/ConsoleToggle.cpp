/*
 * The stored setting decides visibility only at start; the key flips whatever is showing and
 * leaves the setting as it was.
 */
#include "ui/ConsoleToggle.h"

#include "platform/DebugConsole.h"
#include "platform/Input.h"
#include "platform/Settings.h"

using namespace eng;

void ConsoleToggle::start() {
    if (auto* c = getComponent<DebugConsole>()) c->setVisible(Settings::getInt("debugConsole", 1) == 1);
}

void ConsoleToggle::update() {
    if (!Input::getKeyDown(Key::BackQuote)) return;
    if (auto* c = getComponent<DebugConsole>()) c->setVisible(!c->isVisible());
}
