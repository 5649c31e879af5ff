#include "state/GameData.h"

#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "state/Global.h"
#include "state/save/SaveSystem.h"

using namespace eng;

Ref<GameData> GameData::instance;
GameData::Recovery GameData::recovery;

std::string GameData::SavePath() { return App::persistentDataPath() + Global::saveDirectory; }

void GameData::awake() {
    keepAcrossLoads(gameObject());
    if (!instance) instance = this;
    else destroy(gameObject());  // a later copy still runs the steps below, once
    Load();
    ClaimFreeVehicles();
    Global::isMultiplayer = false;
}

void GameData::onDestroy() {
    if (instance.get() != this) return;
    instance.reset();
    SaveSystem::UnlockSave(SavePath());  // the registered object is the game's writer
}

void GameData::Load() {
    // Progress a failed save kept in memory is newer than the file: write it first, and keep
    // it rather than reading the older file back over it.
    if (unsaved_ && !Save()) {
        Log::warning("save file: not reloaded, the last progress is only in memory");
        return;
    }
    RecoveryResult r = SaveSystem::LoadWithRecovery(SavePath());
    // An unreadable file is an error; the steps that still ended in a readable save are
    // warnings; losing every file is an error.
    for (const auto& moved : r.movedAside) Log::error("save file: an unreadable save was kept aside as " + moved);
    for (const auto& line : r.log) Log::write(r.userData ? LogLevel::Warning : LogLevel::Error, "save file: " + line);
    if (r.source == SaveSource::Backup || (r.source == SaveSource::None && !r.freshInstall)) {
        recovery.pending = true;
        recovery.fromBackup = r.source == SaveSource::Backup;
        recovery.backupTime = r.backupTime;
        recovery.kept = r.movedAside;
    }
    if (!r.inUse.empty())
        Log::error("save file: " + r.inUse + "; this game cannot save until that one is closed");
    if (!r.userData) return;  // fresh install, or nothing readable: Global keeps its values
    if (r.source == SaveSource::Backup)
        Log::warning(r.restored ? "save file: restored from the backup copy"
                                : "save file: playing on from the backup copy; the save file itself was not replaced "
                                  "yet, the next save writes it");
    userData = r.userData;
    Global::ownedVehicles = userData->ownedVehicles;
    Global::playerData = userData->playerData;
    Global::totalCoin = userData->totalCoin;
    Global::fuel = userData->fuel;
    Global::colorIndex = Settings::getInt("colorIndex", 0);
}

void GameData::ClaimFreeVehicles() {
    if (Global::ownedVehicles->vehicles.Count() > 0) return;
    auto brand = std::make_shared<OwnedVehicles>();
    brand->brandIndex = defaultBrand;
    auto bus = std::make_shared<OwnedBusData>();
    bus->busIndex = defaultBus;
    bus->skinIndex = defaultSkin;
    brand->ownedBuses.Add(bus);
    auto skins = std::make_shared<SkinData>();
    skins->busIndex = defaultBus;
    skins->skins.Add(defaultSkin);
    brand->ownedSkins.Add(skins);
    Global::ownedVehicles->vehicles.Add(brand);
    Save();
}

bool GameData::Save() {
    userData->ownedVehicles = Global::ownedVehicles;
    userData->playerData = Global::playerData;
    userData->totalCoin = Global::totalCoin;
    userData->fuel = Global::fuel;
    SaveResult r = SaveSystem::Save(userData, SavePath());
    if (!r.warning.empty()) Log::warning("save file: " + r.warning);
    if (!r) {
        Log::error("save file: the game could not be saved (" + r.error + "); progress is kept in memory");
        unsaved_ = true;
        return false;
    }
    unsaved_ = false;
    return true;
}
