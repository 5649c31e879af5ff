// The shipped content files, their validation, and the game's first run on an empty folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "state/Catalogue.h"
#include "state/save/SaveSystem.h"

namespace fs = std::filesystem;

namespace {
// Runs the content loader and the built game against the shipped data folder and against damaged
// copies of it. Some tests call GameContent::load in this process and look at what it installed or
// at the error it gave. The others start the game as a child process on a temporary folder and
// judge it by its exit status and the save file it leaves or does not leave. Damage is done to the
// copies, so the shipped files stay as they are.
const std::string kData = std::string(BUSGAME_TEST_SOURCE_DIR) + "/data";

// Binary mode keeps every byte as it is on disk, which the comparison of two saves needs. A file
// that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Owns a folder that is emptied on creation and deleted with its contents on destruction. The name
// holds only the given text and the process id, so two alive at once with the same text would
// share one folder.
struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& name) : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};
}  // namespace

TEST(Content, TheShippedFilesLoadAndHoldWhatTheGameNeeds) {
    std::string error;
    ASSERT_TRUE(GameContent::load(kData, error)) << error;
    const auto& c = GameContent::get();
    const auto& brands = c.busData->brands;
    ASSERT_GE(brands.size(), 3u);
    int buses = 0, rentable = 0, exclusiveBuses = 0, exclusiveBrands = 0;
    for (auto& b : brands) {
        exclusiveBrands += b.rarityType == RarityType::Exclusive;
        for (auto& bus : b.buses) {
            ++buses;
            rentable += bus.isRentable;
            exclusiveBuses += bus.rarityType == RarityType::Exclusive;
        }
    }
    // These are minimums, so the catalogue can grow without a change here.
    EXPECT_GE(buses, 8);
    EXPECT_GE(rentable, 1);
    EXPECT_GE(exclusiveBuses, 1);
    EXPECT_GE(exclusiveBrands, 1);
    EXPECT_EQ(brands[0].buses[0].price, 0) << "the starter bus is brand 0, bus 0";
    EXPECT_EQ(brands[0].rarityType, RarityType::Normal);
    ASSERT_GE(c.terminals->terminalInfo.size(), 2u);
    EXPECT_EQ(c.terminals->terminalInfo[0].terminalName, "Dhaka");
    EXPECT_EQ(c.terminals->terminalInfo[1].terminalName, "Narayanganj");
    EXPECT_GE(c.colors->vehicleColors.size(), 8u);
    EXPECT_FALSE(c.deployment.adAppKey.empty());
}

TEST(Content, ProblemsNameTheFileAndTheEntryAndInstallNothing) {
    std::string ok;
    ASSERT_TRUE(GameContent::load(kData, ok));
    // A good load comes first so that something is installed. Comparing this pointer after each
    // case shows a replaced catalogue even if its contents were equal.
    auto before = GameContent::get().busData;
    // A null edit means the file is deleted; otherwise edit gets the file's text and returns the
    // damaged text.
    struct Case { const char* file; std::function<std::string(std::string)> edit; const char* mustName; };
    // Changes the first match only, which is why the expected messages can name one entry, such as
    // brands[0].buses[1]. Text that is not found comes back unchanged, so after a rewording in the
    // shipped files the load succeeds and the case fails instead of passing unnoticed.
    auto replace = [](std::string from, std::string to) {
        return [from, to](std::string s) {
            auto at = s.find(from);
            if (at != std::string::npos) s.replace(at, from.size(), to);
            return s;
        };
    };
    std::vector<Case> cases = {
        {"catalogue.json", [](std::string) { return std::string("{\"brands\": [ {"); }, "catalogue.json"},
        {"catalogue.json", replace("\"price\": 15000", "\"price\": \"lots\""), "brands[0].buses[1].price"},
        {"catalogue.json", replace("\"rarityType\": \"Exclusive\"", "\"rarityType\": \"Rare\""), "rarityType"},
        {"terminals.json", replace("\"sceneIndex\": 1", "\"sceneIndex\": -3"), "terminalInfo[0].sceneIndex"},
        {"colors.json", replace("\"colorName\": \"Signal Red\",", ""), "vehicleColors[1].colorName"},
        {"deployment.json", replace("https://apps.apple.com", "javascript:alert"), "appStoreBase"},
        {"deployment.json", replace("\"timeServiceUrl\": \"\"", "\"timeServiceUrl\": \"file:///etc/passwd\""), "timeServiceUrl"},
        {"tank.json", replace("\"rollingShare\": 0.8", "\"rollingShare\": 3"), "rollingShare"},
        {"terminals.json", nullptr, "terminals.json"},  // missing file
    };
    for (auto& c : cases) {
        TempDir dir("bus-content");
        // Each case starts from a full copy, so the one damaged or deleted file is the only reason
        // the load can fail.
        for (auto& f : fs::directory_iterator(kData)) fs::copy_file(f.path(), dir.path / f.path().filename());
        fs::path target = dir.path / c.file;
        if (c.edit) {
            std::string text = c.edit(slurp(target));
            // The unnamed stream closes at the end of this statement, so the text is on disk
            // before the loader opens the file.
            std::ofstream(target, std::ios::trunc) << text;
        } else {
            fs::remove(target);
        }
        std::string error;
        EXPECT_FALSE(GameContent::load(dir.path.string(), error)) << c.mustName;
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.mustName), std::string::npos) << error;
        EXPECT_EQ(GameContent::get().busData, before) << "a failed load installs nothing";
    }
}

TEST(Content, TheGameOnAnEmptyFolderLeavesTheFreshInstallSave) {
    TempDir dir("bus-firstrun");
    std::string cmd = std::string(BUSGAME_BINARY_DIR) + "/bus-game --headless --frames 30 --data-dir " +
                      (dir.path / "data").string() + " --config-dir " + (dir.path / "config").string() + " 2>/dev/null";
    // The child has to exit with status 0 before its save is worth reading.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    fs::path save = dir.path / "data" / "Marrowgate.data";
    ASSERT_TRUE(fs::exists(save));
    auto loaded = SaveSystem::Load<UserData>(save.string());
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    ASSERT_EQ(loaded.value->ownedVehicles->vehicles.Count(), 1);
    EXPECT_EQ(loaded.value->ownedVehicles->vehicles[0]->ownedBuses[0]->busIndex, 0);

    // byte for byte the fresh-install graph
    UserData fresh;
    // The player data is set here, while ownedVehicles is used below without being set, so
    // UserData has to create that one itself.
    fresh.playerData = std::make_shared<PlayerData>();
    // One brand with one default bus and one skin list holding skin 0. The comparison is by bytes,
    // so an extra element or a changed field on either side makes it fail.
    auto brand = std::make_shared<OwnedVehicles>();
    auto bus = std::make_shared<OwnedBusData>();
    brand->ownedBuses.Add(bus);
    auto skins = std::make_shared<SkinData>();
    skins->skins.Add(0);
    brand->ownedSkins.Add(skins);
    fresh.ownedVehicles->vehicles.Add(brand);
    fs::path expected = dir.path / "expected.data";
    ASSERT_TRUE(SaveSystem::Save(fresh, expected.string()));
    EXPECT_EQ(slurp(save), slurp(expected));
}

TEST(Content, TheGameRefusesToStartHalfLoaded) {
    TempDir dir("bus-badcontent");
    for (auto& f : fs::directory_iterator(kData)) fs::copy_file(f.path(), dir.path / f.path().filename());
    // An empty array is well-formed JSON, so it is the shape of the content that has to be refused
    // here, not its syntax.
    std::ofstream(dir.path / "colors.json", std::ios::trunc) << "[]";
    std::string cmd = std::string(BUSGAME_BINARY_DIR) + "/bus-game --headless --frames 5 --content-dir " + dir.path.string() +
                      " --data-dir " + (dir.path / "d").string() + " --config-dir " + (dir.path / "c").string() + " 2>/dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    // The refusal has to come before the first save is written; a save left here would mean that
    // the game had run on part of its content.
    EXPECT_FALSE(fs::exists(dir.path / "d" / "Marrowgate.data"));
}
