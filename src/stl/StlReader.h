// STL models, text ("solid" ... "endsolid") and binary (an 80-byte header,
// a 32-bit triangle count n and n records of 50 bytes; a file is binary
// exactly when its size is 84 + 50 n, whatever its first word), into one
// mesh of the scene (see MeshBuilder). A facet's normal is the file's, or
// the facet normal where the file's is zero.
#pragma once

#include <string>

#include "base/LoadOutcome.h"

class ErrorLog;
class SceneModel;

// Loaded with the triangles; refused with the reason (the line of a text
// file) when the file breaks the format; failed when it cannot be opened or
// changed while it was read. The model is emptied first and holds what was
// read only when loaded.
LoadOutcome readStl(const std::string& path, SceneModel& model, ErrorLog& log);
