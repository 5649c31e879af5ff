// Nrbf.h — the binary codec of the save file: MS-NRBF, the object-graph format written by .NET's
// BinaryFormatter, restricted to the six save records (SaveRecords.h).
//
// Writing reproduces the reference writer byte for byte: ids handed out in order of first
// encounter, the game module's library record as id 2, objects breadth first, ClassWithId for
// later objects of a class, runs of null slots folded, lists as the core library's generic list
// class with their capacity and version, and all empty lists of one element type sharing one
// empty backing array (in .NET they share a static empty array).
//
// Reading accepts what this writer and the reference writer produce, and more of the format:
// forward references, ids with gaps, shared arrays, any library name (classes are matched by
// name), classes with or without member types, inline strings or references to them, backing
// arrays longer than the list. The bytes are untrusted: every length, count and id is checked
// against the bytes that remain and against the limits in NrbfLimits, so truncated, garbled or
// hostile input yields an error value, never a crash, a hang or a large allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "state/save/SaveRecords.h"

// Full name of the game's module, written in the library record and inside the list class names.
// It is the name a C# assembly called "Assembly-CSharp" (without a version attribute) gets, so
// a .NET program with the same classes reads and writes exactly the same bytes.
inline constexpr std::string_view kGameModuleFullName =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
// Full name of the .NET core library, the home of System.Int32 in the int list's class name.
inline constexpr std::string_view kCoreLibraryFullName =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

// Bounds the reader enforces. A real save is a few hundred bytes with a few dozen objects; these
// leave room for thousands of buses while keeping the worst case at a few megabytes.
struct NrbfLimits {
    std::size_t maxInputBytes = 4u << 20;  // larger input is refused outright
    std::size_t maxObjects = 50000;        // objects and class definitions in one stream
    std::size_t maxSlots = 100000;         // member values, array slots and member descriptions
    std::size_t maxListElements = 100000;  // list elements materialised into records, in total
    int maxNesting = 64;                   // depth of objects written inline inside others
    // A stream in the writer's own layout is read by a one-pass fast path that accepts exactly
    // those streams and gives the same graph; false sends every stream through the general
    // parser (tests compare the two).
    bool fastPath = true;
};

enum class LoadStatus {
    Ok,         // value holds the root record
    NotFound,   // the file does not exist
    IoError,    // the file exists but could not be read
    Corrupt,    // the bytes are not a readable stream of the save records
    WrongRoot,  // a readable stream whose root is another type; value is null
};

const char* ToString(LoadStatus status);

template <class T>
struct LoadResult {
    LoadStatus status = LoadStatus::Corrupt;
    std::shared_ptr<T> value;  // set only when status is Ok
    std::string error;         // one line for the log when status is not Ok

    bool ok() const { return status == LoadStatus::Ok; }
};

// The record types that can be the root of a stream. Each is a class in the game module.
template <class T>
concept SaveRoot = std::is_same_v<T, UserData> || std::is_same_v<T, PlayerData> ||
                   std::is_same_v<T, VehicleData> || std::is_same_v<T, OwnedVehicles> ||
                   std::is_same_v<T, OwnedBusData> || std::is_same_v<T, SkinData>;

// Serialises the graph rooted at `root`. `moduleFullName` replaces the game module's name (tests
// use it to check that readers match classes by name, not by library). Never throws except
// std::bad_alloc.
template <SaveRoot T>
std::vector<std::uint8_t> NrbfSerialize(const T& root,
                                        std::string_view moduleFullName = kGameModuleFullName);

// Parses one stream and rebuilds the graph with its shared references. Status Ok with the root,
// WrongRoot when the root object is not a T, Corrupt with a reason otherwise. Never throws.
template <SaveRoot T>
LoadResult<T> NrbfDeserialize(std::span<const std::uint8_t> bytes, const NrbfLimits& limits = {});

// The class name of a stream's root object (for messages and tools), or an error text prefixed
// with "error: " when the stream cannot be parsed.
std::string NrbfRootClassName(std::span<const std::uint8_t> bytes, const NrbfLimits& limits = {});
