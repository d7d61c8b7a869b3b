#include "render/Renderer.h"

#include "base/ErrorLog.h"
#include "base/LoadFailure.h"
#include "collada/ColladaLoader.h"
#include "render/TextureTable.h"
#include "scene/SceneModel.h"

namespace {

void showError(const std::string& text)
{
    platform::showMessage(text, "Error", platform::MessageIcon::Error, platform::MessageOwner::Focus);
}

}  // namespace

bool Renderer::loadColladaDocument(const std::string& path)
{
    // Frames drawn while the document is read (a message box repaints)
    // show the surroundings only.
    loading_ = true;
    // The new document's textures go beside those of the one on screen,
    // which stay valid until the new one has loaded.
    textures_->stageDocument();
    ColladaRefusal refusal;
    SceneModel* model = colladaLoader_->load(path, textures_.get(), &refusal);
    sceneModel_ = &colladaLoader_->model();
    loading_ = false;
    if (model) {
        // A new document starts from the unzoomed view and its own textures.
        textures_->commitDocument();
        resetZoom();
        resetNormalScale();
        lastLoadFailure_.clear();
        colladaLoaded_ = true;
        triangleCount_ = model->totalTriangles();
        documentTriangles_ = model->drawnTriangles();
        // A half-read document must not look like a clean one.
        ErrorLog& log = ErrorLog::instance();
        if (log.entryCount() > 0)
            platform::showMessage(log.summary(), "Warning", platform::MessageIcon::Warning,
                                  platform::MessageOwner::Focus);
        return true;
    }

    textures_->rollbackDocument();
    lastLoadFailure_ = refusal.reason;
    if (refusal.kind == ColladaRefusal::Kind::PathTooLong) {
        // A refused name ends the document on screen, as the start of a
        // load always did.
        releaseTextures();
        resetZoom();
        resetNormalScale();
        colladaLoaded_ = false;
    } else if (textures_->earlierLost()) {
        // The new document took the earlier one's texture entries: what
        // stays on screen could not be drawn as it was.
        colladaLoader_->model().reset();
        colladaLoaded_ = false;
    }
    // The box shows over the model that stays.
    switch (refusal.kind) {
    case ColladaRefusal::Kind::PathTooLong: showError("File name max length exceeded !"); break;
    case ColladaRefusal::Kind::CannotOpen: showError("Cannot open collada file!"); break;
    case ColladaRefusal::Kind::Unreadable:
        showError(ErrorLog::instance().summary() + "\n\n" + path + " cannot be read:\n" + refusal.reason);
        break;
    case ColladaRefusal::Kind::Changed: reportFileChanged(path); break;
    case ColladaRefusal::Kind::OutOfMemory: reportOutOfMemory(path); break;
    case ColladaRefusal::Kind::None: break;
    }
    return false;
}

void Renderer::drawColladaDocument()
{
    sceneModel_->drawRecorded(zoom_, normalScale_);
    trianglesInView_ += documentTriangles_;
}
