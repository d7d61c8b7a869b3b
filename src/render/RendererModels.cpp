// The plain, actor and vehicle OBJ slots: loading, releasing and drawing.
// A loaded model does not change, so its drawing is prepared at load: vertex
// arrays for a model without colour maps, a display list for one with them.
// Its colour maps are read at load and deleted with it.
#include "render/Renderer.h"

#include <GL/gl.h>

#include "base/ErrorLog.h"
#include "base/GlStateGuard.h"
#include "base/LoadFailure.h"
#include "navigation/Entity.h"
#include "obj/ObjDraw.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "render/ObjModelTextures.h"
#include "scripting/ScriptRunner.h"

namespace {

constexpr unsigned kObjDrawMode = ModeSmooth | ModeColor;

void drawWithMaps(ObjModel* model)
{
    if (model->materialTextures.empty()) {
        if (model->drawArrays.ready) {
            glmDrawSmoothColourArrays(model, model->drawArrays);
        } else {
            glmDraw(model, kObjDrawMode);
        }
    } else {
        glmDrawTextured(model, kObjDrawMode, model->materialTextures);
    }
}

// Reads the model's colour maps. A model without them gets its vertex arrays,
// each shared corner once, drawn every frame with glDrawElements (as fast to
// draw as a display list of the same arrays, without the cost of recording
// one). Any other model is recorded into a new display list; without a
// current GL context there is none and the model is drawn directly instead.
void recordModel(ObjModel* model)
{
    loadModelTextures(model);
    if (model->materialTextures.empty() && glmMakeSmoothColourArrays(model, model->drawArrays)) return;
    const GLuint list = glGenLists(1);
    if (list == 0) return;
    glNewList(list, GL_COMPILE);
    drawWithMaps(model);
    glEndList();
    model->displayList = list;
}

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
        drawWithMaps(model);
    }
}

// A refused model is named in a box with the reason the reader gave
// ("Unable to load the model file PATH:\nface 3 on line 7 names vertex 9
// of 4"); a file that changed while it was read, or a read that ran out of
// memory, gets the box every reader shows for those. A reader that showed a
// box of its own (since `shownBefore` boxes) has said why already: one
// refusal, one box.
void reportRefusedModel(const std::string& path, unsigned shownBefore)
{
    if (platform::shownMessageCount() != shownBefore) return;
    if (glmLastReadFailure() == ObjReadFailure::FileChanged) return reportFileChanged(path);
    if (glmLastReadFailure() == ObjReadFailure::OutOfMemory) return reportOutOfMemory(path);
    platform::showMessage("Unable to load the model file " + path + ":\n" + glmLastReadFailureReason(), "Error",
                          platform::MessageIcon::Error, platform::MessageOwner::Focus);
}

}  // namespace

void Renderer::freeModel(ObjModel*& slot)
{
    if (!slot) return;
    if (slot->displayList != 0 && glIsList(slot->displayList)) glDeleteLists(slot->displayList, 1);
    releaseModelTextures(slot);
    glmFreeModel(slot);
    slot = nullptr;
}

bool Renderer::recordIn(ObjModel*& slot, const std::string& path)
{
    if (loadWithinMemory(path, [&] { recordModel(slot); })) return true;
    freeModel(slot);
    return false;
}

bool Renderer::readPlainInto(ObjModel*& slot, const std::string& path)
{
    freeModel(slot);
    const unsigned shown = platform::shownMessageCount();
    slot = glmReadOBJNotOptimized(path);
    if (!slot) {
        reportRefusedModel(path, shown);
        lastLoadFailure_ = glmLoadFailure(nullptr);
        return false;
    }
    lastLoadFailure_ = recordIn(slot, path) ? glmLoadFailure(slot) : kOutOfMemoryReason;
    return true;
}

ObjModel* Renderer::loadPlainModel(const std::string& path)
{
    readPlainInto(plainModel_, path);
    return plainModel_;
}

ObjModel* Renderer::loadActorModel(const std::string& path)
{
    if (!readPlainInto(actorModel_, path))
        ErrorLog::instance().writeLine(1, "Unable to load actor model = NULL");
    else if (actorModel_)
        ErrorLog::instance().writeLine(3, "Actor model successfully loaded");
    return actorModel_;
}

ObjModel* Renderer::loadVehicleModel(const std::string& path)
{
    if (!readPlainInto(vehicleModel_, path))
        ErrorLog::instance().writeLine(1, "Unable to load vehicle model = NULL");
    else if (vehicleModel_)
        ErrorLog::instance().writeLine(3, "Vehicle model successfully loaded");
    return vehicleModel_;
}

void Renderer::clearModels()
{
    if (octreeModel_) {
        freeModel(octreeModel_);
        triangleCount_ = 0;
    }
    freeModel(plainModel_);
    freeModel(actorModel_);
    freeModel(vehicleModel_);
}

void Renderer::drawPlainModel()
{
    trianglesInView_ += plainModel_->triangleCount;
    glPushMatrix();
    drawModel(plainModel_, zoom_ != 1.0);
    glPopMatrix();
}

void Renderer::drawActor()
{
    const ScriptedObject* actor = sources_.scripts->getObject();
    if (!actor) return;
    trianglesInView_ += actorModel_->triangleCount;
    glPushMatrix();
    glTranslatef(actor->getX(), actor->getY(), actor->getZ());
    glRotated(actor->getHeading(), 0.0, -1.0, 0.0);
    glRotated(actor->getPitch(), 1.0, 0.0, 0.0);
    drawModel(actorModel_, false);  // outside the zoom
    glPopMatrix();
}

void Renderer::drawVehicle()
{
    trianglesInView_ += vehicleModel_->triangleCount;
    glPushMatrix();
    glTranslatef(sources_.eye->getX(), sources_.eye->getY(), sources_.eye->getZ());
    glRotated(sources_.eye->getHeading(), 0.0, -1.0, 0.0);
    glRotated(sources_.eye->getPitch(), 1.0, 0.0, 0.0);
    glRotated(sources_.eye->getRoll(), 0.0, 0.0, -1.0);
    drawModel(vehicleModel_, false);  // outside the zoom
    glPopMatrix();
}
