// What one load did, as every reader and every model slot returns it: the
// file loaded, was refused (it is not what the reader reads, or it breaks a
// limit) or failed (it could not be read: it cannot be opened, it changed
// while it was read, memory ran out), with the reason in a user's words;
// whether a box has already said so; the triangles read and the log entries
// the load added.
#pragma once

#include <string>

struct LoadOutcome {
    enum class Kind { Loaded, Refused, Failed };

    Kind kind = Kind::Failed;
    // Why it did not load, after the file's name ("face 3 on line 7 names
    // vertex 9 of 4", "the file cannot be opened"); empty when it loaded.
    std::string reason;
    // A message box has told the user; whoever shows one sets it, so that a
    // refusal gets one box.
    bool boxShown = false;
    long long triangles = 0;
    // Entries the load added to the errors report of the log.
    int logEntries = 0;

    static LoadOutcome loaded(long long triangles, int logEntries = 0)
    {
        return {Kind::Loaded, std::string(), false, triangles, logEntries};
    }
    static LoadOutcome refused(std::string reason, bool boxShown = false)
    {
        return {Kind::Refused, std::move(reason), boxShown, 0, 0};
    }
    static LoadOutcome failed(std::string reason, bool boxShown = false)
    {
        return {Kind::Failed, std::move(reason), boxShown, 0, 0};
    }

    bool isLoaded() const { return kind == Kind::Loaded; }
};
