// Opt-in start-up time stamps: with VIEWER_STARTUP_TRACE set in the
// environment, each step of the start-up up to the first swapped frame
// prints "startup: STEP at T ms" on standard error, T on CLOCK_MONOTONIC.
// Nothing is printed without the variable, nor after the first frame.
#pragma once

// Prints the time stamp of `step` when tracing is on and the first frame
// has not been swapped yet.
void startupMark(const char* step);

// Marks the first swapped frame (once) and ends the trace.
void startupFrameSwapped();
