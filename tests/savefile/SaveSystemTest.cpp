// Saving to disk: the atomic replace with backup, guarded loads, start-up recovery, and a save
// loop killed at random moments that must always leave a loadable file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "savefile/SampleGraphs.h"
#include "state/save/SaveSystem.h"

namespace {

// Gives each test a folder of its own with a save path in it. Tests put files there either through
// SaveSystem or directly with Write, then check the bytes with Read and the whole folder with
// Files, so a stray temporary or backup fails the comparison.
class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "busgame-save-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer, and pattern holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = dir + "/Marrowgate.data";
    }
    void TearDown() override {
        // The lock belongs to the process and would outlast the test, so it is given up before the
        // folder goes away.
        SaveSystem::UnlockSave(path);
        for (const auto& f : Files()) {
            const std::string full = dir + "/" + f;
            // unlink removes files, FIFOs and links (the link itself, not its target) but fails on
            // a folder, which rmdir then takes. That works for empty folders only, the one kind
            // these tests make.
            if (::unlink(full.c_str()) != 0) ::rmdir(full.c_str());
        }
        ::rmdir(dir.c_str());
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                names.push_back(name);
            }
            ::closedir(d);
        }
        // readdir promises no order; sorting lets tests compare the full list with a fixed one.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file that is missing or cannot be opened reads as an empty vector, not as a failure.
    static std::vector<std::uint8_t> Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Writes in place and past SaveSystem, with no temporary, backup or check, so a test can plant
    // damaged or foreign content.
    static void Write(const std::string& file, std::string_view bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The coin count serves as a label: reading it back tells which save a file holds.
    static std::shared_ptr<UserData> WithCoins(int coins) {
        auto u = samples::FreshInstall("Rahim");
        u->totalCoin = coins;
        return u;
    }

    std::string dir, path;
};

}  // namespace

TEST_F(SaveFolder, SaveWritesTheStreamAndKeepsThePreviousFileAsBackup) {
    auto first = WithCoins(100);
    ASSERT_TRUE(SaveSystem::Save(first, path).ok);
    EXPECT_EQ(Read(path), NrbfSerialize(*first));
    EXPECT_EQ(Files(), (std::vector<std::string>{"Marrowgate.data"})) << "no temp file or backup yet";

    auto second = WithCoins(200);
    SaveResult r = SaveSystem::Save(second, path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warning.empty()) << r.warning;
    EXPECT_EQ(Read(path), NrbfSerialize(*second));
    // The backup must match the first save byte for byte, which shows the old file was kept as it
    // was and that the second save did not write its own data there.
    EXPECT_EQ(Read(SaveSystem::BackupPath(path)), NrbfSerialize(*first));
    EXPECT_EQ(Files(), (std::vector<std::string>{"Marrowgate.data", "Marrowgate.data.bak"}));

    auto loaded = SaveSystem::Load<UserData>(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    EXPECT_EQ(samples::Describe(*loaded.value), samples::Describe(*second));
}

// A damaged save file must not push a good backup out when the next save replaces it.
TEST_F(SaveFolder, DamagedFileDoesNotReplaceAGoodBackup) {
    ASSERT_TRUE(SaveSystem::Save(WithCoins(1), path).ok);
    ASSERT_TRUE(SaveSystem::Save(WithCoins(2), path).ok);
    // At this point the save holds 2 and the backup 1. Overwriting the save loses 2, so 1 is the
    // last good older state, and the next save must leave it in the backup instead of storing the
    // garbage there.
    Write(path, "garbage");
    ASSERT_TRUE(SaveSystem::Save(WithCoins(3), path).ok);
    EXPECT_EQ(SaveSystem::Load<UserData>(SaveSystem::BackupPath(path)).value->totalCoin, 1);
    EXPECT_EQ(SaveSystem::Load<UserData>(path).value->totalCoin, 3);
}

// The steps share one path and depend on their order: a folder stands there first, then nothing,
// then junk, then a valid save with another root. Each step checks the result value, since no
// failure here may surface as an exception.
TEST_F(SaveFolder, FailuresComeBackAsValues) {
    SaveResult noFolder = SaveSystem::Save(WithCoins(1), dir + "/missing/Marrowgate.data");
    EXPECT_FALSE(noFolder.ok);
    EXPECT_NE(noFolder.error.find("missing"), std::string::npos) << noFolder.error;

    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);  // the target name is taken by a folder
    SaveResult onFolder = SaveSystem::Save(WithCoins(1), path);
    EXPECT_FALSE(onFolder.ok);
    EXPECT_EQ(SaveSystem::Load<UserData>(path).status, LoadStatus::IoError);
    // The one name listed is the folder made above, so the failed save added nothing beside it.
    EXPECT_EQ(Files(), (std::vector<std::string>{"Marrowgate.data"})) << "no temporary left behind";
    ::rmdir(path.c_str());

    EXPECT_FALSE(SaveSystem::Save(std::shared_ptr<UserData>(), path).ok);
    // Also shows that saving a null graph did not create a file.
    EXPECT_EQ(SaveSystem::Load<UserData>(path).status, LoadStatus::NotFound);

    Write(path, "not a save");
    auto corrupt = SaveSystem::Load<UserData>(path);
    EXPECT_EQ(corrupt.status, LoadStatus::Corrupt);
    EXPECT_NE(corrupt.error.find(path), std::string::npos) << "the error names the file";

    // Replaces the junk with a valid stream whose root is PlayerData. Loading it as UserData gives
    // WrongRoot and a null value, while loading it as PlayerData works, so the file itself is
    // intact.
    ASSERT_TRUE(SaveSystem::Save(*samples::Player("Rahim"), path).ok);
    auto wrongRoot = SaveSystem::Load<UserData>(path);
    EXPECT_EQ(wrongRoot.status, LoadStatus::WrongRoot);
    EXPECT_EQ(wrongRoot.value, nullptr);
    EXPECT_TRUE(SaveSystem::Load<PlayerData>(path).ok());
}

// Runs a table of cases, each naming what stands at the save and backup paths, where the data
// should come from and how many files should be renamed.
TEST_F(SaveFolder, RecoveryFallsBackToTheBackupAndMovesBadFilesAside) {
    const auto good = NrbfSerialize(*WithCoins(700));
    const std::string goodBytes(good.begin(), good.end());
    // A well-formed stream with the wrong root type; recovery treats it like an unreadable save
    // and moves it aside.
    const std::string playerRoot = [] {
        auto b = NrbfSerialize(*samples::Player("x"));
        return std::string(b.begin(), b.end());
    }();
    struct Case {
        const char* name;
        const char* primary;  // nullptr: no file
        const char* backupFile;
        SaveSource source;
        // Counts both files: with junk in the save and in the backup it is 2, while a missing file
        // adds nothing.
        int movedAside;
        const char* logLine;  // expected somewhere in the log, or nullptr for an empty log
    };
    const Case cases[] = {
        {"fresh install", nullptr, nullptr, SaveSource::None, 0, nullptr},
        {"good save", "good", nullptr, SaveSource::Primary, 0, nullptr},
        {"corrupt save, good backup", "junk", "good", SaveSource::Backup, 1, "restored"},
        {"truncated save, good backup", "half", "good", SaveSource::Backup, 1, "restored"},
        {"save missing, good backup", nullptr, "good", SaveSource::Backup, 0, "restored"},
        {"save of another root type", "player", nullptr, SaveSource::None, 1, "no readable save"},
        {"both unreadable", "junk", "junk", SaveSource::None, 2, "no readable save"},
        {"a FIFO as the save, good backup", "fifo", "good", SaveSource::Backup, 1, "a FIFO, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, so the fixture is torn down and set up by hand to start
        // each with an empty folder. This changes path, which is why the backup path is worked out
        // after it.
        TearDown();
        SetUp();
        auto content = [&](const char* kind) -> std::string {
            if (std::string_view(kind) == "good") return goodBytes;
            // Cutting the stream in the middle gives a valid start without an end, unlike "junk",
            // which is wrong from its first byte.
            if (std::string_view(kind) == "half") return goodBytes.substr(0, goodBytes.size() / 2);
            if (std::string_view(kind) == "player") return playerRoot;
            return "junk";
        };
        const std::string backup = SaveSystem::BackupPath(path);
        if (c.primary && std::string_view(c.primary) == "fifo") ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        else if (c.primary) Write(path, content(c.primary));
        if (c.backupFile) Write(backup, content(c.backupFile));

        ::alarm(20);  // reading a FIFO must not block: a hang ends the test here
        RecoveryResult r = SaveSystem::LoadWithRecovery(path);
        ::alarm(0);
        EXPECT_EQ(r.source, c.source);
        // True only if neither file exists. With two unreadable files the source is None as well,
        // but this is not a fresh install, and the result keeps the two apart.
        EXPECT_EQ(r.freshInstall, c.primary == nullptr && c.backupFile == nullptr);
        ASSERT_EQ(r.movedAside.size(), static_cast<std::size_t>(c.movedAside));
        if (c.source == SaveSource::None) {
            EXPECT_EQ(r.userData, nullptr);
        } else {
            ASSERT_TRUE(r.userData);
            EXPECT_EQ(r.userData->totalCoin, 700);
            // Recovery must also put the backup's data back at the save path, so a plain Load
            // works afterwards.
            EXPECT_EQ(SaveSystem::Load<UserData>(path).value->totalCoin, 700) << "the save file is readable again";
        }
        if (c.logLine) {
            std::string all;
            for (const auto& line : r.log) all += line + "\n";
            EXPECT_NE(all.find(c.logLine), std::string::npos) << all;
        } else {
            EXPECT_TRUE(r.log.empty());
        }
        // Nothing is deleted: each bad file sits beside the save with its bytes intact.
        for (const auto& moved : r.movedAside) {
            // Holds for a moved backup too, because its name starts with the save's full path.
            EXPECT_EQ(moved.rfind(path, 0), 0u) << moved;
            EXPECT_NE(moved.find(".unreadable-"), std::string::npos) << moved;
            struct stat st{};
            // lstat looks at the entry itself without opening it. A moved FIFO must skip the read
            // below, since opening one for reading waits for a writer.
            ASSERT_EQ(::lstat(moved.c_str(), &st), 0) << moved;
            if (S_ISREG(st.st_mode)) {
                EXPECT_FALSE(Read(moved).empty());
            }
        }
    }
}

TEST_F(SaveFolder, RecoveryGivesTheGameRecordsItCanUse) {
    UserData u;
    u.ownedVehicles.reset();
    // The coins prove that recovery fills in the missing parts of this save and does not replace
    // the whole graph with a new one.
    u.totalCoin = 9;
    ASSERT_TRUE(SaveSystem::Save(u, path).ok);
    RecoveryResult r = SaveSystem::LoadWithRecovery(path);
    ASSERT_EQ(r.source, SaveSource::Primary);
    ASSERT_TRUE(r.userData->playerData);
    ASSERT_TRUE(r.userData->ownedVehicles);
    EXPECT_EQ(r.userData->totalCoin, 9);
    // The profile was not set and the container was reset, and recovery is expected to log two
    // lines for them.
    EXPECT_EQ(r.log.size(), 2u);

    auto withNulls = samples::FreshInstall();
    withNulls->ownedVehicles->vehicles.Add(nullptr);
    // Index 0 is still the starter brand, as the null was added after it. Both lists now have two
    // entries, and the counts of 1 below show that recovery drops the nulls and keeps the real
    // records.
    withNulls->ownedVehicles->vehicles[0]->ownedBuses.Add(nullptr);
    ASSERT_TRUE(SaveSystem::Save(withNulls, path).ok);
    r = SaveSystem::LoadWithRecovery(path);
    ASSERT_EQ(r.source, SaveSource::Primary);
    EXPECT_EQ(r.userData->ownedVehicles->vehicles.Count(), 1);
    EXPECT_EQ(r.userData->ownedVehicles->vehicles[0]->ownedBuses.Count(), 1);
}

// A process killed at any instant of a save leaves a loadable save file (and backup), and the
// file never goes back to an older save than one already seen on disk.
TEST_F(SaveFolder, KilledWhileSavingAlwaysLeavesALoadableFile) {
    // Puts a complete save on disk before the first kill; otherwise a child killed early would
    // leave no file to load.
    ASSERT_TRUE(SaveSystem::Save(WithCoins(0), path).ok);
    // The fixed seed repeats the same delays on each run, though the exact instant of a kill still
    // depends on scheduling.
    std::mt19937 rng(99);
    int lastCoins = 0;
    const int kills = 80;
    for (int k = 0; k < kills; ++k) {
        // The child inherits the save lock this process took with the first save, so its own saves
        // are not refused as those of another game.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Counts up from the last value seen and has no end, so the coins on disk can only
            // grow and the child leaves either by the kill or through _exit(3) after a failed
            // save. _exit keeps it out of the rest of the test, which belongs to the parent.
            for (int coins = lastCoins + 1;; ++coins)
                if (!SaveSystem::Save(WithCoins(coins), path).ok) ::_exit(3);
        }
        // Between 200 and 3199 microseconds, so that kills fall at different stages of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 3000));
        // The last child lives until it has saved at least once, however slow the machine (or
        // a sanitizer) makes it, so that the run always shows progress.
        for (int wait = 0; k == kills - 1 && wait < 2000; ++wait) {
            auto now = SaveSystem::Load<UserData>(path);
            // Stops as soon as a newer save is on disk. With 2000 rounds of 5 ms the wait ends
            // after roughly ten seconds plus the time for the loads.
            if (now.ok() && now.value->totalCoin > lastCoins) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child's end guarantees that nothing is still writing when the file is
        // checked.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself with status " << status;

        auto loaded = SaveSystem::Load<UserData>(path);
        ASSERT_TRUE(loaded.ok()) << "after kill " << k << ": " << loaded.error;
        // Equal is allowed: a child may die before its first save is complete. A lower value would
        // mean an older save came back.
        EXPECT_GE(loaded.value->totalCoin, lastCoins);
        // Becomes the floor for the next round and the starting point of the next child.
        lastCoins = loaded.value->totalCoin;
        // The backup appears only once a second save has replaced the first, so it may be missing
        // after an early kill; if it is there, it must load.
        if (::access(SaveSystem::BackupPath(path).c_str(), F_OK) == 0) {
            ASSERT_TRUE(SaveSystem::Load<UserData>(SaveSystem::BackupPath(path)).ok()) << "after kill " << k;
        }
    }
    EXPECT_GT(lastCoins, 0) << "the child never completed a save";
    EXPECT_EQ(SaveSystem::LoadWithRecovery(path).source, SaveSource::Primary);
}

// Only a regular file is ever replaced: a device node, a FIFO, a folder or a symbolic link at
// the save's path stays as it is, the save fails with the reason, and nothing blocks.
TEST_F(SaveFolder, SaveReplacesOnlyARegularFile) {
    // The target of the symbolic link case. Its content is compared after every case to show that
    // no save wrote through the link.
    const std::string other = dir + "/elsewhere";
    Write(other, "someone else's file");
    struct Case {
        const char* name;
        // The functions capture path and other by reference and run only inside the loop, one at a
        // time, because each needs the path to be free.
        std::function<int()> make;  // 0 on success
        const char* reason;
    };
    const Case cases[] = {
        {"FIFO", [&] { return ::mkfifo(path.c_str(), 0644); }, "a FIFO"},
        {"folder", [&] { return ::mkdir(path.c_str(), 0755); }, "a folder"},
        {"symbolic link", [&] { return ::symlink(other.c_str(), path.c_str()); }, "a symbolic link"},
        {"character device", [&] { return ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)); }, "a character device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.make() != 0) {
            // Only the device case may fail and be skipped; if any other setup step fails, the
            // test stops here.
            ASSERT_EQ(std::string(c.name), "character device") << std::strerror(errno);
            continue;  // making device nodes needs root
        }
        struct stat before{};
        // lstat describes the link itself; stat would follow it and report a regular file.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        ::alarm(20);
        SaveResult r = SaveSystem::Save(WithCoins(5), path);
        const auto loaded = SaveSystem::Load<UserData>(path);
        ::alarm(0);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        struct stat after{};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the thing at the path is still there";
        // Loading follows a symbolic link, so it reaches the text in the other file and finds it
        // corrupt. The remaining kinds are not readable as a file at all and give IoError.
        if (std::string_view(c.name) == "symbolic link") EXPECT_TRUE(loaded.status == LoadStatus::Corrupt) << "read through the link";
        else EXPECT_EQ(loaded.status, LoadStatus::IoError) << loaded.error;
        // The - 1 leaves out the literal's closing zero byte, which Write did not store.
        EXPECT_EQ(Read(other), std::vector<std::uint8_t>(std::begin("someone else's file"), std::end("someone else's file") - 1));
        // Capital letters sort before small ones, so the save's name comes first.
        EXPECT_EQ(Files(), (std::vector<std::string>{"Marrowgate.data", "elsewhere"})) << "no temporary left behind";
        // Frees the name for the next case, whose make would fail if something still stood there.
        if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
    }
}

// Two writers in one folder never share a temporary (each save of two threads lands), and a
// second process is kept off a save whose lock another one holds.
TEST_F(SaveFolder, WritersUseTheirOwnTemporariesAndASecondGameIsRefused) {
    // The threads only collect their failures; the checks run after both have been joined, when
    // the list can be read without the mutex.
    std::atomic<int> failures{0};
    std::vector<std::string> errors;
    std::mutex errorsMutex;
    // The base tells the two threads apart: one saves 1000 to 1029, the other 2000 to 2029, 60
    // saves in all.
    auto saver = [&](int base) {
        for (int i = 0; i < 30; ++i) {
            SaveResult r = SaveSystem::Save(WithCoins(base + i), path);
            if (!r.ok) {
                ++failures;
                std::lock_guard<std::mutex> lock(errorsMutex);
                errors.push_back(r.error);
            }
        }
    };
    std::thread a(saver, 1000), b(saver, 2000);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0) << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(Files(), (std::vector<std::string>{"Marrowgate.data", "Marrowgate.data.bak"}));

    // This process holds the lock now; a child that drops its inherited copy is another game.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Drops only the child's copy of the lock. The parent still holds its own, so the attempt
        // on the next line must fail as it would in a separate game.
        SaveSystem::UnlockSave(path);
        const std::string busy = SaveSystem::LockSave(path);
        const SaveResult r = SaveSystem::Save(WithCoins(1), path);
        // Recovery still reads the save while another process has the lock, and reports the
        // refusal in inUse with the same text that LockSave and Save give. The child passes its
        // verdict through the exit code, since a failed check in a forked copy would not reach the
        // parent's test result.
        const RecoveryResult rec = SaveSystem::LoadWithRecovery(path);
        const bool named = busy.find("another running game is using the data folder " + dir) != std::string::npos;
        ::_exit(!busy.empty() && named && !r.ok && r.error == busy && rec.inUse == busy &&
                        rec.source == SaveSource::Primary
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second game was not refused plainly";
    // Each thread saves in rising order, so the last save to land is the final one of either
    // thread: 1029 or 2029. The refused child tried to save 1, which would show up here as well.
    const int coins = SaveSystem::Load<UserData>(path).value->totalCoin;
    EXPECT_TRUE(coins == 1029 || coins == 2029) << coins;
}

// A kill during a save leaves a temporary; the next start-up removes such leftovers (regular
// files of the temporary's pattern whose writer is gone) and nothing else.
TEST_F(SaveFolder, StartUpRemovesTemporariesOfDeadWriters) {
    ASSERT_TRUE(SaveSystem::Save(WithCoins(3), path).ok);
    // Gives up the lock, so that the recovery below begins like the start of a new game process.
    SaveSystem::UnlockSave(path);
    // Obtains the id of a process that has just ended. The waitpid matters: until the child is
    // collected, its id still belongs to an existing process entry.
    const pid_t dead = [] {
        const pid_t p = ::fork();
        if (p == 0) ::_exit(0);
        ::waitpid(p, nullptr, 0);
        return p;
    }();
    const std::string deadPid = std::to_string(dead), livePid = std::to_string(::getpid());
    // Four of these must go: the bare .tmp, the two with the dead id after .tmp, and the backup's.
    // The one with this process's id has a living writer, and "tmpfile" and "notes.txt" do not fit
    // the pattern.
    for (const std::string& name : std::vector<std::string>{"Marrowgate.data.tmp", "Marrowgate.data.tmp" + deadPid,
                                   "Marrowgate.data.tmp" + deadPid + "-4", "Marrowgate.data.bak.tmp" + deadPid + "-0",
                                   "Marrowgate.data.tmp" + livePid + "-9", "Marrowgate.data.tmpfile", "notes.txt"})
        Write(dir + "/" + name, "x");
    // The name fits a dead writer's temporary, but it is a folder, so the clean-up has to leave
    // it.
    ASSERT_EQ(::mkdir((dir + "/Marrowgate.data.tmp" + deadPid + "-7").c_str(), 0755), 0);

    EXPECT_EQ(SaveSystem::LoadWithRecovery(path).source, SaveSource::Primary);
    std::vector<std::string> kept = {"Marrowgate.data", "Marrowgate.data.tmp" + deadPid + "-7",
                                     "Marrowgate.data.tmp" + livePid + "-9", "Marrowgate.data.tmpfile", "notes.txt"};
    // The process ids decide how the two numbered names sort, so the expected list cannot be
    // written in its final order.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Files(), kept);
}
