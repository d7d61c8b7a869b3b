#include "base/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

namespace parallel {

namespace {

// Smaller pieces cost more in starting threads than they save.
constexpr std::size_t kSmallestPiece = std::size_t{64} << 10;
std::atomic<std::size_t> textBytes{kParallelTextBytes};
std::atomic<unsigned> fixedPieces{0};

// The cores this process may run on: hardware_concurrency(), or fewer when
// the process is bound to some (taskset, a container's share).
unsigned usableCores()
{
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int allowed = CPU_COUNT(&set);
        if (allowed > 0 && (cores == 0 || static_cast<unsigned>(allowed) < cores)) cores = static_cast<unsigned>(allowed);
    }
    return cores;
}

}  // namespace

std::size_t parallelTextBytes() { return textBytes; }

void setParallelTextBytes(std::size_t bytes) { textBytes = std::max<std::size_t>(bytes, 1); }

void setParallelPieces(unsigned pieces) { fixedPieces = pieces; }

unsigned piecesFor(std::size_t bytes)
{
    const std::size_t threshold = parallelTextBytes();
    if (bytes < threshold) return 1;
    if (fixedPieces != 0) return fixedPieces;
    const unsigned cores = usableCores();
    if (cores < 2) return 1;
    const std::size_t smallest = std::max<std::size_t>(std::min(threshold / 4, kSmallestPiece), 1);
    const std::size_t fit = std::max<std::size_t>(bytes / smallest, 2);
    return static_cast<unsigned>(std::min<std::size_t>(cores, fit));
}

void runPieces(unsigned pieces, const std::function<void(unsigned)>& work)
{
    if (pieces == 0) return;
    // What a piece throws is thrown again once every piece is done.
    std::vector<std::exception_ptr> thrown(pieces);
    auto guarded = [&](unsigned i) {
        try {
            work(i);
        } catch (...) {
            thrown[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(pieces - 1);
    unsigned started = 1;
    try {
        for (; started < pieces; ++started) threads.emplace_back(guarded, started);
    } catch (const std::system_error&) {
        // No thread to be had: the calling thread does the rest.
    }
    for (unsigned i = started; i < pieces; ++i) guarded(i);
    guarded(0);
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& e : thrown)
        if (e) std::rethrow_exception(e);
}

void touchPages(void* data, std::size_t bytes)
{
    if (!data || bytes == 0) return;
    const unsigned pieces = piecesFor(bytes);
    if (pieces < 2) return;
    constexpr std::size_t kPage = 4096;
    char* const base = static_cast<char*>(data);
    const std::size_t share = (bytes / pieces + kPage - 1) / kPage * kPage;
    runPieces(pieces, [&](unsigned k) {
        const std::size_t from = std::min(bytes, share * k);
        const std::size_t to = k + 1 == pieces ? bytes : std::min(bytes, share * (k + 1));
        // Page by page from the piece's start (page-aligned within the range).
        for (std::size_t at = from; at < to; at += kPage) {
            // The page holds zeros: writing one changes nothing but maps it.
            *static_cast<volatile char*>(base + at) = 0;
        }
    });
}

}  // namespace parallel
