// Transport.h - the UDP side of the realtime service: ENet set-up, addresses, sending.
//
// ENet gives each connection two channels here (net/Wire.h): 0 reliable and ordered, 1
// unreliable and sequenced. A host is used by one thread only; different hosts may live on
// different threads (the embedded server and the game's client do).
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "net/Limits.h"
#include "net/Poses_generated.h"

namespace busnet {

// Initialises ENet once per process (safe from any thread). False when it cannot start.
bool initialiseTransport();

// "host:port" (a name, an IPv4 address, or "[v6]:port") into its parts. False on anything
// else, or a port outside 1..65535.
bool parseHostPort(std::string_view text, std::string& host, uint16_t& port);
// Resolves host and port into an ENet address. False when the name cannot be resolved.
bool resolveAddress(const std::string& host, uint16_t port, ENetAddress& out);
std::string addressText(const ENetAddress& a);  // "127.0.0.1:7350"

// Applies the packet-size and buffer limits to a host and sizes its socket buffers.
void configureHost(ENetHost* host, const Limits& limits, int receiveBufferBytes = 1 << 20);

// Sends bytes on a channel: channel 0 reliably, channel 1 unreliable sequenced. False when
// ENet could not queue it.
bool sendBytes(ENetPeer* peer, uint8_t channel, std::span<const uint8_t> bytes);

// Pose datagrams (net/Poses.fbs) travel on a host's socket beside ENet's own datagrams.
// Inside the host's intercept hook: the pose frame just received, or nullptr when the datagram
// is not one (a failed identifier or verifier check), which ENet then reads as its own.
const wire::PoseFrame* receivedPoseFrame(const ENetHost* host, size_t maxBytes);
inline bool sameAddress(const ENetAddress& a, const ENetAddress& b) { return a.host == b.host && a.port == b.port; }
// Sends bytes as one plain datagram from the host's socket. False when the socket refused it.
bool sendDatagram(ENetHost* host, const ENetAddress& to, std::span<const uint8_t> bytes);

// Milliseconds and seconds on the steady clock (never jumps with the wall clock).
inline uint64_t steadyMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
inline double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace busnet
