// Messages from clients as bus-server receives them: every input is a short session of two
// players in a room, their messages taken from the input either as raw bytes (which the
// verifier must turn away unharmed) or built from it (well-formed messages with hostile
// content, which the server's rules must handle). Nothing goes on the network: the players
// have no connection, so what the server would send is dropped.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "server/HttpService.h"
#include "server/ServerImpl.h"

namespace {

namespace fb = flatbuffers;
namespace wire = busnet::wire;
using busserver::Client;
using busserver::Server;

// Reads the fuzz input a piece at a time; past its end every read is zero or empty.
struct Input {
    // Unread bytes start at p and n counts them. Each read moves both together, so p is
    // dereferenced only while n is above zero.
    const uint8_t* p;
    size_t n;
    bool empty() const { return n == 0; }
    uint8_t byte() {
        // Zero past the end lets a message cut short by the input still be built: its remaining
        // choices take case 0 and its remaining strings come out empty.
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t u32() { return uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 | uint32_t(byte()) << 24; }
    float real() {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);  // any bit pattern: NaN and infinities included
        return f;
    }
    std::string text() {
        // std::min takes n by reference, so the length is compared with what is left after the
        // length byte itself is taken. With 5 bytes left and a length byte of 200, 200 % 80 is 40,
        // n is 4, and the string gets 4 bytes.
        size_t len = std::min<size_t>(byte() % 80, n);
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
    std::string word() {  // mostly the names the server reacts to
        static const char* names[] = {"SendTextMessage", "CompleteJourney", "HornRPC", "Password", "Kicked", "Status",
                                      "IsReady", "Bus", "Terminal", "R", ""};
        uint8_t b = byte();
        // The 11 names are picked by remainder, so 14 gives names[3], "Password". The 56 values
        // from 200 up take free text instead, which keeps unknown names in play.
        return b < 200 ? names[b % 11] : text();
    }
};

// One writer serves every message of every input. What it returns is a view, so a message is
// delivered or copied before the next begin().
busnet::Writer writer(256);

fb::Offset<fb::Vector<fb::Offset<wire::Property>>> properties(Input& in) {
    // The offset returned belongs to the buffer under construction, so this is called between
    // writer.begin() and the finish. In the loop the right side of the assignment runs first: the
    // input holds each value before its key.
    eng::Properties p;
    for (int i = in.byte() % 6; i > 0; --i) p[in.word()] = in.text();
    return writer.properties(p);
}

fb::Offset<fb::Vector<fb::Offset<wire::Arg>>> args(Input& in) {
    // Up to four arguments of mixed kinds, which need not fit the method they are sent to. Like
    // properties(), this writes into the message begun last.
    eng::NetArgs a;
    for (int i = in.byte() % 5; i > 0; --i) {
        switch (in.byte() % 4) {
            case 0: a.emplace_back(bool(in.byte() & 1)); break;
            case 1: a.emplace_back(int32_t(in.u32())); break;
            case 2: a.emplace_back(in.real()); break;
            default: a.emplace_back(in.text()); break;
        }
    }
    return writer.args(a);
}

// A well-formed message of a kind a client sends, with the input's content.
std::span<const uint8_t> build(Input& in, uint8_t& channel) {
    auto& b = writer.begin();
    // Everything but a pose frame goes on the reliable channel; case 14 is the one that changes
    // it.
    channel = busnet::kReliableChannel;
    switch (in.byte() % 16) {
        case 0: return writer.finish(wire::CreateHello(b, uint16_t(in.byte()), b.CreateString(in.text()), b.CreateString(in.text()), b.CreateString(in.text())));
        case 1: return writer.finish(wire::CreateJoinLobby(b));
        case 2: {
            // Strings and vectors are written before the table that refers to them, because a
            // flatbuffer does not allow them to be created while a table is open. Calls made
            // inside the argument list are also done before the table starts.
            auto name = b.CreateString(in.word());
            auto props = properties(in);
            auto keys = b.CreateVectorOfStrings({in.word(), in.word()});
            auto pass = b.CreateString(in.text());
            return writer.finish(wire::CreateCreateRoom(b, name, in.byte(), props, keys, pass, in.byte() & 1, in.byte() & 1, properties(in)));
        }
        case 3: {
            auto name = b.CreateString(in.word());
            auto pass = b.CreateString(in.text());
            return writer.finish(wire::CreateJoinRoom(b, name, pass, properties(in)));
        }
        case 4: return writer.finish(wire::CreateLeaveRoom(b));
        case 5: {
            int actor = int(in.byte() % 4);
            return writer.finish(wire::CreateSetProperties(b, actor, properties(in)));
        }
        case 6: return writer.finish(wire::CreateSetRoomOpen(b, in.byte() & 1));
        case 7: {
            // Two choices in three give an id from 1000 to 1199. Destroy, Rpc and the pose frames
            // draw from the same small range, so later messages often hit an object created
            // earlier; the full 32-bit ids cover the rest.
            int view = int(in.byte() % 3 == 0 ? in.u32() : 1000 + in.byte() % 200);
            auto tmpl = b.CreateString(in.text());
            wire::Vec3 pos(in.real(), in.real(), in.real());
            wire::Quat rot(in.real(), in.real(), in.real(), in.real());
            auto data = args(in);
            return writer.finish(wire::CreateInstantiate(b, view, tmpl, &pos, &rot, in.byte(), data));
        }
        case 8: return writer.finish(wire::CreateDestroy(b, int(1000 + in.byte() % 200)));
        case 9: return writer.finish(wire::CreateCloseConnection(b, int(in.byte() % 4)));
        // The result runs from -100 to 8091, so negative scene numbers occur too: a remainder of
        // 50 gives -50.
        case 10: return writer.finish(wire::CreateLoadScene(b, int(in.u32() % 8192) - 100));
        case 11: return writer.finish(wire::CreateReportFinish(b));
        case 12: {
            int view = int(in.byte() % 2 ? 1000 + in.byte() % 200 : in.byte());
            auto method = b.CreateString(in.word());
            auto a = args(in);
            return writer.finish(wire::CreateRpc(b, view, method, wire::RpcTarget(in.byte() % 4), a, int(in.u32())));
        }
        case 13: return writer.finish(wire::CreateTimeSync(b, double(in.real()), in.u32()));
        case 14: {  // a pose frame
            channel = busnet::kPoseChannel;
            std::vector<wire::Pose> poses;
            for (int i = in.byte() % 12; i > 0; --i)
                poses.emplace_back(int32_t(in.u32()), int32_t(in.u32()), int32_t(in.u32()), in.u32(), uint16_t(1000 + in.byte() % 200), uint16_t(in.u32()));
            return writer.finishPoses(in.u32(), poses);
        }
        default: return writer.finish(wire::CreateWelcome(b, b.CreateString(in.text()), in.u32(), 0, 0));  // not a client's
    }
}

// Each input gets a server of its own, so no room or client carries over to the next. The per-port
// lists (ports, hostDirty, frameQueues) all have one entry and must stay the same length.
// refreshNow() comes before the first now(), which also stamps the players' times.
std::unique_ptr<Server::Impl> makeServer() {
    auto s = std::make_unique<Server::Impl>();
    s->cfg.listenAddress = "127.0.0.1";
    s->cfg.logLevel = busnet::LogLevel::Error;
    s->ports = {7350};
    s->hostDirty = {false};
    s->frameQueues.resize(1);
    s->publicHost = "127.0.0.1";
    s->refreshNow();
    s->startMs = s->now();
    return s;
}

// Puts a client straight into the welcomed state without a hello, so the counts of welcomed
// clients and of players per partition are raised here by hand. Ids must differ: a second client
// with the same id would replace the first in s.clients and leave its reference dangling.
Client& player(Server::Impl& s, uint32_t id, const std::string& name) {
    auto c = std::make_unique<Client>();
    c->id = id;
    c->welcomed = true;
    c->nickname = name;
    c->region = "asia";
    c->partition = "asia/1.0.0";
    c->connectedMs = c->lastMessageMs = s.now();
    const auto& l = s.cfg.limits;
    c->calls.setup(l.callsPerSecond, l.callsBurst, s.now());
    c->poses.setup(l.posesPerSecond, l.posesBurst, s.now());
    c->writes.setup(l.writesPerSecond, l.writesBurst, s.now());
    c->syncs.setup(5, 10, s.now());
    // Taken before the move empties c. The client itself stays where it is, now owned by
    // s.clients.
    Client& ref = *c;
    s.clients[id] = std::move(c);
    ++s.welcomedCount;
    ++s.partitionPlayers[ref.partition];
    return ref;
}

void deliver(Server::Impl& s, Client& c, std::span<const uint8_t> bytes, uint8_t channel) {
    if (c.closing) return;
    // With flags 0 ENet copies the bytes, so the packet does not depend on the caller's buffer. It
    // is destroyed here once onReceive() returns.
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), 0);
    s.onReceive(c, p, channel);
    enet_packet_destroy(p);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    busnet::setLogLevel(busnet::LogLevel::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto s = makeServer();
    Client* players[2] = {&player(*s, 1, "Ana"), &player(*s, 2, "Bo")};
    // both in room "R", Ana its master, each with a bus
    uint8_t ch;
    auto& b = writer.begin();
    auto room = writer.finish(wire::CreateCreateRoom(b, b.CreateString("R"), 4, 0, 0, b.CreateString("pw")));
    deliver(*s, *players[0], room, busnet::kReliableChannel);
    auto& b2 = writer.begin();
    auto join = writer.finish(wire::CreateJoinRoom(b2, b2.CreateString("R"), b2.CreateString("pw")));
    deliver(*s, *players[1], join, busnet::kReliableChannel);
    // Bo enters the lobby by a direct call, so it has a member before the first fuzzed message
    // arrives.
    s->joinLobby(*players[1]);
    Input in{data, size};
    // Each turn takes at least one byte, so the loop ends with the input; the cap of 64 bounds the
    // time a long input can take.
    for (int messages = 0; !in.empty() && messages < 64; ++messages) {
        Client& from = *players[in.byte() & 1];
        // Below 64 the message is raw bytes, from 64 to 240 a built one sent as it is, and above
        // 240 a built one with one byte changed.
        uint8_t how = in.byte();
        if (how < 64) {  // raw bytes on a channel of the input's choice
            std::string raw = in.text();
            std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
            deliver(*s, from, bytes, how & 1);
        } else {
            auto bytes = build(in, ch);
            std::vector<uint8_t> copy(bytes.begin(), bytes.end());
            // The mask runs from 1 to 255 and is never zero, so the chosen byte really changes:
            // 254 gives 255, and 255 wraps to 1.
            if (how > 240 && !copy.empty()) copy[in.byte() % copy.size()] ^= uint8_t(1 + in.byte() % 255);  // a bent one
            deliver(*s, from, copy, ch);
        }
        // One byte value in eight ticks a slot between messages. Past the end of the input the
        // byte is 0, so slot 0 is ticked.
        if (in.byte() % 8 == 0) s->tickSlot(int(in.byte() % busserver::Server::Impl::kSlots));
    }
    // Every slot runs once while the players are still in place, including those the input never
    // picked; only then do the players leave.
    for (int slot = 0; slot < busserver::Server::Impl::kSlots; ++slot) s->tickSlot(slot);
    s->housekeeping();
    for (Client* c : players) {
        if (c->room) s->leaveRoom(*c, wire::LeaveCause::Left, false);
        s->leaveLobby(*c);
    }
    return 0;
}
