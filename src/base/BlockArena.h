// Memory for arrays whose final sizes are known before they are filled: one
// anonymous block, asked for in transparent huge pages, handed out front to
// back. Fresh memory in 4 KiB pages costs a page fault per page on first
// touch, which on virtual machines outweighs filling it; a block in 2 MiB
// pages takes one fault per 2 MiB.
//
// ArenaAllocator puts a std::vector's storage in such a block; without a
// block, or when the block has no room left, it allocates as std::allocator
// does. The block must outlive every container using it.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

class BlockArena {
public:
    BlockArena() = default;
    ~BlockArena();
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;

    // Replaces the block by one of at least `bytes` (none for 0, or when the
    // system refuses it). Nothing taken from the previous block may be in
    // use any more.
    void reset(std::size_t bytes);
    // `bytes` from the unused part of the block, aligned to `align` (a power
    // of two); null when they do not fit.
    void* take(std::size_t bytes, std::size_t align);
    bool owns(const void* p) const;
    std::size_t size() const { return size_; }
    std::size_t used() const { return used_; }

private:
    char* block_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
};

template <typename T>
class ArenaAllocator {
public:
    using value_type = T;
    // Containers keep their arena through copies, moves and swaps.
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    ArenaAllocator() noexcept = default;
    explicit ArenaAllocator(BlockArena* arena) noexcept : arena_(arena) {}
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.arena())
    {
    }

    T* allocate(std::size_t n)
    {
        if (arena_ && n <= static_cast<std::size_t>(-1) / sizeof(T)) {
            if (void* p = arena_->take(n * sizeof(T), alignof(T))) return static_cast<T*>(p);
        }
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n)
    {
        // Block memory goes back with the block.
        if (arena_ && arena_->owns(p)) return;
        std::allocator<T>().deallocate(p, n);
    }
    BlockArena* arena() const noexcept { return arena_; }

    template <typename U>
    bool operator==(const ArenaAllocator<U>& other) const noexcept
    {
        return arena_ == other.arena();
    }
    template <typename U>
    bool operator!=(const ArenaAllocator<U>& other) const noexcept
    {
        return arena_ != other.arena();
    }

private:
    BlockArena* arena_ = nullptr;
};
