// OnlineMenu.h - the main menu's online screens: the ONLINE button with its ad-gate bar, the
// version-check panels, the region choice, the room browser, the room-creation form, the room
// view with its player entries, the password prompt, the private-room form and the notices
// (kicked, room full, race started), with the controllers behind them.
#pragma once

#include "platform/SceneObject.h"

class VersionChecker;
class MultiplayerController;
class LobbyController;

namespace content {

struct OnlineMenu {
    VersionChecker* versionChecker = nullptr;
    MultiplayerController* multiplayer = nullptr;
    LobbyController* lobby = nullptr;
};

// Builds the screens on `canvas`; the ONLINE button goes on `mainPanel` at `buttonPos` (left
// anchored, 300 x 60), and `mainPanel` is what online play hides and shows again on leaving.
// Build it before the menu's loading panel, which must cover these screens.
OnlineMenu buildOnlineMenu(eng::SceneObject* canvas, eng::SceneObject* mainPanel, eng::Vec2 buttonPos);

}  // namespace content
