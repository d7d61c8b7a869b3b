/*
 * Reads one primitive element from the XML reader and hands its triangles or line segments to a
 * sink as corner indices. read() and readLines() walk the tags, gather the inputs, turn them into
 * a CornerLayout at a "p", and find each index in the number table at corner times stride plus
 * offset. The same walk serves two passes: without a sink it only counts, with one it also emits,
 * and for the same layout both give the same totals. Inputs must stand before the "p" that uses
 * them.
 */
#include "collada/PrimitiveReader.h"

#include <algorithm>

#include "base/NumberText.h"
#include "collada/NumberTable.h"
#include "collada/XmlReader.h"

namespace collada {

namespace {

// Offsets beyond this are taken for it: no real document comes near, and
// the stride must stay a small number.
constexpr int kMaxOffset = 255;

// Rounds up: 8 numbers at stride 3 make 3 corners, and the number missing from the last one is
// read as 0 by the table.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) / b;
}

std::string_view elementName(PrimitiveKind kind)
{
    switch (kind) {
    case PrimitiveKind::Triangles: return "triangles";
    case PrimitiveKind::Polylist: return "polylist";
    case PrimitiveKind::Polygons: return "polygons";
    case PrimitiveKind::Tristrips: return "tristrips";
    case PrimitiveKind::Trifans: return "trifans";
    // Lines, linestrips and None have no name here, which is how read() turns them away before it
    // moves the reader.
    default: return "";
    }
}

}  // namespace

PrimitiveKind primitiveKind(std::string_view tagName)
{
    if (tagName == "triangles") return PrimitiveKind::Triangles;
    if (tagName == "polylist") return PrimitiveKind::Polylist;
    if (tagName == "polygons") return PrimitiveKind::Polygons;
    if (tagName == "tristrips") return PrimitiveKind::Tristrips;
    if (tagName == "trifans") return PrimitiveKind::Trifans;
    if (tagName == "lines") return PrimitiveKind::Lines;
    if (tagName == "linestrips") return PrimitiveKind::Linestrips;
    return PrimitiveKind::None;
}

// --- Inputs ---

void PrimitiveInputs::add(std::string_view semantic, int offset, std::string_view source, int set)
{
    inputs_.push_back({std::string(semantic), std::string(referenceId(source)), offset, set});
}

int PrimitiveInputs::highestOffset() const
{
    int highest = 0;
    // The clamp keeps the stride built from this value between 1 and 256, whatever the document
    // announces.
    for (const InputRef& in : inputs_) highest = std::max(highest, std::clamp(in.offset, 0, kMaxOffset));
    return highest;
}

CornerLayout PrimitiveInputs::layout() const
{
    int texCoords = 0;
    // The short form holds while there are only VERTEX, NORMAL and at most one TEXCOORD, with no
    // offset above 2; anything else takes the general form below. Here the last NORMAL decides,
    // there the first.
    bool established = true;
    int lastNormal = 0;
    int lastTexCoord = 0;
    for (const InputRef& in : inputs_) {
        if (in.semantic == "NORMAL") lastNormal = in.offset;
        if (in.semantic == "TEXCOORD") {
            lastTexCoord = in.offset;
            ++texCoords;
        }
        const bool known = in.semantic == "VERTEX" || in.semantic == "NORMAL" || in.semantic == "TEXCOORD";
        if (!known || in.offset > 2) established = false;
    }
    if (texCoords > 1) established = false;

    CornerLayout layout;
    if (established) {
        layout.normalOffset = lastNormal;
        layout.texCoordOffset = lastTexCoord;
        // VERTEX 0, NORMAL 1, TEXCOORD 2 gives stride 3; VERTEX 0 with NORMAL 1 alone gives 2, and
        // the missing TEXCOORD keeps offset 0.
        if (lastTexCoord == 2) layout.stride = 3;
        else if (lastTexCoord == 1 || lastNormal == 1) layout.stride = 2;
        else layout.stride = 1;
        return layout;
    }

    auto firstOffset = [this](std::string_view semantic, int otherwise) {
        for (const InputRef& in : inputs_)
            if (in.semantic == semantic) return std::clamp(in.offset, 0, kMaxOffset);
        return otherwise;
    };
    // A missing NORMAL or TEXCOORD follows the position's offset. VERTEX 0, NORMAL 1 and TEXCOORD
    // at 2 and 3 lead here because of the second TEXCOORD, and give offsets 0, 1, 2 with stride 4.
    layout.positionOffset = firstOffset("VERTEX", 0);
    layout.normalOffset = firstOffset("NORMAL", layout.positionOffset);
    layout.texCoordOffset = firstOffset("TEXCOORD", layout.positionOffset);
    layout.stride = highestOffset() + 1;
    return layout;
}

CornerLayout PrimitiveInputs::sourceLayout(const MeshSources& sources, int texSet) const
{
    CornerLayout layout;
    // Inputs that fill no role still take their place in each corner, so the stride has to count
    // them.
    layout.stride = highestOffset() + 1;
    layout.bySources = true;
    layout.roles = sources.roleIndices(inputs_, texSet);
    return layout;
}

// --- Reading ---

PrimitiveReader::PrimitiveReader(XmlReader& reader, NumberTable& numbers) : reader_(reader), numbers_(numbers) {}

// Corners count from the start of the list last split into numbers_, so with a sink that list must
// have been split before: corner 4 at stride 3 starts at number 12.
void PrimitiveReader::emit(const CornerLayout& layout, std::int64_t a, std::int64_t b, std::int64_t c,
                           const CornerSink* sink) const
{
    if (!sink) return;
    for (std::int64_t corner : {a, b, c}) {
        const std::int64_t at = corner * layout.stride;
        if (!layout.bySources) {
            (*sink)({numbers_.asInt(at + layout.positionOffset), numbers_.asInt(at + layout.normalOffset),
                     numbers_.asInt(at + layout.texCoordOffset)});
            continue;
        }
        int index[kRoles];
        for (int r = 0; r < kRoles; ++r) {
            const RoleIndex& role = layout.roles[r];
            if (!role.present) {
                // Tells the sink that the primitive has no such data, while -1 below stands for an
                // index out of range.
                index[r] = SceneShape::kAbsent;
                continue;
            }
            // With base 8 and count 4, index 2 becomes 10, but index 5 becomes -1 instead of 13.
            const std::int64_t i = numbers_.asInt(at + role.offset);
            // An index beyond its own source must not reach the next one.
            index[r] = i < 0 || i >= role.count ? -1 : static_cast<int>(std::min<std::int64_t>(role.base + i, INT_MAX));
        }
        (*sink)({index[0], index[1], index[2], index[3]});
    }
}

std::int64_t PrimitiveReader::emitPolygon(PrimitiveKind kind, const CornerLayout& layout, std::int64_t first,
                                          std::int64_t n, const CornerSink* sink) const
{
    if (n < 3) return 0;
    if (sink) {
        // Five corners make the fan (0,1,2), (0,2,3), (0,3,4), or as a strip (0,1,2), (2,1,3),
        // (2,3,4). Polygons and polylists are cut as fans too.
        for (std::int64_t i = 0; i + 2 < n; ++i) {
            if (kind == PrimitiveKind::Tristrips) {
                // Every second triangle of a strip turns the other way round.
                if (i % 2 == 0) emit(layout, first + i, first + i + 1, first + i + 2, sink);
                else emit(layout, first + i + 1, first + i, first + i + 2, sink);
            } else {
                emit(layout, first, first + i + 1, first + i + 2, sink);
            }
        }
    }
    return n - 2;
}

PrimitiveReader::Result PrimitiveReader::read(PrimitiveKind kind, int count, const CornerSink* sink)
{
    Result result;
    const std::string_view name = elementName(kind);
    if (name.empty()) return result;
    const std::int64_t announced = std::max(count, 0);
    PrimitiveInputs inputs;
    std::vector<int> polygonSizes;  // the "vcount" list of a polylist
    std::int64_t listsRead = 0;      // "p" lists of polygons, strips and fans
    const bool multipleLists = kind != PrimitiveKind::Triangles && kind != PrimitiveKind::Polylist;
    bool inputsGathered = false;
    // The layout of the inputs read so far: made again only after another
    // input, not for every list of a polygons element.
    CornerLayout layout;
    bool layoutMade = false;

    while (reader_.nextElement()) {
        const std::string_view tag = reader_.tagName();
        if (tag == "input") {
            addInput(inputs);
            layoutMade = false;
        } else if (tag == "vcount" && kind == PrimitiveKind::Polylist && reader_.isOpen()) {
            // The sizes are copied out because splitting the "p" list later overwrites the table.
            // Entries beyond the announced count are dropped.
            const int sizes = numbers_.splitInts(reader_.arrayText());
            const std::int64_t used = std::min<std::int64_t>(sizes, announced);
            polygonSizes.resize(static_cast<std::size_t>(used));
            for (std::int64_t i = 0; i < used; ++i) polygonSizes[static_cast<std::size_t>(i)] = numbers_.asInt(i);
        } else if (tag == "p" && (reader_.isOpen() || !multipleLists)) {
            // Passed on once, at the first "p", so an element with many lists does not repeat its
            // inputs in the plan.
            if (gathering_ && !inputsGathered) {
                for (const InputRef& ref : inputs.refs()) gathering_->input(ref);
                inputsGathered = true;
            }
            if (!layoutMade) {
                // Reading by sources needs a reading_ whose plan() has already run; otherwise a
                // corner is three plain indices.
                layout = reading_ && reading_->bySources() ? inputs.sourceLayout(*reading_, texSet_) : inputs.layout();
                layoutMade = true;
                // Counts the inputs looked at for layouts: three inputs followed by 1000 lists add
                // 3, not 3000.
                layoutInputs_ += static_cast<std::int64_t>(inputs.refs().size());
            }
            // Counting needs only how many numbers there are.
            const std::string_view list = reader_.arrayText();
            const std::int64_t numbers = sink ? numbers_.splitInts(list) : numbers_.count(list);
            const std::int64_t corners = ceilDiv(numbers, layout.stride);
            result.foundP = true;
            if (kind == PrimitiveKind::Triangles) {
                // The announced count and the list both set a limit: 7 corners allow ceilDiv(7, 3)
                // = 3 triangles, the last filled up with zeros from the table, but an announced 2
                // leaves 2.
                const std::int64_t n = std::min(announced, ceilDiv(corners, 3));
                for (std::int64_t t = 0; t < n; ++t) emit(layout, 3 * t, 3 * t + 1, 3 * t + 2, sink);
                result.triangles += n;
                // Returns right after the single list, so the reader has not yet moved on to the
                // end of the element.
                return result;
            }
            if (kind == PrimitiveKind::Polylist) {
                std::int64_t first = 0;
                // Sizes 4 and 3 over 6 corners give 2 triangles, then none, as only 2 corners
                // remain for the second polygon. A negative size counts as 0, and without a
                // "vcount" before the "p" there are no triangles.
                for (int size : polygonSizes) {
                    if (first >= corners) break;
                    const std::int64_t n = std::min<std::int64_t>(std::max(size, 0), corners - first);
                    result.triangles += emitPolygon(kind, layout, first, n, sink);
                    first += n;
                }
                return result;
            }
            // Each list is split on its own, so its corners start at 0 again. A list too short for
            // a triangle still uses up one of the announced places.
            if (listsRead < announced) result.triangles += emitPolygon(kind, layout, 0, corners, sink);
            ++listsRead;
        } else if (!reader_.isOpen() && (tag == name || (kind != PrimitiveKind::Triangles && tag == "mesh"))) {
            return result;
        }
    }
    return result;
}

// --- Lines ---

int PrimitiveReader::positionOf(const CornerLayout& layout, std::int64_t corner) const
{
    const std::int64_t at = corner * layout.stride;
    if (!layout.bySources) return numbers_.asInt(at + layout.positionOffset);
    const RoleIndex& role = layout.roles[static_cast<int>(Role::Position)];
    // Follows the range rule of emit(), except that a missing position source gives -1 here and
    // not kAbsent.
    if (!role.present) return -1;
    const std::int64_t i = numbers_.asInt(at + role.offset);
    return i < 0 || i >= role.count ? -1 : static_cast<int>(std::min<std::int64_t>(role.base + i, INT_MAX));
}

void PrimitiveReader::addInput(PrimitiveInputs& inputs)
{
    const char* semantic = reader_.attribute("semantic");
    const char* offset = reader_.attribute("offset");
    const char* source = reader_.attribute("source");
    const char* set = reader_.attribute("set");
    // A missing set becomes -1, which roleIndices() never matches, so such a TEXCOORD can serve
    // only as the first one.
    inputs.add(semantic ? semantic : "", offset ? numtext::toInt(offset) : 0, source ? source : "",
               set ? numtext::toInt(set) : -1);
}

// Does for readLines() what read() does at its own "p". The caller clears `made` after another
// input, but `gathered` stays set, so inputs after the first "p" change the layout without
// reaching gathering_.
void PrimitiveReader::useInputs(const PrimitiveInputs& inputs, bool& gathered, CornerLayout& layout, bool& made)
{
    if (gathering_ && !gathered) {
        for (const InputRef& ref : inputs.refs()) gathering_->input(ref);
        gathered = true;
    }
    if (made) return;
    layout = reading_ && reading_->bySources() ? inputs.sourceLayout(*reading_, texSet_) : inputs.layout();
    made = true;
    layoutInputs_ += static_cast<std::int64_t>(inputs.refs().size());
}

PrimitiveReader::LineResult PrimitiveReader::readLines(PrimitiveKind kind, int count, const SegmentSink* sink)
{
    LineResult result;
    if (!isLines(kind)) return result;
    const std::string_view name = kind == PrimitiveKind::Lines ? "lines" : "linestrips";
    const bool strips = kind == PrimitiveKind::Linestrips;
    const std::int64_t announced = std::max(count, 0);
    PrimitiveInputs inputs;
    std::int64_t listsRead = 0;  // strips
    bool inputsGathered = false;
    CornerLayout layout;
    bool layoutMade = false;

    while (reader_.nextElement()) {
        const std::string_view tag = reader_.tagName();
        if (tag == "input") {
            addInput(inputs);
            layoutMade = false;
        } else if (tag == "p" && (reader_.isOpen() || !strips)) {
            useInputs(inputs, inputsGathered, layout, layoutMade);
            const std::string_view list = reader_.arrayText();
            const std::int64_t numbers = sink ? numbers_.splitInts(list) : numbers_.count(list);
            // Rounds down, unlike read(): a corner with numbers missing is dropped, so 5 numbers
            // at stride 2 make 2 corners and one segment.
            const std::int64_t corners = numbers / layout.stride;
            result.foundP = true;
            if (!strips) {
                const std::int64_t n = std::min(announced, corners / 2);
                if (sink)
                    for (std::int64_t s = 0; s < n; ++s) (*sink)(positionOf(layout, 2 * s), positionOf(layout, 2 * s + 1));
                result.segments += n;
                return result;
            }
            // The counter moves before the length is tested, so a strip of one corner still uses
            // up an announced place.
            if (listsRead++ >= announced || corners < 2) continue;
            if (sink)
                for (std::int64_t s = 0; s + 1 < corners; ++s) (*sink)(positionOf(layout, s), positionOf(layout, s + 1));
            // Neighbouring segments share a corner: 4 corners give 3 segments.
            result.segments += corners - 1;
        } else if (!reader_.isOpen() && (tag == name || tag == "mesh")) {
            return result;
        }
    }
    return result;
}

}  // namespace collada
