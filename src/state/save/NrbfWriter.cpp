// NrbfWriter.cpp — writes a save-record graph as MS-NRBF, byte for byte as .NET's BinaryFormatter
// writes the same classes.
//
// How the reference writer orders things, which this file reproduces:
//  - The root gets id 1. The game module's library record takes the next id (2) just before the
//    first class record, which is the root's.
//  - An object's id is handed out when the first reference to it is written; the object itself
//    is queued and written later, breadth first. Strings are the exception: written inline.
//  - The id counter advances on every reference that is looked up, so a later reference to an
//    object that already has an id uses up one id, unless that object was also the subject of
//    the lookup just before (the reference writer caches the last lookup). Ids therefore have
//    gaps where an object is shared, e.g. the empty array of a second empty list.
//  - The first object of each class carries the full class description; later ones point to it
//    with ClassWithId.
//  - Lists never added to share the element type's one static empty array in .NET, so every
//    capacity-0 list of one element type refers to one zero-length array object.
//  - Array slots: a reference per element; runs of nulls become ObjectNull (1),
//    ObjectNullMultiple256 (< 256) or ObjectNullMultiple.
#include <array>
#include <cstring>
#include <algorithm>
#include <cstdint>

#include "state/save/Nrbf.h"
#include "state/save/NrbfFormat.h"
#include "state/save/NrbfLayout.h"

namespace {

using namespace nrbf;

// An object whose id is handed out and whose record is still to be written (breadth first).
struct PendingObject {
    Kind kind;
    const void* object;
    std::int32_t id;
};

// Record pointer -> id, open addressing with linear probing. A save holds a few dozen records;
// this keeps the lookups cheap without a node allocation per record.
class PointerIds {
public:
    PointerIds() : slots_(64) {}

    // Forgets every entry, keeping the table's memory (shrunk back if one graph grew it a lot).
    void clear() {
        if (slots_.size() > 4096) std::vector<Slot>(64).swap(slots_);
        else std::fill(slots_.begin(), slots_.end(), Slot{});
        count_ = 0;
    }

    // Returns the id of `p`, inserting `id` for it first if it has none; `isNew` says which.
    std::int32_t findOrInsert(const void* p, std::int32_t id, bool& isNew) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        Slot& s = probe(p);
        isNew = s.key == nullptr;
        if (isNew) {
            s = {p, id};
            ++count_;
        }
        return s.id;
    }

private:
    struct Slot {
        const void* key = nullptr;
        std::int32_t id = 0;
    };
    Slot& probe(const void* p) {
        const std::size_t mask = slots_.size() - 1;
        auto h = reinterpret_cast<std::uintptr_t>(p);
        std::size_t i = static_cast<std::size_t>((h >> 4) * 0x9E3779B97F4A7C15ull) & mask;
        while (slots_[i].key && slots_[i].key != p) i = (i + 1) & mask;
        return slots_[i];
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.key) probe(s.key) = s;
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// Appends to a scratch byte buffer that keeps its memory between streams (it is never
// cleared or zeroed, only overwritten), growing it in large steps; the finished stream is
// copied out once, at its exact size.
class ByteOut {
public:
    explicit ByteOut(std::vector<std::uint8_t>& buffer) : out_(buffer), size_(0) {
        if (out_.size() < 4096) out_.resize(4096);
    }
    std::vector<std::uint8_t> result() const { return {out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(size_)}; }

    void u8(std::uint8_t v) { *room(1) = v; }
    void i32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        std::uint8_t* p = room(4);
        p[0] = static_cast<std::uint8_t>(u);
        p[1] = static_cast<std::uint8_t>(u >> 8);
        p[2] = static_cast<std::uint8_t>(u >> 16);
        p[3] = static_cast<std::uint8_t>(u >> 24);
    }
    void bytes(const void* data, std::size_t n) {
        if (n) std::memcpy(room(n), data, n);
    }
    void zeros(std::size_t n) {
        if (n) std::memset(room(n), 0, n);
    }
    void str(std::string_view s) {
        auto n = static_cast<std::uint32_t>(s.size());
        while (n >= 0x80) {
            u8(static_cast<std::uint8_t>(n | 0x80));
            n >>= 7;
        }
        u8(static_cast<std::uint8_t>(n));
        bytes(s.data(), s.size());
    }

private:
    std::uint8_t* room(std::size_t n) {
        if (size_ + n > out_.size()) out_.resize(std::max(out_.size() * 2, size_ + n));
        std::uint8_t* p = out_.data() + size_;
        size_ += n;
        return p;
    }
    std::vector<std::uint8_t>& out_;
    std::size_t size_;
};

// What one thread's writers reuse from stream to stream, so that writing a save allocates only
// the bytes it returns.
struct Scratch {
    std::vector<std::uint8_t> bytes;
    PointerIds ids;
};

class Writer {
public:
    Writer(const Layout& layout, Scratch& scratch, std::vector<PendingObject>& queue)
        : layout_(layout), out_(scratch.bytes), queue_(queue), ids_(scratch.ids) {
        queue_.clear();
        ids_.clear();
    }
    std::vector<std::uint8_t> result() const { return out_.result(); }

    void write(Kind rootKind, const void* root) {
        static const std::uint8_t header[] = {kSerializedStreamHeader, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                              1, 0, 0, 0, 0, 0, 0, 0};
        out_.bytes(header, sizeof header);
        const std::int32_t rootId = nextId_++;
        bool isNew;
        ids_.findOrInsert(root, rootId, isNew);
        lastLookup_ = root;
        queue_.push_back({rootKind, root, rootId});
        for (std::size_t i = 0; i < queue_.size(); ++i) {
            Pending p = queue_[i];  // copy: writing may grow the queue
            writeObject(p);
        }
        out_.u8(kMessageEnd);
    }

private:
    using Pending = PendingObject;

    // A member or slot that refers to a record: null, or a reference to its (possibly new) id.
    void recordRef(Kind kind, const void* record) {
        if (!record) {
            out_.u8(kObjectNull);
            return;
        }
        bool isNew;
        const std::int32_t id = ids_.findOrInsert(record, nextId_, isNew);
        if (isNew) queue_.push_back({kind, record, nextId_});
        lookedUp(record);
        reference(id);
    }

    // Lists are members of their record, so each one is a distinct object.
    void listRef(Kind kind, const void* list) {
        const std::int32_t id = nextId_;
        lookedUp(static_cast<const char*>(list) + 1);  // +1: a list may sit at its record's address
        queue_.push_back({kind, list, id});
        reference(id);
    }

    template <class T>
    void itemsRef(Kind arrayKind, const NetList<T>& list) {
        std::int32_t& shared = emptyArrayId_[arrayKind - kArrayOwnedVehicles];
        // The array's identity: the one shared empty array of its element type, or the list's own.
        const void* identity = list.capacity() == 0 ? static_cast<const void*>(&shared)
                                                    : static_cast<const void*>(reinterpret_cast<const char*>(&list) + 2);
        if (list.capacity() == 0 && shared != 0) {
            lookedUp(identity);
            reference(shared);
            return;
        }
        const std::int32_t id = nextId_;
        lookedUp(identity);
        if (list.capacity() == 0) shared = id;
        queue_.push_back({arrayKind, &list, id});
        reference(id);
    }

    // Advances the id counter as the reference writer does for each lookup of an object: always,
    // except when the same object was looked up last.
    void lookedUp(const void* object) {
        if (object != lastLookup_) ++nextId_;
        lastLookup_ = object;
    }

    void reference(std::int32_t id) {
        out_.u8(kMemberReference);
        out_.i32(id);
    }

    void beginClass(Kind kind, std::int32_t id) {
        const bool gameClass = kind < kListOwnedVehicles;
        if (gameClass && !libraryWritten_) {
            libraryWritten_ = true;
            out_.u8(kBinaryLibrary);
            out_.i32(nextId_++);  // 2: only the root's id was handed out before
            lastLookup_ = &libraryWritten_;
            out_.str(layout_.module);
        }
        std::int32_t& first = classId_[kind];
        if (first != 0) {
            out_.u8(kClassWithId);
            out_.i32(id);
            out_.i32(first);
            return;
        }
        first = id;
        out_.u8(gameClass ? kClassWithMembersAndTypes : kSystemClassWithMembersAndTypes);
        out_.i32(id);
        const auto& d = layout_.classDescription[kind];
        out_.bytes(d.data(), d.size());
    }

    template <class T>
    void writeList(Kind kind, Kind arrayKind, const NetList<T>& list, std::int32_t id) {
        beginClass(kind, id);
        itemsRef(arrayKind, list);
        out_.i32(list.Count());
        out_.i32(list.version());
    }

    void nullRun(std::int32_t count) {
        if (count == 1) {
            out_.u8(kObjectNull);
        } else if (count < 256) {
            out_.u8(kObjectNullMultiple256);
            out_.u8(static_cast<std::uint8_t>(count));
        } else {
            out_.u8(kObjectNullMultiple);
            out_.i32(count);
        }
    }

    template <class R>
    void writeRecordArray(Kind arrayKind, Kind elementKind, const NetList<std::shared_ptr<R>>& list,
                          std::int32_t id) {
        out_.u8(kBinaryArray);
        out_.i32(id);
        out_.u8(kArraySingle);
        out_.i32(1);  // rank
        out_.i32(list.capacity());
        const auto& t = layout_.arrayElementType[arrayKind - kArrayOwnedVehicles];
        out_.bytes(t.data(), t.size());
        std::int32_t nulls = 0;
        for (const auto& element : list) {
            if (!element) {
                ++nulls;
                continue;
            }
            if (nulls) nullRun(nulls);
            nulls = 0;
            recordRef(elementKind, element.get());
        }
        nulls += list.capacity() - list.Count();
        if (nulls) nullRun(nulls);
    }

    void writeIntArray(const NetList<int>& list, std::int32_t id) {
        out_.u8(kArraySinglePrimitive);
        out_.i32(id);
        out_.i32(list.capacity());
        out_.u8(kPtInt32);
        for (int v : list) out_.i32(v);
        out_.zeros(4 * static_cast<std::size_t>(list.capacity() - list.Count()));
    }

    void writeObject(const Pending& p) {
        switch (p.kind) {
            case kUserData: {
                const auto& u = *static_cast<const UserData*>(p.object);
                beginClass(p.kind, p.id);
                recordRef(kPlayerData, u.playerData.get());
                recordRef(kVehicleData, u.ownedVehicles.get());
                out_.i32(u.totalCoin);
                out_.i32(u.fuel);
                break;
            }
            case kPlayerData: {
                const auto& d = *static_cast<const PlayerData*>(p.object);
                beginClass(p.kind, p.id);
                if (d.username) {
                    out_.u8(kBinaryObjectString);
                    out_.i32(nextId_);
                    lookedUp(&*d.username);
                    out_.str(*d.username);
                } else {
                    out_.u8(kObjectNull);
                }
                out_.i32(d.selectedBrand);
                out_.i32(d.selectedBus);
                break;
            }
            case kVehicleData: {
                const auto& v = *static_cast<const VehicleData*>(p.object);
                beginClass(p.kind, p.id);
                listRef(kListOwnedVehicles, &v.vehicles);
                break;
            }
            case kOwnedVehicles: {
                const auto& o = *static_cast<const OwnedVehicles*>(p.object);
                beginClass(p.kind, p.id);
                out_.i32(o.brandIndex);
                listRef(kListOwnedBusData, &o.ownedBuses);
                listRef(kListSkinData, &o.ownedSkins);
                break;
            }
            case kOwnedBusData: {
                const auto& b = *static_cast<const OwnedBusData*>(p.object);
                beginClass(p.kind, p.id);
                out_.i32(b.busIndex);
                out_.i32(b.skinIndex);
                break;
            }
            case kSkinData: {
                const auto& s = *static_cast<const SkinData*>(p.object);
                beginClass(p.kind, p.id);
                out_.i32(s.busIndex);
                listRef(kListInt, &s.skins);
                break;
            }
            case kListOwnedVehicles:
                writeList(p.kind, kArrayOwnedVehicles,
                          *static_cast<const NetList<std::shared_ptr<OwnedVehicles>>*>(p.object), p.id);
                break;
            case kListOwnedBusData:
                writeList(p.kind, kArrayOwnedBusData,
                          *static_cast<const NetList<std::shared_ptr<OwnedBusData>>*>(p.object), p.id);
                break;
            case kListSkinData:
                writeList(p.kind, kArraySkinData,
                          *static_cast<const NetList<std::shared_ptr<SkinData>>*>(p.object), p.id);
                break;
            case kListInt:
                writeList(p.kind, kArrayInt, *static_cast<const NetList<int>*>(p.object), p.id);
                break;
            case kArrayOwnedVehicles:
                writeRecordArray(p.kind, kOwnedVehicles,
                                 *static_cast<const NetList<std::shared_ptr<OwnedVehicles>>*>(p.object), p.id);
                break;
            case kArrayOwnedBusData:
                writeRecordArray(p.kind, kOwnedBusData,
                                 *static_cast<const NetList<std::shared_ptr<OwnedBusData>>*>(p.object), p.id);
                break;
            case kArraySkinData:
                writeRecordArray(p.kind, kSkinData,
                                 *static_cast<const NetList<std::shared_ptr<SkinData>>*>(p.object), p.id);
                break;
            case kArrayInt:
                writeIntArray(*static_cast<const NetList<int>*>(p.object), p.id);
                break;
            case kKindCount: break;
        }
    }

    const Layout& layout_;
    ByteOut out_;
    std::int32_t nextId_ = 1;
    bool libraryWritten_ = false;
    const void* lastLookup_ = nullptr;
    std::vector<Pending>& queue_;
    PointerIds& ids_;  // records only: they may be shared
    std::array<std::int32_t, kClassKinds> classId_{};     // first object of each class
    std::array<std::int32_t, 4> emptyArrayId_{};          // the shared empty array per element type
};

}  // namespace

template <SaveRoot T>
std::vector<std::uint8_t> NrbfSerialize(const T& root, std::string_view moduleFullName) {
    thread_local Scratch scratch;
    thread_local std::vector<PendingObject> queue;
    Writer writer(layoutFor(moduleFullName), scratch, queue);
    writer.write(kindOf<T>(), &root);
    return writer.result();
}

template std::vector<std::uint8_t> NrbfSerialize(const UserData&, std::string_view);
template std::vector<std::uint8_t> NrbfSerialize(const PlayerData&, std::string_view);
template std::vector<std::uint8_t> NrbfSerialize(const VehicleData&, std::string_view);
template std::vector<std::uint8_t> NrbfSerialize(const OwnedVehicles&, std::string_view);
template std::vector<std::uint8_t> NrbfSerialize(const OwnedBusData&, std::string_view);
template std::vector<std::uint8_t> NrbfSerialize(const SkinData&, std::string_view);
