// Drawing the plain, actor and vehicle OBJ slots (their drawing is prepared
// as they are loaded: render/ObjSlotDrawing.h).
#include "render/Renderer.h"

#include <GL/gl.h>

#include "base/GlStateGuard.h"
#include "navigation/Entity.h"
#include "obj/ObjModel.h"
#include "render/ObjSlotDrawing.h"
#include "scripting/ScriptRunner.h"

namespace {

// Draws with texturing off: glmDraw binds no texture, and the texture bound
// last (a sky face) would otherwise tint the material colours; a model with
// colour maps binds its own and the previous binding is put back. Under a
// zoom other than 1 the normals are renormalised, as the zoom scales them
// with the model (at 1 they are unit already, and left as they are).
void drawModel(ObjModel* model, bool scaled)
{
    GlStateGuard state;
    if (!model->materialTextures.empty()) state.keepTextureBinding();
    state.disable(GL_TEXTURE_2D);
    if (scaled) state.enable(GL_NORMALIZE);
    if (model->displayList != 0) {
        glCallList(model->displayList);
    } else {
        drawObjWithMaps(model);
    }
}

}  // namespace

ObjModel* Renderer::loadPlainModel(const std::string& path)
{
    models_->loadPlain(path);
    return models_->plain();
}

ObjModel* Renderer::loadActorModel(const std::string& path)
{
    models_->loadActor(path);
    return models_->actor();
}

ObjModel* Renderer::loadVehicleModel(const std::string& path)
{
    models_->loadVehicle(path);
    return models_->vehicle();
}

void Renderer::drawPlainModel()
{
    trianglesInView_ += models_->plain()->triangleCount;
    glPushMatrix();
    drawModel(models_->plain(), zoom_ != 1.0);
    glPopMatrix();
}

void Renderer::drawActor()
{
    const ScriptedObject* actor = sources_.scripts->getObject();
    if (!actor) return;
    trianglesInView_ += models_->actor()->triangleCount;
    glPushMatrix();
    glTranslatef(actor->getX(), actor->getY(), actor->getZ());
    glRotated(actor->getHeading(), 0.0, -1.0, 0.0);
    glRotated(actor->getPitch(), 1.0, 0.0, 0.0);
    drawModel(models_->actor(), false);  // outside the zoom
    glPopMatrix();
}

void Renderer::drawVehicle()
{
    trianglesInView_ += models_->vehicle()->triangleCount;
    glPushMatrix();
    glTranslatef(sources_.eye->getX(), sources_.eye->getY(), sources_.eye->getZ());
    glRotated(sources_.eye->getHeading(), 0.0, -1.0, 0.0);
    glRotated(sources_.eye->getPitch(), 1.0, 0.0, 0.0);
    glRotated(sources_.eye->getRoll(), 0.0, 0.0, -1.0);
    drawModel(models_->vehicle(), false);  // outside the zoom
    glPopMatrix();
}
