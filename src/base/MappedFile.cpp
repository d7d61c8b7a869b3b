/*
 * Maps files for reading and keeps a process-wide table of the mapped ranges, which the SIGBUS
 * handler searches by fault address. map() claims a slot in that table and publishes the range;
 * unmap() withdraws it and keeps the slot's changed flag in the object. When a fault falls in a
 * published range, the handler lays zero pages over the rest of it and sets the flag; other faults
 * go to the handler installed before. readWholeFile() tries a mapping first and falls back to
 * stdio.
 */
#include "base/MappedFile.h"

#include <atomic>
#include <cstdio>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/TextFile.h"

namespace {

// The guarded mappings, read by the signal handler: lock-free slots.
struct Guard {
    // 0 marks a free slot, 1 a claimed one without a published range, and other values are the
    // mapping's address.
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> changed{false};
};
constexpr int kSlots = 32;
Guard guards[kSlots];
struct sigaction previousAction;
std::once_flag installed;

void passOn(int signal, siginfo_t* info, void* context)
{
    // SA_SIGINFO tells which of the two handler members is the valid one. An ignored signal is
    // treated like the default, since returning would only repeat the fault.
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // Not ours and no one else's: returning repeats the fault, now fatal.
    std::signal(signal, SIG_DFL);
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (Guard& guard : guards) {
        const std::uintptr_t begin = guard.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = guard.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end) continue;
        // The file ends before this page now: zeros from here to the end of
        // the mapping, and the faulting read is retried on them.
        const std::uintptr_t from = address / page * page;
        // MAP_FIXED replaces the pages in place, so the reader's pointers stay valid. With
        // 4096-byte pages, a fault at 0x11234 in a mapping ending at 0x13800 gives from = 0x11000
        // and a length of 0x2800; pages before that keep the file's data.
        void* zeros = mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) break;
        guard.changed.store(true, std::memory_order_release);
        return;
    }
    passOn(signal, info, context);
}

void installHandler()
{
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    // SA_SIGINFO supplies the fault address the handler searches by; SA_NODEFER leaves SIGBUS
    // unblocked while it runs.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousAction);
}

}  // namespace

MappedFile::~MappedFile()
{
    unmap();
}

bool MappedFile::map(int fd, std::size_t size, bool populate)
{
    unmap();
    changedWhenUnmapped_ = false;
    if (size == 0) return false;
    std::call_once(installed, installHandler);
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i) {
        std::uintptr_t expected = 0;
        // A slot is claimed with a placeholder begin that no address matches.
        if (guards[i].begin.compare_exchange_strong(expected, 1)) slot = i;
    }
    if (slot < 0) return false;
    void* base = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
    if (base == MAP_FAILED) {
        guards[slot].begin.store(0, std::memory_order_release);
        return false;
    }
    // begin is stored last: the handler loads it first, so once it sees the address, the end and
    // the cleared flag are in place too.
    Guard& guard = guards[slot];
    guard.changed.store(false, std::memory_order_relaxed);
    guard.end.store(reinterpret_cast<std::uintptr_t>(base) + size, std::memory_order_release);
    guard.begin.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_release);
    base_ = base;
    size_ = size;
    slot_ = slot;
    return true;
}

void MappedFile::unmap()
{
    if (!base_) return;
    Guard& guard = guards[slot_];
    changedWhenUnmapped_ = guard.changed.load(std::memory_order_acquire);
    // The placeholder keeps the slot claimed until munmap is done; with 0 here, another map()
    // could take the slot and have its end overwritten by the next store.
    guard.begin.store(1, std::memory_order_release);
    guard.end.store(0, std::memory_order_release);
    munmap(base_, size_);
    guard.begin.store(0, std::memory_order_release);
    base_ = nullptr;
    size_ = 0;
    slot_ = -1;
}

bool MappedFile::changed() const
{
    return slot_ >= 0 ? guards[slot_].changed.load(std::memory_order_acquire) : changedWhenUnmapped_;
}

void MappedFile::adviseSequential()
{
    if (base_) madvise(base_, size_, MADV_SEQUENTIAL);
}

void MappedFile::release(std::size_t offset, std::size_t length)
{
    if (!base_ || offset >= size_) return;
    // Compared by subtraction, so a huge length cannot overflow: size 100, offset 90 and length 50
    // leave 10.
    if (length > size_ - offset) length = size_ - offset;
    madvise(static_cast<char*>(base_) + offset, length, MADV_DONTNEED);
}

// The resulting view points into mapping or owned, so it lasts only while that one is left alone.
// For a mapped file, true does not rule out a later shrink; changed() tells after reading.
bool readWholeFile(const std::string& path, MappedFile& mapping, std::string& owned, std::string_view& bytes)
{
    bytes = std::string_view();
    const int fd = openRegularFile(path);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    if (size > 0 && mapping.map(fd, size, false)) {
        mapping.adviseSequential();
        bytes = std::string_view(mapping.data(), size);
        close(fd);
        return true;
    }
    // From here the stream owns the descriptor, and fclose closes both.
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return false;
    }
    owned.reserve(size);
    char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) owned.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        owned.clear();
        return false;
    }
    bytes = owned;
    return true;
}
