// Reads the primitive elements of a COLLADA mesh ("triangles", "polylist",
// "polygons", "tristrips", "trifans") as triangles, and "lines" and
// "linestrips" as line segments. The same reading serves
// the counting pass (no corner sink: only the triangle number) and the data
// pass (every triangle corner handed to the sink), so both passes agree on
// every triangle (and segment).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "collada/MeshSources.h"
#include "scene/SceneShape.h"

class XmlReader;

namespace collada {

class NumberTable;

enum class PrimitiveKind { None, Triangles, Polylist, Polygons, Tristrips, Trifans, Lines, Linestrips };

// The kind of a primitive element by its tag name; any other name None.
PrimitiveKind primitiveKind(std::string_view tagName);
// Lines and Linestrips: read by readLines(), not read().
inline bool isLines(PrimitiveKind kind)
{
    return kind == PrimitiveKind::Lines || kind == PrimitiveKind::Linestrips;
}

// Where the indices of one corner stand in an index list: corner i uses the
// numbers i * stride + offset. A mesh read by its sources indexes each role's
// part of the shape arrays instead (see MeshSources).
struct CornerLayout {
    int positionOffset = 0;
    int normalOffset = 0;
    int texCoordOffset = 0;
    int stride = 1;  // index numbers per corner
    bool bySources = false;
    std::array<RoleIndex, kRoles> roles{};
};

// The "input" elements of one primitive element, in document order.
class PrimitiveInputs {
public:
    void add(std::string_view semantic, int offset, std::string_view source = {}, int set = -1);
    // Inputs of the kinds VERTEX, NORMAL and one TEXCOORD at offsets up to 2
    // keep the established layout: positions at offset 0, the last NORMAL and
    // TEXCOORD offsets, and 1, 2 or 3 numbers per corner (2 when the
    // texture-coordinate or the normal offset is 1, 3 when the
    // texture-coordinate offset is 2). Any other inputs (a second TEXCOORD
    // set, COLOR, higher offsets) make the stride the highest offset plus one,
    // with positions at the VERTEX offset and the first NORMAL and TEXCOORD
    // offsets; a missing NORMAL or TEXCOORD repeats the position index.
    CornerLayout layout() const;
    // The layout of a mesh read by its sources: the stride is the highest
    // offset plus one, and each role is indexed as the sources' plan says,
    // texture coordinates from the TEXCOORD input of set `texSet` (else the
    // first).
    CornerLayout sourceLayout(const MeshSources& sources, int texSet) const;
    const std::vector<InputRef>& refs() const { return inputs_; }

private:
    int highestOffset() const;  // clamped to the largest offset taken

    std::vector<InputRef> inputs_;
};

// Corner indices into the shape arrays; SceneShape::kAbsent where the
// primitive has no input for the role, -1 where its index lies outside its
// source.
struct PrimitiveCorner {
    int position;
    int normal;
    int texCoord;
    int color = SceneShape::kAbsent;
};

class PrimitiveReader {
public:
    using CornerSink = std::function<void(const PrimitiveCorner&)>;

    struct Result {
        bool foundP = false;          // an index list was read
        std::int64_t triangles = 0;  // triangles read (handed to the sink)
    };

    // Splits texts into the loader's number table.
    PrimitiveReader(XmlReader& reader, NumberTable& numbers);

    // Called at the open element of a primitive of this kind with its
    // announced count (triangles, polygons, strips or fans). Reads its
    // elements: a "triangles" or "polylist" up to its "p" list or its closing
    // tag, the others up to their closing tag (or the mesh's), each "p" one
    // polygon, strip or fan. An n-corner polygon gives n - 2 triangles as a
    // fan around its first corner; a strip alternates its winding. Counts
    // never reach beyond the numbers present; missing numbers of a last
    // corner read 0. A null sink only counts.
    Result read(PrimitiveKind kind, int count, const CornerSink* sink);

    // The position indices of a segment's two ends: indices into the shape's
    // positions, -1 where an index lies outside its source or the primitive
    // has no VERTEX input.
    using SegmentSink = std::function<void(int a, int b)>;
    struct LineResult {
        bool foundP = false;         // an index list was read
        std::int64_t segments = 0;  // segments read (handed to the sink)
    };
    // Likewise for a "lines" (count segments, read from its one "p" list:
    // corners two by two) or a "linestrips" (count strips, each "p" one
    // strip of n corners and n - 1 segments), up to its closing tag (or the
    // mesh's). Only whole corners are read, and only a segment with both
    // ends: an odd last corner draws nothing. A null sink only counts.
    LineResult readLines(PrimitiveKind kind, int count, const SegmentSink* sink);

    // The counting pass gathers each primitive's inputs into the mesh (null:
    // nowhere).
    void gatherInto(MeshSources* mesh) { gathering_ = mesh; }
    // The data pass indexes the primitives of a mesh read by its sources as
    // its plan says (null, or a mesh read by its arrays' order: as before).
    void readBy(const MeshSources* mesh) { reading_ = mesh; }
    // The TEXCOORD set the next primitives read (-1: the first).
    void setTexCoordSet(int set) { texSet_ = set; }
    // Inputs looked at to make corner layouts so far: each input of a
    // primitive element once (again only when an input follows an index
    // list), however many lists it has.
    std::int64_t layoutInputs() const { return layoutInputs_; }

private:
    // Hands the triangle of corners a, b, c (corner numbers of the current
    // index list) to the sink.
    void emit(const CornerLayout& layout, std::int64_t a, std::int64_t b, std::int64_t c,
              const CornerSink* sink) const;
    // Triangles of one polygon, strip or fan of n corners starting at corner
    // `first` of the current index list.
    // The position index of corner `corner` of the current index list.
    int positionOf(const CornerLayout& layout, std::int64_t corner) const;
    // Gathers the inputs into the mesh of the counting pass once, and makes
    // the layout of the inputs read so far unless `made`.
    // The <input> element the reader is at, added to the inputs.
    void addInput(PrimitiveInputs& inputs);
    void useInputs(const PrimitiveInputs& inputs, bool& gathered, CornerLayout& layout, bool& made);
    std::int64_t emitPolygon(PrimitiveKind kind, const CornerLayout& layout, std::int64_t first, std::int64_t n,
                             const CornerSink* sink) const;

    XmlReader& reader_;
    NumberTable& numbers_;
    MeshSources* gathering_ = nullptr;
    const MeshSources* reading_ = nullptr;
    int texSet_ = -1;
    std::int64_t layoutInputs_ = 0;
};

}  // namespace collada
