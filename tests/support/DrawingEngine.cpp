/*
 * Keeps one engine and one offscreen surface for the drawing tests and turns models or whole
 * frames into RGBA pixels. The drawing helpers go through drawingEngine(), whose first call does
 * the GL set-up, and they return a copy of the surface's buffer after glFinish. GL state is shared
 * between calls, so a helper that changes lighting has to put it back.
 */
#include "DrawingEngine.h"

#include <GL/gl.h>
#include <cmath>
#include <gtest/gtest.h>
#include <wx/image.h>

#include "TestSupport.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace test {

// The surface member is built before this body runs, so its GL context is already current when the
// renderer is given it. The recorder starts first in order to catch messages from each set-up
// step.
DrawingEngine::DrawingEngine() : renderer(engine())
{
    MessageRecorder recorder;
    renderer.createContext(&surface);
    surface.setViewerProjection();
    renderer.setupGlState();
    setupMessages = recorder.messages();
}

DrawingEngine& drawingEngine()
{
    // Allocated once and never deleted, so no destructor runs at process exit while other static
    // objects are going away.
    static DrawingEngine* instance = new DrawingEngine;
    return *instance;
}

void placeEyeAtOrigin()
{
    Viewpoint& eye = *Viewer::instance().navigator()->getViewpoint();
    eye.setPosition(0, 0, 0);
    eye.setHeading(0);
    eye.setPitch(0);
    eye.setRoll(0);
    eye.setViewYawOffset(0);
    eye.setViewPitchOffset(0);
}

std::vector<std::uint8_t> drawnFrame()
{
    DrawingEngine& scene = drawingEngine();
    scene.renderer.drawFrame();
    glFinish();
    return scene.surface.buffer();
}

void writeHalvesImage(const std::string& file)
{
    // Registered only when absent, so repeated calls do not add a second PNG handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) image.SetRGB(x, y, x < 32 ? 255 : 0, 0, x < 32 ? 0 : 255);
    ASSERT_TRUE(image.SaveFile(file, wxBITMAP_TYPE_PNG));
}

std::vector<std::uint8_t> drawnFromEye(SceneModel& model, double distance, bool lit, bool direct)
{
    OsMesaSurface& surface = drawingEngine().surface;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat fromEye[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // GL transforms a light's position by the current modelview matrix, so this must come while
    // that is the identity. With w = 0 it is a direction: light arrives from the eye's side along
    // z.
    glLightfv(GL_LIGHT0, GL_POSITION, fromEye);
    glTranslated(0.0, 0.0, -distance);
    if (!lit) glDisable(GL_LIGHTING);
    if (direct) model.draw(1.0, 1.0);
    else model.drawRecorded(1.0, 1.0);
    // Restored whatever `lit` was, so the next drawing finds lighting on.
    glEnable(GL_LIGHTING);
    glFinish();
    return surface.buffer();
}

std::array<int, 3> colourAtPoint(const std::vector<std::uint8_t>& pixels, double distance, double x, double y)
{
    // Half the height of the world seen at this distance with a 45 degree field of view. At
    // distance 100 it is about 41.42, so x = 20.71 lands on column 128 + 64 = 192. The constants
    // 128 and 256 tie this to the default 256 x 256 surface.
    const double half = distance * std::tan(22.5 * M_PI / 180.0);
    const int px = static_cast<int>(128.0 + 128.0 * x / half);
    const int py = static_cast<int>(128.0 + 128.0 * y / half);
    const std::size_t i = (static_cast<std::size_t>(py) * 256 + static_cast<std::size_t>(px)) * 4;
    // at() throws for a row beyond the picture instead of reading outside it.
    return {pixels.at(i), pixels.at(i + 1), pixels.at(i + 2)};
}

}  // namespace test
