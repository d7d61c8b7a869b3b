// PLY models, text and binary (little or big endian), into one mesh of the
// scene (see MeshBuilder): the "vertex" element's x y z, with nx ny nz and
// red green blue (8-bit integers as 0..255, floats as 0..1) where it has
// them, and the "face" element's vertex_indices lists of any length, fanned
// into triangles (lists of fewer than three indices add none). Other
// properties and elements are skipped by their types. Every count of the
// header is checked against the file's size before anything is reserved.
#pragma once

#include <string>

#include "base/LoadOutcome.h"

class ErrorLog;
class SceneModel;

// Loaded with the triangles; refused with the reason when the file breaks
// the format or names a vertex beyond the vertex count; failed when it
// cannot be opened or changed while it was read. The model is emptied first
// and holds what was read only when loaded.
LoadOutcome readPly(const std::string& path, SceneModel& model, ErrorLog& log);
