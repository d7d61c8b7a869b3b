// `viewer --render`: the picture is drawn by the offscreen program beside the
// viewer's executable, which links OSMesa where the viewer links libGL.
#pragma once

#include <string>

#include "core/CommandLine.h"

// The offscreen program's path: "quorvant-render" in the folder of the
// viewer's executable (where the build and `cmake --install` both put it);
// empty when the executable's path is not known.
std::string renderProgramPath(const std::string& viewerExecutable);

// Runs the offscreen program in place of this process, its arguments passed
// as they are (no shell). Returns only when it could not be run, with 1,
// having said why on the standard error.
int launchRenderProgram(const RenderRequest& request);
