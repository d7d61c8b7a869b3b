/*
 * Exercises a log that writes indented lines straight to its file and collects levelled entries in
 * memory until a report is asked for. The tests add entries or lines, then compare the exact file
 * text, the summary and the counts. reset() empties the collected entries, so it has to come
 * before the entries a report should show. Messages meant for the user are caught by a recorder,
 * which lets the full-table warning be counted.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "base/ErrorLog.h"

namespace {

// Each test writes its own log file through a log of its own.
std::string logText(ErrorLog& log, const std::string& path)
{
    // The log is still open at this point, so its text has to be flushed before the file is read
    // back.
    log.flush();
    return test::readFile(path);
}

}  // namespace

TEST(ErrorLog, WriteLineIndentsByLevel)
{
    ErrorLog log("lines.txt");
    log.writeLine(1, "abc");
    log.writeLine(2, "def");
    log.writeLine(3, "ghi");
    log.writeLine(1, "\n\nLoading collada file: a.dae");
    // The line break comes before each line, so the file does not end with one. Level 1 indents by
    // one space, levels 2 and 3 both by four. Breaks inside the text follow the indent, which
    // leaves a line holding a single space.
    EXPECT_EQ(logText(log, "lines.txt"),
              "\n abc\n    def\n    ghi\n \n\nLoading collada file: a.dae");
}

TEST(ErrorLog, ReportWithoutEntries)
{
    ErrorLog log("empty.txt");
    log.addError(2, "lost", "x");
    log.reset();
    log.writeReport();
    EXPECT_EQ(logText(log, "empty.txt"), "\n\nNo errors reported\n");
    EXPECT_EQ(log.summary(), "");
}

TEST(ErrorLog, ReportListsEntriesUnderTheirLevels)
{
    // Entries are grouped by level and keep the order they were added in within a group. Level 7
    // falls under "> 3". Level 1 gets its heading without any entries, while the summary leaves
    // out levels with a count of zero.
    ErrorLog log("report.txt");
    log.reset();
    log.addError(2, "Triangles with no material", "mesh1");
    log.addError(3, "Textures are unsupported. Default material used.", "mat2");
    log.addError(7, "odd", "n7");
    log.addError(0, "hidden", "n0");
    log.addError(2, "second", "mesh2");
    log.writeReport();
    EXPECT_EQ(logText(log, "report.txt"),
              "\n\n///// Errors report /////\n"
              "\n\n   Errors level 1"
              "\n\n   Errors level 2"
              "\n      Triangles with no material mesh1"
              "\n      second mesh2"
              "\n\n   Errors level 3"
              "\n      Textures are unsupported. Default material used. mat2"
              "\n\n   Errors level > 3"
              "\n      odd n7");
    // The level 0 entry is counted here although neither the report nor the summary shows it.
    EXPECT_EQ(log.entryCount(), 5);
    EXPECT_EQ(log.summary(),
              "Errors reported during loading, see log."
              "\n  2 errors level 2\n  1 errors level 3\n  1 errors level > 3");
}

TEST(ErrorLog, TableLimitWarnsOncePerProcess)
{
    // Created before the first entry, so that a warning raised by any of the adds is recorded.
    test::MessageRecorder recorder;
    ErrorLog log("limit.txt");
    for (int i = 0; i < 999; ++i) log.addError(2, "e", std::to_string(i));
    EXPECT_EQ(log.entryCount(), 999);
    EXPECT_EQ(log.entry(998).name, "998");
    EXPECT_TRUE(recorder.messages().empty());

    // The table holds 999 entries; this one is refused and raises the only warning. The next is
    // refused silently.
    log.addError(2, "e", "1000th");
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, "Max number of errors reached !\n Unreported errors exist");
    EXPECT_EQ(recorder.messages()[0].caption, "Warning");
    EXPECT_EQ(recorder.messages()[0].owner, platform::MessageOwner::Focus);
    log.addError(2, "e", "1001st");
    EXPECT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(log.entryCount(), 999);
    // levelCount takes a zero-based index, so 1 asks for level 2.
    EXPECT_EQ(log.levelCount(1), 999);

    log.reset();
    for (int i = 0; i < 1000; ++i) log.addError(3, "e", "again");
    // reset() makes room for entries again but does not rearm the warning, so this second overflow
    // passes without a message.
    EXPECT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(log.levelCount(2), 999);
}

TEST(ErrorLog, EntryTextsAreCutTo255ButLinesAreWrittenWhole)
{
    ErrorLog log("long.txt");
    const std::string longText(400, 'm');
    log.addError(2, longText, std::string(300, 'n'));
    // Message and name are cut separately, each to 255 characters.
    EXPECT_EQ(log.entry(0).message, std::string(255, 'm'));
    EXPECT_EQ(log.entry(0).name, std::string(255, 'n'));
    // A headline naming a 255-character path is longer than 255 characters.
    const std::string headline = "\n\nLoading collada file: " + std::string(255, 'p');
    log.writeLine(1, longText);
    log.writeLine(2, headline);
    // The headline is 279 characters long, so a 255 limit on written lines would lose the end of
    // the path.
    EXPECT_EQ(logText(log, "long.txt"), "\n " + longText + "\n    " + headline);
}

TEST(ErrorLog, UncreatableFileDropsLinesAndWarns)
{
    // Capturing has to start before the log is constructed, because the constructor is what
    // reports the failed file.
    testing::internal::CaptureStderr();
    ErrorLog log("no/such/dir/viewer_log.txt");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no/such/dir/viewer_log.txt"), std::string::npos);
    log.writeLine(1, "dropped");
    log.addError(2, "still counted", "x");
    log.writeReport();
    // Entries are kept in memory and do not depend on the file, so counting goes on while written
    // lines are dropped.
    EXPECT_EQ(log.entryCount(), 1);
}
