// The real garage scene on a small catalogue that has every case of the garage's rows:
//   brand 0 "Padma"    normal: 0 free starter, 1 priced 25000, 2 rentable, 3 exclusive (90000)
//   brand 1 "Meghna"   normal: 0 priced 1000, 1 priced 2000
//   brand 2 "Mixed"    normal, two buses, the first exclusive: shown
//   brand 3 "Royal"    exclusive brand
//   brand 4 "Lonely"   normal, its only bus exclusive: hidden while not owned
// Hidden entries come last, as in the game's own catalogue. The save starts as a fresh install
// (bus 0 of brand 0); tests change Global before opening the garage.
#pragma once

#include <string>
#include <vector>

#include "ads/AdManager.h"
#include "career/BusTemplates.h"
#include "common/EngineFixture.h"
#include "common/GlobalState.h"
#include "content/Scenes.h"
#include "garage/ColorApply.h"
#include "garage/GarageAutopilot.h"
#include "garage/GarageController.h"
#include "garage/GarageData.h"
#include "garage/GarageUIController.h"
#include "garage/GarageView.h"
#include "garage/ShopController.h"
#include "platform/Ads.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "services/Popup.h"
#include "state/GameData.h"
#include "state/Global.h"
#include "state/InventoryData.h"
#include "state/save/SaveSystem.h"

// Runs the real scenes on a catalogue of its own. SetUp() starts the engine, swaps the catalogue
// in and loads the main menu for a fresh save; a test then shapes Global with own() and current(),
// calls openGarage(), presses widgets by path and reads the result through the static helpers. The
// accessors go through GarageController::self, so they need an open garage. Content, templates and
// scene list are shared by the whole process, which is why TearDown() puts back or clears each of
// them.
class GarageTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        resetGlobal();
        // A copy taken before anything is loaded, so TearDown() restores exactly what was there.
        // If there were no colours, they are gone again afterwards and the next test loads them
        // anew.
        saved_ = GameContent::get();
        std::string error;
        if (!saved_.colors || saved_.colors->vehicleColors.empty()) {
            ASSERT_TRUE(GameContent::load(BUSGAME_TEST_SOURCE_DIR "/data", error)) << error;
        }
        // Only the buses and the ad key are replaced; the colours stay those of the loaded
        // content. It is installed before any scene is built.
        GameContent c = GameContent::get();
        c.busData = catalogue();
        c.deployment.adAppKey = "test-app-key";
        GameContent::install(c);
        // Short ad timings, so that the waits in adsReady() and watchAd() stay within their
        // limits.
        eng::Settings::setFloat("ads.loadDelay", 0.2f);
        eng::Settings::setFloat("ads.countdown", 1.0f);
        BusTemplates::clear();
        content::registerBusTemplates();
        eng::BuildList::clear();
        eng::BuildList::add("MainMenu", [](eng::Scene&) { content::placeStartupObjects(); });
        eng::BuildList::add("Garage", content::buildGarage);
        // Comes after the content and the scene list are in place, and before a test edits Global,
        // so own() and current() change the loaded save and not an empty state.
        eng::SceneManager::loadScene("MainMenu");  // the save: a fresh install
        eng::Engine::runFrames(2);
        // Subscribed last, so log holds only lines from after the setup.
        logId_ = eng::Log::subscribe([this](eng::LogLevel, const std::string& l) { log.push_back(l); });
    }
    void TearDown() override {
        // The callback captures this, so it has to go before the fixture does. It goes first,
        // which also keeps the engine's shutdown lines out of log.
        eng::Log::unsubscribe(logId_);
        EngineTest::TearDown();
        GameContent::install(saved_);
        BusTemplates::clear();
        eng::BuildList::clear();
        resetGlobal();
        GameData::instance.reset();
        AdManager::instance.reset();
    }

    // All buses get the same stats, so tests differ only by price, rarity and rentability.
    // Template names follow from the bus name: "Starter" gives "Starter_Show" for the stand.
    static Bus bus(const std::string& name, int price, RarityType r = RarityType::Normal, bool rentable = false) {
        Bus b;
        b.busName = name;
        b.price = price;
        b.rarityType = r;
        b.isRentable = rentable;
        b.speed = 90;
        b.acceleration = 5;
        b.control = 8;
        b.fuel = 200;
        b.integrity = 50;
        b.busIcon = "icon_" + name;
        b.offlineBusTemplate = name;
        b.onlineBusTemplate = name + "_Online";
        b.showBusTemplate = name + "_Show";
        b.skinTemplateURL = "https://skins.example/" + name + ".png";
        return b;
    }
    // Builds a new catalogue on each call. The order of the brand() calls and of the buses in them
    // sets the indices the tests use, so new entries belong at the end. The brand's top values are
    // what the sliders divide by: speed 90 of 100, fuel 200 of 400.
    static std::shared_ptr<BusData> catalogue() {
        auto d = std::make_shared<BusData>();
        auto brand = [&](const std::string& name, RarityType r, std::vector<Bus> buses) {
            Brand b;
            b.brandName = name;
            b.rarityType = r;
            b.topSpeed = 100;
            b.topAcceleration = 10;
            b.topControl = 10;
            b.topFuel = 400;
            b.integrity = 100;
            b.brandIcon = "icon_brand_" + name;
            b.buses = std::move(buses);
            d->brands.push_back(b);
        };
        brand("Padma", RarityType::Normal, {bus("Starter", 0), bus("City", 25000), bus("Holiday", 0, RarityType::Normal, true),
                                            bus("Jubilee", 90000, RarityType::Exclusive)});
        brand("Meghna", RarityType::Normal, {bus("Commuter", 1000), bus("Intercity", 2000)});
        brand("Mixed", RarityType::Normal, {bus("Secret", 5000, RarityType::Exclusive), bus("Open", 5000)});
        brand("Royal", RarityType::Exclusive, {bus("Tiger", 150000, RarityType::Exclusive)});
        brand("Lonely", RarityType::Normal, {bus("Only", 70000, RarityType::Exclusive)});
        return d;
    }

    // Adds (brand, bus) to the player's records, as a purchase would.
    static void own(int brand, int busIndex, int skin = 0) {
        // A position in the player's list, not a brand number, and negative when the brand is not
        // there yet. After own(0, 0) alone, own(3, 0) finds nothing and appends an entry with
        // brandIndex 3 at position 1.
        int k = InventoryData::BrandIndex(brand);
        std::shared_ptr<OwnedVehicles> entry;
        if (k < 0) {
            entry = std::make_shared<OwnedVehicles>();
            entry->brandIndex = brand;
            Global::ownedVehicles->vehicles.Add(entry);
        } else {
            entry = Global::ownedVehicles->vehicles[k];
        }
        // Duplicates are not looked for: a second call with the same pair adds a second record, so
        // tests call this once for each bus.
        auto b = std::make_shared<OwnedBusData>();
        b->busIndex = busIndex;
        b->skinIndex = skin;
        entry->ownedBuses.Add(b);
        // Every owned bus also gets a skin record, which starts with colour 0. The skin argument
        // sets only the colour stored with the bus.
        auto s = std::make_shared<SkinData>();
        s->busIndex = busIndex;
        s->skins.Add(0);
        entry->ownedSkins.Add(s);
    }
    // Ownership is not checked, so the test must have called own() for the pair when it matters.
    static void current(int brand, int busIndex) {
        Global::playerData->selectedBrand = brand;
        Global::playerData->selectedBus = busIndex;
    }

    // Call it after Global is set up. A failed assertion leaves only this helper and the test goes
    // on, as with the other helpers that assert.
    void openGarage() {
        ASSERT_TRUE(eng::SceneManager::loadScene("Garage"));
        eng::Engine::runFrames(3);
        ASSERT_TRUE(GarageController::self);
    }
    // These pointers belong to the scene now loaded; fetch them again after another openGarage()
    // instead of keeping them.
    static GarageUIController* ui() { return GarageController::self->garageUIController.get(); }
    static GarageData* data() { return GarageController::self->garageData.get(); }
    static ShopController* shop() { return GarageController::self->shopController.get(); }
    static Popup* popup() { return GarageController::self->popup.get(); }

    // Presses a widget the way a finger does, then lets a few frames pass.
    static void press(const std::string& path) {
        eng::SceneObject* o = GarageAutopilot::Find(path);
        // Checks the whole chain of parents, so a button inside a closed panel fails here and is
        // not clicked behind the player's back.
        ASSERT_TRUE(o && o->activeInHierarchy()) << path << " is not on screen";
        eng::Ui::click(o);
        eng::Engine::runFrames(15);
    }
    // For a widget already at hand; unlike press() it does not check that the widget is on screen.
    static void pressObject(eng::SceneObject* o) {
        ASSERT_NE(o, nullptr);
        eng::Ui::click(o);
        eng::Engine::runFrames(15);
    }
    static void pressBrand(int brand) { press("BrandRow/Content/Brand" + std::to_string(brand)); }
    static void pressBus(int busIndex) { press("BusRow/Content/Bus" + std::to_string(busIndex)); }

    static std::vector<int> indices(const std::vector<eng::Ref<GarageButtonView>>& row) {
        std::vector<int> out;
        // An empty reference becomes -1 and is not skipped, so the result keeps the row's length
        // and order.
        for (auto& b : row) out.push_back(b ? b->index : -1);
        return out;
    }
    // The row position of the highlighted button (-1: none).
    static int highlighted(const std::vector<eng::Ref<GarageButtonView>>& row) {
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i] && row[i]->dot && row[i]->dot->activeSelf()) return int(i);
        return -1;
    }
    // A missing widget gives a text that no expectation matches, so the test fails with a message
    // and does not crash.
    static std::string text(const eng::Ref<eng::Text>& t) { return t ? t->text : "<none>"; }
    static std::string label(const eng::Ref<eng::Button>& b) {
        // true includes inactive children, so the label of a hidden button can be read as well.
        const eng::Text* t = b ? b->gameObject()->getComponentInChildren<eng::Text>(true) : nullptr;
        return t ? t->text : "<none>";
    }
    // Only the object's own flag counts: something switched on inside a closed panel is still
    // "shown".
    static bool shown(const eng::Ref<eng::SceneObject>& o) { return o && o->activeSelf(); }
    static std::string dialogTitle() { return popup()->titleText->text; }
    static std::string dialogLeft() { return label(popup()->leftButton); }

    // Loads the file anew, past the state in memory. -1 marks a save that cannot be read, which a
    // balance of 0 would hide.
    static int coinsOnDisk() {
        auto r = SaveSystem::Load<UserData>(GameData::SavePath());
        return r.ok() ? r.value->totalCoin : -1;
    }
    // The paint the stand's model shows now.
    static eng::Color standColor() {
        BusModelView* m = data()->selectedBusModel.get();
        // Without a model the result is the clear colour, so a test can compare it without a null
        // check.
        if (!m || !m->busModel) return eng::Color::clear();
        return m->busModel->sharedMaterials()[0]->getColor("_Color");
    }
    static eng::Color paint(int i) { return GameContent::get().colors->vehicleColors[size_t(i)].mainColor; }
    // Exact equality, since both sides are expected to hold the same catalogue value; alpha is
    // left out.
    static bool sameColor(eng::Color a, eng::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

    // The broker with both first ads loaded (house ads on quick timings).
    static void adsReady() {
        ASSERT_TRUE(AdManager::instance);
        // The limit of 3.0 leaves ample room for the load delay of 0.2 set in SetUp().
        ASSERT_TRUE(eng::Engine::runUntil([] { return eng::Ads::rewarded().isLoaded(); }, 3.0));
    }
    // Watches the ad on screen to its end and closes it.
    static void watchAd() {
        ASSERT_TRUE(eng::Engine::runUntil([] { return eng::HouseAds::isShowing(); }, 2.0));
        // The countdown is ended before the close button is pressed, and pressClose() must report
        // success. The frames afterwards let the game react to the closed ad before the test
        // looks.
        eng::HouseAds::finishCountdown();
        eng::Engine::runFrames(2);
        ASSERT_TRUE(eng::HouseAds::pressClose());
        eng::Engine::runFrames(15);
    }

    std::vector<std::string> log;
    GameContent saved_;

private:
    // TearDown() also runs when SetUp() stopped at an assertion, and then it unsubscribes this 0.
    int logId_ = 0;
};
