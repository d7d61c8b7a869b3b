#include "render/LoadedModels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "assimp/AssimpReader.h"
#include "base/ErrorLog.h"
#include "base/LoadFailure.h"
#include "collada/ColladaLoader.h"
#include "gltf/GltfReader.h"
#include "navigation/Entity.h"
#include "obj/ObjModel.h"
#include "obj/ObjReader.h"
#include "obj/ObjReaderOptimized.h"
#include "off/OffReader.h"
#include "pdms/PdmsReader.h"
#include "platform/Platform.h"
#include "ply/PlyReader.h"
#include "render/ObjModelTextures.h"
#include "render/ObjSlotDrawing.h"
#include "render/TextureTable.h"
#include "scene/SceneModel.h"
#include "stl/StlReader.h"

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

// An OBJ model's box from its vertices and, with `withFacing`, the facing of
// the triangles drawing draws (those whose corners name vertices).
void addObjModel(Extent& extent, const ObjModel* model, bool withFacing)
{
    if (!model) return;
    for (std::size_t i = 1; i <= model->vertexCount && (i + 1) * 3 <= model->vertices.size(); ++i)
        extent.box.add(model->vertices[i * 3], model->vertices[i * 3 + 1], model->vertices[i * 3 + 2]);
    if (!withFacing) return;
    const std::size_t vertices = model->vertices.size() / 3;
    const std::size_t triangles = std::min<std::size_t>(model->triangleCount, model->triangles.size());
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::int32_t* v = model->triangles[t].vertexIndices;
        if (v[0] <= 0 || v[1] <= 0 || v[2] <= 0 || static_cast<std::size_t>(v[0]) >= vertices ||
            static_cast<std::size_t>(v[1]) >= vertices || static_cast<std::size_t>(v[2]) >= vertices)
            continue;
        const float* p = model->vertices.data();
        extent.facing.addTriangle(p + 3 * static_cast<std::size_t>(v[0]), p + 3 * static_cast<std::size_t>(v[1]),
                                  p + 3 * static_cast<std::size_t>(v[2]));
    }
}

// What is drawn inside the zoom scaling: the document (null when none is
// loaded), the octree and the plain model (null when empty), the box times
// the zoom. The zoom scales every model alike: the facing's direction and
// its share of the area stay as they are.
Extent loadedExtent(const SceneModel* document, const ObjModel* octree, const ObjModel* plain, double zoom,
                    bool withFacing)
{
    Extent extent;
    if (document) extent.add(documentExtent(*document, withFacing));
    addObjModel(extent, octree, withFacing);
    addObjModel(extent, plain, withFacing);
    BoundingBox& box = extent.box;
    if (box.empty) return extent;
    for (int i = 0; i < 3; ++i) {
        box.min[i] *= zoom;
        box.max[i] *= zoom;
    }
    return extent;
}

// The actor model's box where drawing puts it: at the scripted object,
// turned by its heading about (0, -1, 0) and its pitch about (1, 0, 0),
// outside the zoom. Empty without an actor.
BoundingBox actorBox(const ObjModel* model, const ScriptedObject* object)
{
    BoundingBox world;
    if (!model || !object) return world;
    BoundingBox own;
    for (std::size_t i = 1; i <= model->vertexCount && (i + 1) * 3 <= model->vertices.size(); ++i)
        own.add(model->vertices[i * 3], model->vertices[i * 3 + 1], model->vertices[i * 3 + 2]);
    if (own.empty) return world;
    const double h = object->getHeading() * M_PI / 180.0;
    const double p = object->getPitch() * M_PI / 180.0;
    for (int corner = 0; corner < 8; ++corner) {
        const double x = (corner & 1) ? own.max[0] : own.min[0];
        const double y0 = (corner & 2) ? own.max[1] : own.min[1];
        const double z0 = (corner & 4) ? own.max[2] : own.min[2];
        // Pitch about x first, then the heading about -y.
        const double y = y0 * std::cos(p) - z0 * std::sin(p);
        const double z = y0 * std::sin(p) + z0 * std::cos(p);
        world.add(x * std::cos(h) - z * std::sin(h) + object->getX(), y + object->getY(),
                  x * std::sin(h) + z * std::cos(h) + object->getZ());
    }
    return world;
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
    : log_(log),
      textures_(textures),
      octreeTree_(octree),
      colladaLoader_(std::make_unique<ColladaLoader>(log)),
      meshScene_(std::make_unique<SceneModel>(log)),
      spareScene_(std::make_unique<SceneModel>(log))
{
    sceneModel_ = &colladaLoader_->model();
}

LoadedModels::~LoadedModels() = default;

void LoadedModels::freeModel(ObjModel*& slot)
{
    if (!slot) return;
    if (&slot == &octreeModel_) ++octreeSerial_;
    if (&slot == &plainModel_) ++plainSerial_;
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

LoadedModels::SceneReader LoadedModels::meshReaderFor(const std::string& path)
{
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return nullptr;
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".stl") return readStl;
    if (extension == ".ply") return readPly;
    if (extension == ".off") return readOff;
    if (extension == ".gltf" || extension == ".glb") return readGltfScene;
    if (assimpReads(path)) return readWithAssimp;
    return nullptr;
}

LoadOutcome LoadedModels::loadDocument(const std::string& path, const DocumentView& view)
{
    if (SceneReader reader = meshReaderFor(path)) return loadMeshDocument(path, reader, view);
    return loadColladaDocument(path, view);
}

void LoadedModels::showDocument(SceneModel& model, const DocumentView& view, LoadOutcome& outcome)
{
    sceneModel_ = &model;
    view.startOver();
    documentLoaded_ = true;
    animation_.start(&model);
    ++documentSerial_;
    triangleCount_ = model.totalTriangles();
    documentTriangles_ = model.drawnTriangles();
    // A half-read document must not look like a clean one.
    if (log_.entryCount() > 0) {
        platform::showMessage(log_.summary(), "Warning", platform::MessageIcon::Warning,
                              platform::MessageOwner::Focus);
        outcome.boxShown = true;
    }
}

LoadOutcome LoadedModels::loadMeshDocument(const std::string& path, SceneReader reader, const DocumentView& view)
{
    view.setLoading(true);
    textures_.stageDocument();
    log_.writeLine(1, "\n\nLoading model file: " + path);
    log_.reset();
    LoadOutcome outcome;
    // Pictures are read beside the file.
    const std::size_t slash = path.find_last_of('/');
    textures_.setDirectory(slash == std::string::npos ? std::string(".") : path.substr(0, slash));
    // glTF documents bring their pictures and bind them themselves.
    const bool bindsPictures = reader == readGltfScene;
    try {
        if (bindsPictures) outcome = readGltf(path, *spareScene_, log_, &textures_);
        else outcome = reader(path, *spareScene_, log_);
    } catch (const std::bad_alloc&) {
        spareScene_->reset();
        outcome = LoadOutcome::failed(kOutOfMemoryReason);
    }
    // Textures the materials name, read beside the file (the table's
    // folder is the document's) into the staged records.
    if (outcome.isLoaded() && !bindsPictures)
        spareScene_->resolveTextures([this](const std::string& name) {
            if (textures_.find(name) == TextureTable::kNoTexture && textures_.load(name, name) == 0)
                log_.addError(3, "Texture file not found", name + " (tried " + textures_.directory() + name + ")");
            return textures_.find(name);
        });
    log_.writeReport();
    view.setLoading(false);
    const ErrorLog& log = log_;
    outcome.logEntries = log.entryCount();
    if (outcome.isLoaded()) {
        // The mesh replaces whatever document was on screen, whose memory
        // and textures go now.
        textures_.commitDocument();
        if (sceneModel_ == &colladaLoader_->model()) colladaLoader_->model().reset();
        std::swap(meshScene_, spareScene_);
        spareScene_->reset();
        showDocument(*meshScene_, view, outcome);
        return outcome;
    }
    // What is on screen keeps its own textures, unless the new document's
    // pictures took their entries: then it could not be drawn as it was.
    textures_.rollbackDocument();
    if (textures_.earlierLost() && documentLoaded_) {
        sceneModel_->reset();
        documentLoaded_ = false;
    }
    if (!showReadFailure(outcome, path)) {
        // A reason that begins with the words the box begins with (assimp's
        // refusals) does not say them twice.
        static const std::string kCannotRead = "cannot be read: ";
        const bool said = outcome.reason.compare(0, kCannotRead.size(), kCannotRead) == 0;
        showError(path + " cannot be read:\n" + (said ? outcome.reason.substr(kCannotRead.size()) : outcome.reason));
        outcome.boxShown = true;
    }
    return outcome;
}

LoadOutcome LoadedModels::loadColladaDocument(const std::string& path, const DocumentView& view)
{
    // Frames drawn while the document is read (a message box repaints)
    // show the surroundings only.
    view.setLoading(true);
    // The new document's textures go beside those of the one on screen,
    // which stay valid until the new one has loaded.
    textures_.stageDocument();
    ColladaRefusal refusal;
    SceneModel* model = colladaLoader_->load(path, &textures_, &refusal);
    view.setLoading(false);
    // The document's errors report, in the log the loader wrote it to.
    const ErrorLog& log = log_;
    if (model) {
        // A new document starts from the unzoomed view and its own textures.
        textures_.commitDocument();
        meshScene_->reset();
        LoadOutcome outcome = LoadOutcome::loaded(model->totalTriangles(), log.entryCount());
        showDocument(*model, view, outcome);
        return outcome;
    }

    textures_.rollbackDocument();
    if (refusal.kind == ColladaRefusal::Kind::PathTooLong) {
        // A refused name ends the document on screen, as the start of a
        // load always did.
        textures_.release();
        view.startOver();
        documentLoaded_ = false;
        animation_.stop();
        ++documentSerial_;
        meshScene_->reset();
        sceneModel_ = &colladaLoader_->model();
    } else if (textures_.earlierLost() && sceneModel_ == &colladaLoader_->model()) {
        // The new document took the earlier one's texture entries: what
        // stays on screen could not be drawn as it was.
        colladaLoader_->model().reset();
        documentLoaded_ = false;
        animation_.stop();
        ++documentSerial_;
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

Extent LoadedModels::extent(double zoom, bool withFacing) const
{
    return loadedExtent(documentLoaded_ ? sceneModel_ : nullptr, octreeModel_, plainModel_, zoom, withFacing);
}

BoundingBox LoadedModels::bounds(double zoom) const
{
    return extent(zoom, false).box;
}

BoundingBox LoadedModels::actorBounds(const ScriptedObject* object) const
{
    return actorBox(actorModel_, object);
}

std::string LoadedModels::statistics() const
{
    // The file's name without its folders.
    const auto fileName = [](const std::string& path) {
        const std::size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    long long total = 0;
    std::string lines;
    auto add = [&](const char* label, const std::string& path, long long triangles) {
        total += triangles;
        lines += std::string("\n") + label + " " + fileName(path) + ": " + std::to_string(triangles);
    };
    if (documentLoaded_) {
        add("document", sceneModel_->name(), sceneModel_->totalTriangles());
        const std::int64_t drawn = sceneModel_->drawnTriangles();
        if (drawn != sceneModel_->totalTriangles())
            lines += " (" + std::to_string(drawn) + " drawn, instances counted)";
    }
    if (octreeModel_) add("octree", octreeModel_->path, octreeModel_->triangleCount);
    if (plainModel_) add("plain", plainModel_->path, plainModel_->triangleCount);
    if (actorModel_) add("actor", actorModel_->path, actorModel_->triangleCount);
    if (vehicleModel_) add("vehicle", vehicleModel_->path, vehicleModel_->triangleCount);
    char text[64];
    std::snprintf(text, sizeof text, "Triangles in model = %lld", total);
    return lines.empty() ? std::string(text) : std::string(text) + "\n" + lines;
}
