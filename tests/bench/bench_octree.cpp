// Load, build and frame times of a large OBJ model through the octree path,
// beside the plain path's frame time for the same model, offscreen.
//
// Usage: bench_octree <model.obj> [octree|plain|both] [frames]
// Make the model with tools/make_obj (e.g. `make_obj 500000 big.obj`).
// The octree's build trace goes to stdout; results go to stderr, so
// `bench_octree big.obj both 30 >/dev/null` shows only the numbers. Run it
// from the repository root (the sky box images) and under `/usr/bin/time -v`
// for the process's peak memory.
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "OsMesaSurface.h"
#include "Bench.h"
#include "TestSupport.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "obj/ObjModel.h"
#include "render/Renderer.h"
#include "visibility/Octree.h"

namespace {

using bench::Clock;
using bench::msSince;

using View = bench::Eye;

// make_obj's terrain: 300 units across in x and z, centred at the origin.
// Far away, every leaf lies beyond the distances that keep its smaller
// size classes; looking down on two of its 4 x 4 leaves, an eighth of the
// model is in view at full detail; from a corner the whole model is in view,
// its near half at full detail.
const View kViews[] = {
    {"whole model in view", 0, 300, 450, 0, -33.7},
    {"an eighth in view", -75, 80, 112, 0, -90},
    {"whole, from a corner", -150, 8, 150, 45, -20},
};

int countLeaves(const Octree& node)
{
    if (node.isLeaf()) return 1;
    int n = 0;
    for (int k = 0; k < 8; ++k)
        if (const Octree* c = node.child(k)) n += countLeaves(*c);
    return n;
}

void frames(Renderer& renderer, const char* path, int count)
{
    for (const View& v : kViews) {
        bench::placeEye(v);
        renderer.drawFrame();  // warm-up
        glFinish();
        Clock::time_point start = Clock::now();
        for (int i = 0; i < count; ++i) {
            renderer.drawFrame();
            glFinish();
        }
        double ms = msSince(start) / count;
        std::fprintf(stderr, "  %-6s %-22s %8.2f ms/frame", path, v.name, ms);
        const Octree& root = *Viewer::instance().octree();
        if (renderer.octreeModel())
            std::fprintf(stderr, "  (tri in view %d, nodes in view %d)", root.getTrianglesInView(),
                         root.getNodesInView());
        std::fprintf(stderr, "\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <model.obj> [octree|plain|both] [frames]\n", argv[0]);
        return 2;
    }
    const std::string model = argv[1];
    const std::string mode = argc > 2 ? argv[2] : "both";
    const int count = argc > 3 ? std::atoi(argv[3]) : 20;

    test::OsMesaSurface surface(800, 600);
    Renderer& renderer = bench::offscreenEngine(surface);
    std::fprintf(stderr, "offscreen 800x600, %s: %s\n", model.c_str(),
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    if (mode == "octree" || mode == "both") {
        Clock::time_point start = Clock::now();
        renderer.loadModel(model);
        double ms = msSince(start);
        if (!renderer.octreeModel()) return 1;
        const Octree& root = *Viewer::instance().octree();
        std::fprintf(stderr, "octree: load and build %.0f ms, %d triangles, leaf size %.0f, %d leaves,"
                     " peak %.0f MiB\n", ms, renderer.triangleCount(), renderer.octreeLeafSize(),
                     countLeaves(root), bench::peakResidentKb() / 1024.0);
        frames(renderer, "octree", count);
        renderer.clearModels();
    }
    if (mode == "plain" || mode == "both") {
        Clock::time_point start = Clock::now();
        if (!renderer.loadPlainModel(model)) return 1;
        std::fprintf(stderr, "plain: load %.0f ms, peak %.0f MiB\n", msSince(start),
                     bench::peakResidentKb() / 1024.0);
        frames(renderer, "plain", count);
        renderer.clearModels();
    }
    return 0;
}
