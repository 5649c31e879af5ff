// SaveSystem.cpp — atomic save with backup, guarded load and start-up recovery (POSIX files).
#include "state/save/SaveSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

std::string errnoText() { return std::strerror(errno); }

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Writes all bytes and flushes them to the disk. Returns an error text, empty on success.
std::string writeFileDurably(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + path + ": " + errnoText();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string e = "cannot write " + path + ": " + errnoText();
            ::close(fd);
            ::unlink(path.c_str());
            return e;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        std::string e = "cannot flush " + path + ": " + errnoText();
        ::close(fd);
        ::unlink(path.c_str());
        return e;
    }
    if (::close(fd) != 0) {
        std::string e = "cannot close " + path + ": " + errnoText();
        ::unlink(path.c_str());
        return e;
    }
    return {};
}

// Makes a rename in `folder` durable. Some file systems refuse fsync on folders; that is not an
// error worth failing a save for, the rename itself has already happened.
void flushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

enum class ReadStatus { Ok, NotFound, IoError, TooLarge };

ReadStatus readFile(const std::string& path, std::vector<std::uint8_t>& out, std::size_t maxBytes,
                    std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText();
        return errno == ENOENT ? ReadStatus::NotFound : ReadStatus::IoError;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISREG(st.st_mode) ? errnoText() : "not a regular file";
        ::close(fd);
        return ReadStatus::IoError;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        error = "the file is " + std::to_string(st.st_size) + " bytes, more than a save can be";
        ::close(fd);
        return ReadStatus::TooLarge;
    }
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    for (;;) {
        if (done == out.size()) out.resize(out.size() + 4096);  // the file may have grown
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errnoText();
            ::close(fd);
            return ReadStatus::IoError;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        if (done > maxBytes) {
            error = "the file is larger than a save can be";
            ::close(fd);
            return ReadStatus::TooLarge;
        }
    }
    out.resize(done);
    ::close(fd);
    return ReadStatus::Ok;
}

// Copies `from` to `to` durably (used when hard links are not available).
std::string copyFile(const std::string& from, const std::string& to) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (readFile(from, bytes, NrbfLimits{}.maxInputBytes, error) != ReadStatus::Ok)
        return "cannot read " + from + ": " + error;
    return writeFileDurably(to, bytes.data(), bytes.size());
}

// Replaces the backup with the current save file. A hard link makes it without copying and
// stays valid because the save file is never changed in place, only replaced by a rename.
std::string refreshBackup(const std::string& path) {
    const std::string backup = SaveSystem::BackupPath(path);
    const std::string staging = backup + ".tmp";
    ::unlink(staging.c_str());
    if (::link(path.c_str(), staging.c_str()) != 0) {
        if (std::string e = copyFile(path, staging); !e.empty()) return e;
    }
    if (::rename(staging.c_str(), backup.c_str()) != 0) {
        std::string e = "cannot replace " + backup + ": " + errnoText();
        ::unlink(staging.c_str());
        return e;
    }
    return {};
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Renames an unreadable file to "<path>.unreadable-<timestamp>[-n]". Returns the new path, or
// empty when the rename failed (`error` then says why).
std::string moveAside(const std::string& path, std::string& error) {
    const std::string base = path + ".unreadable-" + timestamp();
    std::string target = base;
    for (int n = 1; exists(target) && n < 1000; ++n) target = base + "-" + std::to_string(n);
    if (::rename(path.c_str(), target.c_str()) != 0) {
        error = errnoText();
        return {};
    }
    flushFolder(folderOf(path));
    return target;
}

template <class T>
void dropNulls(NetList<std::shared_ptr<T>>& list, int& dropped) {
    std::vector<std::shared_ptr<T>> kept;
    for (auto& item : list)
        if (item) kept.push_back(item);
    if (static_cast<int>(kept.size()) == list.Count()) return;
    dropped += list.Count() - static_cast<int>(kept.size());
    list.Restore(std::move(kept), list.capacity(), list.version());
}

// Makes a loaded graph safe for the game code, which assumes these records exist.
void normalise(UserData& data, std::vector<std::string>& log) {
    if (!data.playerData) {
        data.playerData = std::make_shared<PlayerData>();
        log.push_back("the save has no player profile; a new empty profile is used");
    }
    if (!data.ownedVehicles) {
        data.ownedVehicles = std::make_shared<VehicleData>();
        log.push_back("the save has no vehicle list; an empty one is used");
    }
    int dropped = 0;
    dropNulls(data.ownedVehicles->vehicles, dropped);
    for (auto& brand : data.ownedVehicles->vehicles) {
        dropNulls(brand->ownedBuses, dropped);
        dropNulls(brand->ownedSkins, dropped);
    }
    if (dropped) log.push_back("dropped " + std::to_string(dropped) + " empty entries from the save's vehicle lists");
}

}  // namespace

template <SaveRoot T>
SaveResult SaveSystem::Save(const T& purchase, const std::string& path) {
    SaveResult result;
    try {
        const std::vector<std::uint8_t> bytes = NrbfSerialize(purchase);
        const std::string temp = TempPath(path);
        if (std::string e = writeFileDurably(temp, bytes.data(), bytes.size()); !e.empty()) {
            result.error = e;
            return result;
        }
        // Keep the file being replaced as the backup, but only if it is a readable save: a
        // damaged file must not push out a good backup.
        if (exists(path) && Load<T>(path).ok()) {
            if (std::string e = refreshBackup(path); !e.empty()) result.warning = "backup not refreshed: " + e;
        }
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            result.error = "cannot replace " + path + ": " + errnoText();
            ::unlink(temp.c_str());
            return result;
        }
        flushFolder(folderOf(path));
        result.ok = true;
    } catch (const std::exception& e) {
        result.error = std::string("cannot save ") + path + ": " + e.what();
    }
    return result;
}

template <SaveRoot T>
LoadResult<T> SaveSystem::Load(const std::string& path) {
    LoadResult<T> result;
    std::vector<std::uint8_t> bytes;
    std::string error;
    switch (readFile(path, bytes, NrbfLimits{}.maxInputBytes, error)) {
        case ReadStatus::Ok: break;
        case ReadStatus::NotFound:
            result.status = LoadStatus::NotFound;
            result.error = path + ": " + error;
            return result;
        case ReadStatus::IoError:
            result.status = LoadStatus::IoError;
            result.error = path + ": " + error;
            return result;
        case ReadStatus::TooLarge:
            result.status = LoadStatus::Corrupt;
            result.error = path + ": " + error;
            return result;
    }
    result = NrbfDeserialize<T>(bytes);
    if (!result.ok()) result.error = path + ": " + result.error;
    return result;
}

RecoveryResult SaveSystem::LoadWithRecovery(const std::string& path) {
    RecoveryResult result;
    const std::string backup = BackupPath(path);
    if (!exists(path) && !exists(backup)) {
        result.freshInstall = true;
        return result;
    }
    auto tryFile = [&](const std::string& file, const char* what) -> std::shared_ptr<UserData> {
        if (!exists(file)) return nullptr;
        LoadResult<UserData> loaded = Load<UserData>(file);
        if (loaded.ok()) return loaded.value;
        result.log.push_back(std::string("the ") + what + " cannot be used (" + ToString(loaded.status) +
                             "): " + loaded.error);
        std::string error;
        const std::string moved = moveAside(file, error);
        if (moved.empty()) {
            result.log.push_back("could not move " + file + " aside: " + error);
        } else {
            result.movedAside.push_back(moved);
            result.log.push_back("moved " + file + " to " + moved);
        }
        return nullptr;
    };

    if (auto data = tryFile(path, "save file")) {
        normalise(*data, result.log);
        result.userData = data;
        result.source = SaveSource::Primary;
        return result;
    }
    struct stat backupStat {};
    bool backupDated = ::stat(backup.c_str(), &backupStat) == 0;  // before restoring touches it
    if (auto data = tryFile(backup, "backup save")) {
        if (backupDated) result.backupTime = static_cast<long long>(backupStat.st_mtime);
        normalise(*data, result.log);
        result.userData = data;
        result.source = SaveSource::Backup;
        SaveResult restored = Save(*data, path);
        result.log.push_back(restored ? "restored " + path + " from " + backup
                                      : "loaded " + backup + " but could not restore " + path + ": " + restored.error);
        return result;
    }
    result.log.push_back("no readable save");
    return result;
}

template SaveResult SaveSystem::Save(const UserData&, const std::string&);
template SaveResult SaveSystem::Save(const PlayerData&, const std::string&);
template SaveResult SaveSystem::Save(const VehicleData&, const std::string&);
template SaveResult SaveSystem::Save(const OwnedVehicles&, const std::string&);
template SaveResult SaveSystem::Save(const OwnedBusData&, const std::string&);
template SaveResult SaveSystem::Save(const SkinData&, const std::string&);
template LoadResult<UserData> SaveSystem::Load(const std::string&);
template LoadResult<PlayerData> SaveSystem::Load(const std::string&);
template LoadResult<VehicleData> SaveSystem::Load(const std::string&);
template LoadResult<OwnedVehicles> SaveSystem::Load(const std::string&);
template LoadResult<OwnedBusData> SaveSystem::Load(const std::string&);
template LoadResult<SkinData> SaveSystem::Load(const std::string&);
