#pragma once
// Memory for large arrays that are filled at once (the rows of a long list,
// the working room of its sorts). Such an array is placed on two-megabyte
// boundaries and asks the kernel for large pages, so that filling fresh
// memory costs one page fault per two megabytes rather than one per four
// kilobytes; first faults are most of the cost of filling fresh memory. Small
// arrays come from the ordinary heap.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace plat {

template <class T>
struct LargePageAllocator {
    using value_type = T;
    static constexpr std::size_t kLargePage = std::size_t(2) << 20;
    // From this size on an array is placed on large pages.
    static constexpr std::size_t kLargeFrom = kLargePage / 4;

    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        void* p = nullptr;
        if (bytes < kLargeFrom) {
            p = std::malloc(bytes == 0 ? 1 : bytes);
        } else {
            const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
            p = std::aligned_alloc(kLargePage, rounded);
#ifdef MADV_HUGEPAGE
            if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
        }
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) { return true; }
};

template <class T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

}  // namespace plat
