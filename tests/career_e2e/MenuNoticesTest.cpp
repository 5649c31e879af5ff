// What the main menu tells the player about trouble with their files (a damaged save, folders
// that cannot be written), and names typed in Bengali or made of blanks.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "CareerRunFixture.h"
#include "career/MenuController.h"
#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "state/CurrencyController.h"
#include "ui/PlayerNotice.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Stamped on the backup file and formatted again in the restore test, so the date in the notice
// must come from the file's own modification time and not from the clock.
constexpr long long kBackupTime = 1700000000;  // 14 Nov 2023

// A save file of `coins` at `path`.
void writeSave(const std::string& path, int coins) {
    // The coin count is the mark by which a test tells which file was loaded. A failed assertion
    // here returns from this helper only, so the caller runs on.
    auto u = std::make_shared<UserData>();
    u->totalCoin = coins;
    ASSERT_TRUE(SaveSystem::Save(u, path));
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// step. Writing also renews the file's modification time.
void damage(const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a save at all"; }

// utimes takes the access time first and the modification time second; both are set to t, in whole
// seconds.
void setWrittenAt(const std::string& path, long long t) {
    timeval times[2] = {{time_t(t), 0}, {time_t(t), 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Counts by name, each match adding 1, and looks only at the folder's top level. The iterator
// throws if the folder does not exist.
int keptAside(const fs::path& folder) {
    int n = 0;
    for (auto& e : fs::directory_iterator(folder)) n += e.path().filename().string().find(".unreadable-") != std::string::npos;
    return n;
}

// Used directly, with the flags at their defaults, this is a healthy start. Each derived fixture
// sets its flag in beforeMenu, because a test body would be too late to prepare the files.
class Notices : public CareerRun {
protected:
    enum class Damage { None, SaveOnly, SaveAndBackup };
    Damage damage_ = Damage::None;
    bool unwritableConfig_ = false, unwritableData_ = false;

    void beforeMenu() override {
        // The recovery result is static and outlives a test, so one left by an earlier test could
        // otherwise be reported here.
        GameData::recovery = {};
        // The folders are fixed when the engine starts, so it is restarted with new ones. A plain
        // file in a folder's place defeats writing even for root, whom permission bits would not
        // stop.
        if (unwritableConfig_ || unwritableData_) {  // a file where a folder should be
            Engine::shutdown();
            EngineConfig cfg;
            cfg.headless = true;
            cfg.dataDir = (dir_ / (unwritableData_ ? "data-file" : "data")).string();
            cfg.configDir = (dir_ / (unwritableConfig_ ? "config-file" : "config")).string();
            // Both files are made whichever flag is set, but only the flagged path points at one:
            // with unwritableData_ alone, dataDir is "data-file" and configDir stays the ordinary
            // "config".
            std::ofstream(dir_ / "data-file") << "x";
            std::ofstream(dir_ / "config-file") << "x";
            Engine::init(cfg);
            ASSERT_TRUE(content::registerBuildList());
        }
        if (damage_ == Damage::None) return;
        fs::create_directories(App::persistentDataPath());
        std::string save = GameData::SavePath();
        // The save holds 100 and the backup 777, so a total of 777 can only mean that the backup
        // was read.
        writeSave(save, 100);
        writeSave(SaveSystem::BackupPath(save) + ".tmp-src", 777);
        fs::rename(SaveSystem::BackupPath(save) + ".tmp-src", SaveSystem::BackupPath(save));
        // Must follow the write, which would set the current time; the rename leaves the time
        // alone.
        setWrittenAt(SaveSystem::BackupPath(save), kBackupTime);
        damage(save);
        // This renews the backup's time as well, which does no harm: with nothing restored, the
        // expected notice carries no date.
        if (damage_ == Damage::SaveAndBackup) damage(SaveSystem::BackupPath(save));
    }
    static PlayerNotice* notice() { return PlayerNotice::instance.get(); }
};

class RestoredFromTheBackup : public Notices {
    void beforeMenu() override {
        // Set before the base call, which reads the flag; the other derived fixtures keep the same
        // order.
        damage_ = Damage::SaveOnly;
        Notices::beforeMenu();
    }
};
class NothingReadable : public Notices {
    void beforeMenu() override {
        damage_ = Damage::SaveAndBackup;
        Notices::beforeMenu();
    }
};
class UnwritableSettings : public Notices {
    void beforeMenu() override {
        unwritableConfig_ = true;
        Notices::beforeMenu();
    }
};
class UnwritableData : public Notices {
    void beforeMenu() override {
        unwritableData_ = true;
        Notices::beforeMenu();
    }
};

TEST_F(RestoredFromTheBackup, TheMenuSaysSoWithTheBackupsDate) {
    Engine::runFrames(3);
    EXPECT_EQ(Global::totalCoin, 777) << "the backup's progress";
    ASSERT_NE(notice(), nullptr);
    ASSERT_TRUE(notice()->showing());
    char date[32];
    std::time_t t = std::time_t(kBackupTime);
    std::tm local{};
    // The expected date is built in local time, so the test holds in whatever time zone it runs.
    localtime_r(&t, &local);
    std::strftime(date, sizeof date, "%d/%m/%Y %H:%M", &local);
    EXPECT_NE(notice()->shownText().find(std::string("restored from the backup of ") + date), std::string::npos)
        << notice()->shownText();
    EXPECT_NE(notice()->shownText().find("kept"), std::string::npos);
    EXPECT_EQ(keptAside(App::persistentDataPath()), 1) << "the damaged file is kept";
    // The raycast returns what a press at that point would hit, so a menu widget drawn over the
    // button would fail this.
    EXPECT_EQ(Ui::raycast(screenRectOf(*findObject("OkButton")).center()), findObject("OkButton")) << "above the menu";
    Ui::click(std::string_view("OkButton"));
    Engine::runFrames(1);
    EXPECT_FALSE(notice()->showing());
    Engine::runFrames(5);
    EXPECT_FALSE(notice()->showing()) << "told once";
}

TEST_F(NothingReadable, TheMenuSaysTheGameStartedAfresh) {
    Engine::runFrames(3);
    EXPECT_EQ(Global::totalCoin, 0);
    ASSERT_TRUE(notice() && notice()->showing());
    EXPECT_EQ(notice()->shownText(), PlayerNotice::recoveredText(false, 0, true));
    EXPECT_NE(notice()->shownText().find("started afresh"), std::string::npos);
    EXPECT_EQ(keptAside(App::persistentDataPath()), 2) << "both damaged files are kept";
    EXPECT_TRUE(findAny("NamePanel")->activeSelf()) << "and the name is asked for, under the notice";
}

TEST_F(Notices, AHealthyStartTellsNothing) {
    Engine::runFrames(3);
    ASSERT_NE(notice(), nullptr);
    EXPECT_FALSE(notice()->showing());
}

// The settings screen stores its choices as the menu starts, so the notice comes at once.
TEST_F(UnwritableSettings, OneNoticeAndTheGameGoesOn) {
    // Created before the first frames, since the message may be logged as soon as the menu starts.
    LogLines log;
    Engine::runFrames(2);
    ASSERT_TRUE(notice() && notice()->showing());
    EXPECT_EQ(notice()->shownText(), PlayerNotice::settingsUnwritableText(App::configPath()));
    Ui::click(std::string_view("OkButton"));
    Engine::runFrames(2);
    ASSERT_TRUE(Ui::click(std::string_view("NameInput")));
    Input::typeText("Rahim");
    Engine::runFrames(1);
    Ui::click(std::string_view("SaveNameButton"));
    // Long enough for a repeated write attempt to show itself as a second log line or a second
    // notice.
    Engine::runSeconds(30);
    EXPECT_EQ(log.countContaining("stored settings could not be written"), 1);
    EXPECT_EQ(Settings::getString("pName"), "Rahim") << "kept for this session";
    EXPECT_FALSE(notice()->showing()) << "one notice";
}

TEST_F(UnwritableData, OneNoticeAndTheProgressIsKeptInMemory) {
    Engine::runFrames(3);
    ASSERT_TRUE(notice() && notice()->showing());
    EXPECT_EQ(notice()->shownText(), PlayerNotice::progressUnwritableText(App::persistentDataPath()));
    EXPECT_EQ(Global::ownedVehicles->vehicles.Count(), 1) << "the starter bus, in memory";
    // Two credits of 500 make 1000 while the notice is up; the third, after OK, makes 1500 and
    // must not bring the notice back.
    CurrencyController::CreditCoins(500);
    CurrencyController::CreditCoins(500);
    Engine::runFrames(2);
    EXPECT_EQ(Global::totalCoin, 1000);
    Ui::click(std::string_view("OkButton"));
    CurrencyController::CreditCoins(500);
    Engine::runFrames(2);
    EXPECT_FALSE(notice()->showing()) << "one notice for the whole session";
    EXPECT_EQ(Global::totalCoin, 1500);
}

// Names as a player types them: Bengali is kept as typed; blanks around a name go; a name of
// only blanks is refused like an empty one.
TEST_F(Notices, NamesInBengaliAndNamesOfBlanks) {
    // A null saved means that the name must be refused.
    struct Case { const char* typed; const char* saved; };
    // The blanks go beyond ASCII: no-break space, ideographic space and zero-width space. In the
    // last case the outer blanks go, but the space between the two words stays.
    for (Case c : {Case{"", nullptr}, Case{"   ", nullptr}, Case{"\t \u00A0\u3000", nullptr}, Case{"\u200B", nullptr},
                   Case{"  Rahim  ", "Rahim"}, Case{"\u09B0\u09B9\u09BF\u09AE", "\u09B0\u09B9\u09BF\u09AE"},
                   Case{"\u00A0\u0995\u09CD\u09B7\u09C1\u09A6\u09CD\u09B0 \u09AE\u09BF\u09AF\u09BC\u09BE ",
                        "\u0995\u09CD\u09B7\u09C1\u09A6\u09CD\u09B0 \u09AE\u09BF\u09AF\u09BC\u09BE"}}) {
        SCOPED_TRACE(c.typed);
        // Without this, the name stored by an earlier case would make hasKey true for a refused
        // one.
        Settings::deleteKey("pName");
        auto* menu = MenuController::Instance.get();
        ASSERT_NE(menu, nullptr);
        // An accepted name closes the panel, so it is reopened for each case; otherwise the check
        // that it closes would prove nothing.
        menu->nameInputPanel->setActive(true);
        menu->nameInputField->setText(c.typed);
        // Called directly and checked with no frame run in between, so the panel, the setting and
        // the label must all be up to date when it returns.
        menu->SaveName();
        if (!c.saved) {
            EXPECT_TRUE(menu->nameInputPanel->activeSelf()) << "refused: the panel stays open";
            EXPECT_FALSE(Settings::hasKey("pName"));
        } else {
            EXPECT_FALSE(menu->nameInputPanel->activeSelf());
            EXPECT_EQ(Settings::getString("pName"), c.saved);
            EXPECT_EQ(menu->nameText->text, c.saved);
        }
    }
}

}  // namespace
