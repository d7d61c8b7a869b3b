// Every reader on truncated copies of the repository's samples: each prefix
// is written to a file of its own and read through the reader of its kind.
// Nothing is asserted about the result; the sanitizer build of this test
// checks that no prefix makes a reader step outside its memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "collada/ColladaLoader.h"
#include "core/Viewer.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "obj/ObjReaderOptimized.h"
#include "pdms/PdmsReader.h"
#include "render/Renderer.h"
#include "render/SgiImage.h"
#include "scripting/ScriptRunner.h"
#include "visibility/Octree.h"

namespace {

// A folder for thousands of rewrites: in memory where the system offers it.
std::string scratchFolder()
{
    std::string folder = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : ".";
    folder += "/prefixes-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    return folder;
}

// Reads the file through the reader of its extension.
void readByKind(const std::string& path, const std::string& extension)
{
    if (extension == ".dae") {
        // The document check refuses most prefixes; without it the reading
        // passes read each.
        Renderer& renderer = test::engine();
        for (bool check : {true, false}) {
            renderer.colladaLoader()->setDocumentCheck(check);
            renderer.loadColladaDocument(path);
        }
        renderer.colladaLoader()->setDocumentCheck(true);
    } else if (extension == ".obj") {
        glmFreeModel(glmReadOBJNotOptimized(path));
        Octree tree;
        glmFreeModel(glmReadOBJOptimized(path, tree));
    } else if (extension == ".mtl") {
        ObjModel* model = new ObjModel();
        model->path = path;
        glmReadMTL(model, std::filesystem::path(path).filename().string());
        glmFreeModel(model);
    } else if (extension == ".scr") {
        Viewer::instance().scriptRunner()->load(path.c_str());
    } else if (extension == ".pdms") {
        PdmsReader reader;
        reader.run(path);
    } else if (extension == ".rgb") {
        loadRgbImage(path);
    }
}

// The prefix lengths tried: every length up to 2 KB, then the lengths round
// every line end (text cut inside, at and after a line break) and a stride
// through the rest, and the whole file.
std::vector<std::size_t> prefixLengths(const std::string& bytes)
{
    constexpr std::size_t kEveryLength = 2048;
    constexpr std::size_t kStride = 127;
    std::vector<bool> take(bytes.size() + 1, false);
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        if (n <= kEveryLength || n % kStride == 0 || n == bytes.size()) take[n] = true;
        if (n < bytes.size() && bytes[n] == '\n') {
            take[n] = true;
            take[n + 1] = true;
            if (n + 2 <= bytes.size()) take[n + 2] = true;
        }
    }
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < take.size(); ++n)
        if (take[n]) lengths.push_back(n);
    return lengths;
}

}  // namespace

TEST(SamplePrefixes, EveryReaderSurvivesEveryTruncation)
{
    test::engine();
    test::MessageRecorder quiet;
    const std::string folder = scratchFolder();
    std::vector<std::filesystem::path> samples;
    for (const char* dir : {"data/samples", "data/sky"})
        for (const auto& entry : std::filesystem::directory_iterator(test::sourcePath(dir)))
            samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());

    int filesRead = 0;
    for (const auto& sample : samples) {
        const std::string extension = sample.extension().string();
        if (extension != ".dae" && extension != ".obj" && extension != ".mtl" && extension != ".scr" &&
            extension != ".pdms" && extension != ".rgb")
            continue;
        SCOPED_TRACE(sample.filename().string());
        const std::string bytes = test::readFile(sample.string());
        ASSERT_FALSE(bytes.empty());
        const std::string path = folder + "/prefix" + extension;
        test::captureOutput([&] {
            for (std::size_t n : prefixLengths(bytes)) {
                test::writeFile(path, bytes.substr(0, n));
                readByKind(path, extension);
            }
        });
        ++filesRead;
    }
    std::filesystem::remove_all(folder);
    EXPECT_GE(filesRead, 12);  // the samples and the six sky images
}
