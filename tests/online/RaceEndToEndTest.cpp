// Online races as players run them: one bus-server, three games (headless autopilots, each its
// own process with its own save) in one room, the race driven to the finish and paid. Also
// through a relay that loses 10 % of the datagrams and delays the rest by 100 +- 30 ms.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "net/LossyRelay.h"
#include "server/ChildProcess.h"
#include "state/save/SaveSystem.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using svc::ChildProcess;

struct Player {
    std::string name;
    fs::path dir;
    ChildProcess game;
    json report;
    int exitCode = 0;
    int coinsOnDisk() const {
        auto r = SaveSystem::Load<UserData>((dir / "data" / "Marrowgate.data").string());
        return r.ok() && r.value ? r.value->totalCoin : -1;
    }
};

class OnlineRace : public ::testing::Test {
protected:
    fs::path root;
    ChildProcess server;
    uint16_t udp = 0, http = 0;
    std::vector<std::unique_ptr<Player>> players;

    void SetUp() override {
        root = fs::temp_directory_path() / ("bus-online-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        udp = svc::freePort();
        http = svc::freePort(SOCK_STREAM);
        // the games run on the virtual clock, faster than the server's: it checks the order only
        ASSERT_TRUE(server.start({svc::busServerPath(), "--listen", "127.0.0.1", "--port", std::to_string(udp), "--http-port",
                                  std::to_string(http), "--race-max-speed", "0", "--log-level", "debug"}));
        ASSERT_TRUE(server.waitForOutput("listening", 10)) << server.output();
    }
    void TearDown() override { fs::remove_all(root); }

    void play(const std::string& name, uint16_t port, std::vector<std::string> roomArgs) {
        auto p = std::make_unique<Player>();
        p->name = name;
        p->dir = root / name;
        fs::create_directories(p->dir / "data");
        fs::create_directories(p->dir / "config");
        std::vector<std::string> argv = {std::string(BUSGAME_BINARY_DIR) + "/bus-game", "--headless", "--autopilot", "--online",
                                         "--server", "127.0.0.1:" + std::to_string(port), "--name", name,
                                         "--data-dir", (p->dir / "data").string(), "--config-dir", (p->dir / "config").string(),
                                         "--report", (p->dir / "report.json").string(), "--max-seconds", "300"};
        argv.insert(argv.end(), roomArgs.begin(), roomArgs.end());
        ASSERT_TRUE(p->game.start(argv));
        players.push_back(std::move(p));
    }

    // Waits for every game; reads each report.
    void finishAll() {
        for (auto& p : players) {
            p->exitCode = p->game.wait(320);
            std::ifstream in(p->dir / "report.json");
            ASSERT_TRUE(in.good()) << p->name << " wrote no report:\n" << p->game.output();
            p->report = json::parse(in);
        }
    }

    static std::string tail(const std::string& s) { return s.size() > 20000 ? s.substr(s.size() - 20000) : s; }
    // The race's first and last lines of a long log: a game that loops shows how it got there.
    static std::string excerpt(const std::string& log) {
        if (log.size() <= 20000) return log;
        size_t race = log.find("the race scene is loaded");
        return log.substr(race == std::string::npos ? 0 : race, 10000) + "\n[...]\n" + log.substr(log.size() - 10000);
    }
    // A game's log without the list of events it prints last (the report holds them).
    static std::string logOf(const std::string& out) { return out.substr(0, out.find("\nonline autopilot: ")); }
    // What each game said and reported, for a failure's message.
    std::string everyGame() const {
        std::string all;
        for (auto& p : players)
            all += "\n--- " + p->name + " (exit " + std::to_string(p->exitCode) + ") report:\n" + p->report.dump(2) +
                   "\n--- its log in the race:\n" + excerpt(logOf(p->game.output()));
        return all;
    }

    // The race of three, checked as the three players would see it.
    void raceOfThree(uint16_t port, const std::string& room, const std::string& password) {
        std::vector<std::string> pw;
        if (!password.empty()) pw = {"--password", password};
        auto with = [&](std::vector<std::string> a) {
            a.insert(a.end(), pw.begin(), pw.end());
            return a;
        };
        play("Ayesha", port, with({"--create-room", room, "--players", "3"}));
        play("Babul", port, with({"--join-room", room}));
        play("Chandni", port, with({"--join-room", room}));
        finishAll();

        const std::vector<int> rewards = {3000, 2000, 1000};
        json order = players[0]->report["finishingOrder"];
        ASSERT_EQ(order.size(), 3u) << players[0]->report.dump(2) << everyGame();
        for (auto& p : players) {
            SCOPED_TRACE(p->name);
            EXPECT_EQ(p->exitCode, 0) << p->game.output();
            const json& r = p->report;
            EXPECT_EQ(r["room"], room);
            EXPECT_EQ(r["players"], 3);
            EXPECT_EQ(r["finishingOrder"], order) << "every client shows the server's order";
            int place = r["place"];
            ASSERT_GE(place, 1);
            ASSERT_LE(place, 3);
            EXPECT_EQ(order[size_t(place - 1)], p->name) << "its place is where the order has it";
            EXPECT_EQ(r["reward"], rewards[size_t(place - 1)]);
            EXPECT_EQ(p->coinsOnDisk(), int(r["coinsBefore"]) + rewards[size_t(place - 1)]) << "the reward is saved";
            EXPECT_EQ(r["chatLines"], 3) << "each player's chat line reached everybody";
        }
        // everybody left: the room is gone from the server (a lost goodbye waits for its resend)
        httplib::Client web("127.0.0.1", http);
        std::string body;
        bool gone = false;
        for (int i = 0; i < 300 && !gone; ++i) {
            auto st = web.Get("/status");
            body = st ? st->body : "";
            gone = st && json::parse(st->body)["rooms"].empty();
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(gone) << body << everyGame() << "\n--- the server's log:\n" << tail(server.output());
    }
};

TEST_F(OnlineRace, ThreePlayersRaceToTheFinishAndArePaidByTheServersOrder) { raceOfThree(udp, "Dhaka Derby", ""); }

TEST_F(OnlineRace, ALockedRoomRacedOverALossyNetworkEndsTheSameWay) {
    busnet::LossyRelay::Options o;
    o.serverPort = udp;
    o.loss = 0.10;
    o.delayMs = 100;
    o.jitterMs = 30;
    busnet::LossyRelay relay(o);
    ASSERT_TRUE(relay.start());
    raceOfThree(relay.port(), "Rainy Road", "monsoon");
    EXPECT_GT(relay.dropped(), 0u);
}

TEST_F(OnlineRace, AJoinOfARoomThatDoesNotExistFailsWithAReason) {
    play("Dipu", udp, {"--join-room", "Nowhere", "--wait-seconds", "3"});
    players[0]->exitCode = players[0]->game.wait(60);
    EXPECT_NE(players[0]->exitCode, 0);
    EXPECT_NE(players[0]->game.output().find("never appeared in the lobby"), std::string::npos) << players[0]->game.output();
}

}  // namespace
