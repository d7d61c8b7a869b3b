/*
 * Builds the one shared drawing engine and helps tests pose its eye, draw and read back a frame.
 * drawnFrame creates the engine when it is first needed.
 */
#include "DrawingEngine.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <wx/image.h>

#include "TestSupport.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"

namespace test {

DrawingEngine::DrawingEngine() : renderer(engine())
{
    // The recorder ends with the constructor, so the messages are copied out while it lives.
    MessageRecorder recorder;
    renderer.createContext(&surface);
    surface.setViewerProjection();
    renderer.setupGlState();
    setupMessages = recorder.messages();
}

DrawingEngine& drawingEngine()
{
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
    // The surface's buffer is complete only once GL has finished drawing.
    glFinish();
    return scene.surface.buffer();
}

void writeHalvesImage(const std::string& file)
{
    // wxImage keeps the handler and deletes it itself; a second call finds it registered.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) image.SetRGB(x, y, x < 32 ? 255 : 0, 0, x < 32 ? 0 : 255);
    ASSERT_TRUE(image.SaveFile(file, wxBITMAP_TYPE_PNG));
}

}  // namespace test
