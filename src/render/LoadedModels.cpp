#include "render/LoadedModels.h"

#include <cstdio>

#include "base/ErrorLog.h"
#include "base/LoadFailure.h"
#include "collada/ColladaLoader.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "obj/ObjReaderOptimized.h"
#include "pdms/PdmsReader.h"
#include "platform/Platform.h"
#include "render/ObjModelTextures.h"
#include "render/ObjSlotDrawing.h"
#include "render/TextureTable.h"
#include "scene/SceneModel.h"

namespace {

void showError(const std::string& text)
{
    platform::showMessage(text, "Error", platform::MessageIcon::Error, platform::MessageOwner::Focus);
}

// The box of a read that could not be had for reasons outside the file's
// format: it changed while it was read, or memory ran out. False for any
// other outcome (nothing shown).
bool showReadFailure(LoadOutcome& outcome, const std::string& path)
{
    if (outcome.kind != LoadOutcome::Kind::Failed || outcome.boxShown) return false;
    if (outcome.reason == kFileChangedReason) reportFileChanged(path);
    else if (outcome.reason == kOutOfMemoryReason) reportOutOfMemory(path);
    else return false;
    outcome.boxShown = true;
    return true;
}

// A slot that holds a model without triangles shows nothing: it does not
// count as a load.
LoadOutcome slotOutcome(const ObjModel* model, const LoadOutcome& read)
{
    if (model && model->triangleCount == 0) return LoadOutcome::refused("no triangles read");
    return read;
}

// The log the COLLADA loader and the scene builder write the document's
// errors report to.
ErrorLog& documentLog()
{
    return ErrorLog::instance();
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void appendSlot(std::string& text, const char* label, const ObjModel* model)
{
    if (!model) return;
    char count[32];
    // A file that gave no triangle (empty, or not a model at all) says so.
    if (model->triangleCount == 0) std::snprintf(count, sizeof count, ": no triangles read");
    else std::snprintf(count, sizeof count, ": %u tri", model->triangleCount);
    if (!text.empty()) text += "   ";
    text += std::string(label) + baseName(model->path) + count;
}

}  // namespace

LoadedModels::LoadedModels(ErrorLog& log, TextureTable& textures, Octree& octree)
    : log_(log), textures_(textures), octreeTree_(octree), colladaLoader_(std::make_unique<ColladaLoader>())
{
    sceneModel_ = &colladaLoader_->model();
}

LoadedModels::~LoadedModels() = default;

void LoadedModels::freeModel(ObjModel*& slot)
{
    if (!slot) return;
    releaseObjDrawing(slot);
    glmFreeModel(slot);
    slot = nullptr;
}

bool LoadedModels::recordIn(ObjModel*& slot, const std::string& path)
{
    if (loadWithinMemory(path, [&] { prepareObjDrawing(slot); })) return true;
    freeModel(slot);
    return false;
}

LoadOutcome LoadedModels::readPlainInto(ObjModel*& slot, const std::string& path, bool& read)
{
    freeModel(slot);
    LoadOutcome outcome = readObjPlain(path, slot);
    read = slot != nullptr;
    if (!slot) {
        // A refused model is named in a box with the reason the reader gave
        // ("Unable to load the model file PATH:\nface 3 on line 7 names
        // vertex 9 of 4"); a reader that showed its own box has said why.
        if (!outcome.boxShown && !showReadFailure(outcome, path)) {
            showError("Unable to load the model file " + path + ":\n" + outcome.reason);
            outcome.boxShown = true;
        }
        return outcome;
    }
    if (!recordIn(slot, path)) return LoadOutcome::failed(kOutOfMemoryReason, true);
    return slotOutcome(slot, outcome);
}

LoadOutcome LoadedModels::loadPlain(const std::string& path)
{
    bool read = false;
    return readPlainInto(plainModel_, path, read);
}

LoadOutcome LoadedModels::loadRider(ObjModel*& slot, const std::string& path, const char* failedLine,
                                    const char* loadedLine)
{
    bool read = false;
    const LoadOutcome outcome = readPlainInto(slot, path, read);
    if (!read) log_.writeLine(1, failedLine);
    else if (slot) log_.writeLine(3, loadedLine);
    return outcome;
}

LoadOutcome LoadedModels::loadActor(const std::string& path)
{
    return loadRider(actorModel_, path, "Unable to load actor model = NULL", "Actor model successfully loaded");
}

LoadOutcome LoadedModels::loadVehicle(const std::string& path)
{
    return loadRider(vehicleModel_, path, "Unable to load vehicle model = NULL", "Vehicle model successfully loaded");
}

LoadOutcome LoadedModels::readOctree(const std::string& path, ObjModel*& model)
{
    const LoadOutcome outcome = readObjOptimized(path, octreeTree_, model);
    if (model) setOctreeLeafSize(static_cast<float>(model->octreeLeafSize));
    return outcome;
}

void LoadedModels::releaseOctree()
{
    if (octreeModel_) freeModel(octreeModel_);
}

LoadOutcome LoadedModels::loadOctree(const std::string& path)
{
    releaseOctree();
    LoadOutcome outcome = readOctree(path, octreeModel_);
    if (octreeModel_) {
        const bool prepared = loadWithinMemory(path, [&] {
            if (!octreeModel_->cornerMaterials.empty()) loadModelTextures(octreeModel_);
        });
        if (prepared) {
            triangleCount_ = static_cast<int>(octreeModel_->triangleCount);
            return slotOutcome(octreeModel_, outcome);
        }
        releaseOctree();
        triangleCount_ = 0;
        return LoadOutcome::failed(kOutOfMemoryReason, true);
    }
    triangleCount_ = 0;
    // The box says no more than that; the reason is for the window. The
    // reader's own box (over the triangle limit, say) is the one refusal.
    if (!outcome.boxShown && !showReadFailure(outcome, path)) {
        showError("Not a valid model file!");
        outcome.boxShown = true;
    }
    return outcome;
}

void LoadedModels::clearObjModels()
{
    if (octreeModel_) {
        freeModel(octreeModel_);
        triangleCount_ = 0;
    }
    freeModel(plainModel_);
    freeModel(actorModel_);
    freeModel(vehicleModel_);
}

LoadOutcome LoadedModels::loadDocument(const std::string& path, const DocumentView& view)
{
    // Frames drawn while the document is read (a message box repaints)
    // show the surroundings only.
    view.setLoading(true);
    // The new document's textures go beside those of the one on screen,
    // which stay valid until the new one has loaded.
    textures_.stageDocument();
    ColladaRefusal refusal;
    SceneModel* model = colladaLoader_->load(path, &textures_, &refusal);
    sceneModel_ = &colladaLoader_->model();
    view.setLoading(false);
    ErrorLog& log = documentLog();
    if (model) {
        // A new document starts from the unzoomed view and its own textures.
        textures_.commitDocument();
        view.startOver();
        documentLoaded_ = true;
        triangleCount_ = model->totalTriangles();
        documentTriangles_ = model->drawnTriangles();
        LoadOutcome outcome = LoadOutcome::loaded(model->totalTriangles(), log.entryCount());
        // A half-read document must not look like a clean one.
        if (log.entryCount() > 0) {
            platform::showMessage(log.summary(), "Warning", platform::MessageIcon::Warning,
                                  platform::MessageOwner::Focus);
            outcome.boxShown = true;
        }
        return outcome;
    }

    textures_.rollbackDocument();
    if (refusal.kind == ColladaRefusal::Kind::PathTooLong) {
        // A refused name ends the document on screen, as the start of a
        // load always did.
        textures_.release();
        view.startOver();
        documentLoaded_ = false;
    } else if (textures_.earlierLost()) {
        // The new document took the earlier one's texture entries: what
        // stays on screen could not be drawn as it was.
        colladaLoader_->model().reset();
        documentLoaded_ = false;
    }
    const bool refused =
        refusal.kind == ColladaRefusal::Kind::PathTooLong || refusal.kind == ColladaRefusal::Kind::Unreadable;
    LoadOutcome outcome = refused ? LoadOutcome::refused(refusal.reason, true) : LoadOutcome::failed(refusal.reason, true);
    outcome.logEntries = log.entryCount();
    // The box shows over the model that stays.
    switch (refusal.kind) {
    case ColladaRefusal::Kind::PathTooLong: showError("File name max length exceeded !"); break;
    case ColladaRefusal::Kind::CannotOpen: showError("Cannot open collada file!"); break;
    case ColladaRefusal::Kind::Unreadable:
        showError(log.summary() + "\n\n" + path + " cannot be read:\n" + refusal.reason);
        break;
    case ColladaRefusal::Kind::Changed: reportFileChanged(path); break;
    case ColladaRefusal::Kind::OutOfMemory: reportOutOfMemory(path); break;
    case ColladaRefusal::Kind::None: outcome.boxShown = false; break;
    }
    return outcome;
}

LoadOutcome LoadedModels::scanPdms(const std::string& path, long long* elements)
{
    // A fresh reader for every file: its depth starts at 0.
    int result = 0;
    loadWithinMemory(path, [&] {
        PdmsReader reader;
        result = reader.run(path);
        if (elements) *elements = reader.elementCount();
    });
    if (result == 1) return LoadOutcome::loaded(0);
    // The reader, or the memory check, has shown its box.
    return LoadOutcome::failed("the PDMS file could not be scanned", true);
}

std::string LoadedModels::summary() const
{
    std::string text;
    if (documentLoaded_) {
        char count[32];
        std::snprintf(count, sizeof count, ": %d tri", sceneModel_->totalTriangles());
        text = baseName(sceneModel_->name()) + count;
    }
    appendSlot(text, "plain ", plainModel_);
    appendSlot(text, "octree ", octreeModel_);
    appendSlot(text, "actor ", actorModel_);
    appendSlot(text, "vehicle ", vehicleModel_);
    return text;
}
