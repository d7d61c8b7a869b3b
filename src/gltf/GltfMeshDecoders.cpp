/*
 * Turns compressed geometry into plain bytes that accessors can read. Meshopt views are decoded
 * aside, into a map keyed by view index, and the model stays as it was; Draco primitives are
 * decoded into new buffers and views appended to the model, and their accessors are then pointed
 * at those. A Draco primitive has its references checked first, then all its numbers decoded into
 * local arrays, and the model is changed last, so a failure part way leaves nothing half done. A
 * primitive that failed still carries its extension, which is the mark tested for afterwards.
 */
#include "gltf/GltfMeshDecoders.h"

#include <meshoptimizer.h>

#include <draco/compression/decode.h>
#include <draco/core/decoder_buffer.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gltf/TinyGltf.h"

namespace {

constexpr const char* kDraco = "KHR_draco_mesh_compression";
// A Draco bitstream of n bytes may decode to at most this many times n
// points and faces: far beyond any real compression, yet bounded.
constexpr std::size_t kDracoExpansion = 256;

// Scalars and vectors have a width here; a matrix type gives 0, which makes decodeDraco refuse a
// primitive that uses one for a compressed attribute.
int typeWidth(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;
    }
}

// A new buffer of `bytes` with a view of it all; the view's index.
int addBufferView(tinygltf::Model& model, std::vector<unsigned char> bytes)
{
    tinygltf::Buffer buffer;
    buffer.data = std::move(bytes);
    const std::size_t size = buffer.data.size();
    // Both vectors may move their elements when they grow, so a reference into model.buffers or
    // model.bufferViews held by the caller is no longer valid after this. Indices stay good,
    // because entries are appended and none is removed.
    model.buffers.push_back(std::move(buffer));
    tinygltf::BufferView view;
    view.buffer = static_cast<int>(model.buffers.size() - 1);
    // No stride is set, so the elements are taken as tightly packed, which is how decodeDraco lays
    // them out.
    view.byteOffset = 0;
    view.byteLength = size;
    model.bufferViews.push_back(std::move(view));
    return static_cast<int>(model.bufferViews.size() - 1);
}

// Points an accessor at a whole view of plain elements.
void repoint(tinygltf::Accessor& accessor, int view, int componentType, std::size_t count)
{
    accessor.bufferView = view;
    accessor.byteOffset = 0;
    accessor.componentType = componentType;
    // What described the former data must go too: a sparse part left in place would replace
    // decoded numbers, and normalising has no meaning for the floats and 32-bit indices written
    // here.
    accessor.normalized = false;
    accessor.count = count;
    accessor.sparse.isSparse = false;
    accessor.sparse.count = 0;
}

// Decodes one primitive's bitstream; false (the model untouched) when the
// extension's references or the bitstream are not sound.
bool decodeDraco(tinygltf::Model& model, tinygltf::Primitive& primitive)
{
    const tinygltf::Value& extension = primitive.extensions.at(kDraco);
    if (!extension.IsObject() || !extension.Has("bufferView") || !extension.Get("bufferView").IsInt()) return false;
    const tinygltf::Value& attributes = extension.Get("attributes");
    if (!attributes.IsObject()) return false;
    const int viewIndex = extension.Get("bufferView").GetNumberAsInt();
    if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= model.bufferViews.size()) return false;
    const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(viewIndex)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) return false;
    const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
    // Written as a subtraction, since offset plus length could wrap round and pass. With 100 bytes
    // of data and an offset of 90, a length of 10 is taken and 11 is refused.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset || view.byteLength == 0)
        return false;

    draco::DecoderBuffer bitstream;
    bitstream.Init(reinterpret_cast<const char*>(data.data() + view.byteOffset), view.byteLength);
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&bitstream);
    if (!decoded.ok() || !decoded.value()) return false;
    const std::unique_ptr<draco::Mesh> mesh = std::move(decoded).value();
    const std::size_t points = mesh->num_points();
    const std::size_t faces = mesh->num_faces();
    // A bitstream of 1000 bytes may give up to 256000 points and as many faces. The fixed limits
    // beside it keep the point count and three times the face count within a signed 32-bit int.
    const std::size_t bound = kDracoExpansion * view.byteLength;
    if (points > bound || faces > bound || points > 0x7FFFFFFF || faces > 0x7FFFFFFF / 3) return false;

    // Every attribute the extension names must exist on both sides.
    struct Plan {
        int accessor;
        const draco::PointAttribute* source;
        int width;
    };
    // Gathered in full before any value is converted. The source pointers belong to the mesh,
    // which lives until the function ends.
    std::vector<Plan> plans;
    for (const std::string& name : attributes.Keys()) {
        const tinygltf::Value& id = attributes.Get(name);
        const auto named = primitive.attributes.find(name);
        if (!id.IsInt() || named == primitive.attributes.end()) return false;
        const int accessor = named->second;
        if (accessor < 0 || static_cast<std::size_t>(accessor) >= model.accessors.size()) return false;
        const draco::PointAttribute* source = mesh->GetAttributeByUniqueId(static_cast<std::uint32_t>(id.GetNumberAsInt()));
        const int width = typeWidth(model.accessors[static_cast<std::size_t>(accessor)].type);
        if (!source || width == 0 || source->num_components() < 1) return false;
        plans.push_back({accessor, source, width});
    }

    std::vector<unsigned char> indexBytes(faces * 3 * sizeof(std::uint32_t));
    for (std::size_t f = 0; f < faces; ++f) {
        const draco::Mesh::Face& face = mesh->face(draco::FaceIndex(static_cast<std::uint32_t>(f)));
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t index = face[k].value();
            if (index >= points) return false;
            // Three indices a face, face after face: corner 1 of face 2 goes to byte (2 * 3 + 1) *
            // 4 = 28.
            std::memcpy(indexBytes.data() + (f * 3 + std::size_t(k)) * 4, &index, 4);
        }
    }
    std::vector<std::vector<unsigned char>> values(plans.size());
    for (std::size_t a = 0; a < plans.size(); ++a) {
        const Plan& plan = plans[a];
        std::vector<float> numbers(points * std::size_t(plan.width), 0.0f);
        for (std::size_t p = 0; p < points; ++p) {
            // Draco lets several points share one stored value, while an accessor needs an element
            // for each vertex, so the values are spread out point by point: 100 points of width 3
            // give 300 floats.
            const draco::AttributeValueIndex at = plan.source->mapped_index(draco::PointIndex(static_cast<std::uint32_t>(p)));
            if (at.value() >= plan.source->size()) return false;
            if (!plan.source->ConvertValue<float>(at, static_cast<std::int8_t>(plan.width),
                                                  numbers.data() + p * std::size_t(plan.width)))
                return false;
        }
        values[a].resize(numbers.size() * sizeof(float));
        std::memcpy(values[a].data(), numbers.data(), values[a].size());
    }

    // Sound: the accessors read the decoded numbers from now on.
    const int indexView = addBufferView(model, std::move(indexBytes));
    // An index accessor the primitive already has keeps its number and is pointed at the new view;
    // otherwise one is appended and the primitive is given its number.
    if (primitive.indices >= 0 && static_cast<std::size_t>(primitive.indices) < model.accessors.size()) {
        repoint(model.accessors[static_cast<std::size_t>(primitive.indices)], indexView,
                TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, faces * 3);
    } else {
        tinygltf::Accessor indices;
        indices.type = TINYGLTF_TYPE_SCALAR;
        repoint(indices, indexView, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, faces * 3);
        model.accessors.push_back(indices);
        primitive.indices = static_cast<int>(model.accessors.size() - 1);
    }
    for (std::size_t a = 0; a < plans.size(); ++a) {
        const int v = addBufferView(model, std::move(values[a]));
        repoint(model.accessors[static_cast<std::size_t>(plans[a].accessor)], v, TINYGLTF_COMPONENT_TYPE_FLOAT, points);
    }
    // Draco's faces are a plain triangle list, so a strip or fan mode must not outlive the
    // decoding. The erase comes last because `extension` and `attributes` refer into what it
    // removes.
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.extensions.erase(kDraco);
    return true;
}

}  // namespace

// Views without the extension are passed over, so the map gets entries just for compressed ones.
// The first view that fails ends the work; the map then still holds those decoded before it.
bool decodeCompressedViews(const tinygltf::Model& model, GltfAccessors::DecodedViews& decoded, std::string& why)
{
    for (std::size_t v = 0; v < model.bufferViews.size(); ++v) {
        const auto found = model.bufferViews[v].extensions.find("EXT_meshopt_compression");
        if (found == model.bufferViews[v].extensions.end()) continue;
        const std::string where = "buffer view " + std::to_string(v);
        const tinygltf::Value& ext = found->second;
        auto integer = [&ext](const char* key, double fallback) {
            if (!ext.IsObject() || !ext.Has(key) || !ext.Get(key).IsNumber()) return fallback;
            return ext.Get(key).GetNumberAsDouble();
        };
        auto text = [&ext](const char* key, const char* fallback) {
            if (!ext.IsObject() || !ext.Has(key) || !ext.Get(key).IsString()) return std::string(fallback);
            return ext.Get(key).Get<std::string>();
        };
        // The fallbacks decide what is required: a missing buffer, length or count becomes -1 and
        // a missing stride 0, which the next test refuses, while a missing offset simply means 0.
        const double buffer = integer("buffer", -1), offset = integer("byteOffset", 0), length = integer("byteLength", -1);
        const double stride = integer("byteStride", 0), count = integer("count", -1);
        const std::string mode = text("mode", ""), filter = text("filter", "NONE");
        if (!(buffer >= 0 && buffer < static_cast<double>(model.buffers.size())) || !(offset >= 0) || !(length >= 0) ||
            !(stride >= 1 && stride <= 256) || !(count >= 0 && count <= 0x7FFFFFFF)) {
            why = where + ": its meshopt compression names what does not exist";
            return false;
        }
        const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(buffer)].data;
        const std::size_t at = static_cast<std::size_t>(offset), size = static_cast<std::size_t>(length);
        if (at > data.size() || size > data.size() - at) {
            why = where + ": its meshopt data reach past the end of their buffer";
            return false;
        }
        const std::size_t n = static_cast<std::size_t>(count), elementBytes = static_cast<std::size_t>(stride);
        // Decoded data larger than the view says, or than the compressed
        // bytes can describe at the codec's best, are refused.
        if (n * elementBytes != model.bufferViews[v].byteLength || n * elementBytes > 64 * size + 65536) {
            why = where + ": its meshopt data do not fit the view";
            return false;
        }
        std::vector<unsigned char> out(n * elementBytes);
        // Stays -1 when no branch below accepts the mode together with its element size, so an
        // unknown mode ends as a failure too.
        int result = -1;
        // The size tests in these branches are the decoders' preconditions, which meshoptimizer
        // asserts instead of returning an error.
        if (mode == "ATTRIBUTES" && elementBytes % 4 == 0) {
            result = meshopt_decodeVertexBuffer(out.data(), n, elementBytes, data.data() + at, size);
            if (result == 0) {
                // A filter rewrites the decoded bytes in place, so it runs after a successful
                // decode. One whose element size does not suit it, such as QUATERNION on 4 bytes,
                // reaches the last branch and fails the view.
                if (filter == "OCTAHEDRAL" && (elementBytes == 4 || elementBytes == 8))
                    meshopt_decodeFilterOct(out.data(), n, elementBytes);
                else if (filter == "QUATERNION" && elementBytes == 8)
                    meshopt_decodeFilterQuat(out.data(), n, elementBytes);
                else if (filter == "EXPONENTIAL")
                    meshopt_decodeFilterExp(out.data(), n, elementBytes);
                else if (filter != "NONE")
                    result = -1;
            }
        } else if (mode == "TRIANGLES" && (elementBytes == 2 || elementBytes == 4) && n % 3 == 0) {
            result = meshopt_decodeIndexBuffer(out.data(), n, elementBytes, data.data() + at, size);
        } else if (mode == "INDICES" && (elementBytes == 2 || elementBytes == 4)) {
            result = meshopt_decodeIndexSequence(out.data(), n, elementBytes, data.data() + at, size);
        }
        if (result != 0) {
            why = where + ": its meshopt data cannot be decoded";
            return false;
        }
        decoded[static_cast<int>(v)] = std::move(out);
    }
    return true;
}

// The result of decodeDraco is not looked at: the extension left on a failed primitive says the
// same, and the reader later skips that primitive.
void decodeDracoPrimitives(tinygltf::Model& model)
{
    for (tinygltf::Mesh& mesh : model.meshes)
        for (tinygltf::Primitive& primitive : mesh.primitives)
            if (primitive.extensions.count(kDraco)) decodeDraco(model, primitive);
}

// Also true for a primitive that never was Draco-compressed.
bool decodedDraco(const tinygltf::Primitive& primitive)
{
    return primitive.extensions.count(kDraco) == 0;
}
