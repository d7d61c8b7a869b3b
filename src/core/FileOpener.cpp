/*
 * Takes a request through three checks (known kind, readable file, running renderer) and then
 * hands it to the one loader for its kind. A failed check returns at once with its error line and
 * leaves attempted false. Loaders work on the Viewer's Renderer, which exists only once
 * Viewer::start has created it.
 */
#include "core/FileOpener.h"

#include "base/ErrorLog.h"
#include "base/TextFile.h"
#include "core/DataFolder.h"
#include "core/Viewer.h"
#include "render/Renderer.h"
#include "scripting/ScriptRunner.h"

OpenOutcome openFile(const OpenRequest& request, bool requireReadable)
{
    OpenOutcome outcome;
    Renderer* renderer = Viewer::instance().renderer();
    if (request.kind == FileKind::Unknown) {
        outcome.error = "viewer: " + request.path + ": unknown file type";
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
    // Set before the loader runs and not changed by its result: it says that loading was tried,
    // not that it worked.
    outcome.attempted = true;
    switch (request.kind) {
    case FileKind::Document:
        renderer->setTextureDirectory(folderOfPath(request.path));
        renderer->loadColladaDocument(request.path);
        break;
    case FileKind::PlainModel: renderer->loadPlainModel(request.path); break;
    case FileKind::OctreeModel: renderer->loadModel(request.path); break;
    case FileKind::ActorModel: renderer->loadActorModel(request.path); break;
    case FileKind::VehicleModel: renderer->loadVehicleModel(request.path); break;
    case FileKind::Script: {
        ScriptRunner& runner = *Viewer::instance().scriptRunner();
        // A script names its own actor model, which is loaded only when the runner reports success
        // with 1.
        if (runner.load(request.path.c_str()) == 1) renderer->loadActorModel(runner.actorModelPath());
        break;
    }
    case FileKind::PdmsScan: renderer->loadPdmsFile(request.path); break;
    case FileKind::Unknown: break;
    }
    ErrorLog::instance().flush();
    return outcome;
}
