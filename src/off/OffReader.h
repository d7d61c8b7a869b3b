// OFF models ("OFF", the vertex, face and edge counts, the vertices' x y z,
// then each face as its corner count and indices, fanned into triangles)
// into one mesh of the scene (see MeshBuilder), with facet normals. What
// follows a vertex's three numbers or a face's indices on its line (colours)
// is ignored, and so are "#" comments. The counts are checked against the
// file's size before anything is reserved.
#pragma once

#include <string>

#include "base/LoadOutcome.h"

class ErrorLog;
class SceneModel;

// Loaded with the triangles; refused with the reason (and the line) when
// the file breaks the format or names a vertex beyond the vertex count;
// failed when it cannot be opened or changed while it was read. The model
// is emptied first and holds what was read only when loaded.
LoadOutcome readOff(const std::string& path, SceneModel& model, ErrorLog& log);
