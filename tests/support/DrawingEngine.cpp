#include "DrawingEngine.h"

#include <GL/gl.h>

#include "TestSupport.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"

namespace test {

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

}  // namespace test
