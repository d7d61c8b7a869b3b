// Texts on their way to the window: made valid UTF-8 whatever bytes the files
// and file names hold (the toolkit shows nothing of a text that is not), the
// recent-files list keeping a name's own bytes, and the Load report of an
// entry cut inside a character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/string.h>

#include "core/Viewer.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "base/Utf8.h"
#include "core/RecentFiles.h"
#include "render/Renderer.h"
#include "ui/LoadReport.h"

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::string repeat(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// What the toolkit makes of the text, back in UTF-8.
std::string throughToolkit(const std::string& text)
{
    return std::string(wxString::FromUTF8(text.c_str()).utf8_str());
}

}  // namespace

TEST(ShownTexts, InvalidUtf8BecomesReplacementCharacters)
{
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII", "plain/path.dae", "plain/path.dae"},
        {"two, three and four bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"the highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"Latin-1", "caf\xE9.dae", "caf" + kFffd + ".dae"},
        {"Latin-1 twice", "\xE9t\xE9", kFffd + "t" + kFffd},
        {"stray continuation bytes", "a\x80\xBF", "a" + kFffd + kFffd},
        {"cut at the end", "ab\xE2\x82", "ab" + kFffd},
        {"cut before ASCII", "\xF0\x9F\x98!", kFffd + "!"},
        {"cut before a lead byte", "\xE2\x82\xC3\xA9", kFffd + "\xC3\xA9"},
        {"overlong two bytes", "\xC0\xAF", kFffd + kFffd},
        {"overlong three bytes", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"bytes that never start a sequence", "\xF5\xFF\xFE", kFffd + kFffd + kFffd},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string valid = validUtf8(c.input);
        EXPECT_EQ(valid, c.expected);
        EXPECT_TRUE(isValidUtf8(valid));
        EXPECT_EQ(isValidUtf8(c.input), c.input == c.expected);
        // The toolkit takes it whole (up to a NUL, as a C string).
        EXPECT_EQ(throughToolkit(valid), std::string(valid.c_str()));
    }
}

TEST(ShownTexts, RecentNamesThatAreNotUtf8KeepTheirBytes)
{
    const std::string latin1 = "/models/caf\xE9 100%\t\x7F.dae";
    const std::string utf8 = "/models/50% caf\xC3\xA9.obj";
    RecentFiles recent;
    recent.add({FileKind::Document, latin1});
    recent.add({FileKind::PlainModel, utf8});
    const std::vector<std::string> lines = recent.toLines();
    ASSERT_EQ(lines.size(), 2u);
    // Every line is saved whole by the toolkit's settings, which take UTF-8.
    EXPECT_EQ(lines[0], "plain\t" + utf8);  // as older versions wrote it
    EXPECT_EQ(lines[1], "document%\t/models/caf%E9 100%25%09%7F.dae");
    for (const std::string& line : lines) EXPECT_EQ(throughToolkit(line), line);

    RecentFiles restored;
    restored.fromLines(lines);
    ASSERT_EQ(restored.entries().size(), 2u);
    EXPECT_EQ(restored.entries()[0].path, utf8);
    EXPECT_EQ(restored.entries()[1].path, latin1);
    EXPECT_EQ(restored.entries()[1].kind, FileKind::Document);

    // A '%' without two hex digits stands for itself.
    restored.fromLines({"document%\t/m/%4x%%41.dae%2"});
    ASSERT_EQ(restored.entries().size(), 1u);
    EXPECT_EQ(restored.entries()[0].path, "/m/%4x%A.dae%2");
}

TEST(ShownTexts, RecentEntriesLongerThanAnyPathAreDropped)
{
    const std::string longest = "/" + std::string(RecentFiles::kMaxPathBytes - 5, 'a') + ".obj";
    ASSERT_EQ(longest.size(), RecentFiles::kMaxPathBytes);
    const std::string huge = "/" + std::string(10 << 20, 'a') + ".obj";  // 10 MB
    RecentFiles recent;
    recent.fromLines({"plain\t" + huge, "plain\t" + longest + "a", "plain\t" + longest, "plain%\t" + repeat("%41", 4097),
                      "plain\t/ok.obj"});
    std::vector<std::string> paths;
    for (const OpenRequest& entry : recent.entries()) paths.push_back(entry.path);
    EXPECT_EQ(paths, (std::vector<std::string>{longest, "/ok.obj"}));

    // Nor is one added.
    recent.add({FileKind::PlainModel, huge});
    recent.add({FileKind::PlainModel, longest + "a"});
    EXPECT_EQ(recent.entries().size(), 2u);
}

// An entry's name is cut at 255 bytes: cut inside a character, the report
// made of it must still reach the window.
TEST(ShownTexts, TheLoadReportOfACutNameIsShown)
{
    const std::string id = repeat("\xC3\xA9", 200);  // 400 bytes
    const std::string path = test::writeFile("cut\xE9.dae",
        "<?xml version=\"1.0\"?>\n<COLLADA>\n" +
        test::colladaLibrary("geometries",
                             "    <geometry id=\"g\">\n      <mesh>\n"
                             "        <float_array id=\"" + id + "\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>\n"
                             "        <triangles count=\"1\">\n          <input semantic=\"VERTEX\" offset=\"0\"/>\n"
                             "          <p>0 1 2</p>\n        </triangles>\n      </mesh>\n    </geometry>\n") +
        "</COLLADA>\n");
    ASSERT_TRUE(test::engine().loadColladaDocument(path));
    const ErrorLog& log = Viewer::instance().log();
    ASSERT_GE(log.entryCount(), 1);
    ASSERT_EQ(log.entry(0).message, "Triangles with no material");
    const std::string name = log.entry(0).name;
    ASSERT_EQ(name.size(), 255u);
    ASSERT_FALSE(isValidUtf8(name));  // the cut this test is about

    const std::string report = loadReportText({FileKind::Document, path}, "/logs/viewer_log.txt", log);
    EXPECT_TRUE(isValidUtf8(report));
    EXPECT_NE(report.find("File: cut" + kFffd + ".dae\n"), std::string::npos) << report;
    EXPECT_NE(report.find("level 2  Triangles with no material  " + repeat("\xC3\xA9", 127) + kFffd + "\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(throughToolkit(report), report);
}
