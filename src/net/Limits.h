// Limits.h - every count, length and rate the realtime service accepts from one client.
//
// The server checks each incoming message against these before it allocates or forwards
// anything; a message over a limit is refused with a RequestFailed (and a log line), and a
// client that keeps sending malformed or over-limit messages is disconnected. Texts are
// counted in characters (UTF-8 code points), so a Bangla name gets as many letters as a Latin
// one; keys and values of properties are counted in bytes, because they are data.
// bus-server takes each of them from its configuration file ("limits": {...}).
#pragma once

#include <cstdint>

namespace busnet {

struct Limits {
    // texts
    int nicknameChars = 32;
    int roomNameChars = 32;
    int chatChars = 200;             // the message text of the chat call
    int passwordChars = 64;
    int methodNameBytes = 48;
    int templateNameBytes = 64;
    int gameVersionBytes = 32;
    int callTextBytes = 512;         // any other text argument of a call or instantiation data
    int callArgs = 8;                // arguments of one call, items of instantiation data
    // properties (per player, and per room)
    int propertyKeyBytes = 32;
    int propertyValueBytes = 256;
    int propertiesPerTarget = 32;    // keys one player (or the room) may hold
    int propertyBytesPerTarget = 4096;
    int lobbyKeys = 16;              // room keys published to the lobby
    // rates per client: sustained per second and the burst a client may send at once
    double callsPerSecond = 20, callsBurst = 40;          // room-wide calls
    double posesPerSecond = 40, posesBurst = 60;          // pose messages
    double writesPerSecond = 10, writesBurst = 30;        // property writes, room requests
    // counts
    int objectsPerClient = 8;        // networked objects one client may own at a time
    int posesPerMessage = 8;         // poses of one client in one message
    int playersPerRoom = 10;         // the largest maxPlayers a room may ask for
    int roomsPerServer = 2000;
    int courseCheckpoints = 64;      // checkpoints of a race course
    int courseLaps = 20;             // laps of a race course
    int clientsPerServer = 12000;    // connections over all UDP hosts
    // abuse: this many refused or malformed messages within strikeWindowMs disconnect
    int strikes = 12;
    int strikeWindowMs = 10000;
    int maxPacketBytes = 16 * 1024;  // larger UDP payloads are dropped by the transport
    // time-outs
    int helloTimeoutMs = 10000;      // a connection must say Hello this soon (as long as a client
                                     // waits to connect: its Hello may need resends on a lossy link)
    int idleTimeoutMs = 15 * 60 * 1000;  // a client in no room that sends nothing this long
    int peerTimeoutMinMs = 5000;     // half-open connections: no acknowledgement for this long...
    int peerTimeoutMaxMs = 15000;    // ...is a time-out (ENet's own peer time-out)
};

}  // namespace busnet
