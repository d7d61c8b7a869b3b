// Small measuring helpers shared by the benchmarks.
#pragma once

#include <chrono>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's peak resident set so far (VmHWM), in kB; -1 when unknown.
long peakResidentKb();

}  // namespace bench
