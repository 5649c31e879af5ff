// NetworkTypes.h - the plain values of online play: properties, call arguments, players,
// rooms, finish arrivals and the codes of failures. Shared by the client facility
// (platform/Network.h) and the service's own code; no behaviour lives here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/Math.h"

namespace eng {

// Custom properties: text keys and text values, in key order.
using Properties = std::map<std::string, std::string>;

// One argument of a room-wide call, or one item of instantiation data.
using NetValue = std::variant<bool, int32_t, float, std::string>;
using NetArgs = std::vector<NetValue>;

// Reads argument i as T (bool, int32_t, float or std::string). False when there is no such
// argument or it holds another type; `out` is then unchanged.
template <class T>
bool netArg(const NetArgs& args, size_t i, T& out) {
    if (i >= args.size()) return false;
    const T* v = std::get_if<T>(&args[i]);
    if (!v) return false;
    out = *v;
    return true;
}

// Who receives a room-wide call. Every target includes the sender's own copy when it is one
// of the receivers: All is every client of the room, the sender included.
enum class RpcTarget : uint8_t { All = 0, Others = 1, MasterClient = 2 };

// Why a room creation or join failed (the code of onCreateRoomFailed / onJoinRoomFailed).
enum class JoinCode : int16_t {
    None = 0,
    GameFull = 1,           // every seat is taken
    GameClosed = 2,         // the room is closed to newcomers
    GameDoesNotExist = 3,   // no room of that name in the region
    WrongPassword = 4,      // the typed password is not the room's (compared by the server)
    GameAlreadyExists = 5,  // creation: the name is taken in the region
    InvalidName = 6,        // empty, blank, too long or not text
    InvalidOptions = 7,     // max players outside 2..10, too many properties...
    ServerRoomLimit = 8,    // the server hosts as many rooms as it may
    AlreadyInRoom = 9,
    NotConnected = 10,      // not connected to a server (reported by the client itself)
    Busy = 11,              // another creation or join is still on its way
};
const char* toString(JoinCode c);

// Why the server refused another request (onRequestRefused).
enum class RefusalCode : int16_t {
    NotInRoom = 20,
    NotMasterClient = 21,    // only the master client may do this
    NotYourPlayer = 22,      // a player may write only its own properties
    OverLimit = 23,          // a length, count or size over the server's limit
    RateLimited = 24,        // too many messages of this kind per second
    UnknownObject = 25,      // no networked object with that view id in the room
    NotOwner = 26,           // the object belongs to another player
    Malformed = 27,          // a message the server cannot use
    NotAllowed = 28,         // anything else the server does not let a client do
    // A race report the course does not allow: a checkpoint out of driving order, passed
    // sooner than a bus could have driven there, or a finish before the whole course.
    RaceNotPlausible = 29,
};
const char* toString(RefusalCode c);

// Why the connection ended (onDisconnected). toString gives the name to log.
enum class DisconnectCause : uint8_t {
    None = 0,
    DisconnectByClientLogic,  // this client asked for it
    ServerUnreachable,        // the connection could not be made
    InvalidAddress,           // the configured server address cannot be read or resolved
    Timeout,                  // the server stopped answering
    ProtocolMismatch,         // the server speaks another protocol version
    GameVersionMismatch,      // the server does not accept this game version
    RegionNotServed,          // no server serves the region asked for
    ServerFull,
    DisconnectByServerLogic,  // the server closed the connection (too many refused messages)
    IdleTimeout,              // nothing was sent for too long
    ServerShutdown,
    EmbeddedServerFailed,     // the server inside the game could not start
    InvalidNickname,          // empty, too long, or not text
};
const char* toString(DisconnectCause c);

// A player of the current room.
struct NetPlayer {
    int actorNumber = 0;          // unique in the room, never reused while the room lives
    std::string nickName;
    Properties customProperties;
    int seat = -1;                // the lowest seat (0..maxPlayers-1) free when it entered
    bool isLocal = false;
    bool isMasterClient = false;
};

// A room as the lobby lists it. The password itself is never listed: isLocked says whether
// the room has one.
struct RoomInfo {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isLocked = false;
    Properties customProperties;  // the keys the creator published to the lobby
    bool removedFromList = false; // the room is gone from the lobby
};

// One finish arrival as the server recorded it.
struct FinishArrival {
    int actorNumber = 0;
    std::string nickName;
    int place = 0;                 // 1 for the first arrival
    double secondsAfterStart = 0;  // since the room's scene was loaded (server clock)
};

// The race course of a room's scene, as the master client gives it to the server
// (Network::setRaceCourse): the checkpoints in driving order (the first is the start line),
// the number of laps, and the finish. Positions in metres.
struct RaceCourse {
    int laps = 1;
    std::vector<Vec3> checkpoints;
    Vec3 finish;
};

// The room the local player is in.
struct NetRoom {
    std::string name;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isLocked = false;
    Properties customProperties;
    int masterClientActor = 0;
    std::vector<NetPlayer> players;  // by actor number, the local player included
    int sceneIndex = -1;             // the build index the master loaded, -1 before any
    std::vector<FinishArrival> finishes;

    int playerCount() const { return int(players.size()); }
    const NetPlayer* player(int actor) const {
        for (const NetPlayer& p : players) if (p.actorNumber == actor) return &p;
        return nullptr;
    }
};

// What a new room asks for.
struct RoomOptions {
    int maxPlayers = 10;                                  // 2..10
    Properties customRoomProperties;
    std::vector<std::string> customRoomPropertiesForLobby;  // keys the lobby lists
    // The room's password; empty for none. Kept by the server only: it is never sent to any
    // client. A "Password" key among customRoomProperties is taken as the password (and
    // never published) when this is empty.
    std::string password;
    bool isOpen = true;
    bool isVisible = true;  // listed in the lobby
};

}  // namespace eng
