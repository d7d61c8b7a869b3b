// The numbers of a glTF accessor, read from the loaded buffers with every
// reference and every byte range checked first: the accessor's buffer view,
// the view's buffer, the range the elements span (byte strides included),
// and the indices and values of a sparse substitution. Integer components
// are normalised to 0..1 (unsigned) or -1..1 (signed) when the accessor
// says so; indices are read as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
}

class GltfAccessors {
public:
    // Decoded replacements of compressed buffer views, by view index: a view
    // found here reads these bytes in place of its buffer's.
    using DecodedViews = std::map<int, std::vector<unsigned char>>;

    // The model must outlive this object.
    GltfAccessors(const tinygltf::Model& model, const DecodedViews* decoded = nullptr);

    // The accessor's elements as floats, `components` numbers each
    // (components of the accessor beyond those are dropped, missing ones
    // read 0). False with the reason when the accessor does not exist, its
    // type or component type is unknown, or a range it names lies outside
    // what exists. An accessor without a buffer view (zeros, which a sparse
    // part may replace) has at most `maxCount` elements.
    bool readFloats(int accessor, int components, std::vector<float>& out, std::string& why,
                    std::int64_t maxCount = INT32_MAX) const;
    // A scalar integer accessor (indices: unsigned byte, short or int) as
    // values; false as for readFloats, or when its type is not one of these.
    bool readIndices(int accessor, std::vector<std::uint32_t>& out, std::string& why) const;
    // True when the accessor exists, its type is known and its elements lie
    // inside its buffer view (without one, at most `maxWithoutView` of
    // them, which read as zeros); false with the reason. Nothing is read.
    bool check(int accessor, std::int64_t maxWithoutView, std::string& why) const;
    // The element count of an existing accessor, or -1.
    std::int64_t count(int accessor) const;
    // The components of an element of the accessor's type (1 SCALAR .. 16
    // MAT4), or 0 for an unknown type or accessor.
    int components(int accessor) const;

private:
    // The accessor's numbers as they are stored (sparse part applied),
    // `width` of them an element.
    template <typename T>
    bool readNumbers(int accessor, std::vector<T>& numbers, int& width, std::string& why,
                     std::int64_t maxCount) const;
    // The bytes the view reads, or null when the view or its buffer does not
    // exist or the view's range is not inside its buffer.
    const unsigned char* viewBytes(int view, std::size_t& size, std::string& why) const;
    // Reads `count` elements of `width` components of `componentType` from
    // view bytes at `offset` with `stride` into out; false when the range
    // does not fit.
    template <typename T>
    bool readRaw(int view, std::size_t offset, std::size_t stride, int componentType, bool normalized,
                 std::size_t count, int width, std::vector<T>& out, std::string& why) const;

    const tinygltf::Model& model_;
    const DecodedViews* decoded_;
};

// The bytes of a component type (5120..5126), or 0 for an unknown one.
int gltfComponentBytes(int componentType);
