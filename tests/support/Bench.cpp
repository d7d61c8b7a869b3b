/*
 * Reads the process's peak memory and brings the engine into a state where frames can be timed
 * offscreen. placeEye then moves the viewpoint of the same Viewer singleton that owns the engine.
 */
#include "Bench.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"

namespace bench {

long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The label is 6 characters long; atol skips the blanks after it and stops at the unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

Renderer& offscreenEngine(test::OsMesaSurface& surface)
{
    platform::keepLargeBlocks();  // as the viewer does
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
