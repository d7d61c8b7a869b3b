// STUB: the plain, actor and vehicle OBJ slots.
#include "render/Renderer.h"
#include "obj/ObjModel.h"

ObjModel* Renderer::loadPlainModel(const std::string&) { return nullptr; }
ObjModel* Renderer::loadActorModel(const std::string&) { return nullptr; }
ObjModel* Renderer::loadVehicleModel(const std::string&) { return nullptr; }
void Renderer::clearModels() {}
void Renderer::drawPlainModel() {}
void Renderer::drawActor() {}
void Renderer::drawVehicle() {}
void Renderer::freeModel(ObjModel*& slot) { glmFreeModel(slot); slot = nullptr; }
