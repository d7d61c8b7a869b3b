// Loads one file through the reader of a kind and reports the time and the
// peak resident size, for measuring hostile inputs (run it under
// /usr/bin/time -v as well). Usage:
//   bench_load collada FILE [draw|frame]   load, then one offscreen frame, or
//                                          the framing walk and the census
//   bench_load sgi FILE
//   bench_load obj FILE              optimized reader with the octree build
//   bench_load plain FILE            plain reader
//   bench_load texture FILE          a picture decoded as for a texture
//   bench_load pdms FILE             PDMS structure scan
// Message boxes are printed as "box [caption] text"; the progress reports
// of the load are summed up in one line. BENCH_DOCUMENT_CHECK=0 reads a
// document through the passes whatever it holds, as the fuzz target does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Bench.h"
#include "DrawingEngine.h"
#include "TestSupport.h"
#include "collada/ColladaLoader.h"
#include "base/LoadFailure.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "obj/ObjReaderOptimized.h"
#include "render/Renderer.h"
#include "render/SgiImage.h"
#include "render/TextureTable.h"
#include "scene/SceneModel.h"
#include "visibility/Octree.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_load collada|sgi|obj|plain|texture|pdms FILE [draw|frame]\n");
        return 2;
    }
    const std::string kind = argv[1], path = argv[2];
    const std::string mode = argc > 3 ? argv[3] : "";
    const bool draw = mode == "draw";
    platform::setMessageHandler([](const platform::Message& m) {
        std::printf("box [%s] %s\n", m.caption.c_str(), m.text.c_str());
    });
    std::uint64_t reports = 0, first = 0, last = 0, total = 0;
    platform::setProgressHandler([&](std::uint64_t done, std::uint64_t of) {
        if (reports++ == 0) first = done;
        last = done;
        total = of;
    });
    if (draw) test::drawingEngine();
    test::engine();
    const auto start = bench::Clock::now();
    if (kind == "collada") {
        Renderer& renderer = test::engine();
        const char* check = std::getenv("BENCH_DOCUMENT_CHECK");
        renderer.colladaLoader()->setDocumentCheck(!(check && std::string(check) == "0"));
        const bool loaded = renderer.loadColladaDocument(path);
        if (loaded && draw) renderer.sceneModel()->drawRecorded(1.0, 1.0);
        if (loaded && mode == "frame") {
            const auto framing = bench::Clock::now();
            renderer.frameLoadedModels(4.0 / 3.0);
            std::printf("framing: %.1f ms, drawn triangles %lld of budget %lld\n", bench::msSince(framing),
                        static_cast<long long>(renderer.sceneModel()->drawnTriangles()),
                        static_cast<long long>(renderer.sceneModel()->instanceBudget()));
        }
    } else if (kind == "sgi") {
        loadRgbImage(path);
    } else if (kind == "obj" || kind == "plain") {
        Octree tree;
        ObjModel* model = nullptr;
        const LoadOutcome outcome = kind == "obj" ? readObjOptimized(path, tree, model) : readObjPlain(path, model);
        if (outcome.reason == kFileChangedReason) std::printf("read: the file changed\n");
        if (outcome.reason == kOutOfMemoryReason) std::printf("read: out of memory\n");
        glmFreeModel(model);
    } else if (kind == "texture") {
        int width = 0, height = 0;
        const bool decoded = TextureTable::decodeFile(path, TextureTable::kMaxTextureSide, width, height);
        std::printf("texture: %s, %d x %d\n", decoded ? "decoded" : "refused", width, height);
    } else if (kind == "pdms") {
        test::engine().loadPdmsFile(path);
    }
    std::printf("%s %s: %.1f ms, peak resident %ld kB\n", kind.c_str(), path.c_str(), bench::msSince(start),
                bench::peakResidentKb());
    if (reports > 0 && total > 0)
        std::printf("progress: %llu reports, first %.4f, last %.4f of the total\n",
                    static_cast<unsigned long long>(reports), double(first) / double(total),
                    double(last) / double(total));
    return 0;
}
