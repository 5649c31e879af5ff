// BlockPool.h - small memory blocks for things the engine makes and frees in large numbers
// (scene objects and components, the physics backend's Bullet objects): free lists, one per
// 16-byte size class up to kMaxBytes, carved out of 64 KiB chunks. Taking and giving back a
// block is a pointer write, so freeing a route slice of ten thousand objects costs no heap
// work (no free() per object, no later consolidation of freed chunks), and blocks made
// together sit together in memory. Chunks are kept for reuse, never returned.
//
// The lists are per thread, so no lock is needed (a block given back on another thread simply
// joins that thread's list). Blocks are 16-byte aligned. Under AddressSanitizer every block
// comes from the general heap instead (kPooled is false), so that use after free is still
// caught.
#pragma once

#include <cstddef>
#include <new>

namespace eng::blockpool {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPooled = false;
#else
inline constexpr bool kPooled = true;
#endif
#else
inline constexpr bool kPooled = true;
#endif

inline constexpr std::size_t kMaxBytes = 1024;

// A block of `size` bytes (1..kMaxBytes).
void* take(std::size_t size);
// Gives back a block from take(size), with the same size.
void give(void* p, std::size_t size) noexcept;

// A base for types made and freed in large numbers: `new` of a derived type takes its memory
// from the pool. Only for types deleted through their own type (no virtual destructor needed).
struct Pooled {
    static void* operator new(std::size_t size) { return size <= kMaxBytes ? take(size) : ::operator new(size); }
    static void operator delete(void* p, std::size_t size) noexcept {
        if (size <= kMaxBytes) give(p, size);
        else ::operator delete(p);
    }
};

}  // namespace eng::blockpool
