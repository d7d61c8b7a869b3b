// glTF 2.0 documents (.gltf with its buffers embedded or beside it, .glb)
// into the scene: nodes with their transforms, meshes (triangles, strips
// and fans; lines, line loops and strips as lines; points left out),
// materials (base colour and emission as the colour, the base colour map,
// two-sided, blended and masked faces), cameras, skins and morph targets
// (posed by the model's deformers) and animations (a clip each).
// glTF is y up in metres; the scene is placed as such a COLLADA document is.
#pragma once

#include <string>

#include "base/LoadOutcome.h"

class DocumentImages;
class ErrorLog;
class SceneModel;

// Loaded with the triangles; refused with the reason when the file is no
// glTF document or breaks a rule the reader checks (a reference to
// something that does not exist, a range outside its buffer, an index
// past its accessor); failed when it cannot be opened or changed while it
// was read. Pictures go to `images` when given (files beside the document
// by name, embedded ones by their bytes). The model is emptied first and
// holds what was read only when loaded.
LoadOutcome readGltf(const std::string& path, SceneModel& model, ErrorLog& log, DocumentImages* images);
// The same without pictures (the maps are left out).
LoadOutcome readGltfScene(const std::string& path, SceneModel& model, ErrorLog& log);
