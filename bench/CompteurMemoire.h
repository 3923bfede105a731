#pragma once
// Counts the bytes the program holds on the heap, for benchmarks that report
// memory per created object. Include in exactly one translation unit of a
// benchmark program: it replaces the global allocation functions.

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace kestrel::bench {

inline std::atomic<long long> octetsVivants{0};
inline std::atomic<long long> picOctets{0};

inline void noterAllocation(std::size_t n) {
    const long long v =
        octetsVivants.fetch_add(static_cast<long long>(n)) + static_cast<long long>(n);
    long long pic = picOctets.load();
    while (v > pic && !picOctets.compare_exchange_weak(pic, v)) {
    }
}

inline void reinitialiserPic() {
    picOctets.store(octetsVivants.load());
}

// Keeps freed memory in the process, as a long-running session does, so that
// a later run reuses pages already faulted in.
inline void garderLesPages() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
}

} // namespace kestrel::bench

// GCC cannot tell that these are the replacement allocation functions
// themselves and flags the malloc/free inside them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Inlined into a caller's delete of a small object, the header's offset looks
// out of bounds of that object to the optimiser: it is not, the block starts
// 16 bytes before it.
#pragma GCC diagnostic ignored "-Warray-bounds"

// Each block carries its size in a 16-byte header so that delete knows it.
void* operator new(std::size_t n) {
    void* p = std::malloc(n + 16);
    if (!p) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(p) = n;
    kestrel::bench::noterAllocation(n);
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
    if (p) {
        char* base = static_cast<char*>(p) - 16;
        kestrel::bench::octetsVivants.fetch_sub(
            static_cast<long long>(*reinterpret_cast<std::size_t*>(base)));
        std::free(base);
    }
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

#pragma GCC diagnostic pop
