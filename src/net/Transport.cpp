// Transport.cpp - ENet set-up and helpers.
#include "net/Transport.h"

#include <cstdlib>
#include <mutex>

#include "net/Wire.h"

namespace busnet {

// Wraps ENet for the realtime service: one-time start-up, text to address and back, host limits,
// and two ways out of a socket. An address goes through parseHostPort and then resolveAddress.
// sendBytes hands a packet to ENet's channels for one peer, while sendDatagram writes past ENet on
// the same socket and receivedPoseFrame recognises such datagrams on arrival.
bool initialiseTransport() {
    static std::once_flag once;
    static bool ok = false;
    // Concurrent first callers wait here until the lambda is done, so `ok` is read only after it
    // is written. A failed start is remembered and not tried again.
    std::call_once(once, [] {
        ok = enet_initialize() == 0;
        if (ok) std::atexit(enet_deinitialize);
    });
    return ok;
}

bool parseHostPort(std::string_view text, std::string& host, uint16_t& port) {
    size_t colon;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        host = std::string(text.substr(1, close - 1));
        colon = close + 1;
    } else {
        // The last colon splits the text, so "::1:7350" without brackets gives host "::1" and port
        // 7350.
        colon = text.rfind(':');
        if (colon == std::string_view::npos) return false;
        host = std::string(text.substr(0, colon));
    }
    std::string_view digits = text.substr(colon + 1);
    // Five digits at most keep `value` at or below 99999, so the sum below cannot overflow. `host`
    // is already overwritten when this fails.
    if (host.empty() || digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = uint16_t(value);
    return true;
}

bool resolveAddress(const std::string& host, uint16_t port, ENetAddress& out) {
    out.port = port;
    return enet_address_set_host(&out, host.c_str()) == 0;
}

std::string addressText(const ENetAddress& a) {
    char ip[64] = {};
    if (enet_address_get_host_ip(&a, ip, sizeof ip) != 0) return "?:" + std::to_string(a.port);
    return std::string(ip) + ":" + std::to_string(a.port);
}

void configureHost(ENetHost* host, const Limits& limits, int receiveBufferBytes) {
    host->maximumPacketSize = size_t(limits.maxPacketBytes);
    // what one peer may hold in reassembly and waiting packets before ENet drops it
    host->maximumWaitingData = size_t(limits.maxPacketBytes) * 8;
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, receiveBufferBytes);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, receiveBufferBytes);
}

const wire::PoseFrame* receivedPoseFrame(const ENetHost* host, size_t maxBytes) {
    return verifyPoses(host->receivedData, host->receivedDataLength, maxBytes);
}

bool sendDatagram(ENetHost* host, const ENetAddress& to, std::span<const uint8_t> bytes) {
    ENetBuffer b;
    b.data = const_cast<uint8_t*>(bytes.data());
    b.dataLength = bytes.size();
    return enet_socket_send(host->socket, &to, &b, 1) == int(bytes.size());
}

bool sendBytes(ENetPeer* peer, uint8_t channel, std::span<const uint8_t> bytes) {
    enet_uint32 flags = channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (!p) return false;
    // ENet owns the packet only once it is queued; after a failure it must be destroyed here or it
    // leaks.
    if (enet_peer_send(peer, channel, p) != 0) {
        enet_packet_destroy(p);
        return false;
    }
    return true;
}

}  // namespace busnet
