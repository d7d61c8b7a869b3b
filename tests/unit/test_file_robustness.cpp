// Files that are not what a reader expects of a file: a FIFO (or a folder)
// where a regular file is named, and a file that shrinks while it is read.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Bounded.h"
#include "TestSupport.h"
#include "base/MappedFile.h"
#include "base/TextFile.h"
#include "core/Viewer.h"
#include "obj/ObjReader.h"
#include "obj/ObjReaderOptimized.h"
#include "pdms/PdmsReader.h"
#include "render/Renderer.h"
#include "render/SgiImage.h"
#include "render/TextureTable.h"
#include "scripting/ScriptRunner.h"
#include "visibility/Octree.h"

namespace {

// Runs the program's file readers in bounded child runs, against inputs that change or cannot be
// read as expected. Each test writes its input and calls test::engine() where a renderer is
// needed, then hands a lambda to test::runBounded with a memory limit and a time limit in seconds.
// The lambda's return value comes back as run.code: 0 means all checks held, another number tells
// which check failed or how many did. run.finished is checked separately, so a hang or a crash is
// told apart from a wrong result. The limit here is 256 MiB, roomy enough that memory plays no
// part in the tests that use it.
constexpr std::size_t kMemory = std::size_t(256) << 20;

std::string makeFifo(const std::string& name)
{
    // mkfifo fails when the name already exists, so a leftover from an earlier run has to go
    // first.
    unlink(name.c_str());
    EXPECT_EQ(mkfifo(name.c_str(), 0600), 0);
    return name;
}

// A model of `rows` quads, large enough to span many pages.
std::string quadGrid(int rows)
{
    std::string text;
    for (int i = 0; i < rows; ++i) {
        const std::string y = std::to_string(i);
        text += "v 0 " + y + " 0\nv 1 " + y + " 0\nv 1 " + y + " 1\nv 0 " + y + " 1\n";
        // OBJ vertex indices start at 1 and each quad brings four vertices of its own, so row 0
        // gives "f 1 2 3 4" and row 1 gives "f 5 6 7 8".
        const int b = 4 * i + 1;
        text += "f " + std::to_string(b) + " " + std::to_string(b + 1) + " " + std::to_string(b + 2) + " " +
                std::to_string(b + 3) + "\n";
    }
    return text;
}

// Truncates the file at the first progress report of the read that follows.
void truncateAtFirstProgress(const std::string& path)
{
    // The path is captured by value because the handler runs after this function has returned.
    platform::setProgressHandler([path](std::uint64_t, std::uint64_t) {
        // If the cut fails, the handler stays installed and tries again at the next report.
        if (truncate(path.c_str(), 0) != 0) return;
        platform::setProgressHandler(nullptr);
    });
}

// Loads the file into the slot of `kind` (0 plain OBJ, 1 octree OBJ,
// 2 COLLADA) with the console output swallowed; true when it loaded.
LoadOutcome loadQuietly(Renderer& renderer, int kind, const std::string& path)
{
    // The whole outcome is returned, not just success, so that callers can check its kind, its
    // reason and whether a box was shown. A kind other than 0, 1 or 2 leaves it
    // default-constructed.
    LoadOutcome outcome;
    test::captureOutput([&] {
        if (kind == 0) outcome = renderer.models().loadPlain(path);
        if (kind == 1) outcome = renderer.models().loadOctree(path);
        if (kind == 2) outcome = renderer.openDocument(path);
    });
    return outcome;
}

}  // namespace

TEST(FileRobustness, AFifoIsNotFoundByEveryReaderAndNeverBlocks)
{
    const std::string fifo = makeFifo("named.fifo");
    // Called before the bounded run so that whatever the first call sets up is done before the
    // child's clock starts.
    test::engine();
    // Every open of the FIFO would block for ever; the child's clock ends
    // such a run, and each reader must report the FIFO as missing.
    const test::BoundedRun run = test::runBounded(
        [&] {
            // Each check adds 1 when a reader claims success, so the exit code counts the wrong
            // answers.
            int failures = 0;
            test::MessageRecorder messages;
            Renderer& renderer = test::engine();
            Octree tree;
            std::string text;
            // The three calls are joined by ||, so together they add at most 1, and a later one
            // runs only if those before it returned false.
            failures += fileOpens(fifo) || fileReadable(fifo) || readTextFile(fifo, text);
            failures += openRegularFile(fifo) != -1;
            failures += glmReadOBJNotOptimized(fifo) != nullptr;
            failures += glmReadOBJOptimized(fifo, tree) != nullptr;
            failures += loadRgbImage(fifo) != nullptr;
            failures += TextureTable::uploadFile(fifo, 1);
            // The FIFO was made under a bare name in the working directory, so textures are looked
            // up there too.
            renderer.setTextureDirectory(".");
            failures += renderer.loadTexture("t", fifo) != 0;
            failures += renderer.loadColladaDocument(fifo);
            PdmsReader pdms;
            failures += pdms.run(fifo) != 0;
            failures += Viewer::instance().scriptRunner()->load(fifo.c_str()) != 0;
            // The return value is not looked at here; the check is that no actor model is present
            // afterwards.
            renderer.loadActorModel(fifo);
            failures += renderer.actorModel() != nullptr;
            return failures;
        },
        kMemory, 10);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
    unlink(fifo.c_str());
}

TEST(FileRobustness, AMappedFileThatShrinksReadsAsZerosAndSaysSo)
{
    // 65,536 bytes, so that the later cut to 4,096 leaves byte 100 in the file and puts byte
    // 65,535 well past its end.
    const std::string path = test::writeFile("shrinking.bin", std::string(1 << 16, 'x'));
    const test::BoundedRun run = test::runBounded(
        [&] {
            const int fd = openRegularFile(path);
            MappedFile mapped;
            if (fd < 0 || !mapped.map(fd, 1 << 16, true)) return 1;
            // A POSIX mapping stays valid after its descriptor is closed, so the reads below go
            // through the mapping alone.
            close(fd);
            if (mapped.changed() || mapped.data()[100] != 'x') return 2;
            if (truncate(path.c_str(), 4096) != 0) return 3;
            if (mapped.data()[100] != 'x') return 4;           // still in the file
            // Touching a mapped page wholly past the end of the file normally raises SIGBUS; here
            // the read must yield 0 instead. It has to come before the changed() check, which
            // expects the loss to have been noticed.
            if (mapped.data()[(1 << 16) - 1] != 0) return 5;   // past its new end
            if (!mapped.changed()) return 6;
            mapped.unmap();
            // The flag must outlive the mapping, so a reader can still ask after unmapping.
            return mapped.changed() ? 0 : 7;
        },
        kMemory, 10);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
}

TEST(FileRobustness, ModelsThatShrinkWhileReadEndTheLoadWithOneBox)
{
    const struct {
        const char* name;
        const char* file;
        int kind;  // 0 plain OBJ, 1 octree OBJ, 2 COLLADA
    } cases[] = {
        {"plain OBJ", "cut.obj", 0},
        {"octree OBJ", "cut-octree.obj", 1},
        {"COLLADA", "cut.dae", 2},
    };
    test::engine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = quadGrid(20000);
        if (c.kind == 2) {
            std::string numbers;
            // 200,000 rounds of three numbers make the 600,000 that the count attribute promises,
            // so the text is consistent until it is cut.
            for (int i = 0; i < 200000; ++i) numbers += "0 1 2 ";
            text = "<COLLADA>\n" +
                   test::colladaLibrary("geometries", "    <geometry id=\"g\">\n      <mesh>\n        <source id=\"s\">\n"
                                                      "          <float_array id=\"a\" count=\"600000\">" +
                                                          numbers + "</float_array>\n        </source>\n      </mesh>\n"
                                                                    "    </geometry>\n") +
                   "</COLLADA>\n";
        }
        const std::string path = test::writeFile(c.file, text);
        const test::BoundedRun run = test::runBounded(
            [&] {
                test::MessageRecorder messages;
                Renderer& renderer = test::engine();
                // Armed inside the child, directly before the load, so the first progress report
                // belongs to the read under test.
                truncateAtFirstProgress(path);
                const LoadOutcome outcome = loadQuietly(renderer, c.kind, path);
                if (outcome.isLoaded()) return 1;
                // Exactly one message must be recorded, and the outcome must agree that a box was
                // shown.
                if (messages.messages().size() != 1 || !outcome.boxShown) return 2;
                if (outcome.kind != LoadOutcome::Kind::Failed) return 5;
                if (outcome.reason != "the file changed while it was read") return 4;
                // The box names the path, while the outcome's reason says only "the file"; both
                // wordings are pinned.
                return messages.messages()[0].text == path + " changed while it was read" ? 0 : 3;
            },
            kMemory, 30);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0);
    }
}

TEST(FileRobustness, RunningOutOfMemoryEndsTheLoadWithOneBox)
{
    if (test::underAddressSanitizer()) GTEST_SKIP() << "memory cannot be limited under AddressSanitizer";
    // 400,000 triangles in a 12 MB file (a million in the document), read
    // with 24 MB to spare: the arrays cannot be had. The load ends with one
    // box and the process goes on to load a small model.
    const struct {
        const char* name;
        const char* file;
        int kind;  // 0 plain OBJ, 1 octree OBJ, 2 COLLADA
    } cases[] = {
        {"plain OBJ", "huge.obj", 0},
        {"octree OBJ", "huge-octree.obj", 1},
        {"COLLADA", "huge.dae", 2},
    };
    test::engine();
    // A single quad, written before the limited runs, for the load that must still work after the
    // failure.
    const std::string small = test::writeFile("small.obj", quadGrid(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = quadGrid(200000);
        if (c.kind == 2) {
            std::string numbers, corners;
            for (int i = 0; i < 1000000; ++i) numbers += "0 1 2 ";
            // Every triangle uses vertices 0, 1 and 2. The indices are valid, so the size of the
            // arrays is the only obstacle to loading.
            for (int i = 0; i < 1000000; ++i) corners += "0 1 2 ";
            text = "<COLLADA>\n" + test::colladaLibrary(
                "geometries",
                "    <geometry id=\"g\">\n      <mesh>\n        <source id=\"s\">\n"
                "          <float_array id=\"a\" count=\"3000000\">" + numbers +
                    "</float_array>\n        </source>\n        <vertices id=\"v\">\n"
                    "          <input semantic=\"POSITION\" source=\"#s\"/>\n        </vertices>\n"
                    "        <triangles count=\"1000000\">\n          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n"
                    "          <p>" + corners + "</p>\n        </triangles>\n      </mesh>\n    </geometry>\n") +
                   "</COLLADA>\n";
        }
        const std::string path = test::writeFile(c.file, text);
        const test::BoundedRun run = test::runBounded(
            [&] {
                test::MessageRecorder messages;
                Renderer& renderer = test::engine();
                const LoadOutcome outcome = loadQuietly(renderer, c.kind, path);
                bool loaded = outcome.isLoaded();
                if (loaded) return 1;
                if (messages.messages().size() != 1 || !outcome.boxShown) return 2;
                if (messages.messages()[0].text != "Not enough memory to read " + path) return 3;
                if (outcome.kind != LoadOutcome::Kind::Failed) return 6;
                if (outcome.reason != "not enough memory to read it") return 5;
                // Loading the small model in the same process shows that the failed load left it
                // enough memory to carry on.
                test::captureOutput([&] { loaded = renderer.loadPlainModel(small) != nullptr; });
                return loaded ? 0 : 4;
            },
            std::size_t(24) << 20, 30);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0);
    }
}
