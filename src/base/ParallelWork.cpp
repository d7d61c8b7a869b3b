#include "base/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace parallel {

namespace {

constexpr std::size_t kDefaultBytes = std::size_t{4} << 20;
std::atomic<std::size_t> textBytes{kDefaultBytes};

}  // namespace

std::size_t parallelTextBytes() { return textBytes; }

void setParallelTextBytes(std::size_t bytes) { textBytes = std::max<std::size_t>(bytes, 1); }

unsigned piecesFor(std::size_t bytes)
{
    const std::size_t threshold = parallelTextBytes();
    if (bytes < threshold) return 1;
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const std::size_t smallest = std::max<std::size_t>(threshold / 4, 1);
    const std::size_t fit = std::max<std::size_t>(bytes / smallest, 2);
    return static_cast<unsigned>(std::min<std::size_t>(cores, fit));
}

void runPieces(unsigned pieces, const std::function<void(unsigned)>& work)
{
    if (pieces == 0) return;
    std::vector<std::thread> threads;
    threads.reserve(pieces - 1);
    unsigned started = 1;
    try {
        for (; started < pieces; ++started) threads.emplace_back(work, started);
    } catch (const std::system_error&) {
        // No thread to be had: the calling thread does the rest.
    }
    for (unsigned i = started; i < pieces; ++i) work(i);
    work(0);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace parallel
