// BlockPool.cpp - per-thread free lists of small blocks (see BlockPool.h).
#include "engine/core/BlockPool.h"

#include <new>

namespace eng::blockpool {

namespace {
constexpr std::size_t kGrain = 16;
constexpr std::size_t kChunkBytes = 64 * 1024;
// The link lives in the free block's own first bytes, so the lists need no memory of their own.
struct FreeBlock { FreeBlock* next; };
struct Lists {
    FreeBlock* free[kMaxBytes / kGrain] = {};
    char* cursor = nullptr;
    char* end = nullptr;
};
thread_local Lists tLists;
}  // namespace

void* take(std::size_t size) {
    if (!kPooled) return ::operator new(size);
    // Sizes 1 to 16 give class 0, 17 gives 1 and 1024 gives 63, the last list; 0 would wrap to a
    // huge index.
    const std::size_t cls = (size - 1) / kGrain;
    Lists& l = tLists;
    if (FreeBlock* b = l.free[cls]) {
        l.free[cls] = b->next;
        return b;
    }
    const std::size_t bytes = (cls + 1) * kGrain;
    // Both pointers start null, so a thread's first take finds 0 bytes left and allocates.
    if (std::size_t(l.end - l.cursor) < bytes) {  // the rest of the old chunk stays unused
        l.cursor = static_cast<char*>(::operator new(kChunkBytes));
        l.end = l.cursor + kChunkBytes;
    }
    void* p = l.cursor;
    l.cursor += bytes;
    return p;
}

void give(void* p, std::size_t size) noexcept {
    if (!kPooled) {
        ::operator delete(p);
        return;
    }
    // A size from a larger class would make a later take hand out a block too short for its
    // caller.
    const std::size_t cls = (size - 1) / kGrain;
    auto* b = static_cast<FreeBlock*>(p);
    b->next = tLists.free[cls];
    tLists.free[cls] = b;
}

}  // namespace eng::blockpool
