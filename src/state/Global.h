// Global.h — the process-wide game state: static fields only, read and written directly by every
// subsystem on the frame loop (no locks, no accessors). Initialised once before first use and
// alive for the whole process; nothing resets it as a whole.
//
// ownedVehicles, playerData, totalCoin and fuel mirror the save file: GameData loads them from
// the save (ownedVehicles and playerData become the very records the loaded UserData holds)
// and writes them back after every change.
#pragma once

#include <memory>
#include <string>

#include "state/save/SaveRecords.h"

class Global {
public:
    Global() = delete;

    static int fuel;              // fuel units held; saved
    static int selectedTerminal;  // start terminal of the next run: 0 "Dhaka", 1 "Narayanganj"
    static int startScene;        // terminal-catalogue index of an online room's start terminal
    static int playerIndex;       // seat in the online room; -1 until a room is joined
    static int selectedJobType;   // 0 Local Service, 1 City Service (GameMode values)
    static int dayNightMode;      // 0 day, 1 night (TypeOfDay values)
    static int colorIndex;        // paint colour applied to the player's bus (paint-colour table index)
    static std::shared_ptr<VehicleData> ownedVehicles;  // brands, buses and skins owned; saved
    static std::shared_ptr<PlayerData> playerData;      // profile: name and selected bus; saved
    static int totalCoin;         // coins; saved
    static bool isMultiplayer;    // true while taking part in an online room
    static std::string saveDirectory;  // save file name with its leading separator, appended to the data folder
    static std::string selectedBus;    // "Bus: {brand},{bus}", built by the main menu for the lobby
    static bool hasRented;        // a bus is rented for the next run; the spawner clears it
    static int rentedCarIndex;    // bus index of the rented bus, in the first brand's bus list
    static int rentedBrandIndex;  // brand of the rented bus (the garage rents from any brand); not saved
    static std::string playStoreBase;  // Android store app-page link base; the package id is appended
    static std::string appStoreBase;   // iOS store app-page link base; the app id is appended
    static std::string playStoreUrl;   // developer page, opened on every platform but iOS
    static std::string appStoreUrl;    // developer page, opened on iOS
};

// Default store links; plain constants so that a settings loader can replace the fields later.
inline constexpr const char* kDefaultPlayStoreBase = "https://play.google.com/store/apps/details?id=";
inline constexpr const char* kDefaultAppStoreBase = "https://apps.apple.com/app/id";
inline constexpr const char* kDefaultDeveloperPage = "https://play.google.com/store/apps/developer?id=Palomerra";
