// CountingAllocator.h - a counting heap for one benchmark program: replaces malloc and its
// kin (and so operator new, which calls malloc) for the whole process, shared libraries
// included, forwarding to glibc's own allocator and counting every block handed out. A
// benchmark reports the heap allocations of the code it times with it. Include it in exactly
// one file of a program: it defines the functions.
//
//   benchcount::Scope s;          // counts from here...
//   ... the timed work ...
//   s.allocations(), s.bytes()    // ...to here (every thread)
//
// With BENCH_ALLOC_TRACE=N in the environment, the first N allocations made while a Scope
// opened with trace=true is alive print a backtrace to stderr (resolve the addresses with
// addr2line -f -C -e PROGRAM): the way to find where a frame allocates.
#pragma once

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace benchcount {

inline std::atomic<unsigned long long> gAllocations{0};
inline std::atomic<unsigned long long> gBytes{0};
inline std::atomic<long> gTraceLeft{0};
inline thread_local bool gInTrace = false;

inline void note(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(n, std::memory_order_relaxed);
    if (gTraceLeft.load(std::memory_order_relaxed) <= 0 || gInTrace) return;
    if (gTraceLeft.fetch_sub(1) <= 0) return;
    gInTrace = true;  // backtrace() may allocate the first time
    void* frames[32];
    int k = ::backtrace(frames, 32);
    char line[64];
    int len = std::snprintf(line, sizeof line, "--- allocation of %zu bytes\n", n);
    if (::write(STDERR_FILENO, line, size_t(len)) < 0) {}
    ::backtrace_symbols_fd(frames, k, STDERR_FILENO);
    gInTrace = false;
}

// Counts the allocations made between its construction and the calls of its readers.
class Scope {
public:
    explicit Scope(bool trace = false) : a0_(gAllocations.load()), b0_(gBytes.load()) {
        if (!trace) return;
        if (const char* t = std::getenv("BENCH_ALLOC_TRACE")) gTraceLeft.store(std::atol(t));
    }
    ~Scope() { gTraceLeft.store(0); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // Ends the count (and the tracing); the readers give the figures up to here from then on.
    void stop() {
        if (stopped_) return;
        a1_ = gAllocations.load();
        b1_ = gBytes.load();
        stopped_ = true;
        gTraceLeft.store(0);
    }
    unsigned long long allocations() const { return (stopped_ ? a1_ : gAllocations.load()) - a0_; }
    unsigned long long bytes() const { return (stopped_ ? b1_ : gBytes.load()) - b0_; }

private:
    unsigned long long a0_, b0_, a1_ = 0, b1_ = 0;
    bool stopped_ = false;
};

}  // namespace benchcount

extern "C" {
void* malloc(std::size_t n) {
    benchcount::note(n);
    return __libc_malloc(n);
}
void* calloc(std::size_t k, std::size_t n) {
    benchcount::note(k * n);
    return __libc_calloc(k, n);
}
void* realloc(void* p, std::size_t n) {
    benchcount::note(n);
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t a, std::size_t n) {
    benchcount::note(n);
    return __libc_memalign(a, n);
}
void* aligned_alloc(std::size_t a, std::size_t n) {
    benchcount::note(n);
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, std::size_t a, std::size_t n) {
    benchcount::note(n);
    void* p = __libc_memalign(a, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
