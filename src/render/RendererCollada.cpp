// STUB: COLLADA documents.
#include "render/Renderer.h"
#include "scene/SceneModel.h"

bool Renderer::loadColladaDocument(const std::string&) { colladaLoaded_ = false; return false; }
void Renderer::drawColladaDocument() { sceneModel_->draw(); }
