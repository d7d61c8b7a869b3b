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

// The extension counts only after the last dot of the last path part, so "folder.obj/readme" and a
// bare "obj" both give Unknown. An .obj path gives PlainModel here; the octree, actor and vehicle
// kinds have to come from an option or a stored kind name.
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
    };
    for (const auto& c : cases) {
        // The trace names the row, since a failure inside the loop would otherwise report the same
        // source line for each case.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileKindForPath(c.path), c.kind);
    }
}

TEST(CommandLine, ParsesFilesOptionsAndErrorsInOrder)
{
    struct Expected {
        std::vector<std::string> arguments;
        bool help;
        bool version;
        std::vector<OpenRequest> files;
        // One fragment per expected error, in argument order. Matching is by substring, so the
        // text around a fragment may change without breaking the row.
        std::vector<std::string> errorsContaining;
        // Rows that leave this out expect false. An unknown option sets it, while an unknown file
        // type or a misused --octree only adds an error line.
        bool usageError = false;
    };
    // --octree applies to just the next argument: in {"--octree", "big.obj", "small.obj"} the
    // second file is a PlainModel again. With "scene.dae" after it, the option and the file are
    // consumed together, leaving one error and no opened document.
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
        // The arguments come without the program name, so an empty vector stands for a start with
        // no arguments.
        const CommandLine parsed = parseCommandLine(c.arguments);
        EXPECT_EQ(parsed.help, c.help);
        EXPECT_EQ(parsed.version, c.version);
        EXPECT_EQ(parsed.usageError, c.usageError);
        // This has to be an ASSERT: the loop below indexes parsed.files by the expected count and
        // would read past the end of a shorter list. The same holds for the errors further down.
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

TEST(CommandLine, KindNamesRoundTrip)
{
    // The list is written by hand, so a new kind has to be added here to be covered. These names
    // are what the recent-files lines store, and a name that does not map back would lose the
    // entry on restore.
    for (FileKind kind : {FileKind::Document, FileKind::PlainModel, FileKind::OctreeModel, FileKind::ActorModel,
                          FileKind::VehicleModel, FileKind::Script, FileKind::PdmsScan}) {
        EXPECT_EQ(fileKindFromName(fileKindName(kind)), kind) << fileKindName(kind);
    }
    EXPECT_EQ(fileKindFromName("nonsense"), FileKind::Unknown);
}

std::vector<std::string> paths(const RecentFiles& recent)
{
    // Only the paths are compared, in the order of entries(), so tests that care about the kind
    // check it separately.
    std::vector<std::string> result;
    for (const OpenRequest& entry : recent.entries()) result.push_back(entry.path);
    return result;
}

TEST(RecentFiles, NewestFirstWithoutDuplicatesAtMostNine)
{
    RecentFiles recent;
    // Eleven files go into a list that keeps nine, so the two oldest, m1 and m2, fall off the end.
    for (int i = 1; i <= 11; ++i) recent.add({FileKind::PlainModel, "m" + std::to_string(i) + ".obj"});
    EXPECT_EQ(paths(recent), (std::vector<std::string>{"m11.obj", "m10.obj", "m9.obj", "m8.obj", "m7.obj",
                                                       "m6.obj", "m5.obj", "m4.obj", "m3.obj"}));

    // Reopening moves the file to the front with the kind it was opened as.
    recent.add({FileKind::ActorModel, "m5.obj"});
    // m5 was seventh and is now first; m11 to m6 each move down one place, while m4 and m3 stay
    // where they were. The count stays nine, so nothing is dropped.
    EXPECT_EQ(paths(recent), (std::vector<std::string>{"m5.obj", "m11.obj", "m10.obj", "m9.obj", "m8.obj",
                                                       "m7.obj", "m6.obj", "m4.obj", "m3.obj"}));
    // Entries are matched by path alone: adding m5.obj as another kind replaces the old entry
    // instead of making a second one.
    EXPECT_EQ(recent.entries()[0].kind, FileKind::ActorModel);

    recent.remove("m11.obj");
    EXPECT_EQ(recent.entries().size(), 8u);
    // The entry after the removed one closes the gap, so m10 takes index 1 behind m5.
    EXPECT_EQ(recent.entries()[1].path, "m10.obj");
}

TEST(RecentFiles, SavedLinesRestoreTheSameOrderAndKinds)
{
    RecentFiles recent;
    recent.add({FileKind::Document, "/models/a.dae"});
    // The space in this path shows that the tab alone separates kind and path in a saved line.
    recent.add({FileKind::OctreeModel, "/models/b c.obj"});
    recent.add({FileKind::Script, "flight.scr"});

    RecentFiles restored;
    std::vector<std::string> lines = recent.toLines();
    // The bad line goes between two good ones, to show that restoring skips it and carries on with
    // the rest.
    lines.insert(lines.begin() + 1, "garbage without a tab");
    // An unknown kind name drops the line even though the .obj extension could have supplied a
    // kind.
    lines.push_back("unknown\tx.obj");
    restored.fromLines(lines);
    ASSERT_EQ(restored.entries().size(), 3u);
    EXPECT_EQ(paths(restored), paths(recent));
    EXPECT_EQ(restored.entries()[1].kind, FileKind::OctreeModel);
}

TEST(RecentFiles, AKindTheExtensionContradictsGivesWayToIt)
{
    // A stored kind stands if the extension allows it. "document" with .obj becomes PlainModel,
    // but "octree" and "vehicle" stay, because both are kinds an .obj can be opened as. Replacing
    // them with the extension's PlainModel would lose how the file was opened.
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
    std::set<std::string> files;
    // The set is captured by reference, so each file inserted later is seen by the next lookup
    // without touching the disk.
    auto exists = [&](const std::string& path) { return files.count(path) > 0; };
    const std::vector<std::string> candidates = {"data", "/src/data", "/usr/share/viewer/data"};

    EXPECT_EQ(findDataFolder(candidates, exists), "data");  // none: the usual place
    // Files are added from the last candidate to the first, so each step shows an earlier folder
    // winning over later ones that also match. The result is the candidate itself, without the sky
    // path.
    files.insert("/usr/share/viewer/data/sky/front.rgb");
    EXPECT_EQ(findDataFolder(candidates, exists), "/usr/share/viewer/data");
    files.insert("/src/data/sky/front.rgb");
    EXPECT_EQ(findDataFolder(candidates, exists), "/src/data");
    files.insert("data/sky/front.rgb");
    EXPECT_EQ(findDataFolder(candidates, exists), "data");
}

TEST(DataFolder, InstalledCopyBesideTheExecutablesFolder)
{
    // The last folder of the executable's path is replaced by share: /opt/q/bin gives
    // /opt/q/share. The root has no parent and keeps its slash, "bin" leaves a relative path, and
    // "." needs ".." because there is no name to strip. An empty path gives an empty result.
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
    // The result has no trailing slash except for the root, where removing it would leave an empty
    // string. A bare file name gives ".", which still works as a folder.
    EXPECT_EQ(folderOfPath("data/samples/landscape.dae"), "data/samples");
    EXPECT_EQ(folderOfPath("landscape.dae"), ".");
    EXPECT_EQ(folderOfPath("/scene.dae"), "/");
    EXPECT_EQ(folderOfPath("/home/u/m/scene.dae"), "/home/u/m");

    std::tm time{};
    // std::tm counts years from 1900 and months from 0, so month 0 has to print as 01. The
    // single-digit fields check the zero padding that keeps the names at a fixed width.
    time.tm_year = 2026 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 7;
    time.tm_sec = 3;
    EXPECT_EQ(screenshotFileName(time), "screenshot-20260105-090703.png");
}

}  // namespace
