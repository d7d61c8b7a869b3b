// The plain, actor and vehicle OBJ slots: loading, releasing and drawing.
// A loaded model does not change, so its drawing is recorded into a display
// list at load and replayed every frame.
#include "render/Renderer.h"

#include <GL/gl.h>

#include "core/DataFolder.h"
#include "core/ErrorLog.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "obj/ObjDraw.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "scripting/ScriptRunner.h"

namespace {

constexpr unsigned kObjDrawMode = ModeSmooth | ModeColor;

// Records the model's drawing into a new display list; without a current GL
// context there is none and the model is drawn directly instead.
void recordModel(ObjModel* model)
{
    const GLuint list = glGenLists(1);
    if (list == 0) return;
    glNewList(list, GL_COMPILE);
    glmDraw(model, kObjDrawMode);
    glEndList();
    model->displayList = list;
}

// Draws with texturing off: glmDraw binds no texture, and the texture bound
// last (a sky face) would otherwise tint the material colours.
void drawModel(ObjModel* model)
{
    const bool textured = glIsEnabled(GL_TEXTURE_2D);
    if (textured) glDisable(GL_TEXTURE_2D);
    if (model->displayList != 0) {
        glCallList(model->displayList);
    } else {
        glmDraw(model, kObjDrawMode);
    }
    if (textured) glEnable(GL_TEXTURE_2D);
}

// A refused model is named in a box with the reason; the reader has printed
// its own details on the console.
void reportRefusedModel(const std::string& path)
{
    const char* reason = fileReadable(path) ? "it is not a model this viewer can read (details on the console)"
                                            : "the file cannot be opened";
    platform::showMessage("Unable to load the model file " + path + ":\n" + reason, "Error",
                          platform::MessageIcon::Error, platform::MessageOwner::Focus);
}

}  // namespace

void Renderer::freeModel(ObjModel*& slot)
{
    if (!slot) return;
    if (slot->displayList != 0 && glIsList(slot->displayList)) glDeleteLists(slot->displayList, 1);
    glmFreeModel(slot);
    slot = nullptr;
}

ObjModel* Renderer::loadPlainModel(const std::string& path)
{
    freeModel(plainModel_);
    plainModel_ = glmReadOBJNotOptimized(path);
    if (plainModel_)
        recordModel(plainModel_);
    else
        reportRefusedModel(path);
    return plainModel_;
}

ObjModel* Renderer::loadActorModel(const std::string& path)
{
    freeModel(actorModel_);
    actorModel_ = glmReadOBJNotOptimized(path);
    if (actorModel_) {
        recordModel(actorModel_);
        ErrorLog::instance().writeLine(3, "Actor model successfully loaded");
    } else {
        ErrorLog::instance().writeLine(1, "Unable to load actor model = NULL");
        reportRefusedModel(path);
    }
    return actorModel_;
}

ObjModel* Renderer::loadVehicleModel(const std::string& path)
{
    freeModel(vehicleModel_);
    vehicleModel_ = glmReadOBJNotOptimized(path);
    if (vehicleModel_) {
        recordModel(vehicleModel_);
        ErrorLog::instance().writeLine(3, "Vehicle model successfully loaded");
    } else {
        ErrorLog::instance().writeLine(1, "Unable to load vehicle model = NULL");
        reportRefusedModel(path);
    }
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
    glPushMatrix();
    drawModel(plainModel_);
    glPopMatrix();
}

void Renderer::drawActor()
{
    const ScriptedObject* actor = Viewer::instance().scriptRunner()->getObject();
    if (!actor) return;
    glPushMatrix();
    glTranslatef(actor->getX(), actor->getY(), actor->getZ());
    glRotated(actor->getHeading(), 0.0, -1.0, 0.0);
    glRotated(actor->getPitch(), 1.0, 0.0, 0.0);
    drawModel(actorModel_);
    glPopMatrix();
}

void Renderer::drawVehicle()
{
    glPushMatrix();
    glTranslatef(viewpoint_->getX(), viewpoint_->getY(), viewpoint_->getZ());
    glRotated(viewpoint_->getHeading(), 0.0, -1.0, 0.0);
    glRotated(viewpoint_->getPitch(), 1.0, 0.0, 0.0);
    glRotated(viewpoint_->getRoll(), 0.0, 0.0, -1.0);
    drawModel(vehicleModel_);
    glPopMatrix();
}
