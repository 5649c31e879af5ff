// The game drawn for real in a window under Xvfb with Mesa's software OpenGL: the main menu,
// and the bus standing in a stop with its doors open. Each picture must show a scene, not a
// blank or single-colour frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The greeting with a name typed in Bengali: the name is drawn (amber letters right of
// "Welcome,"), joined by the headline that runs across a Bengali word, not as separate
// missing-letter boxes.
TEST_F(Screens, TheMainMenuGreetsABengaliName) {
    fs::create_directories(dir_ / "config");
    std::ofstream(dir_ / "config" / "settings.json") << "{\"pName\": {\"string\": \"\u09B0\u09B9\u09BF\u09AE\"}}";
    fs::path png = dir_ / "menu-bn.png";
    ASSERT_EQ(std::system(game("--frames 60 --screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
    int amber = pixelsNear(png, 140, 80, 750, 130, 250, 184, 26);
    EXPECT_GT(amber, 150) << "the name's letters";
    EXPECT_LT(amber, 4000) << "letters, not filled boxes";
    EXPECT_GT(pixelsNear(png, 140, 80, 750, 130, 250, 184, 26, 60, true), 40) << "one headline across the word";
}

// The run's HUD: the fuel gauge full and green, the distance to the first stop in amber, and the
// route strip with its stops and the bus.
TEST_F(Screens, TheHudWithItsGauges) {
    fs::path png = dir_ / "hud.png";
    ASSERT_EQ(std::system(game("--scene CareerRun --frames 90 --screenshot " + png.string()).c_str()), 0);
    expectAScene(png);
    EXPECT_GT(pixelsNear(png, 500, 640, 700, 690, 77, 199, 97), 1500) << "the fuel gauge";
    EXPECT_GT(pixelsNear(png, 700, 630, 920, 680, 250, 184, 26), 100) << "the distance to the next stop";
    EXPECT_GT(pixelsNear(png, 460, 20, 820, 56, 250, 184, 26), 50) << "the stops on the route strip";
    EXPECT_GT(pixelsNear(png, 460, 20, 820, 56, 38, 158, 77), 100) << "the bus on the route strip";
}
