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

// An OBJ slot load loaded when the slot holds a model with triangles and
// the renderer names no reason against it; otherwise the reason goes into
// the outcome.
// The loader's reason, or a plain one when it gave none.
std::string reasonFor(const std::string& path, const Renderer& renderer, const char* fallback)
{
    const std::string& reason = renderer.lastLoadFailure();
    return fileBaseName(path) + ": " + (reason.empty() ? fallback : reason);
}

void takeSlotLoad(OpenOutcome& outcome, const std::string& path, const ObjModel* model, const Renderer& renderer)
{
    outcome.loaded = model && model->triangleCount > 0 && renderer.lastLoadFailure().empty();
    if (!outcome.loaded) outcome.error = reasonFor(path, renderer, "no triangles read");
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

std::string withoutProgramName(const std::string& line)
{
    static const std::string kPrefix = "viewer: ";
    return line.compare(0, kPrefix.size(), kPrefix) == 0 ? line.substr(kPrefix.size()) : line;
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
        takeSlotLoad(outcome, request.path, renderer->loadPlainModel(request.path), *renderer);
        break;
    case FileKind::OctreeModel:
        renderer->loadModel(request.path);
        takeSlotLoad(outcome, request.path, renderer->octreeModel(), *renderer);
        break;
    case FileKind::ActorModel:
        takeSlotLoad(outcome, request.path, renderer->loadActorModel(request.path), *renderer);
        break;
    case FileKind::VehicleModel:
        takeSlotLoad(outcome, request.path, renderer->loadVehicleModel(request.path), *renderer);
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
    ErrorLog::instance().flush();
    return outcome;
}
