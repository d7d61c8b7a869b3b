/*
 * Collects load errors in a table of fixed size and writes them, grouped by level, to a text file
 * together with the progress lines. addError fills the table and counts per group, writeReport
 * turns both into the report and the summary, and reset starts the next load. Without a file the
 * entries and the summary still work; only the written text is lost.
 */
#include "base/ErrorLog.h"

#include "platform/Platform.h"

namespace {

std::string cut(const std::string& text)
{
    return text.size() > ErrorLog::kMaxText ? text.substr(0, ErrorLog::kMaxText) : text;
}

// Levels 1, 2 and 3 give 0, 1 and 2, and a level of 7 gives 3. At 0 or below the result is -1: the
// entry is stored but appears under no heading and in no count.
int groupOf(int level)
{
    if (level <= 0) return -1;
    return level > 3 ? 3 : level - 1;
}

}  // namespace

ErrorLog::ErrorLog(const std::string& path)
    : entries_(kMaxEntries)
{
    logFile_ = std::fopen(path.c_str(), "w");
    if (!logFile_)
        std::fprintf(stderr, "Cannot create %s: log lines are dropped\n", path.c_str());
}

ErrorLog::~ErrorLog()
{
    if (logFile_) std::fclose(logFile_);
}

void ErrorLog::write(const std::string& text)
{
    if (logFile_) std::fwrite(text.data(), 1, text.size(), logFile_);
}

void ErrorLog::flush()
{
    if (logFile_) std::fflush(logFile_);
}

void ErrorLog::writeLine(int level, const std::string& text)
{
    write((level == 1 ? "\n " : "\n    ") + text);
}

void ErrorLog::addError(int level, const std::string& message, const std::string& name)
{
    if (entryCount_ < kMaxEntries) {
        ErrorEntry& entry = entries_[entryCount_];
        entry.level = level;
        entry.message = cut(message);
        entry.name = cut(name);
        int group = groupOf(level);
        if (group >= 0) ++levelCounts_[group];
        ++entryCount_;
        return;
    }
    if (!limitWarned_) {
        platform::showMessage("Max number of errors reached !\n Unreported errors exist",
                              "Warning", platform::MessageIcon::Warning,
                              platform::MessageOwner::Focus);
        limitWarned_ = true;
    }
}

void ErrorLog::reset()
{
    // The old entries stay in the vector, hidden by the count, until they are overwritten.
    // limitWarned_ is kept, so a later load does not show the box again.
    entryCount_ = 0;
    levelCounts_ = {};
}

void ErrorLog::writeReport()
{
    // Cleared first, so that the early return below leaves it empty.
    summary_.clear();
    if (entryCount_ == 0) {
        write("\n\nNo errors reported\n");
        flush();
        return;
    }
    write("\n\n///// Errors report /////\n");
    static const char* const headings[4] = {
        "\n\n   Errors level 1", "\n\n   Errors level 2",
        "\n\n   Errors level 3", "\n\n   Errors level > 3"};
    for (int group = 0; group < 4; ++group) {
        write(headings[group]);
        // One pass per group, which keeps the entries of a group in the order they were added.
        for (int i = 0; i < entryCount_; ++i) {
            if (groupOf(entries_[i].level) == group)
                write("\n      " + entries_[i].message + " " + entries_[i].name);
        }
    }

    static const char* const countLines[4] = {
        "\n  %d errors level 1", "\n  %d errors level 2",
        "\n  %d errors level 3", "\n  %d errors level > 3"};
    summary_ = "Errors reported during loading, see log.";
    for (int group = 0; group < 4; ++group) {
        if (levelCounts_[group] == 0) continue;
        char line[64];
        std::snprintf(line, sizeof line, countLines[group], levelCounts_[group]);
        summary_ += line;
    }
    // What a box about this load points to must be on disk already.
    flush();
}
