// COLLADA loader with the scene graph: the document check, load, bind, one
// draw offscreen, then the framing walk and the census.
#include <cstdint>
#include <string>

#include "DrawingEngine.h"
#include "FuzzSupport.h"
#include "TestSupport.h"
#include "collada/ColladaLoader.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUp();
    test::drawingEngine();  // the GL context textures and drawing need
    Renderer& renderer = test::engine();
    renderer.setTextureDirectory(".");
    // As the viewer reads it, with the document check; then, when the check
    // refused it, without, so that the reading passes meet every input.
    ColladaLoader& loader = *renderer.colladaLoader();
    const std::string path = fuzz::writeInput(data, size, "input.dae");
    bool loaded = renderer.loadColladaDocument(path);
    if (!loaded) {
        loader.setDocumentCheck(false);
        loaded = renderer.loadColladaDocument(path);
        loader.setDocumentCheck(true);
    }
    if (loaded) {
        renderer.sceneModel()->drawRecorded(1.0, 1.0);
        renderer.frameLoadedModels(4.0 / 3.0);
        renderer.sceneModel()->drawnTriangles();
    }
    return 0;
}
