// The optimized OBJ slot: loading into the octree, and drawing the triangles
// the octree gathers each frame.
#include "render/Renderer.h"

#include <GL/gl.h>

#include "core/Viewer.h"
#include "obj/ObjModel.h"
#include "obj/ObjReaderOptimized.h"
#include "visibility/Frustum.h"
#include "visibility/Octree.h"

void Renderer::loadModel(const std::string& path)
{
    releaseOctreeModel();
    octreeModel_ = readOctreeModel(path);
    if (octreeModel_) {
        triangleCount_ = static_cast<int>(octreeModel_->triangleCount);
        return;
    }
    triangleCount_ = 0;
    platform::showMessage("Not a valid model file!", "Error", platform::MessageIcon::Error,
                          platform::MessageOwner::Focus);
}

ObjModel* Renderer::readOctreeModel(const std::string& path)
{
    return glmReadOBJOptimized(path);
}

void Renderer::releaseOctreeModel()
{
    if (octreeModel_) freeModel(octreeModel_);
}

void Renderer::drawOctreeModel()
{
    Viewer& viewer = Viewer::instance();
    Octree* root = viewer.octree();
    root->draw(*viewer.frustum(), frameNumber_, true);

    const int count = Octree::gatheredIndexCount();
    ObjModel* model = octreeModel_;
    if (!model || count <= 0) return;
    // The gathered ints index cornerPositions, normals and cornerColors
    // alike; draw only when every index the tree can hand out is inside all
    // three (the tree and the slot come from the same load).
    const std::size_t entries = static_cast<std::size_t>(root->maxCornerIndex()) + 1;
    if (root->maxCornerIndex() < 0 || model->cornerPositions.size() < entries * 3 ||
        model->cornerColors.size() < entries * 3 || model->normals.size() < entries * 3)
        return;

    const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
    // The zoom scales the normals with the model: renormalise them.
    const GLboolean normalize = glIsEnabled(GL_NORMALIZE);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glVertexPointer(3, GL_FLOAT, 0, model->cornerPositions.data());
    glNormalPointer(GL_FLOAT, 0, model->normals.data());
    glColorPointer(3, GL_FLOAT, 0, model->cornerColors.data());
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, visibleIndices());
    if (!normalize) glDisable(GL_NORMALIZE);
    if (texturing) glEnable(GL_TEXTURE_2D);
}
