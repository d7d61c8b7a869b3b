#include "core/FileOpener.h"

#include "base/ErrorLog.h"
#include "base/TextFile.h"
#include "core/DataFolder.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "obj/ObjModel.h"
#include "render/Renderer.h"
#include "scripting/ScriptRunner.h"

namespace {

// A slot load loaded when the slot holds a model with triangles and the
// renderer names no reason against it.
bool slotLoaded(const ObjModel* model, const Renderer& renderer)
{
    return model && model->triangleCount > 0 && renderer.lastLoadFailure().empty();
}

// The loader's reason, or a plain one when it gave none.
std::string reasonFor(const std::string& path, const Renderer& renderer, const char* fallback)
{
    const std::string& reason = renderer.lastLoadFailure();
    return fileBaseName(path) + ": " + (reason.empty() ? fallback : reason);
}

std::string plural(long long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string fileBaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

OpenOutcome openFile(const OpenRequest& request, bool requireReadable)
{
    OpenOutcome outcome;
    Renderer* renderer = Viewer::instance().renderer();
    if (request.kind == FileKind::Unknown) {
        outcome.error = "viewer: " + request.path + ": unknown file type (expected .dae, .obj, .scr or .pdms)";
        return outcome;
    }
    if (requireReadable && !fileReadable(request.path)) {
        outcome.error = "viewer: " + request.path + ": no such file or not readable";
        return outcome;
    }
    if (!renderer) {
        outcome.error = "viewer: " + request.path + ": the viewer is not started";
        return outcome;
    }
    outcome.attempted = true;
    const std::string name = fileBaseName(request.path);
    switch (request.kind) {
    case FileKind::Document:
        renderer->setTextureDirectory(folderOfPath(request.path));
        outcome.loaded = renderer->loadColladaDocument(request.path);
        if (!outcome.loaded) outcome.error = reasonFor(request.path, *renderer, "not a document this viewer can read");
        break;
    case FileKind::PlainModel:
        outcome.loaded = slotLoaded(renderer->loadPlainModel(request.path), *renderer);
        break;
    case FileKind::OctreeModel:
        renderer->loadModel(request.path);
        outcome.loaded = slotLoaded(renderer->octreeModel(), *renderer);
        break;
    case FileKind::ActorModel:
        outcome.loaded = slotLoaded(renderer->loadActorModel(request.path), *renderer);
        break;
    case FileKind::VehicleModel:
        outcome.loaded = slotLoaded(renderer->loadVehicleModel(request.path), *renderer);
        break;
    case FileKind::Script: {
        ScriptRunner& runner = *Viewer::instance().scriptRunner();
        if (runner.load(request.path.c_str()) != 1) {
            outcome.error = name + ": not a script this viewer can read";
            break;
        }
        const ObjModel* actor = renderer->loadActorModel(runner.actorModelPath());
        const int waypoints = runner.getObject() ? runner.getObject()->waypointCount : 0;
        outcome.loaded = true;
        outcome.note = "script " + name + ": " + plural(waypoints, "waypoint", "waypoints") + ", P plays it";
        if (!actor) outcome.note += " (its model " + fileBaseName(runner.actorModelPath()) + " did not load)";
        break;
    }
    case FileKind::PdmsScan: {
        long long elements = 0;
        outcome.loaded = renderer->loadPdmsFile(request.path, &elements) == 1;
        if (outcome.loaded)
            outcome.note = "PDMS " + name + " scanned: " + plural(elements, "element", "elements") + ", pdmsLog.txt";
        else
            outcome.error = name + ": the PDMS file could not be scanned";
        break;
    }
    case FileKind::Unknown: break;
    }
    if (!outcome.loaded && outcome.error.empty() && request.kind != FileKind::Script &&
        request.kind != FileKind::PdmsScan && request.kind != FileKind::Document)
        outcome.error = reasonFor(request.path, *renderer, "no triangles read");
    ErrorLog::instance().flush();
    return outcome;
}
