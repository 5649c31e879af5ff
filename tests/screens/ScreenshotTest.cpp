// The game drawn for real in a window under Xvfb with Mesa's software OpenGL: the main menu,
// and the bus standing in a stop with its doors open. Each picture must show a scene, not a
// blank or single-colour frame.
#include <gtest/gtest.h>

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
    std::vector<unsigned char> rgb;
    // Pixels within `tolerance` (0..255 per channel) of a colour, in a box given as fractions of
    // the picture from its top-left corner.
    int near(float r, float g, float b, float x0, float y0, float x1, float y1, int tolerance = 40) const {
        int n = 0;
        for (int y = int(y0 * height); y < int(y1 * height); ++y)
            for (int x = int(x0 * width); x < int(x1 * width); ++x) {
                const unsigned char* p = &rgb[size_t(y * width + x) * 3];
                n += std::abs(p[0] - r * 255) < tolerance && std::abs(p[1] - g * 255) < tolerance && std::abs(p[2] - b * 255) < tolerance;
            }
        return n;
    }
};

bool load(const fs::path& png, Picture& out) {
    int w, h, n;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (!px) return false;
    out.rgb.assign(px, px + size_t(w) * h * 3);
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
    out.width = w;
    out.height = h;
    out.distinctColours = int(colours.size());
    out.lumaSpread = std::sqrt(std::max(0.0, sum2 / (w * h) - mean * mean));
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
        fs::create_directories(dir_ / "config");
        // full resolution, so the pictures are the window's size; a name, so no first-start panel
        settings(R"("VDO":{"int":3},"pName":{"string":"Rafi"})");
    }
    void settings(const std::string& members) { std::ofstream(dir_ / "config" / "settings.json") << "{" << members << "}"; }
    void TearDown() override { fs::remove_all(dir_); }
    std::string game(const std::string& args) const {
        return std::string(BUSGAME_TEST_SOURCE_DIR) + "/scripts/screenshot -- " + BUSGAME_BINARY_DIR + "/bus-game --virtual-clock " +
               "--data-dir " + (dir_ / "data").string() + " --config-dir " + (dir_ / "config").string() + " " + args + " > " +
               (dir_ / "log.txt").string() + " 2>&1";
    }
    Picture expectAScene(const fs::path& png) {
        Picture p;
        EXPECT_TRUE(fs::exists(png)) << "no picture was written";
        EXPECT_TRUE(load(png, p));
        EXPECT_EQ(p.width, 1280);
        EXPECT_EQ(p.height, 720);
        EXPECT_GT(p.distinctColours, 40) << "a nearly flat picture";
        EXPECT_GT(p.lumaSpread, 12.0) << "a nearly uniform picture";
        return p;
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

// The stat bars and the buy panel use the accent colour; the bus stands on the left.
TEST_F(Screens, TheGarageWithABusOnItsStandAndItsStats) {
    fs::path png = dir_ / "garage.png";
    ASSERT_EQ(std::system(game("--scene Garage --frames 60 --screenshot " + png.string()).c_str()), 0);
    Picture p = expectAScene(png);
    EXPECT_GT(p.near(0.98f, 0.72f, 0.10f, 0.82f, 0.18f, 0.98f, 0.40f), 2000) << "the five stat bars";
    EXPECT_GT(p.near(0.95f, 0.93f, 0.88f, 0.05f, 0.20f, 0.70f, 0.75f, 30), 3000) << "an ivory bus on the stand";
}

TEST_F(Screens, ThePaintShopPreviewsAColourOnTheStand) {
    fs::path png = dir_ / "paint.png";
    ASSERT_EQ(std::system(game("--scene Garage --click GarageCanvas/BusPanel/PaintShopButton --click GarageCanvas/PaintShop/Swatches/Color2 "
                               "--frames 30 --screenshot " + png.string()).c_str()), 0);
    Picture p = expectAScene(png);
    EXPECT_GT(p.near(0.12f, 0.35f, 0.75f, 0.05f, 0.20f, 0.70f, 0.75f, 45), 3000) << "the bus shows River Blue";
}

TEST_F(Screens, TheSettingsScreen) {
    fs::path png = dir_ / "settings.png";
    ASSERT_EQ(std::system(game("--click MenuCanvas/MainPanel/SettingsButton --frames 30 --screenshot " + png.string()).c_str()), 0);
    Picture p = expectAScene(png);
    EXPECT_GT(p.near(0.16f, 0.45f, 0.78f, 0.15f, 0.22f, 0.85f, 0.32f, 20), 10000) << "the four tab buttons";
}

TEST_F(Screens, EachControlSchemeShowsItsControlsInTheRun) {
    for (int scheme = 0; scheme < 4; ++scheme) {
        SCOPED_TRACE(scheme);
        settings(R"("VDO":{"int":3},"pName":{"string":"Rafi"},"_ctrl":{"int":)" + std::to_string(scheme) + "}");
        fs::path png = dir_ / ("controls" + std::to_string(scheme) + ".png");
        ASSERT_EQ(std::system(game("--scene CareerRun --frames 40 --screenshot " + png.string()).c_str()), 0);
        Picture p = expectAScene(png);
        // light on-screen controls in the bottom-left corner (buttons, gauge, wheel or stick)
        EXPECT_GT(p.near(0.75f, 0.75f, 0.75f, 0.02f, 0.60f, 0.30f, 0.97f, 60), 800);
    }
}
