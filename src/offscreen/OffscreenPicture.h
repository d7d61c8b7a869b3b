// One picture without a window: a document or an OBJ model opened as the
// command line opens it, framed as Frame model frames it, drawn once under
// the sky box into an offscreen buffer and written as a PNG.
#pragma once

#include <string>

#include "core/CommandLine.h"

struct PictureOutcome {
    bool written = false;
    // Written: "NAME: N triangles read, M drawn" (N as the loaders read
    // them, M as the frame drew them, instances expanded). Not written: why,
    // one line naming the file.
    std::string line;
};

// Draws `request.input` at the request's size with the sky images of
// `dataFolder` and writes `request.output`. The engine is started here, once
// per process. Message boxes shown on the way, and whatever the readers print
// on the standard output, go to the standard error; no PNG is written unless
// the file was read with at least one triangle.
PictureOutcome drawPicture(const RenderRequest& request, const std::string& dataFolder);
