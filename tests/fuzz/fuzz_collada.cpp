// COLLADA loader with the scene graph: load, bind, one draw offscreen, then
// the framing walk and the census.
#include <cstdint>

#include "DrawingEngine.h"
#include "FuzzSupport.h"
#include "TestSupport.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUp();
    test::drawingEngine();  // the GL context textures and drawing need
    Renderer& renderer = test::engine();
    renderer.setTextureDirectory(".");
    if (renderer.loadColladaDocument(fuzz::writeInput(data, size, "input.dae"))) {
        renderer.sceneModel()->drawRecorded(1.0, 1.0);
        renderer.frameLoadedModels(4.0 / 3.0);
        renderer.sceneModel()->drawnTriangles();
    }
    return 0;
}
