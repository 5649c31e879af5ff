// OnlineAutopilot.cpp - an online race played by itself.
#include "online/OnlineAutopilot.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "career/Autopilot.h"
#include "career/GameManager.h"
#include "career/Route.h"
#include "career/SliceLog.h"
#include "online/LobbyController.h"
#include "online/RacerPositionController.h"
#include "online/RoomProperties.h"
#include "online/RoomView.h"
#include "online/WaiterView.h"
#include "platform/Ads.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "platform/Vehicle.h"
#include "state/Global.h"
#include "ui/Controller.h"
#include "ui/PlayerNotice.h"

using namespace eng;

namespace {
// Plays one online race through the game's own buttons, text fields and driving, from the main
// menu to the claimed reward and back. update is a state machine over phase_: notices and ads come
// first, then a short pause, then one step of the current phase. enterPhase restarts the phase
// timer and the step counter that the phase methods share. A non-empty options.createRoom makes
// this client the creator, otherwise it joins options.joinRoom. finish fixes the outcome once, and
// report turns the collected values into JSON.
int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
// "Root/Child/..." from an active object's name, or a single name.
SceneObject* at(std::string_view path) {
    size_t slash = path.find('/');
    // Only the first part is searched by name; the rest is followed through the children.
    // "Panel/Card/Button" looks up "Panel" and then its "Card/Button". Without a slash, substr
    // gives the whole path.
    SceneObject* o = findObject(path.substr(0, slash));
    if (!o || slash == std::string_view::npos) return o;
    Transform* t = o->transform().find(path.substr(slash + 1));
    return t ? t->gameObject() : nullptr;
}
bool shown(std::string_view path) {
    SceneObject* o = at(path);
    return o && o->activeInHierarchy();
}
bool press(std::string_view path) {
    SceneObject* o = at(path);
    // The object found may be inactive, so this is tested before the click. False also covers a
    // click that landed on something lying on top, and callers use it to try again at a later
    // step.
    if (!o || !o->activeInHierarchy()) return false;
    UiClickResult r = Ui::click(o);
    if (!r) Log::warning(std::string("online autopilot: the press on ") + std::string(path) + " went to " + (r.hit ? r.hit->name() : std::string("nothing")));
    return bool(r);
}
// Types `text` into the input at `path` as a player does: the field is emptied, focused, typed.
bool typeInto(std::string_view path, const std::string& text) {
    SceneObject* o = at(path);
    InputField* f = o ? o->getComponent<InputField>() : nullptr;
    if (!f || !o->activeInHierarchy()) return false;
    f->setText("");
    // typeText names no target, so the click has to give this field the focus before the text is
    // sent.
    Ui::click(o);
    Input::typeText(text);
    return true;
}
// Null whenever no menu controller exists, so callers have to test it.
LobbyController* lobby() { return Controller::self ? Controller::self->lobbyController.get() : nullptr; }
}  // namespace

std::string OnlineAutopilot::state() const {
    static const char* names[] = {"menu", "pressing online", "choosing a region", "in the lobby", "in the room", "loading the race",
                                  "waiting for the others", "racing", "result panel", "leaving", "done"};
    // The phase value is the index, so the names must stay in the order of the Phase values.
    return names[int(phase_)];
}

void OnlineAutopilot::note(const std::string& line) {
    events_.push_back(line);
    Log::info("online autopilot: " + line);
}

void OnlineAutopilot::finish(bool ok, const std::string& why) {
    // The first outcome stands; later calls change nothing.
    if (finished_) return;
    finished_ = true;
    succeeded_ = ok;
    outcome_ = why;
    if (driver_) eng::destroy(driver_.get());
    // The axes and the key are let go, or the last driving input would stay held after the driver
    // is gone.
    Input::clearAxis("Horizontal");
    Input::clearAxis("Vertical");
    Input::releaseKey(Key::Space);
    // Fixes the total for the report, which would otherwise show whatever the coins are when it is
    // written.
    coinsAfter_ = Global::totalCoin;
    note(std::string(ok ? "done: " : "gave up: ") + why);
}

void OnlineAutopilot::enterPhase(Phase p) {
    phase_ = p;
    phaseSince_ = std::chrono::steady_clock::now();
    // Since this clears step_, a caller that wants the next phase to begin at another step must
    // set it after the call.
    step_ = 0;
    shotFrames_ = 0;
}

double OnlineAutopilot::phaseWall() const {
    // Real seconds from a steady clock, so neither a paused game nor a changed system time affects
    // the limits.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - phaseSince_).count();
}

void OnlineAutopilot::start() {
    coinsBefore_ = Global::totalCoin;
    // If both names are given, creating wins, as it does in lobbyStep.
    room_ = options.createRoom.empty() ? options.joinRoom : options.createRoom;
    enterPhase(Phase::Menu);
}

void OnlineAutopilot::update() {
    if (finished_) return;
    // Tested on every update, even during a pause, because an open notice would catch the presses
    // meant for other buttons. The phase timer keeps running meanwhile.
    if (PlayerNotice* n = PlayerNotice::instance.get(); n && n->showing()) {
        note("dismissed the notice \"" + n->shownText() + "\"");
        press("OkButton");
        return;
    }
    // a full-screen ad (after the finish, before a doubled reward): watched to its end, closed
    if (SceneObject* ad = HouseAds::panel(); ad && ad->activeInHierarchy()) {
        // A negative adSince_ means no ad is being timed; the first update that sees the panel
        // stores the time.
        if (adSince_ < 0) {
            adSince_ = Time::unscaledTime();
            note("watching an ad");
        }
        // Unscaled time still runs when the game's time is stopped. An ad first seen at 100 s is
        // clicked from just after 106 s, on each update until the click succeeds; only then is the
        // timer reset.
        if (Time::unscaledTime() - adSince_ > 6 && Ui::click(std::string_view("HouseAdPanel/Close"))) adSince_ = -1;
        return;
    }
    adSince_ = -1;
    if (wait_ > 0) {
        --wait_;
        return;
    }
    // Two updates are skipped after each step, so a phase that keeps this value acts on every
    // third update. Phases that must watch or steer continuously set it back to 0.
    wait_ = 2;  // a few frames between presses, as a quick player
    bool inRun = GameManager::instance && Global::isMultiplayer;
    switch (phase_) {
        case Phase::Menu:
        case Phase::Online:
        case Phase::Region: menuStep(); break;
        case Phase::Lobby: lobbyStep(); break;
        case Phase::Room: roomStep(); break;
        case Phase::Loading:
            wait_ = 0;
            // inRun alone isn't enough: the next phase reads the waiting screen, so the scene
            // counts as loaded once that is there too.
            if (inRun && GameManager::instance->waiterView) {
                runLoadedAtMs_ = wallMs();
                note("the race scene is loaded");
                enterPhase(Phase::Waiting);
            } else if (phaseWall() > options.waitSeconds) {
                finish(false, "the race scene did not load");
            }
            break;
        case Phase::Waiting: {
            wait_ = 0;
            WaiterView* w = inRun ? GameManager::instance->waiterView.get() : nullptr;
            if (!inRun) return finish(false, "the race ended before it started");
            // Both are needed: the waiting screen must be closed and the local bus registered, as
            // driving starts with the next phase.
            if (w && !w->isWaiting && VehicleSystem::activePlayerVehicle()) {
                drivingAtMs_ = wallMs();
                raceStart_ = std::chrono::steady_clock::now();
                raceGameStart_ = Time::time();
                // The counters are running totals, so this snapshot is what the rates at the
                // finish are measured from.
                trafficAtStart_ = Network::traffic();
                const NetRoom* r = Network::currentRoom();
                roomPlayers_ = r ? r->playerCount() : 1;
                note("the waiting screen closed: " + std::to_string(roomPlayers_) + " buses on the grid");
                if (!options.chat.empty() && typeInto("ChatInput", options.chat)) {
                    wait_ = 2;
                    step_ = 1;  // press SEND next
                }
                enterPhase(Phase::Drive);
                // enterPhase has just cleared step_, so the request to press SEND is set again
                // here.
                if (!options.chat.empty()) step_ = 1;
            } else if (phaseWall() > options.waitSeconds) {
                finish(false, "the other players' buses never came");
            }
            break;
        }
        case Phase::Drive: {
            wait_ = 0;
            if (!inRun) return finish(false, "the race ended before the finish");
            if (step_ == 1) {
                press("SendButton");
                step_ = 0;
            }
            RacerPositionController* results = RacerPositionController::instance.get();
            if (results && results->finished()) {
                // The Result phase no longer calls drive, so the hold must be given now.
                drive(true);
                double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - raceStart_).count();
                raceWallSeconds_ = s;
                raceGameSeconds_ = Time::time() - raceGameStart_;
                NetTraffic t = Network::traffic();
                // Guards the division. Each packet adds 28 bytes to the payload: 100000 bytes in
                // 1000 packets over 100 s give (100000 + 28000) / 100 = 1280 bytes per second.
                if (s > 0) {
                    downBps_ = (double(t.bytesReceived - trafficAtStart_.bytesReceived) +
                                28.0 * double(t.packetsReceived - trafficAtStart_.packetsReceived)) / s;
                    upBps_ = (double(t.bytesSent - trafficAtStart_.bytesSent) + 28.0 * double(t.packetsSent - trafficAtStart_.packetsSent)) / s;
                }
                note("crossed the finish line");
                enterPhase(Phase::Result);
                return;
            }
            drive(false);
            watchHeadway();
            // The cheap tests come first, so the search through the scene for other buses runs
            // only until the picture is taken.
            if (!options.shotsDir.empty() && phaseWall() > 1.5 && !shot("race")) {
                SceneObject* lines = findObject("ChatLines");
                std::vector<std::array<int, 4>> buses = otherBusesInView();
                // every chat line in, and another bus in the picture (or, after a while, without)
                if (lines && lines->transform().childCount() >= roomPlayers_ && (!buses.empty() || phaseWall() > 10)) {
                    shoot("race");
                    for (const auto& r : buses)
                        note(Log::fmt("race picture: another bus at %d,%d-%d,%d", r[0], r[1], r[2], r[3]));
                }
            }
            break;
        }
        case Phase::Result: {
            RacerPositionController* results = RacerPositionController::instance.get();
            if (!results || !inRun) return finish(false, "the result panel went away");
            chatLines_ = 0;
            if (SceneObject* lines = findObject("ChatLines")) chatLines_ = lines->transform().childCount();
            // Either answer settles this player's own result: a place above 0, or a refused
            // finish.
            bool known = results->localPlace() > 0 || results->finishRefused();
            // waitSeconds limits only the wait for the other racers; this player's own result is
            // needed in any case.
            if (!known || (!everyoneFinished() && phaseWall() < options.waitSeconds)) return;
            // Counted in steps, not updates: with two updates skipped after each, 60 steps are
            // about 180 updates.
            if (!options.shotsDir.empty() && shotFrames_++ < 60) return;  // the panel's animation over
            shoot("result");
            // Copied before the claim is pressed, because the Leaving phase and report need these
            // values after the panel has gone.
            finishingOrder_ = results->completedRacer;
            place_ = results->localPlace();
            reward_ = results->rewardToClaim;
            if (results->finishRefused()) note("the server did not record the finish");
            note("place " + std::to_string(place_) + " of " + std::to_string(finishingOrder_.size()) + ", reward " + std::to_string(reward_));
            if (press("RaceFinishedPanel/Card/ClaimButton")) enterPhase(Phase::Leaving);
            break;
        }
        case Phase::Leaving: {
            Scene* s = SceneManager::activeScene();
            // back in the menu once the service has let go of this player (its leave delivered)
            if (s && s->name() == "MainMenu" && !Global::isMultiplayer && !Network::isConnected()) {
                // A place of 0 means no recorded finish, so getting back to the menu doesn't count
                // as a success by itself.
                if (place_ > 0) finish(true, "finished " + std::to_string(place_) + ", claimed " + std::to_string(reward_) + " coins");
                else finish(false, "the finish was not recorded by the server");
            } else if (phaseWall() > options.waitSeconds) {
                finish(false, "did not get back to the main menu");
            }
            break;
        }
        case Phase::Done: break;
    }
}

// The main menu: the name, ONLINE, the first region.
void OnlineAutopilot::menuStep() {
    Scene* s = SceneManager::activeScene();
    if (!s || s->name() != "MainMenu" || !lobby()) return;
    if (phase_ == Phase::Menu) {
        // Typing and saving are two steps, with the usual pause between them. Without the name
        // panel, step_ stays 0 and the run goes straight on to ONLINE.
        if (step_ == 0 && shown("NamePanel")) {
            typeInto("NameInput", options.playerName);
            step_ = 1;
            return;
        }
        if (step_ == 1) {
            press("SaveNameButton");
            note("entered the name " + options.playerName);
        }
        // Read again here, so that coins which changed while the menu was starting don't count as
        // race earnings.
        coinsBefore_ = Global::totalCoin;
        enterPhase(Phase::Online);
        return;
    }
    if (phase_ == Phase::Online) {
        if (press("OnlineButton")) {
            note("pressed ONLINE");
            enterPhase(Phase::Region);
        }
        return;
    }
    // the region buttons, once the service has welcomed this client
    LobbyController* l = lobby();
    // Tested before the region buttons, so an open browser ends this phase whichever step was
    // reached.
    if (l->roomBrowser && l->roomBrowser->activeInHierarchy()) {
        note("in the lobby of " + Network::cloudRegion());
        enterPhase(Phase::Lobby);
        return;
    }
    // The list must be shown and filled and the service ready before the first region is clicked.
    // step_ changes only when the click lands, so a missed one is repeated.
    if (step_ == 0 && l->regionHolder && l->regionHolder->activeInHierarchy() && l->regionHolder->transform().childCount() > 0 &&
        Network::isConnectedAndReady()) {
        if (Ui::click(l->regionHolder->transform().child(0)->gameObject())) step_ = 1;
        return;
    }
    // The timer started with the ONLINE press, so a connection still being set up gets 5 seconds
    // before its absence counts as failure.
    if (!Network::isConnected() && phaseWall() > 5) finish(false, "could not connect to the online service");
    else if (phaseWall() > options.waitSeconds) finish(false, "the lobby did not open");
}

// The room browser: create the room, or find it and join it.
void OnlineAutopilot::lobbyStep() {
    // This has to come before the lobby() test: once the menu is gone lobby() can be null, and the
    // method would return without ever reaching the race.
    if (GameManager::instance && Global::isMultiplayer) {  // the room started before this client looked
        enterPhase(Phase::Loading);
        return;
    }
    LobbyController* l = lobby();
    if (!l) return;
    if (Network::inRoom()) {
        note("joined the room " + (Network::currentRoom() ? Network::currentRoom()->name : std::string()));
        enterPhase(Phase::Room);
        return;
    }
    // The creator's form is filled one step at a time, and a step whose press or typing fails is
    // repeated. Step 5 only waits for the room, which the inRoom test above notices.
    if (!options.createRoom.empty()) {
        switch (step_) {
            case 0:
                if (press("CreateRoomOpenButton")) step_ = 1;
                break;
            case 1:
                if (typeInto("RoomNameInput", options.createRoom)) step_ = 2;
                break;
            case 2:
                if (!options.password.empty()) typeInto("RoomPasswordInput", options.password);
                step_ = 3;
                break;
            case 3: {
                RoomProperties* form = findObjectOfType<RoomProperties>();
                if (!form) return;
                // One press per step until the form agrees: going from 2 to 4 players takes two
                // presses, and a third step finds them equal and moves on.
                if (form->playerCount != options.players) press("PlayersUp");
                else step_ = 4;
                break;
            }
            case 4:
                if (press("CreateRoomButton")) {
                    note("created the room " + options.createRoom + " for " + std::to_string(options.players) + " players");
                    step_ = 5;
                }
                break;
            default:
                if (phaseWall() > options.waitSeconds) finish(false, "the room could not be created");
        }
        return;
    }
    // joining: the room's entry in the browser, then the password prompt when it is locked
    if (shown("PasswordInputPanel")) {
        // The prompt uses steps 10 and 11, apart from the room list's 0 and 1, so the password is
        // typed whichever list step came before, and is typed and sent only once.
        if (step_ < 10) {
            typeInto("PasswordInputPanel/Card/PasswordInput", options.password);
            step_ = 10;
        } else if (step_ == 10) {
            press("PasswordInputPanel/Card/JoinButton");
            note("typed the room's password");
            step_ = 11;
        }
        return;
    }
    for (const Ref<RoomView>& v : l->UIRoomButtons) {
        // Nothing is pressed while step_ is not 0, so a join still waiting for its answer isn't
        // sent twice.
        if (!v || v->roomNameString != options.joinRoom || step_ != 0) continue;
        if (!options.shotsDir.empty() && shotFrames_++ < 30) return;  // the list laid out and drawn
        shoot("lobby");
        if (Transform* b = v->transform().find("JoinButton"); b && Ui::click(b->gameObject())) {
            note("pressed JOIN on the room " + options.joinRoom);
            step_ = 1;
            // A longer pause gives the join time to be answered before the check below takes it as
            // refused and starts over.
            wait_ = 30;
        }
        return;
    }
    if (step_ == 1 && !Network::inRoom()) step_ = 0;  // refused (full, started): the notice says why; try again
    if (shown("RoomFullPanel") || shown("RoomInGamePanel")) finish(false, "the room " + options.joinRoom + " cannot be joined now");
    else if (phaseWall() > options.waitSeconds) finish(false, "the room " + options.joinRoom + " never appeared in the lobby");
}

// In the room: ready, or (the creator) start once the room is full and everyone is ready.
void OnlineAutopilot::roomStep() {
    const NetRoom* room = Network::currentRoom();
    if (!room) {
        // Losing the room has two meanings: with a GameManager present the race has begun,
        // otherwise this player was removed or has left.
        if (SceneManager::activeScene() && GameManager::instance) {
            enterPhase(Phase::Loading);
            return;
        }
        finish(false, Network::kicked() ? "removed from the room by its host" : "left the room before the start");
        return;
    }
    // Clients that didn't press START learn of it here, from the room's scene index or from the
    // run already being there.
    if (room->sceneIndex > 0 || GameManager::instance) {
        enterPhase(Phase::Loading);
        return;
    }
    if (!Network::isMasterClient()) {
        // the room view once everybody is in and the others have said they are ready (this
        // player, waiting to press READY, shows not ready)
        bool othersReady = std::all_of(room->players.begin(), room->players.end(), [](const NetPlayer& p) {
            auto r = p.customProperties.find("IsReady");
            return p.isLocal || (r != p.customProperties.end() && r->second == "true");
        });
        // Stands before the readyAfter test because the picture is meant to show this player still
        // not ready.
        if (room->playerCount() >= room->maxPlayers && (othersReady || phaseWall() >= options.readyAfter)) shoot("room");
        if (phaseWall() < options.readyAfter) return;
        const Properties& mine = Network::localPlayerProperties();
        auto r = mine.find("IsReady");
        // The published property decides, not the press. If it isn't "true" after the 30 updates
        // of pause, step_ goes back to 0 and the button is pressed again.
        if ((r == mine.end() || r->second != "true") && step_ == 0 && press("MultiplayerPanel/LobbyPanel/ReadyButton")) {
            note("pressed READY");
            step_ = 1;
            wait_ = 30;
        } else if (step_ == 1 && (r == mine.end() || r->second != "true")) {
            step_ = 0;  // not taken yet: press again
        }
    } else if (room->playerCount() >= room->maxPlayers) {
        LobbyController* l = lobby();
        // The ready flags aren't read here; the button's interactable state alone holds the start
        // back.
        if (l && l->startButton && l->startButton->interactable() && press("MultiplayerPanel/LobbyPanel/StartButton")) {
            startPressedAtMs_ = wallMs();
            note("pressed START with " + std::to_string(room->playerCount()) + " players");
            enterPhase(Phase::Loading);
            return;
        }
    }
    // Shared by both roles, so a room that never fills ends the attempt too.
    if (phaseWall() > options.waitSeconds) finish(false, "the race did not start");
}

void OnlineAutopilot::shoot(const char* name) {
    if (options.shotsDir.empty() || std::find(shots_.begin(), shots_.end(), name) != shots_.end()) return;
    // Noted before saving, so each name is tried once and a failed write isn't repeated on every
    // update.
    shots_.push_back(name);
    std::string path = options.shotsDir + "/" + name + ".png";
    if (Renderer::saveScreenshot(path)) note("took the picture " + path);
    else note("the picture " + path + " could not be written");
}

bool OnlineAutopilot::shot(const char* name) const { return std::find(shots_.begin(), shots_.end(), name) != shots_.end(); }

// Gives one rectangle per visible bus as left, top, right, bottom in pixels, with y counted from
// the top of the picture. The list is empty without a camera or a local bus.
std::vector<std::array<int, 4>> OnlineAutopilot::otherBusesInView() const {
    std::vector<std::array<int, 4>> out;
    Camera* camera = Camera::main();
    VehicleController* mine = VehicleSystem::activePlayerVehicle();
    if (!camera || !mine) return out;
    float w = float(Screen::width()), h = float(Screen::height());
    // a bus's body box on the picture; false when any of it is behind the camera
    auto rectOf = [&](const SceneObject* bus, std::array<float, 4>& r) {
        const BoxCollider* body = bus->getComponent<BoxCollider>();
        if (!body) return false;
        // Starts inside out, so the first corner sets the bounds. It also drops a bus beside the
        // picture: one wholly to the right keeps w as its left edge, its right edge is cut to w,
        // and w > w fails.
        r = {w, h, 0, 0};
        for (int i = 0; i < 8; ++i) {
            Vec3 half = body->size() * 0.5f;
            // The three bits of i pick the signs, so 0 to 7 cover all eight corners: i = 5 is +x,
            // -y, +z.
            Vec3 corner = body->center() + Vec3{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z};
            Vec3 p = camera->worldToScreenPoint(bus->transform().transformPoint(corner));
            if (p.z <= camera->nearClipPlane) return false;
            r = {std::min(r[0], p.x), std::min(r[1], h - p.y), std::max(r[2], p.x), std::max(r[3], h - p.y)};
        }
        r = {std::max(r[0], 0.0f), std::max(r[1], 0.0f), std::min(r[2], w), std::min(r[3], h)};
        return r[2] > r[0] && r[3] > r[1];
    };
    std::array<float, 4> own{};
    bool ownShown = rectOf(mine->gameObject(), own);
    for (NetworkView* view : findObjectsOfType<NetworkView>()) {
        SceneObject* bus = view->gameObject();
        std::array<float, 4> r{};
        if (bus == mine->gameObject() || !bus->getComponent<VehicleController>() || !rectOf(bus, r)) continue;
        // the part the local bus (nearer the camera) does not hide: above its roof when they overlap
        if (ownShown && r[0] < own[2] && own[0] < r[2]) r[3] = std::min(r[3], own[1]);
        if (r[2] - r[0] >= 12 && r[3] - r[1] >= 8)
            out.push_back({int(std::ceil(r[0])), int(std::ceil(r[1])), int(r[2]), int(r[3])});
    }
    return out;
}

bool OnlineAutopilot::everyoneFinished() const {
    const NetRoom* room = Network::currentRoom();
    // Without a room there is nobody left to wait for.
    if (!room) return true;
    for (const NetPlayer& p : room->players) {
        // Matched by actor number against the players now in the room, so one who has left no
        // longer holds up the result.
        bool done = std::any_of(room->finishes.begin(), room->finishes.end(), [&](const FinishArrival& f) { return f.actorNumber == p.actorNumber; });
        if (!done) return false;
    }
    return true;
}

// A bus that has not gone 10 m further along the road in 20 game seconds is logged once with
// what holds it, so a race that never finishes says why.
void OnlineAutopilot::watchHeadway() {
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    Route* route = Route::instance.get();
    if (!bus || !route) return;
    Vec3 at = bus->transform().position();
    float s = route->project(at);
    double now = Time::time();
    // Measured from a fixed mark, so slow progress adds up: with the mark at 500 m, reaching 510
    // or 490 restarts the timer, while rocking between 495 and 505 does not.
    if (std::fabs(s - headwayAt_) >= 10.0f) {
        headwayAt_ = s;
        headwaySince_ = now;
        return;
    }
    // Game time is used, so a stopped game doesn't count as a stuck bus.
    if (headwayLogged_ || now - headwaySince_ < 20.0) return;
    headwayLogged_ = true;  // once a race
    std::string scenes;
    for (int i = 0; i < SceneManager::sceneCount(); ++i) scenes += (scenes.empty() ? "" : ", ") + SceneManager::sceneAt(i)->name();
    std::string asked;
    for (const auto& l : SliceLog::loads()) asked += " +" + l;
    for (const auto& l : SliceLog::unloads()) asked += " -" + l;
    // The bus's own up direction in the world: its y part is 1 when upright, 0 on its side and
    // negative when overturned.
    Vec3 road = route->pointAt(s), up = bus->transform().rotation() * Vec3{0, 1, 0};
    // The distance off the road is taken in x and z only, with the height given apart. The factor
    // 3.6 turns metres per second into km/h, so a target of 10 is logged as 36.
    Log::warning(Log::fmt("online autopilot: no headway for 20 s at %.0f m (%.1f m off the road's line, %.1f m above it, ", double(s),
                          double(std::hypot(at.x - road.x, at.z - road.z)), double(at.y - road.y)) +
                 Log::fmt("upright %.2f), %.1f km/h, control %d, engine %d, tank %.0f L", double(up.y), double(bus->speed()),
                          int(bus->canControl()), int(bus->engineRunning()), double(bus->fuelTank())) +
                 (driver_ ? Log::fmt("; the driver aims for %.1f km/h in lane %d", double(driver_->targetSpeed() * 3.6f), driver_->lane()) : "") +
                 "; scenes: " + scenes + "; slices asked:" + asked);
}

// The career autopilot's driver: the run's lane, the speed limits, the traffic and the lights.
void OnlineAutopilot::drive(bool hold) {
    // Made on the first call, so no driver exists before the race. The cruising speed is copied
    // only then; a later change of options doesn't reach it.
    if (!driver_) {
        driver_ = gameObject()->addComponent<Autopilot>();
        driver_->driverOnly = true;
        driver_->options.cruiseKmh = options.cruiseKmh;
    }
    driver_->drive(hold);
}

std::string OnlineAutopilot::report() const {
    nlohmann::json j;
    j["room"] = room_;
    j["created"] = !options.createRoom.empty();
    j["players"] = roomPlayers_;
    j["finishingOrder"] = finishingOrder_;
    j["place"] = place_;
    j["reward"] = reward_;
    j["coinsBefore"] = coinsBefore_;
    // A negative coinsAfter_ means finish hasn't run yet, so a report written midway shows the
    // present total.
    j["coinsAfter"] = coinsAfter_ < 0 ? Global::totalCoin : coinsAfter_;
    j["succeeded"] = succeeded_;
    j["outcome"] = outcome_;
    // Set only on the client that pressed START, so the key is left out for those who joined.
    if (startPressedAtMs_) j["startPressedAtMs"] = startPressedAtMs_;
    j["runLoadedAtMs"] = runLoadedAtMs_;
    j["drivingAtMs"] = drivingAtMs_;
    j["raceWallSeconds"] = raceWallSeconds_;
    j["raceGameSeconds"] = raceGameSeconds_;
    j["downBytesPerSecond"] = downBps_;
    j["upBytesPerSecond"] = upBps_;
    j["chatLines"] = chatLines_;
    j["events"] = events_;
    return j.dump(2) + "\n";
}
