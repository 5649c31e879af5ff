// NrbfReader.cpp — reads an MS-NRBF stream back into save records.
//
// Two passes. The first parses the bytes into a flat table of objects (classes, arrays, strings)
// keyed by id, without interpreting them; that is where every length and count is checked
// against the bytes that remain and against NrbfLimits. The second binds the table to records,
// starting at the root: classes are matched by name (the library they name does not matter),
// members by name, and each object id becomes one record, so shared references stay shared.
// Because references are resolved only in the second pass, an object may be referenced before
// it appears in the stream.
//
// All failures are thrown as ReadError inside this file and turned into a LoadResult at the
// public functions; nothing escapes them.
#include <stdexcept>
#include <unordered_map>
#include <algorithm>

#include "state/save/Nrbf.h"
#include "state/save/NrbfCanonical.h"
#include "state/save/NrbfFormat.h"

// The switch has no default, so a compiler can warn when a new status is left out. The final
// return covers values outside the enum.
const char* ToString(LoadStatus status) {
    switch (status) {
        case LoadStatus::Ok: return "ok";
        case LoadStatus::NotFound: return "not found";
        case LoadStatus::IoError: return "i/o error";
        case LoadStatus::Corrupt: return "corrupt";
        case LoadStatus::WrongRoot: return "wrong root type";
    }
    return "unknown";
}

namespace {

using namespace nrbf;

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn, it can end a branch of a function that returns a value, as in member(), without
// a dummy return after it.
[[noreturn]] void fail(const std::string& message) { throw ReadError(message); }

// A member value or array slot.
struct Value {
    // NullRun and End are signals from record() to its caller and are never stored in the value
    // table. OtherPrimitive marks a value that was stepped over, its content not kept. Null comes
    // first and is the default, so freshly resized slots read as null.
    enum Kind : std::uint8_t { Null, Int32, OtherPrimitive, Ref, NullRun, End };
    Kind kind = Null;
    std::int32_t number = 0;  // the Int32, the referenced id, or the null run's length
};

// The name is a view into the input bytes, like the other string views in these tables, so the
// caller's span must stay alive until binding is done.
struct MemberInfo {
    std::string_view name;
    BinaryType type = kBtObject;
    PrimitiveType primitive = kPtInt32;
};

// When typed is false, a primitive member arrives as its own record with a type code in front, and
// the members keep the default type kBtObject.
struct ClassInfo {
    std::string_view name;
    std::uint32_t firstMember = 0, memberCount = 0;  // range in memberInfos
    bool typed = false;  // member types known: primitives are stored raw
};

// Contents are referred to by index ranges instead of pointers, because the value table may move
// as it grows during parsing.
struct Object {
    enum Kind : std::uint8_t { Class, RecordArray, PrimitiveArray, String };
    Kind kind = Class;
    PrimitiveType primitive = kPtInt32;  // element type of a PrimitiveArray
    std::uint32_t classIndex = 0;         // Class: index into classes
    std::uint32_t first = 0, count = 0;   // Class/RecordArray: range in values; PrimitiveArray: count
    std::string_view data;                // String: UTF-8 bytes; PrimitiveArray: raw little-endian
};

// A result of 0 means there is no fixed size. primitiveType() uses it to refuse such element types
// in arrays, which also keeps primitiveArray() from dividing by zero.
int fixedSize(PrimitiveType t) {
    switch (t) {
        case kPtBoolean: case kPtByte: case kPtSByte: return 1;
        case kPtInt16: case kPtUInt16: return 2;
        case kPtInt32: case kPtUInt32: case kPtSingle: return 4;
        case kPtInt64: case kPtUInt64: case kPtDouble: case kPtTimeSpan: case kPtDateTime: return 8;
        default: return 0;  // Char and Decimal vary; Null and String are not primitives of a member
    }
}

// Assembling the number byte by byte works for unaligned addresses and for either host byte order.
// FE FF FF FF gives -2.
std::int32_t readLe32(const std::uint8_t* p) {
    std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(u);
}

// Object id -> index. Ids the reference writer hands out are small and dense, so those live in
// a direct table (bounded, at most 64 Ki entries); any other id goes to a hash map.
class IdIndex {
public:
    static constexpr std::int32_t kDense = 1 << 16;

    // Returns false, leaving the first entry in place, when the id is already known. Callers turn
    // that into a "defined twice" error.
    bool insert(std::int32_t id, std::uint32_t index) {
        if (id > 0 && id < kDense) {
            const auto at = static_cast<std::size_t>(id);
            // Grows to fit the id, at least doubling and never below 64 entries. Id 1 makes 64
            // entries, id 64 then makes 128, while id 60000 as the first one makes 60001.
            if (at >= dense_.size()) dense_.resize(std::max<std::size_t>({at + 1, dense_.size() * 2, 64}), 0);
            if (dense_[at] != 0) return false;
            dense_[at] = index + 1;
            used_ = std::max(used_, at + 1);
            return true;
        }
        // Zero and negative ids end up here as well as large ones, so every 32-bit id is accepted.
        return sparse_.emplace(id, index).second;
    }
    // For a dense id the pointer leads to found_, which the next find() on this index overwrites.
    // Read the number through it before looking up another id.
    const std::uint32_t* find(std::int32_t id) const {
        if (id > 0 && id < kDense) {
            const auto at = static_cast<std::size_t>(id);
            if (at >= dense_.size() || dense_[at] == 0) return nullptr;
            found_ = dense_[at] - 1;
            return &found_;
        }
        auto it = sparse_.find(id);
        return it == sparse_.end() ? nullptr : &it->second;
    }

    // Empties the index but keeps its memory for the next stream (up to a modest size).
    void reset() {
        // Only the first used_ entries can be non-zero, so clearing them is enough: if the highest
        // dense id was 500, 501 entries are wiped, however large the table is.
        if (dense_.size() > 4096) std::vector<std::uint32_t>().swap(dense_);
        else std::fill(dense_.begin(), dense_.begin() + static_cast<std::ptrdiff_t>(std::min(used_, dense_.size())), 0);
        used_ = 0;
        sparse_.clear();
    }

private:
    std::size_t used_ = 0;
    std::vector<std::uint32_t> dense_;  // index + 1; 0 = absent
    std::unordered_map<std::int32_t, std::uint32_t> sparse_;
    mutable std::uint32_t found_ = 0;
};

// Per class of the stream: what the binder last matched it against, so that the name
// comparisons run once per class, not once per object. Keys are the addresses of literals.
struct ClassCache {
    // A match is tested by comparing pointers first. One class holds a single key, either as a
    // record or as a list, and an empty cache simply means the names are compared in full.
    const char* matched = nullptr;  // record name or list element name this class matches
    // Four slots fit the largest record, UserData with its four members. A further name would
    // still be found by the scan in member(), just without being remembered.
    const char* memberKey[4] = {};
    std::uint32_t memberIndex[4] = {};
};

// The tables of one parse. Kept per thread between parses so that reading a save does not
// allocate them afresh each time; release() drops memory beyond a modest size.
struct Tables {
    std::vector<ClassInfo> classes;
    std::vector<MemberInfo> memberInfos;
    std::vector<Object> objects;
    std::vector<Value> values;
    // Three separate id spaces. classById is keyed by the id of the object whose record carried
    // the class description, and a library may have the same number as an object without a clash.
    IdIndex objectById, classById, libraries;
    std::vector<std::string_view> libraryNames;
    // Used by the binder:
    std::vector<ClassCache> classCache;             // per class index
    std::vector<std::uint8_t> bindState;            // per object index
    std::vector<std::shared_ptr<void>> records;     // per object index, once bound

    // clear() keeps each vector's capacity, which is what makes the next parse on this thread
    // cheap.
    void reset() {
        classes.clear();
        memberInfos.clear();
        objects.clear();
        values.clear();
        libraryNames.clear();
        classCache.clear();
        bindState.clear();
        records.clear();  // drops the references to the last graph
        objectById.reset();
        classById.reset();
        libraries.reset();
    }
    // Swapping with an empty temporary is what gives the memory back, since clear() alone would
    // keep it. So one huge stream doesn't pin its memory to the thread for good.
    void release() {
        if (values.capacity() > 16384) std::vector<Value>().swap(values);
        if (objects.capacity() > 4096) std::vector<Object>().swap(objects);
        if (memberInfos.capacity() > 4096) std::vector<MemberInfo>().swap(memberInfos);
        if (classes.capacity() > 1024) std::vector<ClassInfo>().swap(classes);
        if (libraryNames.capacity() > 1024) std::vector<std::string_view>().swap(libraryNames);
        // records is resized together with bindState, to one entry per object, so one capacity
        // test decides for both.
        if (bindState.capacity() > 4096) {
            std::vector<std::uint8_t>().swap(bindState);
            std::vector<std::shared_ptr<void>>().swap(records);
        }
        if (classCache.capacity() > 1024) std::vector<ClassCache>().swap(classCache);
        // Tables below the thresholds keep their memory but must still be emptied, as they hold
        // views into the finished stream and references to its records.
        reset();
    }
};

// Parser and Binder share this one set, so a thread can have one parse in progress at a time:
// constructing a second Parser would wipe the tables of the first.
Tables& threadTables() {
    thread_local Tables tables;
    return tables;
}

// Construct it, call parse() once, then read the public tables for as long as the parser lives.
// The destructor empties them, so whatever is to outlast it has to be copied out.
class Parser {
public:
    Parser(std::span<const std::uint8_t> bytes, const NrbfLimits& limits)
        : classes(tables_.classes), memberInfos(tables_.memberInfos), objects(tables_.objects),
          values(tables_.values), objectById(tables_.objectById), bytes_(bytes), limits_(limits) {
        tables_.reset();
    }
    // Also runs when parse() throws, because the object is fully constructed by then. A failed
    // read therefore leaves no stale entries behind.
    ~Parser() { tables_.release(); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void parse() {
        // Checked before anything is reserved, since the reservations below grow with the input
        // size.
        if (bytes_.size() > limits_.maxInputBytes)
            fail("stream is " + std::to_string(bytes_.size()) + " bytes, more than the limit of " +
                 std::to_string(limits_.maxInputBytes));
        if (u8() != kSerializedStreamHeader) fail("not an NRBF stream: no serialization header");
        // Typical streams hold about one object per 40 bytes and one value per 10.
        objects.reserve(std::min(bytes_.size() / 32 + 8, limits_.maxObjects));
        // A hint for speed that the limits cap. An input of 8000 bytes reserves 1008 values and
        // 258 objects, unless a limit is lower.
        values.reserve(std::min(bytes_.size() / 8 + 8, limits_.maxSlots));
        rootId = i32();
        i32();  // header id: -1 from .NET, unused
        const std::int32_t major = i32(), minor = i32();
        if (major != 1 || minor != 0)
            fail("unsupported stream version " + std::to_string(major) + "." + std::to_string(minor));
        // Each round reads one top-level object with everything nested in it. The returned Ref can
        // be dropped because addObject() has already filed the object under its id.
        for (;;) {
            const std::size_t at = pos_;
            Value v = record(0, false, true);
            if (v.kind == Value::End) break;
            if (v.kind != Value::Ref) fail("byte " + std::to_string(at) + ": a bare value outside any object");
        }
        // The end record has to be the last byte of the input; extra data counts as corruption.
        if (pos_ != bytes_.size())
            fail(std::to_string(bytes_.size() - pos_) + " bytes follow the end of the stream");
    }

    std::int32_t rootId = 0;
private:
    // Has to be declared ahead of the references below: members are initialised in declaration
    // order, and those references bind to parts of tables_.
    Tables& tables_ = threadTables();
public:
    std::vector<ClassInfo>& classes;
    std::vector<MemberInfo>& memberInfos;
    std::vector<Object>& objects;
    std::vector<Value>& values;
    IdIndex& objectById;

private:
    // --- primitive reads, each checked against the bytes that remain ---
    [[noreturn]] void truncated(std::size_t need) {
        fail("truncated at byte " + std::to_string(pos_) + ": " + std::to_string(need) + " more bytes needed, " +
             std::to_string(bytes_.size() - pos_) + " left");
    }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    // The one place that advances pos_, so every read is bounds-checked here. Because pos_ never
    // passes the end, the subtraction in remaining() can't wrap, and comparing n with it avoids an
    // overflowing pos_ + n.
    const std::uint8_t* take(std::size_t n) {
        if (n > remaining()) truncated(n);
        const std::uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::uint8_t u8() { return *take(1); }
    std::int32_t i32() { return readLe32(take(4)); }
    // Reads a non-negative 32-bit count. With minBytesEach set, a count that the remaining bytes
    // can't hold fails before memory is sized by it: 1000 names of at least one byte each don't
    // fit in 300 bytes. Array lengths pass 0, because one short null run can stand for many slots.
    std::int32_t count(const char* what, std::size_t minBytesEach) {
        const std::int32_t n = i32();
        if (n < 0) fail(std::string("negative ") + what + " " + std::to_string(n));
        if (minBytesEach && static_cast<std::size_t>(n) > remaining() / minBytesEach)
            fail(std::string(what) + " " + std::to_string(n) + " exceeds the " + std::to_string(remaining()) +
                 " bytes left");
        return n;
    }
    // Undoes the seven-bit length prefix: AC 02 gives 44 + (2 << 7) = 300. The result is a view
    // into the input, not a copy.
    std::string_view string() {
        std::uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            // Shifts run 0, 7, 14, 21, 28, so a sixth prefix byte is refused before its shift
            // could exceed the width of the number.
            if (shift > 28) fail("byte " + std::to_string(pos_) + ": string length prefix is too long");
            const std::uint8_t b = u8();
            length |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        const auto* p = take(length);
        return {reinterpret_cast<const char*>(p), length};
    }
    // The byte is already consumed when the check fails, hence pos_ - 1 in the message. For arrays
    // the element must also have a fixed size, which rules out Char and Decimal.
    PrimitiveType primitiveType(bool forArray) {
        const std::uint8_t t = u8();
        const bool valid = t >= kPtBoolean && t <= kPtUInt64 && t != 4;
        if (!valid || (forArray && fixedSize(static_cast<PrimitiveType>(t)) == 0))
            fail("byte " + std::to_string(pos_ - 1) + ": unsupported primitive type " + std::to_string(t));
        return static_cast<PrimitiveType>(t);
    }
    // Keeps the number of an Int32 and steps over all other types. Even an unwanted value must be
    // consumed to its exact length, or the next read would start in the middle of it.
    Value primitive(PrimitiveType t) {
        if (t == kPtInt32) return {Value::Int32, i32()};
        if (t == kPtChar) {
            const std::uint8_t lead = u8();
            // A Char is stored as UTF-8, so its first byte tells how many follow: 41 has none, C3
            // one, E2 two and F0 three.
            const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
            take(static_cast<std::size_t>(extra));
        } else if (t == kPtDecimal) {
            // A Decimal is stored as text with a length prefix, so reading it as a string skips
            // exactly its bytes.
            string();
        } else {
            take(static_cast<std::size_t>(fixedSize(t)));
        }
        return {Value::OtherPrimitive, 0};
    }

    // --- bookkeeping ---
    void useSlots(std::size_t n) {
        // Must be called before the value table grows. Since each growth is preceded by this
        // check, values.size() never exceeds maxSlots and the subtraction can't wrap.
        if (n > limits_.maxSlots - values.size())
            fail("more than " + std::to_string(limits_.maxSlots) + " values in the stream");
    }
    // Objects and class descriptions draw on one common limit. The index handed to the id table is
    // the position that push_back is about to fill, so nothing may be added to objects in between.
    std::uint32_t addObject(std::int32_t id, Object object) {
        if (objects.size() + classes.size() >= limits_.maxObjects)
            fail("more than " + std::to_string(limits_.maxObjects) + " objects in the stream");
        const auto index = static_cast<std::uint32_t>(objects.size());
        if (!objectById.insert(id, index)) fail("object id " + std::to_string(id) + " is defined twice");
        objects.push_back(object);
        return index;
    }

    // --- records ---
    ClassInfo classInfo(bool typed) {
        ClassInfo info;
        info.typed = typed;
        info.name = string();
        // Each member name takes at least its one length byte, so a count above the bytes left
        // can't be genuine.
        const std::int32_t n = count("member count", 1);
        if (static_cast<std::size_t>(n) > limits_.maxSlots - memberInfos.size())
            fail("class descriptions with too many members");
        info.firstMember = static_cast<std::uint32_t>(memberInfos.size());
        info.memberCount = static_cast<std::uint32_t>(n);
        memberInfos.resize(memberInfos.size() + static_cast<std::size_t>(n));
        // The span stays valid because memberInfos doesn't grow again in this function.
        const std::span<MemberInfo> members(memberInfos.data() + info.firstMember, info.memberCount);
        for (auto& m : members) m.name = string();
        if (typed) {
            for (auto& m : members) {
                const std::uint8_t t = u8();
                if (t > kBtPrimitiveArray) fail("byte " + std::to_string(pos_ - 1) + ": bad member type " + std::to_string(t));
                m.type = static_cast<BinaryType>(t);
            }
            // The details come in a separate column after all the type codes, which is why this is
            // a second loop. Type names and library ids are read just to move past them; binding
            // looks at the class of the actual object instead.
            for (auto& m : members) {
                if (m.type == kBtPrimitive || m.type == kBtPrimitiveArray) m.primitive = primitiveType(m.type == kBtPrimitiveArray);
                else if (m.type == kBtSystemClass) string();
                else if (m.type == kBtClass) { string(); i32(); }
            }
        }
        return info;
    }

    // Consumes a library id and checks that its record came earlier. The name behind it isn't
    // used.
    void library(const char* what) {
        const std::int32_t id = i32();
        if (!tables_.libraries.find(id))
            fail(std::string(what) + " names library " + std::to_string(id) + ", which was not defined before");
    }

    // Finds or reads the class description, sets aside a slot for each member, registers the
    // object, then reads the members. It returns a Ref, so to the parent a nested object looks the
    // same as a reference to one.
    Value classObject(std::uint8_t type, int depth) {
        const std::int32_t id = i32();
        std::uint32_t classIndex;
        // This short form borrows an earlier description. If object 5 carried the full one, object
        // 9 can name 5 as its metadata id. An object that itself borrowed its class isn't in
        // classById and can't be named that way.
        if (type == kClassWithId) {
            const std::int32_t metadataId = i32();
            const std::uint32_t* known = tables_.classById.find(metadataId);
            if (!known)
                fail("object " + std::to_string(id) + " refers to class of object " + std::to_string(metadataId) +
                     ", which has not appeared yet");
            classIndex = *known;
        } else {
            const bool typed = type == kClassWithMembersAndTypes || type == kSystemClassWithMembersAndTypes;
            ClassInfo info = classInfo(typed);
            // The library id follows the description only in these two record types; the system
            // class forms don't have one, and reading it there would shift everything after it.
            if (type == kClassWithMembersAndTypes || type == kClassWithMembers) library("class");
            if (objects.size() + classes.size() >= limits_.maxObjects) fail("too many classes in the stream");
            classIndex = static_cast<std::uint32_t>(classes.size());
            classes.push_back(std::move(info));
            if (!tables_.classById.insert(id, classIndex)) fail("object id " + std::to_string(id) + " is defined twice");
        }
        // Taken by value, since a nested object may add classes and move the vector.
        const std::size_t n = classes[classIndex].memberCount;
        const std::size_t firstMember = classes[classIndex].firstMember;
        useSlots(n);
        // The object's slots are set aside before its members are read, so they stay contiguous
        // while nested objects append theirs behind. An object with 4 members at slots 0 to 3 may
        // hold one whose 3 members take slots 4 to 6.
        const auto first = static_cast<std::uint32_t>(values.size());
        values.resize(values.size() + n);
        // Registered ahead of its members, so a nested object that reuses this id is caught as a
        // duplicate.
        addObject(id, {Object::Class, kPtInt32, classIndex, first, static_cast<std::uint32_t>(n), {}});
        const bool typed = classes[classIndex].typed;
        for (std::size_t i = 0; i < n; ++i) {
            // Index afresh each time: parsing a nested object may grow memberInfos.
            const MemberInfo& m = memberInfos[firstMember + i];
            Value v;
            // With known types a primitive is stored bare, without a record byte. Every other
            // member starts with a record of its own: an object, a reference, a null or a string.
            if (typed && m.type == kBtPrimitive) v = primitive(m.primitive);
            else v = record(depth + 1, false, false);
            // Written through the index, because reading the member may have moved the value
            // table.
            values[first + i] = v;
        }
        return {Value::Ref, id};
    }

    // Sets aside the slots first, as classObject() does, so that elements nested in the array
    // don't split its range. The length comes from count() and is never negative.
    Value recordArray(std::int32_t id, std::int32_t length, int depth) {
        if (static_cast<std::size_t>(length) > limits_.maxSlots) fail("array of " + std::to_string(length) + " slots is too long");
        useSlots(static_cast<std::size_t>(length));
        const auto first = static_cast<std::uint32_t>(values.size());
        values.resize(values.size() + static_cast<std::size_t>(length));
        addObject(id, {Object::RecordArray, kPtInt32, 0, first, static_cast<std::uint32_t>(length), {}});
        // The index moves by one for an element and by the run's length for nulls: in an array of
        // 4, one reference and a run of 3 take i from 0 to 1 to 4. A run of 0 adds nothing but
        // uses up input, so the loop still ends.
        for (std::int32_t i = 0; i < length;) {
            Value v = record(depth + 1, true, false);
            if (v.kind == Value::NullRun) {
                if (v.number > length - i) fail("array " + std::to_string(id) + ": run of nulls overflows the array");
                i += v.number;  // the slots are already null
                continue;
            }
            values[first + static_cast<std::uint32_t>(i++)] = v;
        }
        return {Value::Ref, id};
    }

    // The elements stay in the input as raw bytes and are decoded when a list is bound. Both
    // callers get t from primitiveType(true), so size isn't zero, and dividing the bytes left
    // keeps the length check free of overflow.
    Value primitiveArray(std::int32_t id, std::int32_t length, PrimitiveType t) {
        const auto size = static_cast<std::size_t>(fixedSize(t));
        if (static_cast<std::size_t>(length) > remaining() / size)
            fail("array " + std::to_string(id) + " of " + std::to_string(length) + " elements exceeds the bytes left");
        const auto* p = take(static_cast<std::size_t>(length) * size);
        addObject(id, {Object::PrimitiveArray, t, 0, 0, static_cast<std::uint32_t>(length),
                       {reinterpret_cast<const char*>(p), static_cast<std::size_t>(length) * size}});
        return {Value::Ref, id};
    }

    Value binaryArray(int depth) {
        const std::int32_t id = i32();
        const std::uint8_t shape = u8();
        const std::int32_t rank = i32();
        // Other shapes and ranks carry further lengths or lower bounds at this point, which the
        // reads below don't expect.
        if (shape != kArraySingle || rank != 1)
            fail("array " + std::to_string(id) + ": only single-dimension arrays are supported");
        const std::int32_t length = count("array length", 0);
        const std::uint8_t t = u8();
        if (t > kBtPrimitiveArray) fail("array " + std::to_string(id) + ": bad element type " + std::to_string(t));
        if (t == kBtPrimitive) return primitiveArray(id, length, primitiveType(true));
        // An array whose elements are themselves primitive arrays: the inner element code is
        // consumed, and the elements then follow as ordinary records. As in classInfo(), the
        // declared type isn't kept.
        if (t == kBtPrimitiveArray) primitiveType(false);
        else if (t == kBtSystemClass) string();
        else if (t == kBtClass) { string(); library("array"); }
        return recordArray(id, length, depth);
    }

    // Reads one record where a value is expected. Library records are absorbed on the way.
    Value record(int depth, bool inArray, bool topLevel) {
        // Nested objects come back here through classObject() and recordArray(), so this bound
        // limits the depth of the call stack for a given stream.
        if (depth > limits_.maxNesting) fail("objects nested deeper than " + std::to_string(limits_.maxNesting));
        for (;;) {
            const std::size_t at = pos_;
            const std::uint8_t type = u8();
            // inArray admits runs of nulls, which make sense only among array slots. topLevel
            // admits the end record and refuses bare values. A record in the wrong place breaks
            // out of the switch and reaches the failure after it.
            switch (type) {
                case kBinaryLibrary: {
                    const std::int32_t id = i32();
                    const std::string_view name = string();
                    auto& names = tables_.libraryNames;
                    if (names.size() >= limits_.maxObjects) fail("too many libraries");
                    if (!tables_.libraries.insert(id, static_cast<std::uint32_t>(names.size())))
                        fail("library id " + std::to_string(id) + " is defined twice");
                    names.push_back(name);
                    // A library record yields no value, so the loop goes on to the record after it
                    // at the same depth.
                    continue;
                }
                case kClassWithId:
                case kSystemClassWithMembers:
                case kClassWithMembers:
                case kSystemClassWithMembersAndTypes:
                case kClassWithMembersAndTypes: return classObject(type, depth);
                case kBinaryObjectString: {
                    const std::int32_t id = i32();
                    const std::string_view s = string();
                    addObject(id, {Object::String, kPtInt32, 0, 0, 0, s});
                    return {Value::Ref, id};
                }
                case kBinaryArray: return binaryArray(depth);
                case kArraySinglePrimitive: {
                    // Id and length are read in separate statements because C++ doesn't fix the
                    // order in which function arguments are evaluated.
                    const std::int32_t id = i32();
                    const std::int32_t length = count("array length", 0);
                    return primitiveArray(id, length, primitiveType(true));
                }
                case kArraySingleObject:
                case kArraySingleString: {
                    const std::int32_t id = i32();
                    return recordArray(id, count("array length", 0), depth);
                }
                case kMemberPrimitiveTyped:
                    // Used where no type is known in advance, such as a member of an untyped class
                    // or a slot of an object array, so the type code comes first.
                    if (!topLevel) return primitive(primitiveType(false));
                    break;
                case kMemberReference:
                    if (!topLevel) return {Value::Ref, i32()};
                    break;
                case kObjectNull:
                    if (!topLevel) return {Value::Null, 0};
                    break;
                case kObjectNullMultiple256:
                    if (inArray) return {Value::NullRun, u8()};
                    break;
                case kObjectNullMultiple:
                    if (inArray) return {Value::NullRun, count("null run", 0)};
                    break;
                case kMessageEnd:
                    if (topLevel) return {Value::End, 0};
                    break;
                default: break;
            }
            fail("byte " + std::to_string(at) + ": unexpected record type " + std::to_string(type));
        }
    }

    std::span<const std::uint8_t> bytes_;
    const NrbfLimits& limits_;
    std::size_t pos_ = 0;

};

// These names must match the class names in the stream. isClass() also uses the literal's address
// as a cache key; an address that differs merely costs one string comparison.
template <class T> constexpr const char* recordName();
template <> constexpr const char* recordName<UserData>() { return "UserData"; }
template <> constexpr const char* recordName<PlayerData>() { return "PlayerData"; }
template <> constexpr const char* recordName<VehicleData>() { return "VehicleData"; }
template <> constexpr const char* recordName<OwnedVehicles>() { return "OwnedVehicles"; }
template <> constexpr const char* recordName<OwnedBusData>() { return "OwnedBusData"; }
template <> constexpr const char* recordName<SkinData>() { return "SkinData"; }

// Turns the parsed object table into records.
class Binder {
public:
    Binder(const Parser& doc, const NrbfLimits& limits) : doc_(doc), limits_(limits) {}

    // Returns null for an unknown id, which lets the caller word its own message for a missing
    // root. object() is the variant that fails instead.
    const Object* find(std::int32_t id) const {
        const std::uint32_t* index = doc_.objectById.find(id);
        return index ? &doc_.objects[*index] : nullptr;
    }
    // Valid only for objects of kind Class; the others carry a classIndex of 0 that has no
    // meaning.
    std::string_view className(const Object& o) const { return doc_.classes[o.classIndex].name; }

    template <class R>
    std::shared_ptr<R> bindRecord(std::int32_t id) {
        const Object& o = object(id);
        if (!isClass(o, recordName<R>()))
            fail(std::string("object ") + std::to_string(id) + " should be a " + recordName<R>() + " but is " +
                 describe(o));
        // The object table no longer changes once parsing is over, so an object's position can be
        // computed from its address.
        const auto index = static_cast<std::size_t>(&o - doc_.objects.data());
        // Emptied when the parser was constructed, so empty means this is the first record bound.
        // Both tables get one entry per object.
        if (state_.empty()) {
            state_.resize(doc_.objects.size(), kUnbound);
            records_.resize(doc_.objects.size());
        }
        // Only an object whose class is named like R is ever bound as R, so the record stored
        // for an index always has type R.
        if (state_[index] == kBound) return std::static_pointer_cast<R>(records_[index]);
        // The object is still being filled further up the call stack, so it contains itself. Going
        // on would recurse without end.
        if (state_[index] == kInProgress) fail("reference cycle through object " + std::to_string(id));
        state_[index] = kInProgress;
        auto r = std::make_shared<R>();
        // Binds everything the record refers to, which may call bindRecord() again for other ids.
        // The tables have their final size by now, so the indexed entries stay put.
        fill(*r, o);
        state_[index] = kBound;
        records_[index] = r;
        return r;
    }

private:
    std::string describe(const Object& o) const {
        switch (o.kind) {
            case Object::Class: return "a " + std::string(className(o));
            case Object::RecordArray: return "an array";
            case Object::PrimitiveArray: return "a primitive array";
            case Object::String: return "a string";
        }
        return "unknown";
    }
    const Object& object(std::int32_t id) const {
        const Object* o = find(id);
        if (!o) fail("reference to object " + std::to_string(id) + ", which the stream does not contain");
        return *o;
    }
    // Sized on first use, when the number of classes is final. Like className(), it may be called
    // only for objects of kind Class.
    ClassCache& cache(const Object& o) {
        if (cache_.empty()) cache_.resize(doc_.classes.size());
        return cache_[o.classIndex];
    }
    // Compares the name once per class and remembers the literal, so later objects of the same
    // class pass on the pointer test alone.
    bool isClass(const Object& o, const char* name) {
        if (o.kind != Object::Class) return false;
        ClassCache& c = cache(o);
        if (c.matched == name) return true;
        if (className(o) != name) return false;
        c.matched = name;
        return true;
    }
    // Finds a member's value by name. The position is remembered per class, while o.first differs
    // per object, so one cached index serves all objects of that class. The name must be a string
    // literal, since its address is the cache key.
    const Value& member(const Object& o, std::string_view name) {
        ClassCache& c = cache(o);
        // Slots are filled from the front, so the first empty one ends the search.
        for (int k = 0; k < 4 && c.memberKey[k]; ++k)
            if (c.memberKey[k] == name.data()) return doc_.values[o.first + c.memberIndex[k]];
        const auto& info = doc_.classes[o.classIndex];
        for (std::size_t i = 0; i < info.memberCount; ++i) {
            if (doc_.memberInfos[info.firstMember + i].name != name) continue;
            // Takes the first free slot. When all four are taken nothing is stored, and the name
            // is simply looked up again next time.
            for (int k = 0; k < 4; ++k) {
                if (c.memberKey[k]) continue;
                c.memberKey[k] = name.data();
                c.memberIndex[k] = static_cast<std::uint32_t>(i);
                break;
            }
            return doc_.values[o.first + i];
        }
        fail(std::string(info.name) + " has no member " + std::string(name));
    }
    int intMember(const Object& o, std::string_view name) {
        const Value& v = member(o, name);
        // Other number types aren't converted: a member stored as Int64 was kept as OtherPrimitive
        // and fails here.
        if (v.kind != Value::Int32) fail(std::string(className(o)) + "." + std::string(name) + " is not an Int32");
        return v.number;
    }
    template <class R>
    std::shared_ptr<R> recordMember(const Object& o, std::string_view name) {
        return recordValue<R>(member(o, name), name);
    }
    template <class R>
    std::shared_ptr<R> recordValue(const Value& v, std::string_view what) {
        // A null stays a null pointer in the record. Anything else has to be a reference, whose
        // number is the object id.
        if (v.kind == Value::Null) return nullptr;
        if (v.kind != Value::Ref) fail(std::string(what) + " is not a reference");
        return bindRecord<R>(v.number);
    }
    std::optional<std::string> stringMember(const Object& o, std::string_view name) {
        const Value& v = member(o, name);
        // Keeps a null string apart from an empty one: null becomes nullopt, while a string of
        // length 0 becomes "".
        if (v.kind == Value::Null) return std::nullopt;
        const Object* s = v.kind == Value::Ref ? &object(v.number) : nullptr;
        if (!s || s->kind != Object::String) fail(std::string(className(o)) + "." + std::string(name) + " is not a string");
        // Copied, because the view points into the caller's bytes while the record lives on.
        return std::string(s->data);
    }

    // The list object behind a member: checks its class and returns it with its backing array.
    std::pair<const Object*, const Object*> listObject(const Object& owner, std::string_view name, std::string_view element) {
        const Value& v = member(owner, name);
        // Unlike a record member, a list member may not be null; that is reported as an error.
        if (v.kind != Value::Ref) fail(std::string(className(owner)) + "." + std::string(name) + " is not a list reference");
        const Object& list = object(v.number);
        const std::string_view prefix = kListClassPrefix;
        const char* key = element.data() + 1;  // distinct from the key of the element's own class
        bool isList = list.kind == Object::Class && cache(list).matched == key;
        if (!isList && list.kind == Object::Class) {
            const std::string_view cls = className(list);
            // Needs the prefix, the element, a comma and the closing "]]"; the library name in
            // between isn't compared. The comma keeps "SkinData" from matching a longer name that
            // starts the same way. The length test comes first, so the indexing after it stays in
            // range.
            isList = cls.size() > prefix.size() + element.size() + 3 && cls.substr(0, prefix.size()) == prefix &&
                     cls.substr(prefix.size(), element.size()) == element && cls[prefix.size() + element.size()] == ',' &&
                     cls.substr(cls.size() - 2) == "]]";
            if (isList) cache(list).matched = key;
        }
        if (!isList) fail(std::string(className(owner)) + "." + std::string(name) + " is not a list of " + std::string(element));
        const Value& items = member(list, "_items");
        if (items.kind != Value::Ref) fail("list " + std::to_string(v.number) + " has no backing array");
        return {&list, &object(items.number)};
    }
    template <class T>
    void finishList(NetList<T>& out, const Object& list, const Object& array, std::vector<T> items) {
        // The stored version and the full length of the backing array go along with the elements,
        // because the elements alone would not tell either.
        out.Restore(std::move(items), static_cast<int>(array.count), intMember(list, "_version"));
    }
    // The backing array may be longer than the list: with _size 3 and an array of 4, the first
    // three slots are used and the fourth is ignored. A negative or larger _size fails.
    std::size_t listSize(const Object& list, const Object& array) {
        const int size = intMember(list, "_size");
        if (size < 0 || static_cast<std::uint32_t>(size) > array.count)
            fail("list size " + std::to_string(size) + " does not fit its backing array of " + std::to_string(array.count));
        // The total runs over all lists of this binder. A list reached through two members is
        // built and counted twice, so repeated references to one large array still meet the limit.
        listElements_ += static_cast<std::size_t>(size);
        if (listElements_ > limits_.maxListElements) fail("more than " + std::to_string(limits_.maxListElements) + " list elements");
        return static_cast<std::size_t>(size);
    }
    template <class R>
    void recordList(const Object& owner, std::string_view name, NetList<std::shared_ptr<R>>& out) {
        auto [list, array] = listObject(owner, name, recordName<R>());
        if (array->kind != Object::RecordArray) fail(std::string(className(owner)) + "." + std::string(name) + ": backing store is not an array");
        const std::size_t size = listSize(*list, *array);
        std::vector<std::shared_ptr<R>> items;
        items.reserve(size);
        // Each element is checked by bindRecord() against R, so the array's declared element type
        // needn't be. Null slots become null pointers and keep their place in the list.
        for (std::size_t i = 0; i < size; ++i) items.push_back(recordValue<R>(doc_.values[array->first + i], name));
        finishList(out, *list, *array, std::move(items));
    }
    // The elements sit in the input as raw bytes instead of value slots, so they are decoded here,
    // four bytes each. listSize() has made sure that size doesn't exceed the array's count, which
    // keeps p + 4 * i inside the data.
    void intList(const Object& owner, std::string_view name, NetList<int>& out) {
        auto [list, array] = listObject(owner, name, "System.Int32");
        if (array->kind != Object::PrimitiveArray || array->primitive != kPtInt32)
            fail(std::string(className(owner)) + "." + std::string(name) + ": backing store is not an Int32 array");
        const std::size_t size = listSize(*list, *array);
        std::vector<int> items(size);
        const auto* p = reinterpret_cast<const std::uint8_t*>(array->data.data());
        for (std::size_t i = 0; i < size; ++i) items[i] = readLe32(p + 4 * i);
        finishList(out, *list, *array, std::move(items));
    }

    // The fill() overloads look members up by name, so their order in the stream is free and extra
    // members are ignored. A missing member or one of the wrong type fails the whole load.
    void fill(UserData& r, const Object& o) {
        r.playerData = recordMember<PlayerData>(o, "playerData");
        r.ownedVehicles = recordMember<VehicleData>(o, "ownedVehicles");
        r.totalCoin = intMember(o, "totalCoin");
        r.fuel = intMember(o, "fuel");
    }
    void fill(PlayerData& r, const Object& o) {
        r.username = stringMember(o, "username");
        r.selectedBrand = intMember(o, "selectedBrand");
        r.selectedBus = intMember(o, "selectedBus");
    }
    // The element type is deduced from the target list, so changing the field's type also changes
    // which class name is expected in the stream.
    void fill(VehicleData& r, const Object& o) { recordList(o, "vehicles", r.vehicles); }
    void fill(OwnedVehicles& r, const Object& o) {
        r.brandIndex = intMember(o, "brandIndex");
        recordList(o, "ownedBuses", r.ownedBuses);
        recordList(o, "ownedSkins", r.ownedSkins);
    }
    void fill(OwnedBusData& r, const Object& o) {
        r.busIndex = intMember(o, "busIndex");
        r.skinIndex = intMember(o, "skinIndex");
    }
    void fill(SkinData& r, const Object& o) {
        r.busIndex = intMember(o, "busIndex");
        intList(o, "skins", r.skins);
    }

    const Parser& doc_;
    const NrbfLimits& limits_;
    std::size_t listElements_ = 0;
    enum : std::uint8_t { kUnbound, kInProgress, kBound };
    // The same tables the parser filled, so the binder has to run on the parser's thread and while
    // the parser is alive.
    Tables& tables_ = threadTables();
    std::vector<ClassCache>& cache_ = tables_.classCache;
    std::vector<std::uint8_t>& state_ = tables_.bindState;
    std::vector<std::shared_ptr<void>>& records_ = tables_.records;
};

// Both callers deal with a missing root before calling this. Record arrays and primitive arrays
// get the same wording.
std::string rootDescription(const Parser& p, const Object* root) {
    if (!root) return "";
    switch (root->kind) {
        case Object::Class: return std::string(p.classes[root->classIndex].name);
        case Object::String: return "System.String";
        default: return "an array";
    }
}

}  // namespace

template <SaveRoot T>
LoadResult<T> NrbfDeserialize(std::span<const std::uint8_t> bytes, const NrbfLimits& limits) {
    LoadResult<T> result;
    try {
        if (limits.fastPath) {
            // A null result isn't an error; it sends the stream to the general parser below. The
            // call sits inside the try block, so running out of memory there is reported like any
            // other failure.
            if (auto root = nrbf::ReadCanonical(bytes, nrbf::kindOf<T>(), limits)) {
                // The record comes back as a void pointer. The cast relies on having asked for the
                // kind that belongs to T.
                result.value = std::static_pointer_cast<T>(std::move(root));
                result.status = LoadStatus::Ok;
                return result;
            }
        }
        Parser parser(bytes, limits);
        parser.parse();
        Binder binder(parser, limits);
        const Object* root = binder.find(parser.rootId);
        if (!root) fail("the root object " + std::to_string(parser.rootId) + " is missing");
        // Tested ahead of bindRecord(), which would report the same mismatch as Corrupt. Callers
        // can thus tell an intact stream with another root from a damaged one.
        if (root->kind != Object::Class || binder.className(*root) != recordName<T>()) {
            result.status = LoadStatus::WrongRoot;
            result.error = "the root object is " + rootDescription(parser, root) + ", not " + recordName<T>();
            return result;
        }
        result.value = binder.template bindRecord<T>(parser.rootId);
        result.status = LoadStatus::Ok;
    } catch (const ReadError& e) {
        // The partly built graph is released as the exception unwinds, since result.value is
        // assigned only after binding has succeeded.
        result.status = LoadStatus::Corrupt;
        result.error = e.what();
    } catch (const std::bad_alloc&) {
        // Not a ReadError, so it needs its own clause to get a readable message; it must stand
        // before the std::exception clause, which would catch it as well.
        result.status = LoadStatus::Corrupt;
        result.error = "out of memory while reading the stream";
    } catch (const std::exception& e) {
        result.status = LoadStatus::Corrupt;
        result.error = e.what();
    }
    if (!result.ok()) result.value.reset();
    return result;
}

// Parses the whole stream but binds nothing, so it can also name a root class that isn't a save
// record. Failures come back as text starting with "error: ", not as exceptions.
std::string NrbfRootClassName(std::span<const std::uint8_t> bytes, const NrbfLimits& limits) {
    try {
        Parser parser(bytes, limits);
        parser.parse();
        const std::uint32_t* root = parser.objectById.find(parser.rootId);
        if (!root) return "error: the root object is missing";
        // The description is a copy, which matters because the parser empties its tables on
        // return.
        return rootDescription(parser, &parser.objects[*root]);
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

// The template's body is in this source file, so other files can link only to the root types
// instantiated here. A new root type needs a line here as well as its own recordName, kindOf and
// fill().
template LoadResult<UserData> NrbfDeserialize(std::span<const std::uint8_t>, const NrbfLimits&);
template LoadResult<PlayerData> NrbfDeserialize(std::span<const std::uint8_t>, const NrbfLimits&);
template LoadResult<VehicleData> NrbfDeserialize(std::span<const std::uint8_t>, const NrbfLimits&);
template LoadResult<OwnedVehicles> NrbfDeserialize(std::span<const std::uint8_t>, const NrbfLimits&);
template LoadResult<OwnedBusData> NrbfDeserialize(std::span<const std::uint8_t>, const NrbfLimits&);
template LoadResult<SkinData> NrbfDeserialize(std::span<const std::uint8_t>, const NrbfLimits&);
