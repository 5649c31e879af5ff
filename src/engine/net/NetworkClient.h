// NetworkClient.h - the client backend of platform/Network.h. Not for game code.
//
// Implemented: everything platform/Network.h declares, over one net/ClientSession (ENet on
// UDP), the same with or without a window; the embedded server (server/Server.h on a thread
// of its own) when no server is configured; pose interpolation of other players' objects.
// Not implemented: interest groups (the group of an instantiation is carried and shown, but
// every object reaches every player of the room, which a room of ten needs anyway); several
// connections at once.
// Dependencies: net/ (protocol, session), server/ (the embedded server), the stored settings
// of platform/Network.h, the scene runtime for templates and scene loads.
#pragma once

#include "platform/Engine.h"

namespace eng::net {

// Adds the network subsystem. Called from engine/Backends.cpp.
void installNetwork(const EngineConfig& cfg);

}  // namespace eng::net
