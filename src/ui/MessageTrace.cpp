/*
 * Each switch reads its variable at its first call and keeps the answer in a function-local
 * static, so later changes of the environment have no effect. The on/off switches test only that
 * the variable exists: set to "0" it still means on. The numeric ones take the whole text or fall
 * back to 0.
 */
#include "ui/MessageTrace.h"

#include <cstdlib>

namespace {

// A whole number of milliseconds from 0 to 10 s; anything else is 0.
int delayFromEnvironment(const char* name)
{
    const char* text = std::getenv(name);
    if (!text) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // "250" gives 250, "250ms" stops at the "m" and gives 0, and so does text without digits. A
    // number too large for a long comes back as LONG_MAX, which the upper bound refuses.
    if (end == text || *end != '\0' || value < 0 || value > 10000) return 0;
    return static_cast<int>(value);
}

// A whole number from 0 to a thousand million; anything else is 0.
int countFromEnvironment(const char* name)
{
    const char* text = std::getenv(name);
    if (!text) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1000000000) return 0;
    return static_cast<int>(value);
}

}  // namespace

bool tracingMessages()
{
    static const bool on = std::getenv("VIEWER_TRACE_MESSAGES") != nullptr;
    return on;
}

int testProgressDelayMs()
{
    static const int delay = delayFromEnvironment("VIEWER_TEST_PROGRESS_DELAY_MS");
    return delay;
}

int testFrameDelayMs()
{
    static const int delay = delayFromEnvironment("VIEWER_TEST_FRAME_DELAY_MS");
    return delay;
}

bool testSlowFrames()
{
    static const bool on = std::getenv("VIEWER_TEST_SLOW_FRAMES") != nullptr;
    return on;
}

int testCopyTriangles()
{
    static const int triangles = countFromEnvironment("VIEWER_TEST_COPY_TRIANGLES");
    return triangles;
}

int testNoticeMs()
{
    static const int time = delayFromEnvironment("VIEWER_TEST_NOTICE_MS");
    return time;
}
