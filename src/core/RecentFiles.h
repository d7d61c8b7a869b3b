// The files opened most recently by any command, newest first, each with the
// kind it was opened as, so that reopening repeats the same command.
#pragma once

#include <string>
#include <vector>

#include "core/CommandLine.h"

// The kind a saved entry is opened as: the stored one, unless the path's
// extension names a kind the stored one cannot be (a .dae stored as a plain
// model: a damaged list); then the extension's. An .obj may be stored as any
// OBJ slot.
FileKind recentKindFor(FileKind stored, const std::string& path);

// The path as a menu shows it: whole when it has at most `maxChars`
// characters, else its start and end around "...", the end (the file's
// name) kept whole where it fits. Cut between characters, never inside a
// UTF-8 sequence.
std::string shortenMiddle(const std::string& path, std::size_t maxChars);

class RecentFiles {
public:
    static constexpr std::size_t kCapacity = 9;

    // Puts the file first; an entry with the same path moves up (taking the
    // new kind), and the oldest beyond nine entries drops off.
    void add(const OpenRequest& request);
    void remove(const std::string& path);
    const std::vector<OpenRequest>& entries() const { return entries_; }

    // One "kind<TAB>path" line per entry, newest first; and back. Lines of an
    // unknown kind or without a path are skipped; a kind that the path's
    // extension contradicts gives way to the extension's (recentKindFor).
    std::vector<std::string> toLines() const;
    void fromLines(const std::vector<std::string>& lines);

private:
    std::vector<OpenRequest> entries_;
};
