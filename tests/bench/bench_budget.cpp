// Loads a COLLADA document offscreen, frames it as an open does, and times
// the framing, the census and the framed frames (800 x 600), with what the
// work budget let through: the frame's triangles, the budget and its cost.
//
//   bench_budget FILE.dae [FRAMES] [SCREENSHOT.ppm]
//
// Run it under /usr/bin/time -v for the peak memory.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Bench.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.dae [FRAMES] [SCREENSHOT.ppm]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const int frames = argc > 2 ? std::atoi(argv[2]) : 5;
    test::MessageRecorder messages;
    test::OsMesaSurface surface(800, 600);
    Renderer& renderer = bench::offscreenEngine(surface);

    const std::size_t slash = path.rfind('/');
    renderer.setTextureDirectory(slash == std::string::npos ? "." : path.substr(0, slash));
    auto start = bench::Clock::now();
    if (!renderer.loadColladaDocument(path)) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return 1;
    }
    const double loadMs = bench::msSince(start);
    start = bench::Clock::now();
    renderer.frameLoadedModels(800.0 / 600.0);
    const double framingMs = bench::msSince(start);
    start = bench::Clock::now();
    const SceneModel& model = *renderer.sceneModel();
    const long long drawn = model.drawnTriangles();
    const double censusMs = bench::msSince(start);
    start = bench::Clock::now();
    renderer.drawFrame();
    glFinish();
    const double firstMs = bench::msSince(start);
    start = bench::Clock::now();
    for (int i = 0; i < frames; ++i) {
        renderer.drawFrame();
        glFinish();
    }
    const double frameMs = frames > 0 ? bench::msSince(start) / frames : 0.0;
    if (argc > 3) surface.writePpm(argv[3]);

    std::printf("file         %s\n", path.c_str());
    std::printf("triangles    %d read, %lld drawn, budget %lld\n", model.totalTriangles(), drawn,
                static_cast<long long>(model.instanceBudget()));
    std::printf("load         %.1f ms\n", loadMs);
    std::printf("framing      %.1f ms, census %.1f ms\n", framingMs, censusMs);
    std::printf("frame        %.1f ms first, %.1f ms mean of %d\n", firstMs, frameMs, frames);
    std::printf("peak memory  %ld kB\n", bench::peakResidentKb());
    return 0;
}
