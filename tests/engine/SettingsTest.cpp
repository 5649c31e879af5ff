// Stored settings across a restart, a corrupt file, files that are not files, and leftovers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "common/EngineFixture.h"
#include "platform/Log.h"
#include "platform/Settings.h"

using namespace eng;

class StoredSettings : public EngineTest {};

TEST_F(StoredSettings, SurviveARestartOfTheEngine) {
    Settings::setInt("colorIndex", 4);
    Settings::setFloat("musicVolume", 0.25f);
    Settings::setString("pName", "Rafiq");
    Settings::setString("gone", "x");
    Settings::deleteKey("gone");
    Engine::step();  // written at the end of the frame
    Engine::shutdown();
    startEngine();
    EXPECT_EQ(Settings::getInt("colorIndex"), 4);
    EXPECT_FLOAT_EQ(Settings::getFloat("musicVolume", 0.5f), 0.25f);
    EXPECT_EQ(Settings::getString("pName"), "Rafiq");
    EXPECT_FALSE(Settings::hasKey("gone"));
    EXPECT_EQ(Settings::getInt("t", 3600), 3600) << "absent keys answer the default";
    EXPECT_EQ(Settings::getInt("pName", -1), -1) << "a key read as another type answers the default";
}

TEST_F(StoredSettings, ACorruptFileGivesDefaultsAndOneWarning) {
    Engine::shutdown();
    std::filesystem::create_directories(dir_ / "config");
    std::ofstream(dir_ / "config" / "settings.json") << "{\"pName\": {\"string\": \"Ra";
    std::vector<std::string> warnings;
    int sub = Log::subscribe([&](LogLevel l, const std::string& s) { if (l == LogLevel::Warning) warnings.push_back(s); });
    startEngine();
    Log::unsubscribe(sub);
    EXPECT_FALSE(Settings::hasKey("pName"));
    EXPECT_EQ(warnings.size(), 1u);
    Settings::setInt("VDO", 2);
    EXPECT_TRUE(Settings::save());
    Engine::shutdown();
    startEngine();
    EXPECT_EQ(Settings::getInt("VDO"), 2) << "the next save replaces the corrupt file";
}

// A folder that cannot be written: one error, the values kept in memory, retries that back off
// (a write a second after the folder is fixed would mean it is tried every frame), one line when
// it works again.
TEST_F(StoredSettings, AnUnwritableFolderIsReportedOnceAndRetriedLessAndLessOften) {
    Engine::shutdown();
    std::ofstream(dir_ / "config") << "a file where the folder should be";
    std::vector<std::string> errors, infos;
    int sub = Log::subscribe([&](LogLevel l, const std::string& s) {
        if (l == LogLevel::Error) errors.push_back(s);
        if (l == LogLevel::Info && s.find("settings") != std::string::npos) infos.push_back(s);
    });
    startEngine();
    Settings::setString("pName", "Rafiq");
    Engine::runSeconds(100);
    Settings::setInt("colorIndex", 3);  // later changes wait for the same retry
    Engine::runSeconds(5);
    EXPECT_EQ(errors.size(), 1u) << "one line, not one a frame";
    EXPECT_TRUE(Settings::writeFailing());
    EXPECT_EQ(Settings::getString("pName"), "Rafiq") << "kept in memory";

    std::filesystem::remove(dir_ / "config");
    std::filesystem::create_directories(dir_ / "config");
    Engine::runSeconds(2);
    EXPECT_TRUE(Settings::writeFailing()) << "after 100 s of failures the next try is well over a second away";
    Engine::runSeconds(60);
    Log::unsubscribe(sub);
    EXPECT_FALSE(Settings::writeFailing());
    EXPECT_EQ(infos.size(), 1u);
    EXPECT_EQ(errors.size(), 1u);
    Engine::shutdown();
    startEngine();
    EXPECT_EQ(Settings::getString("pName"), "Rafiq");
    EXPECT_EQ(Settings::getInt("colorIndex"), 3);
}

// Entries that do not fit their type cost only themselves; a settings file that is a FIFO
// reads as defaults at once (it used to block the start for ever).
TEST_F(StoredSettings, OutOfRangeEntriesAreSkippedAndAFifoDoesNotBlock) {
    Engine::shutdown();
    const auto config = dir_ / "config";
    std::filesystem::create_directories(config);
    std::ofstream(config / "settings.json") << R"({"VDO": {"int": 4294967296}, "sfxVolume": {"float": 1e300},
        "_ctrl": {"int": 2}, "musicVolume": {"float": 0.75}, "canvasGroupAlpha": {"int": 1.5}})";
    startEngine();
    EXPECT_FALSE(Settings::hasKey("VDO"));
    EXPECT_FALSE(Settings::hasKey("sfxVolume"));
    EXPECT_FALSE(Settings::hasKey("canvasGroupAlpha"));
    EXPECT_EQ(Settings::getInt("_ctrl"), 2);
    EXPECT_FLOAT_EQ(Settings::getFloat("musicVolume"), 0.75f);

    Engine::shutdown();
    std::filesystem::remove(config / "settings.json");
    ASSERT_EQ(::mkfifo((config / "settings.json").c_str(), 0644), 0);
    std::vector<std::string> warnings;
    int sub = Log::subscribe([&](LogLevel l, const std::string& s) { if (l == LogLevel::Warning) warnings.push_back(s); });
    ::alarm(20);  // a blocked open ends the test here
    startEngine();
    ::alarm(0);
    Log::unsubscribe(sub);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("a FIFO, not a regular file"), std::string::npos) << warnings[0];
    Settings::setInt("VDO", 1);
    EXPECT_FALSE(Settings::save()) << "the FIFO is not replaced";
    EXPECT_TRUE(std::filesystem::is_fifo(config / "settings.json"));
}

// A kill during a write leaves "settings.json.tmp<pid>[-n]"; the next start removes such files
// of writers that are gone, and nothing else.
TEST_F(StoredSettings, StartRemovesTemporariesOfKilledWriters) {
    Engine::shutdown();
    const auto config = dir_ / "config";
    std::filesystem::create_directories(config);
    const pid_t dead = [] {
        const pid_t p = ::fork();
        if (p == 0) ::_exit(0);
        ::waitpid(p, nullptr, 0);
        return p;
    }();
    const std::string gone = "settings.json.tmp" + std::to_string(dead), live = "settings.json.tmp" + std::to_string(::getpid());
    for (const std::string& name : {gone, gone + "-3", live + "-1", std::string("settings.json.old"), std::string("notes.tmp1")})
        std::ofstream(config / name) << "{}";
    std::filesystem::create_directory(config / (gone + "-4"));
    startEngine();
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(config)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{gone + "-4", live + "-1", "settings.json.old", "notes.tmp1"}));
}
