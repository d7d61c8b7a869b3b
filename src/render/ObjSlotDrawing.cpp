/*
 * Chooses how an OBJ model is drawn and sets that up once. prepareObjDrawing loads the maps first,
 * because whether there are any decides between vertex arrays and a display list; the list is
 * recorded by running drawObjWithMaps itself.
 */
#include "render/ObjSlotDrawing.h"

#include <GL/gl.h>

#include "obj/ObjDraw.h"
#include "obj/ObjModel.h"
#include "render/ObjModelTextures.h"

namespace {

constexpr unsigned kObjDrawMode = ModeSmooth | ModeColor;

}  // namespace

void drawObjWithMaps(ObjModel* model)
{
    if (model->materialTextures.empty()) {
        if (model->drawArrays.ready) {
            glmDrawSmoothColourArrays(model, model->drawArrays, &model->drawBuffers);
        } else {
            glmDraw(model, kObjDrawMode);
        }
    } else {
        glmDrawTextured(model, kObjDrawMode, model->materialTextures);
    }
}

void prepareObjDrawing(ObjModel* model)
{
    loadModelTextures(model);
    if (model->materialTextures.empty() && glmMakeSmoothColourArrays(model, model->drawArrays)) return;
    const GLuint list = glGenLists(1);
    // displayList is left untouched when GL gives no list name.
    if (list == 0) return;
    glNewList(list, GL_COMPILE);
    drawObjWithMaps(model);
    glEndList();
    model->displayList = list;
}

void releaseObjDrawing(ObjModel* model)
{
    // Models drawn from arrays got no list from prepareObjDrawing, hence the test.
    if (model->displayList != 0 && glIsList(model->displayList)) glDeleteLists(model->displayList, 1);
    model->drawBuffers.release();
    releaseModelTextures(model);
}
