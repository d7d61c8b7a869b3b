#include "render/Renderer.h"

#include "base/ErrorLog.h"
#include "collada/ColladaLoader.h"
#include "render/TextureTable.h"
#include "scene/SceneModel.h"

bool Renderer::loadColladaDocument(const std::string& path)
{
    // Frames drawn while the document is read (a message box repaints)
    // show the surroundings only.
    loading_ = true;
    // A new document starts from the unzoomed view and its own textures.
    releaseTextures();
    resetZoom();
    resetNormalScale();
    SceneModel* model = colladaLoader_->load(path, textures_.get());
    loading_ = false;
    if (!model) {
        colladaLoaded_ = false;
        return false;
    }
    colladaLoaded_ = true;
    triangleCount_ = model->totalTriangles();
    documentTriangles_ = model->drawnTriangles();
    // A half-read document must not look like a clean one.
    ErrorLog& log = ErrorLog::instance();
    if (log.entryCount() > 0)
        platform::showMessage(log.summary(), "Warning", platform::MessageIcon::Warning, platform::MessageOwner::Focus);
    return true;
}

void Renderer::drawColladaDocument()
{
    sceneModel_->drawRecorded(zoom_, normalScale_);
    trianglesInView_ += documentTriangles_;
}
