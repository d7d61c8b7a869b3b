// Opening a file by its kind: the one path by which the command line, drag
// and drop, the recent-files list and the file dialogs load what the user
// names. Runs on the GUI thread with the Renderer's GL context current.
#pragma once

#include <string>

#include "base/LoadOutcome.h"
#include "core/CommandLine.h"
#include "core/RecentFiles.h"

struct OpenOutcome {
    // The file was there and handed to its loader (which may still have
    // refused it and said so).
    bool attempted = false;
    // What the load did: only a file that loaded is remembered in Open
    // recent (an OBJ model without triangles, or a script without a model
    // to fly, does not count). A file that was not attempted is refused
    // (of no known kind) or failed (not readable, no viewer started).
    LoadOutcome load;
    // Why it was not attempted (one line for the standard error) or not
    // loaded (in a user's words, naming the file); empty when it loaded.
    std::string error;
    // What was loaded, for the status bar, where a count says more than the
    // summary of what is loaded: a script's waypoints, a PDMS scan's
    // elements. Empty for the model kinds.
    std::string note;

    bool loaded() const { return load.isLoaded(); }
};

// Checks that the file can be read, then runs the command of its kind: a
// document gets the texture folder of its own folder first. The log is
// flushed afterwards, so that what a load wrote is on disk.
// A file chosen in a dialog skips the check (`requireReadable` false): its
// loader reports a file it cannot read in its own words.
OpenOutcome openFile(const OpenRequest& request, bool requireReadable = true);

// Puts `remembered` (the request as the recent list keeps it) first in
// `recent` when its load loaded; a file that did not load is not
// remembered. Returns whether it was.
bool rememberIfLoaded(RecentFiles& recent, const OpenRequest& remembered, const OpenOutcome& outcome);

// The file's name without its folders.
std::string fileBaseName(const std::string& path);
// An error line for the standard error as the window says it: without the
// leading "viewer: ".
std::string withoutProgramName(const std::string& line);
