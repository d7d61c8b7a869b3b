/*
 * Reads the numbers of glTF accessors out of a parsed model into packed vectors. An accessor index
 * leads to a buffer view, which viewBytes resolves to memory, and readRaw checks the bounds and
 * converts the components to the wanted type. readNumbers adds the accessor's own rules, such as
 * missing views and sparse substitutes, and readFloats and readIndices build on it. Failures
 * return false or null with a reason in why, so a malformed document is reported instead of read
 * out of bounds.
 */
#include "gltf/GltfAccessors.h"

#include <cstring>
#include <type_traits>

#include "gltf/TinyGltf.h"

namespace {

// The 0 for an unknown type is what callers test to refuse an accessor before any size is worked
// out from it.
int typeComponents(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
    }
}

// A component at p, little-endian, normalised when asked.
double readComponent(const unsigned char* p, int componentType, bool normalized)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const double v = static_cast<signed char>(p[0]);
        // The signed range is lopsided: -128 / 127 is about -1.008, so it is raised to -1. The
        // 16-bit case below does the same for -32768.
        return normalized ? (v / 127.0 < -1.0 ? -1.0 : v / 127.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        // Joining the bytes by shifts works at any alignment and on any host byte order. Going
        // through uint16_t and then int16_t restores the sign: bytes 00 80 give 0x8000, which is
        // -32768.
        const double v = static_cast<std::int16_t>(std::uint16_t(p[0] | p[1] << 8));
        return normalized ? (v / 32767.0 < -1.0 ? -1.0 : v / 32767.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        const double v = std::uint16_t(p[0] | p[1] << 8);
        return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_INT: {
        std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                             std::uint32_t(p[3]) << 24;
        // normalized has no effect here, nor on floats.
        return static_cast<double>(static_cast<std::int32_t>(bits));
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                std::uint32_t(p[3]) << 24;
        return normalized ? v / 4294967295.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        const std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24;
        float f;
        // Copying the bits avoids reading an integer through a float pointer, which the language
        // does not allow.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    default: return 0.0;
    }
}

}  // namespace

// Like typeComponents, returns 0 for a type that is not handled, and callers refuse the accessor
// on it.
int gltfComponentBytes(int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

// decoded may be null. Otherwise the map must outlive this object's use, since viewBytes looks
// into it at the time of a read.
GltfAccessors::GltfAccessors(const tinygltf::Model& model, const DecodedViews* decoded)
    : model_(model), decoded_(decoded)
{
}

// -1 tells an accessor that does not exist from one that is empty.
std::int64_t GltfAccessors::count(int accessor) const
{
    if (accessor < 0 || static_cast<std::size_t>(accessor) >= model_.accessors.size()) return -1;
    return static_cast<std::int64_t>(model_.accessors[static_cast<std::size_t>(accessor)].count);
}

// 0 stands both for an accessor that does not exist and for an unknown type.
int GltfAccessors::components(int accessor) const
{
    if (accessor < 0 || static_cast<std::size_t>(accessor) >= model_.accessors.size()) return 0;
    return typeComponents(model_.accessors[static_cast<std::size_t>(accessor)].type);
}

// The pointer leads into storage owned by the decoded map or the model, so it must not be freed or
// kept after either changes. size is set only when the view is found.
const unsigned char* GltfAccessors::viewBytes(int view, std::size_t& size, std::string& why) const
{
    if (view < 0 || static_cast<std::size_t>(view) >= model_.bufferViews.size()) {
        why = "buffer view " + std::to_string(view) + " does not exist";
        return nullptr;
    }
    // Decoded bytes stand in for the whole view: its buffer, offset and length are then not
    // consulted, and size is that of the decoded data.
    if (decoded_) {
        const auto found = decoded_->find(view);
        if (found != decoded_->end()) {
            size = found->second.size();
            return found->second.data();
        }
    }
    const tinygltf::BufferView& v = model_.bufferViews[static_cast<std::size_t>(view)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= model_.buffers.size()) {
        why = "buffer view " + std::to_string(view) + " names buffer " + std::to_string(v.buffer) +
              ", which does not exist";
        return nullptr;
    }
    const std::vector<unsigned char>& data = model_.buffers[static_cast<std::size_t>(v.buffer)].data;
    // The offset is tested first so that the subtraction cannot wrap, while offset + length could.
    // With 100 bytes of data and an offset of 60, a length of 40 passes and 41 is refused.
    if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset) {
        why = "buffer view " + std::to_string(view) + " reaches past the end of its buffer";
        return nullptr;
    }
    size = v.byteLength;
    return data.data() + v.byteOffset;
}

// Makes the type and bounds tests of a read without converting or allocating the elements. The
// sparse part is not looked at here; readNumbers tests it when it reads.
bool GltfAccessors::check(int accessor, std::int64_t maxWithoutView, std::string& why) const
{
    if (accessor < 0 || static_cast<std::size_t>(accessor) >= model_.accessors.size()) {
        why = "accessor " + std::to_string(accessor) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& a = model_.accessors[static_cast<std::size_t>(accessor)];
    const int width = typeComponents(a.type);
    const int componentBytes = gltfComponentBytes(a.componentType);
    if (width == 0 || componentBytes == 0) {
        why = "accessor " + std::to_string(accessor) + " has an unknown type";
        return false;
    }
    if (a.bufferView < 0) {
        // With no view there are no bytes to hold the count against, so a tiny document could ask
        // for a huge array; the caller's limit bounds it. The limit must not be negative, as the
        // cast would make it enormous.
        if (a.count > static_cast<std::size_t>(maxWithoutView)) {
            why = "accessor " + std::to_string(accessor) + " has more elements than the document can describe";
            return false;
        }
        return true;
    }
    std::size_t size = 0;
    if (!viewBytes(a.bufferView, size, why)) return false;
    const std::size_t element = std::size_t(componentBytes) * std::size_t(width);
    std::size_t stride = model_.bufferViews[static_cast<std::size_t>(a.bufferView)].byteStride;
    // A stride of 0 means that the elements lie back to back.
    if (stride == 0) stride = element;
    // Must come before the next test, where count - 1 would wrap round for an empty accessor.
    if (a.count == 0) return true;
    // For three floats, element is 12; with stride 16, offset 0 and size 60, (60 - 12) / 16 = 3,
    // so four elements fit and the last ends at 3 * 16 + 12 = 60. A fifth is refused. Stride is
    // above 0 here because unknown types were turned away earlier.
    if (a.byteOffset > size || element > size - a.byteOffset || (a.count - 1) > (size - a.byteOffset - element) / stride) {
        why = "an accessor reaches past the end of buffer view " + std::to_string(a.bufferView);
        return false;
    }
    return true;
}

// Reads count elements of width components into out, packed without the gaps of the stride. The
// caller must already have refused unknown component types and a width of 0: element would be 0,
// and a stride of 0 would then divide by zero.
template <typename T>
bool GltfAccessors::readRaw(int view, std::size_t offset, std::size_t stride, int componentType, bool normalized,
                            std::size_t count, int width, std::vector<T>& out, std::string& why) const
{
    std::size_t size = 0;
    const unsigned char* bytes = viewBytes(view, size, why);
    if (!bytes) return false;
    const int componentBytes = gltfComponentBytes(componentType);
    const std::size_t element = std::size_t(componentBytes) * std::size_t(width);
    if (stride == 0) stride = element;
    out.clear();
    if (count == 0) return true;
    // The last element's end, offset + (count - 1) * stride + element, within
    // the view, every step checked against overflow.
    if (offset > size || element > size - offset || (count - 1) > (size - offset - element) / stride) {
        why = "an accessor reaches past the end of buffer view " + std::to_string(view);
        return false;
    }
    // Sized only after the bounds test, so a count that the view cannot hold does not lead to an
    // allocation.
    out.resize(count * std::size_t(width));
    T* to = out.data();
    const unsigned char* from = bytes + offset;
    // The widening path below gives the same floats one at a time; here an element is copied in
    // one go, with from skipping any interleaved data between elements.
    if (componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && std::is_same<T, float>::value) {
        // The common case, copied as it is.
        for (std::size_t i = 0; i < count; ++i, from += stride, to += width) std::memcpy(to, from, element);
        return true;
    }
    // The detour through double loses nothing for indices, since a double holds every 32-bit
    // integer exactly.
    for (std::size_t i = 0; i < count; ++i, from += stride)
        for (int c = 0; c < width; ++c)
            *to++ = static_cast<T>(readComponent(from + c * componentBytes, componentType, normalized));
    return true;
}

// Fills numbers with count * width values: first the base from the view or zeros, then the sparse
// substitutes written over it. The order matters, as the base would otherwise erase the
// substitutes. After a false return numbers may already hold part of the result and must not be
// used.
template <typename T>
bool GltfAccessors::readNumbers(int accessor, std::vector<T>& numbers, int& width, std::string& why,
                                std::int64_t maxCount) const
{
    numbers.clear();
    if (accessor < 0 || static_cast<std::size_t>(accessor) >= model_.accessors.size()) {
        why = "accessor " + std::to_string(accessor) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& a = model_.accessors[static_cast<std::size_t>(accessor)];
    width = typeComponents(a.type);
    if (width == 0 || gltfComponentBytes(a.componentType) == 0) {
        why = "accessor " + std::to_string(accessor) + " has an unknown type";
        return false;
    }
    // maxCount applies only without a view; with one, the size of the view bounds the count.
    if (a.bufferView < 0 && a.count > static_cast<std::size_t>(maxCount)) {
        why = "accessor " + std::to_string(accessor) + " has more elements than the document can describe";
        return false;
    }
    if (a.bufferView >= 0) {
        std::size_t stride = 0;
        // This test only guards the stride lookup. A view that does not exist is reported by
        // viewBytes, called through readRaw.
        if (static_cast<std::size_t>(a.bufferView) < model_.bufferViews.size())
            stride = model_.bufferViews[static_cast<std::size_t>(a.bufferView)].byteStride;
        if (!readRaw(a.bufferView, a.byteOffset, stride, a.componentType, a.normalized, a.count, width, numbers, why))
            return false;
    } else {
        // Without a view an accessor is zeros, which a sparse part may replace.
        numbers.assign(a.count * std::size_t(width), T(0));
    }
    if (!a.sparse.isSparse) return true;
    if (a.sparse.count < 0 || static_cast<std::size_t>(a.sparse.count) > a.count) {
        why = "accessor " + std::to_string(accessor) + " substitutes more elements than it has";
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(a.sparse.count);
    const int indexType = a.sparse.indices.componentType;
    if (indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
        why = "accessor " + std::to_string(accessor) + " has sparse indices of an unknown type";
        return false;
    }
    // Tested before the casts below, which would turn a negative offset into a huge one.
    if (a.sparse.indices.byteOffset < 0 || a.sparse.values.byteOffset < 0) {
        why = "accessor " + std::to_string(accessor) + " has a negative sparse offset";
        return false;
    }
    std::vector<std::uint32_t> indices;
    std::vector<T> values;
    // Both lists are read with stride 0, so packed. The values share the accessor's component type
    // and width, which lets them replace whole elements directly.
    if (!readRaw(a.sparse.indices.bufferView, static_cast<std::size_t>(a.sparse.indices.byteOffset), 0, indexType,
                 false, n, 1, indices, why) ||
        !readRaw(a.sparse.values.bufferView, static_cast<std::size_t>(a.sparse.values.byteOffset), 0, a.componentType,
                 a.normalized, n, width, values, why))
        return false;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t e = indices[k];
        // Checked before writing, because the index comes from the document. For three components,
        // index 5 overwrites numbers 15 to 17; if an index occurs twice, the later value stays.
        if (e >= a.count) {
            why = "accessor " + std::to_string(accessor) + " substitutes element " + std::to_string(e) + " of " +
                  std::to_string(a.count);
            return false;
        }
        for (int c = 0; c < width; ++c)
            numbers[e * std::size_t(width) + std::size_t(c)] = values[k * std::size_t(width) + std::size_t(c)];
    }
    return true;
}

// Fits elements to the width asked for: surplus components are dropped and absent ones are 0.
// Three components read as four give (x, y, z, 0), so a caller that needs another fill value must
// set it itself.
bool GltfAccessors::readFloats(int accessor, int components, std::vector<float>& out, std::string& why,
                               std::int64_t maxCount) const
{
    out.clear();
    std::vector<float> numbers;
    int width = 0;
    if (!readNumbers(accessor, numbers, width, why, maxCount)) return false;
    if (width == components) {
        out.swap(numbers);
        return true;
    }
    // width cannot be 0 here, since readNumbers has refused unknown types.
    const std::size_t count = numbers.size() / std::size_t(width);
    out.assign(count * std::size_t(components), 0.0f);
    const int kept = width < components ? width : components;
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < kept; ++c)
            out[i * std::size_t(components) + std::size_t(c)] =
                numbers[i * std::size_t(width) + std::size_t(c)];
    return true;
}

bool GltfAccessors::readIndices(int accessor, std::vector<std::uint32_t>& out, std::string& why) const
{
    out.clear();
    if (accessor < 0 || static_cast<std::size_t>(accessor) >= model_.accessors.size()) {
        why = "accessor " + std::to_string(accessor) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& a = model_.accessors[static_cast<std::size_t>(accessor)];
    // Signed and float types are refused up front, because converting a negative floating-point
    // value to an unsigned integer is undefined.
    if (a.type != TINYGLTF_TYPE_SCALAR ||
        (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
         a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
         a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)) {
        why = "index accessor " + std::to_string(accessor) + " is not of unsigned integers";
        return false;
    }
    int width = 0;
    // INT32_MAX bounds only an index accessor without a view, whose indices start as zeros.
    return readNumbers(accessor, out, width, why, INT32_MAX);
}
