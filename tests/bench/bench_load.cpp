// Loads one file through the reader of a kind and reports the time and the
// peak resident size, for measuring hostile inputs (run it under
// /usr/bin/time -v as well). Usage:
//   bench_load collada FILE [draw]   load, and with "draw" one offscreen frame
//   bench_load sgi FILE
//   bench_load obj FILE              optimized reader with the octree build
#include <cstdio>
#include <string>

#include "Bench.h"
#include "DrawingEngine.h"
#include "TestSupport.h"
#include "obj/ObjModel.h"
#include "obj/ObjReaderOptimized.h"
#include "render/Renderer.h"
#include "render/SgiImage.h"
#include "scene/SceneModel.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_load collada|sgi|obj FILE [draw]\n");
        return 2;
    }
    const std::string kind = argv[1], path = argv[2];
    const bool draw = argc > 3 && std::string(argv[3]) == "draw";
    platform::setMessageHandler([](const platform::Message& m) {
        std::printf("box [%s] %s\n", m.caption.c_str(), m.text.c_str());
    });
    if (draw) test::drawingEngine();
    test::engine();
    const auto start = bench::Clock::now();
    if (kind == "collada") {
        Renderer& renderer = test::engine();
        renderer.loadColladaDocument(path);
        if (draw) renderer.sceneModel()->drawRecorded(1.0, 1.0);
    } else if (kind == "sgi") {
        loadRgbImage(path);
    } else if (kind == "obj") {
        glmFreeModel(glmReadOBJOptimized(path));
    }
    std::printf("%s %s: %.1f ms, peak resident %ld kB\n", kind.c_str(), path.c_str(), bench::msSince(start),
                bench::peakResidentKb());
    return 0;
}
