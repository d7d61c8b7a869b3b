// The files opened most recently by any command, newest first, each with the
// kind it was opened as, so that reopening repeats the same command.
#pragma once

#include <string>
#include <vector>

#include "core/CommandLine.h"

class RecentFiles {
public:
    static constexpr std::size_t kCapacity = 9;

    // Puts the file first; an entry with the same path moves up (taking the
    // new kind), and the oldest beyond nine entries drops off.
    void add(const OpenRequest& request);
    void remove(const std::string& path);
    const std::vector<OpenRequest>& entries() const { return entries_; }

    // One "kind<TAB>path" line per entry, newest first; and back. Lines of an
    // unknown kind or without a path are skipped.
    std::vector<std::string> toLines() const;
    void fromLines(const std::vector<std::string>& lines);

private:
    std::vector<OpenRequest> entries_;
};
