/*
 * Sets up the engine on an offscreen surface for benchmarks, poses the viewer's eye and reads peak
 * memory from the Linux proc file system. The eye is reached through the Viewer singleton, not
 * through the renderer that offscreenEngine returns.
 */
#include "Bench.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "core/TriangleLimit.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"

namespace bench {

long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The number follows the six characters of the label; atol skips the blanks before it and
    // stops at the unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

Renderer& offscreenEngine(test::OsMesaSurface& surface)
{
    platform::keepLargeBlocks();  // as the viewer does
    // BENCH_MAX_TRIANGLES=N: the limit `viewer --max-triangles N` sets.
    unsigned limit = 0;
    // An unset or unparsable variable leaves the limit alone; a valid one is applied before the
    // engine is fetched.
    if (const char* text = std::getenv("BENCH_MAX_TRIANGLES"); text && parseTriangleLimit(text, limit))
        applyTriangleLimit(limit);
    Renderer& renderer = test::engine();
    renderer.createContext(&surface);
    surface.setViewerProjection();
    renderer.setupGlState();
    return renderer;
}

void placeEye(const Eye& e)
{
    Viewpoint& eye = *Viewer::instance().navigator()->getViewpoint();
    eye.setPosition(e.x, e.y, e.z);
    eye.setHeading(e.heading);
    eye.setPitch(e.pitch);
    eye.setRoll(0);
}

}  // namespace bench
