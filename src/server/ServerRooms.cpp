// ServerRooms.cpp - what clients ask the server for: lobbies, rooms, properties, calls,
// networked objects and poses, each checked against the server's rules before it happens.
//
// Section map
//   1. Dispatch          message type -> handler, with the rate of its kind
//   2. Lobby             members, room-list deltas, statistics
//   3. Rooms             create (with the Redis name claim), join, leave, seats, master
//   4. Properties        room (master only), own player, "Kicked" by the master
//   5. Room control      open/closed, kick, scene, the race course, checkpoints, finish arrivals
//   6. Calls             sender stamping and the identity arguments of the game's calls
//   7. Objects           instantiate in the seat's block, destroy by owner or master
//   8. Poses             newest per view, one batch per room per interval, relayed at once
#include <algorithm>
#include <cmath>

#include "net/NetLog.h"
#include "net/Transport.h"
#include "server/ServerImpl.h"

namespace busserver {

using busnet::logInfo;
using busnet::logWarning;
using wire::Request;

namespace {
// A create request or a room write may carry the password under this key. Both handlers take it
// out of the table before that table is stored or broadcast, and createRoom also skips it among
// the lobby keys.
constexpr const char* kPasswordKey = "Password";
// The one key the master client may set on another player; setProperties drops whatever else
// arrived with it.
constexpr const char* kKickedKey = "Kicked";

// Counts key and value bytes together, without any overhead per entry: a table holding just "map"
// = "city" counts 3 + 4 = 7. The limit propertyBytesPerTarget is compared with this sum.
size_t propertyBytes(const eng::Properties& p) {
    size_t n = 0;
    for (auto& [k, v] : p) n += k.size() + v.size();
    return n;
}

// The limit is in characters, not bytes, so a name in a multi-byte script gets the same length as
// a Latin one. A negative count from utf8Chars fails as well, whatever the limit is.
bool validText(const std::string& s, int maxChars) {
    int n = busnet::utf8Chars(s);
    return n >= 0 && n <= maxChars;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. Dispatch
// ---------------------------------------------------------------------------------------------
void Server::Impl::dispatch(Client& c, const wire::Envelope& env) {
    using M = wire::Message;
    // Time syncs and calls are handled first because each has a token bucket of its own, so a
    // burst of calls cannot use up the tokens for joins and property writes, nor the other way
    // round.
    M type = env.message_type();
    if (type == M::TimeSync) {
        if (!c.syncs.take(now())) return;  // over its rate: unanswered, which costs the sender only
        auto& b = writer.begin();
        // the clock as it is now, not as the pass began: the client measures its round trip by it
        sendTo(c, wire::CreateTimeSync(b, env.message_as_TimeSync()->client_time(), uint32_t(busnet::steadyMs() - startMs)));
        return;
    }
    // checkRate comes before the handler, so a call over the rate costs neither the parsing of its
    // arguments nor a broadcast.
    if (type == M::Rpc) {
        if (checkRate(c, c.calls, Request::Rpc)) rpc(c, *env.message_as_Rpc());
        return;
    }
    // everything else is a write of some kind and shares one rate
    Request req = Request::Message;
    // This first switch only finds the request code, which the rate check needs so that a refusal
    // names what was refused. A new client message needs a case here and in the second switch:
    // without one here it is refused as malformed, without one there it is silently ignored.
    switch (type) {
        case M::JoinLobby: req = Request::JoinLobby; break;
        case M::LeaveLobby: req = Request::JoinLobby; break;
        case M::CreateRoom: req = Request::CreateRoom; break;
        case M::JoinRoom: req = Request::JoinRoom; break;
        case M::LeaveRoom: req = Request::LeaveRoom; break;
        case M::SetProperties: req = Request::SetProperties; break;
        case M::SetRoomOpen: req = Request::SetRoomOpen; break;
        case M::Instantiate: req = Request::Instantiate; break;
        case M::Destroy: req = Request::Destroy; break;
        case M::CloseConnection: req = Request::CloseConnection; break;
        case M::LoadScene: req = Request::LoadScene; break;
        case M::ReportFinish: req = Request::ReportFinish; break;
        case M::SetCourse: req = Request::SetCourse; break;
        case M::PassCheckpoint: req = Request::PassCheckpoint; break;
        default:
            // Message types meant for the other direction end here, before the write bucket is
            // touched.
            refuse(c, Request::Message, int16_t(RefusalCode::Malformed),
                   std::string("a client does not send ") + wire::EnumNameMessage(type));
            return;
    }
    // One token of the shared bucket is spent per message, whether or not the handler then accepts
    // the request.
    if (!checkRate(c, c.writes, req)) return;
    switch (type) {
        case M::JoinLobby: joinLobby(c); break;
        case M::LeaveLobby: leaveLobby(c); break;
        case M::CreateRoom: createRoom(c, *env.message_as_CreateRoom()); break;
        case M::JoinRoom: joinRoom(c, *env.message_as_JoinRoom()); break;
        case M::LeaveRoom:
            // leaveRoom does nothing for a client without a room, so the refusal has to be given
            // here.
            if (c.room) leaveRoom(c, wire::LeaveCause::Left, true);
            else refuse(c, req, int16_t(RefusalCode::NotInRoom), "not in a room");
            break;
        case M::SetProperties: setProperties(c, *env.message_as_SetProperties()); break;
        case M::SetRoomOpen: setRoomOpen(c, *env.message_as_SetRoomOpen()); break;
        case M::Instantiate: instantiate(c, *env.message_as_Instantiate()); break;
        case M::Destroy: destroy(c, *env.message_as_Destroy()); break;
        case M::CloseConnection: closeConnection(c, *env.message_as_CloseConnection()); break;
        case M::LoadScene: loadScene(c, *env.message_as_LoadScene()); break;
        case M::ReportFinish: reportFinish(c); break;
        case M::SetCourse: setCourse(c, *env.message_as_SetCourse()); break;
        case M::PassCheckpoint: passCheckpoint(c, *env.message_as_PassCheckpoint()); break;
        default: break;
    }
}

// Copies the bytes into one ENet packet and queues it for the room's players except the one given.
// The copy means the writer can start its next message as soon as this returns. Players being
// closed are skipped, and each host that got something is marked dirty so that its queue is
// flushed.
void Server::Impl::broadcast(Room& r, std::span<const uint8_t> bytes, const Client* except, uint8_t channel) {
    enet_uint32 flags = channel == busnet::kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), flags);
    // ENet returns null when it cannot allocate the packet; the message is then dropped for the
    // whole room.
    if (!p) return;
    for (Client* m : r.players)
        if (m != except && m->peer && !m->closing && enet_peer_send(m->peer, channel, p) == 0) hostDirty[size_t(m->host)] = true;
    // A successful enet_peer_send raises the reference count, and ENet frees the packet after the
    // last peer is done with it. With a count of 0 no peer took it, for example when the sender is
    // alone in the room, so it must be freed here.
    if (p->referenceCount == 0) enet_packet_destroy(p);
}

// ---------------------------------------------------------------------------------------------
// 2. Lobby
// ---------------------------------------------------------------------------------------------
LobbyEntry Server::Impl::entryOf(const Room& r) const {
    // The public view of a room, used for the room list and compared with the last published one.
    // A field added here has to be part of the entry's comparison too, or a change of it would not
    // reach the lobby.
    LobbyEntry e;
    e.players = int(r.players.size());
    e.maxPlayers = r.maxPlayers;
    e.open = r.open;
    e.locked = r.password.set;
    // Only the properties the creator named as lobby keys are shown. A key without a property is
    // skipped now and appears once setProperties gives it a value.
    for (const std::string& k : r.lobbyKeys) {
        auto it = r.props.find(k);
        if (it != r.props.end()) e.properties[k] = it->second;
    }
    return e;
}

// Merges the rooms of other servers with this server's own visible rooms, by name. Entries of the
// shared view that carry this server's own id are skipped, since the local rooms are the current
// truth: a room just removed or changed here may still stand there in its old state.
std::map<std::string, LobbyEntry> Server::Impl::lobbyEntries(const std::string& partition) const {
    std::map<std::string, LobbyEntry> out;
    auto rp = remote->rooms.find(partition);
    if (rp != remote->rooms.end())
        for (auto& [name, rr] : rp->second)
            if (rr.serverId != serverId) out[name] = rr.entry;
    // Hidden rooms are left out of the list, yet findRoom still finds them: they can be joined by
    // name, and their name counts as taken.
    for (auto& [key, r] : rooms)
        if (r->partition == partition && r->visible) out[r->name] = entryOf(*r);
    return out;
}

// Only sets a flag, so several changes between two publications go out as one delta. A partition
// whose lobby was never joined has no entry and needs none, because joinLobby builds the list
// afresh.
void Server::Impl::markLobby(const std::string& partition) {
    auto it = lobbies.find(partition);
    if (it != lobbies.end()) it->second.dirty = true;
}

// Sends the members the difference between the current rooms and what they were last told. With A
// and B published and now A with one more player plus a new C, the message holds A, C and a
// removal of B; an unchanged room is not repeated. Lobby::published must therefore match what the
// members have received, or their lists drift apart.
void Server::Impl::publishLobby(Lobby& l) {
    l.dirty = false;
    // The local map hides the method now() for the rest of this function.
    auto now = lobbyEntries(l.partition);
    auto& b = writer.begin();
    std::vector<fb::Offset<wire::RoomInfo>> changes;
    for (auto& [name, e] : now) {
        auto old = l.published.find(name);
        if (old != l.published.end() && old->second == e) continue;
        changes.push_back(wire::CreateRoomInfo(b, b.CreateString(name), uint8_t(e.players), uint8_t(e.maxPlayers), e.open, e.locked,
                                               writer.properties(e.properties), false));
    }
    // Names that were published and are gone now are sent with the last flag true, which marks a
    // removal; the other fields carry no meaning then.
    for (auto& [name, e] : l.published)
        if (!now.count(name)) changes.push_back(wire::CreateRoomInfo(b, b.CreateString(name), 0, 0, false, false, 0, true));
    // Replaced only after both loops have compared against the old list.
    l.published = std::move(now);
    if (changes.empty()) return;
    auto bytes = writer.finish(wire::CreateRoomList(b, b.CreateVector(changes)));
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    for (Client* m : l.members)
        if (m->peer && !m->closing && enet_peer_send(m->peer, busnet::kReliableChannel, p) == 0) hostDirty[size_t(m->host)] = true;
    // As in broadcast: with no reference taken by a peer, the packet still belongs to this
    // function.
    if (p->referenceCount == 0) enet_packet_destroy(p);
}

// Sends the players online in the partition, this server's and the other servers' added up, and
// the number of listed rooms. Unless forced, nothing goes out when both numbers equal the last
// ones sent, so an idle lobby stays quiet.
void Server::Impl::sendLobbyStats(Lobby& l, bool force) {
    int players = 0, roomCount = 0;
    auto pp = partitionPlayers.find(l.partition);
    if (pp != partitionPlayers.end()) players = pp->second;
    auto rp = remote->players.find(l.partition);
    if (rp != remote->players.end()) players += rp->second;
    // Taken from the published list rather than from the rooms map, so the number fits the list
    // the members hold and leaves hidden rooms out.
    roomCount = int(l.published.size());
    if (!force && players == l.statsPlayers && roomCount == l.statsRooms) return;
    l.statsPlayers = players;
    l.statsRooms = roomCount;
    auto& b = writer.begin();
    auto bytes = writer.finish(wire::CreateLobbyStats(b, players, roomCount));
    for (Client* m : l.members) sendBytes(*m, bytes);
}

void Server::Impl::joinLobby(Client& c) {
    // Creates the partition's lobby on first use. Lobbies are not removed when the last member
    // leaves, so an entry found here may hold an old list.
    Lobby& l = lobbies[c.partition];
    l.partition = c.partition;
    // bring the members up to date first, so the newcomer's full list is the published one
    if (l.members.empty()) {
        // With nobody to tell, the list is rebuilt silently. Sending a delta would be pointless,
        // and keeping the old list would hand the newcomer rooms that may be long gone.
        l.published = lobbyEntries(c.partition);
        l.dirty = false;
    } else if (l.dirty) {
        // Must run before the newcomer is added to the members: the others get the delta, while
        // the newcomer gets the complete list below and later deltas build on it.
        publishLobby(l);
    }
    // A second join while already inside adds no second entry, which would double each later delta
    // for that client; it just gets the statistics and the full list again.
    if (!c.inLobby) l.members.push_back(&c);
    c.inLobby = true;
    // the statistics first: a client shows the players online as it enters the lobby
    l.statsPlayers = -1;  // everybody gets the count with the newcomer in it
    sendLobbyStats(l, true);
    auto& b = writer.begin();
    sendTo(c, wire::CreateLobbyJoined(b));
    auto& b2 = writer.begin();
    std::vector<fb::Offset<wire::RoomInfo>> all;
    for (auto& [name, e] : l.published)
        all.push_back(wire::CreateRoomInfo(b2, b2.CreateString(name), uint8_t(e.players), uint8_t(e.maxPlayers), e.open, e.locked,
                                           writer.properties(e.properties), false));
    sendTo(c, wire::CreateRoomList(b2, b2.CreateVector(all)));
}

void Server::Impl::leaveLobby(Client& c) {
    // Leaving without being inside is harmless and gets no refusal.
    if (!c.inLobby) return;
    c.inLobby = false;
    auto it = lobbies.find(c.partition);
    if (it == lobbies.end()) return;
    auto& m = it->second.members;
    // The members are raw pointers, so a client has to be taken out here before it is destroyed.
    m.erase(std::remove(m.begin(), m.end(), &c), m.end());
}

// ---------------------------------------------------------------------------------------------
// 3. Rooms
// ---------------------------------------------------------------------------------------------
Room* Server::Impl::findRoom(const std::string& partition, const std::string& name) {
    auto it = rooms.find(roomKey(partition, name));
    return it == rooms.end() ? nullptr : it->second.get();
}

// Finds a room hosted by another server. An entry with this server's own id counts as not found,
// because findRoom answers for those and a stale entry would otherwise redirect a client back
// here. The pointer leads into the current shared view and must not be kept after that view is
// replaced.
const RemoteRoom* Server::Impl::remoteRoom(const std::string& partition, const std::string& name) const {
    auto p = remote->rooms.find(partition);
    if (p == remote->rooms.end()) return nullptr;
    auto r = p->second.find(name);
    return r == p->second.end() || r->second.serverId == serverId ? nullptr : &r->second;
}

// Checks the whole request on a Room that is not registered yet, so a refusal at any point just
// drops it and leaves the client unchanged. The room is then entered at once, or, with a shared
// directory, parked in pendingCreates until the name claim is answered.
void Server::Impl::createRoom(Client& c, const wire::CreateRoom& m) {
    auto fail = [&](JoinCode code, const std::string& why) { refuse(c, Request::CreateRoom, int16_t(code), why); };
    // The pending flag counts like a room: a client waiting for its claim could otherwise start a
    // second room or join another one, and finishCreate would then put it into two.
    if (c.room || c.roomRequestPending) return fail(JoinCode::AlreadyInRoom, "already in a room");
    std::string name(busnet::str(m.name()));
    const auto& l = cfg.limits;
    if (name.empty() || busnet::isBlank(name) || !validText(name, l.roomNameChars))
        return fail(JoinCode::InvalidName, "a room name is 1 to " + std::to_string(l.roomNameChars) + " characters of text, not only blanks");
    if (m.max_players() < 2 || m.max_players() > l.playersPerRoom)
        return fail(JoinCode::InvalidOptions, "a room holds 2 to " + std::to_string(l.playersPerRoom) + " players");
    auto room = std::make_unique<Room>();
    std::string why;
    if (!busnet::readProperties(m.properties(), l, room->props, why)) return fail(JoinCode::InvalidOptions, "room properties: " + why);
    eng::Properties playerProps;
    // An empty reason means the table was read but its total is over the limit, hence the "too
    // large" in the message below.
    if (!busnet::readProperties(m.player_properties(), l, playerProps, why) || int(propertyBytes(playerProps)) > l.propertyBytesPerTarget)
        return fail(JoinCode::InvalidOptions, "player properties: " + (why.empty() ? "too large" : why));
    // The password never becomes a property: taken out, hashed, and only "locked" is listed.
    std::string password(busnet::str(m.password()));
    auto pw = room->props.find(kPasswordKey);
    if (pw != room->props.end()) {
        // The request's own password field wins; the property is used only when that field is
        // empty. The property is removed in both cases.
        if (password.empty()) password = pw->second;
        room->props.erase(pw);
    }
    if (!validText(password, l.passwordChars)) return fail(JoinCode::InvalidOptions, "a password is at most " + std::to_string(l.passwordChars) + " characters");
    // Measured after the password was taken out, so the password does not count against the room's
    // property bytes.
    if (int(propertyBytes(room->props)) > l.propertyBytesPerTarget) return fail(JoinCode::InvalidOptions, "room properties too large");
    if (m.lobby_keys()) {
        // The number of keys is checked as sent, before duplicates are dropped: with a limit of 3,
        // four equal keys are refused.
        if (int(m.lobby_keys()->size()) > l.lobbyKeys) return fail(JoinCode::InvalidOptions, "too many lobby keys");
        for (const fb::String* k : *m.lobby_keys()) {
            if (!k || k->size() == 0 || int(k->size()) > l.propertyKeyBytes) return fail(JoinCode::InvalidOptions, "a lobby key that is empty or too long");
            std::string key(busnet::str(k));
            // Duplicates and the password key are skipped without an error, so the stored list
            // holds each key once and in the order sent.
            if (key != kPasswordKey && std::find(room->lobbyKeys.begin(), room->lobbyKeys.end(), key) == room->lobbyKeys.end())
                room->lobbyKeys.push_back(key);
        }
    }
    bool takenHere = findRoom(c.partition, name) != nullptr;
    // A room waiting for its claim is not in the rooms map yet, so two clients asking for the same
    // name in quick succession are told apart here.
    for (auto& [t, pc] : pendingCreates) takenHere |= pc.room->partition == c.partition && pc.room->name == name;
    if (takenHere || remoteRoom(c.partition, name)) return fail(JoinCode::GameAlreadyExists, "a room named '" + name + "' exists");
    // Pending rooms count as hosted, because each of them may be granted: with a limit of 10, 8
    // rooms and 2 pending ones leave no place.
    if (int(rooms.size() + pendingCreates.size()) >= l.roomsPerServer) return fail(JoinCode::ServerRoomLimit, "the server hosts as many rooms as it may");
    room->name = name;
    room->partition = c.partition;
    room->region = c.region;
    room->maxPlayers = m.max_players();
    room->open = m.open();
    room->visible = m.visible();
    room->password.assign(password);
    password.assign(password.size(), '\0');
    // Finish and checkpoint times count from here until the first loadScene moves the start.
    room->sceneMs = now();
    // A room lives on its creator's UDP host. Rooms' phases are spread evenly over the tick, a
    // millisecond apart, so that their players' poses arrive as a steady stream rather than in
    // bursts that would queue behind each other.
    room->host = c.host;
    // With the default tick of 100 ms the stride is 37, and successive rooms get the phases 0, 37,
    // 74, 11, 48, 85, 22 and so on. Since 37 and 100 share no factor, each of the 100 phases is
    // used once before 0 comes round again.
    room->phaseMs = int(nextRoomPhase);
    nextRoomPhase = (nextRoomPhase + phaseStride(tickMs)) % std::max<uint64_t>(1, tickMs);
    // Kept on the client because finishCreate may need them after this request message is gone.
    c.props = std::move(playerProps);
    if (!directory) {
        // The reference is taken before the pointer is moved into the map. The Room itself stays
        // where it is, so the reference remains valid after the move.
        Room& r = *room;
        rooms[roomKey(r.partition, r.name)] = std::move(room);
        enterRoom(c, r, c.props);
        logInfo("room '" + r.name + "' (" + r.partition + ") created by " + c.nickname);
        return;
    }
    // claim the name in the shared lobby first; finishCreate() carries on
    uint64_t token = nextClaimToken++;
    // Blocks further create and join requests until finishCreate clears it.
    c.roomRequestPending = true;
    PendingCreate pc;
    // The id and not a pointer, since the client may be gone by the time the claim is answered.
    pc.clientId = c.id;
    pc.room = std::move(room);
    directory->claim(pc.room->partition, pc.room->name, token);
    pendingCreates[token] = std::move(pc);
}

// Carries on a creation once the directory has answered the claim made under this token. It ends
// in one of three ways: the client has gone and the claim is given back, the client is told the
// name exists, or the room is registered and its creator enters it.
void Server::Impl::finishCreate(uint64_t token, bool granted) {
    auto it = pendingCreates.find(token);
    if (it == pendingCreates.end()) return;
    // Taken out of the pending map first, so that each path below ends the request and a second
    // answer for the same token finds nothing.
    PendingCreate pc = std::move(it->second);
    pendingCreates.erase(it);
    Client* c = client(pc.clientId);
    if (!c || c->closing) {
        // Nobody will enter this room and so no last player will leave it to release the name;
        // without this the claim would outlast the creation.
        if (granted) directory->release(pc.room->partition, pc.room->name);
        return;
    }
    c->roomRequestPending = false;
    // The local check matters even with a granted claim: storing under an existing key would
    // destroy the room already there while its players still point to it.
    if (!granted || findRoom(pc.room->partition, pc.room->name)) {
        refuse(*c, Request::CreateRoom, int16_t(JoinCode::GameAlreadyExists), "a room named '" + pc.room->name + "' exists");
        return;
    }
    Room& r = *pc.room;
    rooms[roomKey(r.partition, r.name)] = std::move(pc.room);
    enterRoom(*c, r, c->props);
    logInfo("room '" + r.name + "' (" + r.partition + ") created by " + c->nickname);
}

// Puts a client into an existing room, or tells it where that room lives. Rooms of this server are
// looked up before the shared view. The checks for open, free places and password apply only to a
// room on the client's own UDP host; a redirect is sent without them.
void Server::Impl::joinRoom(Client& c, const wire::JoinRoom& m) {
    auto fail = [&](JoinCode code, const std::string& why) { refuse(c, Request::JoinRoom, int16_t(code), why); };
    if (c.room || c.roomRequestPending) return fail(JoinCode::AlreadyInRoom, "already in a room");
    std::string name(busnet::str(m.name()));
    if (name.empty() || !validText(name, cfg.limits.roomNameChars)) return fail(JoinCode::InvalidName, "invalid room name");
    Room* r = findRoom(c.partition, name);
    if (!r) {
        if (const RemoteRoom* rr = remoteRoom(c.partition, name)) {
            auto& b = writer.begin();
            sendTo(c, wire::CreateRedirect(b, b.CreateString(rr->host), rr->port, b.CreateString(name)));
            logInfo(c.nickname + " asked for room '" + name + "' of " + rr->serverId + ": redirected");
            return;
        }
        return fail(JoinCode::GameDoesNotExist, "no room named '" + name + "'");
    }
    if (r->host != c.host) {
        // the room's players are on another UDP port of this server: the client moves there
        auto& b = writer.begin();
        sendTo(c, wire::CreateRedirect(b, b.CreateString(publicHost), ports[size_t(r->host)], b.CreateString(name)));
        return;
    }
    if (!r->open) return fail(JoinCode::GameClosed, "room '" + name + "' is closed");
    // Also what keeps enterRoom's search for a free seat within bounds.
    if (int(r->players.size()) >= r->maxPlayers) return fail(JoinCode::GameFull, "room '" + name + "' is full");
    std::string attempt(busnet::str(m.password()));
    bool ok = r->password.matches(attempt);
    attempt.assign(attempt.size(), '\0');
    if (!ok) return fail(JoinCode::WrongPassword, "wrong password for room '" + name + "'");
    eng::Properties props;
    std::string why;
    // Read last, so a join that fails on the room's state or password does not pay for parsing the
    // property table.
    if (!busnet::readProperties(m.player_properties(), cfg.limits, props, why) || int(propertyBytes(props)) > cfg.limits.propertyBytesPerTarget)
        return fail(JoinCode::InvalidOptions, "player properties: " + (why.empty() ? "too large" : why));
    enterRoom(c, *r, props);
}

// Gives the client its actor number and seat, tells the others, and sends the newcomer the room's
// full state in one message. The caller must have checked that the client is in no room and that a
// place is free; the room must already be in the rooms map. Both creation paths and joinRoom end
// here.
void Server::Impl::enterRoom(Client& c, Room& r, const eng::Properties& playerProps) {
    // the lowest seat nobody holds: a newcomer never shares a spawn point
    uint32_t used = 0;
    // One bit per seat held: seats 0, 1 and 3 give binary 1011, and the first clear bit is seat 2.
    // The newcomer is not in the list yet, so its old seat of -1 is not shifted by. As fewer than
    // maxPlayers seats are held, the seat found is below maxPlayers.
    for (Client* p : r.players) used |= 1u << p->seat;
    int seat = 0;
    while (used & (1u << seat)) ++seat;
    c.room = &r;
    // Actor numbers go up and are not reused within a room, unlike seats. Ownership of objects is
    // therefore tied to the actor, not to the seat.
    c.actor = r.nextActor++;
    c.seat = seat;
    c.props = playerProps;
    c.objects = 0;
    // The race state belongs to the room and scene, so nothing of an earlier room may count here.
    c.finished = false;
    c.passes.clear();
    r.players.push_back(&c);
    // The first to enter, which is the creator, becomes master; later changes are made in
    // leaveRoom.
    if (r.players.size() == 1) r.master = c.actor;
    // the others first, so that the newcomer's own list and theirs agree
    auto& b = writer.begin();
    broadcast(r, writer.finish(wire::CreatePlayerEntered(b, playerInfo(c))), &c);
    auto& b2 = writer.begin();
    auto name = b2.CreateString(r.name);
    auto props = writer.properties(r.props);
    std::vector<fb::Offset<wire::PlayerInfo>> players;
    // The list includes the newcomer itself, which finds its own entry through the actor number
    // sent along.
    for (Client* p : r.players) players.push_back(playerInfo(*p));
    std::vector<fb::Offset<wire::NetObject>> objs;
    // The objects carry the pose they were instantiated with, since poses() does not write back
    // into them; current positions come with the pose batches.
    for (auto& [v, o] : r.objects) objs.push_back(netObject(o));
    auto pl = b2.CreateVector(players);
    auto ol = b2.CreateVector(objs);
    auto fl = finishList(r);
    sendTo(c, wire::CreateRoomJoined(b2, name, uint8_t(r.maxPlayers), r.open, r.password.set, props, r.master, c.actor, pl, ol, r.scene, fl,
                                     uint16_t(r.phaseMs)));
    markLobby(r.partition);
    logInfo(c.nickname + " entered room '" + r.name + "' as actor " + std::to_string(c.actor) + ", seat " + std::to_string(seat));
}

// Takes the client out of its room and tidies up what it leaves: its objects, its waiting poses,
// its seat and, if it held it, the master role. The room may be gone when this returns. It serves
// both a player who leaves and one who is kicked, and does nothing without a room.
void Server::Impl::leaveRoom(Client& c, wire::LeaveCause cause, bool tellClient) {
    Room* r = c.room;
    if (!r) return;
    // networked destroy of what the player owned
    for (auto it = r->objects.begin(); it != r->objects.end();) {
        // Erasing returns the next element, so the iterator moves on by hand only when the object
        // is kept.
        if (it->second.owner != c.actor) { ++it; continue; }
        auto& b = writer.begin();
        broadcast(*r, writer.finish(wire::CreateDestroyed(b, it->first)), &c);
        it = r->objects.erase(it);
    }
    // Waiting poses of the leaver would reach the others after the Destroyed messages for the same
    // objects.
    r->pendingPoses.erase(std::remove_if(r->pendingPoses.begin(), r->pendingPoses.end(),
                                         [&](const wire::Pose& p) { return busnet::seatOfView(p.view()) == c.seat; }),
                          r->pendingPoses.end());
    // The seat may go to a newcomer before the next batch. With the bit left set, that newcomer
    // would count as having sent its poses already.
    if (c.seat >= 0 && c.seat < 32) r->pendingSeats &= ~(1u << c.seat);
    r->players.erase(std::remove(r->players.begin(), r->players.end(), &c), r->players.end());
    // Saved before the client's fields are reset, because the master check and the PlayerLeft
    // message still need it.
    int actor = c.actor;
    c.room = nullptr;
    c.poseArrival = busnet::kNoArrival;  // the next room has a phase of its own
    c.actor = 0;
    c.seat = -1;
    c.objects = 0;
    if (tellClient && !c.closing) {
        auto& b = writer.begin();
        sendTo(c, wire::CreateRoomLeft(b, cause));
    }
    logInfo(c.nickname + " left room '" + r->name + "'" + (cause == wire::LeaveCause::Kicked ? " (kicked)" : ""));
    if (r->players.empty()) {
        // This destroys the room, so r must not be touched afterwards; hence the return right
        // below.
        removeRoom(*r);
        return;
    }
    // Only the master's own departure changes the role. Numbers are handed out upwards, so the
    // lowest one left belongs to whoever has stayed longest: with actors 2, 5 and 6, the departure
    // of 2 makes 5 the master.
    if (r->master == actor) {
        // the longest-present player becomes the master client
        r->master = r->players.front()->actor;
        for (Client* p : r->players) r->master = std::min(r->master, p->actor);
    }
    auto& b = writer.begin();
    // The new master travels in the same message as the departure, so no client sees the room with
    // a master who has left. The leaver is out of the list by now and does not get it.
    broadcast(*r, writer.finish(wire::CreatePlayerLeft(b, actor, r->master)));
    markLobby(r->partition);
}

void Server::Impl::removeRoom(Room& r) {
    // Copies, because erasing the room destroys the strings that r refers to while they are still
    // needed.
    std::string partition = r.partition, name = r.name;
    // The pose queue holds plain pointers; one left behind would be followed by the next
    // flushDuePoses.
    posedRooms.erase(std::remove(posedRooms.begin(), posedRooms.end(), &r), posedRooms.end());
    if (directory) directory->release(partition, name);
    logInfo("room '" + name + "' (" + partition + ") closed: the last player left");
    rooms.erase(roomKey(partition, name));
    markLobby(partition);
}

fb::Offset<wire::PlayerInfo> Server::Impl::playerInfo(const Client& p) {
    // This helper and the two below write into the message the caller has begun. They use fbb()
    // and not begin(), which would start a new message in the middle of the caller's.
    auto& b = writer.fbb();
    auto nick = b.CreateString(p.nickname);
    auto props = writer.properties(p.props);
    return wire::CreatePlayerInfo(b, p.actor, nick, uint8_t(p.seat), props);
}

// Lists the finishers in order of arrival, so an entry's position is the player's place. Without
// finishers the vector is present but empty.
fb::Offset<fb::Vector<fb::Offset<wire::FinishEntry>>> Server::Impl::finishList(const Room& r) {
    auto& b = writer.fbb();
    std::vector<fb::Offset<wire::FinishEntry>> v;
    for (const FinishRecord& f : r.finishes) v.push_back(wire::CreateFinishEntry(b, f.actor, b.CreateString(f.nickname), f.timeMs));
    return b.CreateVector(v);
}

fb::Offset<wire::NetObject> Server::Impl::netObject(const NetObject& o) {
    auto& b = writer.fbb();
    // FlatBuffers cannot build a string or vector while a table is open, so these come before the
    // table that refers to them.
    auto t = b.CreateString(o.templateName);
    auto d = writer.args(o.data);
    return wire::CreateNetObject(b, o.view, o.owner, t, &o.position, &o.rotation, o.group, d);
}

// ---------------------------------------------------------------------------------------------
// 4. Properties
// ---------------------------------------------------------------------------------------------
void Server::Impl::setProperties(Client& c, const wire::SetProperties& m) {
    auto fail = [&](RefusalCode code, const std::string& why) { refuse(c, Request::SetProperties, int16_t(code), why); };
    Room* r = c.room;
    if (!r) {
        // outside a room a client keeps its properties itself and sends them with the next join
        return fail(RefusalCode::NotInRoom, "not in a room");
    }
    eng::Properties changed;
    std::string why;
    if (!busnet::readProperties(m.properties(), cfg.limits, changed, why)) return fail(RefusalCode::OverLimit, why);
    // Tests the limits on a merged copy, so an overwritten key counts once and a refused write
    // leaves the stored table alone. Current a = "12", b = "3" with the changes b = "45", c = "6"
    // makes 3 keys and 3 + 3 + 2 = 8 bytes.
    auto fits = [&](const eng::Properties& current) {
        eng::Properties merged = current;
        for (auto& [k, v] : changed) merged[k] = v;
        return int(merged.size()) <= cfg.limits.propertiesPerTarget && int(propertyBytes(merged)) <= cfg.limits.propertyBytesPerTarget;
    };
    if (m.actor() == 0) {
        if (r->master != c.actor) return fail(RefusalCode::NotMasterClient, "only the master client writes room properties");
        auto pw = changed.find(kPasswordKey);
        if (pw != changed.end()) {
            // a new password (or none); never stored as a property, never sent
            if (!validText(pw->second, cfg.limits.passwordChars)) return fail(RefusalCode::OverLimit, "password too long");
            r->password.assign(pw->second);
            changed.erase(pw);
            markLobby(r->partition);
        }
        if (!fits(r->props)) return fail(RefusalCode::OverLimit, "room properties over the limit");
        // A write that held nothing but the password ends here: nobody is sent a change, and the
        // lobby learns of the locked state through the mark above.
        if (changed.empty()) return;
        for (auto& [k, v] : changed) r->props[k] = v;
        // Properties that are not lobby keys do not show in the room's entry, so changing them
        // needs no new publication.
        for (auto& [k, v] : changed)
            if (std::find(r->lobbyKeys.begin(), r->lobbyKeys.end(), k) != r->lobbyKeys.end()) markLobby(r->partition);
    } else {
        Client* target = r->player(m.actor());
        if (!target) return fail(RefusalCode::NotAllowed, "no player " + std::to_string(m.actor()) + " in the room");
        if (target != &c) {
            // Only the master may mark one of its players as kicked, and nothing else. The game
            // sends the player's whole table with "Kicked" set; the other keys are left as the
            // player has them.
            auto kicked = changed.find(kKickedKey);
            // The two cases get different codes: someone who is not the master is told so, while a
            // master who sent no "Kicked" learns that the player is not its own.
            if (r->master != c.actor || kicked == changed.end())
                return fail(r->master != c.actor ? RefusalCode::NotMasterClient : RefusalCode::NotYourPlayer,
                            "a player writes only its own properties (the master client may set \"Kicked\" on others)");
            // From here on the change is just this one key, so the size check, the store and the
            // broadcast below all work on it. Setting the mark does not remove the player;
            // closeConnection does that.
            eng::Properties only{{kKickedKey, kicked->second}};
            changed.swap(only);
        }
        if (!fits(target->props)) return fail(RefusalCode::OverLimit, "player properties over the limit");
        for (auto& [k, v] : changed) target->props[k] = v;
    }
    auto& b = writer.begin();
    auto props = writer.properties(changed);
    broadcast(*r, writer.finish(wire::CreatePropertiesChanged(b, m.actor(), props, c.actor)));
}

// ---------------------------------------------------------------------------------------------
// 5. Room control
// ---------------------------------------------------------------------------------------------
void Server::Impl::setRoomOpen(Client& c, const wire::SetRoomOpen& m) {
    if (!c.room) return refuse(c, Request::SetRoomOpen, int16_t(RefusalCode::NotInRoom), "not in a room");
    if (c.room->master != c.actor) return refuse(c, Request::SetRoomOpen, int16_t(RefusalCode::NotMasterClient), "only the master client opens or closes the room");
    // Being closed only stops joinRoom from letting newcomers in. Players inside stay, and a
    // visible room remains listed, shown as closed.
    c.room->open = m.open();
    auto& b = writer.begin();
    broadcast(*c.room, writer.finish(wire::CreateRoomOpenChanged(b, m.open())));
    markLobby(c.room->partition);
}

void Server::Impl::closeConnection(Client& c, const wire::CloseConnection& m) {
    Room* r = c.room;
    if (!r) return refuse(c, Request::CloseConnection, int16_t(RefusalCode::NotInRoom), "not in a room");
    if (r->master != c.actor) return refuse(c, Request::CloseConnection, int16_t(RefusalCode::NotMasterClient), "only the master client closes connections");
    Client* target = r->player(m.actor());
    // The master cannot remove itself this way. It therefore stays in the room, and the room
    // cannot become empty and be destroyed by the leaveRoom call below.
    if (!target || target == &c) return refuse(c, Request::CloseConnection, int16_t(RefusalCode::NotAllowed), "no other player " + std::to_string(m.actor()) + " in the room");
    logInfo(c.nickname + " (master of '" + r->name + "') removes " + target->nickname + " from the room");
    // the kicked player leaves the room and stays connected, back where it joined from
    leaveRoom(*target, wire::LeaveCause::Kicked, true);
}

// Starts a new scene for the room and resets what belonged to the old one: objects, waiting poses,
// finishes, course and the players' race state. Loading the same index again does the same, so it
// also restarts a race.
void Server::Impl::loadScene(Client& c, const wire::LoadScene& m) {
    Room* r = c.room;
    if (!r) return refuse(c, Request::LoadScene, int16_t(RefusalCode::NotInRoom), "not in a room");
    if (r->master != c.actor) return refuse(c, Request::LoadScene, int16_t(RefusalCode::NotMasterClient), "only the master client loads the room's scene");
    // Indexes run from 0 to 4095; the room's initial -1 stands for no scene loaded yet and cannot
    // be requested.
    if (m.scene() < 0 || m.scene() > 4095) return refuse(c, Request::LoadScene, int16_t(RefusalCode::OverLimit), "no such scene index");
    r->scene = m.scene();
    // The zero point of the race clock: reportFinish and passCheckpoint measure from here.
    r->sceneMs = now();
    r->objects.clear();  // the objects of the scene left behind go with it
    // The poses refer to objects that were just cleared. The room may stay in posedRooms with
    // nothing waiting; flushDuePoses then drops it.
    r->pendingPoses.clear();
    r->pendingSeats = 0;
    r->finishes.clear();
    // An empty course lets setCourse accept one for the new scene.
    r->course = Course{};
    for (Client* p : r->players) {
        // Must go back to 0 together with the room's objects. Otherwise the old ones would still
        // count towards the limit per player, and poses() would wait for a player who no longer
        // drives anything.
        p->objects = 0;
        p->finished = false;
        p->passes.clear();
    }
    auto& b = writer.begin();
    broadcast(*r, writer.finish(wire::CreateSceneChanged(b, r->scene)), &c);  // the master loads it itself
}

// Records the finish at the time the server sees it, not at one the client claims, and sends the
// room the whole list. A refused report leaves the finished flag unset, so the player may report
// again later in the same scene.
void Server::Impl::reportFinish(Client& c) {
    Room* r = c.room;
    if (!r) return refuse(c, Request::ReportFinish, int16_t(RefusalCode::NotInRoom), "not in a room");
    if (c.finished) return refuse(c, Request::ReportFinish, int16_t(RefusalCode::NotAllowed), "this player's finish is recorded already");
    // Milliseconds since the scene was loaded: loaded at 5000 and reported at 65230 gives 60230.
    uint32_t ms = uint32_t(now() - r->sceneMs);
    // A room whose master has set no course takes finishes as they are reported.
    if (r->course.set) {
        // checked again in full: passes reported before the course arrived were taken as they came
        if (std::string why = checkFinish(r->course, c.passes, ms, cfg.raceMaxSpeed); !why.empty())
            return refuse(c, Request::ReportFinish, int16_t(RefusalCode::RaceNotPlausible), why);
    }
    c.finished = true;
    FinishRecord f;
    f.actor = c.actor;
    // The name is copied, so the result stays in the list after the player has left the room.
    f.nickname = c.nickname;
    f.timeMs = ms;
    r->finishes.push_back(f);
    logInfo(c.nickname + " finished in room '" + r->name + "' in place " + std::to_string(r->finishes.size()));
    auto& b = writer.begin();
    auto fl = finishList(*r);
    broadcast(*r, writer.finish(wire::CreateFinishRecorded(b, fl)));
}

void Server::Impl::setCourse(Client& c, const wire::SetCourse& m) {
    auto fail = [&](RefusalCode code, const std::string& why) { refuse(c, Request::SetCourse, int16_t(code), why); };
    Room* r = c.room;
    if (!r) return fail(RefusalCode::NotInRoom, "not in a room");
    if (r->master != c.actor) return fail(RefusalCode::NotMasterClient, "only the master client sets the race course");
    // once per scene: a course changed during the race would move the finish under the players
    if (r->course.set) return fail(RefusalCode::NotAllowed, "the race course of this scene is set already");
    const auto& l = cfg.limits;
    // The bounds on laps and checkpoints also bound how many passes are kept per player.
    if (m.laps() < 1 || m.laps() > l.courseLaps) return fail(RefusalCode::OverLimit, "a race has 1 to " + std::to_string(l.courseLaps) + " laps");
    if (!m.checkpoints() || m.checkpoints()->size() == 0 || int(m.checkpoints()->size()) > l.courseCheckpoints)
        return fail(RefusalCode::OverLimit, "a course has 1 to " + std::to_string(l.courseCheckpoints) + " checkpoints");
    // Rejects a missing vector as well as NaN and infinity, which would make the distances of a
    // course meaningless.
    auto finite = [](const wire::Vec3* v) { return v && std::isfinite(v->x()) && std::isfinite(v->y()) && std::isfinite(v->z()); };
    std::vector<eng::Vec3> points;
    for (const wire::Vec3* p : *m.checkpoints()) {
        if (!finite(p)) return fail(RefusalCode::Malformed, "a course needs finite checkpoint positions");
        points.push_back({p->x(), p->y(), p->z()});
    }
    if (!finite(m.finish())) return fail(RefusalCode::Malformed, "a course needs a finite finish position");
    // Reached only when each point has passed, so a refused course leaves the room without one and
    // the master may send another.
    r->course = makeCourse(m.laps(), std::move(points), {m.finish()->x(), m.finish()->y(), m.finish()->z()});
    logInfo("room '" + r->name + "': a race of " + std::to_string(m.laps()) + " lap(s) over " +
            std::to_string(r->course.checkpoints.size()) + " checkpoints");
}

void Server::Impl::passCheckpoint(Client& c, const wire::PassCheckpoint& m) {
    auto fail = [&](RefusalCode code, const std::string& why) { refuse(c, Request::PassCheckpoint, int16_t(code), why); };
    Room* r = c.room;
    if (!r) return fail(RefusalCode::NotInRoom, "not in a room");
    // The list of passes is closed once the finish has been accepted; it opens again with the next
    // scene or room.
    if (c.finished) return fail(RefusalCode::RaceNotPlausible, "a checkpoint after the finish");
    // a bound on what is kept: every pass of the longest course the limits allow
    size_t most = r->course.set ? r->course.passes() : size_t(cfg.limits.courseCheckpoints) * size_t(cfg.limits.courseLaps);
    // Before a course is set the bound is the product of the limits: 20 checkpoints and 5 laps,
    // for instance, would allow 100 passes. Without a bound the list could grow for as long as the
    // scene lasts.
    if (c.passes.size() >= most) return fail(RefusalCode::RaceNotPlausible, "more checkpoint passes than the course has");
    uint32_t ms = uint32_t(now() - r->sceneMs);
    if (r->course.set) {
        // The number of passes accepted so far tells which one this should be. A refused pass is
        // not stored, so the next report is judged against the same position.
        if (std::string why = checkPass(r->course, c.passes.size(), m.index(), ms, cfg.raceMaxSpeed); !why.empty())
            return fail(RefusalCode::RaceNotPlausible, why);
    }
    // The server's time is kept with the index, since checkFinish goes through the list again at
    // the end. An accepted pass gets no answer.
    c.passes.push_back({m.index(), ms});
}

// ---------------------------------------------------------------------------------------------
// 6. Calls
// ---------------------------------------------------------------------------------------------
void Server::Impl::rpc(Client& c, const wire::Rpc& m) {
    auto fail = [&](RefusalCode code, const std::string& why) { refuse(c, Request::Rpc, int16_t(code), why, m.view()); };
    Room* r = c.room;
    if (!r) return fail(RefusalCode::NotInRoom, "not in a room");
    std::string method(busnet::str(m.method()));
    if (method.empty() || int(method.size()) > cfg.limits.methodNameBytes) return fail(RefusalCode::OverLimit, "a method name of 1 to " + std::to_string(cfg.limits.methodNameBytes) + " bytes");
    // Ids below kFirstInstantiatedView are let through without a lookup, as the objects map holds
    // none of them to compare with; from there on the object must exist in the room. Zero and
    // negative ids are refused.
    if (m.view() <= 0 || (m.view() >= busnet::kFirstInstantiatedView && !r->objects.count(m.view())))
        return fail(RefusalCode::UnknownObject, "no networked object " + std::to_string(m.view()));
    std::string why;
    // A buffer shared by all calls, which saves an allocation per call. Its content is good only
    // until the next call is read.
    eng::NetArgs& args = argsScratch;
    if (!busnet::readArgs(m.args(), cfg.limits, args, why)) return fail(RefusalCode::OverLimit, method + ": " + why);
    // The game's calls that name their sender carry the sender the server knows.
    auto correct = [&](size_t i, eng::NetValue real, const char* what) {
        if (i >= args.size() || args[i].index() != real.index()) return false;
        if (args[i] != real) {
            logWarning("call " + method + " from " + c.nickname + " claimed another " + what + "; corrected to the sender");
            args[i] = std::move(real);
        }
        return true;
    };
    // These two methods are checked argument by argument because the receivers read the sender
    // from the arguments. Other methods pass with whatever arguments readArgs accepted.
    if (method == "SendTextMessage") {
        // The count is tested first, so the indexes used here and below exist. The cast to int32_t
        // picks the variant alternative that correct() compares types with.
        if (args.size() != 3 || !correct(0, c.nickname, "nickname") || !correct(1, int32_t(c.actor), "actor number"))
            return fail(RefusalCode::Malformed, "SendTextMessage takes a nickname, an actor number and a text");
        auto* text = std::get_if<std::string>(&args[2]);
        if (!text || !validText(*text, cfg.limits.chatChars)) return fail(RefusalCode::OverLimit, "a chat message is at most " + std::to_string(cfg.limits.chatChars) + " characters of text");
    } else if (method == "CompleteJourney") {
        if (args.size() != 1 || !correct(0, c.nickname, "nickname")) return fail(RefusalCode::Malformed, "CompleteJourney takes the sender's nickname");
    }
    auto& b = writer.begin();
    auto mo = b.CreateString(method);
    auto ao = writer.args(args);
    // The sender's actor number is added by the server, so it holds for each method, also for
    // those whose arguments are not checked.
    auto bytes = writer.finish(wire::CreateRpc(b, m.view(), mo, m.target(), ao, c.actor));
    switch (m.target()) {
        case wire::RpcTarget::Others: broadcast(*r, bytes, &c); break;
        case wire::RpcTarget::MasterClient:
            // The master may be the caller itself, which then gets its own call back.
            if (Client* master = r->player(r->master)) sendBytes(*master, bytes);
            break;
        default: broadcast(*r, bytes); break;  // everybody, the sender included
    }
}

// ---------------------------------------------------------------------------------------------
// 7. Objects
// ---------------------------------------------------------------------------------------------
void Server::Impl::instantiate(Client& c, const wire::Instantiate& m) {
    auto fail = [&](RefusalCode code, const std::string& why) { refuse(c, Request::Instantiate, int16_t(code), why, m.view()); };
    Room* r = c.room;
    if (!r) return fail(RefusalCode::NotInRoom, "not in a room");
    // Clients choose the ids themselves. Since each seat has its own range and no two players
    // share a seat, two players cannot pick the same id at the same moment.
    if (busnet::seatOfView(m.view()) != c.seat || r->objects.count(m.view()))
        return fail(RefusalCode::NotAllowed, "view " + std::to_string(m.view()) + " is not a free id of this player's seat");
    if (c.objects >= cfg.limits.objectsPerClient) return fail(RefusalCode::OverLimit, "at most " + std::to_string(cfg.limits.objectsPerClient) + " objects per player");
    std::string tmpl(busnet::str(m.template_()));
    if (tmpl.empty() || int(tmpl.size()) > cfg.limits.templateNameBytes) return fail(RefusalCode::OverLimit, "a template name of 1 to " + std::to_string(cfg.limits.templateNameBytes) + " bytes");
    const wire::Vec3* p = m.position();
    const wire::Quat* q = m.rotation();
    // A NaN or infinity would be stored with the object and sent to each later newcomer, so the
    // pose is checked before anything is kept.
    if (!p || !q || !std::isfinite(p->x()) || !std::isfinite(p->y()) || !std::isfinite(p->z()) || !std::isfinite(q->x()) ||
        !std::isfinite(q->y()) || !std::isfinite(q->z()) || !std::isfinite(q->w()))
        return fail(RefusalCode::Malformed, "an instantiation needs a finite pose");
    NetObject o;
    std::string why;
    if (!busnet::readArgs(m.data(), cfg.limits, o.data, why)) return fail(RefusalCode::OverLimit, "instantiation data: " + why);
    o.view = m.view();
    // The actor, not the seat: a seat passes to the next newcomer, while ownership must not.
    o.owner = c.actor;
    o.templateName = tmpl;
    o.position = *p;
    o.rotation = *q;
    o.group = m.group();
    // Counted only after the last check. destroy, leaveRoom and loadScene lower or reset the
    // number, and it must stay in step with the room's objects because poses() uses it to decide
    // whom to wait for.
    ++c.objects;
    auto& b = writer.begin();
    // Serialised before the object is moved into the map, which leaves o without its name and
    // data.
    auto bytes = writer.finish(wire::CreateInstantiated(b, netObject(o)));
    r->objects[o.view] = std::move(o);
    broadcast(*r, bytes, &c);
}

// Removes an object on behalf of its owner or the master. The others are told, among them the
// owner when the master did it; the sender gets no message back.
void Server::Impl::destroy(Client& c, const wire::Destroy& m) {
    Room* r = c.room;
    if (!r) return refuse(c, Request::Destroy, int16_t(RefusalCode::NotInRoom), "not in a room");
    auto it = r->objects.find(m.view());
    if (it == r->objects.end()) return refuse(c, Request::Destroy, int16_t(RefusalCode::UnknownObject), "no networked object " + std::to_string(m.view()), m.view());
    if (it->second.owner != c.actor && r->master != c.actor)
        return refuse(c, Request::Destroy, int16_t(RefusalCode::NotOwner), "only the owner or the master client destroys an object", m.view());
    // The count belongs to the owner, who may not be the sender. It has to be read through the
    // iterator before the erase below.
    if (Client* owner = r->player(it->second.owner)) owner->objects = std::max(0, owner->objects - 1);
    r->objects.erase(it);
    auto& b = writer.begin();
    broadcast(*r, writer.finish(wire::CreateDestroyed(b, m.view())), &c);
}

// ---------------------------------------------------------------------------------------------
// 8. Poses
// ---------------------------------------------------------------------------------------------
void Server::Impl::poses(Client& c, const wire::PoseFrame& m, double arrivedAt) {
    Room* r = c.room;
    if (!r) return;  // poses that cross a leave are normal; drop them quietly
    if (!c.poses.take(now())) {
        strike(c, "poses over the rate");
        return;
    }
    if (!m.poses() || int(m.poses()->size()) > cfg.limits.posesPerMessage) {
        strike(c, "too many poses in one message");
        return;
    }
    // when in the room's part of the tick the frame came, told back to the player in its next
    // frame (net/Poses.fbs: arrival): the nearest phase, before or after, is the one it aimed at
    double tick = double(std::max<uint64_t>(1, tickMs));
    double at = arrivedAt >= 0 ? arrivedAt : busnet::steadySeconds();
    // Example with a 100 ms tick and phase 40: a frame 1237.4 ms after the start gives 1197.4,
    // which leaves 97.4. That is past the half, so it becomes -2.6: the frame came 2.6 ms early.
    double sincePhase = std::fmod(at * 1000.0 - double(startMs) - double(r->phaseMs), tick);
    // fmod keeps the sign of its first operand, so a frame from before the room's very first phase
    // comes out negative and is moved into the tick first.
    if (sincePhase < 0) sincePhase += tick;
    if (sincePhase >= tick / 2) sincePhase -= tick;
    // Stored in tenths of a millisecond, so -2.6 becomes -26. The clamp matters only for ticks of
    // more than about 6.5 seconds, whose half would not fit 16 bits.
    c.poseArrival = int16_t(std::clamp(std::lround(sincePhase * 10.0), -32767L, 32767L));
    // Has to be read before the loop adds poses: it tells whether this frame opens a new batch.
    bool any = false, first = r->pendingPoses.empty();
    for (const wire::Pose* p : *m.poses()) {
        auto it = r->objects.find(p->view());
        if (it == r->objects.end() || it->second.owner != c.actor) continue;  // destroyed meanwhile, or not its own
        // A view already waiting is overwritten in place, so a player sending twice before the
        // batch leaves causes one pose per object and not two.
        auto slot = std::find_if(r->pendingPoses.begin(), r->pendingPoses.end(), [&](const wire::Pose& q) { return q.view() == p->view(); });
        if (slot != r->pendingPoses.end()) *slot = *p;
        else r->pendingPoses.push_back(*p);
        any = true;
    }
    // A frame without a usable pose neither starts the timer nor counts as the player having sent.
    if (!any) return;
    // Only the first frame of a batch sets the deadline. With the first at 1000 the batch is due
    // at 1002, and another frame at 1001 does not put it off.
    if (first) r->flushAtMs = now() + kPoseFlushMs;
    // The flag keeps the room from being queued twice. It stays set after an early flush, since
    // the room remains in the queue until flushDuePoses takes it out.
    if (!r->posesQueued) {
        r->posesQueued = true;
        posedRooms.push_back(r);
    }
    if (c.seat >= 0 && c.seat < 32) r->pendingSeats |= 1u << c.seat;
    // everybody who drives something has sent: relay at once
    uint32_t expected = 0;
    // Players without objects send no usable poses, so waiting for them would hold each batch
    // until its deadline.
    for (const Client* p : r->players)
        if (p->objects > 0 && !p->closing && p->seat >= 0 && p->seat < 32) expected |= 1u << p->seat;
    // With seats 0, 1 and 3 driving, expected is 1 + 2 + 8 = 11. After seats 0 and 1 the sum is 3
    // and the batch waits; seat 3 completes it. The mask ignores the bits of players who have sent
    // but no longer drive anything.
    if ((r->pendingSeats & expected) == expected) flushRoomPoses(*r);
}

// Sends the waiting poses, built anew for each player, and empties the batch. It does not touch
// posedRooms, so it may be called while flushDuePoses walks that list.
void Server::Impl::flushRoomPoses(Room& r) {
    r.pendingSeats = 0;
    if (r.pendingPoses.empty()) return;
    // each player gets the batch without its own poses, so nobody pays for them coming back
    uint32_t t = serverTime();
    // One time stamp is used for the whole batch. Each frame is built separately because its
    // poses, its token and its arrival value differ from player to player.
    for (Client* m : r.players) {
        if (!m->peer || m->closing) continue;
        poseScratch.clear();
        for (const wire::Pose& p : r.pendingPoses)
            if (busnet::seatOfView(p.view()) != m->seat) poseScratch.push_back(p);
        // A player alone in driving gets nothing from its own batch, while those who only watch
        // get all of it.
        if (poseScratch.empty()) continue;
        queueFrame(*m, writer.finishPoses(t, poseScratch, m->poseToken, m->poseArrival));
    }
    r.pendingPoses.clear();
}

// Walks the queue once and closes the gaps as it goes: rooms not yet due are moved to the front,
// the others are flushed or, if their batch went out early, just dropped.
void Server::Impl::flushDuePoses() {
    uint64_t t = now();
    size_t kept = 0;
    for (Room* r : posedRooms) {
        if (!r->pendingPoses.empty() && t < r->flushAtMs) {
            // kept is never ahead of the loop, so this overwrites only entries that have been
            // read.
            posedRooms[kept++] = r;
            continue;
        }
        if (!r->pendingPoses.empty()) flushRoomPoses(*r);
        // Cleared as the room leaves the queue; otherwise poses() would not queue it again and its
        // later batches would lose their deadline.
        r->posesQueued = false;
    }
    posedRooms.resize(kept);
}

// Lets the loop know how long it may wait. Rooms still queued after an early flush have nothing
// waiting and are passed over, as their old deadline would wake the loop for nothing.
uint64_t Server::Impl::nextPoseFlushMs() const {
    uint64_t at = ~uint64_t(0);
    for (const Room* r : posedRooms)
        if (!r->pendingPoses.empty()) at = std::min(at, r->flushAtMs);
    return at;
}

}  // namespace busserver
