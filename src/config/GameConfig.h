// GameConfig.h - the remote configuration document read before online play, and the installed
// build's own versions (the same record): a JSON object whose member names are the fields
// below. A member missing from a document keeps its default, so a document written before a
// member existed still reads.
#pragma once

#include <string>

struct GameConfig {
    std::string gameName;        // carried along; no decision reads it
    std::string androidVersion;  // the current version of the Android build
    std::string iOSVersion;      // ... of the iOS build
    std::string desktopVersion;  // ... of the desktop builds (Linux and others); none by default
    bool isMaintaining = false;  // the online service is closed for maintenance

    // Reads a document; false when the text is not a JSON object or a member has another type.
    static bool FromJson(const std::string& text, GameConfig& out);
    // The installed build: every platform's version is the game's own (App::version()).
    static GameConfig Installed();
};
