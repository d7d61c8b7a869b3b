// Command-line parsing and the open-by-extension table, the recent-files
// order, the data-folder lookup and the names of written files.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/CommandLine.h"
#include "core/DataFolder.h"
#include "core/RecentFiles.h"

namespace {

// Drives the command-line parser, the recent-files list and the data-folder functions mostly
// through tables of inputs and expected results. Parsed arguments end up either as files to open
// or as one render request, and the render tests turn such a request back into arguments and parse
// it again. The recent-files tests do the same with saved lines. Nothing here reads a model from
// disk: paths are plain text, and the folder lookup asks a function supplied by the test whether a
// file exists.
TEST(CommandLine, FileKindByExtensionInAnyCase)
{
    const struct {
        const char* path;
        FileKind kind;
    } cases[] = {
        {"model.dae", FileKind::Document},       {"teapots.DAE", FileKind::Document},
        {"dir.v2/scene.Dae", FileKind::Document}, {"wall.obj", FileKind::PlainModel},
        {"WALL.OBJ", FileKind::PlainModel},      {"flight.scr", FileKind::Script},
        {"plant.PDMS", FileKind::PdmsScan},      {"notes.txt", FileKind::Unknown},
        {"obj", FileKind::Unknown},              {"folder.obj/readme", FileKind::Unknown},
        {"model.dae.bak", FileKind::Unknown},    {"", FileKind::Unknown},
        {"part.stl", FileKind::Document},        {"PART.STL", FileKind::Document},
        {"scan.Ply", FileKind::Document},        {"mesh.off", FileKind::Document},
        {"part.xyz", FileKind::Unknown},         {"part.3ds", FileKind::Document},
        {"ROBOT.FBX", FileKind::Document},       {"tree.x", FileKind::Document},
        {"hull.mesh.xml", FileKind::Document},   {"site.DXF", FileKind::Document},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileKindForPath(c.path), c.kind);
    }
}

TEST(CommandLine, ParsesFilesOptionsAndErrorsInOrder)
{
    // One command line and all that parsing it must give. Files and errors are compared in order
    // and by number, so an additional entry fails too.
    struct Expected {
        std::vector<std::string> arguments;
        bool help;
        bool version;
        // A pending --octree applies to the next file alone: big.obj becomes an octree model, the
        // small.obj after it a plain one. If the next file is no .obj, as scene.dae, it is used up
        // with the error and not opened.
        std::vector<OpenRequest> files;
        // A fragment of each expected message, in the order of the arguments at fault.
        std::vector<std::string> errorsContaining;
        // Set for an unknown option but not for a bad file name. A single "-" counts as a file
        // name without an extension, so it gives an error and leaves this false. Rows that leave
        // the value out expect false.
        bool usageError = false;
    };
    const Expected cases[] = {
        {{}, false, false, {}, {}},
        {{"--help"}, true, false, {}, {}},
        {{"--version"}, false, true, {}, {}},
        {{"a.dae", "b.OBJ", "c.scr", "d.pdms"},
         false,
         false,
         {{FileKind::Document, "a.dae"}, {FileKind::PlainModel, "b.OBJ"}, {FileKind::Script, "c.scr"},
          {FileKind::PdmsScan, "d.pdms"}},
         {}},
        {{"--octree", "big.obj", "small.obj"},
         false,
         false,
         {{FileKind::OctreeModel, "big.obj"}, {FileKind::PlainModel, "small.obj"}},
         {}},
        // One line per bad argument; the good ones around it are kept.
        {{"x.txt", "a.dae", "--bogus", "b.obj"},
         false,
         false,
         {{FileKind::Document, "a.dae"}, {FileKind::PlainModel, "b.obj"}},
         {"x.txt: unknown file type", "unknown option --bogus"},
         true},
        // Bad files and a bad --octree are no reason to stop; an unknown option is.
        {{"x.txt", "--octree"}, false, false, {}, {"x.txt: unknown", "--octree needs"}, false},
        {{"-x"}, false, false, {}, {"unknown option -x"}, true},
        {{"-"}, false, false, {}, {"-: unknown file type"}, false},
        {{"--octree", "scene.dae"}, false, false, {}, {"--octree takes an .obj file"}},
        {{"a.obj", "--octree"}, false, false, {{FileKind::PlainModel, "a.obj"}}, {"--octree needs"}},
        // After "--" a name that looks like an option is a file.
        {{"--", "--odd.obj"}, false, false, {{FileKind::PlainModel, "--odd.obj"}}, {}},
    };
    for (const Expected& c : cases) {
        std::string name;
        for (const std::string& a : c.arguments) name += a + " ";
        SCOPED_TRACE(name);
        const CommandLine parsed = parseCommandLine(c.arguments);
        EXPECT_EQ(parsed.help, c.help);
        EXPECT_EQ(parsed.version, c.version);
        EXPECT_EQ(parsed.usageError, c.usageError);
        // The loop below indexes both lists by the same number, so a difference in length has to
        // stop the test here. The errors are guarded in the same way.
        ASSERT_EQ(parsed.files.size(), c.files.size());
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            EXPECT_EQ(parsed.files[i].kind, c.files[i].kind);
            EXPECT_EQ(parsed.files[i].path, c.files[i].path);
        }
        ASSERT_EQ(parsed.errors.size(), c.errorsContaining.size());
        for (std::size_t i = 0; i < c.errorsContaining.size(); ++i)
            EXPECT_NE(parsed.errors[i].find(c.errorsContaining[i]), std::string::npos) << parsed.errors[i];
    }
}

TEST(CommandLine, RenderTakesOutputOneFileAndASize)
{
    // Expected result of one command line with --render. Even a refused line is checked for what
    // was taken from it: a second --render replaces the output with p.png, while a second file
    // leaves a.obj as the input.
    struct Case {
        std::vector<std::string> arguments;
        bool usageError;
        std::string output;
        std::string input;
        // One number gives a square, so "256" is 256 by 256. Sides from 1 to 8192 are taken, and
        // "1X8192" shows both ends and a capital X. A refused size leaves the default width and
        // height in place.
        int width;
        int height;
        const char* errorContaining;  // the one error line, or null for none
    };
    const int w = RenderRequest::kDefaultWidth;
    const int h = RenderRequest::kDefaultHeight;
    const Case cases[] = {
        {{"--render", "out.png", "a.dae"}, false, "out.png", "a.dae", w, h, nullptr},
        {{"--render", "out.png", "--size", "256", "a.obj"}, false, "out.png", "a.obj", 256, 256, nullptr},
        {{"a.obj", "--size", "320x200", "--render", "o.png"}, false, "o.png", "a.obj", 320, 200, nullptr},
        {{"--size", "1X8192", "--render", "o.png", "a.obj"}, false, "o.png", "a.obj", 1, 8192, nullptr},
        // The extension is the offscreen program's to judge; "--" ends options.
        {{"--render", "o.png", "notes.txt"}, false, "o.png", "notes.txt", w, h, nullptr},
        {{"--render", "o.png", "--", "--odd.obj"}, false, "o.png", "--odd.obj", w, h, nullptr},
        {{"--render", "o.png", "--size", "0", "a.obj"}, true, "o.png", "a.obj", w, h, "--size takes N or WxH"},
        {{"--render", "o.png", "--size", "8193", "a.obj"}, true, "o.png", "a.obj", w, h, "not 8193"},
        {{"--render", "o.png", "--size", "-5", "a.obj"}, true, "o.png", "a.obj", w, h, "not -5"},
        {{"--render", "o.png", "--size", "64x", "a.obj"}, true, "o.png", "a.obj", w, h, "not 64x"},
        {{"--render", "o.png", "--size", "x64", "a.obj"}, true, "o.png", "a.obj", w, h, "not x64"},
        {{"--render", "o.png", "--size", "64x48x2", "a.obj"}, true, "o.png", "a.obj", w, h, "not 64x48x2"},
        {{"--render", "o.png", "--size", " 64", "a.obj"}, true, "o.png", "a.obj", w, h, "not  64"},
        {{"--render", "o.png", "--size", "99999999999", "a.obj"}, true, "o.png", "a.obj", w, h, "--size takes"},
        {{"--render", "o.png", "a.obj", "--size"}, true, "o.png", "a.obj", w, h, "--size needs"},
        {{"--render", "o.png"}, true, "o.png", "", w, h, "--render needs a FILE"},
        {{"--render"}, true, "", "", w, h, "--render needs an output file"},
        {{"--render", "o.png", "a.obj", "b.dae"}, true, "o.png", "a.obj", w, h, "b.dae is one too many"},
        {{"--render", "o.png", "--octree", "a.obj"}, true, "o.png", "a.obj", w, h, "no --octree"},
        {{"--render", "o.png", "a.obj", "--render", "p.png"}, true, "p.png", "a.obj", w, h, "given twice"},
        // After "--" --render is a file name.
        {{"--", "--render"}, false, "", "", w, h, "--render: unknown file type"},
    };
    for (const Case& c : cases) {
        std::string name;
        // The quotes keep blanks visible in the trace, which matters for the refused size " 64".
        for (const std::string& a : c.arguments) name += "'" + a + "' ";
        SCOPED_TRACE(name);
        const CommandLine parsed = parseCommandLine(c.arguments);
        EXPECT_EQ(parsed.usageError, c.usageError);
        EXPECT_EQ(parsed.render.output, c.output);
        EXPECT_EQ(parsed.render.input, c.input);
        EXPECT_EQ(parsed.render.width, c.width);
        EXPECT_EQ(parsed.render.height, c.height);
        // A request counts as made even if its output is missing, as with a lone "--render". That
        // row is told apart by its whole argument list, since "--" followed by "--render" also has
        // an empty output but is no request.
        EXPECT_EQ(parsed.render.requested, !c.output.empty() || c.arguments == std::vector<std::string>{"--render"});
        // The file of a render request goes to render.input and not to the list of files to open.
        // In the last row the list is empty because the name has no known extension.
        EXPECT_TRUE(parsed.files.empty());
        if (c.errorContaining) {
            // Exactly one message is expected, even where the line has a further shortcoming, and
            // the next check reads element 0.
            ASSERT_EQ(parsed.errors.size(), 1u);
            EXPECT_NE(parsed.errors[0].find(c.errorContaining), std::string::npos) << parsed.errors[0];
        } else {
            // The message after << is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front();
        }
    }

    // Without --render a size means nothing; the files are taken as usual.
    const CommandLine sized = parseCommandLine({"--size", "64", "a.obj"});
    EXPECT_TRUE(sized.usageError);
    ASSERT_EQ(sized.errors.size(), 1u);
    EXPECT_NE(sized.errors[0].find("--size goes with --render"), std::string::npos) << sized.errors[0];
    EXPECT_FALSE(sized.render.requested);
    ASSERT_EQ(sized.files.size(), 1u);
}

// Checks that renderArguments writes a request in a form the parser reads back unchanged, whatever
// order the options were given in.
TEST(CommandLine, RenderRequestIsHandedOnWithTheFileAfterTheOptions)
{
    const CommandLine parsed = parseCommandLine({"--size", "40", "--render", "-o.png", "--", "-m.obj"});
    ASSERT_FALSE(parsed.usageError);
    const std::vector<std::string> handed = renderArguments(parsed.render);
    // The size is written in full, 40 as 40x40. The "--" has to stand before the file, or "-m.obj"
    // would be read as an option; "-o.png" needs no such guard because --render takes the argument
    // right after it.
    EXPECT_EQ(handed, (std::vector<std::string>{"--render", "-o.png", "--size", "40x40", "--", "-m.obj"}));
    // The offscreen program reads the same request back.
    const CommandLine again = parseCommandLine(handed);
    EXPECT_FALSE(again.usageError);
    EXPECT_EQ(again.render.output, "-o.png");
    EXPECT_EQ(again.render.input, "-m.obj");
    EXPECT_EQ(again.render.width, 40);
    EXPECT_EQ(again.render.height, 40);
}

TEST(CommandLine, MaxTrianglesTakesOneCountInEitherForm)
{
    // The accepted 715827882 and the refused 715827883 mark the upper limit, and 1 and 0 the lower
    // one. The count must be plain digits, so "5e6" is refused, and a number of twenty digits must
    // be refused instead of wrapping round to a smaller one.
    const struct {
        std::vector<std::string> arguments;
        unsigned limit;  // 0: not set
        bool usageError;
        // How many files are still accepted. A refused count does not swallow the file after it,
        // so "0" followed by a.obj gives a usage error and one file. After "--" both
        // "--max-triangles" and "7" are names without a known extension, so none is counted and no
        // usage error is set.
        std::size_t files;
    } cases[] = {
        {{"--max-triangles", "600000", "a.obj"}, 600000, false, 1},
        {{"a.obj", "--max-triangles", "1"}, 1, false, 1},
        {{"--max-triangles", "715827882"}, 715827882, false, 0},
        {{"--max-triangles", "715827883"}, 0, true, 0},
        {{"--max-triangles", "0", "a.obj"}, 0, true, 1},
        {{"--max-triangles", "5e6"}, 0, true, 0},
        {{"--max-triangles", "-5"}, 0, true, 0},
        {{"--max-triangles", "99999999999999999999"}, 0, true, 0},
        {{"--max-triangles"}, 0, true, 0},
        // After "--" it is a file name like any other.
        {{"--", "--max-triangles", "7"}, 0, false, 0},
    };
    for (const auto& c : cases) {
        const CommandLine parsed = parseCommandLine(c.arguments);
        // The first argument is mostly the option itself, so the second describes the row better;
        // a row with one argument falls back to that.
        const std::string name = c.arguments.size() > 1 ? c.arguments[1] : c.arguments[0];
        EXPECT_EQ(parsed.maxTriangles, c.limit) << name;
        EXPECT_EQ(parsed.usageError, c.usageError) << name;
        EXPECT_EQ(parsed.files.size(), c.files) << name;
    }

    // A picture of a large model: the offscreen program is told the limit.
    const CommandLine picture = parseCommandLine({"--render", "o.png", "--max-triangles", "2000000", "big.obj"});
    ASSERT_FALSE(picture.usageError);
    EXPECT_EQ(picture.render.input, "big.obj");
    const std::vector<std::string> handed = renderArguments(picture.render);
    // The limit is passed on only when it was set: the request in the test above has none, and its
    // arguments do not mention it. The size is written even though it was not given, which also
    // pins the defaults to 800 and 600.
    EXPECT_EQ(handed, (std::vector<std::string>{"--render", "o.png", "--size", "800x600", "--max-triangles", "2000000",
                                                "--", "big.obj"}));
    EXPECT_EQ(parseCommandLine(handed).maxTriangles, 2000000u);
    EXPECT_NE(usageText().find("--max-triangles N"), std::string::npos);
}

TEST(CommandLine, HelpListsTheRenderOptions)
{
    // The fragments are compared letter by letter, so rewording these lines of the help text means
    // changing them here too.
    const std::string text = usageText();
    EXPECT_NE(text.find("--render OUT.png FILE"), std::string::npos);
    EXPECT_NE(text.find("--size N|WxH"), std::string::npos);
}

TEST(CommandLine, KindNamesRoundTrip)
{
    // The kinds are listed by hand, so a new FileKind is covered only once it is added here.
    // Unknown is left out because it is the answer for a name that matches no kind, as checked
    // below.
    for (FileKind kind : {FileKind::Document, FileKind::PlainModel, FileKind::OctreeModel, FileKind::ActorModel,
                          FileKind::VehicleModel, FileKind::Script, FileKind::PdmsScan}) {
        EXPECT_EQ(fileKindFromName(fileKindName(kind)), kind) << fileKindName(kind);
    }
    EXPECT_EQ(fileKindFromName("nonsense"), FileKind::Unknown);
}

// Keeps the order and drops the kinds, which the tests check separately where they matter.
std::vector<std::string> paths(const RecentFiles& recent)
{
    std::vector<std::string> result;
    for (const OpenRequest& entry : recent.entries()) result.push_back(entry.path);
    return result;
}

TEST(RecentFiles, NewestFirstWithoutDuplicatesAtMostNine)
{
    RecentFiles recent;
    // Eleven files go in and nine stay, so the two oldest, m1 and m2, fall off the end.
    for (int i = 1; i <= 11; ++i) recent.add({FileKind::PlainModel, "m" + std::to_string(i) + ".obj"});
    EXPECT_EQ(paths(recent), (std::vector<std::string>{"m11.obj", "m10.obj", "m9.obj", "m8.obj", "m7.obj",
                                                       "m6.obj", "m5.obj", "m4.obj", "m3.obj"}));

    // Reopening moves the file to the front with the kind it was opened as.
    recent.add({FileKind::ActorModel, "m5.obj"});
    EXPECT_EQ(paths(recent), (std::vector<std::string>{"m5.obj", "m11.obj", "m10.obj", "m9.obj", "m8.obj",
                                                       "m7.obj", "m6.obj", "m4.obj", "m3.obj"}));
    EXPECT_EQ(recent.entries()[0].kind, FileKind::ActorModel);

    // Removal goes by path alone. The entries behind move up, and the files dropped earlier do not
    // come back, so eight remain.
    recent.remove("m11.obj");
    EXPECT_EQ(recent.entries().size(), 8u);
    EXPECT_EQ(recent.entries()[1].path, "m10.obj");
}

TEST(RecentFiles, SavedLinesRestoreTheSameOrderAndKinds)
{
    RecentFiles recent;
    recent.add({FileKind::Document, "/models/a.dae"});
    // The blank in the path shows that a saved line is split at its tab, not at white space.
    recent.add({FileKind::OctreeModel, "/models/b c.obj"});
    recent.add({FileKind::Script, "flight.scr"});

    RecentFiles restored;
    std::vector<std::string> lines = recent.toLines();
    // Placed between good lines, so that stopping at the first bad one would lose the entries
    // after it. The line added at the end has a tab but no known kind, and it must be skipped even
    // though its path ends in .obj.
    lines.insert(lines.begin() + 1, "garbage without a tab");
    lines.push_back("unknown\tx.obj");
    restored.fromLines(lines);
    ASSERT_EQ(restored.entries().size(), 3u);
    // The saved lines are already newest first. Passing them to add() from top to bottom would
    // turn the order round, and this comparison would show it.
    EXPECT_EQ(paths(restored), paths(recent));
    // Entry 1 is "b c.obj", between the newest and the oldest. From its extension alone it would
    // be a plain model, so the octree kind must come from the saved line.
    EXPECT_EQ(restored.entries()[1].kind, FileKind::OctreeModel);
}

TEST(RecentFiles, AKindTheExtensionContradictsGivesWayToIt)
{
    // The stored kind holds as long as it can go with the extension. "plain" with a .dae path
    // gives way to Document, but "octree" with .obj stays, although the extension alone would give
    // PlainModel.
    const struct {
        const char* line;
        FileKind kind;
    } cases[] = {
        {"plain\t/m/a.dae", FileKind::Document},
        {"document\t/m/b.obj", FileKind::PlainModel},
        {"script\t/m/c.pdms", FileKind::PdmsScan},
        {"vehicle\t/m/d.OBJ", FileKind::VehicleModel},  // any OBJ slot takes an .obj
        {"octree\t/m/e.obj", FileKind::OctreeModel},
        {"pdms\t/m/f.txt", FileKind::PdmsScan},  // no kind of its own: as stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RecentFiles recent;
        recent.fromLines({c.line});
        ASSERT_EQ(recent.entries().size(), 1u);
        EXPECT_EQ(recent.entries()[0].kind, c.kind);
    }
}

TEST(DataFolder, FirstCandidateHoldingTheSkyWins)
{
    // Stands for the disk. The function below holds it by reference, so paths inserted between the
    // calls are seen by the next lookup.
    std::set<std::string> files;
    auto exists = [&](const std::string& path) { return files.count(path) > 0; };
    const std::vector<std::string> candidates = {"data", "/src/data", "/usr/share/viewer/data"};

    EXPECT_EQ(findDataFolder(candidates, exists), "data");  // none: the usual place
    // The sky file is added to the last candidate first and then to the ones before it. Each step
    // must change the answer, which shows that the order of the candidates decides and not the
    // order in which the files appeared.
    files.insert("/usr/share/viewer/data/sky/front.rgb");
    EXPECT_EQ(findDataFolder(candidates, exists), "/usr/share/viewer/data");
    files.insert("/src/data/sky/front.rgb");
    EXPECT_EQ(findDataFolder(candidates, exists), "/src/data");
    files.insert("data/sky/front.rgb");
    EXPECT_EQ(findDataFolder(candidates, exists), "data");
}

TEST(DataFolder, InstalledCopyBesideTheExecutablesFolder)
{
    // The result lies in "share" beside the folder that holds the program: /usr/bin/viewer leads
    // to /usr/share. A program directly under "/" stays at the root, "./viewer" has to go up with
    // "..", and an empty path gives an empty result instead of a folder relative to nowhere.
    const struct {
        const char* executable;
        const char* folder;
    } cases[] = {
        {"/opt/q/bin/viewer", "/opt/q/share/quorvant-viewer"},
        {"/usr/bin/viewer", "/usr/share/quorvant-viewer"},
        {"/tmp/a b/bin/viewer", "/tmp/a b/share/quorvant-viewer"},
        {"/viewer", "/share/quorvant-viewer"},
        {"bin/viewer", "share/quorvant-viewer"},
        {"./viewer", "../share/quorvant-viewer"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(installedDataFolder(c.executable), c.folder);
    }
}

TEST(DataFolder, FolderOfPathAndScreenshotName)
{
    EXPECT_EQ(folderOfPath("data/samples/landscape.dae"), "data/samples");
    // A bare file name gives "." so that the result can still be used as a folder. For a file in
    // the root the slash itself is kept, as cutting it off would leave an empty string.
    EXPECT_EQ(folderOfPath("landscape.dae"), ".");
    EXPECT_EQ(folderOfPath("/scene.dae"), "/");
    EXPECT_EQ(folderOfPath("/home/u/m/scene.dae"), "/home/u/m");

    // Starts with all fields at zero, then sets those the name is made from. tm_year counts from
    // 1900 and tm_mon from 0, so month 0 must appear as 01 in the name.
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 7;
    time.tm_sec = 3;
    // Day, hour, minute and second have one digit each here, so a missing leading zero would show.
    // With fixed widths the names also sort by time.
    EXPECT_EQ(screenshotFileName(time), "screenshot-20260105-090703.png");
}

}  // namespace
