// Runs a piece of work in a child process under a limit of CPU time and of
// memory, so that a test can feed hostile input without risking the machine,
// and reports how it ended and how much memory it took.
#pragma once

#include <cstddef>
#include <functional>

namespace test {

struct BoundedRun {
    bool finished = false;   // the child returned from the work (no signal, no limit hit)
    int code = -1;           // the work's result, when finished
    long peakGrowthKb = 0;   // growth of the child's peak resident size during the work
};

// Forks; the child limits its CPU time to `cpuSeconds` (and its wall-clock
// time to a few times that) and, outside
// AddressSanitizer builds, its address space to what it has plus
// `memoryBytes`, runs `work` and exits with its result (0..255).
// Message boxes shown by the work go nowhere. Only the calling thread lives
// on in the child: work that needs other threads (Mesa's llvmpipe renders
// with worker threads unless LP_NUM_THREADS is 0) must not rely on them.
BoundedRun runBounded(const std::function<int()>& work, std::size_t memoryBytes, int cpuSeconds);

// True in an AddressSanitizer build: runBounded cannot limit memory there
// (the shadow memory takes the address space, and running out aborts rather
// than throwing), and the code runs a few times slower.
bool underAddressSanitizer();

}  // namespace test
