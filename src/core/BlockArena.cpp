#include "core/BlockArena.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

}  // namespace

BlockArena::~BlockArena()
{
    reset(0);
}

void BlockArena::reset(std::size_t bytes)
{
    if (mapping_) munmap(mapping_, mappedSize_);
    mapping_ = nullptr;
    mappedSize_ = 0;
    block_ = nullptr;
    size_ = 0;
    used_ = 0;
    if (bytes == 0 || bytes > SIZE_MAX / 2) return;

    // A whole number of huge pages on a huge-page boundary, so that every
    // page of the block can be one.
    const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* mapping = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    mapping_ = mapping;
    mappedSize_ = size + kHugePage;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    block_ = reinterpret_cast<char*>(aligned);
    size_ = size;
    // Only a hint: without huge pages the block is ordinary memory.
    madvise(block_, size_, MADV_HUGEPAGE);
}

void* BlockArena::take(std::size_t bytes, std::size_t align)
{
    if (!block_ || bytes == 0) return nullptr;
    const std::size_t start = (used_ + align - 1) & ~(align - 1);
    if (start > size_ || bytes > size_ - start) return nullptr;
    used_ = start + bytes;
    return block_ + start;
}

bool BlockArena::owns(const void* p) const
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(block_);
    return block_ && at >= begin && at < begin + size_;
}
