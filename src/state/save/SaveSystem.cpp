// SaveSystem.cpp — atomic save with backup, guarded load and start-up recovery (POSIX files).
#include "state/save/SaveSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "engine/core/AtomicFile.h"

namespace {

std::string errnoText() { return std::strerror(errno); }

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

enum class ReadStatus { Ok, NotFound, IoError, TooLarge };

// Reads a save-sized regular file. Anything that is not a regular file (a FIFO, a device, a
// folder) is unreadable: it is never opened in a way that could block.
ReadStatus readFile(const std::string& path, std::vector<std::uint8_t>& out, std::size_t maxBytes,
                    std::string& error) {
    std::string bytes;
    switch (eng::readRegularFile(path, bytes, maxBytes, &error)) {
        case eng::FileStatus::Ok: break;
        case eng::FileStatus::NotFound: return ReadStatus::NotFound;
        case eng::FileStatus::TooLarge: return ReadStatus::TooLarge;
        case eng::FileStatus::NotRegular:
        case eng::FileStatus::IoError: return ReadStatus::IoError;
    }
    out.assign(bytes.begin(), bytes.end());
    return ReadStatus::Ok;
}

// Replaces the backup with the current save file. A hard link makes it without copying and
// stays valid because the save file is never changed in place, only replaced by a rename.
std::string refreshBackup(const std::string& path) {
    const std::string backup = SaveSystem::BackupPath(path);
    std::string error;
    std::string staging;
    for (int attempt = 0; attempt < 100; ++attempt) {
        staging = eng::temporaryName(backup);
        if (::link(path.c_str(), staging.c_str()) == 0) break;
        if (errno == EEXIST) continue;
        // No hard links here: copy the bytes instead.
        std::vector<std::uint8_t> bytes;
        if (readFile(path, bytes, NrbfLimits{}.maxInputBytes, error) != ReadStatus::Ok) return "cannot read " + error;
        staging = eng::writeTemporary(backup, bytes.data(), bytes.size(), &error);
        if (staging.empty()) return error;
        break;
    }
    if (!eng::replaceWith(staging, backup, &error)) return error;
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
    eng::flushFolder(eng::folderOf(path));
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

// One lock per data folder, held by a running game (or bus-save write) for as long as it may
// write: a second writer on the same folder is told so instead of racing the first. It is an
// flock on the folder itself, so nothing is left on disk and the kernel drops it when its
// process ends, also on a kill. Locks belong to open descriptors, so a process keeps one per
// folder (found by device and inode, whatever the spelling of its path).
namespace {
struct SaveLocks {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, int> held;
};
SaveLocks& saveLocks() {
    static SaveLocks locks;
    return locks;
}
}  // namespace

std::string SaveSystem::LockSave(const std::string& path) {
    const std::string folder = eng::folderOf(path);
    SaveLocks& locks = saveLocks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // No folder, no lock: nothing can be written there either, and the write says why.
    if (fd < 0) return {};
    struct stat st{};
    if (::fstat(fd, &st) != 0 || locks.held.count({st.st_dev, st.st_ino})) {
        ::close(fd);
        return {};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(fd);
        if (why != EWOULDBLOCK) return {};  // the file system has no locks: nothing to keep apart
        return "another running game is using the data folder " + folder;
    }
    locks.held[{st.st_dev, st.st_ino}] = fd;
    return {};
}

void SaveSystem::UnlockSave(const std::string& path) {
    SaveLocks& locks = saveLocks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    struct stat st{};
    if (::stat(eng::folderOf(path).c_str(), &st) != 0) return;
    auto it = locks.held.find({st.st_dev, st.st_ino});
    if (it == locks.held.end()) return;
    ::close(it->second);  // closing the only descriptor releases the flock
    locks.held.erase(it);
}

template <SaveRoot T>
SaveResult SaveSystem::Save(const T& purchase, const std::string& path) {
    SaveResult result;
    try {
        if (std::string why; eng::checkReplaceable(path, &why) != eng::FileStatus::Ok) {
            result.error = "refusing to replace " + why;
            return result;
        }
        if (std::string busy = LockSave(path); !busy.empty()) {
            result.error = busy;
            return result;
        }
        const std::vector<std::uint8_t> bytes = NrbfSerialize(purchase);
        const std::string temp = eng::writeTemporary(path, bytes.data(), bytes.size(), &result.error);
        if (temp.empty()) return result;
        // Keep the file being replaced as the backup, but only if it is a readable save: a
        // damaged file must not push out a good backup.
        if (exists(path) && Load<T>(path).ok()) {
            if (std::string e = refreshBackup(path); !e.empty()) result.warning = "backup not refreshed: " + e;
        }
        if (!eng::replaceWith(temp, path, &result.error)) return result;
        result.error.clear();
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
            result.error = error;
            return result;
        case ReadStatus::IoError:
            result.status = LoadStatus::IoError;
            result.error = error;
            return result;
        case ReadStatus::TooLarge:
            result.status = LoadStatus::Corrupt;
            result.error = error;
            return result;
    }
    result = NrbfDeserialize<T>(bytes);
    if (!result.ok()) result.error = path + ": " + result.error;
    return result;
}

RecoveryResult SaveSystem::LoadWithRecovery(const std::string& path) {
    RecoveryResult result;
    const std::string backup = BackupPath(path);
    // Another game writing this save: read what is there, change nothing on disk.
    result.inUse = LockSave(path);
    const bool mayChange = result.inUse.empty();
    if (!mayChange) result.log.push_back(result.inUse + "; the save files are read but left as they are");
    if (mayChange) {
        eng::removeStaleTemporaries(path);
        eng::removeStaleTemporaries(backup);
    }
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
        if (!mayChange) return nullptr;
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
        if (!mayChange) {
            result.log.push_back("loaded " + backup + "; " + path + " was not restored from it");
            return result;
        }
        SaveResult restored = Save(*data, path);
        result.restored = restored.ok;
        result.log.push_back(restored ? "restored " + path + " from " + backup
                                      : "loaded " + backup + " but could not write it back to " + path + " (" +
                                            restored.error + "); the next save writes " + path + " again");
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
