// Directory.cpp - the shared lobby in Redis (hiredis, on the directory's own thread).
#include "server/Directory.h"

#include <hiredis/hiredis.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>

#include "net/NetLog.h"

namespace busserver {

using busnet::logInfo;
using busnet::logWarning;
using nlohmann::json;

// Lets loop() compare whole room maps with !=, since std::map compares its values through this. A
// field left out here could change without the new view being stored or remoteVersion() growing.
bool operator==(const RemoteRoom& a, const RemoteRoom& b) {
    return a.entry == b.entry && a.serverId == b.serverId && a.host == b.host && a.port == b.port;
}

namespace {
constexpr size_t kMaxRoomsPerServer = 20000;  // what one server's record may list, read back

// One reply, freed when it goes out of scope.
struct Reply {
    redisReply* r = nullptr;
    explicit Reply(void* p) : r(static_cast<redisReply*>(p)) {}
    ~Reply() { if (r) freeReplyObject(r); }
    // A copy would free the same redisReply twice.
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    bool ok() const { return r && r->type != REDIS_REPLY_ERROR; }
    bool isString() const { return r && r->type == REDIS_REPLY_STRING; }
    // Built from the reply's length rather than up to the first zero byte, so binary content
    // survives. A null or text-less reply gives an empty string.
    std::string str() const { return r && r->str ? std::string(r->str, r->len) : std::string(); }
};

// The name under which servers compete for a room: partition "asia/1.0.0" and room "bots" give
// "bus:claim:asia/1.0.0:bots".
std::string claimKey(const std::string& p, const std::string& n) { return "bus:claim:" + p + ":" + n; }
}  // namespace

// State shared between the server's loop and the directory's thread. The mutex m guards the stop
// flag, the snapshot, the three queues and the remote pointer; version and connected are atomics,
// read without it. The fields ctx, warnedDown and nextConnect have no lock because only the
// directory's thread uses them until stop() has joined it.
struct Directory::Impl {
    Options o;
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
    bool haveSnapshot = false;
    LocalSnapshot snapshot;
    // A request waiting for the directory's thread. The token is handed back unchanged in the
    // ClaimResult, which carries no name, so the caller matches answers by it.
    struct Claim { std::string partition, name; uint64_t token; };
    std::vector<Claim> claims;
    std::vector<std::pair<std::string, std::string>> releases;
    std::vector<ClaimResult> results;
    // Starts as an empty view, not null, because loop() dereferences it to compare. A stored view
    // is not modified again; a newer one replaces the pointer, and readers still holding the old
    // one keep it alive.
    std::shared_ptr<const RemoteView> remote = std::make_shared<RemoteView>();
    std::atomic<uint64_t> version{0};
    std::atomic<bool> connected{false};
    redisContext* ctx = nullptr;
    bool warnedDown = false;
    // The earliest moment for another connection attempt. The default is the clock's epoch, so the
    // first attempt is not delayed.
    std::chrono::steady_clock::time_point nextConnect{};

    std::string serverKey() const { return "bus:srv:" + o.serverId; }
    std::string roomsKey() const { return "bus:srv:" + o.serverId + ":rooms"; }

    // Sends one command and blocks for its reply, which the caller must wrap in a Reply to free
    // it. Arguments go with explicit lengths, so spaces, newlines and zero bytes in a name or
    // password cannot split or shorten them. No replies to append() may be outstanding, or this
    // returns the oldest of those instead.
    void* command(std::initializer_list<std::string> args) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const std::string& a : args) { argv.push_back(a.data()); lens.push_back(a.size()); }
        return redisCommandArgv(ctx, int(argv.size()), argv.data(), lens.data());
    }
    // Queues a command without waiting. hiredis formats the arguments into its own output buffer
    // during the call, so temporaries may be passed. Each append() owes exactly one next().
    void append(const std::vector<std::string>& args) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const std::string& a : args) { argv.push_back(a.data()); lens.push_back(a.size()); }
        redisAppendCommandArgv(ctx, int(argv.size()), argv.data(), lens.data());
    }
    // Sends whatever is still queued, then blocks for the oldest unread reply. Null means the
    // connection failed or timed out; an error answered by Redis is a normal non-null reply.
    void* next() {
        void* r = nullptr;
        if (redisGetReply(ctx, &r) != REDIS_OK) return nullptr;
        return r;
    }

    // Called on each pass of loop() before Redis is used. It returns true with a usable ctx, or
    // false when the connection failed or the pause between attempts is not over.
    bool ensureConnected() {
        // hiredis does not recover a context once err is set, so such a context is freed and
        // replaced instead of reused.
        if (ctx && !ctx->err) return true;
        if (ctx) {
            redisFree(ctx);
            ctx = nullptr;
        }
        auto now = std::chrono::steady_clock::now();
        if (now < nextConnect) return false;
        // Set before the attempt, so failures also count. Connecting may block for a second;
        // without the pause, every claim made during an outage would wait for another time-out.
        nextConnect = now + std::chrono::seconds(2);
        timeval tv{1, 0};
        ctx = redisConnectWithTimeout(o.host.c_str(), o.port, tv);
        if (!ctx || ctx->err) {
            lost(ctx ? ctx->errstr : "no memory");
            return false;
        }
        // The same one-second limit now applies to each later read and write, which bounds how
        // long a silent Redis can hold the thread.
        redisSetTimeout(ctx, tv);
        if (!o.password.empty()) {
            Reply r(command({"AUTH", o.password}));
            if (!r.ok()) {
                lost("authentication failed");
                return false;
            }
        }
        connected = true;
        if (warnedDown) logInfo("Redis at " + o.host + ":" + std::to_string(o.port) + " is reachable again; the lobby is shared");
        warnedDown = false;
        return true;
    }

    // Drops the connection after a failure. A null ctx is how the callers further up, loop() above
    // all, learn that the link went down in the middle of a step. The reason arrives as a
    // std::string, so text taken from ctx->errstr has been copied before the context is freed.
    void lost(const std::string& why) {
        if (ctx) {
            redisFree(ctx);
            ctx = nullptr;
        }
        connected = false;
        // Attempts repeat every few seconds, but an outage is logged once: the flag stays set
        // until ensureConnected() succeeds and reports the return.
        if (!warnedDown)
            logWarning("Redis at " + o.host + ":" + std::to_string(o.port) + " is unreachable (" + why +
                       "); this server lists only its own rooms until it is back");
        warnedDown = true;
    }

    // Tries to take the room name for this server and returns whether the room may be created. NX
    // makes the check and the write one atomic step, so of two servers asking at once only one
    // gets the key. The expiry frees the name if this server dies; writeOwn() extends it while the
    // room is listed.
    bool doClaim(const Claim& c) {
        std::string key = claimKey(c.partition, c.name);
        Reply r(command({"SET", key, o.serverId, "NX", "PX", std::to_string(o.ttlSeconds * 1000)}));
        // A lost connection counts as running alone, so the claim is granted just as it is when
        // Redis was down beforehand.
        if (!r.r) { lost("no answer"); return true; }
        if (r.r->type == REDIS_REPLY_STATUS) return true;  // OK: ours now
        // NX refused because the key exists. If this server holds it, the claim is granted again,
        // so claims keep servers apart, not two rooms within one server. If the key expired
        // between the two commands, GET finds nothing and the claim is refused.
        Reply owner(command({"GET", key}));
        return owner.isString() && owner.str() == o.serverId;
    }

    // Frees a name only while this server still owns it. The script runs atomically in Redis; with
    // a separate GET and DEL the key could expire and be claimed by another server in between, and
    // that server's claim would be deleted.
    void doRelease(const std::string& p, const std::string& n) {
        static const char* script = "if redis.call('get', KEYS[1]) == ARGV[1] then return redis.call('del', KEYS[1]) end return 0";
        Reply r(command({"EVAL", script, "1", claimKey(p, n), o.serverId}));
        if (!r.r) lost("no answer");
    }

    // Replaces everything this server shows the others and renews its expiries. The commands are
    // pipelined inside MULTI/EXEC, so no reader sees the room hash between its deletion and its
    // refill. ttlSeconds has to outlast refreshMs comfortably, or the keys expire between two
    // refreshes.
    void writeOwn(const LocalSnapshot& s) {
        std::string ttl = std::to_string(o.ttlSeconds * 1000);
        json rec;
        rec["host"] = o.publicHost;
        rec["ports"] = o.ports;
        rec["regions"] = o.regions;
        rec["players"] = s.players;
        int n = 0;
        append({"MULTI"}); ++n;
        // The hash is rebuilt from nothing; HSET alone would leave rooms that have closed in the
        // lobby.
        append({"DEL", roomsKey()}); ++n;
        std::vector<std::string> hset{"HSET", roomsKey()};
        for (auto& [p, rooms] : s.rooms)
            for (auto& [name, e] : rooms) {
                json j{{"players", e.players}, {"max", e.maxPlayers}, {"open", e.open}, {"locked", e.locked}, {"props", e.properties}};
                // A newline parts partition and name, as in "asia/1.0.0\nbots"; readOthers()
                // splits at the first one, so a partition must not contain a newline.
                hset.push_back(p + "\n" + name);
                hset.push_back(j.dump());
            }
        // With no rooms only the command and the key are present. HSET without fields is an error,
        // and an error while queuing makes Redis discard the whole transaction.
        if (hset.size() > 2) { append(hset); ++n; }
        append({"PEXPIRE", roomsKey(), ttl}); ++n;
        append({"SET", serverKey(), rec.dump(), "PX", ttl}); ++n;
        append({"SADD", "bus:servers", o.serverId}); ++n;
        for (auto& [p, rooms] : s.rooms)
            for (auto& [name, e] : rooms) { append({"PEXPIRE", claimKey(p, name), ttl}); ++n; }
        append({"EXEC"}); ++n;
        // Every queued command must have its reply read, or the next command would take a leftover
        // as its own answer. Two rooms make nine: MULTI, DEL, HSET, PEXPIRE, SET, SADD, two claim
        // renewals and EXEC.
        for (int i = 0; i < n; ++i) {
            Reply r(next());
            if (!r.r) { lost("no answer"); return; }
        }
    }

    // Builds a fresh view of the other servers. Null means the connection was lost, and lost() has
    // then been called; an empty view means Redis answered but lists nobody else.
    std::shared_ptr<RemoteView> readOthers() {
        Reply ids(command({"SMEMBERS", "bus:servers"}));
        if (!ids.r) { lost("no answer"); return nullptr; }
        auto view = std::make_shared<RemoteView>();
        if (ids.r->type != REDIS_REPLY_ARRAY) return view;
        std::vector<std::string> others;
        for (size_t i = 0; i < ids.r->elements; ++i) {
            redisReply* e = ids.r->element[i];
            if (e->type == REDIS_REPLY_STRING) {
                std::string id(e->str, e->len);
                if (id != o.serverId) others.push_back(id);
            }
        }
        // Both requests for each server are queued before any reply is read, which saves a network
        // round trip per server.
        for (const std::string& id : others) {
            append({"GET", "bus:srv:" + id});
            append({"HGETALL", "bus:srv:" + id + ":rooms"});
        }
        for (const std::string& id : others) {
            Reply rec(next());
            Reply rooms(next());
            if (!rec.r || !rooms.r) { lost("no answer"); return nullptr; }
            if (!rec.isString()) {  // expired: that server is gone
                Reply gone(command({"SREM", "bus:servers", id}));
                continue;
            }
            // With exceptions turned off, malformed text gives a discarded value, which is not an
            // object, so a broken record skips that server only.
            json r = json::parse(rec.str(), nullptr, false);
            if (!r.is_object()) continue;
            RemoteServer srv;
            srv.id = id;
            srv.host = r.value("host", std::string());
            try {
                srv.ports = r.value("ports", std::vector<uint16_t>{});
                srv.regions = r.value("regions", std::vector<std::string>{});
                // Counts of one partition add up over servers: 3 and 4 players in "asia/1.0.0"
                // give 7. A negative count is taken as 0 so that it cannot lower the others' sum.
                for (auto& [p, count] : r.value("players", std::map<std::string, int>{})) view->players[p] += std::max(0, count);
            } catch (const std::exception&) {
                continue;  // a record this version cannot read
            }
            // A server without an address cannot be joined, so its rooms are left out. The check
            // also guarantees that ports[0] exists below.
            if (srv.host.empty() || srv.ports.empty()) continue;
            if (rooms.r->type == REDIS_REPLY_ARRAY) {
                // HGETALL answers with fields and values in turn, hence steps of two; i + 1 keeps
                // a stray last field from being read without its value, and i / 2 counts rooms
                // against the limit.
                for (size_t i = 0; i + 1 < rooms.r->elements && i / 2 < kMaxRoomsPerServer; i += 2) {
                    redisReply* f = rooms.r->element[i];
                    redisReply* v = rooms.r->element[i + 1];
                    if (f->type != REDIS_REPLY_STRING || v->type != REDIS_REPLY_STRING) continue;
                    std::string field(f->str, f->len);
                    size_t nl = field.find('\n');
                    if (nl == std::string::npos) continue;
                    json j = json::parse(std::string(v->str, v->len), nullptr, false);
                    if (!j.is_object()) continue;
                    RemoteRoom rr;
                    try {
                        rr.entry.players = j.value("players", 0);
                        rr.entry.maxPlayers = j.value("max", 0);
                        rr.entry.open = j.value("open", true);
                        rr.entry.locked = j.value("locked", false);
                        rr.entry.properties = j.value("props", eng::Properties{});
                    } catch (const std::exception&) {
                        continue;
                    }
                    rr.serverId = id;
                    rr.host = srv.host;
                    rr.port = srv.ports[0];
                    // For "asia/1.0.0\nbots" the newline is at 10, giving partition "asia/1.0.0"
                    // and name "bots". If two servers list the same room, the one read later
                    // replaces the earlier.
                    view->rooms[field.substr(0, nl)][field.substr(nl + 1)] = std::move(rr);
                }
            }
            view->servers.push_back(std::move(srv));
        }
        return view;
    }
};

Directory::Directory(Options o) : impl_(std::make_unique<Impl>()) { impl_->o = std::move(o); }

Directory::~Directory() { stop(); }

// Does nothing while the thread exists. The stop flag is never reset, so a Directory that has been
// stopped cannot be run again.
void Directory::start() {
    if (impl_->thread.joinable()) return;
    impl_->thread = std::thread([this] { loop(); });
}

void Directory::stop() {
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        impl_->stopping = true;
    }
    impl_->cv.notify_all();
    // The thread must have ended before ctx is freed, since it uses the context without a lock.
    // Calling stop() again, as the destructor does, finds nothing left to do.
    if (impl_->thread.joinable()) impl_->thread.join();
    if (impl_->ctx) {
        redisFree(impl_->ctx);
        impl_->ctx = nullptr;
    }
}

// Only the latest snapshot is kept. The notification does not satisfy loop()'s wait condition, so
// the snapshot is written when the next refresh is due, not at once.
void Directory::publish(LocalSnapshot snapshot) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->snapshot = std::move(snapshot);
    impl_->haveSnapshot = true;
    impl_->cv.notify_all();
}

void Directory::claim(const std::string& partition, const std::string& name, uint64_t token) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->claims.push_back({partition, name, token});
    impl_->cv.notify_all();
}

void Directory::release(const std::string& partition, const std::string& name) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->releases.emplace_back(partition, name);
    impl_->cv.notify_all();
}

std::vector<Directory::ClaimResult> Directory::takeClaims() {
    std::lock_guard<std::mutex> lock(impl_->m);
    // Moving the vector out leaves it empty, so each answer is delivered once.
    return std::move(impl_->results);
}

std::shared_ptr<const RemoteView> Directory::remote() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->remote;
}

uint64_t Directory::remoteVersion() const { return impl_->version.load(); }
bool Directory::connected() const { return impl_->connected.load(); }

// The directory's thread. Each pass takes the queued work under the mutex, talks to Redis without
// it, then stores the results under it again, so the server's loop never waits for the network.
void Directory::loop() {
    Impl& d = *impl_;
    auto nextRefresh = std::chrono::steady_clock::now();
    while (true) {
        std::vector<Impl::Claim> claims;
        std::vector<std::pair<std::string, std::string>> releases;
        LocalSnapshot snap;
        bool refresh = false;
        {
            std::unique_lock<std::mutex> lock(d.m);
            // Wakes for a stop, a claim or a release, and otherwise when the refresh is due.
            // Claims are therefore answered without waiting for the refresh period.
            d.cv.wait_until(lock, nextRefresh, [&] { return d.stopping || !d.claims.empty() || !d.releases.empty(); });
            if (d.stopping) {
                // names of rooms that closed on the way down are free for others at once
                if (d.ctx && !d.ctx->err)
                    for (auto& [p, n] : d.releases) d.doRelease(p, n);
                break;
            }
            claims = std::move(d.claims);
            d.claims.clear();
            releases = std::move(d.releases);
            d.releases.clear();
            if (std::chrono::steady_clock::now() >= nextRefresh) {
                refresh = true;
                // Counted from now rather than from the missed deadline, so a slow Redis does not
                // cause a burst of refreshes to catch up.
                nextRefresh = std::chrono::steady_clock::now() + std::chrono::milliseconds(d.o.refreshMs);
                // Copied, not moved, because the same snapshot is written again if nothing newer
                // is published. Before the first publish() an empty one goes out, which announces
                // the server without rooms.
                if (d.haveSnapshot) snap = d.snapshot;
            }
        }
        bool up = d.ensureConnected();
        std::vector<ClaimResult> answers;
        // Without Redis the server runs alone: its own rooms are all it can check against.
        for (auto& c : claims) answers.push_back({c.token, up ? d.doClaim(c) : true});
        if (up) for (auto& [p, n] : releases) d.doRelease(p, n);
        std::shared_ptr<RemoteView> view;
        if (refresh && d.ctx) {
            d.writeOwn(snap);
            if (d.ctx) view = d.readOthers();
        }
        // Also reached when the connection broke during writeOwn() or readOthers(), since lost()
        // clears ctx. Rooms that can no longer be checked leave the lobby.
        if (refresh && !d.ctx) view = std::make_shared<RemoteView>();  // unreachable: forget the others
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(d.m);
            for (auto& a : answers) d.results.push_back(a);
            if (view) {
                const RemoteView& old = *d.remote;
                // An equal view is dropped, so the version and the server's loop are not disturbed
                // at every refresh.
                if (old.rooms != view->rooms || old.players != view->players || old.servers.size() != view->servers.size()) {
                    d.remote = view;
                    changed = true;
                }
            }
        }
        // Raised after the new view is stored, so a caller that sees the higher number gets that
        // view, or a later one, from remote().
        if (changed) d.version.fetch_add(1);
        // Called with the mutex released, so the callback may call takeClaims() or remote()
        // without a deadlock. The function object itself is read without a lock and must be set
        // before start().
        if ((!answers.empty() || changed) && wake) wake();
    }
    // leave the shared lobby at once rather than after the expiry
    if (d.ctx && !d.ctx->err) {
        // Removes the listing only. Claims of rooms that were not released stay until their own
        // expiry.
        Reply a(d.command({"DEL", d.roomsKey(), d.serverKey()}));
        Reply b(d.command({"SREM", "bus:servers", d.o.serverId}));
    }
}

}  // namespace busserver
