// CountingCasts.h - counts the dynamic_casts a benchmark program makes: replaces the C++
// runtime's __dynamic_cast (what every dynamic_cast between classes calls) with a version that
// counts and forwards to the runtime's own. Include it in exactly one file of a program.
//
//   long before = benchcasts::count();  ... the timed work ...  benchcasts::count() - before
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <cstddef>

namespace benchcasts {
inline std::atomic<long> gCount{0};
inline long count() { return gCount.load(std::memory_order_relaxed); }
}  // namespace benchcasts

extern "C" void* __dynamic_cast(const void* object, const void* fromType, const void* toType, std::ptrdiff_t hint) {
    using Cast = void* (*)(const void*, const void*, const void*, std::ptrdiff_t);
    static Cast runtime = reinterpret_cast<Cast>(dlsym(RTLD_NEXT, "__dynamic_cast"));
    benchcasts::gCount.fetch_add(1, std::memory_order_relaxed);
    return runtime(object, fromType, toType, hint);
}
