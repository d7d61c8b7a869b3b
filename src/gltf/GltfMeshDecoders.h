// Compressed glTF geometry: KHR_draco_mesh_compression primitives, decoded
// by draco into new buffers that the primitive's accessors then read, and
// EXT_meshopt_compression buffer views, decoded by meshoptimizer (with its
// filters) into bytes read in place of the view's. Every reference the
// extensions make is checked first, and the decoded size is bounded by the
// compressed one.
#pragma once

#include <string>

#include "gltf/GltfAccessors.h"

namespace tinygltf {
class Model;
struct Primitive;
}

// Decodes the meshopt-compressed buffer views into `decoded`; false with
// the reason when one cannot be decoded.
bool decodeCompressedViews(const tinygltf::Model& model, GltfAccessors::DecodedViews& decoded, std::string& why);

// Decodes the Draco primitives of the model in place (triangles), removing
// their extension; those that cannot be decoded keep it.
void decodeDracoPrimitives(tinygltf::Model& model);

// False when the primitive still carries a Draco extension after
// decodeDracoPrimitives (so its data is not there to read).
bool decodedDraco(const tinygltf::Primitive& primitive);
