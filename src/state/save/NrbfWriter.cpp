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
#include <unordered_map>

#include "state/save/Nrbf.h"
#include "state/save/NrbfFormat.h"

namespace {

using namespace nrbf;

// Every kind of object the save graph contains. The first six are game classes, then the four
// list classes, then their backing arrays.
enum Kind : std::uint8_t {
    kUserData, kPlayerData, kVehicleData, kOwnedVehicles, kOwnedBusData, kSkinData,
    kListOwnedVehicles, kListOwnedBusData, kListSkinData, kListInt,
    kArrayOwnedVehicles, kArrayOwnedBusData, kArraySkinData, kArrayInt,
    kKindCount
};
constexpr int kClassKinds = kListInt + 1;
constexpr std::int32_t kLibraryId = 2;  // always: the root (id 1) is a game class

void putI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                         static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    out.insert(out.end(), b, b + 4);
}

// Length-prefixed string: the byte length as a 7-bit variable-length integer, then UTF-8 bytes.
void putString(std::vector<std::uint8_t>& out, std::string_view s) {
    auto n = static_cast<std::uint32_t>(s.size());
    while (n >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), s.begin(), s.end());
}

struct Member {
    std::string_view name;
    BinaryType type;
    std::string typeName;         // class name for Class / SystemClass members
    PrimitiveType primitive = kPtInt32;  // for Primitive / PrimitiveArray members
};

// The class description that follows the object id in a full class record.
std::vector<std::uint8_t> describe(std::string_view className, const std::vector<Member>& members,
                                   bool gameClass) {
    std::vector<std::uint8_t> out;
    putString(out, className);
    putI32(out, static_cast<std::int32_t>(members.size()));
    for (const auto& m : members) putString(out, m.name);
    for (const auto& m : members) out.push_back(m.type);
    for (const auto& m : members) {
        switch (m.type) {
            case kBtPrimitive:
            case kBtPrimitiveArray: out.push_back(m.primitive); break;
            case kBtSystemClass: putString(out, m.typeName); break;
            case kBtClass:
                putString(out, m.typeName);
                putI32(out, kLibraryId);
                break;
            default: break;
        }
    }
    if (gameClass) putI32(out, kLibraryId);
    return out;
}

// Everything of the stream that depends only on the module name, computed once per name.
struct Layout {
    std::string module;
    std::array<std::vector<std::uint8_t>, kClassKinds> classDescription;
    std::array<std::vector<std::uint8_t>, 3> arrayElementType;  // after the length of a record array

    explicit Layout(std::string_view moduleName) : module(moduleName) {
        auto listOf = [&](std::string_view element, std::string_view library) {
            std::string name = kListClassPrefix;
            name.append(element).append(", ").append(library).append("]]");
            return name;
        };
        auto recordList = [&](std::string_view element) { return listOf(element, module); };
        auto listMembers = [](std::string itemsClass, bool ints) {
            std::vector<Member> m;
            if (ints) m.push_back({"_items", kBtPrimitiveArray, {}, kPtInt32});
            else m.push_back({"_items", kBtClass, std::move(itemsClass)});
            m.push_back({"_size", kBtPrimitive, {}});
            m.push_back({"_version", kBtPrimitive, {}});
            return m;
        };
        classDescription[kUserData] = describe("UserData",
            {{"playerData", kBtClass, "PlayerData"}, {"ownedVehicles", kBtClass, "VehicleData"},
             {"totalCoin", kBtPrimitive, {}}, {"fuel", kBtPrimitive, {}}}, true);
        classDescription[kPlayerData] = describe("PlayerData",
            {{"username", kBtString, {}}, {"selectedBrand", kBtPrimitive, {}},
             {"selectedBus", kBtPrimitive, {}}}, true);
        classDescription[kVehicleData] = describe("VehicleData",
            {{"vehicles", kBtSystemClass, recordList("OwnedVehicles")}}, true);
        classDescription[kOwnedVehicles] = describe("OwnedVehicles",
            {{"brandIndex", kBtPrimitive, {}},
             {"ownedBuses", kBtSystemClass, recordList("OwnedBusData")},
             {"ownedSkins", kBtSystemClass, recordList("SkinData")}}, true);
        classDescription[kOwnedBusData] = describe("OwnedBusData",
            {{"busIndex", kBtPrimitive, {}}, {"skinIndex", kBtPrimitive, {}}}, true);
        classDescription[kSkinData] = describe("SkinData",
            {{"busIndex", kBtPrimitive, {}}, {"skins", kBtSystemClass, listOf("System.Int32", kCoreLibraryFullName)}},
            true);
        classDescription[kListOwnedVehicles] =
            describe(recordList("OwnedVehicles"), listMembers("OwnedVehicles[]", false), false);
        classDescription[kListOwnedBusData] =
            describe(recordList("OwnedBusData"), listMembers("OwnedBusData[]", false), false);
        classDescription[kListSkinData] =
            describe(recordList("SkinData"), listMembers("SkinData[]", false), false);
        classDescription[kListInt] =
            describe(listOf("System.Int32", kCoreLibraryFullName), listMembers({}, true), false);
        const char* elements[3] = {"OwnedVehicles", "OwnedBusData", "SkinData"};
        for (int i = 0; i < 3; ++i) {
            auto& out = arrayElementType[i];
            out.push_back(kBtClass);
            putString(out, elements[i]);
            putI32(out, kLibraryId);
        }
    }
};

const Layout& layoutFor(std::string_view module) {
    static const Layout standard(kGameModuleFullName);
    if (module == kGameModuleFullName) return standard;
    thread_local std::unique_ptr<Layout> other;
    if (!other || other->module != module) other = std::make_unique<Layout>(module);
    return *other;
}

class Writer {
public:
    Writer(const Layout& layout, std::vector<std::uint8_t>& out) : layout_(layout), out_(out) {}

    void write(Kind rootKind, const void* root) {
        static const std::uint8_t header[] = {kSerializedStreamHeader, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                              1, 0, 0, 0, 0, 0, 0, 0};
        out_.insert(out_.end(), std::begin(header), std::end(header));
        const std::int32_t rootId = nextId_++;
        ids_.emplace(root, rootId);
        lastLookup_ = root;
        queue_.push_back({rootKind, root, rootId});
        for (std::size_t i = 0; i < queue_.size(); ++i) {
            Pending p = queue_[i];  // copy: writing may grow the queue
            writeObject(p);
        }
        out_.push_back(kMessageEnd);
    }

private:
    struct Pending {
        Kind kind;
        const void* object;
        std::int32_t id;
    };

    // A member or slot that refers to a record: null, or a reference to its (possibly new) id.
    void recordRef(Kind kind, const void* record) {
        if (!record) {
            out_.push_back(kObjectNull);
            return;
        }
        auto [it, isNew] = ids_.try_emplace(record, nextId_);
        if (isNew) queue_.push_back({kind, record, nextId_});
        lookedUp(record);
        reference(it->second);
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
        out_.push_back(kMemberReference);
        putI32(out_, id);
    }

    void beginClass(Kind kind, std::int32_t id) {
        const bool gameClass = kind < kListOwnedVehicles;
        if (gameClass && !libraryWritten_) {
            libraryWritten_ = true;
            out_.push_back(kBinaryLibrary);
            putI32(out_, nextId_++);  // 2: only the root's id was handed out before
            lastLookup_ = &libraryWritten_;
            putString(out_, layout_.module);
        }
        std::int32_t& first = classId_[kind];
        if (first != 0) {
            out_.push_back(kClassWithId);
            putI32(out_, id);
            putI32(out_, first);
            return;
        }
        first = id;
        out_.push_back(gameClass ? kClassWithMembersAndTypes : kSystemClassWithMembersAndTypes);
        putI32(out_, id);
        const auto& d = layout_.classDescription[kind];
        out_.insert(out_.end(), d.begin(), d.end());
    }

    template <class T>
    void writeList(Kind kind, Kind arrayKind, const NetList<T>& list, std::int32_t id) {
        beginClass(kind, id);
        itemsRef(arrayKind, list);
        putI32(out_, list.Count());
        putI32(out_, list.version());
    }

    void nullRun(std::int32_t count) {
        if (count == 1) {
            out_.push_back(kObjectNull);
        } else if (count < 256) {
            out_.push_back(kObjectNullMultiple256);
            out_.push_back(static_cast<std::uint8_t>(count));
        } else {
            out_.push_back(kObjectNullMultiple);
            putI32(out_, count);
        }
    }

    template <class R>
    void writeRecordArray(Kind arrayKind, Kind elementKind, const NetList<std::shared_ptr<R>>& list,
                          std::int32_t id) {
        out_.push_back(kBinaryArray);
        putI32(out_, id);
        out_.push_back(kArraySingle);
        putI32(out_, 1);  // rank
        putI32(out_, list.capacity());
        const auto& t = layout_.arrayElementType[arrayKind - kArrayOwnedVehicles];
        out_.insert(out_.end(), t.begin(), t.end());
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
        out_.push_back(kArraySinglePrimitive);
        putI32(out_, id);
        putI32(out_, list.capacity());
        out_.push_back(kPtInt32);
        for (int v : list) putI32(out_, v);
        out_.resize(out_.size() + 4 * static_cast<std::size_t>(list.capacity() - list.Count()), 0);
    }

    void writeObject(const Pending& p) {
        switch (p.kind) {
            case kUserData: {
                const auto& u = *static_cast<const UserData*>(p.object);
                beginClass(p.kind, p.id);
                recordRef(kPlayerData, u.playerData.get());
                recordRef(kVehicleData, u.ownedVehicles.get());
                putI32(out_, u.totalCoin);
                putI32(out_, u.fuel);
                break;
            }
            case kPlayerData: {
                const auto& d = *static_cast<const PlayerData*>(p.object);
                beginClass(p.kind, p.id);
                if (d.username) {
                    out_.push_back(kBinaryObjectString);
                    putI32(out_, nextId_);
                    lookedUp(&*d.username);
                    putString(out_, *d.username);
                } else {
                    out_.push_back(kObjectNull);
                }
                putI32(out_, d.selectedBrand);
                putI32(out_, d.selectedBus);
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
                putI32(out_, o.brandIndex);
                listRef(kListOwnedBusData, &o.ownedBuses);
                listRef(kListSkinData, &o.ownedSkins);
                break;
            }
            case kOwnedBusData: {
                const auto& b = *static_cast<const OwnedBusData*>(p.object);
                beginClass(p.kind, p.id);
                putI32(out_, b.busIndex);
                putI32(out_, b.skinIndex);
                break;
            }
            case kSkinData: {
                const auto& s = *static_cast<const SkinData*>(p.object);
                beginClass(p.kind, p.id);
                putI32(out_, s.busIndex);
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
    std::vector<std::uint8_t>& out_;
    std::int32_t nextId_ = 1;
    bool libraryWritten_ = false;
    const void* lastLookup_ = nullptr;
    std::vector<Pending> queue_;
    std::unordered_map<const void*, std::int32_t> ids_;  // records only: they may be shared
    std::array<std::int32_t, kClassKinds> classId_{};     // first object of each class
    std::array<std::int32_t, 4> emptyArrayId_{};          // the shared empty array per element type
};

template <class T> constexpr Kind kindOf();
template <> constexpr Kind kindOf<UserData>() { return kUserData; }
template <> constexpr Kind kindOf<PlayerData>() { return kPlayerData; }
template <> constexpr Kind kindOf<VehicleData>() { return kVehicleData; }
template <> constexpr Kind kindOf<OwnedVehicles>() { return kOwnedVehicles; }
template <> constexpr Kind kindOf<OwnedBusData>() { return kOwnedBusData; }
template <> constexpr Kind kindOf<SkinData>() { return kSkinData; }

}  // namespace

template <SaveRoot T>
std::vector<std::uint8_t> NrbfSerialize(const T& root, std::string_view moduleFullName) {
    std::vector<std::uint8_t> out;
    out.reserve(2048);
    Writer(layoutFor(moduleFullName), out).write(kindOf<T>(), &root);
    return out;
}

template std::vector<std::uint8_t> NrbfSerialize(const UserData&, std::string_view);
template std::vector<std::uint8_t> NrbfSerialize(const PlayerData&, std::string_view);
template std::vector<std::uint8_t> NrbfSerialize(const VehicleData&, std::string_view);
template std::vector<std::uint8_t> NrbfSerialize(const OwnedVehicles&, std::string_view);
template std::vector<std::uint8_t> NrbfSerialize(const OwnedBusData&, std::string_view);
template std::vector<std::uint8_t> NrbfSerialize(const SkinData&, std::string_view);
