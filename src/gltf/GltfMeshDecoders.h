// Compressed glTF geometry: KHR_draco_mesh_compression primitives, decoded
// by draco into new buffers that the primitive's accessors then read (every
// reference the extension makes checked first, the decoded size bounded by
// the bitstream's), and EXT_meshopt_compression buffer views, not decoded:
// such a view refuses the document.
#pragma once

#include <string>

#include "gltf/GltfAccessors.h"

namespace tinygltf {
class Model;
struct Primitive;
}

// Decodes the compressed buffer views into `decoded`; false with the reason
// when one cannot be decoded (every meshopt view, for now).
bool decodeCompressedViews(const tinygltf::Model& model, GltfAccessors::DecodedViews& decoded, std::string& why);

// Decodes the Draco primitives of the model in place (triangles), removing
// their extension; those that cannot be decoded keep it.
void decodeDracoPrimitives(tinygltf::Model& model);

// False when the primitive still carries a Draco extension after
// decodeDracoPrimitives (so its data is not there to read).
bool decodedDraco(const tinygltf::Primitive& primitive);
