// A log of progress lines and of the per-load errors report. The process has
// one, on "viewer_log.txt" in the working directory, made by the Viewer and
// handed to the renderer and the readers; a test may make its own.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

struct ErrorEntry {
    int level = 0;
    std::string message;  // at most 255 characters
    std::string name;     // at most 255 characters
};

class ErrorLog {
public:
    static constexpr int kMaxEntries = 999;
    static constexpr std::size_t kMaxText = 255;

    // A log on the file. When the file cannot be created the
    // log runs on and drops its lines, with one warning on the standard error.
    explicit ErrorLog(const std::string& path);
    virtual ~ErrorLog();

    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    // One line, beginning with a newline: "\n %s" at level 1, "\n    %s" else.
    void writeLine(int level, const std::string& text);

    // Stores an entry while fewer than 999 are stored. The first entry beyond
    // that shows a warning box once per process; the rest are dropped.
    void addError(int level, const std::string& message, const std::string& name);
    void reset();
    // Writes the report of the entries since the last reset, and composes the
    // summary (empty when there are no entries).
    void writeReport();

    // "Errors reported during loading, see log." with a count line per
    // non-empty group; empty after a report without entries.
    const std::string& summary() const { return summary_; }
    int entryCount() const { return entryCount_; }
    // Counts of level 1, 2, 3 and above 3 (index 0..3).
    int levelCount(int group) const { return levelCounts_.at(group); }
    const ErrorEntry& entry(int index) const { return entries_.at(index); }
    void flush();

private:
    void write(const std::string& text);

    std::FILE* logFile_ = nullptr;
    std::vector<ErrorEntry> entries_;
    int entryCount_ = 0;
    std::array<int, 4> levelCounts_{};
    bool limitWarned_ = false;
    std::string summary_;
};
