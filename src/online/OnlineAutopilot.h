// OnlineAutopilot.h - plays an online race the way a player does, for tests, demos and the
// figures: it enters the name, presses ONLINE, picks the first region, then either creates a
// room (name, password, number of players) and waits in it until the room is full and every
// player is ready, then presses START; or finds the room in the browser, joins it (typing the
// password at the prompt), and presses READY. In the run it waits for the waiting screen to
// close, says one chat line, drives its bus along its lane through the checkpoints to the
// finish, waits until every player in the room has finished (so it has heard the whole
// finishing order), and claims its reward, which takes it back to the main menu.
//
// It lives on a kept object; finished()/succeeded() tell the outcome and writeReport() writes
// what happened as one JSON object.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Network.h"
#include "platform/SceneObject.h"

class Autopilot;

class OnlineAutopilot : public eng::Behaviour {
public:
    struct Options {
        std::string createRoom;       // the room to create, or
        std::string joinRoom;         // the room to join
        int players = 2;              // the room's size (creator only), 2..10
        std::string password;         // the room's (creator) or the one to type (joiner)
        std::string playerName = "Autopilot";
        std::string chat = "Good luck!";  // said once when the race starts; empty: nothing
        float cruiseKmh = 60;
        double waitSeconds = 120;     // wall seconds to wait for the room, the others, the results
        bool realTime = false;        // pace the frames to the wall clock (60 a second)
        double readyAfter = 0;        // joiner: wall seconds in the room before pressing READY
        // With a window: pictures into this folder: lobby.png (the room browser with rooms),
        // room.png (the room view, every player in, the others ready before this joiner),
        // race.png (the race under way with another bus in view, the chat's lines in; the log
        // says where the other buses are on it), result.png (the result panel, every finisher).
        std::string shotsDir;
    };
    Options options;

    bool finished() const { return finished_; }
    bool succeeded() const { return succeeded_; }
    std::string state() const;
    bool racing() const { return phase_ == Phase::Drive; }
    const std::vector<std::string>& events() const { return events_; }
    // room, created, players, finishingOrder, place, reward, coinsBefore, coinsAfter,
    // succeeded, outcome, startPressedAtMs (the creator), runLoadedAtMs, drivingAtMs (wall clock,
    // milliseconds since the epoch), raceWallSeconds, raceGameSeconds, downBytesPerSecond, upBytesPerSecond
    // (with 28 bytes of IP/UDP a datagram), chatLines, events.
    std::string report() const;

    void start() override;
    void update() override;

private:
    enum class Phase { Menu, Online, Region, Lobby, Room, Loading, Waiting, Drive, Result, Leaving, Done };
    void menuStep();
    void lobbyStep();
    void roomStep();
    void drive(bool hold);
    void watchHeadway();
    void note(const std::string& line);
    void finish(bool ok, const std::string& why);
    void enterPhase(Phase p);
    double phaseWall() const;  // wall seconds in the current phase
    bool everyoneFinished() const;
    void shoot(const char* name);  // once per name, when shotsDir is set
    bool shot(const char* name) const;
    // The other players' buses the camera sees: for each, the pixels of the picture (x0, y0,
    // x1, y1 from the top left) where its body shows, beside or above the local bus.
    std::vector<std::array<int, 4>> otherBusesInView() const;
    std::vector<std::string> shots_;
    int shotFrames_ = 0;

    Phase phase_ = Phase::Menu;
    std::chrono::steady_clock::time_point phaseSince_;
    int step_ = 0;
    int wait_ = 0;
    bool finished_ = false, succeeded_ = false;
    eng::Ref<Autopilot> driver_;
    double adSince_ = -1;
    std::string outcome_;
    std::vector<std::string> events_;
    // what the report tells
    std::string room_;
    int roomPlayers_ = 0;
    std::vector<std::string> finishingOrder_;
    int place_ = 0, reward_ = 0, coinsBefore_ = 0, coinsAfter_ = -1, chatLines_ = 0;
    int64_t startPressedAtMs_ = 0, runLoadedAtMs_ = 0, drivingAtMs_ = 0;
    double raceWallSeconds_ = 0, raceGameSeconds_ = 0, raceGameStart_ = 0;
    // where the bus stood along the road when it last made headway, and when (game seconds)
    float headwayAt_ = -1e9f;
    double headwaySince_ = 0;
    bool headwayLogged_ = false;
    eng::NetTraffic trafficAtStart_;
    std::chrono::steady_clock::time_point raceStart_;
    double downBps_ = 0, upBps_ = 0;
};
