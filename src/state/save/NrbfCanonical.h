// NrbfCanonical.h — the reader's fast path for streams in the writer's own layout (see
// NrbfCanonical.cpp). Used by NrbfDeserialize; not for other callers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "state/save/Nrbf.h"
#include "state/save/NrbfLayout.h"

namespace nrbf {

// The root record of a stream laid out exactly as the writer lays out a graph rooted at a
// record of `rootKind`, or null when the stream differs from that layout in any way (the
// general parser then reads it). May throw std::bad_alloc.
std::shared_ptr<void> ReadCanonical(std::span<const std::uint8_t> bytes, Kind rootKind, const NrbfLimits& limits);

}  // namespace nrbf
