/*
 * Runs shortenMiddle over a table of paths and limits, comparing exact labels where the table
 * gives one and checking general rules for every row. The two helpers let those rules count and
 * inspect UTF-8 text by character, not by byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/RecentFiles.h"

namespace {

// Counts the bytes that are not of the form 10xxxxxx, so the two bytes C3 A9 count as one.
std::size_t characters(const std::string& text)
{
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

bool validUtf8Cut(const std::string& text)
{
    // No continuation byte right after an ASCII character or at the start.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation) continue;
        // Without the cast, a signed char of 0x80 or more would be negative and pass for ASCII.
        if (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80) return false;
    }
    return true;
}

}  // namespace

TEST(RecentFiles, MenuLabelsShortenLongPathsInTheMiddle)
{
    struct Case {
        const char* name;
        std::string path;
        std::size_t maxChars;
        std::string expected;  // empty: only the general rules are checked
    };
    const std::string longFolder = "/home/someone/projects/plant-models/2026/site-north/exports/collada";
    // The dots use three of the allowed characters and the start gets the odd one: a limit of 10
    // leaves 7, split 4 and 3; 40 leaves 37, split 19 and 18.
    const Case cases[] = {
        {"short path whole", "/tmp/a.dae", 70, "/tmp/a.dae"},
        {"exactly the limit whole", std::string(70, 'a'), 70, std::string(70, 'a')},
        {"file name kept whole", longFolder + "/landscape.dae", 40, "/home/someone/proje...lada/landscape.dae"},
        {"name too long for the room: halves", "/" + std::string(80, 'n') + ".obj", 20, ""},
        {"no slash", std::string(100, 'x'), 10, "xxxx...xxx"},
        {"multi-byte names cut between characters", "/home/\xc3\xa9t\xc3\xa9/" + [] {
             // Thirty two-byte characters make the path 45 characters long but 77 bytes.
             std::string name;
             for (int i = 0; i < 30; ++i) name += "\xc3\xa9";
             return name;
         }() + "x.dae",
         24, ""},
        {"tiny limit", "/a/b/c/d/e/f", 2, ".."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string label = shortenMiddle(c.path, c.maxChars);
        if (!c.expected.empty()) {
            EXPECT_EQ(label, c.expected);
        }
        EXPECT_LE(characters(label), c.maxChars);
        EXPECT_TRUE(validUtf8Cut(label)) << label;
        // A limit of 3 or less has no room for text beside the dots, so the 2 case is left out
        // here.
        if (characters(c.path) > c.maxChars && c.maxChars > 3) {
            EXPECT_NE(label.find("..."), std::string::npos);
            // The start and the end of the path stay.
            EXPECT_EQ(label.substr(0, 1), c.path.substr(0, 1));
            EXPECT_EQ(label.back(), c.path.back());
        }
    }
}
