// The PDMS structure log: record lines, indentation by depth, and the two
// open failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "pdms/PdmsReader.h"
#include "render/Renderer.h"

namespace {

// These tests feed PDMS text to a reader and compare the structure log it leaves, its return value
// and the message boxes it raises. Most go through one helper, which writes the text to
// model.pdms, runs a new reader and collects the results from pdmsLog.txt. Both file names are
// fixed, so each scan replaces the files of the one before. The rest cover open failures, loading
// through the renderer, truncated input and progress while reading in chunks.
struct Scan {
    int result;
    std::string log;
    std::vector<platform::Message> messages;
};

Scan scan(const std::string& text)
{
    test::writeFile("model.pdms", text);
    test::MessageRecorder recorder;
    PdmsReader reader;
    int result = reader.run("model.pdms");
    // A run that cannot open its model leaves the previous log in place, so the log speaks for
    // this call only when result is 1.
    return {result, test::readFile("pdmsLog.txt"), recorder.messages()};
}

std::string dashes(int count) { return std::string(count, '-'); }

TEST(PdmsReader, WritesTheNestingOfRecords)
{
    std::string elevenBegins;
    std::string elevenLog;
    for (int depth = 1; depth <= 11; ++depth) {
        elevenBegins += "CNTB\n";
        // Depths 1 to 10 get a blank line and three dashes per level above the first: depth 2
        // gives 3, depth 10 gives 27. The eleventh BEGIN gets neither.
        if (depth <= 10) elevenLog += "\n" + dashes(3 * (depth - 1));
        elevenLog += "BEGIN\n";
    }
    struct Case { const char* name; std::string text; std::string log; };
    // Depth may go below zero: in the case that opens with CNTE, the first END takes it to -1, so
    // the next CNTB only returns to 0 and logs a bare BEGIN. In the last case 254 spaces fill one
    // piece, so CNTB starts the next and counts, while 252 spaces leave PRIM split as PR and IM,
    // which logs nothing.
    const Case cases[] = {
        {"the example", "CNTB\nPRIM\nCNTB\nPRIM\nCNTE\nCNTE\n",
         "\nBEGIN\n\n***PRIMITIVE***\n\n---BEGIN\n\n---***PRIMITIVE***\n\n---END\n\nEND\n"},
        {"empty file", "", ""},
        {"words after the records and before them",
         "HEAD\n  CNTB 1 2 /SITE\n\tPRIM 8 box\nCNTX\nCNTE 1 2\n",
         "\nBEGIN\n\n***PRIMITIVE***\n\nEND\n"},
        {"only the first four characters count", "CNTBX\nPRIMITIVE\nCNTEND\nCNT\nPRI\n",
         "\nBEGIN\n\n***PRIMITIVE***\n\nEND\n"},
        {"blank lines give nothing", "CNTB\n\n   \nPRIM\n\r\nCNTE",
         "\nBEGIN\n\n***PRIMITIVE***\n\nEND\n"},
        {"CR LF line ends", "CNTB\r\nPRIM\r\nCNTE\r\n", "\nBEGIN\n\n***PRIMITIVE***\n\nEND\n"},
        {"eleven nested begins", elevenBegins, elevenLog},
        {"an end without a begin drops indentation", "CNTE\nCNTB\nPRIM\nCNTE\nCNTB\nCNTB\nCNTE\n",
         "END\nBEGIN\n***PRIMITIVE***\nEND\nBEGIN\n\nBEGIN\n\nEND\n"},
        {"depth ten is the deepest indentation",
         "CNTB\nCNTB\nCNTB\nCNTB\nCNTB\nCNTB\nCNTB\nCNTB\nCNTB\nCNTB\nPRIM\n",
         "\nBEGIN\n\n---BEGIN\n\n------BEGIN\n\n---------BEGIN\n\n------------BEGIN\n\n---------------BEGIN\n"
         "\n------------------BEGIN\n\n---------------------BEGIN\n\n------------------------BEGIN\n"
         "\n---------------------------BEGIN\n\n---------------------------***PRIMITIVE***\n"},
        {"a long line is read in pieces of 254", std::string(254, ' ') + "CNTB " + std::string(300, 'x') + "\n" +
         std::string(252, ' ') + "PRIM\n", "\nBEGIN\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scan s = scan(c.text);
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(s.log, c.log);
        EXPECT_TRUE(s.messages.empty());
    }
}

TEST(PdmsReader, UnopenableModelLeavesTheLogAlone)
{
    // Known text in the log shows whether a failed open truncates it.
    test::writeFile("pdmsLog.txt", "earlier scan");
    test::MessageRecorder recorder;
    PdmsReader reader;
    EXPECT_EQ(reader.run("no/such/file.pdms"), 0);
    EXPECT_EQ(test::readFile("pdmsLog.txt"), "earlier scan");
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, "Not a valid pdms model file!");
    EXPECT_EQ(recorder.messages()[0].caption, "Error");
    EXPECT_EQ(recorder.messages()[0].owner, platform::MessageOwner::Focus);
}

TEST(PdmsReader, RendererScansEachFileWithAFreshReader)
{
    Renderer& renderer = test::engine();
    // Two begins stay open here, so a depth carried over would indent the second file's records.
    test::writeFile("open.pdms", "CNTB\nCNTB\n");
    test::writeFile("closed.pdms", "PRIM\nCNTE\n");
    EXPECT_EQ(renderer.loadPdmsFile("open.pdms"), 1);
    EXPECT_EQ(renderer.loadPdmsFile("closed.pdms"), 1);
    // Depth starts at 0 again: the primitive has no indentation.
    EXPECT_EQ(test::readFile("pdmsLog.txt"), "***PRIMITIVE***\nEND\n");

    test::MessageRecorder recorder;
    EXPECT_EQ(renderer.loadPdmsFile("no/such/file.pdms"), 0);
    EXPECT_EQ(recorder.messages().size(), 1u);
}

TEST(PdmsReader, SampleFileIsBalanced)
{
    Scan s = scan(test::readFile(test::sourcePath("data/samples/plant.pdms")));
    EXPECT_EQ(s.result, 1);
    // Six dashes are 3 * (3 - 1).
    EXPECT_NE(s.log.find("\n------BEGIN\n"), std::string::npos);  // three levels deep
    EXPECT_NE(s.log.find("***PRIMITIVE***"), std::string::npos);
    EXPECT_EQ(s.log.substr(s.log.size() - 5), "\nEND\n");  // back at depth 1
}

// Every prefix of a valid file, so that a sanitizer build catches over-reads.
TEST(PdmsReader, EveryPrefixScansSafely)
{
    const std::string full = "CNTB 1\n  PRIM box\n  CNTB 2\n    PRIM\n  CNTE\nCNTE\n";
    for (std::size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        Scan s = scan(full.substr(0, n));
        EXPECT_EQ(s.result, 1);
        // Cutting the input may only cut the log's tail: CNT logs nothing yet, CNTB already logs
        // its BEGIN.
        EXPECT_EQ(s.log, scan(full).log.substr(0, s.log.size()));
    }
}

// A file of many chunks is read as it is scanned, with progress up to its
// size; CR LF pairs read as LF also where a chunk ends between the two, and a
// line longer than a piece is cut as before.
TEST(PdmsReader, ReadsInChunksWithProgress)
{
    std::string crlf;
    for (int i = 0; crlf.size() < 400000; ++i) {
        // The long line has 303 characters and both of its pieces start with PPPP, so neither is a
        // record.
        const std::string line = i % 97 == 0 ? std::string(300, 'P') + "RIM" : (i % 3 ? "  PRIM x" : "CNTB y");
        crlf += line + "\r\n";
        if (i % 3 == 2) crlf += "CNTE\r\n";
    }
    // Put a CR as the last byte of the first 64 KB chunk.
    const std::size_t lineAt = crlf.rfind("\r\n", 65535);
    // The spaces go before the CR and push it to index 65535, so its LF opens the next chunk. They
    // trail a line's text, so no record changes.
    crlf.insert(lineAt, 65535 - lineAt, ' ');
    std::vector<std::uint64_t> done;
    std::uint64_t total = 0;
    platform::setProgressHandler([&](std::uint64_t d, std::uint64_t t) {
        done.push_back(d);
        total = t;
    });
    const Scan windows = scan(crlf);
    // The handler must go before the second scan, whose reports would otherwise be appended to
    // done.
    platform::setProgressHandler(nullptr);
    ASSERT_EQ(crlf[65535], '\r');
    // At least 400000 bytes hold six full chunks of 65536.
    ASSERT_GE(done.size(), 6u);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), crlf.size());
    EXPECT_EQ(total, crlf.size());

    std::string unix = crlf;
    // After the erase, at points to the LF, so the search resumes there.
    for (std::size_t at = unix.find("\r\n"); at != std::string::npos; at = unix.find("\r\n", at)) unix.erase(at, 1);
    const Scan plain = scan(unix);
    EXPECT_EQ(windows.result, 1);
    EXPECT_EQ(windows.log, plain.log);
    EXPECT_NE(plain.log.find("***PRIMITIVE***"), std::string::npos);
}

}  // namespace
