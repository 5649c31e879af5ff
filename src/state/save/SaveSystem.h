// SaveSystem.h — writes save-record graphs to files and reads them back, without ever leaving the
// player with a broken or missing save.
//
// Save never truncates the live file: it writes a uniquely named temporary file next to it,
// flushes it to the disk, keeps the previous readable file as "<path>.bak", then renames the
// temporary file over the target (an atomic replace) and flushes the folder. It only ever
// replaces a regular file (a device node or FIFO at the path is refused), and only while it
// holds the lock on its folder, so two games on one data folder never both write. A crash or power cut at any moment
// leaves either the old save or the new one at <path>, never a partial file.
//
// LoadWithRecovery is the start-up entry: it loads <path>, and when that file is unreadable it
// moves it aside (renamed with a timestamp, never deleted), falls back to the backup and reports
// each step as a log line.
//
// Failures are values: no function here throws (except std::bad_alloc from the standard
// library when memory runs out while serialising).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "state/save/Nrbf.h"
#include "state/save/SaveRecords.h"

struct SaveResult {
    bool ok = false;
    std::string error;    // why the save failed; the previous file is then still in place
    std::string warning;  // the save succeeded but the backup copy could not be refreshed
    explicit operator bool() const { return ok; }
};

enum class SaveSource {
    Primary,  // the save file itself was read
    Backup,   // the save file was unreadable or missing; the backup was read and put back in place
    None,     // nothing readable: a fresh install, or every file was unreadable and moved aside
};

struct RecoveryResult {
    std::shared_ptr<UserData> userData;  // the loaded root, or null when source is None
    SaveSource source = SaveSource::None;
    bool freshInstall = false;           // neither the save nor a backup existed
    std::vector<std::string> log;        // one line per problem met, for the error log
    std::vector<std::string> movedAside; // where unreadable files went
    long long backupTime = 0;            // source Backup: when the backup was written (seconds
                                         // since 1970, UTC); 0 when unknown
    bool restored = false;               // source Backup: the backup was written back to <path>
    std::string inUse;                   // another running game holds the save: why, and nothing on
                                         // disk was changed (no file moved aside, nothing restored)
};

class SaveSystem {
public:
    // Writes the graph rooted at `purchase` to `path` with the atomic replace described above.
    template <SaveRoot T>
    static SaveResult Save(const T& purchase, const std::string& path);
    template <SaveRoot T>
    static SaveResult Save(const std::shared_ptr<T>& purchase, const std::string& path) {
        if (!purchase) return {false, "nothing to save: the root record is null", {}};
        return Save(*purchase, path);
    }

    // Reads the file at `path`. NotFound when it does not exist, IoError when it cannot be read,
    // Corrupt when its bytes are not a readable stream, WrongRoot (null value) when the stream's
    // root is another record type. The error text names the file.
    template <SaveRoot T>
    static LoadResult<T> Load(const std::string& path);

    // Loads the save for start-up:
    //  1. neither <path> nor its backup exists: source None, freshInstall true, empty log;
    //  2. <path> loads as a UserData: source Primary;
    //  3. otherwise <path> (if present) is moved aside and the backup is tried; when it loads it
    //     is written back to <path> and the source is Backup;
    //  4. an unreadable backup is moved aside too, and the result is source None with the log
    //     line "no readable save".
    // When another running game holds the save's lock, the files are only read: nothing is
    // moved aside or restored, and `inUse` says so. Temporaries that a killed save left behind
    // are removed first.
    // A loaded graph is made safe to use: a missing profile or vehicle container becomes a new
    // empty record and null list entries are dropped (each noted in the log).
    static RecoveryResult LoadWithRecovery(const std::string& path);

    // Takes the lock on the folder of `path` that keeps a second writer off the save (once per
    // process; kept until UnlockSave or the end of the process). Empty when this process may
    // write, otherwise a sentence saying that another running game holds it. Save and LoadWithRecovery take it
    // themselves; a game takes it at start to refuse plainly when another one is running.
    static std::string LockSave(const std::string& path);
    static void UnlockSave(const std::string& path);

    static std::string BackupPath(const std::string& path) { return path + ".bak"; }
};
