// Replays every input kept under tests/regressions/<reader>/ (inputs that once
// crashed, hung or took too much memory in a reader) through that reader, in
// a child process bounded in CPU time and memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Bounded.h"
#include "TestSupport.h"
#include "collada/ColladaLoader.h"
#include "core/Viewer.h"
#include "gltf/GltfReader.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "obj/ObjReaderOptimized.h"
#include "pdms/PdmsReader.h"
#include "render/Renderer.h"
#include "render/SgiImage.h"
#include "render/TextureTable.h"
#include "scene/SceneModel.h"
#include "scripting/ScriptRunner.h"
#include "visibility/Octree.h"

namespace {

constexpr std::size_t kMemoryBound = std::size_t(1) << 30;
constexpr int kCpuSeconds = 60;
// Generated inputs are larger; their readers still finish in a few seconds.
constexpr int kGeneratedCpuSeconds = 20;

// Reads the input (copied to a file named for its kind) through the reader
// of the folder it was kept in. 0 when the reader returned.
int replay(const std::string& reader, const std::string& input)
{
    const std::string extension = std::filesystem::path(input).extension().string();
    const std::string bytes = test::readFile(input);
    test::engine();
    if (reader == "collada") {
        // Framing and the census walk the scene as drawing does; with the
        // document check and without, which reads any input whole.
        Renderer& renderer = test::engine();
        const std::string path = test::writeFile("replay.dae", bytes);
        for (bool check : {true, false}) {
            renderer.colladaLoader()->setDocumentCheck(check);
            if (renderer.loadColladaDocument(path)) {
                renderer.frameLoadedModels(1.0);
                renderer.sceneModel()->drawnTriangles();
            }
        }
        renderer.colladaLoader()->setDocumentCheck(true);
    } else if (reader == "obj") {
        const std::string path = test::writeFile("replay.obj", bytes);
        glmFreeModel(glmReadOBJNotOptimized(path));
        Octree tree;
        glmFreeModel(glmReadOBJOptimized(path, tree));
    } else if (reader == "mtl") {
        test::writeFile("replay.mtl", bytes);
        ObjModel* model = new ObjModel();
        model->path = "model.obj";
        glmReadMTL(model, "replay.mtl");
        glmFreeModel(model);
    } else if (reader == "script") {
        Viewer::instance().scriptRunner()->load(test::writeFile("replay.scr", bytes).c_str());
        for (int step = 0; step < 64; ++step) Viewer::instance().scriptRunner()->playStep();
    } else if (reader == "pdms") {
        PdmsReader pdms;
        pdms.run(test::writeFile("replay.pdms", bytes));
    } else if (reader == "sgi") {
        loadRgbImage(test::writeFile("replay.rgb", bytes));
    } else if (reader == "image") {
        // A picture as a texture would read it, named as it was kept.
        int width = 0, height = 0;
        TextureTable::decodeFile(test::writeFile("replay" + extension, bytes), TextureTable::kMaxTextureSide, width,
                                 height);
    } else if (reader == "gltf") {
        // Into the scene, then walked as drawing walks it.
        SceneModel model(test::ownLog());
        if (readGltfScene(test::writeFile("replay" + extension, bytes), model, test::ownLog()).isLoaded())
            model.drawnTriangles();
    } else {
        return 2;  // a folder no reader is known for
    }
    return 0;
}

}  // namespace

TEST(Regressions, EveryKeptInputReadsWithinBounds)
{
    const std::filesystem::path root = test::sourcePath("tests/regressions");
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(root))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    for (const auto& input : inputs) {
        const std::string reader = input.parent_path().filename().string();
        SCOPED_TRACE(reader + "/" + input.filename().string());
        const test::BoundedRun run = test::runBounded(
            [&] {
                int code = 0;
                test::captureOutput([&] { code = replay(reader, input.string()); });
                return code;
            },
            kMemoryBound, kCpuSeconds);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0);
    }
}

// Inputs too big to keep, made here: each is written, then read through its
// reader in a bounded child as the kept ones are.
TEST(Regressions, GeneratedInputsReadWithinBounds)
{
    const struct {
        const char* name;
        const char* reader;
        std::function<std::string()> make;  // writes the input, returns its path
        std::size_t memory;                 // beyond what the child has at the start
    } cases[] = {
        {"200,000 materials, each named by a usemtl", "obj",
         [] {
             std::string library, model = "mtllib many.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
             for (int i = 0; i < 200000; ++i) {
                 const std::string name = "m" + std::to_string(i);
                 library += "newmtl " + name + "\nKd 1 0 0\n";
                 model += "usemtl " + name + "\nf 1 2 3\n";
             }
             test::writeFile("many.mtl", library);
             return test::writeFile("many.obj", model);
         },
         kMemoryBound},
        // The layout pass once kept a record for every line it laid out:
        // 128 MB for these 40 MB, on top of the mapped file.
        {"8 million unindented empty elements", "collada",
         [] {
             std::string text = "<COLLADA>\n";
             for (int i = 0; i < 8000000; ++i) text += "<x/>\n";
             return test::writeFile("flat.dae", text + "</COLLADA>\n");
         },
         std::size_t(112) << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        const test::BoundedRun run = test::runBounded(
            [&] {
                int code = 0;
                test::captureOutput([&] { code = replay(c.reader, path); });
                return code;
            },
            c.memory, test::underAddressSanitizer() ? 4 * kGeneratedCpuSeconds : kGeneratedCpuSeconds);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0);
    }
}
