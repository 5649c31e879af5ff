// The game drawn for real in a window under Xvfb with Mesa's software OpenGL: the main menu,
// the bus standing in a stop with its doors open, the traffic sandbox's crossroads by day and by
// night, the road services' dialogs and the rescue helicopter, and an online race. Each picture must show a
// scene, not a blank or single-colour frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <stb_image.h>

#include "server/ChildProcess.h"

namespace fs = std::filesystem;

namespace {
struct Picture {
    int width = 0, height = 0;
    int distinctColours = 0;   // after quantising each channel to 16 levels
    double lumaSpread = 0;     // standard deviation of the brightness, 0..255
    double meanLuma = 0;       // 0..255
    int glowing = 0;           // bright lamp-coloured pixels (warm white or red) below the top bar
};

bool load(const fs::path& png, Picture& out) {
    int w, h, n;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (!px) return false;
    std::set<int> colours;
    double sum = 0, sum2 = 0;
    int glowing = 0;
    for (int i = 0; i < w * h; ++i) {
        unsigned char* p = px + 3 * i;
        colours.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
        double y = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        sum += y;
        sum2 += y * y;
        int row = i / w;
        if (row > 60 && row < h - 40 && p[0] > 190 && p[0] - p[2] > 50) ++glowing;
    }
    stbi_image_free(px);
    double mean = sum / (w * h);
    out = {w, h, int(colours.size()), std::sqrt(std::max(0.0, sum2 / (w * h) - mean * mean)), mean, glowing};
    return true;
}

// Pixels of `png` within the rect (x, y from the top-left, in pixels) close to the colour.
// With `longestRow`, the longest unbroken row of such pixels instead.
int pixelsNear(const fs::path& png, int x0, int y0, int x1, int y1, int r, int g, int b, int tolerance = 40,
               bool longestRow = false) {
    int w, h, n;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (!px) return -1;
    int count = 0, longest = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y) {
        int run = 0;
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
            unsigned char* p = px + 3 * (y * w + x);
            bool near = std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) < tolerance;
            count += near;
            run = near ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    stbi_image_free(px);
    return longestRow ? longest : count;
}

class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "SCREENSHOT TESTS SKIPPED: xvfb-run is missing (scripts/setup installs xvfb)";
        dir_ = fs::temp_directory_path() / ("bus-screens-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        // the full resolution, so pictures are the window's size; the game, not the log console
        settings(R"("VDO":{"int":3},"debugConsole":{"int":0})");
    }
    void settings(const std::string& members) { std::ofstream(dir_ / "config" / "settings.json") << "{" << members << "}"; }
    void TearDown() override { fs::remove_all(dir_); }
    // The game in a window, on the virtual clock unless `realClock`.
    std::string game(const std::string& args, bool realClock = false) const {
        return std::string(BUSGAME_TEST_SOURCE_DIR) + "/scripts/screenshot -- " + BUSGAME_BINARY_DIR + "/bus-game " +
               (realClock ? "" : "--virtual-clock ") +
               "--data-dir " + (dir_ / "data").string() + " --config-dir " + (dir_ / "config").string() + " " + args + " > " +
               (dir_ / "log.txt").string() + " 2>&1";
    }
    void expectAScene(const fs::path& png, int width = 1280, int height = 720) {
        ASSERT_TRUE(fs::exists(png)) << "no picture was written";
        Picture p;
        ASSERT_TRUE(load(png, p));
        EXPECT_EQ(p.width, width);
        EXPECT_EQ(p.height, height);
        EXPECT_GT(p.distinctColours, 40) << "a nearly flat picture";
        EXPECT_GT(p.lumaSpread, 12.0) << "a nearly uniform picture";
    }
    std::string log() const {
        std::ifstream in(dir_ / "log.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
};
}  // namespace

TEST_F(Screens, TheMainMenu) {
    fs::path png = dir_ / "menu.png";
    ASSERT_EQ(std::system(game("--frames 60 --screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
}

// On the real clock, as a player's window runs: the pictures wait for their moment in real
// seconds, whatever frame rate the machine manages.
TEST_F(Screens, TheBusInAStopWithOpenDoors) {
    fs::path png = dir_ / "stop.png", reward = dir_ / "reward.png";
    ASSERT_EQ(std::system(game("--autopilot --job local --max-seconds 200 --stop-screenshot " + png.string() +
                               " --reward-screenshot " + reward.string(), true)
                              .c_str()),
              0);
    expectAScene(png);
    expectAScene(reward);
}

// The crossroads of the traffic sandbox 8 s in: the main road's light is red, cars wait at it,
// the cross road's traffic goes. The same moment by night: darker, with lamps alight.
TEST_F(Screens, TheSandboxCrossroadsWithTrafficAtARedLightByDayAndByNight) {
    Picture pictures[2];
    for (int night = 0; night < 2; ++night) {
        SCOPED_TRACE(night ? "night" : "day");
        fs::path png = dir_ / (night ? "night.png" : "day.png");
        ASSERT_EQ(std::system(game(std::string("--scene \"Traffic Sandbox\" --frames 480 --screenshot ") + png.string() +
                                   (night ? " --night" : "")).c_str()),
                  0);
        expectAScene(png);
        ASSERT_TRUE(load(png, pictures[night]));
        std::smatch m;
        std::string text = log();
        ASSERT_TRUE(std::regex_search(text, m, std::regex(R"((\d+) cars on the road, (\d+) waiting at a red light)"))) << text;
        EXPECT_GE(std::stoi(m[1]), 20) << "a busy road";
        EXPECT_GE(std::stoi(m[2]), 2) << "cars wait at the red light";
    }
    EXPECT_LT(pictures[1].meanLuma, pictures[0].meanLuma * 0.6) << "night is darker";
    EXPECT_GT(pictures[1].glowing, 25) << "lamps glow at night";
}

// The road services at their moments in the service yard. Beyond being a scene, each picture
// must show the thing itself: the dialog's buttons, the running pump's red stop button and the
// meter's fill, the red helicopter over the bus.
namespace {
// Pixels inside the rectangle (top-left origin) for which pred(r, g, b) holds.
template <class Pred>
int countWhere(const fs::path& png, Pred pred, int x0 = 0, int y0 = 0, int x1 = 1 << 30, int y1 = 1 << 30) {
    int w, h, n;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (!px) return -1;
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
            unsigned char* p = px + 3 * (y * w + x);
            count += pred(int(p[0]), int(p[1]), int(p[2]));
        }
    stbi_image_free(px);
    return count;
}
// Pixels within `tol` of the colour in each channel.
int countNear(const fs::path& png, int r, int g, int b, int tol, int x0 = 0, int y0 = 0, int x1 = 1 << 30, int y1 = 1 << 30) {
    return countWhere(png, [=](int pr, int pg, int pb) {
        return std::abs(pr - r) <= tol && std::abs(pg - g) <= tol && std::abs(pb - b) <= tol;
    }, x0, y0, x1, y1);
}
}  // namespace

// The route's first junction as the bus waits at its red light, by day and by night: a scene
// with traffic about, the red lamp lit; by night darker, with lamps, windows and headlights.
// (A smaller window: the software rasteriser draws the 1,200 frames of the way there faster.)
TEST_F(Screens, TheRouteJunctionWithTrafficAtARedLightByDayAndByNight) {
    Picture pictures[2];
    for (int night = 0; night < 2; ++night) {
        SCOPED_TRACE(night ? "night" : "day");
        fs::path png = dir_ / (night ? "junction-night.png" : "junction-day.png");
        // the trip itself is not driven to its end: the picture is what is asked for
        std::system(game("--size 960x540 --autopilot --job city --max-seconds 20 --red-light-screenshot " + png.string() +
                         (night ? " --night" : "")).c_str());
        expectAScene(png, 960, 540);
        ASSERT_TRUE(load(png, pictures[night]));
        std::smatch m;
        std::string text = log();
        ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(waiting at a red light: (\d+) cars on the road)"))) << text;
        EXPECT_GE(std::stoi(m[1]), 8) << "a busy road";
        int redLamp = countWhere(png, [](int r, int g, int b) { return r > 200 && g < 90 && b < 90; }, 0, 60, 960, 450);
        EXPECT_GT(redLamp, 12) << "the light the bus waits at shows red";
    }
    EXPECT_LT(pictures[1].meanLuma, pictures[0].meanLuma * 0.6) << "night is darker";
    EXPECT_GT(pictures[1].glowing, 100) << "lamps, windows and headlights glow at night";
}

TEST_F(Screens, TheTollDialog) {
    fs::path png = dir_ / "toll.png";
    ASSERT_EQ(std::system(game("--scene ServiceYard --yard-moment toll --frames 120 --screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
    EXPECT_GT(countNear(png, 38, 158, 77, 12), 8000) << "no PAY COINS button";
    EXPECT_GT(countNear(png, 41, 115, 199, 12), 8000) << "no WATCH AD button";
}

TEST_F(Screens, TheFuelDialogWithItsMeterRunning) {
    fs::path png = dir_ / "fuel.png";
    ASSERT_EQ(std::system(game("--scene ServiceYard --yard-moment fuel --frames 150 --screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
    EXPECT_GT(countNear(png, 199, 51, 46, 14), 6000) << "no STOP PUMP button: the pump is not running";
    int fill = countNear(png, 38, 158, 77, 14, 400, 368, 800, 392);
    EXPECT_GT(fill, 30 * 20) << "the meter shows no fill";
    EXPECT_LT(fill, 400 * 24) << "the meter is full already";
}

TEST_F(Screens, TheHelicopterCarryingTheBus) {
    fs::path png = dir_ / "helicopter.png";
    ASSERT_EQ(std::system(game("--scene ServiceYard --yard-moment helicopter --frames 320 --screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
    int red = countWhere(png, [](int r, int g, int b) { return r > 90 && r > 3 * g && r > 3 * b; }, 0, 80, 1280, 400);
    EXPECT_GT(red, 2500) << "no red helicopter above the bus";
    EXPECT_GT(countNear(png, 38, 158, 77, 12), 8000) << "no SET DOWN button";
}

// The greeting with a name typed in Bengali: the name is drawn (amber letters right of
// "Welcome,"), joined by the headline that runs across a Bengali word, not as separate
// missing-letter boxes.
TEST_F(Screens, TheMainMenuGreetsABengaliName) {
    fs::create_directories(dir_ / "config");
    settings("\"VDO\":{\"int\":3},\"debugConsole\":{\"int\":0},\"pName\": {\"string\": \"\u09B0\u09B9\u09BF\u09AE\"}");
    fs::path png = dir_ / "menu-bn.png";
    ASSERT_EQ(std::system(game("--frames 60 --screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
    int amber = pixelsNear(png, 140, 80, 750, 130, 250, 184, 26);
    EXPECT_GT(amber, 150) << "the name's letters";
    EXPECT_LT(amber, 4000) << "letters, not filled boxes";
    EXPECT_GT(pixelsNear(png, 140, 80, 750, 130, 250, 184, 26, 60, true), 40) << "one headline across the word";
}

// The run's HUD: the fuel gauge green at the run's low start (under a third), the distance to the
// first stop in amber, and the route strip with its stops and the bus.
TEST_F(Screens, TheHudWithItsGauges) {
    fs::path png = dir_ / "hud.png";
    ASSERT_EQ(std::system(game("--scene CareerRun --frames 90 --screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
    int gauge = pixelsNear(png, 500, 640, 700, 690, 77, 199, 97);
    EXPECT_GT(gauge, 600) << "the fuel gauge";
    EXPECT_LT(gauge, 1300) << "the run starts on a low tank";
    EXPECT_GT(pixelsNear(png, 700, 630, 920, 680, 250, 184, 26), 100) << "the distance to the next stop";
    EXPECT_GT(pixelsNear(png, 460, 20, 820, 56, 250, 184, 26), 50) << "the stops on the route strip";
    EXPECT_GT(pixelsNear(png, 460, 20, 820, 56, 38, 158, 77), 100) << "the bus on the route strip";
}

// The stat bars and the buy panel use the accent colour; the bus stands on the left.
TEST_F(Screens, TheGarageWithABusOnItsStandAndItsStats) {
    fs::path png = dir_ / "garage.png";
    ASSERT_EQ(std::system(game("--scene Garage --frames 60 --screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
    EXPECT_GT(pixelsNear(png, 1050, 130, 1254, 288, 250, 184, 26, 90), 2000) << "the five stat bars";
    EXPECT_GT(pixelsNear(png, 64, 144, 896, 540, 242, 237, 224, 60), 3000) << "an ivory bus on the stand";
}

TEST_F(Screens, ThePaintShopPreviewsAColourOnTheStand) {
    fs::path png = dir_ / "paint.png";
    ASSERT_EQ(std::system(game("--scene Garage --click GarageCanvas/BusPanel/PaintShopButton --click GarageCanvas/PaintShop/Swatches/Color2 "
                               "--frames 30 --screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
    EXPECT_GT(pixelsNear(png, 64, 144, 896, 540, 31, 89, 191, 110), 3000) << "the bus shows River Blue";
}

TEST_F(Screens, TheSettingsScreen) {
    settings(R"("VDO":{"int":3},"debugConsole":{"int":0},"pName":{"string":"Rafi"})");
    fs::path png = dir_ / "settings.png";
    ASSERT_EQ(std::system(game("--click MenuCanvas/MainPanel/SettingsButton --frames 30 --screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
    EXPECT_GT(pixelsNear(png, 190, 160, 1090, 225, 41, 115, 199, 50), 10000) << "the four tab buttons";
}

// A desktop shows the on-screen controls once the player picks a scheme in the settings: here
// from the pause panel, as a player would.
TEST_F(Screens, EachControlSchemeShowsItsControlsInTheRun) {
    const char* options[] = {"ButtonsOption", "TiltOption", "WheelOption", "JoystickOption"};
    for (int scheme = 0; scheme < 4; ++scheme) {
        SCOPED_TRACE(options[scheme]);
        fs::path png = dir_ / ("controls" + std::to_string(scheme) + ".png");
        std::string clicks = std::string("--click PauseButton --click SettingsButton --click ") + options[scheme] +
                             " --click SettingsCanvas/Settings/SettingsPanel/Card/CloseButton --click ResumeButton ";
        ASSERT_EQ(std::system(game("--scene CareerRun " + clicks + "--frames 40 --screenshot " + png.string()).c_str()), 0) << log();
        expectAScene(png);
        // light on-screen controls in the bottom-left corner (buttons, gauge, wheel or stick)
        EXPECT_GT(pixelsNear(png, 25, 432, 384, 700, 191, 191, 191, 150), 800);
    }
}

// An online race of three as one player sees it in a window, the two others headless on the
// wall clock with their buses in River Blue: the room browser listing the room, the room view
// with the three players (the other two ready, this one not yet), the race with another bus in
// view and every chat line in, and the result panel with the three finishers.
TEST_F(Screens, AnOnlineRaceFromTheRoomBrowserToTheResult) {
    uint16_t udp = svc::freePort();
    svc::ChildProcess server, peers[2];
    ASSERT_TRUE(server.start({svc::busServerPath(), "--listen", "127.0.0.1", "--port", std::to_string(udp), "--race-max-speed", "0"}));
    ASSERT_TRUE(server.waitForOutput("listening", 10)) << server.output();
    const std::string at = "127.0.0.1:" + std::to_string(udp);
    const char* names[2] = {"Ayesha", "Babul"};
    for (int i = 0; i < 2; ++i) {
        fs::path d = dir_ / names[i];
        fs::create_directories(d);
        // a returning player whose bus is painted River Blue
        std::ofstream(d / "settings.json") << R"({"colorIndex":{"int":2},"pName":{"string":")" << names[i] << R"("}})";
        std::ofstream(d / "save.json") << R"({"fuel":1,"totalCoin":3000,"playerData":{"selectedBrand":0,"selectedBus":0,"username":")"
                                       << names[i] << R"("},"ownedVehicles":{"vehicles":[{"brandIndex":0,"ownedBuses":[{"busIndex":0,)"
                                       << R"("skinIndex":2}],"ownedSkins":[{"busIndex":0,"skins":[0,2]}]}]}})";
        ASSERT_EQ(std::system((std::string(BUSGAME_BINARY_DIR) + "/bus-save write " + (d / "Marrowgate.data").string() + " < " +
                               (d / "save.json").string()).c_str()), 0);
        std::vector<std::string> argv = {std::string(BUSGAME_BINARY_DIR) + "/bus-game", "--headless", "--real-time", "--autopilot",
                                         "--online", "--server", at, "--name", names[i], "--data-dir", d.string(), "--config-dir",
                                         d.string(), "--course-metres", "300", "--wait-seconds", "150"};
        if (i == 0) argv.insert(argv.end(), {"--create-room", "Derby", "--players", "3"});
        else argv.insert(argv.end(), {"--join-room", "Derby"});
        ASSERT_TRUE(peers[i].start(argv));
    }
    fs::path shots = dir_ / "shots";
    fs::create_directories(shots);
    int rc = std::system(game("--autopilot --online --server " + at + " --join-room Derby --name Chandni --course-metres 300 "
                              "--ready-after 3 --wait-seconds 150 --shots " + shots.string(), true).c_str());
    for (auto& p : peers) EXPECT_EQ(p.wait(60), 0) << p.output();
    ASSERT_EQ(rc, 0) << log();

    // the room browser: the room's row with its JOIN button, no "no rooms yet" below it
    fs::path lobby = shots / "lobby.png";
    expectAScene(lobby);
    EXPECT_GT(countNear(lobby, 38, 158, 77, 14, 950, 216, 1090, 272), 3000) << "the room's JOIN button";
    EXPECT_GT(countWhere(lobby, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }, 200, 226, 360, 262), 80)
        << "the room's name";
    EXPECT_LT(countWhere(lobby, [](int r, int g, int b) { return r + g + b > 300; }, 300, 380, 980, 430), 20) << "no \"no rooms yet\"";

    // the room view: three players' rows, two ready marks and one not-ready mark, no fourth row
    fs::path room = shots / "room.png";
    expectAScene(room);
    for (int row = 0; row < 4; ++row) {
        int y = 204 + 58 * row;
        int letters = countWhere(room, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }, 200, y + 10, 330, y + 42);
        if (row < 3) EXPECT_GT(letters, 80) << "no name in row " << row + 1;
        else EXPECT_LT(letters, 10) << "a fourth player";
    }
    int ready = countNear(room, 38, 158, 77, 14, 780, 200, 820, 380), notReady = countNear(room, 199, 51, 46, 14, 780, 200, 820, 380);
    EXPECT_GT(ready, 2 * 300) << "two ready marks";
    EXPECT_LT(ready, 3 * 300);
    EXPECT_GT(notReady, 300) << "one not-ready mark";
    EXPECT_LT(notReady, 2 * 300);

    // the race: where the log says another bus is, River Blue paint; the chat's names in the
    // local and the remote colours
    fs::path race = shots / "race.png";
    expectAScene(race);
    std::string text = log();
    std::regex busAt(R"(race picture: another bus at (\d+),(\d+)-(\d+),(\d+))");
    int seen = 0, painted = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), busAt); it != std::sregex_iterator(); ++it, ++seen) {
        const std::smatch& m = *it;
        painted = std::max(painted, countWhere(race, [](int r, int g, int b) { return r < 90 && g < 150 && b > 110 && b > g + 45; },
                                               std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])));
    }
    EXPECT_GE(seen, 1) << "no other bus in the picture";
    EXPECT_GT(painted, 40) << "no blue bus where the other bus is";
    EXPECT_GT(countNear(race, 255, 204, 51, 40, 30, 240, 160, 330), 40) << "this player's chat line";
    EXPECT_GT(countNear(race, 140, 204, 255, 40, 30, 240, 160, 330), 80) << "the others' chat lines";

    // the result panel: its card, the title, three finishers and no fourth, the reward, CLAIM
    fs::path result = shots / "result.png";
    expectAScene(result);
    EXPECT_GT(countNear(result, 18, 23, 33, 8, 340, 70, 940, 650), 150000) << "the card";
    EXPECT_GT(countNear(result, 250, 184, 26, 30, 460, 85, 820, 125), 400) << "RACE FINISHED";
    for (int row = 0; row < 4; ++row) {
        int y = 172 + 30 * row;
        int letters = countWhere(result, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }, 430, y, 700, y + 30);
        if (row < 3) EXPECT_GT(letters, 60) << "no finisher " << row + 1;
        else EXPECT_LT(letters, 10) << "a fourth finisher";
    }
    EXPECT_GT(countNear(result, 250, 184, 26, 30, 500, 520, 780, 560), 400) << "the reward";
    EXPECT_GT(countNear(result, 38, 158, 77, 14, 400, 572, 620, 632), 8000) << "CLAIM";
}
