// Every other model format Debian's assimp imports (3DS, FBX, DirectX X,
// LightWave, DXF, ASE, AC3D, Blender, ...), read through assimp into the
// scene: the node tree with its transforms, one shape for each mesh
// (triangles, and lines as lines; points are skipped), normals where the
// file has them (facet normals elsewhere), the first texture coordinates and
// vertex colours, one material entry for each of the file's materials
// (diffuse colour, diffuse texture resolved beside the file, two-sided).
// assimp's output is y up; the scene is placed as a y-up document is.
// The formats this viewer reads itself (COLLADA, OBJ, STL, PLY, OFF, glTF,
// scripts, PDMS) stay with their own readers.
#pragma once

#include <string>
#include <vector>

#include "base/LoadOutcome.h"

class ErrorLog;
class SceneModel;
struct aiScene;

// The endings of the file names this reader takes, lower case with their
// dot (".3ds", ".fbx", ".mesh.xml", ...), in assimp's order.
const std::vector<std::string>& assimpExtensions();
// True when the path's name ends in one of them, in any case.
bool assimpReads(const std::string& path);

// Loaded with the triangles; refused with "cannot be read: " and assimp's
// reason when assimp cannot import the file, or with the reason when the
// scene breaks a limit (more than MeshBuilder::kMaxTriangles triangles, a
// face naming a vertex the mesh does not have); failed when it cannot be
// opened. The model is emptied first and holds what was read only when
// loaded.
LoadOutcome readWithAssimp(const std::string& path, SceneModel& model, ErrorLog& log);
// The scene assimp imported from the file at `path` into the model, which
// was emptied and named: what readWithAssimp does once assimp has read the
// file. Every index of the scene is checked before use.
LoadOutcome readAssimpScene(const aiScene& scene, const std::string& path, SceneModel& model, ErrorLog& log);
