// Opening a file by its kind: the one path by which the command line, drag
// and drop, the recent-files list and the file dialogs load what the user
// names. Runs on the GUI thread with the Renderer's GL context current.
#pragma once

#include <string>

#include "core/CommandLine.h"

struct OpenOutcome {
    // The file was there and handed to its loader (which may still have
    // refused it and said so).
    bool attempted = false;
    // Why it was not: one line for the standard error; empty when attempted.
    std::string error;
};

// Checks that the file can be read, then runs the command of its kind: a
// document gets the texture folder of its own folder first. The log is
// flushed afterwards, so that what a load wrote is on disk.
// A file chosen in a dialog skips the check (`requireReadable` false): its
// loader reports a file it cannot read in its own words.
OpenOutcome openFile(const OpenRequest& request, bool requireReadable = true);
