// MultiplayerController.cpp - regions, staged properties, the room cache, readiness.
#include "online/MultiplayerController.h"

#include <algorithm>

#include "career/LoadingScreen.h"
#include "platform/Log.h"
#include "platform/Network.h"

namespace {
// Region switching, staged custom properties, the lobby's room cache and the readiness check for
// online play. Values staged through the Add methods stay in roomProperties and playerProperties
// until CreateRoom or SetPlayerProperties sends copies of them to eng::Network. currentRegion and
// regionString are shared by both region paths: UpdateRegion leads to a cloud code, DetectedRegion
// to a display name. The property getters go through readProperty, which logs the table's size and
// returns an empty string for an unset key, so a caller can't tell that from a value stored empty.
std::string readProperty(const eng::Properties& p, const std::string& key, const char* what) {
    eng::Log::info(std::string(what) + std::to_string(p.size()));
    auto it = p.find(key);
    if (it != p.end()) return it->second;
    eng::Log::warning("Custom property doesn't found!");
    return {};
}
}  // namespace

std::string MultiplayerController::Region() const { return eng::Network::cloudRegion(); }

std::string MultiplayerController::DetectedRegion(const std::string& cloudRegion) {
    std::string code = cloudRegion;
    // Only the part before the slash is looked up, so "eu/xyz" becomes "eu"; a text without a
    // slash is used whole.
    if (size_t slash = code.find('/'); slash != std::string::npos) code.resize(slash);
    Regions found;
    if (regions::fromCode(code, found)) {
        currentRegion = found;
        regionString = regions::display(found);
    }
    return regions::name(currentRegion);
}

void MultiplayerController::DetermineRegionCode() {
    int v = int(currentRegion);
    // Regions can hold -1 after UpdateRegion met an unknown text. The check keeps such a value
    // from reaching regions::code, and regionString then stays as it was.
    if (v < 0 || v >= regions::kCount) return;
    regionString = regions::code(currentRegion);
}

void MultiplayerController::UpdateRegion(const std::string& region) {
    if (LoadingScreen::instance) LoadingScreen::instance->ShowLoading();
    auto it = std::find(regionOptions.begin(), regionOptions.end(), region);
    // The position in regionOptions is the enum value, so the third text gives Regions(2);
    // reordering the list changes which region each button picks. A text not in the list gives -1,
    // and the connection below then uses the regionString already held.
    currentRegion = Regions(it == regionOptions.end() ? -1 : int(it - regionOptions.begin()));
    DetermineRegionCode();
    eng::Log::info("Connecting to " + regionString);
    eng::Network::connectToRegion(regionString);  // disconnects first, then connects there
    canConnectToLobby = true;
}

std::vector<std::string> MultiplayerController::CreateLobbyProperties() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : roomProperties) keys.push_back(k);
    return keys;
}

void MultiplayerController::CreateRoom(const std::string& roomName, int maxPlayer) {
    eng::RoomOptions o;
    o.maxPlayers = maxPlayer;
    o.customRoomProperties = CreateRoomProperties();
    o.customRoomPropertiesForLobby = CreateLobbyProperties();
    // The password stays with the server, which compares it on every join; the lobby lists
    // the room as locked.
    if (auto pw = o.customRoomProperties.find(props::kPassword); pw != o.customRoomProperties.end()) {
        o.password = pw->second;
        // The erase works on the copy in o, so the staged roomProperties still hold the password
        // for a later CreateRoom.
        o.customRoomProperties.erase(pw);
    }
    eng::Network::createRoom(roomName, o);
}

std::string MultiplayerController::GetPlayerProperty(const std::string& key, const eng::NetPlayer& player) const {
    return readProperty(player.customProperties, key, "Player Properties: ");
}

std::string MultiplayerController::GetRoomProperty(const std::string& key, const eng::RoomInfo& room) const {
    return readProperty(room.customProperties, key, "Room Properties: ");
}

std::string MultiplayerController::GetRoomProperty(const std::string& key, const eng::NetRoom& room) const {
    return readProperty(room.customProperties, key, "Room Properties: ");
}

void MultiplayerController::SetPlayerProperties(const eng::NetPlayer* player) {
    eng::Properties table = AddPlayerCustomProperties();
    // The null test must come first, as isLocal is read through the pointer. Another player is
    // addressed by actorNumber.
    if (!player || player->isLocal) eng::Network::setLocalPlayerCustomProperties(table);
    else eng::Network::setPlayerCustomProperties(player->actorNumber, table);
}

void MultiplayerController::UpdateCachedRoomList(const std::vector<eng::RoomInfo>& roomList) {
    for (const eng::RoomInfo& r : roomList) {
        // The list is applied as changes: a room it doesn't mention stays cached. If a name comes
        // twice, the later entry wins, and removing an unknown name does nothing.
        if (r.removedFromList) cachedRoomList.erase(r.name);
        else cachedRoomList[r.name] = r;
    }
}

bool MultiplayerController::CheckPlayersReady() const {
    if (!eng::Network::isMasterClient()) return false;
    const eng::NetRoom* room = eng::Network::currentRoom();
    if (!room) return false;
    for (const eng::NetPlayer& p : room->players) {
        auto it = p.customProperties.find(props::kIsReady);
        // A player who never set the property counts as not ready, and the master client's own
        // entry is tested like the others, so one missing or different value is enough for false.
        if (it == p.customProperties.end() || it->second != props::kTrue) return false;
    }
    return true;
}
