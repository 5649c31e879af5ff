// The game drawn for real in a window under Xvfb with Mesa's software OpenGL: the main menu,
// the bus standing in a stop with its doors open, and the traffic sandbox's crossroads by day
// and by night. Each picture must show a scene, not a blank or single-colour frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <stb_image.h>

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

class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "SCREENSHOT TESTS SKIPPED: xvfb-run is missing (scripts/setup installs xvfb)";
        dir_ = fs::temp_directory_path() / ("bus-screens-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string game(const std::string& args) const {
        return std::string(BUSGAME_TEST_SOURCE_DIR) + "/scripts/screenshot -- " + BUSGAME_BINARY_DIR + "/bus-game --virtual-clock " +
               "--data-dir " + (dir_ / "data").string() + " --config-dir " + (dir_ / "config").string() + " " + args + " > " +
               (dir_ / "log.txt").string() + " 2>&1";
    }
    void expectAScene(const fs::path& png) {
        ASSERT_TRUE(fs::exists(png)) << "no picture was written";
        Picture p;
        ASSERT_TRUE(load(png, p));
        EXPECT_EQ(p.width, 1280);
        EXPECT_EQ(p.height, 720);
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

TEST_F(Screens, TheBusInAStopWithOpenDoors) {
    fs::path png = dir_ / "stop.png";
    ASSERT_EQ(std::system(game("--autopilot --job local --max-seconds 200 --stop-screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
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
