// ChildProcess.h - starting real programs (bus-server, redis-server) from a test, with their
// output in a file, and free loopback ports for them.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Runs a program as a child of the test process and lets the test watch, signal and reap it.
// start() sends both output streams of the child to a fresh temporary file, which output() rereads
// in full and waitForOutput() polls; wait() collects the exit. They share pid_, which is above
// zero only between a successful start and the reaping, so signal() and the destructor do nothing
// outside that span.
extern char** environ;

namespace svc {

// A port nobody listens on right now (UDP or TCP), on 127.0.0.1.
inline uint16_t freePort(int type = SOCK_DGRAM) {
    int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port stays 0 from the zeroed struct, so bind() lets the kernel pick an unused port and
    // getsockname() reads back which one.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ~ChildProcess() {
        // A test that ends early still leaves no child running: SIGKILL cannot be ignored, and
        // waitpid() then clears the zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool start(const std::vector<std::string>& argv) {
        char name[] = "/tmp/bus-test-child-XXXXXX";
        int fd = ::mkstemp(name);
        if (fd < 0) return false;
        outPath_ = name;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Both streams go to one open file and share its offset, so stderr text does not overwrite
        // stdout text.
        posix_spawn_file_actions_adddup2(&fa, fd, 1);
        posix_spawn_file_actions_adddup2(&fa, fd, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int rc = posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fd);
        // On failure the value posix_spawnp() left here is unspecified, and kill() must not get
        // it.
        if (rc != 0) pid_ = -1;
        return rc == 0;
    }
    void signal(int sig) { if (pid_ > 0) ::kill(pid_, sig); }
    // The exit status (or -signal), waiting at most `seconds`; -1000 when it is still running.
    int wait(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (pid_ > 0) {
            int st = 0;
            pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                // Once reaped, the number may be given to another process, so it must not be
                // signalled again.
                pid_ = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
            }
            if (std::chrono::steady_clock::now() > end) return -1000;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1001;
    }
    std::string output() const {
        std::ifstream in(outPath_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Waits until the output holds `text`.
    bool waitForOutput(const std::string& text, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (output().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string outPath_;
};

inline std::string busServerPath() { return std::string(BUSGAME_BINARY_DIR) + "/bus-server"; }

}  // namespace svc
