#include "gltf/GltfMeshDecoders.h"

#include "gltf/TinyGltf.h"

bool decodeCompressedViews(const tinygltf::Model& model, GltfAccessors::DecodedViews& decoded, std::string& why)
{
    (void)decoded;
    for (std::size_t v = 0; v < model.bufferViews.size(); ++v)
        if (model.bufferViews[v].extensions.count("EXT_meshopt_compression")) {
            why = "buffer view " + std::to_string(v) + " is meshopt-compressed, which is not supported";
            return false;
        }
    return true;
}

void decodeDracoPrimitives(tinygltf::Model& model) { (void)model; }

bool decodedDraco(const tinygltf::Primitive& primitive)
{
    return primitive.extensions.count("KHR_draco_mesh_compression") == 0;
}
