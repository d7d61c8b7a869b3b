/*
 * Loads one file by its kind and reports the result as an OpenOutcome. openFile turns away what it
 * cannot hand to a loader through notAttempted; otherwise it switches on the kind, and take stores
 * the loader's result and words the error. Scripts and PDMS scans add a note with their counts.
 * The outcome then goes to rememberIfLoaded, which decides whether the request enters the recent
 * list.
 */
#include "core/FileOpener.h"

#include "base/ErrorLog.h"
#include "base/LoadOutcome.h"
#include "base/TextFile.h"
#include "core/DataFolder.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "obj/ObjModel.h"
#include "render/Renderer.h"
#include "scripting/ScriptRunner.h"

namespace {

// The outcome of a load, with the line that names the file and the reason
// when it did not load (a plain one when the loader gave none).
void take(OpenOutcome& outcome, const std::string& path, LoadOutcome load,
          const char* fallback = "it could not be read")
{
    outcome.load = std::move(load);
    if (outcome.loaded()) return;
    // Filled in before the error line is built, so the line does not end in a bare colon when the
    // loader gave no reason.
    if (outcome.load.reason.empty()) outcome.load.reason = fallback;
    outcome.error = fileBaseName(path) + ": " + outcome.load.reason;
}

// A file that is not handed to a loader: `line` for the standard error.
OpenOutcome notAttempted(LoadOutcome load, const std::string& path)
{
    OpenOutcome outcome;
    // The line is built before load is moved from, because its reason may be gone afterwards.
    outcome.error = "viewer: " + path + ": " + load.reason;
    outcome.load = std::move(load);
    return outcome;
}

std::string plural(long long count, const char* one, const char* many)
{
    // Only 1 takes the singular: "0 waypoints", "1 waypoint", "2 waypoints".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

bool rememberIfLoaded(RecentFiles& recent, const OpenRequest& remembered, const OpenOutcome& outcome)
{
    if (!outcome.loaded()) return false;
    recent.add(remembered);
    return true;
}

std::string fileBaseName(const std::string& path)
{
    // A path that ends in a slash gives an empty name.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutProgramName(const std::string& line)
{
    static const std::string kPrefix = "viewer: ";
    // A line shorter than the prefix compares as different and comes back unchanged.
    return line.compare(0, kPrefix.size(), kPrefix) == 0 ? line.substr(kPrefix.size()) : line;
}

OpenOutcome openFile(const OpenRequest& request, bool requireReadable)
{
    Viewer& viewer = Viewer::instance();
    Renderer* renderer = viewer.renderer();
    if (request.kind == FileKind::Unknown)
        return notAttempted(LoadOutcome::refused("unknown file type (expected .dae, .obj, .stl, .ply, .off, .gltf, .glb, .scr, .pdms or a format assimp reads)"),
                            request.path);
    if (requireReadable && !fileReadable(request.path))
        return notAttempted(LoadOutcome::failed("no such file or not readable"), request.path);
    if (!renderer) return notAttempted(LoadOutcome::failed("the viewer is not started"), request.path);
    OpenOutcome outcome;
    outcome.attempted = true;
    LoadedModels& models = renderer->models();
    const std::string name = fileBaseName(request.path);
    switch (request.kind) {
    case FileKind::Document:
        // Set before the load and not put back if the document fails to load.
        renderer->setTextureDirectory(folderOfPath(request.path));
        take(outcome, request.path, renderer->openDocument(request.path), "not a document this viewer can read");
        break;
    case FileKind::PlainModel: take(outcome, request.path, models.loadPlain(request.path)); break;
    case FileKind::OctreeModel: take(outcome, request.path, models.loadOctree(request.path)); break;
    case FileKind::ActorModel: take(outcome, request.path, models.loadActor(request.path)); break;
    case FileKind::VehicleModel: take(outcome, request.path, models.loadVehicle(request.path)); break;
    case FileKind::Script: {
        ScriptRunner& runner = *viewer.scriptRunner();
        take(outcome, request.path, runner.read(request.path.c_str()));
        // Leaves the switch, not the function, so the log is still flushed for a script that
        // failed.
        if (!outcome.loaded()) break;
        // The result is not kept: the outcome stays that of the script, and a missing model shows
        // only in the note.
        models.loadActor(runner.actorModelPath());
        const bool actor = models.actor() != nullptr;
        // Without an object to move, the note counts 0 waypoints.
        const int waypoints = runner.getObject() ? runner.getObject()->waypointCount : 0;
        outcome.note = "script " + name + ": " + plural(waypoints, "waypoint", "waypoints") + ", P plays it";
        if (!actor) outcome.note += " (its model " + fileBaseName(runner.actorModelPath()) + " did not load)";
        break;
    }
    case FileKind::PdmsScan: {
        long long elements = 0;
        take(outcome, request.path, models.scanPdms(request.path, &elements));
        if (outcome.loaded())
            outcome.note = "PDMS " + name + " scanned: " + plural(elements, "element", "elements") + ", pdmsLog.txt";
        break;
    }
    // Already turned away at the top. With every kind listed and no default, a compiler can warn
    // when a new FileKind is not handled here.
    case FileKind::Unknown: break;
    }
    // Reached by every attempted load, whether it succeeded or not; the early returns above skip
    // it.
    viewer.log().flush();
    return outcome;
}
