// The executables as a player or a script starts them: bad numbers refused before anything
// runs, files that are not files, and a second game on the same data folder.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/CommandLine.h"

namespace fs = std::filesystem;

namespace {
struct Outcome {
    int status = -1;  // exit status, or -1 when killed
    std::string output;  // standard output and error
};

// Runs a shell command line with a time limit (a hang is a failure, not a stuck test).
Outcome run(const std::string& command, int seconds = 60) {
    Outcome r;
    FILE* p = ::popen(("timeout -s KILL " + std::to_string(seconds) + " " + command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Executables : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("bus-cli-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string game(const std::string& args) const {
        return std::string(BUSGAME_BINARY_DIR) + "/bus-game --headless --data-dir " + (dir / "data").string() +
               " --config-dir " + (dir / "config").string() + " " + args;
    }
    static std::string busSave(const std::string& args) { return std::string(BUSGAME_BINARY_DIR) + "/bus-save " + args; }
    fs::path dir;
};
}  // namespace

TEST(CommandLineNumbers, OnlyWholeValuesInsideTheirRange) {
    struct Case { const char* text; long long lo, hi; std::optional<long long> whole; std::optional<double> real; };
    const Case cases[] = {
        {"12", 0, 100, 12, 12.0},
        {"0", 0, 100, 0, 0.0},
        {"-5", 0, 100, std::nullopt, std::nullopt},
        {"-5", -10, 100, -5, -5.0},
        {"101", 0, 100, std::nullopt, std::nullopt},
        {"4294967296", 0, 2147483647, std::nullopt, std::nullopt},
        {"99999999999999999999", 0, 100, std::nullopt, std::nullopt},
        {"12abc", 0, 100, std::nullopt, std::nullopt},
        {"abc", 0, 100, std::nullopt, std::nullopt},
        {"", 0, 100, std::nullopt, std::nullopt},
        {" 12", 0, 100, std::nullopt, std::nullopt},
        {"+12", 0, 100, std::nullopt, std::nullopt},
        {"0x10", 0, 100, std::nullopt, std::nullopt},
        {"1e3", 0, 10000, std::nullopt, 1000.0},
        {"2.5", 0, 100, std::nullopt, 2.5},
        {"nan", 0, 100, std::nullopt, std::nullopt},
        {"inf", 0, 1000000000000000000LL, std::nullopt, std::nullopt},
        {"1e308", 0, 1000000, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::wholeNumber(c.text, c.lo, c.hi), c.whole) << "'" << c.text << "'";
        EXPECT_EQ(cli::realNumber(c.text, double(c.lo), double(c.hi)), c.real) << "'" << c.text << "'";
    }
}

// Every bad value is refused with exit status 2 and a line naming the option, before the game
// starts (no save is written).
TEST_F(Executables, BadCommandLinesAreRefusedBeforeAnythingRuns) {
    struct Case { const char* args; const char* says; };
    const Case cases[] = {
        {"--frames -5", "--frames takes a whole number from 0 to 2147483647, not '-5'"},
        {"--frames abc", "--frames takes a whole number"},
        {"--frames 4294967296", "--frames takes a whole number"},
        {"--frames 1e3", "--frames takes a whole number"},
        {"--seconds -1", "--seconds takes a number from 0 to 1000000, not '-1'"},
        {"--seconds nan", "--seconds takes a number"},
        {"--seconds inf", "--seconds takes a number"},
        {"--seconds 1e308", "--seconds takes a number"},
        {"--seconds abc", "--seconds takes a number"},
        {"--autopilot --until-coins 2147483648", "--until-coins takes a whole number from 1 to 2147483647"},
        {"--autopilot --until-coins abc", "--until-coins takes a whole number"},
        {"--autopilot --max-seconds 0", "--max-seconds takes a number from 1"},
        {"--size 10x10", "--size takes WIDTHxHEIGHT"},
        {"--job bus", "--job takes local or city, not 'bus'"},
        {"--frames", "--frames needs a value"},
        {"--fly", "unknown option --fly"},
        {"--autopilot --stop-screenshot x.png", "screenshots need a window; leave out --headless"},
        {"--reward-screenshot x.png", "screenshots need a window"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const Outcome r = run(game(c.args), 20);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(std::string("bus-game: ") + c.says), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.args;
        EXPECT_FALSE(fs::exists(dir / "data" / "Marrowgate.data")) << c.args << ": the game ran";
    }
    const Outcome help = run(game("--help"));
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--until-coins N"), std::string::npos) << help.output;
    EXPECT_EQ(run(busSave("dump")).status, 2);
    EXPECT_EQ(run(busSave("frob " + (dir / "x").string())).status, 2);
}

// A FIFO or a device where a save belongs is never opened in a way that blocks, never
// replaced, and leaves no temporary behind; the game's start-up keeps it aside as unreadable.
TEST_F(Executables, FilesThatAreNotFilesAreRefused) {
    const fs::path fifo = dir / "f", save = dir / "data" / "Marrowgate.data";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    Outcome check = run(busSave("check " + fifo.string()), 20);
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_NE(check.output.find("a FIFO, not a regular file"), std::string::npos) << check.output;
    Outcome write = run("echo '{}' | " + busSave("write " + fifo.string()), 20);
    EXPECT_EQ(write.status, 1) << write.output;
    EXPECT_TRUE(fs::is_fifo(fifo));
    const fs::path device = dir / "node";
    if (::mknod(device.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0) {  // needs root
        write = run("echo '{}' | " + busSave("write " + device.string()), 20);
        EXPECT_EQ(write.status, 1) << write.output;
        EXPECT_NE(write.output.find("a character device, not a regular file"), std::string::npos) << write.output;
        EXPECT_TRUE(fs::is_character_file(device)) << "the device node is still there";
    }
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();

    ASSERT_EQ(::mkfifo(save.c_str(), 0644), 0);
    const Outcome start = run(game("--frames 5"), 30);
    EXPECT_EQ(start.status, 0) << start.output;
    EXPECT_NE(start.output.find("is a FIFO, not a regular file"), std::string::npos) << start.output;
    EXPECT_TRUE(fs::is_regular_file(save)) << "the starter save replaced the FIFO, which was kept aside";
    EXPECT_EQ(run(busSave("check " + save.string())).status, 0);
}

// One game per data folder: a second one says so and stops; bus-save write waits its turn too.
TEST_F(Executables, ASecondGameOnTheSameDataFolderIsRefused) {
    const fs::path data = dir / "data";
    const std::string first = game("--frames 100000000") + " >/dev/null 2>&1 & echo $!";
    const Outcome started = run("sh -c '" + first + "'");
    const pid_t pid = std::stoi(started.output);
    // Wait until the first game holds the folder (a lock of our own then fails).
    bool held = false;
    for (int i = 0; i < 400 && !held; ++i) {
        const int fd = ::open(data.c_str(), O_RDONLY | O_DIRECTORY);
        held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(held) << "the first game never took the data folder";
    const Outcome second = run(game("--frames 5"));
    const Outcome tool = run("echo '{}' | " + busSave("write " + (data / "Marrowgate.data").string()));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("another running game is using the data folder " + data.string()), std::string::npos)
        << second.output;
    EXPECT_EQ(tool.status, 1) << tool.output;
    EXPECT_NE(tool.output.find("another running game"), std::string::npos) << tool.output;
    // The lock goes with its process, also after a kill.
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Outcome after = run(game("--frames 5"));
    EXPECT_EQ(after.status, 0) << after.output;
}

// A headless game that is told to stop (SIGINT from a terminal, SIGTERM from a service manager)
// finishes its frame and shuts down as on any quit: exit 0, its last log line, and its
// settings on disk.
TEST_F(Executables, AHeadlessGameStopsCleanlyOnSigintAndSigterm) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        fs::remove_all(dir / "config");
        const fs::path log = dir / "game.log";
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string cmd = "exec " + game("") + " >" + log.string() + " 2>&1";
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the game runs its frames (it has taken the data folder by then).
        bool running = false;
        for (int i = 0; i < 400 && !running; ++i) {
            const int fd = ::open((dir / "data").c_str(), O_RDONLY | O_DIRECTORY);
            running = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(running) << "the game never started";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(pid, sig);
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 600 && done == 0; ++i) {
            done = ::waitpid(pid, &status, WNOHANG);
            if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the game did not stop within 30 s";
        }
        std::ifstream in(log);
        const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of stopping: " << out;
        EXPECT_EQ(WEXITSTATUS(status), 0) << out;
        EXPECT_NE(out.find("frames"), std::string::npos) << out;
        EXPECT_TRUE(fs::exists(dir / "config" / "settings.json")) << out;
    }
}
