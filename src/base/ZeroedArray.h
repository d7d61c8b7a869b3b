// Vectors for the large tables a model load fills: their memory comes zeroed
// and resize() does not write the zeros again, so every page is touched once,
// by the code that fills it. Fresh pages are slow to touch (the system maps
// and clears each one on its first write); a table of 2 MB or more is mapped
// on its own and asks for huge pages, which cut the number of those faults
// by 512. Small tables come from calloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "base/ParallelWork.h"

namespace zeroed {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

// Length of the mapping for `bytes`: whole small pages.
inline std::size_t mappedLength(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

// `bytes` of fresh zero pages mapped on their own, starting on a huge-page
// boundary and asked for in huge pages; null when the system refuses.
inline void* mapHuge(std::size_t bytes)
{
    const std::size_t length = mappedLength(bytes);
    // Map a huge page more, then give back the ends.
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + length + kHugePage;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* p = reinterpret_cast<void*>(aligned);
    // Only a hint: without huge pages the memory is ordinary pages.
    madvise(p, length, MADV_HUGEPAGE);
    return p;
}

inline void unmapHuge(void* p, std::size_t bytes)
{
    if (p) munmap(p, mappedLength(bytes));
}

// Zeroed memory for `bytes`: a mapping of its own when it is large.
inline void* allocate(std::size_t bytes)
{
    if (bytes < kHugePage) {
        if (void* p = std::calloc(bytes ? bytes : 1, 1)) return p;
        throw std::bad_alloc();
    }
    if (void* p = mapHuge(bytes)) return p;
    throw std::bad_alloc();
}

inline void release(void* p, std::size_t bytes)
{
    if (bytes < kHugePage) {
        std::free(p);
    } else {
        unmapHuge(p, bytes);
    }
}

}  // namespace zeroed

template <typename T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(zeroed::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) { zeroed::release(p, n * sizeof(T)); }
    // Value-less construction leaves the zeros in place.
    template <typename U>
    void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
    template <typename U>
    bool operator==(const ZeroedAllocator<U>&) const { return true; }
    template <typename U>
    bool operator!=(const ZeroedAllocator<U>&) const { return false; }
};

template <typename T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

// Makes `vector` `count` zeros in fresh memory, writing none of them (a type
// with a constructor of its own is still constructed, after its pages were
// mapped on every core: the construction writes them all anyway).
template <typename T>
void assignZeroed(ZeroedVector<T>& vector, std::size_t count)
{
    ZeroedVector<T>().swap(vector);
    if (!std::is_trivially_default_constructible<T>::value && count != 0) {
        vector.reserve(count);
        parallel::touchPages(vector.data(), count * sizeof(T));
    }
    vector.resize(count);
}
