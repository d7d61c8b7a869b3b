// Small measuring helpers shared by the benchmarks.
#pragma once

#include <chrono>

class Renderer;
namespace test {
class OsMesaSurface;
}

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's peak resident set so far (VmHWM), in kB; -1 when unknown.
long peakResidentKb();

// The engine drawing into an offscreen surface, set up as the canvas does.
Renderer& offscreenEngine(test::OsMesaSurface& surface);

// A named eye: position, heading and pitch in degrees.
struct Eye {
    const char* name;
    double x, y, z, heading, pitch;
};
// Puts the viewer's eye there, level (no roll).
void placeEye(const Eye& eye);

}  // namespace bench
