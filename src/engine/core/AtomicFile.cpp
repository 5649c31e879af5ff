/*
 * Replaces a file by writing a full copy beside it and renaming that over the target, and reads
 * whole files within a byte limit. writeFileAtomically runs the chain: checkReplaceable,
 * writeTemporary, then replaceWith, which checks again, renames and flushes the folder. A failed
 * step removes its own temporary, so a caller has nothing to clean up. removeStaleTemporaries
 * parses the names that temporaryName builds, so the two must change together.
 */
#include "engine/core/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace eng {

namespace {

std::string errnoText() { return std::strerror(errno); }

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}

std::string notRegular(const std::string& path, mode_t mode) {
    return path + ": it is " + std::string(kindOf(mode)) + ", not a regular file";
}

// Shared by all threads, and fetch_add hands each caller its own number: in process 41 two writers
// of "save" get save.tmp41-0 and save.tmp41-1.
std::atomic<unsigned> gTempCounter{0};

}  // namespace

const char* toString(FileStatus s) {
    switch (s) {
        case FileStatus::Ok: return "ok";
        case FileStatus::NotFound: return "not found";
        case FileStatus::NotRegular: return "not a regular file";
        case FileStatus::TooLarge: return "too large";
        case FileStatus::IoError: return "i/o error";
    }
    return "?";
}

// "a/b" gives "a", "b" gives "." and "/b" gives "/", so the result can be opened as a folder in
// each case.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A new name is stored in the folder, which an fsync of the file itself need not cover. Failure is
// not reported, because the rename has already happened by then.
void flushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// `out` is left alone until the size check passes. After that a failed read can leave partial
// bytes in it, so use it only when the result is Ok.
FileStatus readRegularFile(const std::string& path, std::string& out, std::size_t maxBytes, std::string* error) {
    // Look before opening: opening a FIFO for reading blocks until a writer comes, and opening
    // a device can have effects of its own. A symbolic link is followed; its target is checked
    // on the open descriptor below.
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        // Decided before the message is built, since later calls may overwrite errno. ENOTDIR
        // counts as missing: if a/b is a plain file, nothing can exist at a/b/c.
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        setError(error, path + ": " + errnoText());
        return missing ? FileStatus::NotFound : FileStatus::IoError;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        setError(error, notRegular(path, st.st_mode));
        return FileStatus::NotRegular;
    }
    // O_NONBLOCK: if the path was swapped for a FIFO since the look, open still returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const bool missing = errno == ENOENT;
        setError(error, path + ": " + errnoText());
        return missing ? FileStatus::NotFound : FileStatus::IoError;
    }
    // Closes the descriptor on every return below.
    struct Closer { int fd; ~Closer() { ::close(fd); } } closer{fd};
    if (::fstat(fd, &st) != 0) {
        setError(error, path + ": " + errnoText());
        return FileStatus::IoError;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, notRegular(path, st.st_mode));
        return FileStatus::NotRegular;
    }
    // The limit is inclusive: a file of exactly maxBytes is read.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        setError(error, path + " is " + std::to_string(st.st_size) + " bytes, more than the " +
                            std::to_string(maxBytes) + " it may have");
        return FileStatus::TooLarge;
    }
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    for (;;) {
        // The added room also lets the next read detect the end, because a read into no space
        // would return 0 at any point. A 10-byte file fills the buffer, which grows to 4106; the
        // next read returns 0 and the final resize trims it to 10.
        if (done == out.size()) {  // the file may have grown since fstat
            if (done > maxBytes) {
                setError(error, path + " grew past the " + std::to_string(maxBytes) + " bytes it may have");
                return FileStatus::TooLarge;
            }
            out.resize(done + 4096);
        }
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            setError(error, path + ": " + errnoText());
            return FileStatus::IoError;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Catches growth that ended inside the spare room, where the check in the loop did not run.
    // With a limit of 100, a file of 100 bytes that gains 50 during the read ends here with 150.
    if (done > maxBytes) {
        setError(error, path + " grew past the " + std::to_string(maxBytes) + " bytes it may have");
        return FileStatus::TooLarge;
    }
    out.resize(done);
    return FileStatus::Ok;
}

// lstat judges a link itself, not its target. Only ENOENT counts as free to write; ENOTDIR is an
// error here, unlike in readRegularFile, since no file could be created at such a path.
FileStatus checkReplaceable(const std::string& path, std::string* error) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return FileStatus::Ok;
        setError(error, path + ": " + errnoText());
        return FileStatus::IoError;
    }
    if (S_ISREG(st.st_mode)) return FileStatus::Ok;
    setError(error, notRegular(path, st.st_mode));
    return FileStatus::NotRegular;
}

std::string temporaryName(const std::string& path) {
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(gTempCounter.fetch_add(1));
}

std::string writeTemporary(const std::string& path, const void* data, std::size_t size, std::string* error) {
    std::string temp;
    int fd = -1;
    // O_EXCL makes open fail on an existing name instead of reusing that file. Only EEXIST is
    // worth another try, and each try draws a fresh counter value; other errors would just repeat.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporaryName(path);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        setError(error, "cannot create " + temp + ": " + errnoText());
        return {};
    }
    // Builds the message first, because close and unlink may overwrite errno. The empty string it
    // returns is writeTemporary's own failure result.
    auto failWith = [&](const char* what) {
        setError(error, std::string(what) + " " + temp + ": " + errnoText());
        ::close(fd);
        ::unlink(temp.c_str());
        return std::string();
    };
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so the loop goes on from `done`. With size 0 it
        // never runs and the file stays empty.
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failWith("cannot write");
        done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the new name on an
    // empty or short file.
    if (::fsync(fd) != 0) return failWith("cannot flush");
    // Does not use failWith, which would close the descriptor again; its number could by then
    // belong to a file another thread has opened.
    if (::close(fd) != 0) {
        setError(error, "cannot close " + temp + ": " + errnoText());
        ::unlink(temp.c_str());
        return {};
    }
    return temp;
}

bool replaceWith(const std::string& temp, const std::string& path, std::string* error) {
    std::string why;
    // Checked again because the target may have changed while the temporary was being written.
    if (checkReplaceable(path, &why) != FileStatus::Ok) {
        setError(error, "refusing to replace " + why);
        ::unlink(temp.c_str());
        return false;
    }
    // Works because the temporary lies in the target's folder: rename cannot cross file systems.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        setError(error, "cannot replace " + path + ": " + errnoText());
        ::unlink(temp.c_str());
        return false;
    }
    // rename() does nothing when both names are links to one file (two writers refreshing a
    // backup from the same save): the temporary's name is ours alone, so drop it either way.
    ::unlink(temp.c_str());
    flushFolder(folderOf(path));
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    // Refuse before writing anything, so that a device or FIFO at the path costs no temporary.
    std::string why;
    if (checkReplaceable(path, &why) != FileStatus::Ok) {
        setError(error, "refusing to replace " + why);
        return false;
    }
    const std::string temp = writeTemporary(path, bytes.data(), bytes.size(), error);
    // An empty name means writeTemporary has already filled `error`, so replaceWith is skipped.
    return !temp.empty() && replaceWith(temp, path, error);
}

int removeStaleTemporaries(const std::string& path) {
    const std::string folder = folderOf(path);
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is
    // used as the file name.
    const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".tmp";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // The rest is empty (an older writer's fixed name), "<pid>" or "<pid>-<n>".
        const std::string rest = name.substr(prefix.size());
        // "save.tmp41-7" splits into 41 and 7, and "save.tmp" into an empty pid and "0"; both go
        // on. "save.tmp41-" has an empty count, "save.tmp-7" has a count but no pid, and
        // "save.tmp.bak" is not digits, so these are skipped.
        const auto dash = rest.find('-');
        const std::string pidText = rest.substr(0, dash);
        const std::string countText = dash == std::string::npos ? "0" : rest.substr(dash + 1);
        auto digits = [](const std::string& s) {
            // Nine digits reach at most 999999999, which fits pid_t, so the conversion below
            // cannot overflow. An empty string passes too and is sorted out by the tests that
            // follow.
            return s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
        };
        if (!digits(pidText) || countText.empty() || !digits(countText)) continue;
        if (pidText.empty() && !rest.empty()) continue;
        if (!pidText.empty()) {
            const pid_t pid = static_cast<pid_t>(std::stol(pidText));
            // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone proves
            // it is gone; EPERM means it runs under another user. Zero is ruled out because kill
            // would take it as the caller's own process group.
            if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;  // its writer may be running
        }
        const std::string full = folder + "/" + name;
        struct stat st{};
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(full.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool makeDirectories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // An existing folder is the measure of success, even if the call reported an error.
    return !ec || std::filesystem::is_directory(path);
}

}  // namespace eng
