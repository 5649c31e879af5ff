// End to end: the garage autopilot on a save written with bus-save, through the game's own
// command line; the save and the report it leaves; the next career run's bus.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "common/EngineFixture.h"
#include "common/GlobalState.h"
#include "content/BuildList.h"
#include "garage/BusView.h"
#include "garage/GarageAutopilot.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Settings.h"
#include "platform/Vehicle.h"
#include "state/Catalogue.h"
#include "state/GameData.h"
#include "state/Global.h"
#include "state/save/SaveSystem.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {
class GarageRun : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::shutdown();  // the command line owns the folders until the test looks
        resetGlobal();
    }
    void TearDown() override {
        EngineTest::TearDown();
        resetGlobal();
        GameData::instance.reset();
    }
    std::string folders() const { return " --data-dir " + (dir_ / "data").string() + " --config-dir " + (dir_ / "config").string(); }
    // A save of `coins` coins owning the starter bus and, from a larger catalogue, brand 7.
    void writeSave(int coins, int selectedBrand = 0, int selectedBus = 0) {
        nlohmann::json save = {
            {"fuel", 3},
            {"totalCoin", coins},
            {"playerData", {{"username", "Rafi"}, {"selectedBrand", selectedBrand}, {"selectedBus", selectedBus}}},
            {"ownedVehicles",
             {{"vehicles",
               {{{"brandIndex", 0}, {"ownedBuses", {{{"busIndex", 0}, {"skinIndex", 0}}}}, {"ownedSkins", {{{"busIndex", 0}, {"skins", {0}}}}}},
                {{"brandIndex", 7}, {"ownedBuses", {{{"busIndex", 2}, {"skinIndex", 9}}}}, {"ownedSkins", {{{"busIndex", 2}, {"skins", {0, 9}}}}}}}}}}};
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "config");
        std::ofstream(dir_ / "config" / "settings.json") << R"({"pName":{"string":"Rafi"}})";
        std::string cmd = "echo '" + save.dump() + "' | " + BUSGAME_BINARY_DIR + "/bus-save write " + (dir_ / "data" / "Marrowgate.data").string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    int garage(const std::string& steps, const std::string& extra = "") {
        std::string cmd = std::string(BUSGAME_BINARY_DIR) + "/bus-game --headless --autopilot --garage \"" + steps + "\"" + folders() + " " +
                          extra + " > " + (dir_ / "out.txt").string() + " 2>&1";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string output() const {
        std::ifstream in(dir_ / "out.txt");
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::shared_ptr<UserData> saved() const {
        auto r = SaveSystem::Load<UserData>((dir_ / "data" / "Marrowgate.data").string());
        return r.ok() ? r.value : nullptr;
    }
};
}  // namespace

TEST_F(GarageRun, BuyPaintAndSelectLandInTheSaveAndTheNextRunDrivesThatBus) {
    writeSave(50000);
    fs::path report = dir_ / "report.json";
    ASSERT_EQ(garage("buy 1:1; select 1:1; paint 5", "--report " + report.string()), 0) << output();

    std::string error;
    ASSERT_TRUE(GameContent::load(std::string(BUSGAME_TEST_SOURCE_DIR) + "/data", error)) << error;
    const Bus bought = GameContent::get().busData->brands[1].buses[1];  // a copy: the content is loaded again below
    auto save = saved();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->totalCoin, 50000 - bought.price) << "exactly the catalogue price";
    EXPECT_EQ(save->playerData->selectedBrand, 1);
    EXPECT_EQ(save->playerData->selectedBus, 1);
    ASSERT_EQ(save->ownedVehicles->vehicles.Count(), 3);
    const auto& foreign = save->ownedVehicles->vehicles[1];
    EXPECT_EQ(foreign->brandIndex, 7) << "a brand this catalogue does not have is kept as it was";
    EXPECT_EQ(foreign->ownedBuses[0]->skinIndex, 9);
    EXPECT_EQ(foreign->ownedSkins[0]->skins.items(), (std::vector<int>{0, 9}));
    const auto& meghna = save->ownedVehicles->vehicles[2];
    EXPECT_EQ(meghna->brandIndex, 1);
    ASSERT_EQ(meghna->ownedBuses.Count(), 1);
    EXPECT_EQ(meghna->ownedBuses[0]->busIndex, 1);
    EXPECT_EQ(meghna->ownedBuses[0]->skinIndex, 5) << "painted";
    EXPECT_EQ(meghna->ownedSkins[0]->skins.items(), std::vector<int>{0});
    EXPECT_EQ(save->fuel, 3);

    std::ifstream in(report);
    nlohmann::json r = nlohmann::json::parse(in);
    EXPECT_EQ(r["coinsBefore"], 50000);
    EXPECT_EQ(r["coinsAfter"], 50000 - bought.price);
    EXPECT_TRUE(r["succeeded"].get<bool>());
    EXPECT_EQ(r["ownedBuses"].size(), 3u);
    EXPECT_EQ(r["ownedBuses"][2], (nlohmann::json{{"brand", 1}, {"bus", 1}, {"skin", 5}}));
    EXPECT_EQ(r["steps"].size(), 3u);

    // The next career run, in this process, from the same folders.
    startEngine();
    ASSERT_TRUE(content::registerBuildList());
    ASSERT_TRUE(SceneManager::loadScene("MainMenu"));
    Engine::runFrames(2);
    EXPECT_EQ(Global::colorIndex, 5);
    ASSERT_TRUE(SceneManager::loadScene("CareerRun"));
    Engine::runFrames(5);
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->gameObject()->name(), bought.offlineBusTemplate);
    auto* view = bus->getComponent<BusView>();
    ASSERT_TRUE(view && view->busModel);
    Color paint = view->busModel->sharedMaterials()[0]->getColor("_Color");
    EXPECT_EQ(paint.r, GameContent::get().colors->vehicleColors[5].mainColor.r);
    EXPECT_EQ(paint.b, GameContent::get().colors->vehicleColors[5].mainColor.b);
}

TEST_F(GarageRun, AStepThatDoesNotTakeEffectFailsTheRunAndSaysWhy) {
    writeSave(100);
    EXPECT_EQ(garage("buy 0:1"), 1);
    EXPECT_NE(output().find("Not enough money"), std::string::npos) << output();
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->totalCoin, 100);
    EXPECT_EQ(garage("buy 0"), 2) << "a script it cannot read";
    EXPECT_EQ(garage("select 2:0"), 1) << "an exclusive brand the save does not own is not offered";
}

// A bus rented in the garage (here from the second brand) is the bus of the next run, once,
// even though the menu reloads the save (which the rental did not change) on the way.
TEST_F(GarageRun, TheRentedBusDrivesTheNextRunOnce) {
    writeSave(0);
    startEngine();
    ASSERT_TRUE(content::registerBuildList());
    ASSERT_TRUE(SceneManager::loadScene("MainMenu"));
    auto* go = SceneObject::create("GarageAutopilot");
    keepAcrossLoads(go);
    auto* pilot = go->addComponent<GarageAutopilot>();
    std::string error;
    ASSERT_TRUE(GarageAutopilot::Parse("rent 1:3", pilot->steps, error)) << error;
    Engine::runUntil([&] { return pilot->finished(); }, 120);
    ASSERT_TRUE(pilot->succeeded()) << (pilot->events().empty() ? "" : pilot->events().back());
    const auto& brands = GameContent::get().busData->brands;
    const std::string rented = brands[1].buses[3].offlineBusTemplate;
    // afterwards the player's own bus: the brand click that showed brand 1 handed over none of it
    const std::string selected = brands[0].buses[0].offlineBusTemplate;
    for (const std::string& expected : {rented, selected}) {
        ASSERT_TRUE(SceneManager::loadScene("CareerRun"));
        Engine::runFrames(5);
        ASSERT_NE(VehicleSystem::activePlayerVehicle(), nullptr);
        EXPECT_EQ(VehicleSystem::activePlayerVehicle()->gameObject()->name(), expected);
        ASSERT_TRUE(SceneManager::loadScene("MainMenu"));
        Engine::runFrames(2);
    }
}

// A save whose selected bus the player never bought (older games saved one at a brand click):
// the run drives the player's own bus, and that becomes the selected one again.
TEST_F(GarageRun, ASelectedBusThePlayerDoesNotOwnIsNotDriven) {
    writeSave(0, 1, 0);
    startEngine();
    ASSERT_TRUE(content::registerBuildList());
    ASSERT_TRUE(SceneManager::loadScene("MainMenu"));
    Engine::runFrames(2);
    ASSERT_TRUE(SceneManager::loadScene("CareerRun"));
    Engine::runFrames(5);
    ASSERT_NE(VehicleSystem::activePlayerVehicle(), nullptr);
    EXPECT_EQ(VehicleSystem::activePlayerVehicle()->gameObject()->name(), GameContent::get().busData->brands[0].buses[0].offlineBusTemplate);
    EXPECT_EQ(Global::playerData->selectedBrand, 0);
    EXPECT_EQ(Global::playerData->selectedBus, 0);
}
