// Both OBJ readers; the optimized one builds the octree, which then gathers
// one frame through a frustum that holds the whole model.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "TestSupport.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "obj/ObjReaderOptimized.h"
#include "render/Renderer.h"
#include "visibility/Frustum.h"
#include "visibility/Octree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUp();
    const std::string path = fuzz::writeInput(data, size, "input.obj");
    // The readers print their diagnostics and the octree its splits.
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    glmFreeModel(glmReadOBJNotOptimized(path));
    static Octree tree;
    if (ObjModel* model = glmReadOBJOptimized(path, tree)) {
        const float s = 1e-6f;
        const float projection[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Frustum frustum;
        frustum.extractFrom(projection, identity);
        static int frame = 0;
        static std::vector<int> indices(Renderer::kVisibleIndexCapacity);
        OctreeFrame view;
        view.number = ++frame;
        view.indices = indices.data();
        view.capacity = static_cast<int>(indices.size());
        tree.resetFrameCounters();
        tree.draw(frustum, view, true);
        glmFreeModel(model);
    }
    return 0;
}
