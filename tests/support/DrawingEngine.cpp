#include "DrawingEngine.h"

#include "TestSupport.h"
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

}  // namespace test
