// Loads a COLLADA document offscreen and measures the load, the first frame
// (which records the document's display list) and the following frames, plus
// the document alone drawn directly and from the display list.
//
//   bench_collada FILE.dae [FRAMES] [SCREENSHOT.ppm]
//
// Run it under /usr/bin/time -v for the peak memory. The eye is the viewer's
// start position; the frame is 800 x 600. BENCH_LAYOUT_PASS=0 in the
// environment reads the document with the XML reader's layout pass off.
#include <GL/gl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <time.h>

#include "Bench.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "base/GlBuffers.h"
#include "collada/ColladaLoader.h"
#include "collada/XmlReader.h"
#include "core/Viewer.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

using bench::Clock;
using bench::msSince;
using bench::peakResidentKb;

// Milliseconds of processor time used by the process so far: steadier than
// the wall clock on a busy machine.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Mean milliseconds of `frames` calls of draw, each finished.
template <typename Draw>
double timeFrames(int frames, Draw draw)
{
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        draw();
        glFinish();
    }
    return msSince(start) / frames;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.dae [FRAMES] [SCREENSHOT.ppm]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const int frames = argc > 2 ? std::atoi(argv[2]) : 20;

    test::MessageRecorder messages;
    test::OsMesaSurface surface(800, 600);
    Renderer& renderer = bench::offscreenEngine(surface);
    const long baseKb = peakResidentKb();

    const char* layoutPass = std::getenv("BENCH_LAYOUT_PASS");
    const bool passOn = !(layoutPass && std::string(layoutPass) == "0");
    renderer.colladaLoader()->reader().setLayoutPass(passOn);

    const std::size_t slash = path.rfind('/');
    renderer.setTextureDirectory(slash == std::string::npos ? "." : path.substr(0, slash));
    const double cpuStart = cpuMs();
    auto start = Clock::now();
    const bool loaded = renderer.loadColladaDocument(path);
    const double loadMs = msSince(start);
    const double loadCpuMs = cpuMs() - cpuStart;
    if (!loaded) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return 1;
    }
    const long loadedKb = peakResidentKb();

    start = Clock::now();
    renderer.drawFrame();
    glFinish();
    const double firstMs = msSince(start);
    const std::uint64_t drawsBefore = glDrawCount();
    const double frameMs = timeFrames(frames, [&] { renderer.drawFrame(); });
    const double draws = frames > 0 ? static_cast<double>(glDrawCount() - drawsBefore) / frames : 0.0;
    if (argc > 3) surface.writePpm(argv[3]);

    // The document alone, under the eye transform of the last frame.
    SceneModel& model = *renderer.sceneModel();
    auto documentOnly = [&](bool recorded) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (recorded) model.drawRecorded(renderer.zoom(), renderer.normalScale());
        else model.draw(renderer.zoom(), renderer.normalScale());
    };
    const double directMs = timeFrames(frames, [&] { documentOnly(false); });
    const double recordedMs = timeFrames(frames, [&] { documentOnly(true); });

    std::printf("file            %s\n", path.c_str());
    std::printf("triangles       %d\n", renderer.triangleCount());
    for (const platform::Message& m : messages.messages())
        std::printf("message         %s: %s\n", m.caption.c_str(), m.text.c_str());
    std::printf("load            %.1f ms, %.1f ms processor time (layout pass %s)\n", loadMs, loadCpuMs,
                passOn ? "on" : "off");
    std::printf("first frame     %.1f ms (records the display list)\n", firstMs);
    std::printf("frame           %.2f ms (mean of %d)\n", frameMs, frames);
    std::printf("draw calls      %.1f a frame, from %s\n", draws,
                glBufferCalls() ? "buffer objects" : "client arrays");
    std::printf("document direct %.2f ms, display list %.2f ms\n", directMs, recordedMs);
    std::printf("peak memory     %ld kB before load, %ld kB after load, %ld kB at end\n", baseKb, loadedKb,
                peakResidentKb());
    return 0;
}
