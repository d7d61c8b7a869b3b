/*
 * Hands out aligned pieces of one huge-page mapping by moving a single offset forward, so a piece
 * cannot be returned by itself: the whole block goes at the next reset() or in the destructor.
 */
#include "base/BlockArena.h"

#include <cstdint>

#include "base/ZeroedArray.h"

BlockArena::~BlockArena()
{
    reset(0);
}

void BlockArena::reset(std::size_t bytes)
{
    zeroed::unmapHuge(block_, size_);
    block_ = nullptr;
    size_ = 0;
    used_ = 0;
    // The upper bound keeps the rounding below from wrapping around.
    if (bytes == 0 || bytes > SIZE_MAX / 2) return;

    // A whole number of huge pages, so that every page of the block can be
    // one.
    const std::size_t size = (bytes + zeroed::kHugePage - 1) / zeroed::kHugePage * zeroed::kHugePage;
    block_ = static_cast<char*>(zeroed::mapHuge(size));
    if (block_) size_ = size;
}
void* BlockArena::take(std::size_t bytes, std::size_t align)
{
    if (!block_ || bytes == 0) return nullptr;
    // Rounds the offset up: 13 used with align 8 gives 20 & ~7 = 16.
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
