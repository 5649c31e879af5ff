// NetworkClient.cpp - the realtime multiplayer client on the frame loop.
//
// Section map
//   1. The subsystem      state, install, shutdown, the frame steps
//   2. Connection         settings, the embedded server, region switches
//   3. Session events     what the session reports, handed to the callback targets
//   4. Networked objects  templates, instantiation, views, calls, scene sync
//   5. Poses              interpolated remote objects, the local objects' poses
//   6. Network            the static API of platform/Network.h
//   7. NetworkView
#include "engine/net/NetworkClient.h"

#include <algorithm>
#include <memory>

#include "net/ClientSession.h"
#include "net/NetLog.h"
#include "net/Regions.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/Settings.h"
#include "server/Server.h"

namespace eng {

// Access to NetworkView's private fields for the backend.
struct NetworkViewAccess {
    // Gives a view its network identity. build() calls it before registerView, which ignores ids
    // of zero or less; afterwards instantiated_ makes setViewId refuse to change the id.
    static void adopt(NetworkView& v, int id, int owner, std::string tmpl, NetArgs data) {
        v.viewId_ = id;
        v.owner_ = owner;
        v.instantiated_ = true;
        v.templateName_ = std::move(tmpl);
        v.data_ = std::move(data);
    }
    static bool instantiated(const NetworkView& v) { return v.instantiated_; }
    // Null when nothing was registered under that name. The pointer leads into handlers_, so onRpc
    // copies the handler before it runs it.
    static const NetworkView::RpcHandler* handler(const NetworkView& v, const std::string& m) {
        auto it = v.handlers_.find(m);
        return it == v.handlers_.end() ? nullptr : &it->second;
    }
    // The flag says that the view holds an entry in NetworkSystem::views. Clearing it turns a
    // later unregisterView into a no-op, which code that erases the entry itself relies on.
    static void setRegistered(NetworkView& v, bool r) { v.registered_ = r; }
    static bool registered(const NetworkView& v) { return v.registered_; }
};

namespace net {

namespace {
// Used when the server is opened to the LAN and no port is stored in the settings; a loopback
// server asks for port 0 instead.
constexpr int kDefaultLanPort = 7350;

const char* requestName(busnet::wire::Request r) { return busnet::wire::EnumNameRequest(r); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. The subsystem
// ---------------------------------------------------------------------------------------------
class NetworkSystem final : public Subsystem, public busnet::SessionListener {
public:
    const char* name() const override { return "network"; }
    void update() override;
    void lateUpdate() override;
    void onShutdown() override;

    // settings
    std::string gameVersion = App::version();
    std::string nickName;
    // Decides whether joining a room or a scene change reported by the session loads the room's
    // scene here. Network::loadScene on the master client loads it either way.
    bool autoSync = true;
    bool enableClose = false;
    // Set anew whenever a room is left, true only for a kick; joining a room or starting a
    // connection clears it.
    bool kicked = false;

    busnet::ClientSession session{this};
    // Not owned. The destructor of NetworkCallbacks takes a target out of this list.
    std::vector<NetworkCallbacks*> targets;
    std::vector<NetRegion> regionList;

    // the embedded server
    std::unique_ptr<busserver::ServerThread> embedded;
    // The mode the running server was started in. startEmbedded compares it with the setting to
    // decide between reuse and restart.
    bool embeddedOnLan = false;
    int embeddedPort = 0;
    bool virtualClock = false;  // the game's clock is not the wall clock (headless)

    // region switches wait for the disconnection
    bool reconnectPending = false;
    std::string reconnectRegion;

    // networked objects
    std::unordered_map<int, Ref<NetworkView>> views;
    // Looked up before the resolver, so a registered template wins over a resolved one of the same
    // name.
    std::unordered_map<std::string, Template> templates;
    std::function<const Template*(const std::string&)> resolver;
    int sceneListener = 0;
    // Build index of the room scene being loaded, or -1 when none is awaited. From beginSceneLoad
    // until that scene arrives or the connection ends, the session's dispatch is paused.
    int awaitingScene = -1;
    // Set when joining a room needs a scene load first: the room's objects are then built in the
    // scene listener, not in the scene about to be replaced.
    bool materialiseAfterLoad = false;

    // poses
    std::vector<busnet::OutPose> outPoses;
    double lastFrameSeconds = 0;
    double frameSeconds = 1.0 / 60;

    template <class F> void notify(F&& call);
    bool connectTo(const std::string& region);
    bool startEmbedded(uint16_t& port);
    void materialise();
    SceneObject* build(const busnet::ObjectRecord& rec, bool mine);
    void registerView(NetworkView* v);
    void unregisterView(NetworkView* v);
    void destroyInstantiated();
    const Template* findTemplate(const std::string& name) const;
    void beginSceneLoad(int index);

    // --- busnet::SessionListener ---------------------------------------------------------------
    void onConnected() override;
    void onDisconnected(DisconnectCause cause, const std::string& detail) override;
    void onLobbyJoined() override { notify([](NetworkCallbacks& t) { t.onJoinedLobby(); }); }
    void onLobbyLeft() override { notify([](NetworkCallbacks& t) { t.onLeftLobby(); }); }
    void onRoomList(const std::vector<RoomInfo>& list) override { notify([&](NetworkCallbacks& t) { t.onRoomListUpdate(list); }); }
    void onLobbyStats(int, int) override { notify([](NetworkCallbacks& t) { t.onLobbyStatisticsUpdate(); }); }
    void onCreateRoomFailed(JoinCode c, const std::string& m) override {
        Log::warning("room creation failed: " + m);
        notify([&](NetworkCallbacks& t) { t.onCreateRoomFailed(c, m); });
    }
    void onJoinRoomFailed(JoinCode c, const std::string& m) override {
        Log::warning("joining the room failed: " + m);
        notify([&](NetworkCallbacks& t) { t.onJoinRoomFailed(c, m); });
    }
    void onRoomJoined(bool created) override;
    void onRoomLeft(busnet::wire::LeaveCause cause) override;
    void onPlayerEntered(const NetPlayer& p) override { notify([&](NetworkCallbacks& t) { t.onPlayerEnteredRoom(p); }); }
    void onPlayerLeft(const NetPlayer& p) override { notify([&](NetworkCallbacks& t) { t.onPlayerLeftRoom(p); }); }
    void onMasterSwitched(const NetPlayer& p) override { notify([&](NetworkCallbacks& t) { t.onMasterClientSwitched(p); }); }
    void onPlayerProperties(const NetPlayer& p, const Properties& c) override {
        notify([&](NetworkCallbacks& t) { t.onPlayerPropertiesUpdate(p, c); });
    }
    void onRoomProperties(const Properties& c) override { notify([&](NetworkCallbacks& t) { t.onRoomPropertiesUpdate(c); }); }
    void onRoomOpenChanged(bool open) override { notify([&](NetworkCallbacks& t) { t.onRoomOpenChanged(open); }); }
    void onFinishRecorded(const std::vector<FinishArrival>& f) override { notify([&](NetworkCallbacks& t) { t.onFinishRecorded(f); }); }
    void onRpc(const busnet::RpcEvent& e) override;
    // Objects reported by the session are built as somebody else's; the local player's own are
    // built directly in Network::instantiate.
    void onInstantiated(const busnet::ObjectRecord& rec) override { build(rec, false); }
    void onDestroyed(const busnet::ObjectRecord& rec) override;
    void onSceneChanged(int index) override;
    void onRefused(busnet::wire::Request r, RefusalCode code, const std::string& message, int subject) override;
};

namespace {
// Does not own the system, which is handed to the engine. It is null before installNetwork and
// after onShutdown, and the static functions of Network then return neutral values.
NetworkSystem* gSystem = nullptr;
}

void installNetwork(const EngineConfig& cfg) {
    auto sys = std::make_shared<NetworkSystem>();
    gSystem = sys.get();
    sys->virtualClock = cfg.headless || cfg.virtualClock;
    for (const busnet::RegionInfo& r : busnet::regions())
        sys->regionList.push_back({r.value, std::string(r.name), std::string(r.display), std::string(r.code)});
    // the service's lines (the client's and the embedded server's) go to the game's log
    busnet::setLogSink([](busnet::LogLevel level, const std::string& line) {
        LogLevel l = level == busnet::LogLevel::Error ? LogLevel::Error : level == busnet::LogLevel::Warning ? LogLevel::Warning : LogLevel::Info;
        Log::write(l, "net: " + line);
    });
    NetworkSystem* raw = sys.get();
    raw->sceneListener = SceneManager::addSceneLoaded([raw](Scene& s, LoadSceneMode) {
        // Scenes loaded for other reasons pass by: while scene 3 is awaited, the arrival of scene
        // 1 changes nothing.
        if (raw->awaitingScene < 0 || s.buildIndex() != raw->awaitingScene) return;
        // Both flags are reset before materialise() runs, because the instantiation handlers it
        // calls may start another scene load, whose state must not be overwritten afterwards.
        raw->awaitingScene = -1;
        raw->session.setDispatchPaused(false);
        if (raw->materialiseAfterLoad) {
            raw->materialiseAfterLoad = false;
            raw->materialise();
        }
    });
    Engine::addSubsystem(std::move(sys));
}

// The listener is detached first, so that the disconnection does not reach callback targets during
// shutdown. The session gets one last service pass while the embedded server still runs, and
// gSystem is cleared at the end.
void NetworkSystem::onShutdown() {
    session.setListener(nullptr);
    session.disconnect();
    session.service(0);
    if (embedded) embedded->stop();
    embedded.reset();
    targets.clear();
    views.clear();
    busnet::setLogSink(nullptr);
    gSystem = nullptr;
}

template <class F>
void NetworkSystem::notify(F&& call) {
    // a target may add or remove targets (or itself) while it is being called
    auto snapshot = targets;
    for (NetworkCallbacks* t : snapshot) {
        // Checks the live list, since a target called earlier in this round may have removed or
        // deleted this one. If A deletes B, B is still in the snapshot but is not called; a target
        // added meanwhile waits for the next event.
        if (std::find(targets.begin(), targets.end(), t) == targets.end()) continue;
        detail::guardedCall("network callback", [&] { call(*t); });
    }
}

void NetworkSystem::update() {
    double now = busnet::steadySeconds();
    // The first frame has no predecessor and counts as 1/60 s. Later ones are kept within 1 ms and
    // 250 ms, so a two-second stall counts as 0.25 s in the pose steps.
    frameSeconds = lastFrameSeconds > 0 ? std::clamp(now - lastFrameSeconds, 0.001, 0.25) : 1.0 / 60;
    lastFrameSeconds = now;
    // A disconnected session needs no service, except during a region switch: the second
    // connection is started from onDisconnected, which must still be delivered.
    if (session.state() == busnet::ClientSession::State::Disconnected && !reconnectPending) return;
    session.service(0);
    // other players' objects, shown a little in the past
    if (!session.inRoom()) return;
    double show = session.renderTime();
    for (auto& [id, ref] : views) {
        NetworkView* v = ref.get();
        // Only other players' instantiated objects follow received poses. Scene objects are
        // skipped, and so are the local player's own, which are sent from lateUpdate instead.
        if (!v || !NetworkViewAccess::instantiated(*v) || v->isMine() || !v->synchronizePose) continue;
        busnet::ObjectRecord* rec = session.object(id);
        if (!rec) continue;
        Vec3 p;
        Quat q;
        // Without a pose for this moment the object stays where it is.
        if (rec->pose.pose(show, frameSeconds, p, q)) v->transform().setPositionAndRotation(p, q);
    }
}

void NetworkSystem::lateUpdate() {
    // the local objects' poses, when the server's next tick is near (within half a frame)
    if (session.inRoom() && session.poseSendDue(frameSeconds * 0.5)) {
        // A member rather than a local, so its memory is reused from one send to the next.
        outPoses.clear();
        int me = session.localActor();
        for (auto& [id, ref] : views) {
            NetworkView* v = ref.get();
            if (!v || !NetworkViewAccess::instantiated(*v) || v->ownerActorNumber() != me || !v->synchronizePose) continue;
            const Transform& t = v->transform();
            outPoses.push_back({id, t.position(), t.rotation()});
        }
        session.sendPoses(outPoses);
    }
    // Runs every frame, even outside a room or when no poses are due.
    session.flush();
}

// ---------------------------------------------------------------------------------------------
// 2. Connection
// ---------------------------------------------------------------------------------------------
bool NetworkSystem::startEmbedded(uint16_t& port) {
    // A running server is kept when its LAN mode still matches the setting; otherwise it is
    // stopped and replaced. On success `port` receives the UDP port, on failure it is left alone
    // and `embedded` is null.
    bool lan = Settings::getInt(NetworkSettings::kHostOnLan, 0) != 0;
    // Only the LAN switch is compared, so a changed LAN port takes effect the next time a server
    // is really started.
    if (embedded && embedded->running() && lan == embeddedOnLan) {
        port = uint16_t(embeddedPort);
        return true;
    }
    if (embedded) embedded->stop();
    embedded = std::make_unique<busserver::ServerThread>();
    busserver::ServerConfig cfg;
    cfg.listenAddress = lan ? "0.0.0.0" : "127.0.0.1";
    int lanPort = Settings::getInt(NetworkSettings::kLanPort, kDefaultLanPort);
    // The clamp keeps the 16-bit cast from wrapping: 70000 becomes 65535, not 4464. On the
    // loopback, port 0 lets the system pick a free one.
    cfg.port = lan ? uint16_t(std::clamp(lanPort, 1, 65535)) : 0;
    cfg.serverName = lan ? "lan" : "embedded";
    cfg.logLevel = busnet::LogLevel::Warning;  // the game's log is not the operator's
    // A game on the virtual clock drives faster than the server's wall clock runs: its races
    // are checked for order only.
    if (virtualClock) cfg.raceMaxSpeed = 0;
    std::string error;
    if (!embedded->start(cfg, error)) {
        Log::error("the game's own server could not start: " + error);
        embedded.reset();
        return false;
    }
    embeddedOnLan = lan;
    // Read back from the server, because the configured port may have been 0.
    embeddedPort = embedded->server()->udpPort();
    port = uint16_t(embeddedPort);
    Log::info(std::string("the game's own server runs on ") + (lan ? "every network interface" : "the loopback") + ", UDP port " +
              std::to_string(embeddedPort));
    return true;
}

bool NetworkSystem::connectTo(const std::string& region) {
    // False means that no attempt was made or that the session turned it down. A failed server
    // start and a malformed address return true and are reported later through onDisconnected, so
    // callers handle one kind of outcome.
    if (session.state() != busnet::ClientSession::State::Disconnected) return false;
    busnet::SessionConfig cfg;
    cfg.gameVersion = gameVersion;
    cfg.nickname = nickName;
    cfg.region = region;
    std::string server = Settings::getString(NetworkSettings::kServer, "");
    // With an empty server address the game hosts its own server and connects to that.
    if (server.empty()) {
        uint16_t port = 0;
        if (!startEmbedded(port)) {
            // reported on the frame loop like any other outcome
            Engine::postToFrameLoop([] {
                // Looks gSystem up again instead of capturing `this`, since the system may have
                // shut down before the posted function runs.
                if (gSystem) gSystem->notify([](NetworkCallbacks& t) { t.onDisconnected(DisconnectCause::EmbeddedServerFailed); });
            });
            return true;
        }
        // The loopback address reaches the server in both modes, as listening on every interface
        // includes it.
        cfg.host = "127.0.0.1";
        cfg.port = port;
    } else if (!busnet::parseHostPort(server, cfg.host, cfg.port)) {
        Log::error("the stored setting \"" + std::string(NetworkSettings::kServer) + "\" is not HOST:PORT: \"" + server + "\"");
        Engine::postToFrameLoop([] {
            if (gSystem) gSystem->notify([](NetworkCallbacks& t) { t.onDisconnected(DisconnectCause::InvalidAddress); });
        });
        return true;
    }
    kicked = false;
    Log::info("connecting to " + cfg.host + ":" + std::to_string(cfg.port) + ", region " + region);
    return session.connect(cfg);
}

void NetworkSystem::onConnected() { notify([](NetworkCallbacks& t) { t.onConnectedToMaster(); }); }

// The objects are removed and the scene wait is ended before the targets hear of the
// disconnection; a pending region switch connects last.
void NetworkSystem::onDisconnected(DisconnectCause cause, const std::string&) {
    destroyInstantiated();
    // A connection lost during a scene load must lift the pause, or the next connection would
    // start with its events held back. The load itself may still finish; the scene listener then
    // ignores it.
    if (awaitingScene >= 0) {
        awaitingScene = -1;
        session.setDispatchPaused(false);
    }
    if (cause != DisconnectCause::DisconnectByClientLogic) Log::warning(std::string("disconnected from the service: ") + toString(cause));
    notify([&](NetworkCallbacks& t) { t.onDisconnected(cause); });
    // Read after the callbacks, so a target that calls Network::disconnect() in its onDisconnected
    // cancels the switch. It is cleared before connecting, so a later disconnection does not
    // connect again.
    if (reconnectPending) {
        reconnectPending = false;
        connectTo(reconnectRegion);
    }
}

// ---------------------------------------------------------------------------------------------
// 3. Session events
// ---------------------------------------------------------------------------------------------
void NetworkSystem::onRoomJoined(bool created) {
    kicked = false;
    if (created) notify([](NetworkCallbacks& t) { t.onCreatedRoom(); });
    notify([](NetworkCallbacks& t) { t.onJoinedRoom(); });
    // Fetched only after the callbacks, which may have changed the session.
    const NetRoom* room = session.room();
    if (!room) return;  // a callback left the room again
    Scene* active = SceneManager::activeScene();
    // A negative sceneIndex means there is no room scene to load. With room scene 4 and active
    // scene 1, scene 4 is loaded and the objects wait for it; with scene 4 already active they are
    // built at once.
    if (autoSync && room->sceneIndex >= 0 && (!active || active->buildIndex() != room->sceneIndex)) {
        // Set before the load begins, so the scene listener finds it however soon the scene
        // arrives.
        materialiseAfterLoad = true;
        beginSceneLoad(room->sceneIndex);
    } else {
        materialise();
    }
}

void NetworkSystem::onRoomLeft(busnet::wire::LeaveCause cause) {
    // Stored before the callbacks, so that a target can ask Network::kicked() from its onLeftRoom.
    kicked = cause == busnet::wire::LeaveCause::Kicked;
    destroyInstantiated();
    notify([](NetworkCallbacks& t) { t.onLeftRoom(); });
    // back where the room was joined from: the same arrival the first connection made
    if (session.isConnected()) notify([](NetworkCallbacks& t) { t.onConnectedToMaster(); });
}

void NetworkSystem::onRefused(busnet::wire::Request r, RefusalCode code, const std::string& message, int subject) {
    Log::warning(std::string("the service refused ") + requestName(r) + ": " + message);
    // Network::instantiate builds the local object without waiting for an answer, so a refusal has
    // to take it away again. For this request `subject` is used as the view id.
    if (r == busnet::wire::Request::Instantiate) {
        auto it = views.find(subject);
        if (it != views.end()) {
            if (NetworkView* v = it->second.get()) eng::destroy(v->gameObject());
            views.erase(it);
        }
    }
    std::string name = requestName(r);
    notify([&](NetworkCallbacks& t) { t.onRequestRefused(name, code, message); });
}

// ---------------------------------------------------------------------------------------------
// 4. Networked objects
// ---------------------------------------------------------------------------------------------
const Template* NetworkSystem::findTemplate(const std::string& name) const {
    // Returns null when neither the registered templates nor the resolver know the name. A pointer
    // into the map stays valid while further names are added.
    auto it = templates.find(name);
    if (it != templates.end()) return &it->second;
    return resolver ? resolver(name) : nullptr;
}

void NetworkSystem::registerView(NetworkView* v) {
    // Views without a positive id are not entered, so neither calls nor poses can find them.
    if (!v || v->viewId() <= 0) return;
    auto it = views.find(v->viewId());
    // An entry whose Ref no longer yields an object, or that already holds this view, is
    // overwritten without a warning.
    if (it != views.end() && it->second.get() && it->second.get() != v)
        Log::warning("two networked objects share view id " + std::to_string(v->viewId()) + "; calls reach the newer one");
    views[v->viewId()] = Ref<NetworkView>(v);
    NetworkViewAccess::setRegistered(*v, true);
}

// Finds the entry through the view's current id, so it must run before that id is changed.
void NetworkSystem::unregisterView(NetworkView* v) {
    if (!NetworkViewAccess::registered(*v)) return;
    NetworkViewAccess::setRegistered(*v, false);
    auto it = views.find(v->viewId());
    // The entry may belong to a newer view with the same id. If A and then B registered as 7,
    // disabling A leaves B's entry in place.
    if (it != views.end() && it->second.get() == v) views.erase(it);
}

SceneObject* NetworkSystem::build(const busnet::ObjectRecord& rec, bool mine) {
    const Template* t = findTemplate(rec.templateName);
    if (!t) {
        Log::error("no template named '" + rec.templateName + "' for networked object " + std::to_string(rec.view) + "; it is not shown");
        return nullptr;
    }
    SceneObject* go = instantiate(*t, rec.position, rec.rotation);
    if (!go) return nullptr;
    // A template need not carry a NetworkView; one is added when it is missing.
    NetworkView* v = go->getComponent<NetworkView>();
    if (!v) v = go->addComponent<NetworkView>();
    unregisterView(v);  // a view id the template carried is replaced
    // Comes after unregisterView, which needs the old id to find the entry, and before
    // registerView, which files the view under the new one.
    NetworkViewAccess::adopt(*v, rec.view, rec.owner, rec.templateName, rec.data);
    registerView(v);
    if (!mine) {
        // the owner simulates it; here it only follows the received poses
        for (Rigidbody* rb : go->getComponentsInChildren<Rigidbody>(true)) rb->setIsKinematic(true);
    }
    NetInstantiateInfo info;
    info.view = v;
    info.instantiationData = &v->instantiationData();
    info.ownerActor = rec.owner;
    info.isMine = mine;
    // Handlers run last, when the view has its id, owner and data and is registered, so they can
    // already find it through Network::findView or send calls on it.
    for (Behaviour* b : go->getComponentsInChildren<Behaviour>(true))
        if (auto* h = dynamic_cast<NetworkInstantiateHandler*>(b))
            detail::guardedCall("network instantiation handler", [&] { h->onNetworkInstantiate(info); });
    return go;
}

// Builds the session's objects that have no live view yet. Those already present are skipped, so a
// repeated run makes no duplicates. Ownership is decided for each record, so the local player's
// objects do not become kinematic.
void NetworkSystem::materialise() {
    for (auto& [id, rec] : session.objects()) {
        auto it = views.find(id);
        if (it != views.end() && it->second.get()) continue;
        build(rec, rec.owner == session.localActor());
    }
}

// Removes what was created over the network and leaves the views of scene objects registered, as
// their objects belong to the scene.
void NetworkSystem::destroyInstantiated() {
    for (auto it = views.begin(); it != views.end();) {
        NetworkView* v = it->second.get();
        if (v && NetworkViewAccess::instantiated(*v)) {
            // Cleared before the object is destroyed, so that the view's onDestroy does not reach
            // into `views` while this loop walks it.
            NetworkViewAccess::setRegistered(*v, false);
            eng::destroy(v->gameObject());
            it = views.erase(it);
        } else {
            ++it;
        }
    }
}

void NetworkSystem::onDestroyed(const busnet::ObjectRecord& rec) {
    auto it = views.find(rec.view);
    // Nothing to do for an object that was not built for lack of a template, or that
    // Network::destroy has already unregistered.
    if (it == views.end()) return;
    if (NetworkView* v = it->second.get()) {
        NetworkViewAccess::setRegistered(*v, false);
        eng::destroy(v->gameObject());
    }
    views.erase(it);
}

void NetworkSystem::onRpc(const busnet::RpcEvent& e) {
    auto it = views.find(e.view);
    NetworkView* v = it == views.end() ? nullptr : it->second.get();
    std::string method(e.method);
    if (!v) {
        Log::warning("call '" + method + "' for networked object " + std::to_string(e.view) + ", which is not here; dropped");
        return;
    }
    const NetworkView::RpcHandler* h = NetworkViewAccess::handler(*v, method);
    // The second test catches a name that was registered with an empty handler.
    if (!h || !*h) {
        Log::warning("'" + v->name() + "' has no call named '" + method + "'");
        return;
    }
    RpcInfo info;
    info.senderActor = e.sender;
    info.viewId = e.view;
    if (const NetRoom* r = session.room()) info.sender = r->player(e.sender);
    auto handler = *h;  // the handler may register calls again
    detail::guardedCall(method.c_str(), [&] { handler(*e.args, info); });
}

void NetworkSystem::beginSceneLoad(int index) {
    // Valid indices run from 0 to count() - 1. Anything else returns before the pause, because no
    // scene would arrive to lift it.
    if (index < 0 || index >= BuildList::count()) {
        Log::error("the room moved to scene " + std::to_string(index) + ", which is not in the build list");
        return;
    }
    // The awaited index and the pause are set before loadScene, so the scene listener recognises
    // the scene even if it is loaded at once.
    awaitingScene = index;
    session.setDispatchPaused(true);  // what follows belongs to the new scene
    SceneManager::loadScene(index);
}

void NetworkSystem::onSceneChanged(int index) {
    // The old scene's networked objects go even when scenes are not synchronised. Objects of the
    // new scene come in through onInstantiated, after the load if dispatch was paused for one.
    destroyInstantiated();
    if (autoSync) beginSceneLoad(index);
}

// ---------------------------------------------------------------------------------------------
// 6. Network
// ---------------------------------------------------------------------------------------------
namespace {
// For functions that change something or send a request: they warn when the engine is not started.
// Plain queries test gSystem themselves and stay silent.
NetworkSystem* sys(const char* what) {
    if (!gSystem) Log::warning(std::string("Network::") + what + ": the engine is not started; nothing happens");
    return gSystem;
}
// These three back the getters that return references, which need something long-lived to refer to
// while there is no system.
const std::string kEmpty;
const Properties kNoProperties;
const std::vector<NetRegion> kNoRegions;
}  // namespace

}  // namespace net

using net::gSystem;
using net::sys;

// Keeps a deleted target from staying in the list. After shutdown this does nothing, since gSystem
// is null.
NetworkCallbacks::~NetworkCallbacks() { Network::removeCallbackTarget(this); }

void Network::addCallbackTarget(NetworkCallbacks* t) {
    // A target added before installNetwork is dropped without a warning. Adding one twice has no
    // effect, so it is called once per event.
    if (!gSystem || !t) return;
    auto& v = gSystem->targets;
    if (std::find(v.begin(), v.end(), t) == v.end()) v.push_back(t);
}

void Network::removeCallbackTarget(NetworkCallbacks* t) {
    if (!gSystem) return;
    auto& v = gSystem->targets;
    v.erase(std::remove(v.begin(), v.end(), t), v.end());
}

// Read when a connection is started, so a change does not affect the current one.
void Network::setGameVersion(const std::string& v) { if (auto* s = sys("setGameVersion")) s->gameVersion = v; }
const std::string& Network::gameVersion() { return gSystem ? gSystem->gameVersion : net::kEmpty; }
// Stored for later connections and also passed to the session that exists now.
void Network::setNickName(const std::string& n) { if (auto* s = sys("setNickName")) { s->nickName = n; s->session.setNickname(n); } }
const std::string& Network::nickName() { return gSystem ? gSystem->nickName : net::kEmpty; }
void Network::setAutomaticallySyncScene(bool on) { if (auto* s = sys("setAutomaticallySyncScene")) s->autoSync = on; }
bool Network::automaticallySyncScene() { return gSystem && gSystem->autoSync; }
void Network::setEnableCloseConnection(bool on) { if (auto* s = sys("setEnableCloseConnection")) s->enableClose = on; }

bool Network::connectUsingSettings() {
    auto* s = sys("connectUsingSettings");
    return s && s->connectTo(Settings::getString(NetworkSettings::kRegion, "asia"));
}

// While connected, a switch takes two steps: this call only disconnects, and onDisconnected then
// connects to the remembered region. True therefore means that the switch has begun, not that the
// new region was reached.
bool Network::connectToRegion(const std::string& code) {
    auto* s = sys("connectToRegion");
    if (!s) return false;
    if (s->session.state() == busnet::ClientSession::State::Disconnected) return s->connectTo(code);
    // Both fields are set before disconnect(), so onDisconnected finds them whenever it is called.
    s->reconnectPending = true;
    s->reconnectRegion = code;
    s->session.disconnect();
    return true;
}

void Network::disconnect() {
    if (auto* s = sys("disconnect")) {
        // Drops a pending region switch; otherwise onDisconnected would connect again.
        s->reconnectPending = false;
        s->session.disconnect();
    }
}

// Already true while a connection is being set up; isConnectedAndReady asks for the session's
// connected state.
bool Network::isConnected() { return gSystem && gSystem->session.state() != busnet::ClientSession::State::Disconnected; }
bool Network::isConnectedAndReady() { return gSystem && gSystem->session.isConnected(); }
bool Network::inLobby() { return gSystem && gSystem->session.inLobby(); }
bool Network::inRoom() { return gSystem && gSystem->session.inRoom(); }
std::string Network::cloudRegion() { return gSystem && gSystem->session.isConnected() ? gSystem->session.region() : std::string(); }
int Network::getPing() { return gSystem ? gSystem->session.pingMs() : 0; }
NetTraffic Network::traffic() {
    NetTraffic t;
    if (!gSystem) return t;
    busnet::ClientSession::Traffic s = gSystem->session.traffic();
    t.bytesSent = s.bytesSent;
    t.bytesReceived = s.bytesReceived;
    t.packetsSent = s.packetsSent;
    t.packetsReceived = s.packetsReceived;
    return t;
}
const std::vector<NetRegion>& Network::regions() { return gSystem ? gSystem->regionList : net::kNoRegions; }
int Network::embeddedServerPort() { return gSystem && gSystem->embedded ? gSystem->embeddedPort : 0; }
// The session is not disconnected here. The next connectTo that needs an embedded server starts a
// new one.
void Network::stopEmbeddedServer() {
    if (gSystem && gSystem->embedded) {
        gSystem->embedded->stop();
        gSystem->embedded.reset();
        gSystem->embeddedPort = 0;
    }
}

bool Network::joinLobby() { auto* s = sys("joinLobby"); return s && s->session.joinLobby(); }
bool Network::leaveLobby() { auto* s = sys("leaveLobby"); return s && s->session.leaveLobby(); }
int Network::countOfPlayers() { return gSystem ? gSystem->session.playersOnline() : 0; }
int Network::countOfRooms() { return gSystem ? gSystem->session.roomsOnline() : 0; }

bool Network::createRoom(const std::string& name, const RoomOptions& options) {
    auto* s = sys("createRoom");
    // True means only that the session raised no objection to the request; the outcome arrives
    // through the callbacks. The same holds for joinRoom.
    return s && s->session.createRoom(name, options) == JoinCode::None;
}
bool Network::joinRoom(const std::string& name, const std::string& password) {
    auto* s = sys("joinRoom");
    return s && s->session.joinRoom(name, password) == JoinCode::None;
}
bool Network::leaveRoom() { auto* s = sys("leaveRoom"); return s && s->session.leaveRoom(); }
const NetRoom* Network::currentRoom() { return gSystem ? gSystem->session.room() : nullptr; }
const NetPlayer* Network::localPlayer() { return gSystem ? gSystem->session.localPlayer() : nullptr; }
const NetPlayer* Network::masterClient() {
    const NetRoom* r = currentRoom();
    return r ? r->player(r->masterClientActor) : nullptr;
}
bool Network::isMasterClient() { return gSystem && gSystem->session.isMasterClient(); }
const Properties& Network::localPlayerProperties() { return gSystem ? gSystem->session.localProperties() : net::kNoProperties; }
bool Network::kicked() { return gSystem && gSystem->kicked; }

bool Network::setPlayerCustomProperties(int actor, const Properties& changes) {
    auto* s = sys("setPlayerCustomProperties");
    return s && s->session.setPlayerProperties(actor, changes);
}
bool Network::setLocalPlayerCustomProperties(const Properties& changes) {
    auto* s = sys("setLocalPlayerCustomProperties");
    return s && s->session.setLocalProperties(changes);
}
bool Network::setRoomCustomProperties(const Properties& changes) {
    auto* s = sys("setRoomCustomProperties");
    return s && s->session.setRoomProperties(changes);
}
bool Network::setRoomOpen(bool open) { auto* s = sys("setRoomOpen"); return s && s->session.setRoomOpen(open); }
bool Network::closeConnection(int actor) {
    auto* s = sys("closeConnection");
    if (!s) return false;
    // A switch on this client only, off by default, tested before anything is sent.
    if (!s->enableClose) {
        Log::warning("closeConnection: closing other players' connections is not enabled on this client");
        return false;
    }
    return s->session.closeConnection(actor);
}
bool Network::loadScene(int buildIndex) {
    auto* s = sys("loadScene");
    if (!s || !s->session.isMasterClient()) {
        if (s) Log::warning("loadScene: only the master client loads the room's scene");
        return false;
    }
    // Checked before anything is destroyed or sent, although beginSceneLoad tests the index too:
    // by then the objects would be gone and the session told.
    if (buildIndex < 0 || buildIndex >= BuildList::count()) {
        Log::error("loadScene: no scene with build index " + std::to_string(buildIndex));
        return false;
    }
    // The old objects go first, then the session is told, and the local load pauses dispatch last.
    s->destroyInstantiated();
    s->session.loadScene(buildIndex);
    s->beginSceneLoad(buildIndex);
    return true;
}
bool Network::reportFinish() { auto* s = sys("reportFinish"); return s && s->session.reportFinish(); }
bool Network::setRaceCourse(const RaceCourse& course) {
    auto* s = sys("setRaceCourse");
    if (!s) return false;
    if (!s->session.isMasterClient()) {
        Log::warning("setRaceCourse: only the master client sets the race course");
        return false;
    }
    return s->session.setCourse(course);
}
bool Network::reportCheckpoint(int index) { auto* s = sys("reportCheckpoint"); return s && s->session.passCheckpoint(index); }

SceneObject* Network::instantiate(const std::string& templateName, Vec3 position, Quat rotation, int group, const NetArgs& data) {
    auto* s = sys("instantiate");
    if (!s) return nullptr;
    if (!s->session.inRoom()) {
        Log::warning("Network::instantiate('" + templateName + "'): not in a room");
        return nullptr;
    }
    // Tested before the session takes a view id, so no object is announced that this client cannot
    // build itself.
    if (!s->findTemplate(templateName)) {
        Log::error("Network::instantiate: no template named '" + templateName + "'");
        return nullptr;
    }
    // Zero means that no view id was free.
    int view = s->session.instantiate(templateName, position, rotation, group, data);
    if (!view) {
        Log::warning("Network::instantiate('" + templateName + "'): every view id of this player is in use");
        return nullptr;
    }
    const busnet::ObjectRecord* rec = s->session.object(view);
    // The object exists here as soon as this returns. If the service refuses it later, onRefused
    // destroys it.
    return rec ? s->build(*rec, true) : nullptr;
}

bool Network::destroy(SceneObject* object) {
    auto* s = sys("destroy");
    if (!s || !object) return false;
    NetworkView* v = object->getComponent<NetworkView>();
    if (!v || !NetworkViewAccess::instantiated(*v)) {
        Log::warning("Network::destroy: '" + object->name() + "' is not a networked object");
        return false;
    }
    // An object may be destroyed by its owner or by the master client.
    if (!v->isMine() && !s->session.isMasterClient()) {
        Log::warning("Network::destroy: '" + object->name() + "' belongs to another player");
        return false;
    }
    // The id is read while the view is still there, since the session needs it after the object
    // has been given up.
    int id = v->viewId();
    s->unregisterView(v);
    eng::destroy(object);
    return s->session.destroyObject(id);
}

void Network::registerTemplate(const std::string& name, Template t) {
    if (auto* s = sys("registerTemplate")) s->templates[name] = std::move(t);
}
void Network::setTemplateResolver(std::function<const Template*(const std::string&)> resolver) {
    if (auto* s = sys("setTemplateResolver")) s->resolver = std::move(resolver);
}
NetworkView* Network::findView(int viewId) {
    if (!gSystem) return nullptr;
    auto it = gSystem->views.find(viewId);
    // Null both for an unknown id and for an entry whose object is gone.
    return it == gSystem->views.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------------------------
// 7. NetworkView
// ---------------------------------------------------------------------------------------------
void NetworkView::setViewId(int id) {
    if (instantiated_) {
        Log::warning("NetworkView::setViewId: '" + name() + "' was instantiated over the network; its id stays");
        return;
    }
    // Scene objects use the ids below kFirstInstantiatedView; the rest are left to objects created
    // over the network, so the two kinds cannot collide.
    if (id <= 0 || id >= busnet::kFirstInstantiatedView) {
        Log::warning("NetworkView::setViewId: a scene object's view id lies in 1.." + std::to_string(busnet::kFirstInstantiatedView - 1));
        return;
    }
    // Must come before the assignment, because the old entry is found through the old id.
    if (gSystem) gSystem->unregisterView(this);
    viewId_ = id;
    // A disabled view only keeps the id; onEnable registers it later.
    if (gSystem && isActiveAndEnabled()) gSystem->registerView(this);
}

bool NetworkView::isMine() const {
    if (!gSystem) return false;
    // Scene objects have no owner of their own and count as the master client's, so the answer
    // changes when the master does.
    if (!instantiated_) return gSystem->session.isMasterClient();
    // Owner 0 stands for nobody, so such an object is not the local player's even if the local
    // actor number is 0 as well.
    return owner_ != 0 && owner_ == gSystem->session.localActor();
}

bool NetworkView::rpc(const std::string& method, RpcTarget target, const NetArgs& args) {
    if (!gSystem) return false;
    if (viewId_ <= 0) {
        Log::warning("NetworkView::rpc('" + method + "'): '" + name() + "' has no view id");
        return false;
    }
    if (!gSystem->session.inRoom()) {
        Log::warning("NetworkView::rpc('" + method + "'): not in a room");
        return false;
    }
    // The method name is not checked here. Whoever receives the call looks it up in onRpc and
    // drops it with a warning if it is not registered.
    return gSystem->session.rpc(viewId_, method, target, args);
}

// A second registration under the same name replaces the first, even from inside the running
// handler, because onRpc calls a copy.
void NetworkView::registerRpc(const std::string& method, RpcHandler handler) { handlers_[method] = std::move(handler); }

// Only scene objects register here; instantiated ones are registered by build().
void NetworkView::onEnable() {
    if (gSystem && !instantiated_ && viewId_ > 0) gSystem->registerView(this);
}

void NetworkView::onDisable() {
    // An instantiated view stays registered while disabled, so calls still find it; a scene
    // object's view is reachable only while enabled.
    if (gSystem && !instantiated_) gSystem->unregisterView(this);
}

// Covers both kinds of view. It does nothing if the entry was already given up on disabling or by
// the code that destroyed the object.
void NetworkView::onDestroy() {
    if (gSystem) gSystem->unregisterView(this);
}

}  // namespace eng
