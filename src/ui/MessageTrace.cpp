/*
 * Looks for VIEWER_TRACE_MESSAGES once, at the first call, and keeps the answer.
 */
#include "ui/MessageTrace.h"

#include <cstdlib>

bool tracingMessages()
{
    static const bool on = std::getenv("VIEWER_TRACE_MESSAGES") != nullptr;
    return on;
}
