// Load time and frame time of an OBJ model in a renderer slot, offscreen.
//
// Usage: bench_obj_plain <model.obj> [frames] [--as plain|actor|vehicle]
//                        [--eye x y z heading pitch] [--ppm out.ppm] [--direct]
// Prints the time to read the file alone, the time of the slot's load (read
// and the prepared drawing: vertex arrays, or a display list for a model
// with colour maps), and the mean time of a frame at 800 x 600. --direct
// draws with glmDraw each frame instead, for comparison; the draw calls a
// frame are counted (VIEWER_CLIENT_ARRAYS=1: without buffer objects);
// --ppm writes the last frame, to look at a model.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <GL/gl.h>

#include "Bench.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "base/GlBuffers.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "render/Renderer.h"
#include "scripting/ScriptRunner.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <model.obj> [frames] [--as plain|actor|vehicle] "
                             "[--eye x y z heading pitch] [--ppm out.ppm]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    int frames = 50;
    std::string slot = "plain";
    double eye[5] = {0, 20, 180, 0, -10};
    const char* ppm = nullptr;
    bool direct = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--as") && i + 1 < argc) {
            slot = argv[++i];
        } else if (!std::strcmp(argv[i], "--eye") && i + 5 < argc) {
            for (double& e : eye) e = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--direct")) {
            direct = true;
        } else if (!std::strcmp(argv[i], "--ppm") && i + 1 < argc) {
            ppm = argv[++i];
        } else {
            frames = std::atoi(argv[i]);
        }
    }

    test::OsMesaSurface surface(800, 600);
    Renderer& renderer = bench::offscreenEngine(surface);

    auto start = std::chrono::steady_clock::now();
    ObjModel* alone = glmReadOBJNotOptimized(path);
    const double readMs = bench::msSince(start);
    if (!alone) return 1;
    const unsigned triangles = alone->triangleCount;
    glmFreeModel(alone);

    start = std::chrono::steady_clock::now();
    ObjModel* model = slot == "actor"     ? renderer.loadActorModel(path)
                      : slot == "vehicle" ? renderer.loadVehicleModel(path)
                                          : renderer.loadPlainModel(path);
    glFinish();
    const double loadMs = bench::msSince(start);
    if (!model) return 1;

    Viewpoint* viewpoint = Viewer::instance().navigator()->getViewpoint();
    viewpoint->setPosition(eye[0], eye[1], eye[2]);
    viewpoint->setHeading(eye[3]);
    viewpoint->setPitch(eye[4]);
    Viewer::instance().scriptRunner()->getObject()->setPosition(0, 0, 0);

    const unsigned list = model->displayList;
    const bool arrays = model->drawArrays.ready;
    if (direct) {
        model->displayList = 0;
        model->drawArrays.ready = false;
    }
    start = std::chrono::steady_clock::now();
    renderer.drawFrame();  // warm-up
    glFinish();
    const double firstMs = bench::msSince(start);
    const std::uint64_t drawsBefore = glDrawCount();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) renderer.drawFrame();
    glFinish();
    const double frameMs = frames > 0 ? bench::msSince(start) / frames : 0.0;
    const double draws = frames > 0 ? static_cast<double>(glDrawCount() - drawsBefore) / frames : 0.0;
    model->displayList = list;
    model->drawArrays.ready = arrays;

    std::printf("%s: %u triangles; read %.1f ms; %s load (read + %s) %.1f ms; "
                "frame %.2f ms (mean of %d at 800x600, %s)\n",
                path.c_str(), triangles, readMs, slot.c_str(), arrays ? "vertex arrays" : "display list", loadMs,
                frameMs, frames,
                direct ? "glmDraw each frame" : arrays ? "vertex arrays" : "display list");
    std::printf("first frame %.1f ms; draw calls %.1f a frame, from %s\n", firstMs, draws,
                glBufferCalls() ? "buffer objects" : "client arrays");
    if (ppm) surface.writePpm(ppm);
    return 0;
}
