// GameData.h - the start-up object that connects Global with the save file.
//
// Placed in the start-up scene and kept across loads. On creation it reads the save into
// Global (or, when nothing readable exists, grants the starter bus), and leaves online mode.
// Every entry into a scene holding a GameData runs those steps again; a later copy then
// destroys itself at the end of the frame, the first stays registered.
//
// The save never loses progress: it is replaced atomically with a backup of the previous good
// file, and a file that cannot be read is moved aside (kept) and the backup used instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/SceneObject.h"
#include "state/save/SaveRecords.h"

class GameData : public eng::Behaviour {
public:
    static eng::Ref<GameData> instance;

    int defaultBrand = 0;  // starter vehicle: brand index
    int defaultBus = 0;    // starter vehicle: bus index
    int defaultSkin = 0;   // starter vehicle: paint colour
    std::shared_ptr<UserData> userData = std::make_shared<UserData>();

    // Reads the save into Global. A save that cannot be read leaves Global as it is (and the
    // problem in the log); at start-up the starter grant then follows.
    void Load();
    // Writes Global's saved part to the file now. Returns false (after logging) on failure; the
    // state in memory is kept and the next save tries again.
    bool Save();
    void ClaimFreeVehicles();

    static std::string SavePath();

    // What the last start-up load had to do about a damaged save, for the player to be told
    // (the main menu's notice takes it and clears `pending`).
    struct Recovery {
        bool pending = false;          // something was recovered and the player has not been told
        bool fromBackup = false;       // true: the backup was used; false: nothing was readable
        long long backupTime = 0;      // when that backup was written (seconds since 1970); 0 unknown
        std::vector<std::string> kept; // where the damaged files were kept
    };
    static Recovery recovery;
    // The last save failed (the data folder cannot be written): progress is only in memory.
    static bool saveFailing() { return unsaved_; }

    void awake() override;
    void onDestroy() override;
    int executionOrder() const override { return -1000; }  // before anything reads Global

private:
    static inline bool unsaved_ = false;  // the last save failed: memory is newer than the file
};
