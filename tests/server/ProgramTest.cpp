// bus-server as operators and testers run it: a child process with flags, HTTP endpoints,
// SIGTERM, and the bots.
#include <httplib.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>

#include "server/ChildProcess.h"
#include "server/HttpService.h"
#include "server/ServiceFixture.h"

namespace svc {

// Checks the server binary from outside, through its command line, exit code, output, HTTP answers
// and network protocol. Tests that need a running server take free ports, start it, wait for
// "listening" before they connect, then send SIGTERM and expect exit code 0. The bots are the same
// binary with other flags, so one test runs several children against one server. Many expectations
// print the child's output on failure, as it runs in another process. The time test needs no
// child: it calls the service's function directly and changes the process-wide TZ.
std::string writeFile(const std::string& name, const std::string& text) {
    std::string path = "/tmp/bus-test-" + std::to_string(::getpid()) + "-" + name;
    std::ofstream(path) << text;
    return path;
}

TEST(ProgramTest, ServesTheDocumentTimeAndStatusThenStopsOnSigterm) {
    std::string doc = R"({"gameName":"Dhaka Bus","androidVersion":"1.0.0","iOSVersion":"1.0.0","isMaintaining":false})";
    std::string docPath = writeFile("config.json", doc);
    // Game traffic and HTTP use different protocols, so the second port is probed with a TCP
    // socket.
    uint16_t udp = freePort(), http = freePort(SOCK_STREAM);
    ChildProcess server;
    ASSERT_TRUE(server.start({busServerPath(), "--listen", "127.0.0.1", "--port", std::to_string(udp), "--http-port", std::to_string(http),
                              "--config-doc", docPath, "--name", "test-1"}));
    ASSERT_TRUE(server.waitForOutput("listening", 5)) << server.output();

    httplib::Client web("127.0.0.1", http);
    auto cfg = web.Get("/config.json");
    ASSERT_TRUE(cfg) << server.output();
    EXPECT_EQ(cfg->status, 200);
    EXPECT_EQ(cfg->body, doc);
    EXPECT_EQ(cfg->get_header_value("Content-Type"), "application/json");
    // the operator turns maintenance on: the next request sees it, no restart
    std::string maintaining = R"({"gameName":"Dhaka Bus","isMaintaining":true})";
    // The temporary stream is closed at the end of the statement, so the whole new text is in the
    // file before the next request.
    std::ofstream(docPath) << maintaining;
    EXPECT_EQ(web.Get("/config.json")->body, maintaining);

    auto time = web.Get("/time");
    ASSERT_TRUE(time);
    auto tj = nlohmann::json::parse(time->body);
    std::string dt = tj.at("datetime");
    // 2023-11-15T04:13:20.045+06:00 is a matching value: three digits of milliseconds and a
    // numeric offset, so a plain Z would fail.
    EXPECT_TRUE(std::regex_match(dt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)"))) << dt;

    // a player in a locked room: /status shows the room, locked, and no password anywhere
    TestClient c("Operator's friend");
    c.connect(udp);
    ASSERT_TRUE(pumpUntil({&c}, [&] { return c.connected; }));
    eng::RoomOptions o;
    o.maxPlayers = 6;
    o.customRoomProperties = {{"Status", "In Lobby"}, {"Password", "hunter2"}};
    c.session.createRoom("Night run", o);
    ASSERT_TRUE(pumpUntil({&c}, [&] { return c.session.inRoom(); }));
    std::string body;
    ASSERT_TRUE(pumpUntil({&c}, [&] {
        auto st = web.Get("/status");
        body = st ? st->body : "";
        return body.find("Night run") != std::string::npos;
    }, 4));
    auto sj = nlohmann::json::parse(body);
    EXPECT_EQ(sj.at("playersOnline"), 1);
    EXPECT_EQ(sj.at("rooms").at(0).at("maxPlayers"), 6);
    EXPECT_EQ(sj.at("rooms").at(0).at("status"), "In Lobby");
    EXPECT_EQ(sj.at("rooms").at(0).at("locked"), true);
    // The raw text is searched, so the password would be found under whatever key it appeared.
    EXPECT_EQ(body.find("hunter2"), std::string::npos);
    EXPECT_EQ(web.Post("/status", "x", "text/plain")->status, 404) << "read-only";

    server.signal(SIGTERM);
    // The client has to be pumped to receive the notice, so this comes before the blocking wait()
    // for the exit.
    ASSERT_TRUE(pumpUntil({&c}, [&] { return c.disconnected; }));
    EXPECT_EQ(c.cause, eng::DisconnectCause::ServerShutdown) << "players are told, not left to time out";
    // Zero means the server handled the signal and returned; death by SIGTERM itself would give
    // -15.
    EXPECT_EQ(server.wait(5), 0) << server.output();
    EXPECT_NE(server.output().find("stopped"), std::string::npos);
    std::remove(docPath.c_str());
}

TEST(ProgramTest, TheSampleDeploymentStarts) {
    std::string deploy = std::string(BUSGAME_TEST_SOURCE_DIR) + "/deploy/";
    uint16_t udp = freePort(), http = freePort(SOCK_STREAM);
    ChildProcess server;
    ASSERT_TRUE(server.start({busServerPath(), "--config", deploy + "bus-server.json", "--listen", "127.0.0.1", "--port", std::to_string(udp),
                              "--http-port", std::to_string(http), "--config-doc", deploy + "config.json"}));
    ASSERT_TRUE(server.waitForOutput("listening", 5)) << server.output();
    // No --name is passed, so this name has to come from the file given with --config.
    EXPECT_NE(server.output().find("'bus-1'"), std::string::npos) << "the file's values apply";
    httplib::Client web("127.0.0.1", http);
    auto doc = web.Get("/config.json");
    ASSERT_TRUE(doc);
    EXPECT_EQ(nlohmann::json::parse(doc->body).at("androidVersion"), "1.0.0");
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(5), 0) << server.output();
}

TEST(ProgramTest, TimeCarriesTheLocalOffset) {
    const char* old = std::getenv("TZ");
    // Copied because setenv() may invalidate the text getenv() returned; afterwards old serves
    // only as a flag for whether TZ was set.
    std::string saved = old ? old : "";
    // POSIX counts offsets west of Greenwich as positive, so -6 means six hours ahead of UTC:
    // 22:13:20 becomes 04:13:20 on the next day.
    setenv("TZ", "<+06>-6", 1);  // Dhaka, +06:00 (a POSIX zone: no time-zone files needed)
    tzset();
    auto t = std::chrono::system_clock::from_time_t(1700000000) + std::chrono::milliseconds(45);  // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(busserver::HttpService::timeDocument(t), R"({"datetime":"2023-11-15T04:13:20.045+06:00"})");
    // Here 3:30 means behind UTC: 22:13:20 less three and a half hours is 18:43:20 on the same
    // day.
    setenv("TZ", "<-0330>3:30", 1);  // Newfoundland in November, -03:30
    tzset();
    EXPECT_EQ(busserver::HttpService::timeDocument(t), R"({"datetime":"2023-11-14T18:43:20.045-03:30"})");
    // The environment belongs to the whole test process, so later tests must get the old zone
    // back, or none if there was none.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(ProgramTest, BadFlagsAndBusyPortsFailWithAMessage) {
    struct Case { std::vector<std::string> args; int code; const char* says; };
    // hold two ports so the server cannot bind them: one plainly, one shareable as another
    // bus-server's sockets are (which must not let a second server quietly split its traffic)
    auto hold = [](uint16_t port, bool shareable) {
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        int one = 1;
        // SO_REUSEPORT lets sockets share a port when each of them sets it, so this socket would
        // let in a server that merely set the option and bound.
        if (shareable) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    };
    uint16_t busy = freePort();
    // Both sockets stay open until the loop is done, since closing one would free its port.
    int fd = hold(busy, false);
    uint16_t shared = freePort();
    int sharedFd = hold(shared, true);
    const Case cases[] = {
        {{"--help"}, 0, "--bots N"},
        {{"--port", "70000"}, 2, "from 0 to 65535"},
        {{"--port", "12ab"}, 2, "from 0 to 65535"},
        {{"--tick-hz", "0"}, 2, "from 5 to 60"},
        {{"--regions", "mars"}, 1, "unknown region"},
        {{"--frobnicate", "1"}, 2, "unknown option"},
        {{"--port"}, 2, "needs a value"},
        {{"--config", "/nonexistent/bus.json"}, 2, "cannot read"},
        {{"--listen", "127.0.0.1", "--port", std::to_string(busy)}, 1, "cannot bind"},
        {{"--listen", "127.0.0.1", "--port", std::to_string(shared)}, 1, "cannot bind"},
        {{"--bots", "2", "--room", "x"}, 2, "--server HOST:PORT"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> argv{busServerPath()};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        ChildProcess p;
        ASSERT_TRUE(p.start(argv));
        // A server that started in spite of the bad input would still be running after 5 seconds
        // and give -1000 here, which matches no code in the table.
        EXPECT_EQ(p.wait(5), k.code) << k.args[0] << ": " << p.output();
        EXPECT_NE(p.output().find(k.says), std::string::npos) << k.args[0] << ": " << p.output();
    }
    ::close(fd);
    ::close(sharedFd);
}

TEST(ProgramTest, BotsPlayInARoomAndSayWhyWhenTheyCannot) {
    uint16_t udp = freePort();
    ChildProcess server;
    ASSERT_TRUE(server.start({busServerPath(), "--listen", "127.0.0.1", "--port", std::to_string(udp), "--tick-hz", "20"}));
    ASSERT_TRUE(server.waitForOutput("listening", 5)) << server.output();
    std::string at = "127.0.0.1:" + std::to_string(udp);

    ChildProcess bots;
    ASSERT_TRUE(bots.start({busServerPath(), "--bots", "4", "--server", at, "--room", "Convoy", "--password", "pw", "--seconds", "1.5"}));
    // while they play, a bot with the wrong password is refused, and says so
    TestClient watcher("Watcher");
    watcher.connect(udp);
    ASSERT_TRUE(pumpUntil({&watcher}, [&] { return watcher.connected; }));
    watcher.session.joinLobby();
    // Waiting for all four bots makes sure the locked room exists before the bot with the wrong
    // password tries it.
    ASSERT_TRUE(pumpUntil({&watcher}, [&] { return watcher.lobby.count("Convoy") && watcher.lobby["Convoy"].playerCount == 4; }, 5));
    EXPECT_TRUE(watcher.lobby["Convoy"].isLocked);
    ChildProcess wrong;
    ASSERT_TRUE(wrong.start({busServerPath(), "--bots", "1", "--server", at, "--room", "Convoy", "--password", "nope", "--seconds", "1"}));
    EXPECT_EQ(wrong.wait(10), 1) << wrong.output();
    EXPECT_NE(wrong.output().find("wrong password"), std::string::npos) << wrong.output();

    EXPECT_EQ(bots.wait(10), 0) << bots.output();
    std::string out = bots.output();
    EXPECT_NE(out.find("4 of 4 got into room 'Convoy'"), std::string::npos) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(poses sent (\d+), received (\d+); calls sent (\d+), received (\d+))"))) << out;
    // Four bots at 20 a second for 1.5 seconds could send about 120; the bound of 80 leaves room
    // for connecting and joining.
    EXPECT_GT(std::stoi(m[1]), 4 * 20) << "about 20 a second each";
    EXPECT_GT(std::stoi(m[2]), 0);
    EXPECT_GT(std::stoi(m[4]), 0);
    // The watcher is in the lobby, not in the room, so the room can empty and drop off the list.
    ASSERT_TRUE(pumpUntil({&watcher}, [&] { return !watcher.lobby.count("Convoy"); }, 3)) << "they leave when their time is up";

    ChildProcess nobody;
    // freePort() has closed its socket again, so nothing answers at this address.
    ASSERT_TRUE(nobody.start({busServerPath(), "--bots", "1", "--server", "127.0.0.1:" + std::to_string(freePort()), "--room", "R", "--seconds", "1"}));
    EXPECT_EQ(nobody.wait(15), 1);
    EXPECT_NE(nobody.output().find("ServerUnreachable"), std::string::npos) << nobody.output();
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(5), 0);
}

}  // namespace svc
