// SaveRecords.h — the six records of the player's save file and the list type they use.
//
// The records are plain data with public fields. They are shared, mutable objects: hold them by
// std::shared_ptr and change them in place (Global::playerData is the very PlayerData that the
// loaded UserData holds). They are never copied, so the copy operations are deleted.
//
// NetList<T> mirrors the .NET generic list that the save file stores: besides the elements it
// keeps the backing array's capacity (0 until the first addition, then 4, doubling when full) and
// a version that counts additions. The file records both, so a list read from a save keeps them
// and writing it back reproduces the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

template <class T>
class NetList {
public:
    NetList() = default;

    // Appends one element, growing the capacity the way the .NET list does (0 -> 4 -> 8 -> ...).
    void Add(T value) {
        if (items_.size() == static_cast<std::size_t>(capacity_)) {
            capacity_ = capacity_ == 0 ? 4 : capacity_ * 2;
            items_.reserve(static_cast<std::size_t>(capacity_));
        }
        items_.push_back(std::move(value));
        ++version_;
    }

    int Count() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }

    // Checked access: an index outside [0, Count) throws std::out_of_range, as the .NET list does.
    T& operator[](int index) { return items_.at(checkedIndex(index)); }
    const T& operator[](int index) const { return items_.at(checkedIndex(index)); }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Length of the backing array as the file stores it; always >= Count().
    int capacity() const { return capacity_; }
    // Number of additions since the list was made (or the value read from a save).
    int version() const { return version_; }

    // Used by the save-file reader to restore a list exactly as it was stored. The capacity is
    // raised to the element count if a caller passes less.
    void Restore(std::vector<T> items, int capacity, int version) {
        items_ = std::move(items);
        capacity_ = capacity < static_cast<int>(items_.size()) ? static_cast<int>(items_.size()) : capacity;
        version_ = version;
    }

    const std::vector<T>& items() const { return items_; }

private:
    std::size_t checkedIndex(int index) const {
        if (index < 0) throw std::out_of_range("NetList index is negative");
        return static_cast<std::size_t>(index);
    }

    std::vector<T> items_;
    int capacity_ = 0;
    int version_ = 0;
};

// Records are shared and never copied; each one derives from this to make that a compile error.
struct SaveRecord {
    SaveRecord() = default;
    SaveRecord(const SaveRecord&) = delete;
    SaveRecord& operator=(const SaveRecord&) = delete;
};

// One owned bus: its catalogue index within the brand and the paint colour chosen for it.
struct OwnedBusData : SaveRecord {
    int busIndex = 0;
    int skinIndex = 0;
};

// The paint colours owned for one bus.
struct SkinData : SaveRecord {
    int busIndex = 0;
    NetList<int> skins;
};

// One owned brand. Created together with its first bus, so ownedBuses is never empty in saves
// that the game writes.
struct OwnedVehicles : SaveRecord {
    int brandIndex = 0;
    NetList<std::shared_ptr<OwnedBusData>> ownedBuses;
    NetList<std::shared_ptr<SkinData>> ownedSkins;
};

// Every owned brand, in the order of acquisition (at most one entry per brandIndex).
struct VehicleData : SaveRecord {
    NetList<std::shared_ptr<OwnedVehicles>> vehicles;
};

// The player's profile. No name is stored as a null record (std::nullopt).
struct PlayerData : SaveRecord {
    std::optional<std::string> username;
    int selectedBrand = 0;
    int selectedBus = 0;
};

// Root of the save file.
struct UserData : SaveRecord {
    std::shared_ptr<PlayerData> playerData;  // none until the first save links Global::playerData
    std::shared_ptr<VehicleData> ownedVehicles = std::make_shared<VehicleData>();
    int totalCoin = 0;
    int fuel = 0;
};
