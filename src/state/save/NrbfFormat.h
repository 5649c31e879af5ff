// NrbfFormat.h — record and type codes of MS-NRBF shared by the save-file writer and reader.
#pragma once

#include <cstdint>

namespace nrbf {

// The parser reads one of these bytes at the start of each record and switches on it. The numbers
// are part of the stored bytes, so an entry can't be renumbered without misreading existing
// streams.
enum RecordType : std::uint8_t {
    kSerializedStreamHeader = 0,
    kClassWithId = 1,
    kSystemClassWithMembers = 2,
    kClassWithMembers = 3,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kBinaryObjectString = 6,
    kBinaryArray = 7,
    kMemberPrimitiveTyped = 8,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kBinaryLibrary = 12,
    kObjectNullMultiple256 = 13,
    kObjectNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleObject = 16,
    kArraySingleString = 17,
    kMethodCall = 21,
    kMethodReturn = 22,
};

// The parser accepts a code with one upper-bound test against kBtPrimitiveArray, which relies on
// the codes running from 0 without gaps.
enum BinaryType : std::uint8_t {
    kBtPrimitive = 0,
    kBtString = 1,
    kBtObject = 2,
    kBtSystemClass = 3,
    kBtClass = 4,
    kBtObjectArray = 5,
    kBtStringArray = 6,
    kBtPrimitiveArray = 7,
};

// Code 4 is a gap that the parser's range check, kPtBoolean to kPtUInt64, has to exclude
// separately. kPtNull and kPtString lie above that range and are refused there.
enum PrimitiveType : std::uint8_t {
    kPtBoolean = 1,
    kPtByte = 2,
    kPtChar = 3,
    kPtDecimal = 5,
    kPtDouble = 6,
    kPtInt16 = 7,
    kPtInt32 = 8,
    kPtInt64 = 9,
    kPtSByte = 10,
    kPtSingle = 11,
    kPtTimeSpan = 12,
    kPtDateTime = 13,
    kPtUInt16 = 14,
    kPtUInt32 = 15,
    kPtUInt64 = 16,
    kPtNull = 17,
    kPtString = 18,
};

// The parser accepts kArraySingle with rank 1 and fails on the other shapes.
enum BinaryArrayType : std::uint8_t {
    kArraySingle = 0,
    kArrayJagged = 1,
    kArrayRectangular = 2,
    kArraySingleOffset = 3,
    kArrayJaggedOffset = 4,
    kArrayRectangularOffset = 5,
};

// The generic list's class name up to the element type: "System.Collections.Generic.List`1[[".
inline constexpr const char* kListClassPrefix = "System.Collections.Generic.List`1[[";

}  // namespace nrbf
