// MultiplayerController.h - the main menu's bookkeeping of online play: the region list and
// the region switch, the staged custom properties of the room to create and of the local
// player, single property reads, the cache of the rooms the lobby announced, and the master
// client's readiness check. Reached through the menu registry (Controller::multiplayerController).
//
// Field a scene sets: regionOptions (one text per region, in the order of Regions: a text's
// place in the list is its region). Everything else starts empty with every entry into the
// main menu.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "online/Regions.h"
#include "platform/NetworkTypes.h"
#include "platform/SceneObject.h"

class MultiplayerController : public eng::Behaviour {
public:
    bool canConnectToLobby = false;  // from a region pick until the lobby is joined
    std::vector<std::string> regionOptions;
    Regions currentRegion = Regions::Asia;
    std::string regionString;                              // the code when picked, the display name when detected
    eng::Properties roomProperties;                        // staged for the room this player creates
    eng::Properties playerProperties;                      // staged for the local player
    std::map<std::string, eng::RoomInfo> cachedRoomList;   // the lobby's rooms by name

    std::string Region() const;   // the service's current cloud region ("eu/xyz" and the like)
    // Takes the region of the connection into currentRegion and regionString (the display
    // name); a code that is not in the table changes nothing. Returns the region's name as the
    // enumeration spells it ("SouthAmerica").
    std::string DetectedRegion() { return DetectedRegion(Region()); }
    std::string DetectedRegion(const std::string& cloudRegion);  // the same from that region text
    void DetermineRegionCode();   // regionString = the cloud code of currentRegion
    // The region button: switches to the region whose option text is `region`.
    void UpdateRegion(const std::string& region);
    // Creates the room `roomName` from the staged room properties, every key listed in the lobby.
    void CreateRoom(const std::string& roomName, int maxPlayer);
    eng::Properties CreateRoomProperties() const { return roomProperties; }
    std::vector<std::string> CreateLobbyProperties() const;
    void AddPlayerProperty(const std::string& key, const std::string& value) { playerProperties[key] = value; }
    void AddRoomProperty(const std::string& key, const std::string& value) { roomProperties[key] = value; }
    // Reads one custom property; empty (with the warning "Custom property doesn't found!") when
    // it is not set.
    std::string GetPlayerProperty(const std::string& key, const eng::NetPlayer& player) const;
    std::string GetRoomProperty(const std::string& key, const eng::RoomInfo& room) const;
    std::string GetRoomProperty(const std::string& key, const eng::NetRoom& room) const;
    eng::Properties AddPlayerCustomProperties() const { return playerProperties; }
    // Publishes every staged player property on `player` (the local player when null).
    void SetPlayerProperties(const eng::NetPlayer* player = nullptr);
    void UpdateCachedRoomList(const std::vector<eng::RoomInfo>& roomList);
    // Master client only: whether every player of the room has "IsReady" "true".
    bool CheckPlayersReady() const;
};
