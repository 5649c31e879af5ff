// Start-up: the fresh install, an existing save, saves from other builds, re-entering the
// start-up scene, duplicates, and saves that cannot be read.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "StateFixture.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "state/CurrencyController.h"

using namespace eng;
namespace fs = std::filesystem;

// Runs the start-up scene against real files and compares three places: the Global values, the
// live GameData and the save read back from disk. Start-up loads the save, falls back to the
// backup when the save cannot be read, and grants a starter bus when no vehicles are owned. A
// restart is imitated by resetting Global and GameData::instance before entering the scene again.
// Several tests damage the save or its folder on purpose, and those that go on to save again
// repair the folder first.
class Startup : public StateTest {};

TEST_F(Startup, FreshInstallGrantsTheStarterBusAndWritesTheFirstSave) {
    ASSERT_FALSE(fs::exists(GameData::SavePath()));
    // Set to true beforehand, so the check below shows that start-up clears it.
    Global::isMultiplayer = true;
    // Three different numbers, so a brand, bus or skin index stored in the wrong field would show.
    GameData* gd = enterStartupScene(1, 2, 3);
    EXPECT_EQ(GameData::instance.get(), gd);
    ASSERT_EQ(Global::ownedVehicles->vehicles.Count(), 1);
    auto& brand = *Global::ownedVehicles->vehicles[0];
    EXPECT_EQ(brand.brandIndex, 1);
    ASSERT_EQ(brand.ownedBuses.Count(), 1);
    EXPECT_EQ(brand.ownedBuses[0]->busIndex, 2);
    EXPECT_EQ(brand.ownedBuses[0]->skinIndex, 3);
    ASSERT_EQ(brand.ownedSkins.Count(), 1);
    EXPECT_EQ(brand.ownedSkins[0]->busIndex, 2);
    EXPECT_EQ(brand.ownedSkins[0]->skins.items(), std::vector<int>{3});
    EXPECT_EQ(Global::totalCoin, 0);
    EXPECT_EQ(Global::fuel, 0);
    EXPECT_FALSE(Global::isMultiplayer);
    EXPECT_EQ(Global::playerData->selectedBrand, 0) << "the grant leaves the profile alone";
    EXPECT_EQ(gd->userData->playerData, Global::playerData) << "the save holds the live profile, not a copy";
    EXPECT_EQ(gd->userData->ownedVehicles, Global::ownedVehicles);
    auto saved = loadSave();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->ownedVehicles->vehicles.Count(), 1);
}

TEST_F(Startup, AnExistingSaveIsReadIntoGlobalWithoutAGrantOrASave) {
    enterStartupScene();
    Global::totalCoin = 1234;
    Global::fuel = 3;
    Global::playerData->username = "Karim";
    GameData::instance->Save();
    // The paint colour is kept in Settings and not in the save file, so it is stored separately
    // here and has to come back by its own route.
    Settings::setInt("colorIndex", 5);
    // Time and contents are both kept: a rewrite with identical bytes would show only in the time.
    auto before = fs::last_write_time(GameData::SavePath());
    std::string bytes = readFile(GameData::SavePath());

    // Everything held in memory is dropped before the engine starts again, so the values checked
    // below can only come from storage.
    resetGlobal();
    Engine::shutdown();
    GameData::instance.reset();
    startEngine();
    // A grant made now would carry brand 2, so the brand index 0 found below belongs to the first
    // start.
    enterStartupScene(2, 2, 2);
    EXPECT_EQ(Global::totalCoin, 1234);
    EXPECT_EQ(Global::fuel, 3);
    EXPECT_EQ(Global::playerData->username, "Karim");
    EXPECT_EQ(Global::colorIndex, 5);
    ASSERT_EQ(Global::ownedVehicles->vehicles.Count(), 1);
    EXPECT_EQ(Global::ownedVehicles->vehicles[0]->brandIndex, 0) << "no second grant";
    EXPECT_EQ(fs::last_write_time(GameData::SavePath()), before) << "start-up does not rewrite the save";
    EXPECT_EQ(readFile(GameData::SavePath()), bytes);
    EXPECT_EQ(GameData::instance->userData->playerData, Global::playerData);
}

TEST_F(Startup, AnEmptyVehicleListFromAnotherBuildGetsTheGrantAndIsSaved) {
    UserData other;
    other.playerData = std::make_shared<PlayerData>();
    other.totalCoin = 77;
    // No save has been written yet in this test, so the folder has to be made before saving into
    // it.
    fs::create_directories(App::persistentDataPath());
    ASSERT_TRUE(SaveSystem::Save(other, GameData::SavePath()));
    enterStartupScene();
    EXPECT_EQ(Global::totalCoin, 77);
    EXPECT_EQ(Global::ownedVehicles->vehicles.Count(), 1);
    EXPECT_EQ(loadSave()->ownedVehicles->vehicles.Count(), 1);
    EXPECT_EQ(Global::colorIndex, 0) << "no stored colour: paint colour 0";
}

TEST_F(Startup, ReenteringTheStartupSceneKeepsWhatWasSavedAndDropsWhatWasNot) {
    BuildList::clear();
    // Each load of this scene enters start-up again and so creates another GameData beside the one
    // kept across loads.
    BuildList::add("Start", [this](Scene&) { enterStartupScene(); });
    BuildList::add("Run", [](Scene&) {});
    SceneManager::loadScene("Start");
    GameData* first = GameData::instance.get();
    SceneManager::loadScene("Run");
    EXPECT_EQ(GameData::instance.get(), first) << "kept across loads";
    // Three kinds of change follow: coins that are saved at once, a profile field that is not
    // saved, and session values that the save does not hold. Entering start-up again must keep the
    // first, undo the second and leave the third alone.
    CurrencyController::CreditCoins(500);  // saved
    Global::playerData->selectedBus = 3;   // not saved
    Global::hasRented = true;              // not part of the save
    Global::selectedTerminal = 1;
    SceneManager::loadScene("Start");
    EXPECT_EQ(Global::totalCoin, 500);
    EXPECT_EQ(Global::playerData->selectedBus, 0);
    EXPECT_TRUE(Global::hasRented);
    EXPECT_EQ(Global::selectedTerminal, 1);
    // the second GameData ran its steps and goes at the end of the frame; the first stays
    EXPECT_EQ(GameData::instance.get(), first);
    Engine::step();
    EXPECT_EQ(findObjectsOfType<GameData>().size(), 1u);
    // These values live in Global and not in the fixture, so they are put back by hand. The build
    // list is cleared because its start entry captures this fixture.
    Global::hasRented = false;
    Global::selectedTerminal = 0;
    BuildList::clear();
}

TEST_F(Startup, AnUnreadableSaveIsKeptAsideAndTheBackupUsed) {
    enterStartupScene();
    CurrencyController::CreditCoins(100);
    CurrencyController::CreditCoins(200);  // the backup now holds 100, the save 300
    std::string path = GameData::SavePath();
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a save"; }
    std::vector<std::string> errors;
    int sub = Log::subscribe([&](LogLevel l, const std::string& s) { if (l == LogLevel::Error) errors.push_back(s); });
    resetGlobal();
    GameData::instance.reset();
    enterStartupScene();
    Log::unsubscribe(sub);
    // The backup is one save behind: 300 is lost with the damaged file and 100 comes back. A
    // starter grant would have given 0.
    EXPECT_EQ(Global::totalCoin, 100) << "the backup's progress, not a starter grant";
    EXPECT_FALSE(errors.empty());
    std::vector<std::string> keptAside;
    // Looks in the save's own folder. Comparing the whole list also proves that exactly one file
    // was set aside and that its bytes are unchanged.
    for (auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        if (e.path().filename().string().find(".unreadable-") != std::string::npos) keptAside.push_back(readFile(e.path().string()));
    EXPECT_EQ(keptAside, std::vector<std::string>{"not a save"}) << "the unreadable file is moved aside, never deleted";
}

// A damaged save on a disk that has become read-only: the backup's progress is played on, and
// the log says the save file could not be put back rather than that it was restored.
TEST_F(Startup, AReadOnlyDiskWithADamagedSavePlaysFromTheBackupAndSaysSo) {
    enterStartupScene();
    CurrencyController::CreditCoins(100);
    CurrencyController::CreditCoins(200);  // the backup now holds 100, the save 300
    const std::string path = GameData::SavePath(), folder = App::persistentDataPath();
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a save"; }
    // A read-only bind mount as root; otherwise a folder without write permission does it.
    const bool mounted = ::geteuid() == 0 && ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
    // Takes a second call because Linux ignores the read-only flag on the call that creates a bind
    // mount.
    if (mounted) ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    else ::chmod(folder.c_str(), 0555);
    if (::access(folder.c_str(), W_OK) == 0 && ::geteuid() != 0) GTEST_SKIP() << "cannot make a read-only folder here";
    std::vector<std::string> lines;
    int sub = Log::subscribe([&](LogLevel l, const std::string& s) { if (l != LogLevel::Info) lines.push_back(s); });
    resetGlobal();
    GameData::instance.reset();
    enterStartupScene();
    Log::unsubscribe(sub);
    // Undone before the checks, since the last step of the test needs to write the save again.
    if (mounted) ::umount(folder.c_str());
    else ::chmod(folder.c_str(), 0755);

    EXPECT_EQ(Global::totalCoin, 100) << "the backup's progress";
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    // The log must not claim a restored file, because nothing could be written. It must name both
    // failed steps, the move aside and the write back, and say that play goes on from the backup.
    EXPECT_EQ(all.find("restored from the backup"), std::string::npos) << all;
    EXPECT_NE(all.find("could not move " + path + " aside"), std::string::npos) << all;
    EXPECT_NE(all.find("could not write it back to " + path), std::string::npos) << all;
    EXPECT_NE(all.find("playing on from the backup copy"), std::string::npos) << all;
    CurrencyController::CreditCoins(1);  // the disk is writable again: the save is written
    EXPECT_EQ(loadSave()->totalCoin, 101);
}

TEST_F(Startup, WithNoReadableSaveLeftTheStarterGrantApplies) {
    fs::create_directories(App::persistentDataPath());
    // The only file in the folder is one that cannot be read and there is no backup, so start-up
    // has no progress to recover.
    std::string path = GameData::SavePath();
    { std::ofstream(path, std::ios::binary) << std::string(40, '\x01'); }
    enterStartupScene();
    EXPECT_EQ(Global::ownedVehicles->vehicles.Count(), 1);
    ASSERT_NE(loadSave(), nullptr) << "a fresh, readable save replaces it";
}

TEST_F(Startup, AFailedSaveIsLoggedAndKeepsProgressInMemory) {
    enterStartupScene();
    // make the data folder unwritable by replacing the save's folder with a file
    std::string saveDir = App::persistentDataPath();
    // The folder has to go first, because a file cannot be created under a name that a directory
    // still holds. With a plain file in its place, opening any path below it fails.
    fs::remove_all(saveDir);
    { std::ofstream(saveDir) << "x"; }
    std::vector<std::string> errors;
    int sub = Log::subscribe([&](LogLevel l, const std::string& s) { if (l == LogLevel::Error) errors.push_back(s); });
    CurrencyController::CreditCoins(50);
    Log::unsubscribe(sub);
    EXPECT_EQ(Global::totalCoin, 50);
    EXPECT_FALSE(errors.empty());
    // Removes the plain file so that the data folder can be created under this name again.
    fs::remove(saveDir);
}

TEST_F(Startup, AReloadAfterAFailedSaveKeepsTheProgressInMemory) {
    enterStartupScene();
    CurrencyController::CreditCoins(100);
    std::string saveDir = App::persistentDataPath();
    fs::remove_all(saveDir);
    { std::ofstream(saveDir) << "x"; }  // the folder is gone: saves fail
    // This save fails, so the total of 150 exists only in memory. The 100 saved earlier went with
    // the folder.
    CurrencyController::CreditCoins(50);
    GameData::instance->Load();  // what the trip reward's coin refresh does
    EXPECT_EQ(Global::totalCoin, 150) << "the older file must not replace newer progress";
    // The plain file must be removed before the folder can be made again under the same name.
    fs::remove(saveDir);
    fs::create_directories(saveDir);
    GameData::instance->Load();  // the disk is back: the pending progress is written first
    EXPECT_EQ(Global::totalCoin, 150);
    // Reading the file back shows that Load wrote the pending 150 to disk and did not merely leave
    // it in memory.
    EXPECT_EQ(loadSave()->totalCoin, 150);
}
