// NrbfCanonical.cpp — the reader's fast path: a stream laid out exactly as the writer (and the
// reference writer) lays it out is read straight into records in one pass, without the general
// parser's object table.
//
// The writer's layout is fixed by the graph: the header, the game module's library, then every
// object in the order its id was handed out (breadth first), each class described in full the
// first time and by ClassWithId after, records referred to by id, lists with their backing
// arrays, runs of nulls folded. This reader walks the same queue of objects the writer walked
// and expects each one's record, byte for byte where the bytes do not depend on the graph. Any
// difference, however small, makes it give up, and the general parser (NrbfReader.cpp) reads
// the stream instead and gives any error. So this path accepts only streams the general parser
// reads to the very same graph; it is a shortcut, never a second judge of the format. Every
// read is checked against the bytes that remain.
#include <cstring>
#include <memory>
#include <vector>

#include "state/save/NrbfCanonical.h"
#include "state/save/NrbfFormat.h"
#include "state/save/NrbfLayout.h"

namespace nrbf {

namespace {

constexpr std::int32_t kMaxId = 1 << 16;  // ids the writer hands out stay far below this

struct GiveUp {};  // thrown inside this file only: the stream is not in the writer's layout

Kind arrayOf(Kind list) { return Kind(list - kListOwnedVehicles + kArrayOwnedVehicles); }
Kind elementOf(Kind array) { return Kind(array - kArrayOwnedVehicles + kOwnedVehicles); }

// A list whose backing array comes later in the stream.
struct WaitingList {
    std::int32_t arrayId;
    Kind listKind;
    void* list;  // the NetList inside its record
    std::int32_t size, version;
};

struct Pending {
    Kind kind;
    std::int32_t id;
    void* object;  // the record, or the list inside its record
};

// One thread's tables, kept between streams.
struct State {
    std::vector<std::shared_ptr<void>> records;  // by id
    std::vector<std::uint8_t> kinds;             // by id: a Kind, kUnknownId, or kStringId
    std::vector<std::int32_t> arrayLength;       // by id, for arrays read so far (-1: not yet)
    std::vector<Pending> queue;
    std::vector<WaitingList> waiting;
    std::vector<std::shared_ptr<void>> scratchItems;
};
constexpr std::uint8_t kUnknownId = 0xFF, kStringId = 0xFE;

class Decoder {
public:
    Decoder(std::span<const std::uint8_t> bytes, const NrbfLimits& limits, State& st)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()), limits_(limits), st_(st),
          layout_(layoutFor(kGameModuleFullName)) {
        st_.records.clear();
        st_.kinds.clear();
        st_.arrayLength.clear();
        st_.queue.clear();
        st_.waiting.clear();
    }
    ~Decoder() {
        st_.records.clear();  // the graph belongs to the caller now (or is dropped)
        st_.scratchItems.clear();
    }

    std::shared_ptr<void> read(Kind rootKind) {
        static const std::uint8_t header[] = {kSerializedStreamHeader, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                              1, 0, 0, 0, 0, 0, 0, 0};
        expectBytes(header, sizeof header);
        newRecord(rootKind, 1);
        for (std::size_t i = 0; i < st_.queue.size(); ++i) {
            const Pending q = st_.queue[i];  // copy: decoding grows the queue
            if (q.kind < kListOwnedVehicles) gameRecord(q);
            else if (q.kind < kArrayOwnedVehicles) list(q);
            else array(q);
        }
        if (u8() != kMessageEnd || p_ != end_ || !st_.waiting.empty()) throw GiveUp{};
        return st_.records[1];
    }

private:
    // --- checked reads ---------------------------------------------------------------------
    const std::uint8_t* take(std::size_t n) {
        if (std::size_t(end_ - p_) < n) throw GiveUp{};
        const std::uint8_t* at = p_;
        p_ += n;
        return at;
    }
    std::uint8_t u8() { return *take(1); }
    std::int32_t i32() {
        const std::uint8_t* b = take(4);
        return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    }
    void expect(std::int32_t want) { if (i32() != want) throw GiveUp{}; }
    void expectByte(std::uint8_t want) { if (u8() != want) throw GiveUp{}; }
    void expectBytes(const std::uint8_t* want, std::size_t n) {
        if (std::memcmp(take(n), want, n) != 0) throw GiveUp{};
    }
    std::string_view string() {
        std::uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            if (shift > 28) throw GiveUp{};
            const std::uint8_t b = u8();
            length |= std::uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        return {reinterpret_cast<const char*>(take(length)), length};
    }

    // --- ids ---------------------------------------------------------------------------------
    // A fresh id: never seen before in this stream.
    void claim(std::int32_t id, std::uint8_t kind) {
        if (id <= 0 || id >= kMaxId) throw GiveUp{};
        const auto at = std::size_t(id);
        if (at >= st_.kinds.size()) {
            st_.kinds.resize(std::max(at + 1, st_.kinds.size() * 2), kUnknownId);
            st_.records.resize(st_.kinds.size());
            st_.arrayLength.resize(st_.kinds.size(), -1);
        }
        if (st_.kinds[at] != kUnknownId) throw GiveUp{};
        st_.kinds[at] = kind;
        if (++objects_ > limits_.maxObjects / 2) throw GiveUp{};  // near the limit: let the general parser decide
    }
    std::uint8_t kindOfId(std::int32_t id) const {
        return id > 0 && std::size_t(id) < st_.kinds.size() ? st_.kinds[std::size_t(id)] : kUnknownId;
    }

    template <class R>
    static std::shared_ptr<void> make() { return std::make_shared<R>(); }

    void* newRecord(Kind kind, std::int32_t id) {
        claim(id, kind);
        std::shared_ptr<void> r;
        switch (kind) {
            case kUserData: r = make<UserData>(); break;
            case kPlayerData: r = make<PlayerData>(); break;
            case kVehicleData: r = make<VehicleData>(); break;
            case kOwnedVehicles: r = make<OwnedVehicles>(); break;
            case kOwnedBusData: r = make<OwnedBusData>(); break;
            case kSkinData: r = make<SkinData>(); break;
            default: throw GiveUp{};
        }
        void* raw = r.get();
        st_.records[std::size_t(id)] = std::move(r);
        st_.queue.push_back({kind, id, raw});
        return raw;
    }

    // A member or array slot that refers to a record of `kind`: null, a record met before, or
    // a new one (queued, as the writer queued it).
    template <class R>
    std::shared_ptr<R> recordRef(Kind kind) {
        const std::uint8_t t = u8();
        if (t == kObjectNull) return nullptr;
        if (t != kMemberReference) throw GiveUp{};
        const std::int32_t id = i32();
        const std::uint8_t known = kindOfId(id);
        if (known == kUnknownId) newRecord(kind, id);
        else if (known != kind) throw GiveUp{};
        return std::static_pointer_cast<R>(st_.records[std::size_t(id)]);
    }

    // A list member: a new list object, queued.
    void listRef(Kind kind, void* list) {
        expectByte(kMemberReference);
        const std::int32_t id = i32();
        claim(id, kind);
        st_.queue.push_back({kind, id, list});
    }

    // --- records -----------------------------------------------------------------------------
    void beginClass(Kind kind, std::int32_t id) {
        if (kind < kListOwnedVehicles && !libraryRead_) {
            expectByte(kBinaryLibrary);
            expect(kLibraryId);
            if (string() != layout_.module) throw GiveUp{};
            libraryRead_ = true;
        }
        std::int32_t& first = classFirst_[kind];
        const std::uint8_t t = u8();
        expect(id);
        if (first != 0) {
            if (t != kClassWithId) throw GiveUp{};
            expect(first);
            return;
        }
        if (t != (kind < kListOwnedVehicles ? kClassWithMembersAndTypes : kSystemClassWithMembersAndTypes)) throw GiveUp{};
        const auto& d = layout_.classDescription[kind];
        expectBytes(d.data(), d.size());
        first = id;
    }

    void gameRecord(const Pending& q) {
        beginClass(q.kind, q.id);
        switch (q.kind) {
            case kUserData: {
                auto& r = *static_cast<UserData*>(q.object);
                r.playerData = recordRef<PlayerData>(kPlayerData);
                r.ownedVehicles = recordRef<VehicleData>(kVehicleData);
                r.totalCoin = i32();
                r.fuel = i32();
                break;
            }
            case kPlayerData: {
                auto& r = *static_cast<PlayerData*>(q.object);
                const std::uint8_t t = u8();
                if (t == kBinaryObjectString) {
                    claim(i32(), kStringId);
                    r.username = std::string(string());
                } else if (t != kObjectNull) {
                    throw GiveUp{};
                }
                r.selectedBrand = i32();
                r.selectedBus = i32();
                break;
            }
            case kVehicleData:
                listRef(kListOwnedVehicles, &static_cast<VehicleData*>(q.object)->vehicles);
                break;
            case kOwnedVehicles: {
                auto& r = *static_cast<OwnedVehicles*>(q.object);
                r.brandIndex = i32();
                listRef(kListOwnedBusData, &r.ownedBuses);
                listRef(kListSkinData, &r.ownedSkins);
                break;
            }
            case kOwnedBusData: {
                auto& r = *static_cast<OwnedBusData*>(q.object);
                r.busIndex = i32();
                r.skinIndex = i32();
                break;
            }
            case kSkinData: {
                auto& r = *static_cast<SkinData*>(q.object);
                r.busIndex = i32();
                listRef(kListInt, &r.skins);
                break;
            }
            default: throw GiveUp{};
        }
    }

    // A list: its backing array (new, or the one empty array its element type shares), size
    // and version. Its elements are set when the array's record is read.
    void list(const Pending& q) {
        beginClass(q.kind, q.id);
        expectByte(kMemberReference);
        const std::int32_t arrayId = i32();
        const std::int32_t size = i32();
        const std::int32_t version = i32();
        if (size < 0) throw GiveUp{};
        const Kind arrayKind = arrayOf(q.kind);
        const std::uint8_t known = kindOfId(arrayId);
        if (known == kUnknownId) {
            claim(arrayId, arrayKind);
            st_.queue.push_back({arrayKind, arrayId, nullptr});
        } else if (known != arrayKind) {
            throw GiveUp{};
        }
        st_.waiting.push_back({arrayId, q.kind, q.object, size, version});
        const std::int32_t length = st_.arrayLength[std::size_t(arrayId)];
        if (length > 0) throw GiveUp{};                    // only the empty array is shared
        if (length == 0) finishWaiting(arrayId, length);  // the shared empty array, read already
    }

    void array(const Pending& q) {
        if (q.kind == kArrayInt) {
            expectByte(kArraySinglePrimitive);
            expect(q.id);
            const std::int32_t length = i32();
            expectByte(kPtInt32);
            if (length < 0 || std::size_t(length) > std::size_t(end_ - p_) / 4) throw GiveUp{};
            ints_ = take(std::size_t(length) * 4);
            st_.arrayLength[std::size_t(q.id)] = length;
            finishWaiting(q.id, length);
            return;
        }
        expectByte(kBinaryArray);
        expect(q.id);
        expectByte(kArraySingle);
        expect(1);
        const std::int32_t length = i32();
        if (length < 0 || std::size_t(length) > limits_.maxSlots) throw GiveUp{};
        const auto& t = layout_.arrayElementType[q.kind - kArrayOwnedVehicles];
        expectBytes(t.data(), t.size());
        // The waiting list's size says how many slots are elements; the rest must be null.
        std::int32_t size = -1;
        for (const WaitingList& w : st_.waiting) if (w.arrayId == q.id) size = w.size;
        if (size < 0 || size > length) throw GiveUp{};
        auto& items = st_.scratchItems;
        items.clear();
        const Kind element = elementOf(q.kind);
        for (std::int32_t i = 0; i < length;) {
            if (p_ == end_) throw GiveUp{};
            const std::uint8_t t0 = *p_;
            if (t0 == kObjectNullMultiple256 || t0 == kObjectNullMultiple) {
                ++p_;
                const std::int32_t run = t0 == kObjectNullMultiple256 ? std::int32_t(u8()) : i32();
                if (run <= 0 || run > length - i) throw GiveUp{};
                for (std::int32_t k = 0; k < run; ++k, ++i) if (i < size) items.push_back(nullptr);
                continue;
            }
            std::shared_ptr<void> r;
            switch (element) {
                case kOwnedVehicles: r = recordRef<OwnedVehicles>(element); break;
                case kOwnedBusData: r = recordRef<OwnedBusData>(element); break;
                case kSkinData: r = recordRef<SkinData>(element); break;
                default: throw GiveUp{};
            }
            if (i >= size && r) throw GiveUp{};  // the writer leaves spare capacity null
            if (i < size) items.push_back(std::move(r));
            ++i;
        }
        st_.arrayLength[std::size_t(q.id)] = length;
        finishWaiting(q.id, length);
    }

    template <class R>
    void restore(void* list, std::int32_t length, std::int32_t version) {
        std::vector<std::shared_ptr<R>> out;
        out.reserve(st_.scratchItems.size());
        for (auto& r : st_.scratchItems) out.push_back(std::static_pointer_cast<R>(r));
        static_cast<NetList<std::shared_ptr<R>>*>(list)->Restore(std::move(out), length, version);
    }

    // Gives the lists waiting for array `id` their elements. Only an empty array may be shared.
    void finishWaiting(std::int32_t id, std::int32_t length) {
        int lists = 0;
        for (std::size_t k = 0; k < st_.waiting.size();) {
            WaitingList w = st_.waiting[k];
            if (w.arrayId != id) { ++k; continue; }
            if (++lists > 1 && length > 0) throw GiveUp{};
            if (w.size > length) throw GiveUp{};
            listElements_ += std::size_t(w.size);
            if (listElements_ > limits_.maxListElements) throw GiveUp{};
            if (w.size == 0) st_.scratchItems.clear();
            switch (w.listKind) {
                case kListOwnedVehicles: restore<OwnedVehicles>(w.list, length, w.version); break;
                case kListOwnedBusData: restore<OwnedBusData>(w.list, length, w.version); break;
                case kListSkinData: restore<SkinData>(w.list, length, w.version); break;
                case kListInt: {
                    std::vector<int> v(std::size_t(w.size));
                    for (std::int32_t i = 0; i < w.size; ++i) {
                        const std::uint8_t* b = ints_ + 4 * i;
                        v[std::size_t(i)] = int(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
                    }
                    static_cast<NetList<int>*>(w.list)->Restore(std::move(v), length, w.version);
                    break;
                }
                default: throw GiveUp{};
            }
            st_.waiting[k] = st_.waiting.back();
            st_.waiting.pop_back();
        }
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    const NrbfLimits& limits_;
    State& st_;
    const Layout& layout_;
    bool libraryRead_ = false;
    std::int32_t classFirst_[kClassKinds] = {};
    std::size_t objects_ = 0;
    std::size_t listElements_ = 0;
    const std::uint8_t* ints_ = nullptr;  // the int array being read
};

}  // namespace

std::shared_ptr<void> ReadCanonical(std::span<const std::uint8_t> bytes, Kind rootKind, const NrbfLimits& limits) {
    if (bytes.size() > limits.maxInputBytes) return nullptr;
    thread_local State state;
    try {
        Decoder d(bytes, limits, state);
        return d.read(rootKind);
    } catch (const GiveUp&) {
        return nullptr;
    }
}

}  // namespace nrbf
