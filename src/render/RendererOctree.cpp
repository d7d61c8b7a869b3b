// The optimized OBJ slot: drawing the triangles the octree gathers each
// frame.
#include "render/Renderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <vector>

#include "base/GlBuffers.h"
#include "base/GlStateGuard.h"
#include "navigation/Entity.h"
#include "obj/ObjModel.h"
#include "visibility/Frustum.h"
#include "visibility/Octree.h"

namespace {

// Room in the visible index list for everything the tree's leaves hold, so
// that no gathered leaf is cut off; never less than the renderer's usual
// list, and whole triangles within what an int counts.
std::size_t indexListSize(std::int64_t leafInts)
{
    constexpr std::int64_t kMost = INT_MAX / 3 * 3;
    const std::int64_t wanted = (std::max<std::int64_t>(leafInts, 0) + 2) / 3 * 3;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(wanted, Renderer::kVisibleIndexCapacity, kMost));
}

// The model's corner arrays in GL buffers (positions, normals, colours and,
// with colour maps, texture coordinates), made at the first drawing in a
// context that has them; false: client arrays.
bool bufferCorners(ObjModel* model, bool mapped)
{
    GlBufferSet& buffers = model->drawBuffers;
    if (buffers.usable()) return true;
    if (buffers.refused() || !glBufferCalls()) return false;
    std::vector<GlBufferSet::Data> data = {
        {model->cornerPositions.data(), model->cornerPositions.size() * sizeof(float)},
        {model->normals.data(), model->normals.size() * sizeof(float)},
        {model->cornerColors.data(), model->cornerColors.size() * sizeof(float)}};
    if (mapped) data.push_back({model->cornerTexCoords.data(), model->cornerTexCoords.size() * sizeof(float)});
    return buffers.make(data);
}

// The gathered triangles of a model with colour maps: those whose material
// has a texture, per texture, textured in white; the others as usual. The
// vertex, normal and colour arrays are set; `count` indices of `indices`,
// all inside the model's corner arrays. Leaves GL_TEXTURE_2D disabled, the
// colour array enabled and the texture-coordinate array disabled.
void drawMapped(const ObjModel* model, const int* indices, int count, bool buffered)
{
    std::map<unsigned, std::vector<GLuint>> byTexture;  // 0: untextured
    for (int i = 0; i + 2 < count; i += 3) {
        const std::int32_t material = model->cornerMaterials[static_cast<std::size_t>(indices[i])];
        const unsigned texture = material >= 0 && static_cast<std::size_t>(material) < model->materialTextures.size()
                                     ? model->materialTextures[static_cast<std::size_t>(material)]
                                     : 0;
        std::vector<GLuint>& list = byTexture[texture];
        list.insert(list.end(), indices + i, indices + i + 3);
    }
    GlStateGuard binding;
    binding.keepTextureBinding();
    if (buffered) {
        model->drawBuffers.bind(3);
        glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
        GlBufferSet::unbind();
    } else {
        glTexCoordPointer(2, GL_FLOAT, 0, model->cornerTexCoords.data());
    }
    for (const auto& [texture, list] : byTexture) {
        if (texture == 0) {
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(list.size()), GL_UNSIGNED_INT, list.data());
            countGlDraw();
            continue;
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glColor3f(1.0f, 1.0f, 1.0f);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(list.size()), GL_UNSIGNED_INT, list.data());
        countGlDraw();
        glEnableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
    }
}

}  // namespace

ObjModel* Renderer::readOctreeModel(const std::string& path)
{
    ObjModel* model = nullptr;
    models_->readOctree(path, model);
    return model;
}

void Renderer::drawOctreeModel()
{
    Octree* root = sources_.octree;
    // Sized again only when a build changed what the leaves hold.
    const std::size_t listSize = indexListSize(root->leafIndexCount());
    if (visibleIndices_.size() != listSize) assignZeroed(visibleIndices_, listSize);
    OctreeFrame frame;
    frame.number = frameNumber_;
    frame.eye[0] = sources_.eye->getX();
    frame.eye[1] = sources_.eye->getY();
    frame.eye[2] = sources_.eye->getZ();
    frame.fullDetail = fullDetail_;
    frame.modelTriangles = models_->triangleCount();
    frame.outlineLeaves = showOctreeBoxes_;
    frame.indices = visibleIndices();
    frame.capacity = visibleIndexCapacity();
    root->draw(*sources_.frustum, frame, true);

    const int count = root->gatheredIndexCount();
    farDetailHidden_ = 2LL * root->farTrianglesLeftOut() > root->leafTrianglesInView();
    ObjModel* model = models_->octree();
    if (!model || count <= 0) return;
    // The gathered ints index cornerPositions, normals and cornerColors
    // alike; draw only when every index the tree can hand out is inside all
    // three (the tree and the slot come from the same load).
    const std::size_t entries = static_cast<std::size_t>(root->maxCornerIndex()) + 1;
    if (root->maxCornerIndex() < 0 || model->cornerPositions.size() < entries * 3 ||
        model->cornerColors.size() < entries * 3 || model->normals.size() < entries * 3)
        return;

    GlStateGuard state;
    bool buffered = false;
    state.disable(GL_TEXTURE_2D);
    // A zoom other than 1 scales the normals with the model: renormalise them.
    if (zoom_ != 1.0) state.enable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    const bool mapped = !model->materialTextures.empty() && model->cornerMaterials.size() >= entries &&
                        model->cornerTexCoords.size() >= entries * 2;
    // The corners from buffers where the context has them; the gathered
    // indices stay in client memory (they change every frame).
    if (bufferCorners(model, mapped)) {
        model->drawBuffers.bind(0);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        model->drawBuffers.bind(1);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        model->drawBuffers.bind(2);
        glColorPointer(3, GL_FLOAT, 0, nullptr);
        GlBufferSet::unbind();
        buffered = true;
    } else {
        glVertexPointer(3, GL_FLOAT, 0, model->cornerPositions.data());
        glNormalPointer(GL_FLOAT, 0, model->normals.data());
        glColorPointer(3, GL_FLOAT, 0, model->cornerColors.data());
    }
    if (mapped) {
        drawMapped(model, visibleIndices(), count, buffered);
    } else {
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, visibleIndices());
        countGlDraw();
    }
    trianglesInView_ += count / 3;
}
