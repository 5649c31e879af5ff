// BulletMemory.cpp - Bullet's allocations from the engine's block pool.
//
// A route slice holds thousands of static colliders, and each is several small Bullet
// allocations (its shape, its collision object, its broadphase entry and tree nodes). From the
// general heap, unloading a slice meant tens of thousands of free() calls, and the heap later
// paid again to merge the freed chunks. From the pool each is a pointer write.
//
// Every block carries 16 bytes in front of it: its pooled size, and the heap pointer to free
// when it did not come from the pool. That pointer sits exactly where Bullet's own aligned
// allocator keeps its heap pointer, so a block Bullet allocated before useBulletMemory() (with
// its default allocator) is freed correctly too. Like that allocator (which allocates with
// calloc), every block comes zeroed. Under AddressSanitizer Bullet keeps its own allocator.
#include "engine/physics/BulletMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <LinearMath/btAlignedAllocator.h>

#include "engine/core/BlockPool.h"

namespace eng::physics {

namespace {
constexpr std::size_t kHeader = 16;

struct Header {
    std::size_t pooledBytes;  // header included; 0 for a heap block
    void* heap;               // the heap pointer to free, or null for a pooled block
};
static_assert(sizeof(Header) == kHeader);

void* allocate(std::size_t size, int alignment) {
    const std::size_t align = alignment > int(kHeader) ? std::size_t(alignment) : kHeader;
    if (align == kHeader && size + kHeader <= blockpool::kMaxBytes) {
        auto* h = static_cast<Header*>(blockpool::take(size + kHeader));
        h->pooledBytes = size + kHeader;
        h->heap = nullptr;
        std::memset(h + 1, 0, size);
        return h + 1;
    }
    void* heap = std::malloc(size + kHeader + align);
    if (!heap) return nullptr;
    auto at = (reinterpret_cast<std::uintptr_t>(heap) + kHeader + align - 1) & ~(std::uintptr_t(align) - 1);
    auto* h = reinterpret_cast<Header*>(at) - 1;
    h->pooledBytes = 0;
    h->heap = heap;
    std::memset(h + 1, 0, size);
    return h + 1;
}

void release(void* p) {
    if (!p) return;
    Header* h = static_cast<Header*>(p) - 1;
    if (h->heap) std::free(h->heap);
    else blockpool::give(h, h->pooledBytes);
}
}  // namespace

void useBulletMemory() {
    if (!blockpool::kPooled) return;
    static const bool installed = [] {
        btAlignedAllocSetCustomAligned(allocate, release);
        return true;
    }();
    (void)installed;
}

}  // namespace eng::physics
