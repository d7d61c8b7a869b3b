// What is loaded, beside the renderer that draws it: the four OBJ slots
// (octree, plain, actor, vehicle) and the COLLADA document, each with its
// load and the outcome of its last load, and what they come to together
// (the status summary). Loads run on the GUI thread with the GL context
// current: a model's drawing (arrays, display list, colour maps) is
// prepared as it is loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/LoadOutcome.h"
#include "render/ModelExtent.h"
#include "scene/SceneAnimation.h"

struct ObjModel;
class ColladaLoader;
class ErrorLog;
class Octree;
class SceneModel;
class ScriptedObject;
class TextureTable;

class LoadedModels {
public:
    // What the document load asks of the view around it: `setLoading` while
    // the document is read (frames then draw the surroundings only), and
    // `startOver` where a new document, or a refused name, begins from the
    // unzoomed view.
    struct DocumentView {
        std::function<void(bool)> setLoading;
        std::function<void()> startOver;
    };

    // The log takes the slots' progress lines and holds the document's
    // errors report (the process log, which the COLLADA loader writes to);
    // the textures take the document's pictures and the models' colour
    // maps; the octree the optimized model. All outlive this object.
    LoadedModels(ErrorLog& log, TextureTable& textures, Octree& octree);
    virtual ~LoadedModels();

    LoadedModels(const LoadedModels&) = delete;
    LoadedModels& operator=(const LoadedModels&) = delete;

    // --- OBJ slots ---
    // Each frees what the slot holds, then fills it from the reader. Loaded
    // with the triangles read; refused with the reader's reason, or with
    // "no triangles read" for a model without a triangle (which the slot
    // keeps); failed when the file cannot be read or memory ran out. A file
    // that does not load is named in a box (boxShown): the octree slot's
    // says "Not a valid model file!", the others' "Unable to load the model
    // file PATH:" with the reason; a reader's own box (over the triangle
    // limit) is the one box, and a file that changed or a load out of
    // memory gets the box every reader shows for those.
    LoadOutcome loadOctree(const std::string& path);
    LoadOutcome loadPlain(const std::string& path);
    // As loadPlain; each writes "Actor model successfully loaded" (level 3)
    // or "Unable to load actor model = NULL" (level 1) to the log, the
    // vehicle its own two lines.
    LoadOutcome loadActor(const std::string& path);
    LoadOutcome loadVehicle(const std::string& path);
    // The optimized reader alone (no slot, no box); the caller owns the
    // model. The octree leaf size follows a model that was read.
    LoadOutcome readOctree(const std::string& path, ObjModel*& model);
    void releaseOctree();
    // Empties the four OBJ slots (the octree slot's triangle count with it).
    void clearObjModels();

    ObjModel* octree() const { return octreeModel_; }
    ObjModel* plain() const { return plainModel_; }
    ObjModel* actor() const { return actorModel_; }
    ObjModel* vehicle() const { return vehicleModel_; }
    int octreeLeafSize() const { return octreeLeafSize_; }
    void setOctreeLeafSize(float size) { octreeLeafSize_ = static_cast<int>(size); }

    // --- Document ---
    // A reader of a mesh format into the document slot: it empties the
    // model, fills it from the file and says how that went (its log entries
    // go to `log`); the model holds a scene only when the outcome is loaded.
    using SceneReader = LoadOutcome (*)(const std::string& path, SceneModel& model, ErrorLog& log);
    // The reader of the path's extension in any case (.stl, .ply, .off, and
    // assimp for the formats it reads that have no reader here; see
    // assimpReads); null for every other path, which is read as a COLLADA
    // document.
    static SceneReader meshReaderFor(const std::string& path);

    // Reads the document (by meshReaderFor's reader, else as COLLADA)
    // beside the one on screen, which stays until the new one has loaded.
    // Loaded with its triangles and the log entries of its errors report
    // (a "Warning" box with the report's summary when there are any);
    // refused (a name over 255 characters, a file that is no readable
    // document) or failed (cannot open, changed, out of memory)
    // with the loader's reason, after its box. A mesh file that breaks its
    // format is refused with the reader's reason in a box naming the file.
    LoadOutcome loadDocument(const std::string& path, const DocumentView& view);
    bool documentLoaded() const { return documentLoaded_; }
    SceneModel* sceneModel() const { return sceneModel_; }
    // The player of the document's animations: started for each document
    // shown (its first clip at time 0, playing, the pose not yet applied:
    // the document is shown in its own pose until the player poses it),
    // stopped when the document goes.
    AnimationPlayer& animation() { return animation_; }
    const AnimationPlayer& animation() const { return animation_; }
    ColladaLoader* colladaLoader() const { return colladaLoader_.get(); }
    // What one frame draws of the document (instances counted as drawn).
    long long documentTriangles() const { return documentTriangles_; }

    // --- PDMS ---
    // Scans the file into "pdmsLog.txt": loaded, with the containers and
    // primitives it logged in `elements` when given; failed after the
    // reader's box (or the out-of-memory box) otherwise, "the PDMS file
    // could not be scanned".
    LoadOutcome scanPdms(const std::string& path, long long* elements = nullptr);

    // Grow each time the slot's model goes or the document on screen
    // changes: what was made from the model before is stale.
    std::uint64_t documentSerial() const { return documentSerial_; }
    std::uint64_t octreeSerial() const { return octreeSerial_; }
    std::uint64_t plainSerial() const { return plainSerial_; }

    // The triangles of the document, or of the octree model, whichever was
    // loaded last (0 after the octree slot was emptied).
    int triangleCount() const { return triangleCount_; }
    void setTriangleCount(int count) { triangleCount_ = count; }

    // --- What is loaded together ---
    // What is drawn inside the zoom scaling: the document under its base
    // transform and node transforms, the octree and the plain model, the
    // box times `zoom` (which leaves the facing as it is); the facing of
    // their triangles only with `withFacing`. Empty when nothing is loaded.
    Extent extent(double zoom, bool withFacing) const;
    BoundingBox bounds(double zoom) const;
    // The actor model's box where drawing puts it: at the scripted object,
    // turned by its heading and pitch, outside the zoom. Empty without an
    // actor or an object.
    BoundingBox actorBounds(const ScriptedObject* object) const;

    // What is loaded, for the status bar: the document's and each OBJ
    // slot's file name with its triangle count; "" when nothing is.
    std::string summary() const;
    // The Model statistics box: "Triangles in model = N", then a line for
    // the document (with what it draws when instances make that another
    // count) and for each OBJ slot that holds a model, naming its file.
    std::string statistics() const;

private:
    // Frees whatever the OBJ slot holds (display lists and arrays with it).
    void freeModel(ObjModel*& slot);
    // Prepares the drawing of the model just read into the slot; when
    // memory runs out, says so for the file and empties the slot (false).
    bool recordIn(ObjModel*& slot, const std::string& path);
    // The plain reader into the slot, its drawing prepared, as loadPlain;
    // `read` tells whether the reader gave a model (the slot may still be
    // empty: preparing its drawing ran out of memory).
    LoadOutcome readPlainInto(ObjModel*& slot, const std::string& path, bool& read);
    LoadOutcome loadColladaDocument(const std::string& path, const DocumentView& view);
    LoadOutcome loadMeshDocument(const std::string& path, SceneReader reader, const DocumentView& view);
    // The loaded model becomes the document on screen, from the unzoomed
    // view; a load that logged entries says so in a warning box.
    void showDocument(SceneModel& model, const DocumentView& view, LoadOutcome& outcome);
    // The actor or vehicle load with its two log lines.
    LoadOutcome loadRider(ObjModel*& slot, const std::string& path, const char* failedLine, const char* loadedLine);

    ErrorLog& log_;
    TextureTable& textures_;
    Octree& octreeTree_;
    ObjModel* octreeModel_ = nullptr;
    ObjModel* plainModel_ = nullptr;
    ObjModel* actorModel_ = nullptr;
    ObjModel* vehicleModel_ = nullptr;
    std::unique_ptr<ColladaLoader> colladaLoader_;
    // The scene on screen: the COLLADA loader's model or meshScene_.
    SceneModel* sceneModel_ = nullptr;
    // The last mesh file that loaded, and the model the next one fills.
    std::unique_ptr<SceneModel> meshScene_;
    std::unique_ptr<SceneModel> spareScene_;
    bool documentLoaded_ = false;
    AnimationPlayer animation_;
    long long documentTriangles_ = 0;
    int triangleCount_ = 0;
    int octreeLeafSize_ = 50;
    std::uint64_t documentSerial_ = 0;
    std::uint64_t octreeSerial_ = 0;
    std::uint64_t plainSerial_ = 0;
};
