// Regions.h - the game's list of the service's cloud regions, and the custom property keys of
// rooms and players that online play reads and writes.
//
// A region's value is its place in the list (MultiplayerController::regionOptions follows the
// same order); its display name and cloud region code come from the service's region table
// (Network::regions()), which lists the regions in this order.
#pragma once

#include <cstdint>
#include <string>

enum class Regions : int32_t {
    Asia = 0,
    Turkey = 1,
    Australia = 2,
    Canada = 3,
    Europe = 4,
    India = 5,
    Japan = 6,
    Russia = 7,
    RussiaEast = 8,
    SouthAfrica = 9,
    SouthAmerica = 10,
    SouthKorea = 11,
    USA = 12,
    USAWest = 13,
};

namespace regions {
constexpr int kCount = 14;
// The enumeration's own spelling ("SouthAmerica"); empty outside the list.
std::string name(Regions r);
// The cloud region code ("sa"); empty outside the list.
std::string code(Regions r);
// The display name ("South America"); empty outside the list.
std::string display(Regions r);
// The region with that cloud code (exact, case-sensitive); false when there is none.
bool fromCode(const std::string& code, Regions& out);
}  // namespace regions

// Custom properties of rooms and players: every key and value is text.
namespace props {
// room
inline constexpr const char* kTerminal = "Terminal";  // start terminal index, decimal
inline constexpr const char* kDayNight = "DayNight";  // "0" day, "1" night
inline constexpr const char* kStatus = "Status";      // kInLobby, then kInGame
inline constexpr const char* kPassword = "Password";  // the creator's password; absent for none
inline constexpr const char* kInLobby = "In Lobby";
inline constexpr const char* kInGame = "In Game";
// player
inline constexpr const char* kIsReady = "IsReady";  // "true" / "false"
inline constexpr const char* kBus = "Bus";          // Global::selectedBus, "Bus: {brand},{bus}"
inline constexpr const char* kIndex = "index";      // the seat taken on entering the room
inline constexpr const char* kKicked = "Kicked";    // "true" once the master client kicked the player
inline constexpr const char* kTrue = "true";
inline constexpr const char* kFalse = "false";
}  // namespace props
