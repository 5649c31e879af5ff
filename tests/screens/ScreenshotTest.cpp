// The game drawn for real in a window under Xvfb with Mesa's software OpenGL: the main menu,
// and the bus standing in a stop with its doors open. Each picture must show a scene, not a
// blank or single-colour frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <stb_image.h>

namespace fs = std::filesystem;

namespace {
struct Picture {
    int width = 0, height = 0;
    int distinctColours = 0;   // after quantising each channel to 16 levels
    double lumaSpread = 0;     // standard deviation of the brightness, 0..255
};

bool load(const fs::path& png, Picture& out) {
    int w, h, n;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (!px) return false;
    std::set<int> colours;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < w * h; ++i) {
        unsigned char* p = px + 3 * i;
        colours.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
        double y = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        sum += y;
        sum2 += y * y;
    }
    stbi_image_free(px);
    double mean = sum / (w * h);
    out = {w, h, int(colours.size()), std::sqrt(std::max(0.0, sum2 / (w * h) - mean * mean))};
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
    // The game in a window, on the virtual clock unless `realClock`.
    std::string game(const std::string& args, bool realClock = false) const {
        return std::string(BUSGAME_TEST_SOURCE_DIR) + "/scripts/screenshot -- " + BUSGAME_BINARY_DIR + "/bus-game " +
               (realClock ? "" : "--virtual-clock ") +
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
