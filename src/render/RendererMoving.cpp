// Drawing the simplified copies of large models in place of their slots
// while the view moves (render/MovingDrawing.h).
#include "render/Renderer.h"

#include <GL/gl.h>

#include "base/GlStateGuard.h"
#include "navigation/Entity.h"
#include "obj/ObjModel.h"
#include "render/MovingDrawing.h"
#include "scene/SceneModel.h"

bool Renderer::wantsFullFrame() const
{
    return moving_->wantsFrame();
}

void Renderer::beginMovingFrame()
{
    const Viewpoint& eye = *sources_.eye;
    const MovingDrawing::View view{eye.getX(),
                                   eye.getY(),
                                   eye.getZ(),
                                   eye.getHeading(),
                                   eye.getPitch(),
                                   eye.getRoll(),
                                   static_cast<double>(eye.getViewYawOffset()),
                                   static_cast<double>(eye.getViewPitchOffset()),
                                   zoom_};
    farDetailBefore_ = farDetailHidden_;
    moving_->dropStale(*models_);
    moving_->beginFrame(view, animating_, captureRequested_, platform::tick());
}

bool Renderer::drawMovingCopy(int slot)
{
    const auto which = static_cast<MovingDrawing::Slot>(slot);
    const CopyMesh* copy = moving_->copyFor(which);
    if (!copy) return false;
    GlStateGuard state;
    if (which == MovingDrawing::Document) {
        // The copy's normals are unit in the document's world: handed over
        // at the length the scene's own drawing gives them under the zoom.
        const std::vector<SceneMaterial>& materials = models_->sceneModel()->materials();
        state.disable(GL_NORMALIZE);
        drawCopy(
            *copy,
            [&](int entry) {
                if (entry < 0 || static_cast<std::size_t>(entry) >= materials.size()) return 0u;
                const unsigned texture = materials[static_cast<std::size_t>(entry)].texture;
                return texture == SceneMaterial::kNoTexture ? 0u : texture;
            },
            zoom_ * normalScale_);
    } else {
        const ObjModel* model = which == MovingDrawing::Plain ? models_->plain() : models_->octree();
        if (which == MovingDrawing::OctreeSlot) farDetailHidden_ = farDetailBefore_;
        // A zoom other than 1 scales the normals with the model: renormalise them.
        if (zoom_ != 1.0) state.enable(GL_NORMALIZE);
        drawCopy(
            *copy,
            [&](int material) {
                if (material < 0 || static_cast<std::size_t>(material) >= model->materialTextures.size()) return 0u;
                return model->materialTextures[static_cast<std::size_t>(material)];
            },
            1.0);
    }
    trianglesInView_ += copy->triangles();
    return true;
}
