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
    // No path the system can open is longer (PATH_MAX); longer ones are
    // neither added nor read back.
    static constexpr std::size_t kMaxPathBytes = 4096;
    // The longest saved line that can hold such a path, every byte escaped.
    static constexpr std::size_t kMaxLineBytes = 3 * kMaxPathBytes + 32;

    // Puts the file first; an entry with the same path moves up (taking the
    // new kind), and the oldest beyond nine entries drops off. A path that
    // is empty or longer than kMaxPathBytes is not added.
    void add(const OpenRequest& request);
    void remove(const std::string& path);
    const std::vector<OpenRequest>& entries() const { return entries_; }

    // One line per entry, newest first, always valid UTF-8: "kind<TAB>path"
    // for a path in UTF-8; for a path of other bytes (a file name in another
    // encoding) "kind%<TAB>" and the path with '%', control characters and
    // every byte from 0x80 up written as %XX, so that its bytes come back
    // exactly. And back: lines of an unknown kind, without a path, longer
    // than kMaxLineBytes or with a path longer than kMaxPathBytes are
    // skipped; a kind that the path's extension contradicts gives way to the
    // extension's (recentKindFor).
    std::vector<std::string> toLines() const;
    void fromLines(const std::vector<std::string>& lines);

private:
    std::vector<OpenRequest> entries_;
};
