/*
 * Prints timed start-up steps while one flag, first set from the environment, stays on.
 */
#include "ui/StartupTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool tracing = std::getenv("VIEWER_STARTUP_TRACE") != nullptr;

}  // namespace

void startupMark(const char* step)
{
    if (!tracing) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "startup: %s at %.3f ms\n", step, now.tv_sec * 1000.0 + now.tv_nsec / 1e6);
}

void startupFrameSwapped()
{
    if (!tracing) return;
    // Must precede clearing the flag, or this mark would not print.
    startupMark("first frame swapped");
    tracing = false;
}
